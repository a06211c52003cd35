/*
 * Sets up and tears down the retiming pass and keeps its bookkeeping in step with netlist edits.
 * The constructor reads the settings and picks the device rules; Init then attaches the object to
 * the design's atom modification utility and creates the per-LUT tables. From then on the atom
 * callbacks update the counters, the flop manager and the flop-input cache, while the moves store
 * their outcome per LUT and direction. UnInit detaches before it drops these records, so a run has
 * to sit between the two calls.
 */
#include "phopt_retime.h"

#include <algorithm>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "fitapi_msgs_common.h"
#include "fmain_placer_facade.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_rtm_msg.h"

// INT_MAX means no delay has been read yet; the value is shared by all objects of the class.
int PHOPT_RETIME::s_min_lut_delay = INT_MAX;
bool PHOPT_RETIME::s_display_pr_warning = true;

namespace {

// Table size of the per-LUT records: the next prime after 60.
constexpr const char* k_retimed_luts = "Retimed LUT Status";
constexpr const char* k_fwd_failure_info = "Forward Retime Failure Info";
constexpr const char* k_bwd_failure_info = "Backward Retime Failure Info";

// Null without a design; attach_or_detach_observers then returns with its flag unchanged.
AMM_ATOM_MOD_UTILITY* design_amu() { return PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_amu() : nullptr; }

}  // namespace

// CreateDevice switches on this number, so a family that reuses an existing rule set is added here
// alone; 0 falls to its default case and yields no device.
int PHOPT_RETIME::device_rules_of(int family) {
  if (family == 25 || family == 45) return 1;
  if (family == 15 || family == 47) return 2;
  return 0;
}

std::unique_ptr<PHOPT_RTM_DEVICE> PHOPT_RETIME::CreateDevice(int family) {
  switch (device_rules_of(family)) {
    case 1: return std::make_unique<PHOPT_RTM_DEVICE_OSL>(family);
    case 2: return std::make_unique<PHOPT_RTM_DEVICE_VRK>(family);
    default: return nullptr;
  }
}

