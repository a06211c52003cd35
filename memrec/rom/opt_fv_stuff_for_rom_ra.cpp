/*
 * Decides, for one ROM at a time under formal verification, whether it may become memory, and
 * records the outcome in one of two report tables. initialize must run before the first check
 * because it fetches both tables, and clean_up belongs after the last check because it offers the
 * tables that got no rows for removal. The ids of instances already warned about live in the run
 * record, so they outlast this object.
 */
#include "opt_fv_stuff_for_rom_ra.h"

#include <set>

#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "hdb_namespace.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_run_record.h"
#include "kcu_report_table.h"
#include "msg_format.h"
#include "opt_sgate_host_util.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "sfv_blackbox.h"

// Each lookup starts from the result of the one before it, so a null stops at the step that
// produced it instead of surfacing later as a bad table pointer.
void OPT_FV_STUFF_FOR_ROM_RA::initialize() {
  if (m_facade == nullptr) INFER_INTERNAL_ERROR("this->m_facade != NULL");
  m_report = m_facade->get_report();
  if (m_report == nullptr) INFER_INTERNAL_ERROR("m_report != NULL");
  m_current_folder = m_report->get_current_folder();
  if (m_current_folder == nullptr) INFER_INTERNAL_ERROR("m_current_folder != NULL");
  m_results_folder = rdb_get_folder_by_name(
      m_current_folder, m_current_folder->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER, true);
  if (m_results_folder == nullptr) INFER_INTERNAL_ERROR("m_results_folder != NULL");
  // The column order here is the cell order check_and_report_rom uses for its row; change both
  // together.
  m_no_rom_inf_table = kcu_get_table_object(m_results_folder, RDB_SYNTH_FV_SUGGESTED_ROM_INST,
                                            {RDB_SYNTH_FV_ROM_DESIGN_LOGIC, RDB_SYNTH_FV_ROM_NUMWORDS_A,
                                             RDB_SYNTH_FV_ROM_WIDTH_A, RDB_SYNTH_FV_RAM_TYPE, "File", "Line"});
  if (m_no_rom_inf_table == nullptr) INFER_INTERNAL_ERROR("m_no_rom_inf_table != NULL");
  m_rom_as_bb_table = kcu_get_table_object(m_results_folder, RDB_SYNTH_FV_BLACKBOX,
                                           {RDB_SYNTH_FV_BLACKBOXED_ENTITY, RDB_SYNTH_FV_BLACKBOX_TYPE});
  if (m_rom_as_bb_table == nullptr) INFER_INTERNAL_ERROR("m_rom_as_bb_table != NULL");
}

// Both pointers start as null, so calling this without initialize does nothing.
void OPT_FV_STUFF_FOR_ROM_RA::clean_up() {
  if (m_no_rom_inf_table != nullptr) kcu_check_and_remove_empty_table(m_no_rom_inf_table);
  if (m_rom_as_bb_table != nullptr) kcu_check_and_remove_empty_table(m_rom_as_bb_table);
}

bool OPT_FV_STUFF_FOR_ROM_RA::check_and_report_rom(OPT_ROM_POTENTIAL_CANDIDATE* main,
                                                   std::vector<OPT_ROM_POTENTIAL_CANDIDATE*>& slices,
                                                   CDB_SGATE_HIERARCHY*) {
  if (cdb_sgate_synthesis_is_running_in_parallel()) INFER_INTERNAL_ERROR("!cdb_sgate_synthesis_is_running_in_parallel()");
  CDB_SGATE_NODE* node = main->get_name_node();
  HDB_INSTANCE_NAME* instance = node->get_instance_name();
  // Without an instance name there is nothing to test or report, so the ROM is refused silently.
  if (instance == nullptr) return false;
  const long words = main->get_depth();
  const int width = static_cast<int>(slices.size());
  HDB_INSTANCE_NAME* blackbox = nullptr;
  // A ROM in a black box is accepted even when the box itself is not returned; only the table row
  // depends on it. This path has no once-per-instance guard.
  if (sutil_is_hier_formal_verification_blackbox(instance, &blackbox)) {
    if (blackbox != nullptr) kcu_add_data_row_to_report_table({blackbox->get_hpath_to_root(), "ROM"}, m_rom_as_bb_table);
    return true;
  }
  HDB_NAMESPACE* root = m_facade != nullptr && m_facade->get_namespace() != nullptr
                            ? m_facade->get_namespace()->get_rooted_at()
                            : nullptr;
  const std::string design_logic = instance->get_hierarchy_path(root);
  const unsigned id = HDB_NAME_MGR::get_iname_id(instance);
  // The id is tested before both the message and the row and inserted after them, so a repeated
  // instance gets neither but is still refused.
  if (sutil_is_iname_id_in_set(id, m_run->warned_instance_ids())) return false;

  const MSG_LOCATION_SCHEMA* location = instance->get_location();
  if (location == nullptr && instance->get_related_name() != nullptr)
    location = instance->get_related_name()->get_location();
  const MSG_TEXT_LOCATION_SCHEMA* text = location != nullptr ? location->cast_to_text() : nullptr;
  MSG_W* msg = MSG_INFER::W::NO_ORVSYNCRAM_ROM_INFERRED(design_logic, static_cast<int>(words), width);
  if (msg != nullptr) {
    if (text != nullptr) msg->set_location(text, text->get_file(), "", instance->get_unit_name_str());
    msg->post();
    delete msg;
  }
  std::vector<std::string> row = {design_logic, msg_format("%d", static_cast<int>(words)), msg_format("%d", width),
                                  "orvsyncram"};
  // File and line are added as a pair; without a text location the row ends after the memory type.
  if (text != nullptr) {
    row.push_back(text->get_file());
    row.push_back(msg_format("%d", text->get_line()));
  }
  kcu_add_data_row_to_report_table(row, m_no_rom_inf_table);
  m_run->warned_instance_ids().insert(id);
  return false;
}
