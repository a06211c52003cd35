/*
 * Chooses the flow for the current phase and runs it as a sequence of trick scripts, register
 * duplication and late retiming. Each flow first reads its settings, then lets a flow number
 * replace some of them, and only then starts work. The main script runs at critical range 0 and is
 * repeated after steps such as a TNS script or a successful retiming. The steps share no result
 * object: they hand over through the design, apart from the success flag of retiming.
 */
#include "phopt_dispatch.h"

#include <memory>

#include "cfg.h"
#include "msg_internal_error.h"
#include "phopt_apply.h"
#include "phopt_design.h"
#include "phopt_dump.h"
#include "phopt_hfs.h"
#include "phopt_host_info.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "phopt_qdup.h"
#include "phopt_retime.h"
#include "phopt_tdb_api.h"
#include "phopt_trick.h"
#include "phopt_trick_generators.h"

namespace {

PHOPT_TDB_API* timing() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return design ? design->get_tdb_api() : nullptr;
}

void show_fmax(const char* title) {
  if (PHOPT_TDB_API* tdb = timing()) tdb->show_fmax_crit_path(title);
}

}  // namespace

PHOPT_DISPATCH::PHOPT_DISPATCH(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow Dispatch"),
      m_run_post_quench(cfg_is_on("phopt_run_post_quench", true)),
      m_run_post_route(cfg_is_on("phopt_run_post_route", true)),
      m_run_post_ble(cfg_is_on("phopt_run_post_ble", true)),
      m_run_pre_apl(cfg_is_on("phopt_run_pre_apl", true)) {}

PHOPT_DISPATCH::~PHOPT_DISPATCH() = default;

bool PHOPT_DISPATCH::family_supported(int family) {
  // The range test comes first because a shift by a negative count or by 64 and more is undefined.
  // Each supported family is one set bit: 25 shifts bit 25 down to the lowest place and gives
  // true, while 26 finds a 0 there.
  return family >= 0 && family <= 47 && ((0xa00002008000ull >> family) & 1ull) != 0;
}

bool PHOPT_DISPATCH::supported_family() {
  const PHOPT_TDB_API* tdb = timing();
  // Without a timing interface this gate does not refuse, and the family alone decides.
  if (tdb && !tdb->is_zm2_enabled()) {
    phopt_msg_debug("Skip Phopt because ZM2 is not enabled.\n");
    return false;
  }
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return family_supported(design ? design->get_internal_family_enum() : phopt_host_family());
}

bool PHOPT_DISPATCH::Run() {
  if (!supported_family()) return true;
  const PHOPT_STRATEGY_TYPE type = phase();
  // When its switch is off, a phase is not finished here but falls through to the tests below, so
  // a place-fixup recompile can still get the post-route flow.
  if (type == PHOPT_STRATEGY_PRE_APL_BLE && m_run_pre_apl) {
    // This phase has no all-domain flow to fall back on, so an invalid domain is an internal
    // error; the next phase treats it as a request for all domains.
    if (!m_domain.is_valid()) MSG_INTERNAL_ERROR::report("m_domain.is_valid()", "PHOPT", __FILE__, __LINE__);
    RunDomain();
    return true;
  }
  if (type == PHOPT_STRATEGY_POST_APL_BLE && m_run_post_ble) {
    if (m_domain.is_valid()) RunDomain();
    else run_apl_ble();
    return true;
  }
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // Tested before the phase type: in a place-fixup recompile the post-route flow replaces the
  // post-quench one, unless its switch is off.
  if (design && design->is_recompile_place_fixup() && m_run_post_route) {
    run_post_route();
  } else if (type == PHOPT_STRATEGY_POST_QUENCH && m_run_post_quench) {
    if (design) {
      design->load_clusters(PHOPT_STRATEGY_POST_QUENCH);
      if (PHOPT_TDB_API* tdb = design->get_tdb_api()) tdb->full_update_timing(true);
    }
    run_post_quench();
  }
  return true;
}

void PHOPT_DISPATCH::RunDomain() {
  if (stopped_by_earlier_retime()) return;
  const int flow = cfg_get_int_value("phopt_run_interleave_flow", 0);
  std::string tricks = PHOPT_TRICK::get_setting("phopt_interleave_tricks");
  int crit_range = cfg_get_int_value("phopt_interleave_crit_range", -1);
  std::string tns_tricks = PHOPT_TRICK::get_setting("phopt_interleave_tns_tricks");
  // Flow 1 replaces the main script only. Flow 2 also sets the TNS script, and its range of 200
  // applies only where the setting is -1; an explicit 0 stays 0 and keeps the TNS step off.
  if (flow == 1) {
    tricks = "resyn -bob -mi 100";
  } else if (flow == 2) {
    tricks = "resyn -bob -mi 100";
    tns_tricks = "resyn -mi 100";
    if (crit_range == -1) crit_range = 200;
  }
  // A copy is handed out because apply_tricks takes a pointer it may write through; m_domain stays
  // as it was.
  TDC_INCR_WNS_DOMAIN domain = m_domain;
  apply_tricks(tricks, 0, &domain);
  if (crit_range > 0) {
    apply_tricks(tns_tricks, crit_range, &domain);
    apply_tricks(tricks, 0, &domain);
  }
}

void PHOPT_DISPATCH::run_apl_ble() {
  const int apl_flow = cfg_get_int_value("phopt_run_apl_flow", 0);
  std::string tricks = PHOPT_TRICK::get_setting("phopt_apl_ble_tricks");
  int crit_range = cfg_get_int_value("phopt_apl_ble_crit_range", -1);
  std::string tns_tricks = PHOPT_TRICK::get_setting("phopt_apl_ble_tns_tricks");
  const int post_apl_flow = cfg_get_int_value("phopt_run_post_apl_flow", -1);
  // Only -1 falls back to the general flow number. With a general flow of 1, a specific value of 0
  // therefore turns the preset off.
  const int flow = post_apl_flow == -1 ? apl_flow : post_apl_flow;
  if (flow == 1) {
    tricks = "resyn -bob -mi 100";
    tns_tricks = "resyn -mi 100";
    if (crit_range == -1) crit_range = 200;
  }
  apply_tricks(tricks, 0, nullptr);
  run_rdup(1);
  if (crit_range > 0) {
    apply_tricks(tns_tricks, crit_range, nullptr);
    apply_tricks(tricks, 0, nullptr);
  }
}

// Mode 2 dumps the LABs before checking them. Only mode 3 acts on the result, and there a missing
// design counts as not legal; other nonzero modes run the check and drop its answer.
void PHOPT_DISPATCH::check_labs(int mode) {
  if (mode == 0) return;
  if (mode == 2) phopt_dump_labs(true);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const bool all_legal = design && design->check_legal_labs();
  if (mode == 3 && !all_legal) MSG_INTERNAL_ERROR::report("all_legal", "PHOPT", __FILE__, __LINE__);
}

void PHOPT_DISPATCH::run_post_quench() {
  const int run_flow = cfg_get_int_value("phopt_run_flow", 0);
  const int quench_flow = cfg_get_int_value("phopt_run_post_quench_flow", -1);
  const int flow = quench_flow == -1 ? run_flow : quench_flow;
  const int pre_roll = cfg_get_int_value("phopt_dispatch_pre_roll", 0);
  const int check_legal = cfg_get_int_value("phopt_dispatch_check_legal", 0);
  std::string tricks = PHOPT_TRICK::get_setting("phopt_post_quench_tricks");
  int roll_crit_range = cfg_get_int_value("phopt_roll_crit_range", 0);
  int crit_range = cfg_get_int_value("phopt_post_quench_crit_range", -1);
  std::string tns_tricks = PHOPT_TRICK::get_setting("phopt_post_quench_tns_tricks");
  const int cr0 = cfg_get_int_value("phopt_post_quench_retime_cr0", 0);
  const int cr1 = cfg_get_int_value("phopt_post_quench_retime_cr1", 400);
  int cr3 = cfg_get_int_value("phopt_post_quench_retime_cr3", 0);
  const bool new_tns = cfg_is_on("phopt_post_quench_new_tns", true);

  check_labs(check_legal);
  // This object is only asked whether late retiming is on; run_retime builds its own for each run.
  auto retime = std::make_unique<PHOPT_RETIME>(m_strategy, all_domains());
  const bool late = retime->get_late_retime();

  // A number not listed keeps the configured scripts and ranges. Unlike the interleave presets,
  // flows 4 and 33 set the TNS range to 100 even when the setting holds another value.
  switch (flow) {
    case 1: tricks = "roll ; mdup ; resyn -bob -ma 4"; break;
    case 2: tricks = "roll ; mdup -mi 30 ; bdup ; resyn -bob -ma 4"; break;
    case 3:
      tricks = pre_roll != 0 ? "roll ; mdup -mi 30 ; resyn -bob -ma 4" : "mdup -mi 30 ; resyn -bob -ma 4";
      if (late) {
        roll_crit_range = 400;
        cr3 = 200;  // no effect: the roll step below clears the retimed flag whenever it runs
      }
      break;
    case 4:
      tricks = "roll ; mdup -mi 30 ; resyn -bob -ma 4";
      tns_tricks = "roll ; move -mi 30";
      crit_range = 100;
      break;
    case 33:
      tricks = "roll ; mdup -mi 30 ; resyn -bob -ma 4";
      tns_tricks = "roll ; move -mi 30";
      crit_range = 100;
      roll_crit_range = 400;
      break;
    default: break;
  }

  if (pre_roll != 0) run_roller(0, new_tns);
  run_rdup(2);
  run_retime(cr0);
  apply_tricks(tricks, 0, nullptr);
  bool retimed = run_retime(cr1);
  // Without late retiming, flow 33 rolls the inputs within 400 and repeats the script. With it,
  // the roller is left out and the script is repeated only if the retiming above moved something.
  // Clearing the flag then keeps a late-retiming flow from entering the cr3 step.
  if ((!late || retimed) && roll_crit_range > 0) {
    if (!late) run_roller(roll_crit_range, new_tns);
    apply_tricks(tricks, 0, nullptr);
    retimed = false;
  }
  if (crit_range > 0) {
    apply_tricks(tns_tricks, crit_range, nullptr);
    apply_tricks(tricks, 0, nullptr);
  }
  if ((!late || retimed) && cr3 > 0) {
    run_retime(cr3);
    apply_tricks(tricks, 0, nullptr);
  }
  check_labs(check_legal);
  retime.reset();
}

void PHOPT_DISPATCH::run_post_route() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const int flow = cfg_get_int_value("phopt_run_post_route_flow", 2);
  std::string tricks = PHOPT_TRICK::get_setting("phopt_post_route_tricks");
  const int dump_labs = cfg_get_int_value("phopt_post_route_dump_labs", 0);
  std::string tns_tricks = PHOPT_TRICK::get_setting("phopt_post_route_tns_tricks");
  const int crit_range = cfg_get_int_value("phopt_post_route_crit_range", -1);
  const int cr1 = cfg_get_int_value("phopt_post_route_retime_cr1", -1);
  const bool use_lchip = cfg_is_on("phopt_post_route_use_lchip", true);
  // This default follows the design, so the merge is on for a full reroute and off otherwise,
  // unless the setting says differently.
  const bool pre_merge = cfg_is_on("phopt_post_route_pre_merge", design && design->is_post_route_full_reroute());
  const bool reset_tbff = cfg_is_on("phopt_post_route_reset_local_clock_tbff", true);
  const bool infer_regions = cfg_is_on("phopt_post_route_infer_clock_region_constraints", true);
  const bool post_route_rdup = cfg_is_on("phopt_post_route_run_rdup", true);

  if (dump_labs != 0) phopt_dump_labs(true);
  if (design) {
    if (use_lchip && design->get_lab_mgr()) design->get_lab_mgr()->lchip_hook();
    if (pre_merge) design->merge_router_duplicates();
    if (reset_tbff) design->reset_pulse_width(true);
    const int family = design->get_internal_family_enum();
    if ((family == 45 || family == 25) && infer_regions) design->infer_clock_region_constraints();
  }
  if (flow == 1) tricks = "mdup -mi 100";
  else if (flow == 2) tricks = "mdup -mi 100 ; resyn -bob";
  // Flow 0 skips duplication but still runs the configured scripts; a number above 2 keeps those
  // scripts and allows duplication.
  if (flow != 0 && post_route_rdup) run_rdup(2);
  apply_tricks(tricks, 0, nullptr);
  // The default range of -1 makes run_retime return false at once, so the script is not repeated.
  if (run_retime(cr1)) apply_tricks(tricks, 0, nullptr);
  if (crit_range > 0) {
    apply_tricks(tns_tricks, crit_range, nullptr);
    apply_tricks(tricks, 0, nullptr);
  }
  if (dump_labs != 0) phopt_dump_labs(true);
  // Comes last, after the steps that can still change the netlist.
  if (design) design->assign_gid();
}

