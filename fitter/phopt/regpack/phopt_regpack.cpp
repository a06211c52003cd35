/*
 * Answers which register stages of a DSP are in use, moves registers between those stages and
 * drives the whole pass. Run sets up the port lists, thresholds and DSP utility through begin_run,
 * then walks the DSPs once: move_stages rearranges each block, and blocks that pass an untimed
 * unpacking test become candidates. Candidates are unpacked after that walk, and one timing update
 * then covers the atoms collected by mark_changed. The stage queries read m_input_ports,
 * m_output_ports and m_mac_util, so they may be called only between begin_run and end_run.
 */
#include "phopt_regpack.h"

#include <optional>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "cut_mac_unified_util.h"
#include "fitcc_atom_mod_drc.h"
#include "hdb_derived_option.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_regpack_ports.h"
#include "phopt_tdb_api.h"
#include "tdc_atom_netlist_taint_manager.h"

bool PHOPT_REGPACK::s_done = false;

PHOPT_REGPACK::PHOPT_REGPACK(PHOPT_STRATEGY* strategy) : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "Flow RegPack") {}

PHOPT_REGPACK::~PHOPT_REGPACK() noexcept {
  m_clock_tmin.clear();
  m_clock_period.clear();
  m_input_ports.clear();
  m_output_ports.clear();
}

// ---------------------------------------------------------------- stage queries

bool PHOPT_REGPACK::is_input_port_connected(CDB_ATOM_NODE* m, int port) const {
  // A constant 0 bit does not count as a connection, so a port tied wholly to ground is ignored by
  // the stage queries. A connected constant 1 bit does count.
  for (CDB_ATOM_ITERM* t : regpack_port_bits(m, port))
    if (t->is_connected() && !regpack_is_ground_bit(t)) return true;
  return false;
}

bool PHOPT_REGPACK::is_output_port_connected(CDB_ATOM_NODE* m, int port) const {
  for (CDB_ATOM_OTERM* o : regpack_output_bits(m, port))
    if (o->has_fanout()) return true;
  return false;
}

// Unused ports are skipped, so a block without a connected input counts as registered at stage 0.
// Stages 1 and 2 have one clock setting for the whole block, reached through port 408; a value
// above 2 is treated as the output stage.
bool PHOPT_REGPACK::all_registered(CDB_ATOM_NODE* m, unsigned short stage) const {
  if (stage == 1 || stage == 2) return m_mac_util->is_input_port_registered(m, 408, stage);
  if (stage == 0) {
    for (int p : m_input_ports)
      if (is_input_port_connected(m, p) && !m_mac_util->is_input_port_registered(m, p, 0)) return false;
    return true;
  }
  for (int p : m_output_ports)
    if (is_output_port_connected(m, p) && !m_mac_util->is_output_port_registered(m, p)) return false;
  return true;
}

// This is not the negation of all_registered for stages 0 and 3. If one connected port is
// registered and another is not, both queries return false; if no port is connected, both return
// true. Moves therefore test the source stage with one and the target stage with the other, which
// keeps partly registered stages out.
bool PHOPT_REGPACK::all_not_registered(CDB_ATOM_NODE* m, unsigned short stage) const {
  if (stage == 1 || stage == 2) return !m_mac_util->is_input_port_registered(m, 408, stage);
  if (stage == 0) {
    for (int p : m_input_ports)
      if (is_input_port_connected(m, p) && m_mac_util->is_input_port_registered(m, p, 0)) return false;
    return true;
  }
  for (int p : m_output_ports)
    if (is_output_port_connected(m, p) && m_mac_util->is_output_port_registered(m, p)) return false;
  return true;
}

// Two absent terminals match, while one absent terminal matches nothing else. Two connected inputs
// without a driver both have a null source, so their inversion decides: constant 0 equals constant
// 0 but differs from constant 1.
bool PHOPT_REGPACK::same_source(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->is_inverted() == b->is_inverted() && a->is_connected() == b->is_connected() &&
         a->get_source() == b->get_source();
}

// Constant 0 bits and plainly driven bits pass. Backward unpacking relies on this test, since
// after it each connected data bit is either ground or driven without inversion.
bool PHOPT_REGPACK::has_input_inversion(CDB_ATOM_NODE* m) const {
  for (int p : m_input_ports) {
    for (CDB_ATOM_ITERM* t : regpack_port_bits(m, p)) {
      if (!t->is_connected()) continue;
      if (!t->get_source() && !t->is_inverted()) {
        phopt_msg_debug("Rejected: DSP iterm is VCC\n");
        return true;
      }
      if (t->get_source() && t->is_inverted()) {
        phopt_msg_debug("Rejected: DSP iterm is inverted\n");
        return true;
      }
    }
  }
  return false;
}

