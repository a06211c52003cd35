#include "phopt_resyn_soln.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "phopt_amu.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_delay_hint.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"
#include "phopt_verify.h"
#include "phopt_verilog.h"
#include "tdb_types.h"

namespace {

// A LAB index that names a real LAB (-1 and -2 mean none).
bool is_valid_lab(int lab) { return lab >= 0; }

// An atom whose outputs cross a hierarchy boundary.
bool is_boundary_atom(const CDB_ATOM_NODE* atom) { return atom && cdb_is_hierarchical(atom); }

// Pin name of LUT data input i ("DATAA" ...), for an input that has no terminal.
std::string data_port_name(int i) { return std::string("DATA") + static_cast<char>('A' + i); }

}  // namespace

// Sorts missing drivers first, then falling margin, so the most critical signal ends at the
// highest position. Two missing drivers compare equal, which keeps this a valid strict ordering.
bool PHOPT_SOLN::ROT_INPUT::operator<(const ROT_INPUT& o) const {
  if (!m_oterm || !o.m_oterm) return !m_oterm && o.m_oterm;
  if (m_margin != o.m_margin) return m_margin > o.m_margin;
  return m_index < o.m_index;
}

// The first entry of expand_nodes must be the root, followed by the LUTs absorbed into its cone.
PHOPT_SOLN::PHOPT_SOLN(const std::vector<CDB_ATOM_NODE*>& expand_nodes, int area, int margin, int verbosity)
    : m_tdb_api(PHOPT_DESIGN::Get()->get_tdb_api()),
      m_lab_mgr(PHOPT_DESIGN::Get()->get_lab_mgr()),
      m_root_node(nullptr),
      m_expand_nodes(expand_nodes),
      m_margin(margin),
      m_area(area),
      m_verbosity(verbosity) {
  if (m_expand_nodes.empty()) PHOPT_INTERNAL_ERROR("!m_expand_nodes.empty()");
  m_root_node = m_expand_nodes.front();
}

PHOPT_SOLN::~PHOPT_SOLN() {
  // The old-LUT list is emptied by commit only, so a non-empty list means the edit was undone.
  phopt_delete_verilog_writer(m_verilog, m_expand_nodes.empty());
  m_verilog = nullptr;
}

// Each support entry is a variable number. A LUT may read only LUTs added before it, because
// implement creates them in this order, and the LUT added last becomes the new root.
void PHOPT_SOLN::add_lut(const std::vector<int>& support, unsigned long long mask, int margin) {
  RESYN_SOLN_LUT lut;
  lut.m_support = support;
  lut.m_mask = mask;
  lut.m_margin = margin;
  m_luts.push_back(std::move(lut));
}

// The caller must add all cone inputs before implement, which appends one more record per LUT to
// the same list. Rise and fall are the delays recorded for the old connection.
void PHOPT_SOLN::add_input(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm, int bp_id, int margin, int rise, int fall) {
  RESYN_SOLN_INPUT in;
  in.m_iterm = iterm;
  in.m_oterm = oterm;
  in.m_bp_id = bp_id;
  in.m_margin = margin;
  in.m_rise = rise;
  in.m_fall = fall;
  m_inputs.push_back(in);
}

// A false result comes only after the edits have been made, so it does not mean that the netlist
// is unchanged.
bool PHOPT_SOLN::implement() {
  m_verilog = phopt_get_verilog_writer(m_expand_nodes);
  PHOPT_ASSERT(!m_luts.empty());
  mark_used_luts_recur(static_cast<int>(m_luts.size()) - 1);

  for (size_t j = 0; j < m_luts.size(); ++j) {
    if (m_luts[j].m_is_used)
      m_new_luts.push_back(create_node_for_var(static_cast<int>(j)));
    else
      add_input(nullptr, nullptr, -1, 0, 0, 0);  // keeps input record I + j on variable I + j
  }
  // The last LUT is where marking starts, so it is always created and is the last entry here.
  CDB_ATOM_NODE* new_root = m_new_luts.back();
  // The created-from map records the two roots by their atoms' hierarchical names.
  m_root_node->get_atom_netlist()->add_new_atom_to_created_from_map(new_root->get_name(), m_root_node->get_name());

  // Must run before sync_tdb_graph: once the old loads have moved, the new root drives atoms
  // outside the new LUTs and this check would fail.
  validate_resyn(m_new_luts);
  PHOPT_VERIFY verify(m_verbosity);
  verify.verify(m_expand_nodes, m_new_luts);

  sync_tdb_graph(m_new_luts);
  // Needs the m_lab that sync_tdb_graph has just set, and the new LUT list that is cleared next.
  get_aux_labs();
  m_new_luts.clear();

  phopt_write_post_verilog(m_verilog, false);

  if (s_reject_new_qfbk && PHOPT_DESIGN::is_qfbk_lut(new_root)) return false;
  return true;
}

