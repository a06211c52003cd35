/*
 * Decides which registers may join a shift register and drives the pass that turns chains of them
 * into memories. Construction reads the settings and fixes whether the pass runs at all. Run
 * gathers the eligible registers, lets the tap searches fill tables indexed like that list, ranks
 * the entries, records skews and margins, and only then starts the search and conversion. The link
 * tests step from register to register in either direction, while check_dff and first_chain_load
 * compare against reference terminals that set_reference_terminals must have stored beforehand.
 */
#include "phopt_shiftreg.h"

#include <cstdarg>
#include <cstdio>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_oterm_sys.h"
#include "cfg.h"
#include "fitcc_atom_mod_drc.h"
#include "hdb_derived_option.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"
#include "phopt_racad_mgr.h"
#include "phopt_tdb_api.h"

namespace {

// The host's instance option 464 as set design-wide.
bool shift_register_option_set() {
  const HDB_DERIVED_OPTION* option = HDB_DERIVED_OPTION::get_single_option(std::string(), 464, false);
  // A missing option counts as off, so the pass stays disabled unless the option is present and
  // true.
  return option && option->get_bool_value();
}

// An enumeration option of the instance equals the value (an absent option does not).
bool instance_option_is(const CDB_ATOM_NODE* atom, int option, long long value) {
  const HDB_DERIVED_OPTION* o = HDB_DERIVED_OPTION::get_single_option(atom->get_instance_name(), option, true);
  return o && o->get_int_value() == value;
}

}  // namespace

PHOPT_SHIFTREG::PHOPT_SHIFTREG(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow ShiftReg"),
      m_debug(cfg_is_on("phopt_shiftreg_debug", false)),
      m_minimum_tap_distance(cfg_get_int_value("phopt_shift_reg_min_tap_distance", 8)),
      m_forward_extra_regs(cfg_get_int_value("phopt_shift_reg_forward_extra_regs", 2)),
      m_back_extra_regs(cfg_get_int_value("phopt_shift_reg_back_extra_regs", 2)),
      m_min_register_num(cfg_get_int_value("phopt_shift_reg_min_register_num", 32)),
      m_placement_aware_extra_regs(cfg_is_on("phopt_shift_reg_placement_aware_extra_regs", true)),
      m_placement_aware_merge(cfg_is_on("phopt_shift_reg_placement_aware_merge", false)),
      m_use_racad(cfg_is_on("phopt_shift_reg_use_racad", true)),
      m_report_fmax(cfg_is_on("report_fmax_per_phase", false)) {
  // A memory needs at least two words to count its own addresses.
  if (m_minimum_tap_distance < 2) m_minimum_tap_distance = 2;
  const int family = phopt_host_family();
  // The tests run from left to right, so the option is looked up only for family 25 or 45 with the
  // setting on.
  m_enabled = (family == 25 || family == 45) && cfg_is_on("phopt_shiftreg", true) && shift_register_option_set();
  m_family_45 = phopt_host_family() == 45;
}

PHOPT_SHIFTREG::~PHOPT_SHIFTREG() = default;

void PHOPT_SHIFTREG::debug(const char* format, ...) const {
  if (!m_debug) return;
  char buf[4096];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text at 4095 characters plus the terminator, so a long message is shortened
  // rather than overrunning buf.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // The finished text is passed as an argument so that a percent sign in an instance name is not
  // read as a format a second time.
  phopt_msg_debug("%s", buf);
}

// ---- register tests ----

bool PHOPT_SHIFTREG::is_clear_inactive(const CDB_ATOM_ITERM* clr) {
  return !clr || (clr->is_connected() && !clr->get_source(CDB_TRAVERSE::LOCAL) && clr->is_inverted());
}

// The walk functions call this on whatever atom a net leads to, so null and atoms other than
// flip-flops are turned away before any terminal is read.
bool PHOPT_SHIFTREG::is_valid_dff(CDB_ATOM_NODE* atom) const {
  if (!atom || !atom->is_ff()) return false;
  if (!is_clear_inactive(atom->get_input_term_by_type(DB_CLR))) return false;
  const CDB_ATOM_ITERM* sclr = atom->get_input_term_by_type(DB_SCLR);
  // A synchronous clear is accepted when it is absent or held at logic 0, where it cannot take
  // effect.
  if (sclr && !sclr->is_logical_gnd()) return false;
  if (atom->get_name().empty()) PHOPT_INTERNAL_ERROR("instance_name != nullptr");
  if (instance_option_is(atom, 462, 3) || instance_option_is(atom, 579, 110)) return false;
  CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REGOUT);
  if (!q) return false;
  if (PHOPT_DESIGN::Get()->is_atom_dont_touch(atom, AMM_OP_SHIFT_REGISTER, true, true, true)) return false;
  if (m_family_45) {
    // Family 45 also refuses a register whose first leaf load is the data input of a LUT-RAM.
    // Further loads are not examined.
    const CDB_ATOM_ITERM* load = q->get_first_fanout(CDB_TRAVERSE::HIERARCHICAL);
    if (load && load->get_port_type() == DB_LUTRAM_DATA_IN && load->get_my_node()->is_lutram()) return false;
  }
  return true;
}

