/*
 * Decides whether a shift-register group may be inferred under formal verification and records the
 * outcome in the synthesis report. initialize() must run first to prepare the two tables,
 * check_and_report_sr() then judges one group per call, and clean_up() comes last. The set of
 * instances already reported belongs to the run record, so it outlives this object and also
 * silences repeats from later ones.
 */
#include "opt_fv_stuff_for_sr_ra.h"

#include <set>
#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "infer_run_record.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "kcu_report_table.h"
#include "msg_format.h"
#include "msg_post.h"
#include "opt_sgate_host_util.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "sfv_blackbox.h"

void OPT_FV_STUFF_FOR_SR_RA::initialize() {
  INFER_ASSERT(m_facade != NULL);
  m_report = m_facade->get_report();
  INFER_ASSERT(m_report != NULL);
  m_current_folder = m_report->get_current_folder();
  INFER_ASSERT(m_current_folder != NULL);
  m_results_folder = rdb_get_folder_by_name(
      m_current_folder, m_current_folder->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER, true);
  INFER_ASSERT(m_results_folder != NULL);
  m_no_sr_inf_table = kcu_get_table_object(m_results_folder, RDB_SYNTH_FV_SUGGESTED_SR_INST,
                                           {RDB_SYNTH_FV_FIRST_REG_NAME, RDB_SYNTH_FV_SR_NUM_TAPS,
                                            RDB_SYNTH_FV_SR_TAP_DIST, RDB_SYNTH_FV_SR_WIDTH, "File", "Line"});
  INFER_ASSERT(m_no_sr_inf_table != NULL);
  m_sr_as_bb_table =
      kcu_get_table_object(m_results_folder, RDB_SYNTH_FV_BLACKBOX, {RDB_SYNTH_FV_BLACKBOXED_ENTITY, RDB_SYNTH_FV_BLACKBOX_TYPE});
  INFER_ASSERT(m_sr_as_bb_table != NULL);
}

bool OPT_FV_STUFF_FOR_SR_RA::check_and_report_sr(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main,
                                                 std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>& bits,
                                                 CDB_SGATE_HIERARCHY* hierarchy) {
  std::set<unsigned>& name_id_set = m_run->warned_instance_ids();
  // The warned set belongs to the run and is changed here without a lock, so this must not run
  // during parallel synthesis.
  INFER_ASSERT(!cdb_sgate_synthesis_is_running_in_parallel());
  const int width = static_cast<int>(bits.size());
  INFER_ASSERT(width > 0);
  const int taps = main->get_number_of_taps(), tap_distance = main->get_tap_distance();
  // The first register of the first bit names the whole group; the hierarchy is only a fallback
  // for an unnamed register.
  HDB_INSTANCE_NAME* instance_name = bits.front()->get_first_dff()->get_instance_name();
  if (!instance_name && hierarchy) instance_name = hierarchy->get_instance_name();
  INFER_ASSERT(instance_name != NULL);

  HDB_INSTANCE_NAME* blackbox = nullptr;
  // Tested before the repeat check, so a black-boxed group gets true every time. The blackbox
  // pointer can stay null on a hit, and the group is then allowed without a row.
  if (sutil_is_hier_formal_verification_blackbox(instance_name, &blackbox)) {
    if (blackbox) kcu_add_data_row_to_report_table({blackbox->get_hpath_to_root(), "Shift Register"}, m_sr_as_bb_table);
    return true;
  }
  const unsigned id = HDB_NAME_MGR::get_iname_id(instance_name);
  // A repeat is silent but still refused: two groups of one instance give one warning and one row,
  // with the first group's sizes, and false both times.
  if (name_id_set.count(id)) return false;
  const std::string path =
      instance_name->get_hierarchy_path(m_facade ? m_facade->get_namespace() : nullptr, false, 0);
  MSG_W* msg = MSG_INFER::W::NO_ORVSHIFT_TAPS_INFERRED(path, taps, tap_distance, width);
  const MSG_LOCATION_SCHEMA* location = instance_name->get_location();
  if (!location && instance_name->get_related_name()) location = instance_name->get_related_name()->get_location();
  std::vector<std::string> row = {path, msg_format("%d", taps), msg_format("%d", tap_distance),
                                  msg_format("%d", width)};
  // The File and Line cells depend on a location being found; one that is not a text location
  // gives an empty line cell.
  if (location) {
    const MSG_TEXT_LOCATION_SCHEMA* text = location->cast_to_text();
    msg->set_location(text, location->get_unmodified_source()->get_string(), "",
                      instance_name->get_unit_name_ksym()->cname());
    row.push_back(location->get_unmodified_source()->get_string());
    row.push_back(text ? msg_format("%d", text->get_line()) : "");
  }
  msg->post();
  delete msg;
  kcu_add_data_row_to_report_table(row, m_no_sr_inf_table);
  name_id_set.insert(id);
  return false;
}

// The null tests let this run even when initialize() was never called.
void OPT_FV_STUFF_FOR_SR_RA::clean_up() {
  if (m_no_sr_inf_table) kcu_check_and_remove_empty_table(m_no_sr_inf_table);
  if (m_sr_as_bb_table) kcu_check_and_remove_empty_table(m_sr_as_bb_table);
}