bool PHOPT_REGPACK::is_input_connected_to_luts(CDB_ATOM_NODE* m) const {
  for (int p : m_input_ports)
    for (CDB_ATOM_ITERM* t : regpack_port_bits(m, p))
      if (t->get_source() && t->get_source()->get_my_node()->is_lcell_comb()) return true;
  return false;
}

bool PHOPT_REGPACK::is_output_connected_to_luts(CDB_ATOM_NODE* m) const {
  for (int p : m_output_ports)
    for (CDB_ATOM_OTERM* o : regpack_output_bits(m, p))
      for (CDB_ATOM_ITERM* load : o->fanout())
        if (load->get_my_node()->is_lcell_comb()) return true;
  return false;
}

namespace {
// The DSP utility numbers clocks from 1 to 3, and 0 stands for an unregistered stage. Clock 2
// becomes index 1, which selects the clock terminal and the enable terminal alike. Callers must
// establish that the stage or port is registered first, because 0 ends in the internal error.
int clock_index_of(int clock) {
  if (clock < 1 || clock > 3) PHOPT_INTERNAL_ERROR("Unexpected clock index");
  return clock - 1;
}
}  // namespace

int PHOPT_REGPACK::get_clock_index(CDB_ATOM_NODE* m, unsigned short stage) const {
  return clock_index_of(m_mac_util->get_input_port_clock(m, 408, stage));
}

int PHOPT_REGPACK::get_clock_index(CDB_ATOM_NODE* m, int port, unsigned short stage) const {
  return clock_index_of(m_mac_util->get_input_port_clock(m, port, stage));
}

int PHOPT_REGPACK::get_clock_index(CDB_ATOM_NODE* m, int port) const {
  return clock_index_of(m_mac_util->get_output_port_clock(m, port));
}

namespace {
// The smallest margin over the nodes; none when there is no node (an empty list is no margin of -1).
int min_margin_or_none(PHOPT_TDB_API* tdb, const std::vector<const TDB_NODE*>& nodes) {
  const PHOPT_WNS_MAP map = tdb->get_wns_map();
  // The first margin is taken whatever its sign, which a start value of -1 would prevent: margins
  // 250 and 40 give 40, and 250 and -40 give -40.
  std::optional<int> best;
  for (const TDB_NODE* n : nodes) {
    const int v = tdb->get_node_min_margin(n, map);
    if (!best || v < *best) best = v;
  }
  return best ? *best : -1;
}
}  // namespace

int PHOPT_REGPACK::get_min_input_margin(CDB_ATOM_NODE* m) const {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  // Margins are also asked for between edits of the same run, so the graph is brought up to date
  // before any node is looked up. Bits without a driver or without a timing node add no margin.
  tdb->update_timing_graph();
  std::vector<const TDB_NODE*> nodes;
  for (int p : m_input_ports)
    for (CDB_ATOM_ITERM* t : regpack_port_bits(m, p))
      if (t->get_source())
        if (const TDB_NODE* n = tdb->get_tdb_node_from_iterm(t)) nodes.push_back(n);
  return min_margin_or_none(tdb, nodes);
}

int PHOPT_REGPACK::get_min_output_margin(CDB_ATOM_NODE* m) const {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  tdb->update_timing_graph();
  std::vector<const TDB_NODE*> nodes;
  for (int p : m_output_ports)
    for (CDB_ATOM_OTERM* o : regpack_output_bits(m, p))
      if (o->has_fanout())
        if (const TDB_NODE* n = tdb->get_tdb_node_from_oterm(o)) nodes.push_back(n);
  return min_margin_or_none(tdb, nodes);
}

// ---------------------------------------------------------------- stage moves

bool PHOPT_REGPACK::check_stage_clock(CDB_ATOM_NODE* m, unsigned short stage, const char* prefix) {
  // The stage must already be known to be registered, as get_clock_index raises an internal error
  // for clock 0.
  const CDB_ATOM_ITERM* clk = m->get_input_term_by_type(DB_CLOCK, static_cast<unsigned short>(get_clock_index(m, stage)));
  if (!clk) {
    phopt_msg_debug("%sRejected: clock is NULL\n", prefix);
    return false;
  }
  const CDB_ATOM_OTERM* src = clk->get_source();
  if (!src) {
    phopt_msg_debug("%sRejected: clock source is NULL\n", prefix);
    return false;
  }
  // Clock inputs are compared by driver, not by index, so a block using two clock inputs fed from
  // one driver still passes. This lets a register change its clock index without changing its
  // clock.
  for (unsigned short i = 0; i < 3; ++i) {
    const CDB_ATOM_ITERM* other = m->get_input_term_by_type(DB_CLOCK, i);
    if (other && other->get_source() && other->get_source() != src) {
      phopt_msg_debug("%sRejected: multiple clocks\n", prefix);
      return false;
    }
  }
  return true;
}

