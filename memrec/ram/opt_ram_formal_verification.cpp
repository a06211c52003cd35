// Formal verification of a design with inferred RAMs: every RAM component is listed in the table of
// RAMs suggested for verification, and the entity that holds it becomes a black box for the
// verification (a per-instance assignment, a row in the black-box table and a warning). A RAM in
// the top-level entity cannot be boxed: the user is told.
#include "cdb_sgate_component.h"
#include "cmp_facade.h"
#include "hdb_namespace.h"
#include "hdb_sgate_option.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "kcu_report_table.h"
#include "msg_format.h"
#include "opt_ram_candidate.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"

namespace {

// Records one inferred RAM per call, in a fixed order: the row in the table of suggested RAMs
// comes first, then the check for a parent that can be boxed, then the warning, the black-box
// assignment and the black-box row. The two public wrappers only choose the type text and the
// warning. The RAM's row names the component's instance, while the assignment and the second row
// name its parent. Paths in both tables are taken relative to the same root.
constexpr int FV_BLACKBOX_RECORD_KIND = 38;
constexpr int FV_BLACKBOX_ASSIGNMENT_FLAG = 5;

// The row cells after the name: the location's file and, for a text location, its line.
void append_location(std::vector<std::string>* row, const MSG_LOCATION_SCHEMA* location) {
  // Without a location the row ends after the cells it already has. Otherwise two cells are added,
  // the second one empty when the location's kind is not 1, so the columns stay aligned.
  if (location == nullptr) return;
  const MSG_TEXT_LOCATION_SCHEMA* text = location->cast_to_text();
  row->push_back(text->get_unmodified_source()->get_string());
  row->push_back(location->get_kind() == 1 ? msg_format("%d", text->get_line()) : std::string());
}

}  // namespace

void OPT_RAM_CANDIDATE::issue_formal_verification_warning_orvsyncram(CDB_SGATE_COMPONENT* component) {
  issue_formal_verification_warning(component, "ORVSYNCRAM", false);
}

void OPT_RAM_CANDIDATE::issue_formal_verification_warning_orvdpram(CDB_SGATE_COMPONENT* component) {
  issue_formal_verification_warning(component, "ORVDPRAM", true);
}

// A component without an instance name is skipped before anything is reported. After that, the
// facade, the report, its current folder and the tables are required, and a missing one is an
// internal error. `lutram` selects the warning text only; the type cell comes from `type`.
void OPT_RAM_CANDIDATE::issue_formal_verification_warning(CDB_SGATE_COMPONENT* component, const char* type,
                                                          bool lutram) {
  HDB_INSTANCE_NAME* instance = component->get_instance_name();
  if (instance == nullptr) return;
  if (m_facade == nullptr) INFER_INTERNAL_ERROR("this->m_facade != NULL");
  HDB_NAMESPACE* root = m_facade->get_namespace() != nullptr ? m_facade->get_namespace()->get_rooted_at() : nullptr;
  const std::string path = instance->get_hierarchy_path(root);
  RDB_REPORT* report = m_facade->get_report();
  if (report == nullptr) INFER_INTERNAL_ERROR("report != NULL");
  RDB_FOLDER_OBJECT* current = report->get_current_folder();
  if (current == nullptr) INFER_INTERNAL_ERROR("current_folder != NULL");
  // The folder name is built from the current folder's name, a space and the fixed suffix, so it
  // depends on which folder is current at the time of the call.
  RDB_FOLDER_OBJECT* results =
      rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER, true);
  if (results == nullptr) INFER_INTERNAL_ERROR("results_folder != NULL");
  RDB_TABLE_OBJECT* ram_table = kcu_get_table_object(results, RDB_SYNTH_FV_SUGGESTED_RAM_INST,
                                                     {RDB_SYNTH_FV_RAM_DESIGN_LOGIC, RDB_SYNTH_FV_RAM_TYPE, "File", "Line"});
  if (ram_table == nullptr) INFER_INTERNAL_ERROR("ram_inf_table != NULL");
  // The cell order has to match the column list above: path, type, file, line.
  std::vector<std::string> row = {path, type};
  append_location(&row, instance->get_location());
  kcu_add_data_row_to_report_table(row, ram_table);
  kcu_check_and_remove_empty_table(ram_table);

  HDB_INSTANCE_NAME* parent = instance->get_parent();
  const std::string parent_path = parent != nullptr ? parent->get_hierarchy_path(root) : std::string();
  // Either no parent or an empty path relative to the root marks the top-level case. The return
  // skips the assignment and the black-box row, but the RAM stays listed, since its row has
  // already been added.
  if (parent == nullptr || parent_path.empty()) {
    MSG_E* error = MSG_INFER::E::CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY();
    error->post();
    delete error;
    return;
  }
  MSG_W* warning =
      lutram ? MSG_INFER::W::ORVDPRAM_INFERRED_IN_FV_MODE(parent_path) : MSG_INFER::W::ORVSYNCRAM_INFERRED_IN_FV_MODE(parent_path);
  // A null warning skips only the message; the parent is still boxed below. The message is deleted
  // here after posting, as this method owns it.
  if (warning != nullptr) {
    // The position is that of the parent, the entity being boxed, while the unit name passed with
    // it is the RAM instance's own.
    if (const MSG_LOCATION_SCHEMA* location = parent->get_location())
      warning->set_location(location->cast_to_text(), location->cast_to_text()->get_file(), "",
                            instance->get_unit_name_str());
    warning->post();
    delete warning;
  }
  HDB_CREATE_ASGN_INFO info;
  info.record_kind = FV_BLACKBOX_RECORD_KIND;
  info.option = HDB_OPTION_BLACKBOX;
  // The target is the parent instance, not the RAM, so the whole entity around the memory is
  // boxed.
  info.target = parent;
  info.value = "BLACKBOX";
  info.flag_a = info.flag_b = true;
  HDB_ASSIGNMENT* assignment = hdb_create_assignment(m_facade->get_namespace(), info, HDB_ASGN_ARGUMENTS());
  if (assignment == nullptr) INFER_INTERNAL_ERROR("asgn != NULL");
  // The flag is set on the created assignment, so the null check has to come first.
  assignment->set_flag(FV_BLACKBOX_ASSIGNMENT_FLAG, nullptr);
  RDB_TABLE_OBJECT* bb_table =
      kcu_get_table_object(results, RDB_SYNTH_FV_AUTO_BLACKBOX, {RDB_SYNTH_FV_BLACKBOXED_ENTITY, "File", "Line"});
  if (bb_table == nullptr) INFER_INTERNAL_ERROR("bb_table != NULL");
  // Uses the same parent path as the warning, so message and table row can be matched.
  std::vector<std::string> bb_row = {parent_path};
  append_location(&bb_row, parent->get_location());
  kcu_add_data_row_to_report_table(bb_row, bb_table);
  kcu_check_and_remove_empty_table(bb_table);
}