// Settings are read once here, so a configuration change reaches only objects built later. Without
// a design m_tdb_api is null, and then no flop manager is created either.
PHOPT_RETIME::PHOPT_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "phopt_retime"),
      m_tdb_api(PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr),
      m_crit_range(cfg_get_int_value("phopt_rtm_crit_range", 0)),
      m_flop_range(cfg_get_int_value("phopt_retime_flop_range", 5)),
      m_convex_hull_place_flops(cfg_is_on("phopt_retime_convex_hull_place_flops", false)),
      m_pre_apl_retime(cfg_is_on("phopt_run_pre_apl_retime", false)),
      m_early_retime(cfg_is_on("phopt_run_early_retime", false)),
      m_freeze_lut_count(cfg_is_on("phopt_rtm_freeze_lut_count", false)),
      m_disable_carry_chain(cfg_is_on("phopt_rtm_disable_carry_chain", false)),
      m_bypass_recover(cfg_is_on("phopt_rtm_bypass_recover", true)),
      m_demux_recover(cfg_is_on("phopt_rtm_demux_recover", false)),
      m_fix_skip_ff(cfg_is_on("phopt_rtm_fix_skip_ff", true)),
      m_defer_legal(cfg_is_on("phopt_rtm_defer_legal", true)),
      m_defer_bwd_legal(cfg_is_on("phopt_rtm_defer_bwd_legal", true)),
      m_bwd_legalize_fix(cfg_is_on("phopt_rtm_bwd_legalize_fix", true)),
      m_check_lut_inputs(cfg_is_on("phopt_rtm_check_lut_inputs", false)),
      m_check_slack_discontinuity(cfg_is_on("phopt_check_slack_discontinuity", false)),
      m_early_reset_anno(cfg_is_on("phopt_rtm_early_reset_anno", false)),
      m_dup_bwd_flops(cfg_is_on("phopt_rtm_dup_bwd_flops", false)),
      m_late_retime(cfg_is_on("phopt_run_late_retime", false)),
      m_low_effort_post_apl_ble_retime(cfg_is_on("phopt_low_effort_post_apl_ble_retime", false)),
      m_demux_all(cfg_is_on("phopt_rtm_demux_all", false)),
      m_retime_along_wire(cfg_is_on("phopt_retime_along_wire", false)),
      m_create_inv_luts(cfg_is_on("phopt_rtm_create_inv_luts", true)),
      m_debug_msg(cfg_is_on("phopt_rtm_debug_msg", false)),
      m_max_queue_size(cfg_get_int_value("phopt_retime_max_queue_size", INT_MAX)),
      m_legal_max_moves(cfg_get_int_value("phopt_rtm_legal_max_moves", 100)),
      m_wire_retime_distant(cfg_get_int_value("phopt_wire_retime_distant", 8)),
      m_flop_dup_max_fanout(cfg_get_int_value("phopt_flop_dup_max_fanout", 1000)),
      m_parallel_threshold_fanout(cfg_get_int_value("phopt_parallel_threshold_fanout", 10)),
      m_min_fanout_flopterm_caching(cfg_get_int_value("phopt_min_fanout_flopterm_caching", 5000)),
      m_wire_retime_margin_diff(cfg_get_int_value("phopt_wire_retime_margin_diff", 100)),
      m_early_retime_run_mask(cfg_get_int_value("phopt_early_retime_run_mask", 1)),
      m_deep_critical_thre(cfg_get_int_value("phopt_rtm_deep_critical_thre", 40)),
      m_msg_level(m_debug_msg ? 2 : 3) {
  // The smallest LUT delay, once per process.
  if (s_min_lut_delay == INT_MAX && m_tdb_api) {
    // Delays of 310, 250 and 400 give 250. An empty list leaves INT_MAX, so the next object tries
    // again. This has to come before the flop manager is built below, because that constructor is
    // handed the result.
    const std::vector<int>& delays = m_tdb_api->get_comb_max_delays();
    if (!delays.empty()) s_min_lut_delay = *std::min_element(delays.begin(), delays.end());
  }
  const PHOPT_STRATEGY_TYPE ph = phase();
  // Outside these two phases inverter LUTs are off whatever the configuration says.
  if (ph != PHOPT_STRATEGY_POST_APL_BLE && ph != PHOPT_STRATEGY_PRE_APL_BLE) m_create_inv_luts = false;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // The flag is static: one object built while this condition fails silences the warning for the
  // rest of the process.
  if (!(design && design->has_pr_partition() && design->disable_retime_in_pr())) s_display_pr_warning = false;
  const int family = phopt_host_family();
  m_device = CreateDevice(family);
  if (m_tdb_api) m_flop_mgr = std::make_unique<PHOPT_RTM_FLOP_MGR>(domain, m_msg_level, s_min_lut_delay);
  // Low effort only changes the default given to the lookup below, 20 instead of 250.
  const bool low_effort = (family == 25 || family == 45) && m_low_effort_post_apl_ble_retime &&
                          ph == PHOPT_STRATEGY_POST_APL_BLE;
  m_max_non_crit_accepts = cfg_get_int_value("phopt_retime_max_non_crit_accepts", low_effort ? 20 : 250);
}

PHOPT_RETIME::~PHOPT_RETIME() noexcept {
  // When UnInit was not run, the utility would otherwise keep a pointer to a destroyed observer.
  if (m_observers_attached) attach_or_detach_observers(false);
}

float PHOPT_RETIME::SuccessRate() const {
  if (m_moves_tried == 0) return 0.0f;
  // The casts avoid integer division: 3 successes in 12 tries give 0.25, not 0.
  return static_cast<float>(m_moves_succeeded) / static_cast<float>(m_moves_tried);
}