// Compares the signals the terminals see, not the terminals: one net seen with different inversion
// counts as two signals. Two absent terminals match, but an absent one never matches a present
// one, even if that one is tied off.
bool PHOPT_SHIFTREG::same_source(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->is_inverted() == b->is_inverted() && a->is_connected() == b->is_connected() &&
         a->get_source(CDB_TRAVERSE::LOCAL) == b->get_source(CDB_TRAVERSE::LOCAL);
}

// Clears are not compared here, because is_valid_dff already demands an inactive one and registers
// that pass it cannot differ in that respect.
bool PHOPT_SHIFTREG::is_compatible(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  return same_source(a->get_input_term_by_type(DB_CLOCK), b->get_input_term_by_type(DB_CLOCK)) &&
         same_source(a->get_input_term_by_type(DB_ENA), b->get_input_term_by_type(DB_ENA));
}

// Valid only after set_reference_terminals. It compares with the stored reference register instead
// of a neighbour, so drift along a chain cannot creep in.
bool PHOPT_SHIFTREG::check_dff(CDB_ATOM_NODE* atom) const {
  return is_valid_dff(atom) && same_source(atom->get_input_term_by_type(DB_CLOCK), m_ref_clk) &&
         same_source(atom->get_input_term_by_type(DB_ENA), m_ref_ena) &&
         same_source(atom->get_input_term_by_type(DB_CLR), m_ref_clr);
}

// A second load ends the run, since the value is then needed outside the chain as well; this is
// how a tap splits a chain. Only the next register is tested for eligibility, so the caller
// answers for atom itself.
CDB_ATOM_NODE* PHOPT_SHIFTREG::get_next_dff(CDB_ATOM_NODE* atom) const {
  if (!atom) return nullptr;
  const CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REGOUT);
  if (!q || q->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1) return nullptr;
  CDB_ATOM_NODE* next = q->get_first_fanout(CDB_TRAVERSE::LOCAL)->get_my_node();
  return is_valid_dff(next) && is_compatible(next, atom) ? next : nullptr;
}

// Mirror of get_next_dff, but atom is tested too. The driver must have a single load, so a
// register fed from a fanout point has no previous one and starts a new run.
CDB_ATOM_NODE* PHOPT_SHIFTREG::get_previous_dff(CDB_ATOM_NODE* atom) const {
  if (!is_valid_dff(atom)) return nullptr;
  const CDB_ATOM_ITERM* d = atom->get_input_term_by_type(DB_FF_DATA);
  if (!d || !d->is_connected()) return nullptr;
  const CDB_ATOM_OTERM* src = d->get_source(CDB_TRAVERSE::LOCAL);
  if (!src) return nullptr;
  CDB_ATOM_NODE* prev = src->get_my_node();
  if (!is_valid_dff(prev) || src->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1 || !is_compatible(prev, atom))
    return nullptr;
  return prev;
}

bool PHOPT_SHIFTREG::is_valid_starting_point(CDB_ATOM_NODE* atom) const {
  return is_valid_dff(atom) && !get_previous_dff(atom);
}

bool PHOPT_SHIFTREG::is_next_dff_in_shift_register(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm) {
  return atom && atom->is_ff() && atom->get_input_term_by_type(DB_FF_DATA) == iterm;
}

CDB_ATOM_OTERM* PHOPT_SHIFTREG::get_iterm_source(const CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE** node,
                                                  CDB_ATOM_OTERM** oterm) {
  // A missing, unconnected or undriven terminal gives null, which also goes to both optional
  // results so that no old value stays in them.
  CDB_ATOM_OTERM* src = iterm && iterm->is_connected() ? iterm->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
  if (node) *node = src ? src->get_my_node() : nullptr;
  if (oterm) *oterm = src;
  return src;
}

