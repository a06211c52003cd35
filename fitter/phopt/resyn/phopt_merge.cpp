/*
 * Folds two LUTs into one by composing their functions as BDDs. The merge first checks the pair
 * and finds the sink input that the driver feeds, then expands both cells over one shared variable
 * table and substitutes the driver's function for the driver's variable. If the support of the
 * result fits a LUT, its mask becomes a new cell. Each refusal comes before the first netlist
 * edit, and the sink's loads move to the new cell before the two old cells are deleted.
 */
#include "phopt_merge.h"

#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "phopt_amu.h"
#include "phopt_design.h"

namespace {

// An output other than the LUT output that drives something.
bool drives_through_other_output(const CDB_ATOM_OTERM* o) {
  return !o->is_used_as(DB_COMB_OUT) && o->has_fanout(CDB_TRAVERSE::LOCAL);
}

}  // namespace

PHOPT_MERGE::PHOPT_MERGE() : m_mgr(new BDD_KBDD_MGR(100, 50000, 1000, false, false)) {
  m_mgr->disable_reorder();
  m_vars = new PHOPT_VARS(nullptr, m_mgr, 0, false);
}

PHOPT_MERGE::~PHOPT_MERGE() {
  // The variable table was built on the manager, so it must go before the manager does.
  delete m_vars;
  delete m_mgr;
}

bool PHOPT_MERGE::is_valid(CDB_ATOM_NODE* sink, CDB_ATOM_NODE* driver, CDB_ATOM_ITERM** out) const {
  if (!sink->is_lcell_comb() || !driver->is_lcell_comb()) return false;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design->get_partition_id(sink) != design->get_partition_id(driver)) return false;
  bool any_fanout = false, ok = false;
  CDB_ATOM_ITERM* fed = nullptr;
  for (CDB_ATOM_OTERM* o : driver->oterms()) {
    if (drives_through_other_output(o)) return false;
    if (!o->has_fanout(CDB_TRAVERSE::LOCAL)) continue;
    any_fanout = true;
    CDB_ATOM_ITERM* load = o->get_first_fanout(CDB_TRAVERSE::LOCAL);
    ok = o->get_fanout_count(CDB_TRAVERSE::LOCAL) == 1 && load->get_my_node() == sink;
    fed = ok ? load : nullptr;
  }
  if (!any_fanout || !ok) return false;
  for (CDB_ATOM_OTERM* o : sink->oterms())
    if (drives_through_other_output(o)) return false;
  if (out) *out = fed;
  return true;
}

CDB_ATOM_NODE* PHOPT_MERGE::merge(CDB_ATOM_NODE* sink, CDB_ATOM_NODE* driver) {
  CDB_ATOM_ITERM* fed = nullptr;
  if (!is_valid(sink, driver, &fed)) return nullptr;
  const int k = m_vars->get_num_data_ports();

  CDB_ATOM_NODE* merged = nullptr;
  {
    const BDD_KBDD f = m_vars->expand_node(sink, 0, 0, 0, false);
    // Expanding the sink gives its sources their variables; without one for the driver there is
    // nothing to substitute.
    const PHOPT_RESYN_VAR* v = m_vars->find_var(driver);
    if (!v) return nullptr;
    const int v_id = v->m_id;
    const BDD_KBDD g = m_vars->expand_node(driver, 0, 0, 0, false);
    // With f = a & b & v and g = b | c, replacing v gives a & b, because b already makes g true:
    // the support is what the composed function really needs, not the sum of the input counts.
    const BDD_KBDD h = f.Compose(g, v_id);
    std::vector<int> support;
    h.build_support(&support);
    if (static_cast<int>(support.size()) > k) return nullptr;

    PHOPT_AMU* amu = PHOPT_AMU::Get();
    amu->annotate_atom(sink, true, true, true);
    amu->annotate_atom(driver, true, true, true);

    unsigned long long mask = 0;
    m_vars->create_mask_recur(h, support, 0, &mask, 0);
    merged = amu->create_comb_node(sink, "MERGE", CDB_LUTMASK(mask, k));

    // Support variable i drives data input i. The host makes a new LUT without data terminals, so
    // each is made by its connection.
    for (size_t i = 0; i < support.size(); ++i) {
      const PHOPT_RESYN_VAR* s = m_vars->get_var(support[i]);
      PHOPT_AMU_CONNECTION conn;
      conn.set(s->m_oterm);
      conn.bp_id = s->m_bp_id;
      conn.inode = merged;
      conn.iport = cdb_lut_data_port(static_cast<int>(i));
      conn.m_iport_usage = conn.iport;
      conn.iterm = merged->get_input_term_by_type(conn.iport);
      amu->connect_iterm(&conn);
    }
  }

  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // The loads are gathered into a list first, since moving them changes the fanout they are read
  // from.
  if (CDB_ATOM_OTERM* sink_out = sink->get_output_term_by_type(DB_COMB_OUT)) {
    std::vector<CDB_ATOM_ITERM*> loads;
    PHOPT_DESIGN::get_local_loads(sink_out, loads);
    // A sink without loads has nothing to hand over.
    if (!loads.empty()) amu->change_iterms_source(loads, merged->get_output_term_by_type(DB_COMB_OUT));
  }
  // The driver's link into the sink is cut before either cell is deleted.
  amu->disconnect_iterm(fed);
  amu->delete_node(sink);
  amu->delete_node(driver);
  return merged;
}