void PHOPT_DISPATCH::run_rdup(int mode) {
  const int setting = cfg_get_int_value("phopt_run_rdup", 0);
  // The setting 3 enables both modes. With 2, the early call returns here and the late one goes
  // on; the default 0 stops both.
  if (setting != mode && setting != 3) return;
  if (mode == 1) {
    // The qdup setting wins over the hfs one; with both off, early duplication does nothing.
    if (cfg_is_on("phopt_early_rdup_use_qdup", false)) {
      show_fmax("Before early qdup");
      {
        // The inner block ends the object's life before the second report is made.
        PHOPT_QDUP qdup(m_strategy, all_domains());
        qdup.run_early_qdup(-1, false, false, false);
      }
      show_fmax("After early qdup");
    } else if (cfg_is_on("phopt_early_rdup_use_hfs", true)) {
      show_fmax("Before early rdup");
      PHOPT_HFS(m_strategy).run_hfs_rdup(true);
      show_fmax("After early rdup");
    }
  } else if (mode == 2) {
    if (cfg_is_on("phopt_late_rdup_use_hfs", true)) {
      show_fmax("Before late rdup");
      PHOPT_HFS(m_strategy).run_hfs_rdup(false);
      show_fmax("After late rdup");
    }
  }
}

bool PHOPT_DISPATCH::run_retime(int crit_range) {
  if (crit_range < 1) return false;
  PHOPT_RETIME retime(m_strategy, all_domains());
  if (!retime.get_late_retime()) return false;
  show_fmax("Before retime");
  // The ranges set below hold for this run only; the previous ones are put back once it is done.
  const int saved_crit_range = retime.get_crit_range();
  const int saved_flop_range = retime.get_flop_range();
  retime.set_crit_range(crit_range);
  retime.set_flop_range(cfg_get_int_value("phopt_retime_late_flop_range", 2));
  retime.Run();
  retime.set_crit_range(saved_crit_range);
  retime.set_flop_range(saved_flop_range);
  // A run in which no move succeeded returns false, which lets the callers skip repeating their
  // script.
  const bool result = retime.SuccessRate() > 0.0f;
  show_fmax("After retime");
  return result;
}

// The flows pass the same string again for later passes, so a change made to it through this
// reference would carry over.
void PHOPT_DISPATCH::apply_tricks(std::string& script, int crit_range, TDC_INCR_WNS_DOMAIN* domain) {
  PHOPT_TRICK::apply_tricks(script, crit_range, domain);
}

void PHOPT_DISPATCH::run_roller(int crit_range, bool new_tns) {
  // Declared before the engine, so it is destroyed after it and outlives the engine's use of its
  // address.
  PHOPT_ROLLER roller;
  // Counted apart from the script's "roll": the pre-roll over the whole design, and the roll pass
  // over the critical range.
  roller.m_trick = crit_range > 0 ? "roll_pass" : "pre_roll";
  PHOPT_APPLY engine;
  // A range of 400 gives a single TNS iteration over nodes with a margin of at most 400. Range 0
  // takes the post-DFS walk, where new_tns has no effect.
  if (crit_range > 0) engine.apply_tns(&roller, crit_range, 1, new_tns);
  else engine.apply_post_dfs(&roller);
}