// Walks from a LUT to the LUTs it reads. With 3 inputs, support {0, 3} skips variable 0 and marks
// LUT 3 - 3 = 0. The recursion ends because supports point to lower LUT numbers only; a LUT with
// several readers is simply marked again.
void PHOPT_SOLN::mark_used_luts_recur(int idx) {
  if (!(idx >= 0)) PHOPT_INTERNAL_ERROR("idx >= 0");
  if (!(idx < static_cast<int>(m_luts.size()))) PHOPT_INTERNAL_ERROR("idx < (int)m_luts.size()");
  m_luts[idx].m_is_used = true;
  const int n_inputs = static_cast<int>(m_inputs.size());
  for (int s : m_luts[idx].m_support)
    if (s - n_inputs >= 0) mark_used_luts_recur(s - n_inputs);
}

// Builds LUT idx as an atom: picks a physical pin for each logical input by margin, permutes the
// mask to match, then connects the drivers. The LUTs it reads must already have their records in
// m_inputs.
CDB_ATOM_NODE* PHOPT_SOLN::create_node_for_var(int idx) {
  RESYN_SOLN_LUT& lut = m_luts[idx];
  if (!lut.m_is_used) PHOPT_INTERNAL_ERROR("m_luts[idx].m_is_used");
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const int k = std::min(design->get_lut_max_data_ports(), CDB_LUTMASK::max_num_inputs);

  std::vector<ROT_INPUT> slots(k);
  for (int i = 0; i < k; ++i) {
    slots[i].m_index = i;
    if (i < static_cast<int>(lut.m_support.size())) {
      const RESYN_SOLN_INPUT& r = m_inputs.at(lut.m_support[i]);
      slots[i].m_oterm = r.m_oterm;
      slots[i].m_margin = r.m_margin;
      // A driver made by this solution has no place yet; it will sit in the root's LAB.
      int x = -1, y = -1;
      // Lowering the margin by the LAB-internal delay makes the signal count as more critical:
      // with a delay of 50, a margin of 300 sorts as 250, behind a placed driver with 280.
      if (r.m_oterm && !r.m_oterm->get_my_node()->get_eplace_location(&x, &y))
        slots[i].m_margin -= m_tdb_api->get_intra_lab_delay();
    } else {
      slots[i].m_margin = INT_MAX;
    }
  }
  // The sort is stable on the full order, so equal margins keep their logical order.
  std::stable_sort(slots.begin(), slots.end());
  // rot maps a logical input to its pin. With k = 4 and margins 300, 100, 280 and one unused
  // input, the sorted order is unused, 300, 280, 100, so rot is {1, 3, 2, 0}.
  std::vector<int> rot(k);
  for (int p = 0; p < k; ++p) rot[slots[p].m_index] = p;

  CDB_LUTMASK mask;
  mask.set_value(lut.m_mask, k);
  // Mask and connections must follow the same permutation, or the LUT would compute another
  // function.
  mask.rotate_inputs(rot);
  const std::string name = PHOPT_DESIGN::get_name(m_root_node) + "_RESYN";
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* atom = amu->create_comb_node(m_root_node, name.c_str(), mask);
  CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_comb_out(atom);
  // Makes this LUT variable I + idx for the LUTs that follow. It is appended before the loop below
  // takes references into m_inputs, which a growing vector could invalidate.
  add_input(out, nullptr, -1, lut.m_margin, 0, 0);
  if (m_verbosity) phopt_msg_debug("Implement new lut: %s", PHOPT_DESIGN::get_name(atom).c_str());

  // The host makes a new LUT without data terminals; a connection makes each one it needs.
  for (int p = 0; p < k; ++p) {
    const DB_INPUT_PORT_TYPE port = cdb_lut_data_port(p);
    CDB_ATOM_OTERM* driver = slots[p].m_oterm;
    if (!driver) {
      if (m_verbosity) phopt_msg_debug("  Iterm '%s' is disconnected", data_port_name(p).c_str());
      continue;
    }
    // p is a pin, so m_index leads back to the logical input and its record.
    const RESYN_SOLN_INPUT& r = m_inputs.at(lut.m_support[slots[p].m_index]);
    // An original input reuses the timing source of its old connection. A driver made by this
    // solution has no old terminal, so the source comes from its first load; for its very first
    // connection there is none and the hook stays null.
    TDB_NODE* hook = infer_tdb_hookup_node(r.m_iterm, driver);
    if (!hook)
      if (CDB_ATOM_ITERM* first = driver->get_first_fanout(CDB_TRAVERSE::HIERARCHICAL))
        hook = m_tdb_api->get_iterm_source_tdb_node(first);
    PHOPT_AMU_CONNECTION conn;
    conn.set(driver, hook);
    conn.src_tdb_node = hook;
    conn.bp_id = r.m_bp_id;
    conn.inode = atom;
    conn.iport = port;
    conn.m_iport_usage = port;
    conn.iterm = atom->get_input_term_by_type(port);
    amu->connect_iterm(&conn, false);
    // Fetched again because the terminal may not have existed before the connection was made.
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
    if (m_verbosity)
      phopt_msg_debug("  Connect iterm '%s' to oterm '%s'", iterm->get_wysiwyg_port_name().c_str(),
                      design->get_name(driver).c_str());
    tweak_iterm_deltas(iterm, r.m_rise, r.m_fall);
  }
  return atom;
}

