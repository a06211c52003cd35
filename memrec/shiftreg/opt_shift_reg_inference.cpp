/*
 * Decides which registers become shift registers. recognize_shift_registers stores the context,
 * fixes limits and settings for the device family, indexes the registers, measures their taps and
 * passes those that reach the minimum distance to find_best_shift_registers; the older flow traces
 * each register by itself and queues one record per accepted chain. create_shift_registers empties
 * that queue: it groups matching records, rejects groups by size, family, timing or formal
 * verification, and hands the rest on as candidates. The context has to be stored before the
 * settings are determined, and the registers indexed before the finders run.
 */
#include "opt_shift_reg_inference.h"

#include <algorithm>
#include <memory>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mem_initializer.h"
#include "opt_sgate_host_util.h"
#include "opt_fv_stuff_for_sr_ra.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"
#include "sutil_sr_services.h"
#include "tag_usage.h"

namespace {

// Families with shift-register inference and their defaults.
constexpr int FAMILY_SMALL_SR = 47;
constexpr int FAMILY_A = 25;
constexpr int FAMILY_B = 45;
constexpr int PROJECT_OPTION_LONG_MIN_TAP_DISTANCE = 464;
constexpr int PROJECT_OPTION_SR_INFERENCE = 530;
constexpr int SR_INFERENCE_ALWAYS = 102;

}  // namespace

OPT_SHIFT_REG_INFERENCE::OPT_SHIFT_REG_INFERENCE() {
  m_merge_based_on_user_option = cfg_is_on("opt_shift_reg_merge_based_on_user_option", true);
  m_verbose = cfg_is_on("rtl_report_shift_registers_found", false);
  m_skip_io_check = cfg_is_on("opt_shift_reg_skip_io_check", false);
  m_init_tambre = cfg_is_on("opt_shift_reg_init_tambre", true);
}

// The records go first. The shared timing pointers are cleared only while they still refer to this
// object's map, so a map set by someone else in the meantime stays in place.
OPT_SHIFT_REG_INFERENCE::~OPT_SHIFT_REG_INFERENCE() {
  erase_shift_reg_list();
  // The records' shared timing data must not point at maps that go with this inferencer.
  if (m_own_timing_info && OPT_SHIFT_REG_POTENTIAL_CANDIDATE::uses_timing_info_map(m_own_timing_info.get()))
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(nullptr, nullptr, 0);
}

// Only pointers are kept and nothing is owned, so the objects passed in must outlive their use
// here. determine_settings reads the facade from these members, so this has to run before it.
void OPT_SHIFT_REG_INFERENCE::store_context(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                            CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                            RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* msg_list) {
  m_elab_info = elab_info;
  m_netlist = netlist;
  m_facade = facade;
  m_hierarchy = hierarchy;
  m_family_info = family_info;
  m_msg_list = msg_list;
}

