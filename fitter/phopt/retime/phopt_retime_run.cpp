// The run of the retiming pass: the phase gates, the look-back at earlier passes of the domain, the
// slow-domain skip, the main loop (queue the next flop's pairs, try them in order until one is
// kept, stop when the list is exhausted or too many non-critical moves were accepted in a row),
// the floating-atom check of phase 8, the relocation along wires and the statistics.
#include <string>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "gen_profile_bins.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_tdb_api.h"
#include "tdc_clock_util.h"

namespace {

const char* profile_name(PHOPT_STRATEGY_TYPE phase) {
  switch (phase) {
    case PHOPT_STRATEGY_POST_QUENCH: return "Post Quench Retime";
    case PHOPT_STRATEGY_PRE_APL_BLE: return "Pre APL-BLE Retime";
    default: return "Post APL-BLE Retime";
  }
}

// The profile bin of one run, closed on every way out.
class RETIME_PROFILE_BIN {
 public:
  explicit RETIME_PROFILE_BIN(const char* name) : m_name(name) {
    GEN_PROFILE_BINS::open_with_tag("PHOPT", name, 2147483647, "PHOPT Retime");
  }
  ~RETIME_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }
  // A copy would close the same bin a second time.
  RETIME_PROFILE_BIN(const RETIME_PROFILE_BIN&) = delete;
  RETIME_PROFILE_BIN& operator=(const RETIME_PROFILE_BIN&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the bin; profile_name returns string
  // literals.
  const char* m_name;
};

double percent(unsigned part, unsigned whole) { return whole == 0 ? 0.0 : 100.0 * part / whole; }

}  // namespace

// Returns true on every path, so the result does not tell whether a move was made. The exits
// before Init need no UnInit; after Init each exit calls it.
bool PHOPT_RETIME::Run() {
  if (!m_device || !gate_open()) {
    phopt_rtm_printf(1, "PHOPT Retime disabled.\n");
    return true;
  }
  if (stopped_by_earlier_retime()) return true;
  // Without a timing model there is nothing to collect.
  if (!m_flop_mgr) {
    phopt_rtm_printf(1, "No flops in design!\n");
    return true;
  }
  const RETIME_PROFILE_BIN bin(profile_name(phase()));
  Init();
  m_wns_map.clear();
  // The stand-in timer needs no pre-update step beyond bringing timing up to date.
  m_tdb_api->update_timing_graph();
  if (!SkipRtmForSlowFmaxDomain()) m_flop_mgr->CollectFlops(m_flop_range, m_max_queue_size, m_max_non_crit_accepts);
  if (m_flop_mgr->get_queue_size() == 0) {
    phopt_rtm_printf(1, "No flops in design!\n");
    UnInit();
    return true;
  }
  m_iteration = 0;
  m_next_flop = -1;
  // Holds the result of the latest move tried. It starts as true for the first RefreshFlops and
  // keeps its old value when a round queues no pair.
  bool last = true;
  std::vector<RTM_PAIR> queue;
  std::vector<PHOPT_RTM_FLOP*> flops;
  for (;;) {
    ++m_iteration;
    PHOPT_WNS_MAP fresh = m_tdb_api->get_wns_map();
    // The sizes are compared first, so maps of different length count as changed at once. Because
    // m_wns_map was cleared above, a non-empty first map is always a change.
    const bool wns_changed = fresh.size() != m_wns_map.size() || !PHOPT_TDB_API::compare_wns_map(fresh, m_wns_map);
    if (wns_changed) m_wns_map = std::move(fresh);
    RefreshFlops(queue, flops, wns_changed, last);
    for (const RTM_PAIR& pair : queue) {
      SetRetimeLUTInfo(pair);
      m_dirty_labs.clear();
      const bool chain = pair.lut->get_port_type() == DB_SUM_OUT;
      if (pair.forward)
        last = chain ? ForwardRetimeCC(pair.lut, pair.flop) : ForwardRetimeComb(pair.lut, pair.flop);
      else
        last = chain ? BackwardRetimeCC(pair.lut, pair.flop) : BackwardRetimeComb(pair.lut, pair.flop);
      // The remaining pairs are dropped after a kept move, since the netlist they were queued for
      // has changed; the next round refreshes the queue.
      if (last) break;
    }
    if (queue.empty() || m_next_flop >= m_flop_mgr->get_list_size()) {
      phopt_rtm_printf(1, "Stopping since no further improvement can be done.\n");
      break;
    }
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. With a limit of 0 the loop ends after its first round.
    if (m_non_crit_accepts >= static_cast<unsigned>(std::max(0, m_max_non_crit_accepts))) {
      phopt_rtm_printf(1, "Stopping on reaching threshold for continuous non-critical acceptances.\n");
      break;
    }
  }
  check_atom_in_lab();
  RetimeFlopsAlongWire(phase() == PHOPT_STRATEGY_POST_APL_BLE);
  if (phopt_rtm_msg_enabled(1)) {
    phopt_rtm_printf(1, "========================================\n");
    phopt_rtm_printf(1, "PHOPT Retiming Statistics:\n");
    phopt_rtm_printf(1, "----------------------------------------\n");
    phopt_rtm_printf(1, "Num Moves Tried: %u\n", m_moves_tried);
    phopt_rtm_printf(1, "Num Moves Succeeded: %u [%.2f%%]\n", m_moves_succeeded, SuccessRate() * 100.0);
    phopt_rtm_printf(1, "Fmax improving moves: %u [%.2f%%]\n", m_fmax_moves, percent(m_fmax_moves, m_moves_tried));
    phopt_rtm_printf(1, "Num Flops Added: %d\n", static_cast<int>(m_flops_added));
    phopt_rtm_printf(1, "Num LUTs Added: %d\n", static_cast<int>(m_luts_added));
    if (m_retime_along_wire) {
      phopt_rtm_printf(1, "Num Forward Moves Alonged Wire: %d\n", static_cast<int>(m_fwd_wire_moves));
      phopt_rtm_printf(1, "Num Backward Moves Alonged Wire: %d\n", static_cast<int>(m_bwd_wire_moves));
    }
    phopt_rtm_printf(1, "----------------------------------------\n");
  }
  UnInit();
  return true;
}