// Finds the timing node that fed the old input and checks that it really belongs to the given
// driver. Returns null when there is no old terminal; a broken timing graph or a mismatch is an
// internal error.
TDB_NODE* PHOPT_SOLN::infer_tdb_hookup_node(CDB_ATOM_ITERM* old_iterm, CDB_ATOM_OTERM* oterm) {
  if (!old_iterm) return nullptr;
  TDB_NODE* dst_node = m_tdb_api->get_tdb_node_from_iterm(old_iterm);
  if (!dst_node) PHOPT_INTERNAL_ERROR("dst_node");
  TDB_EDGE* edge = PHOPT_TDB_API::get_input_ic_edge_clk_ok(dst_node);
  if (!edge) PHOPT_INTERNAL_ERROR("edge");
  TDB_NODE* src_node = edge->get_src_node();
  if (!src_node) PHOPT_INTERNAL_ERROR("src_node");
  // For a driver on a hierarchy boundary, the comparison below uses the driver on its left side,
  // if there is one.
  if (is_boundary_atom(oterm->get_my_node()))
    if (CDB_ATOM_OTERM* left = PHOPT_DESIGN::Get()->get_leftside_driver(oterm)) oterm = left;
  CDB_ATOM_OTERM* src_oterm = src_node->get_oterm();
  // A source node without an output terminal can be matched only by its atom.
  if (!src_oterm) {
    const bool same = src_node->get_atom_id() == oterm->get_my_node()->get_id();
    if (!same) PHOPT_INTERNAL_ERROR("cell1 && (cell1 == cell2)");
  } else if (!is_boundary_atom(src_oterm->get_my_node()) && src_oterm != oterm) {
    PHOPT_INTERNAL_ERROR("src_node->get_oterm() == oterm");
  }
  return src_node;
}

// Keeps the recorded delay of a connection in a place-fixup recompile by annotating its difference
// from the estimate. A recorded rise of 420 against an estimate of 380 gives a delta of 40. The
// root's location stands in for the new LUT, which is placed only later.
void PHOPT_SOLN::tweak_iterm_deltas(CDB_ATOM_ITERM* iterm, int rise, int fall) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design->is_recompile_place_fixup()) return;
  CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
  if (!src) return;
  int sx = -1, sy = -1, rx = -1, ry = -1;
  if (!src->get_my_node()->get_eplace_location(&sx, &sy)) return;
  if (!m_root_node->get_eplace_location(&rx, &ry)) PHOPT_INTERNAL_ERROR("ok");
  PHOPT_ANNO* anno = m_tdb_api->get_anno();
  if (!anno) return;
  int r = 0, f = 0;
  if (sx != rx || sy != ry) {
    PHOPT_DELAY_HINT hint;
    hint.x1 = sx, hint.y1 = sy, hint.x2 = rx, hint.y2 = ry;
    hint.iterm = iterm;
    anno->get_fdi_delay(hint, &r, &f);
  } else {
    // Within one location, the delta is set only if the larger recorded delay reaches the
    // LAB-internal maximum. With a maximum of 100, delays of 80 and 90 are left alone, while 120
    // and 90 are adjusted.
    const int max_intra = anno->get_max_intra_lab_delay();
    if (max_intra == 0 || max_intra > std::max(rise, fall)) return;
    r = f = anno->get_intra_lab_delay();
  }
  if (!anno->use_curr_anno()) return;
  if (TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(iterm)) anno->set_annotation_delta(node, rise - r, fall - f);
}