bool PHOPT_RETIME::gate_open() const {
  switch (phase()) {
    case PHOPT_STRATEGY_POST_QUENCH: return m_late_retime;
    case PHOPT_STRATEGY_PRE_APL_BLE: return m_pre_apl_retime;
    case PHOPT_STRATEGY_POST_APL_BLE: {
      if (!m_early_retime) return false;
      const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
      const int stage = facade ? facade->get_placer_stage() : 0;
      // Stage 1 is bit 0, so a mask of 5 opens stages 1 and 3, and the default of 1 opens stage 1
      // alone. Without a facade the stage is 0 and the gate stays closed. The unsigned type keeps
      // the right shift well defined for a negative setting.
      const unsigned mask = static_cast<unsigned>(m_early_retime_run_mask);
      // A stage outside 1..32 has no bit in the mask.
      return stage >= 1 && stage <= 32 && ((mask >> (stage - 1)) & 1u) != 0;
    }
    default: return false;
  }
}

void PHOPT_RETIME::attach_or_detach_observers(bool attach) {
  // Repeated calls with the same value do nothing, so UnInit followed by the destructor detaches
  // once.
  if (attach == m_observers_attached) return;
  AMM_ATOM_MOD_UTILITY* amu = design_amu();
  if (!amu) return;
  if (attach)
    amu->attach_observer(this);
  else if (m_active_callback_mgrs.count(amu))
    amu->detach_observer(this);
  // Also cleared when the utility was no longer listed in m_active_callback_mgrs and no detach
  // call was made.
  m_observers_attached = attach;
}

void PHOPT_RETIME::Init() {
  attach_or_detach_observers(true);
  if (m_flop_mgr) m_flop_mgr->Init();
  AMM_ATOM_MOD_UTILITY* amu = design_amu();
  // The tables are built anew, so no record of an earlier run carries over.
  m_retimed_luts = std::make_unique<AMM_ATOM_ATTR_SPARSE<bool>>(k_retimed_luts, amu);
  m_fwd_failure_info = std::make_unique<AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO>>(k_fwd_failure_info, amu);
  m_bwd_failure_info = std::make_unique<AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO>>(k_bwd_failure_info, amu);
  if (s_display_pr_warning) {
    FITAPI_MSGS_COMMON::FITAPI_PHOPT_RTM_DISABLED_FOR_PR().post();
    s_display_pr_warning = false;
  }
  ResetCounters();
}

void PHOPT_RETIME::UnInit() {
  // Once detached, deleted atoms are no longer removed from the flop-input cache. Its pointers
  // could go stale, which is why both cache containers are emptied below.
  attach_or_detach_observers(false);
  if (m_flop_mgr && m_flop_mgr->is_tracking()) m_flop_mgr->UnInit();
  m_retimed_luts.reset();
  m_fwd_failure_info.reset();
  m_bwd_failure_info.reset();
  m_flop_input_cache.clear();
  m_flop_input_cache_atoms.clear();
}

// Together with delete_atom_callback this keeps net counts: two flops created and one deleted add
// 1 to m_flops_added. Atoms that are neither flops nor combinational cells are not counted.
void PHOPT_RETIME::create_atom_callback(CDB_ATOM_NODE* atom) {
  if (atom->is_ff()) {
    ++m_flops_added;
    if (m_flop_mgr) m_flop_mgr->AddChangedAtom(atom);
  } else if (atom->is_lcell_comb()) {
    ++m_luts_added;
  }
}

