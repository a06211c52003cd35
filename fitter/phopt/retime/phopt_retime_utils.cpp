// Netlist utilities that the forward and backward moves share: which cells a register may cross,
// shared arithmetic inputs, removal of buffers left by mask rewriting, and creating, merging and
// deleting flops. Every edit goes through the editing singleton, so the move's marker undoes it.
#include <climits>
#include <map>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "phopt_amu.h"
#include "phopt_amu_upkeep.h"
#include "phopt_tdb_4_delay.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"

// Ordering by id rather than by address makes the iteration order of containers keyed by nodes
// independent of memory layout, so runs are repeatable.
bool PHOPT_RETIME::NODE_ID_LT::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  return a->get_id() < b->get_id();
}

// Null and cells other than LUTs are answered with false, so callers may pass a driver's node
// unchecked. The flags widen or narrow the accepted modes, but the don't-touch test applies
// whatever they are.
bool PHOPT_RETIME::IsRetimableComb(CDB_ATOM_NODE* node, bool allow_arith, bool allow_extended, bool check_inverter) {
  if (!node || !node->is_lcell_comb()) return false;
  if (!allow_extended && PHOPT_DESIGN::is_in_extended_mode(node)) return false;
  if (!allow_arith && PHOPT_DESIGN::is_in_arithmetic_mode(node)) return false;
  // Inverters are refused only while initial states matter; with s_phopt_rtm_ignore_initial_state
  // set, check_inverter has no effect.
  if (check_inverter && !s_phopt_rtm_ignore_initial_state && PHOPT_DESIGN::is_inverter(node)) return false;
  return !PHOPT_DESIGN::Get()->is_atom_dont_touch(node, AMM_OP_RETIME, true, true, true);
}

// One driven input with a margin of INT_MAX rejects the cell. Inputs without a source are passed
// over, and outside the pre-APL-BLE phase, or without a timing interface, the check accepts
// everything.
bool PHOPT_RETIME::CheckLutInputs(CDB_ATOM_NODE* node) const {
  if (!m_check_lut_inputs || phase() != PHOPT_STRATEGY_PRE_APL_BLE || !m_tdb_api) return true;
  for (const CDB_ATOM_ITERM* t : node->iterms()) {
    if (!t->get_source(CDB_TRAVERSE::HIERARCHICAL)) continue;
    if (m_tdb_api->get_min_margin(t, m_wns_map) == INT_MAX) return false;
  }
  return true;
}

// Clears the annotation on a connection whose driver is neither a LUT nor a flop. In the late
// phases this depends on the driver having no LAB, in the post-APL-BLE phase on the size of the
// present delta.
void PHOPT_RETIME::ResetAnnoDelta(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) {
  const PHOPT_STRATEGY_TYPE ph = phase();
  const bool late = ph == PHOPT_STRATEGY_POST_LEGALIZER || ph == PHOPT_STRATEGY_POST_QUENCH;
  if (!late && !(ph == PHOPT_STRATEGY_POST_APL_BLE && m_early_reset_anno)) return;
  const CDB_ATOM_NODE* cell = driver->get_my_node();
  if (cell->is_lcell_comb() || cell->is_ff()) return;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (late) {
    const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
    int ale = -1, frag = -1;
    if (!lab_mgr || lab_mgr->get_lab(cell, &ale, &frag) == -1) amu->set_annotation_delta(load, 0, 0);
    return;
  }
  if (cell->is_ram() || cell->is_lutram()) return;
  PHOPT_AMU_UPKEEP* up = amu->upkeep();
  TDB_NODE* node = up ? up->get_tdb_node_from_iterm(load) : nullptr;
  if (!node || !up->use_curr_anno()) return;
  const PHOPT_TDB_4_DELAY d = up->get_annotation_delta(node);
  // The limits are exclusive: a max_rise of 299 or -299 is kept, 300 or -300 is reset to 0.
  if (d.max_rise < -299 || d.max_rise > 299) amu->set_annotation_delta(load, 0, 0);
}

// Expects the sum outputs in chain order, from the first cell to the last. The tests at both ends
// and on each cell make sure that no logic outside the chain feeds its carry or uses its carry or
// combinational outputs.
bool PHOPT_RETIME::CheckChain(const std::vector<CDB_ATOM_OTERM*>& chain) const {
  if (m_disable_carry_chain || chain.empty()) return false;
  const CDB_ATOM_ITERM* cin = chain.front()->get_my_node()->get_input_term_by_type(DB_CIN);
  // The first carry input has to be connected yet have no source, so that no cell before it
  // belongs to the chain.
  if (!cin || !cin->is_connected() || cin->get_source()) return false;
  const CDB_ATOM_OTERM* cout = chain.back()->get_my_node()->get_output_term_by_type(DB_COUT);
  if (!cout || cout->has_fanout()) return false;
  for (CDB_ATOM_OTERM* sum : chain) {
    CDB_ATOM_NODE* cell = sum->get_my_node();
    const CDB_ATOM_OTERM* comb = cell->get_output_term_by_type(DB_COMB_OUT);
    if (comb && comb->has_fanout()) return false;
    if (!IsRetimableComb(cell, true, false, false)) return false;
  }
  return true;
}

// Counts this input once and each input on other LUTs once; further pins of the same LUT and loads
// that are not LUTs do not count. A driver feeding two pins of this LUT and one flop gives 1, so
// false; one more LUT gives 2, so true.
bool PHOPT_RETIME::IsSharedArithInput(const CDB_ATOM_ITERM* iterm) {
  const CDB_ATOM_OTERM* driver = iterm->get_source();
  if (!driver) return false;
  int count = 0;
  for (const CDB_ATOM_ITERM* t : driver->fanout()) {
    if (t == iterm)
      ++count;
    else if (t->get_my_node() != iterm->get_my_node() && t->get_my_node()->is_lcell_comb())
      ++count;
    if (count > 1) return true;
  }
  return false;
}