// Checks that the new LUTs so far drive only each other. All driven inputs are collected first,
// because a LUT's loads sit on LUTs later in the list. The new root has no loads yet and passes.
void PHOPT_SOLN::validate_resyn(const std::vector<CDB_ATOM_NODE*>& new_luts) {
  if (m_verbosity) {
    phopt_msg_debug("VALIDATE RESYN:");
    phopt_msg_debug("ORIG ATOM: %s", PHOPT_DESIGN::get_name(m_root_node).c_str());
  }
  if (!PHOPT_DESIGN::single_comb_out(m_root_node)) PHOPT_INTERNAL_ERROR("PHOPT_DESIGN::single_comb_out(m_root_node)");
  std::set<const CDB_ATOM_ITERM*> seen;  // membership only
  for (CDB_ATOM_NODE* lut : new_luts) {
    if (m_verbosity) phopt_msg_debug("NEW LUT: %s", PHOPT_DESIGN::get_name(lut).c_str());
    for (CDB_ATOM_ITERM* t : lut->iterms())
      if (t->get_source(CDB_TRAVERSE::LOCAL)) seen.insert(t);
  }
  for (CDB_ATOM_NODE* lut : new_luts) {
    CDB_ATOM_OTERM* new_oterm = PHOPT_DESIGN::single_comb_out(lut);
    if (!new_oterm) PHOPT_INTERNAL_ERROR("new_oterm");
    for (CDB_ATOM_ITERM* load : new_oterm->fanout(CDB_TRAVERSE::LOCAL))
      if (seen.find(load) == seen.end()) PHOPT_INTERNAL_ERROR("seen.find(iterm) != seen.end()");
  }
}

// Swaps the new LUTs in for the old root: the old atoms leave their LABs first, then the new LUTs
// take the root's location, and last the loads move and the timing is annotated.
void PHOPT_SOLN::sync_tdb_graph(const std::vector<CDB_ATOM_NODE*>& new_luts) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  m_lab = -1;
  if (m_lab_mgr) {
    int ale = -1, frag = -1;
    m_lab = m_lab_mgr->get_lab(m_root_node, &ale, &frag);
    if (is_valid_lab(m_lab)) {
      CDB_ATOM_ITERM* ff_iterm = nullptr;
      CDB_ATOM_OTERM* ff_oterm = nullptr;
      CDB_ATOM_NODE* packed_ff = nullptr;
      // The packed register is looked up while the root is still in its LAB, as it has to return
      // to that LAB after the root is taken out.
      if (PHOPT_TDB_API::is_lut_regpacked(m_root_node, &ff_iterm, &ff_oterm) && ff_oterm)
        packed_ff = ff_oterm->get_my_node();
      amu->annotate_atom(m_root_node, true, true);
      amu->break_up_slm(m_root_node, false, true);
      amu->remove_atom_from_lab(m_root_node);
      if (packed_ff) {
        amu->annotate_atom(packed_ff, true, true);
        amu->add_atom_to_lab(packed_ff, m_lab, -1, -1);
      }
    } else {
      // Folds every "no LAB" value into -1 for the later users of m_lab.
      m_lab = -1;
    }
  }
  remove_expand_nodes_from_lab();

  const float x = m_root_node->get_eplace_x(), y = m_root_node->get_eplace_y();
  CDB_ATOM_NODE* last_lut = new_luts.empty() ? nullptr : new_luts.back();
  for (CDB_ATOM_NODE* lut : new_luts) {
    if (x >= 0 && y >= 0) amu->set_location(lut, m_lab, x, y, false);
    CDB_ATOM_OTERM* new_oterm = PHOPT_DESIGN::single_comb_out(lut);
    // A LUT other than the last was created because another one reads it, so it must have a load.
    // The last one receives its loads just below.
    if (!((new_oterm && new_oterm->has_fanout(CDB_TRAVERSE::LOCAL)) || lut == last_lut))
      PHOPT_INTERNAL_ERROR("new_oterm->has_fanout(CDB_TRAVERSE::LOCAL) || (new_lut == last_lut)");
  }
  // Leaves the old root without loads, which is what lets commit delete it.
  amu->move_all_loads(PHOPT_DESIGN::single_comb_out(m_root_node), PHOPT_DESIGN::single_comb_out(last_lut));

  // Inputs first, for every new LUT; then the new root's outputs, which now drive the old loads.
  for (CDB_ATOM_NODE* lut : new_luts) amu->annotate_atom(lut, true, false);
  amu->annotate_atom(last_lut, false, true);
}