void OPT_SHIFT_REG_INFERENCE::recognize_shift_registers(BASEX_ELABORATE_INFO* elab_info,
                                                        CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                                                        CDB_SGATE_HIERARCHY* hierarchy,
                                                        RTL_FAMILY_INFO* family_info,
                                                        std::list<MSG_POST*>* msg_list,
                                                        bool use_critical_clock, bool reduced_mode) {
  INFER_ASSERT(facade != NULL);
  const bool ignore_synth_critical_clock = cfg_is_on("opt_shift_reg_ignore_synth_critical_clock", false);
  const bool old_version = cfg_is_on("opt_shift_reg_old_version", false);

  int extra_input_regs = 0, extra_output_regs = 0, min_tap_distance = 0, min_tap_distance_with_aclr = 0;
  const int family = static_cast<int>(facade->get_family());
  if (family == FAMILY_SMALL_SR) {
    extra_input_regs = 0;
    extra_output_regs = 1;
    min_tap_distance = min_tap_distance_with_aclr = 3;
  } else if (family == FAMILY_A || family == FAMILY_B) {
    extra_input_regs = 2;
    extra_output_regs = 2;
    min_tap_distance_with_aclr = 8;
    const HDB_SGATE_OPTION* long_distance = facade->get_project_option(PROJECT_OPTION_LONG_MIN_TAP_DISTANCE);
    // A missing option counts as true here: only an option set to false lowers the ordinary
    // distance from 32 to 8.
    min_tap_distance = long_distance && !long_distance->get_bool_value() ? 8 : 32;
  } else {
    INFER_INTERNAL_ERROR("Unexpected family");
  }
  // The eligibility checks recurse this deep through the registers next to a chain (and branch on
  // every register fanout behind it), so user values are kept within a small range.
  m_extra_input_regs = std::clamp(cfg_get_int_value("infer_shift_reg_extra_input_regs", extra_input_regs), 0,
                                  MAX_EXTRA_REGS);
  m_extra_output_regs = std::clamp(cfg_get_int_value("infer_shift_reg_extra_output_regs", extra_output_regs), 0,
                                   MAX_EXTRA_REGS);
  // One key for both distances: a user value sets both, each keeps its own default otherwise.
  m_min_tap_distance = cfg_get_int_value("opt_shift_reg_min_tap_distance", min_tap_distance);
  m_min_tap_distance_with_aclr = cfg_get_int_value("opt_shift_reg_min_tap_distance", min_tap_distance_with_aclr);

  tag_it(15);
  tag_it(23, m_min_tap_distance, m_min_tap_distance_with_aclr);
  tag_it(24, m_extra_input_regs);
  tag_it(25, m_extra_output_regs);

  store_context(elab_info, netlist, facade, hierarchy, family_info, msg_list);
  if (old_version) {
    recognize_shift_registers_old(use_critical_clock, reduced_mode);
    return;
  }
  m_leave_out_reg_enabled = check_if_leave_out_reg_enabled();
  determine_settings(reduced_mode);
  // Records left from an earlier run would be grouped with the new ones and could point at
  // registers that are gone, so each run has to start with an empty list.
  INFER_ASSERT(this->m_shift_reg_list.size() == 0);
  collect_critical_oterms(use_critical_clock, ignore_synth_critical_clock);
  if (m_check_compatible_registers) sutil_ssc_build_comp_reg_info(m_facade, m_hierarchy, m_netlist, false, true);
  index_registers();
  // The vectors run parallel to m_registers: entry i of tap_sizes and tap_counts belongs to
  // register i, and the map below stores that same i.
  std::vector<int> tap_sizes, tap_counts;
  std::vector<CDB_SGATE_OTERM*> tap_oterms;
  find_single_taps(m_registers, m_critical_oterms, &tap_sizes, &tap_oterms);
  find_multi_taps_of_one_size(m_registers, &tap_sizes, &tap_oterms, &tap_counts);
  find_multi_taps(m_registers, &tap_sizes, &tap_oterms, &tap_counts);
  METRIC_MAP metric_map;
  int longest = 0;
  for (size_t i = 0; i < m_registers.size(); ++i) {
    longest = std::max(longest, tap_sizes[i]);
    // The limit depends on the register's own clear, so a shorter tap may enter while a longer one
    // does not. The longest tap is taken over all registers, also the refused ones, to let the
    // message below name the best length reached.
    if (tap_sizes[i] >= get_minimum_tap_distance(m_registers[i]))
      metric_map.emplace(compute_metric(tap_sizes[i], tap_counts[i]), static_cast<int>(i));
  }
  // Say which rule keeps registers in chains out of shift registers.
  if (metric_map.empty() && longest > 1)
    infer_msg_debug("No shift register: the longest tap of a register chain is %d registers, below the minimum tap "
                    "distance of %d (%d with a driven clear; setting \"opt_shift_reg_min_tap_distance\")",
                    longest, m_min_tap_distance, m_min_tap_distance_with_aclr);
  find_best_shift_registers(m_registers, &metric_map);
}