bool PHOPT_RETIME::GobbleBuffers(const SINGLE_INPUT_MAP& nodes) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  int removed = 0;
  for (const auto& [node, port] : nodes) {
    if (!PHOPT_DESIGN::is_buffer(node)) continue;
    // The mask test reads the mask alone: an inverted or undriven input makes it no buffer.
    CDB_ATOM_ITERM* in = node->get_input_term_by_type(port);
    // The source is read when the node's turn comes, so a chain of buffers collapses in either
    // order: loads moved by an earlier step are found on their new driver.
    CDB_ATOM_OTERM* driver = in ? in->get_source() : nullptr;
    if (!driver || in->is_inverted()) continue;
    CDB_ATOM_OTERM* out = node->get_output_term_by_type(DB_COMB_OUT);
    // The loads must move before the node is deleted, or they would lose their driver.
    if (out && out->has_fanout()) amu->move_all_loads(out, driver);
    amu->delete_node(node);
    ++removed;
  }
  if (removed == 0) return false;
  phopt_rtm_printf(1, "GobbleBuffers: Cleaned %d buffers.\n", removed);
  return true;
}

// Makes no check that the two flops are equivalent; the caller has to establish that first. The
// removed node must not be used afterwards.
void PHOPT_RETIME::MergeFlops(CDB_ATOM_NODE* keep, CDB_ATOM_NODE* remove) {
  CDB_ATOM_OTERM* from = remove->get_output_term_by_type(DB_REGOUT);
  CDB_ATOM_OTERM* to = keep->get_output_term_by_type(DB_REGOUT);
  if (from && to && from->has_fanout()) PHOPT_AMU::Get()->move_all_loads(from, to);
  DeleteAtomFF(remove);
}

void PHOPT_RETIME::DeleteAtomFF(CDB_ATOM_NODE* ff) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  int ale = -1, frag = -1;
  // A placed flop is annotated while it still sits in its LAB, then taken out, and only then
  // deleted, so the LAB keeps no reference to a deleted atom.
  if (lab_mgr && lab_mgr->get_lab(ff, &ale, &frag) != -1) {
    amu->annotate_atom(ff, true, true, true);
    amu->remove_atom_from_lab(ff);
  }
  amu->delete_node(ff);
}

CDB_ATOM_NODE* PHOPT_RETIME::CreateAtomFF(CDB_ATOM_NODE* ref) {
  return PHOPT_AMU::Get()->create_ff_node(ref, phase() == PHOPT_STRATEGY_POST_QUENCH ? "LRTM" : "RTM");
}

// Puts one inverter behind each distinct driver and hangs that driver's listed terms on it. Terms
// without a source are left as they are.
void PHOPT_RETIME::InvertIterms(const std::vector<CDB_ATOM_ITERM*>& terms) {
  // Sorting by node id, port type and port index rather than by pointer creates the inverters in
  // the same order in each run.
  struct DRIVER_LT {
    bool operator()(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const {
      if (a->get_my_node()->get_id() != b->get_my_node()->get_id())
        return a->get_my_node()->get_id() < b->get_my_node()->get_id();
      if (a->get_port_type() != b->get_port_type()) return a->get_port_type() < b->get_port_type();
      return a->get_port_index() < b->get_port_index();
    }
  };
  std::map<CDB_ATOM_OTERM*, std::vector<CDB_ATOM_ITERM*>, DRIVER_LT> groups;
  for (CDB_ATOM_ITERM* t : terms)
    if (CDB_ATOM_OTERM* d = t->get_source()) groups[d].push_back(t);
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  // !F over six inputs in the family's polarity.
  const bool active_high = cdb_lut_input_polarity(nullptr, DB_DATAF) == 1;
  // DATAF is bit 5 of the row number. With active-high inputs, rows 0 to 31 have F at 0 and must
  // give 1, hence the low half is set; the other polarity swaps the halves.
  const CDB_LUTMASK not_f(active_high ? 0x00000000FFFFFFFFull : 0xFFFFFFFF00000000ull, 6);
  for (const auto& [driver, group] : groups) {
    CDB_ATOM_NODE* src = driver->get_my_node();
    CDB_ATOM_NODE* inv = amu->create_comb_node(src, "RTINV", not_f);
    if (phase() == PHOPT_STRATEGY_PRE_APL_BLE) {
      amu->set_location(inv, -1, -1.0f, -1.0f, false);
    } else {
      int x = -1, y = -1;
      const bool found = src->get_eplace_location(&x, &y);
      PHOPT_ASSERT(found);
      int ale = -1, frag = -1;
      const int lab = lab_mgr ? lab_mgr->get_lab(src, &ale, &frag) : -1;
      amu->set_location(inv, lab, static_cast<float>(x), static_cast<float>(y), false);
      if (lab != -1) amu->add_atom_to_lab(inv, lab, -1, -1);
    }
    PHOPT_AMU_CONNECTION conn;
    amu->describe_iterm(group.front(), &conn);
    conn.set(driver);
    conn.inverted = false;
    conn.inode = inv;
    conn.iport = DB_DATAF;
    conn.m_iport_usage = DB_DATAF;
    conn.iport_index = 0;
    conn.iterm = inv->get_input_term_by_type(DB_DATAF);
    amu->connect_iterm(&conn);
    // Only the grouped terms move. The inverter's own input is not among them and stays on the
    // driver, which avoids a loop.
    amu->change_iterms_source(group, inv->get_output_term_by_type(DB_COMB_OUT));
  }
}