// Keeps pointers to the terminals, not their sources, so check_dff sees the connections as they
// are when it runs and reg has to exist for that long.
void PHOPT_SHIFTREG::set_reference_terminals(const CDB_ATOM_NODE* reg) {
  m_ref_clk = reg->get_input_term_by_type(DB_CLOCK);
  m_ref_ena = reg->get_input_term_by_type(DB_ENA);
  m_ref_clr = reg->get_input_term_by_type(DB_CLR);
}

int PHOPT_SHIFTREG::index_of(const CDB_ATOM_OTERM* oterm) const {
  auto it = m_register_index.find(oterm);
  return it == m_register_index.end() ? -1 : it->second;
}

CDB_ATOM_NODE* PHOPT_SHIFTREG::walk_forward(CDB_ATOM_NODE* reg, int steps) const {
  for (int s = 0; reg && s < steps; ++s) reg = get_next_dff(reg);
  return reg;
}

bool PHOPT_SHIFTREG::is_live_chain_end(const CDB_ATOM_NODE* reg) const {
  const CDB_ATOM_OTERM* q = reg ? reg->get_output_term_by_type(DB_REGOUT) : nullptr;
  return q && m_removed.count(q) == 0;
}

// Unlike get_next_dff this accepts an output with several loads, so a chain can be followed past a
// tap.
CDB_ATOM_NODE* PHOPT_SHIFTREG::first_chain_load(const CDB_ATOM_OTERM* oterm) const {
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    CDB_ATOM_NODE* atom = load->get_my_node();
    if (is_next_dff_in_shift_register(atom, load) && check_dff(atom)) return atom;
  }
  return nullptr;
}

void PHOPT_SHIFTREG::collect_registers(std::vector<CDB_ATOM_NODE*>& registers) {
  for (CDB_ATOM_NODE* atom : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (!is_valid_dff(atom)) continue;
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REGOUT);
    // Taken before the push, so the index equals the register's position in the list.
    m_register_index[q] = static_cast<int>(registers.size());
    registers.push_back(atom);
  }
}

PHOPT_SHIFTREG_SCORES PHOPT_SHIFTREG::score_registers(const std::vector<int>& tap_size,
                                                       const std::vector<int>& tap_count) const {
  PHOPT_SHIFTREG_SCORES scores;
  // Both tables need an entry for each index. Size 8 with count 3 scores (3 + 2) * 8 = 40 and size
  // 16 with count 1 scores 48, so the longer one is tried first.
  for (size_t i = 0; i < tap_size.size(); ++i)
    if (tap_size[i] >= m_minimum_tap_distance)
      scores.emplace(compute_metric(tap_size[i], tap_count[i]), static_cast<int>(i));
  return scores;
}

// ---- the pass ----

bool PHOPT_SHIFTREG::Run() {
  if (!m_enabled) return true;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  phopt_msg_debug("Start PHOPT shift-register inference\n");
  if (m_report_fmax && design && design->get_tdb_api()) design->get_tdb_api()->show_fmax("Start shift-register inference");

  std::vector<CDB_ATOM_NODE*> registers;
  if (design && design->get_atom_netlist()) collect_registers(registers);
  std::vector<int> tap_size, tap_count;
  std::vector<CDB_ATOM_OTERM*> tap_oterm;
  find_single_taps(registers, &tap_size, &tap_oterm);
  find_multi_taps_of_one_size(registers, &tap_size, &tap_oterm, &tap_count);
  find_multi_taps(registers, &tap_size, &tap_oterm, &tap_count);
  PHOPT_SHIFTREG_SCORES scores = score_registers(tap_size, tap_count);
  // Leaving here skips the skew and margin collection, which would serve no candidate.
  if (scores.empty()) {
    phopt_msg_debug("No shift-register candidates found. Stop shift-register inference\n");
    return true;
  }

  if (m_use_racad) {
    if (!PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::apply_racad(true);
    for (CDB_ATOM_NODE* reg : registers) {
      // Skew and margin are recorded while the skews are applied, because they are removed before
      // the search starts. The chain timing later reads these maps; with racad off they stay
      // unfilled and a skew reads as 0.
      m_skew[reg] = get_retiming_skew_from_racad(reg);
      m_margin[reg] = get_tdb_margin(reg);
    }
    if (PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::remove_racad();
  }

  find_best_shift_registers(registers, scores);
  run_full_u2b2();
  phopt_msg_debug("Finish PHOPT shift-register inference\n");
  if (m_report_fmax && design->get_tdb_api()) design->get_tdb_api()->show_fmax("Finish shift-register inference");
  return true;
}