// Runs the pass with another critical range and the configured late flop range, then restores both
// members so that the next plain Run sees its usual settings.
bool PHOPT_RETIME::RunCritRange(int crit_range) {
  const int saved_crit_range = m_crit_range, saved_flop_range = m_flop_range;
  m_crit_range = crit_range;
  m_flop_range = cfg_get_int_value("phopt_retime_late_flop_range", 2);
  const bool result = Run();
  m_crit_range = saved_crit_range;
  m_flop_range = saved_flop_range;
  return result;
}

// The delay reached is the period minus the worst slack, in picoseconds. With a threshold of 2, a
// period of 2000 and a slack of -500 it is 2500, above 2000, so the domain is skipped. No warning
// follows, as -500 is not below -1000. A slack of -1500 gives 3500 and warns with about 286 MHz
// against 500 MHz.
bool PHOPT_RETIME::SkipRtmForSlowFmaxDomain() {
  const PHOPT_WNS_MAP map = m_tdb_api->get_wns_map();
  auto it = map.find(m_domain);
  // A domain without a slack entry or without a clock index cannot be judged, so it is not
  // skipped.
  if (it == map.end()) return false;
  const int clock = m_domain.clock_index();
  if (clock < 0) return false;
  const TDC_CLOCK_UTIL* util = tdc_get_clock_util();
  const long long period = util->get_clock_period(clock);
  const long long wns = it->second.m_real_worst_slack;
  const long long achieved = period - wns;
  // Widened to 64 bits so that the products below are not computed in int.
  const long long thre = m_deep_critical_thre;
  if (achieved <= thre * 1000) return false;
  if (wns < thre * -500 && achieved != 0 && period != 0)
    phopt_rtm_printf(0, "WARNING: Clock: '%s', FMax: %f MHz, is unlikely to meet the %f MHz constraint.\n",
                     util->get_clock_domain_name(clock).c_str(), 1000000.0 / static_cast<double>(achieved),
                     1000000.0 / static_cast<double>(period));
  return true;
}

// Applies after quench only, when each checked LUT or flop must sit in a LAB. One that a move
// created or moved without placing it stops the run here with an internal error.
void PHOPT_RETIME::check_atom_in_lab() {
  if (phase() != PHOPT_STRATEGY_POST_QUENCH) return;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* lab_mgr = design->get_lab_mgr();
  // Without LABs there is nothing to sit in.
  if (!lab_mgr) return;
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    // Flops for which is_tarv_reg holds are exempt, and so are atoms that single_oterm rejects.
    const bool checked = atom->is_lcell_comb() || (atom->is_ff() && !design->is_tarv_reg(atom));
    if (!checked || !PHOPT_DESIGN::single_oterm(atom)) continue;
    int ale = -1, frag = -1;
    if (lab_mgr->get_lab(atom, &ale, &frag) != -1) continue;
    const std::string text = "Atom: '" + atom->get_name() + "' is floating.";
    PHOPT_INTERNAL_ERROR(text.c_str());
  }
}