// The older flow: every register with fanout is traced on its own, without the register index.
void OPT_SHIFT_REG_INFERENCE::recognize_shift_registers_old(bool use_critical_clock, bool reduced_mode) {
  tag_it(15);
  const bool ignore_synth_critical_clock = cfg_is_on("opt_shift_reg_ignore_synth_critical_clock", false);
  determine_settings(reduced_mode);
  INFER_ASSERT(this->m_shift_reg_list.size() == 0);
  collect_critical_oterms(use_critical_clock, ignore_synth_critical_clock);
  if (m_check_compatible_registers) sutil_ssc_build_comp_reg_info(m_facade, m_hierarchy, m_netlist, false, true);
  if (m_netlist) {
    for (CDB_SGATE_NODE* node : m_netlist->get_nodes()) {
      if (!sutil_is_a_dff(node)) continue;
      CDB_SGATE_OTERM* out = node->get_oterm(0);
      if (!out || out->get_fanout_count() == 0) continue;
      // The trace state lives in members; without the reset the taps and control inputs of the
      // previous register would leak into this trace.
      clear_data();
      if (m_verbose) infer_msg_debug("Processing register: %s", node->get_name().c_str());
      if (m_critical_oterms.count(out) != 0) {
        if (m_verbose) infer_msg_debug(" Register will not be processed: - critical oterm");
        continue;
      }
      if (!find_shift_register(node, false, true)) {
        if (m_verbose) infer_msg_debug(" Register will not be processed: - structure rejected");
        continue;
      }
      m_shift_reg_list.push_back(make_record());
      // The option is read from the register the trace began with and put on the record just
      // queued; create_shift_registers passes it to the family check through allow_any_size().
      const HDB_SGATE_OPTION* any_size = get_single_option(option_name(node), HDB_OPTION_ALLOW_ANY_SIZE, true);
      m_shift_reg_list.back()->set_allow_any_size(any_size && any_size->get_bool_value());
    }
  }
  create_shift_registers();
}

void OPT_SHIFT_REG_INFERENCE::collect_critical_oterms(bool use_critical_clock, bool ignore_synth_critical_clock) {
  m_critical_oterms.clear();
  if (use_critical_clock && !ignore_synth_critical_clock)
    sutil_find_critical_oterms_for_crit_clock_assignment(m_facade, m_netlist, &m_critical_oterms, false);
}

void OPT_SHIFT_REG_INFERENCE::index_registers() {
  m_registers.clear();
  m_dests_checked.clear();
  if (!m_netlist) return;
  for (CDB_SGATE_NODE* node : m_netlist->get_nodes()) {
    if (!sutil_is_a_dff(node)) continue;
    // The index is the position the register is about to take in m_registers, which lets check_dff
    // reach its used flag from the output. A register without an output is stored too, just
    // without an index, so positions and indices stay in step.
    if (CDB_SGATE_OTERM* out = node->get_oterm(0)) out->set_scratch_index(static_cast<int>(m_registers.size()));
    m_registers.push_back(node);
  }
}

// Decides whether timing is used, whether compatible-register constraints count and whether
// registers left to automatic recognition may be inferred. Reduced mode turns the first two off.
void OPT_SHIFT_REG_INFERENCE::determine_settings(bool reduced_mode) {
  const HDB_SGATE_OPTION* sr_option = m_facade->get_project_option(PROJECT_OPTION_SR_INFERENCE);
  const int goal = m_facade->get_optimization_goal(m_hierarchy ? m_hierarchy->get_instance_name() : nullptr);
  const bool timing_driven_setting = cfg_is_on("opt_timing_driven_shift_registers", true);
  const bool requirement_setting = cfg_is_on("opt_sr_use_requirement_info", true);

  m_timing_required_for_speed = false;
  if (reduced_mode || !timing_driven_setting) {
    m_timing_driven = false;
    m_use_requirement_info = false;
  } else {
    bool possible = false;
    m_timing_driven = sutil_ssc_can_run_timing_analysis_in_sr_inference(m_facade, m_hierarchy, &possible);
    m_use_requirement_info = m_timing_driven && requirement_setting;
  }
  m_check_compatible_registers = !reduced_mode && !cfg_is_on("opt_shift_reg_ignore_compatible_registers", true);
  m_check_synchronizers = m_check_compatible_registers && !cfg_is_on("opt_shift_reg_ignore_synchronizers", true);

  // The project option outranks the optimization goal. Under the speed goal automatic registers
  // need timing data or the configuration switch below; every other goal admits them.
  if (sr_option && sr_option->get_value() == SR_INFERENCE_ALWAYS) {
    m_infer_auto = true;
  } else if (goal == CMP_FACADE::OPTIMIZATION_GOAL_SPEED) {
    if (m_timing_driven) {
      m_infer_auto = true;
      // Remembers that admission depended on timing: if the analysis later fails, m_timing_driven
      // turns false, and this flag makes create_shift_registers reject the groups with automatic
      // bits as timing_analysis_failed.
      m_timing_required_for_speed = true;
    } else {
      m_infer_auto = cfg_is_on("opt_ram_ra_increase_dffs_for_speed", false);
    }
  } else {
    m_infer_auto = true;
  }
}