// Takes out of their LABs the expanded LUTs whose loads all lie on the root or on LUTs absorbed
// earlier. If A feeds only the root while B feeds A and an outside atom, A goes and B stays. A LUT
// that still feeds a new LUT stays too. One pass suffices only when readers precede their drivers
// in the list.
void PHOPT_SOLN::remove_expand_nodes_from_lab() {
  // Membership by atom id, so the set is the same from run to run.
  std::set<unsigned> absorbed{m_root_node->get_id()};
  std::vector<CDB_ATOM_NODE*> order;
  for (size_t i = 1; i < m_expand_nodes.size(); ++i) {
    CDB_ATOM_NODE* lut = m_expand_nodes[i];
    bool all_inside = true;
    for (CDB_ATOM_OTERM* o : lut->oterms())
      for (CDB_ATOM_ITERM* load : o->fanout(CDB_TRAVERSE::HIERARCHICAL))
        if (!absorbed.count(load->get_my_node()->get_id())) all_inside = false;
    if (!all_inside) continue;
    absorbed.insert(lut->get_id());
    order.push_back(lut);
  }
  if (!m_lab_mgr) return;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  std::vector<CDB_ATOM_NODE*> in_lab;
  for (CDB_ATOM_NODE* lut : order) {
    int ale = -1, frag = -1;
    if (!is_valid_lab(m_lab_mgr->get_lab(lut, &ale, &frag))) continue;
    in_lab.push_back(lut);
    amu->break_up_slm(lut, false, true);
  }
  for (CDB_ATOM_NODE* lut : in_lab) {
    amu->annotate_atom(lut, true, true);
    amu->remove_atom_from_lab(lut);
  }
}

// Collects the other LABs that drive the new LUTs, each once and in the order found. Drivers in
// the root's own LAB are left out.
void PHOPT_SOLN::get_aux_labs() {
  if (!m_lab_mgr) return;
  for (CDB_ATOM_NODE* lut : m_new_luts)
    for (CDB_ATOM_ITERM* t : lut->iterms()) {
      CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
      if (!src) continue;
      int ale = -1, frag = -1;
      const int lab = m_lab_mgr->get_lab(src->get_my_node(), &ale, &frag);
      if (!is_valid_lab(lab) || lab == m_lab) continue;
      if (std::find(m_aux_labs.begin(), m_aux_labs.end(), lab) == m_aux_labs.end()) m_aux_labs.push_back(lab);
    }
}

// Deletes the old LUTs that nothing reads any more; those with loads elsewhere stay in the
// netlist. A duplicate entry is an error, since the same atom would be visited again after its
// deletion.
void PHOPT_SOLN::commit() {
  std::set<unsigned> seen;
  for (CDB_ATOM_NODE* atom : m_expand_nodes)
    if (!seen.insert(atom->get_id()).second)
      PHOPT_INTERNAL_ERROR("(seen.insert(PHOPT_ATOM_INT_MAP::value_type(atom, 1))).second");
  // Repeated until nothing more goes: an old LUT that loses its last load only when a later entry
  // is deleted is dead logic too.
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  std::vector<CDB_ATOM_NODE*> left = m_expand_nodes;
  // For the list R, B, A, where B feeds A and A feeds R, the first pass deletes R and A, the
  // second deletes B, and the third finds nothing and ends the loop.
  for (bool deleted = true; deleted;) {
    deleted = false;
    std::vector<CDB_ATOM_NODE*> keep;
    for (CDB_ATOM_NODE* lut : left) {
      CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_comb_out(lut);
      if (out && !out->has_fanout(CDB_TRAVERSE::LOCAL)) {
        if (m_verbosity) phopt_msg_debug("Delete old lut: %s", PHOPT_DESIGN::get_name(lut).c_str());
        amu->delete_node(lut);
        deleted = true;
      } else {
        keep.push_back(lut);
      }
    }
    left.swap(keep);
  }
  // The empty list tells the destructor that the edit was kept, so it is cleared even if some old
  // LUTs survived.
  m_expand_nodes.clear();
}