// The null and type tests come before the attribute reads, and the registration test comes before
// check_stage_clock, which needs a clocked stage. The source stage must be 1 or 2 in practice,
// because move_pipeline can clear only those two clock settings.
bool PHOPT_REGPACK::can_move_pipeline(CDB_ATOM_NODE* m, unsigned short from, unsigned short to) {
  if (!m) {
    phopt_msg_debug("Move Rejected: MAC is NULL\n");
    return false;
  }
  if (!m->is_mac()) {
    phopt_msg_debug("Move Rejected: it is not MAC\n");
    return false;
  }
  if (regpack_is_dont_touch(m)) {
    phopt_msg_debug("Rejected: MAC cannot be modified\n");
    return false;
  }
  if (regpack_is_locked_by_option(m)) return false;
  if (!all_registered(m, from)) {
    phopt_msg_debug("Move Rejected: stage %d is not enabled\n", from);
    return false;
  }
  if (!all_not_registered(m, to)) {
    phopt_msg_debug("Move Rejected: stage %d is enabled\n", to);
    return false;
  }
  if (!check_stage_clock(m, from, "Move ")) return false;
  // Registers leaving a pipeline stage are cleared by CLR1 and would come under CLR0 at the
  // inputs. An unconnected CLR0 is accepted here because move_pipeline then wires it to the source
  // of CLR1.
  const CDB_ATOM_ITERM* clr0 = m->get_input_term_by_type(DB_CLR, 0);
  if (to == 0 && clr0 && clr0->is_connected() && !same_source(clr0, m->get_input_term_by_type(DB_CLR, 1))) {
    phopt_msg_debug("Move Rejected: CLR0 != CLR1\n");
    return false;
  }
  if (!regpack_pipeline_side_clocks_free(m, from)) return false;
  const int mode = m_mac_util->get_basic_mode(m);
  if (mode == 5 && to == 2) {
    phopt_msg_debug("Move Rejected: systolic and 2nd pipeline\n");
    return false;
  }
  if (mode == 4 && to == 0) {
    phopt_msg_debug("Move Rejected: 18x18_plus_36 and to_stage=0\n");
    return false;
  }
  if (to == 3 && !regpack_chainout_free(*m_mac_util, m, "Move ")) return false;
  phopt_msg_debug("Register move from stage %d to stage %d is accepted! Mac=%s\n", from, to,
                  PHOPT_DESIGN::get_name(m).c_str());
  return true;
}

// The taint manager is told at once, while the id is kept for the timing update at the end of the
// run. The set absorbs repeated marks of the same atom.
void PHOPT_REGPACK::mark_changed(CDB_ATOM_NODE* atom) {
  tdc_get_atom_netlist_taint_manager()->indicate_that_atom_netlist_is_modified(atom->get_id());
  m_changed_atoms.insert(atom->get_id());
}

void PHOPT_REGPACK::move_pipeline(CDB_ATOM_NODE* m, unsigned short from, unsigned short to) {
  if (!can_move_pipeline(m, from, to)) return;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // The clock number has to be read before the source stage is switched off, since the next call
  // overwrites it with 0.
  const int clk = m_mac_util->get_input_port_clock(m, 408, from);
  amu->set_enum_data(m, from == 1 ? CUT_MAC_UNIFIED_UTIL::STAGE1_CLOCK : CUT_MAC_UNIFIED_UTIL::STAGE2_CLOCK, 0);
  if (to == 1 || to == 2) {
    amu->set_enum_data(m, to == 1 ? CUT_MAC_UNIFIED_UTIL::STAGE1_CLOCK : CUT_MAC_UNIFIED_UTIL::STAGE2_CLOCK, clk);
  } else if (to == 0) {
    // One pipeline setting fans out into one register clock per connected port. Unused ports stay
    // unregistered, which the stage queries ignore.
    for (int p : m_input_ports)
      if (is_input_port_connected(m, p)) m_mac_util->set_input_port_clock(m, p, clk, 0);
    CDB_ATOM_ITERM* clr0 = m->get_input_term_by_type(DB_CLR, 0);
    CDB_ATOM_ITERM* clr1 = m->get_input_term_by_type(DB_CLR, 1);
    // CLR0 takes over the connection of CLR1, so the registers keep their clear after the move. If
    // CLR0 was already connected, can_move_pipeline has proved that both are the same.
    if ((!clr0 || !clr0->is_connected()) && clr1 && clr1->is_connected()) {
      PHOPT_AMU_CONNECTION conn;
      amu->describe_iterm(clr1, &conn);
      conn.set_new_load(m, DB_CLR, 0);
      amu->connect_iterm(&conn, true);
    }
  } else {
    for (int p : m_output_ports)
      if (is_output_port_connected(m, p)) m_mac_util->set_output_port_clock(m, p, clk);
  }
  mark_changed(m);
}