bool OPT_SHIFT_REG_INFERENCE::check_if_leave_out_reg_enabled() const {
  const int family = m_facade ? static_cast<int>(m_facade->get_family()) : 0;
  // For the listed families the rule is on unless a switch says to ignore it; for the others it is
  // off unless a different switch says to obey it.
  if (family == 56 || family == 47 || family == 45 || family == 25)
    return !cfg_is_on("infer_ignore_leave_reg_out_dsp_ram", false);
  return cfg_is_on("infer_obey_leave_reg_out_dsp_ram", false);
}

// Works in two passes: the first forms and judges the groups, the second turns the accepted ones
// into candidates. Converting a group may change the netlist, so no group is judged after the
// first conversion.
void OPT_SHIFT_REG_INFERENCE::create_shift_registers() {
  const bool report = cfg_is_on("rtl_report_shift_registers_found", false);
  const bool check_destinations = cfg_is_on("opt_check_shift_register_destinations", false);
  const bool keep_critical = cfg_is_on("opt_shift_reg_keep_critical", true);
  const bool relaxed = cfg_is_on("opt_tds_sr_relaxed_slacks", true);
  bool first_timing = true;
  // Static, so this value and the next are read once per process; later configuration changes do
  // not reach them, unlike the switches above, which are read on every call.
  static const bool s_disable_across_hier = cfg_is_on("opt_disable_shift_reg_across_hierarchies", false);
  static const int s_max_tap_distance_to_combine = cfg_get_int_value("opt_max_shift_reg_tap_distance_to_combine", -1);
  // With formal verification on, groups outside black boxes stay registers.
  OPT_FV_STUFF_FOR_SR_RA fv(m_facade, &m_run);
  const bool fv_mode = CDB_SGATE_NETLIST::formal_verification_is_on();
  if (cdb_sgate_synthesis_is_running_in_parallel()) INFER_ASSERT(!fv_mode);
  if (fv_mode) fv.initialize();
  // Counters of the rejection causes: size, family constraints, timing, formal verification and
  // failed timing analysis.
  int rejected_size = 0, rejected_family = 0, rejected_timing = 0, rejected_fv = 0, rejected_timing_failed = 0;
  // The groups own their records from the moment they leave m_shift_reg_list; whatever is left of
  // them when the function ends, also by an internal error, is deleted.
  std::list<std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>> accepted;
  std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> group;
  // Declared after both lists and so destroyed before them, while they still exist. On the normal
  // path it finds nothing left to delete.
  struct GROUPS_GUARD {
    OPT_SHIFT_REG_INFERENCE* self;
    std::list<std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>>* accepted;
    std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* group;
    ~GROUPS_GUARD() {
      self->delete_group(group);
      for (auto& g : *accepted) self->delete_group(&g);
    }
  } guard{this, &accepted, &group};
  while (!m_shift_reg_list.empty()) {
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main_data_ptr = m_shift_reg_list.front();
    m_shift_reg_list.pop_front();
    group.assign(1, main_data_ptr);
    // Every remaining record is compared with the group's first, not with the others in it. For
    // records A, B and C where only C matches A, the group becomes A and C with width 2, and B
    // leads the next one.
    for (auto it = m_shift_reg_list.begin(); it != m_shift_reg_list.end();) {
      if (!can_combine_shift_registers(main_data_ptr, *it, s_disable_across_hier, s_max_tap_distance_to_combine)) {
        ++it;
        continue;
      }
      if (report)
        infer_msg_debug("shift register merging: current bit = %s, merged with = %s",
                        main_data_ptr->get_first_dff()->get_name().c_str(), (*it)->get_first_dff()->get_name().c_str());
      group.push_back(*it);
      it = m_shift_reg_list.erase(it);
    }
    const char* cause = nullptr;
    INFER_ASSERT(main_data_ptr->get_tap_distance() >= get_minimum_tap_distance(main_data_ptr->get_first_dff()));
    if (check_destinations && main_data_ptr->get_number_of_taps() == 1) {
      check_output_destination_and_shrink(&group);
      // Shrinking can shorten the taps, so the limit asserted above has to be tested again, now as
      // a rejection and not as an internal error. With a limit of 8, a group shrunk from 9 to 7 is
      // rejected for size.
      if (main_data_ptr->get_tap_distance() < get_minimum_tap_distance(main_data_ptr->get_first_dff())) {
        cause = "size";
        ++rejected_size;
      }
    }
    if (!cause && m_family_info &&
        !m_family_info->can_use_orvshift_taps(main_data_ptr->allow_any_size(), main_data_ptr->get_number_of_taps(),
                                              main_data_ptr->get_tap_distance(), static_cast<int>(group.size()))) {
      cause = "family constraints";
      ++rejected_family;
    }
    // Timing gate, for groups with an automatic bit.
    if (!cause && (m_timing_driven || m_timing_required_for_speed) && shift_reg_has_auto_setting(&group)) {
      // The analysis is put off until the first group that needs it, so a run without automatic
      // bits does not pay for it. A failure clears m_timing_driven, so it is not repeated for
      // later groups; those then pass this gate unless m_timing_required_for_speed is set.
      if (m_timing_driven && first_timing) set_up_timing(relaxed);
      if (m_timing_driven) {
        bool critical = false;
        // There is no early exit: each record gets its timing computed even after a critical one
        // is found.
        for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : group) {
          data->compute_timing_info();
          if (data->is_timing_critical()) critical = true;
        }
        if (critical && !keep_critical) {
          cause = "timing";
          ++rejected_timing;
        } else if (critical && report) {
          infer_msg_debug("Timing-critical shift register going through to resource-aware decision making");
        }
        first_timing = false;
      } else if (m_timing_required_for_speed) {
        cause = "timing_analysis_failed";
        ++rejected_timing_failed;
      }
    }
    if (!cause && fv_mode && !fv.check_and_report_sr(main_data_ptr, group, m_hierarchy)) {
      cause = "formal verification";
      ++rejected_fv;
    }
    if (cause) {
      if (report)
        infer_msg_debug("shift register rejected with WIDTH %d NUMBER_OF_TAPS %d TAP_DISTANCE %d. Cause is %s",
                        static_cast<int>(group.size()), main_data_ptr->get_number_of_taps(),
                        main_data_ptr->get_tap_distance(), cause);
      delete_group(&group);
      continue;
    }
    accepted.push_back(std::move(group));
    // A moved-from list has no guaranteed content, so it is emptied before the guard or the next
    // round looks at it.
    group.clear();
  }
  const int accepted_count = static_cast<int>(accepted.size());
  for (auto& data_list : accepted) {
    INFER_ASSERT(!data_list.empty());
    create_shift_reg_candidate(&data_list);
    delete_group(&data_list);
  }
  if (fv_mode) fv.clean_up();
  const int rejected = rejected_size + rejected_family + rejected_timing + rejected_fv + rejected_timing_failed;
  if (accepted_count + rejected > 0)
    infer_msg_debug(
        "Created %d out of %d candidate shift registers. Rejected %d for size, %d for family constraints, %d "
        "for timing, %d for fv, %d for failure to run timing analysis",
        accepted_count, accepted_count + rejected, rejected_size, rejected_family, rejected_timing, rejected_fv,
        rejected_timing_failed);
  if (rejected_timing != 0) tag_it(20, rejected_timing);
}