void PHOPT_RETIME::delete_atom_callback(CDB_ATOM_NODE* atom) {
  if (atom->is_ff()) {
    if (m_flop_mgr) {
      // The flop manager has to let go of the atom in both its changed set and its flop records
      // before the atom disappears.
      m_flop_mgr->EraseChangedAtom(atom);
      m_flop_mgr->ExpireFlop(atom);
    }
    --m_flops_added;
  } else if (atom->is_lcell_comb()) {
    --m_luts_added;
  }
  // Most of the cost is the full scan below, so it runs only for an atom the cache names, as a
  // driver or as a flop.
  if (!m_flop_input_cache_atoms.erase(atom)) return;
  for (auto it = m_flop_input_cache.begin(); it != m_flop_input_cache.end();) {
    if (it->first->get_my_node() == atom) {
      // The deleted atom was the driver, so the whole entry goes. erase already returns the next
      // entry, hence the continue past the increment.
      it = m_flop_input_cache.erase(it);
      continue;
    }
    // A deleted flop's terminal becomes null instead of being removed, so the list keeps its
    // length and readers must skip nulls.
    for (CDB_ATOM_ITERM*& t : it->second)
      if (t && t->get_my_node() == atom) t = nullptr;
    ++it;
  }
}

// Files the pair under its LUT's atom in the table of its direction, replacing an earlier try
// there. A flagged pair is stored as already failed. Outside Init and UnInit there is no table and
// the call has no effect.
void PHOPT_RETIME::SetRetimeLUTInfo(const RTM_PAIR& pair) {
  RTM_LUT_INFO info;
  info.slack = pair.slack;
  info.gain = pair.gain;
  info.direction = pair.forward;
  info.failed = pair.flagged;
  if (auto* attr = info_attr(pair.forward)) attr->set(pair.lut->get_my_node(), info);
}

bool PHOPT_RETIME::GetRetimeLUTInfo(const CDB_ATOM_NODE* lut, bool direction, RTM_LUT_INFO* out) const {
  const auto* attr = info_attr(direction);
  return attr && attr->get(lut, out);
}

// Needs an earlier SetRetimeLUTInfo for the same LUT and direction. The record is read, changed
// and written back, so its slack and gain survive the failure mark.
void PHOPT_RETIME::SetFailedMove(CDB_ATOM_NODE* lut, bool direction) {
  RTM_LUT_INFO prev_info;
  const bool found = GetRetimeLUTInfo(lut, direction, &prev_info);
  PHOPT_ASSERT(found && !prev_info.failed_move());
  prev_info.failed = true;
  info_attr(direction)->set(lut, prev_info);
}

void PHOPT_RETIME::SetRetimedLUT(CDB_ATOM_NODE* lut, bool direction) {
  if (m_retimed_luts) m_retimed_luts->set(lut, direction);
  // Only the try in this direction is forgotten; a record for the opposite direction stays.
  if (auto* attr = info_attr(direction)) attr->erase(lut);
}

// Here the stored bool is the direction of the move, not a yes or no; the return value tells
// whether the LUT was retimed.
bool PHOPT_RETIME::IsRetimedLUT(const CDB_ATOM_NODE* lut, bool* direction) const {
  if (!lut->is_lcell_comb() || !m_retimed_luts) return false;
  return m_retimed_luts->get(lut, direction);
}

bool PHOPT_RETIME::IsChangedFlop(const CDB_ATOM_NODE* flop, const std::map<int, CDB_ATOM_NODE*>* changed) const {
  // A null map means no filter, so every flop counts as changed; otherwise the map is keyed by
  // atom id.
  return !changed || changed->count(static_cast<int>(flop->get_id())) != 0;
}

void PHOPT_RETIME::check_slack() {
  if (!m_check_slack_discontinuity || !m_tdb_api) return;
  // Counts the checks of all objects in the process, and only those made with the switch on and a
  // timing interface present.
  static int s_try_cnt = 0;
  ++s_try_cnt;
  if (m_tdb_api->check_slack()) {
    phopt_rtm_printf(m_msg_level, "Check-slack OK (try_cnt: %d)\n", s_try_cnt);
    return;
  }
  phopt_rtm_printf(m_msg_level, "** Slack discontinuity detected (try_cnt: %d) **\n", s_try_cnt);
  PHOPT_INTERNAL_ERROR("Slack discontinuity detected");
}