// Picks one row from the stage pattern found on entry and returns after it, so the result of a
// move is not matched against the table again. With stages 0 and 1 registered, the pattern 1,1,0,0
// moves stage 1 to 3 and leaves 1,0,0,1. Patterns without a row, such as 1,1,1,1, are left alone.
void PHOPT_REGPACK::move_stages(CDB_ATOM_NODE* m) {
  // A partly registered stage reads as false here and may select a row, but can_move_pipeline then
  // refuses to move into it.
  const bool a = all_registered(m, 0), b = all_registered(m, 1), c = all_registered(m, 2), d = all_registered(m, 3);
  struct ROW {
    bool a, b, c, d;
    unsigned short moves[2][2];
    int count;
  };
  // The order within a row matters. For 0,1,1,1 the move from 1 to 0 frees stage 1 for the move
  // from 2 to 1, giving 1,1,0,1; if the first is refused, the second finds stage 1 still
  // registered and is refused too.
  static const ROW s_table[] = {
      {1, 1, 0, 0, {{1, 3}, {0, 0}}, 1}, {1, 1, 0, 1, {{1, 2}, {0, 0}}, 1}, {1, 1, 1, 0, {{2, 3}, {0, 0}}, 1},
      {1, 0, 1, 0, {{2, 3}, {0, 0}}, 1}, {0, 1, 1, 1, {{1, 0}, {2, 1}}, 2}, {0, 1, 0, 1, {{1, 0}, {0, 0}}, 1},
      {0, 1, 1, 0, {{1, 0}, {2, 3}}, 2}, {0, 0, 1, 1, {{2, 0}, {0, 0}}, 1},
  };
  for (const ROW& r : s_table) {
    if (r.a != a || r.b != b || r.c != c || r.d != d) continue;
    for (int i = 0; i < r.count; ++i) move_pipeline(m, r.moves[i][0], r.moves[i][1]);
    return;
  }
}

// ---------------------------------------------------------------- the run

void PHOPT_REGPACK::begin_run() {
  // The port lists must be filled before any stage query, because with empty lists stages 0 and 3
  // would look both fully registered and fully unregistered.
  m_input_ports = CUT_MAC_UNIFIED_UTIL::input_ports();
  m_output_ports = CUT_MAC_UNIFIED_UTIL::output_ports();
  m_input_threshold = cfg_get_int_value("phopt_regpack_input_threshold", 1000);
  m_output_threshold = cfg_get_int_value("phopt_regpack_output_threshold", 1000);
  m_fmax_threshold_2_level = cfg_get_int_value("phopt_regpack_fmax_threshold_2_level", 470);
  m_fmax_threshold_3_level = cfg_get_int_value("phopt_regpack_fmax_threshold_3_level", 670);
  m_changed_atoms.clear();
  m_mac_util = std::make_unique<CUT_MAC_UNIFIED_UTIL>();
}

// The set of changed atoms survives so that it can still be read after the run; stage queries need
// a new begin_run.
void PHOPT_REGPACK::end_run() { m_mac_util.reset(); }

bool PHOPT_REGPACK::Run() {
  // The gates come before s_done is set, so a call with the option off or on another family does
  // not use up the single run.
  if (!cfg_is_on("phopt_regpack", false) || s_done) return true;
  const int family = PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_internal_family_enum() : 0;
  if (family != 25 && family != 45) return true;
  s_done = true;
  phopt_msg_debug("Start PHOPT DSP register unpacking\n");
  begin_run();
  std::vector<CDB_ATOM_NODE*> candidates;
  // No flip-flop is created inside this loop. Unpacking adds nodes to the netlist being walked, so
  // it waits until the candidates are collected.
  for (CDB_ATOM_NODE* m : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes()) {
    if (!m->is_mac()) continue;
    move_stages(m);
    // The timing test is left out because the clock maps are filled only in unpack_candidates.
    // Either direction is enough to become a candidate, and both are tried again later with
    // timing.
    const bool fwd = is_output_connected_to_luts(m) &&
                     (can_unpack_registers(m, 1, true, false) || can_unpack_registers(m, 2, true, false));
    const bool bwd = !fwd && is_input_connected_to_luts(m) &&
                     (can_unpack_registers(m, 1, false, false) || can_unpack_registers(m, 2, false, false));
    if (fwd || bwd) candidates.push_back(m);
  }
  if (!candidates.empty()) unpack_candidates(candidates);
  // Needed even without candidates, as move_stages may already have changed atoms.
  run_full_u2b2();
  end_run();
  phopt_msg_debug("Finish PHOPT DSP register unpacking\n");
  return true;
}