void OPT_SHIFT_REG_INFERENCE::set_up_timing(bool relaxed) {
  // A timing map already present is reused only when no requirement data is wanted; otherwise new
  // maps replace the pointers.
  if (m_timing_info && !m_use_requirement_info) {
    m_requirement_info = nullptr;
  } else {
    // A map handed in stays with whoever handed it in; the analysis fills maps of our own.
    m_own_timing_info = std::make_unique<SSC_TIMING_MAP>();
    m_own_requirement_info = m_use_requirement_info ? std::make_unique<SSC_REQUIREMENT_MAP>() : nullptr;
    m_timing_info = m_own_timing_info.get();
    m_requirement_info = m_own_requirement_info.get();
    if (m_family_info && m_family_info->is_28nm_or_newer() && m_init_tambre) {
      if (cfg_is_on("opt_shift_reg_dump_netlist_before_timing_update", false))
        rtl_dump_sgate_netlist(m_netlist, "shift_reg_infer_b4_timing");
      m_timing_driven = sutil_initialize_tambre_estimator(m_facade, m_hierarchy, m_netlist, m_timing_info,
                                                          &m_timing_info_value, m_requirement_info, relaxed, nullptr,
                                                          nullptr);
    } else {
      if (m_family_info && !m_family_info->is_28nm_or_newer())
        infer_msg_debug("The timing estimator is not supported for this family; running the timing analysis");
      m_timing_driven = sutil_ssc_perform_timing_analysis(m_facade, m_hierarchy, m_netlist, m_timing_info, nullptr,
                                                          &m_timing_info_value, nullptr, true, m_requirement_info,
                                                          relaxed);
    }
    // After a failure the pointers must not outlive the maps being freed, so they are cleared
    // together, and the early return below leaves the records' shared data untouched.
    if (!m_timing_driven) {
      m_own_timing_info.reset();
      m_own_requirement_info.reset();
      m_timing_info = nullptr;
      m_requirement_info = nullptr;
      m_use_requirement_info = false;
    }
  }
  if (!m_timing_driven) return;
  int threshold = 0;
  opt_compute_threshold_slack_for_sr(m_facade, m_hierarchy ? m_hierarchy->get_instance_name() : nullptr, relaxed,
                                     &threshold);
  // The records read these maps through shared static data, so this has to happen before
  // compute_timing_info is called on them.
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(m_timing_info, m_requirement_info, threshold);
}

void OPT_SHIFT_REG_INFERENCE::create_shift_reg_candidate(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list) {
  // The candidate takes the records; the list object is its own.
  auto bits = std::make_unique<std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>>();
  // The swap empties the caller's list at once, so from here the records have one owner and the
  // guard in create_shift_registers cannot delete them a second time.
  bits->swap(*data_list);
  std::unique_ptr<OPT_SHIFT_REG_CANDIDATE> candidate(new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_CANDIDATE(
      bits.release(), m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, this));
  candidate->set_infer_msg_list(m_msg_list);
  // With a list of block RAM candidates present, the new candidate is handed over to it
  // unconverted. Otherwise it is converted on the spot and freed when this function returns.
  if (m_block_ram_candidates) {
    m_block_ram_candidates->push_back(candidate.release());
    return;
  }
  candidate->convert_to_component();
}

void OPT_SHIFT_REG_INFERENCE::delete_group(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list) {
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *data_list) delete data;
  data_list->clear();
}

void OPT_SHIFT_REG_INFERENCE::erase_shift_reg_list() { delete_group(&m_shift_reg_list); }

// Resets the state of one trace; the settings, the register index and the critical outputs hold
// for the whole run and are left alone. Like set_reference_dff with a null register, it leaves
// m_is_auto true.
void OPT_SHIFT_REG_INFERENCE::clear_data() {
  m_clk_iterm = m_ena_iterm = m_aclr_iterm = nullptr;
  m_first_dff = nullptr;
  m_first_tap_distance = 0;
  m_tap_distance = 0;
  m_first_tap_oterm = nullptr;
  m_number_of_taps = 0;
  m_tap_oterm_vec.clear();
  m_is_auto = true;
}

OPT_SHIFT_REG_AI* infer_create_shift_reg_inferencer() {
  // The caller owns the returned object and sees it through OPT_SHIFT_REG_AI. Its context and
  // family limits are filled in by recognize_shift_registers, not here.
  return new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_INFERENCE();
}
