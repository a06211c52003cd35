// What the user and the host learn of a RAM's pass-through logic: the message that it was added
// (or could not be), the bypass registers named after the new component ("<unit>_bypass[i]"), a
// report table of those registers, and the formal-verification hint naming them with their kinds.
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "kcu_report_table.h"
#include "msg_format.h"
#include "opt_ram_candidate.h"
#include "opt_sgate_host_util.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "sfv_hint_managers.h"

namespace {

// The message argument naming the component: its instance path, else the hierarchy's path, "|"
// and its own name.
std::string component_text(const CDB_SGATE_NODE* component, const CDB_SGATE_HIERARCHY* hierarchy) {
  if (component->get_instance_name() != nullptr) return component->get_instance_name()->get_hierarchy_path();
  return (hierarchy != nullptr ? hierarchy->get_instance_path() : std::string()) + "|" + component->get_name();
}

void post_about(MSG_POST* msg, CDB_SGATE_NODE* component) {
  infer_attach_location(msg, component);
  msg->post();
  delete msg;
}

// The short hierarchical path of the node's instance name, else (also for a name at the top, whose
// short path is empty) its own name.
std::string hint_name(const CDB_SGATE_NODE* node) {
  const std::string path = node->get_instance_name() != nullptr ? node->get_instance_name()->get_short_hpath() : "";
  return path.empty() ? node->get_name() : path;
}

}  // namespace

void OPT_RAM_CANDIDATE::issue_bypass_mux_warning_orvsyncram(CDB_SGATE_NODE* component) {
  post_about(MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM(component_text(component, m_hierarchy)),
             component);
  // Logic of unregistered multiplexers alone has no register to name or list.
  if (m_pass_through_logic_dff_vec.empty()) return;
  process_bypass_dff_name(component);
  if (!cdb_sgate_synthesis_is_running_in_parallel()) update_pass_through_logic_report(component);
}

void OPT_RAM_CANDIDATE::issue_bypass_mux_warning_orvdpram(CDB_SGATE_NODE* component) {
  post_about(MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM(component_text(component, m_hierarchy)), component);
}

void OPT_RAM_CANDIDATE::issue_no_bypass_mux_message(CDB_SGATE_NODE* component) {
  post_about(MSG_INFER::I::RAM_PASS_THROUGH_LOGIC_NOT_CREATED(component_text(component, m_hierarchy)), component);
}

void OPT_RAM_CANDIDATE::process_bypass_dff_name(CDB_SGATE_NODE* component) {
  HDB_INSTANCE_NAME* containing = nullptr;
  std::string unit;
  if (HDB_INSTANCE_NAME* name = component->get_instance_name()) {
    unit = name->get_unit_name_str();
    containing = name->get_parent();
  } else {
    unit = component->get_name();
    containing = m_hierarchy != nullptr ? m_hierarchy->get_instance_name() : nullptr;
  }
  const std::string base = msg_format("%s_bypass", opt_replace_string_punctuation(unit).c_str());
  opt_process_bypass_dff_name(containing, base, m_pass_through_logic_dff_vec, m_elab_info, m_facade,
                              m_is_single_hier_mode);
}

void OPT_RAM_CANDIDATE::update_pass_through_logic_report(CDB_SGATE_NODE* component) {
  auto hints = SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance();
  if (m_pass_through_report && !m_pass_through_registers.empty() && hints && hints->collects_hints()) {
    const std::string ram = hint_name(component);
    if (ram.empty()) {
      infer_msg_debug(
          "There is something wrong and we could not find RAM name when collecting  formal verification hint for "
          "bypass logic");
    } else {
      auto hint = std::make_shared<SYNTH::SFV::RAM_BYPASS_FF_HINT>();
      hints->add_hint(hint);
      hint->set_ram_name(ram);
      for (const auto& [kind, reg] : m_pass_through_registers) {
        if (reg == nullptr) continue;
        const std::string name = hint_name(reg);
        if (!name.empty())
          hint->add_bypass_ff(name, static_cast<SYNTH::SFV::RAM_BYPASS_FF_HINT::BYPASS_FF_TYPE>(kind));
      }
    }
  }
  RDB_REPORT* report = m_facade != nullptr ? m_facade->get_report() : nullptr;
  const bool named = component->get_instance_name() != nullptr;
  if (report == nullptr || (!named && component->get_name().empty())) return;
  RDB_FOLDER_OBJECT* current = report->get_current_folder();
  if (current == nullptr) INFER_INTERNAL_ERROR("current_folder != NULL");
  RDB_FOLDER_OBJECT* results =
      rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, true);
  if (results == nullptr) INFER_INTERNAL_ERROR("results_folder != NULL");
  RDB_TABLE_OBJECT* table = kcu_get_table_object(results, RDB_SYNTH_REGISTERS_ADDED_FOR_PASS_THROUGH_LOGIC,
                                                 {RDB_SYNTH_REGISTER_NAME, RDB_SYNTH_RAM_NAME});
  if (table == nullptr) INFER_INTERNAL_ERROR("dff_table != NULL");
  const std::string ram = named ? component->get_instance_name()->get_hierarchy_path() : component->get_name();
  for (CDB_SGATE_NODE* reg : m_pass_through_logic_dff_vec) {
    if (reg == nullptr) continue;
    if (named && reg->get_instance_name() != nullptr)
      kcu_add_data_row_to_report_table({reg->get_instance_name()->get_hierarchy_path(), ram}, table);
    else if (!named && !reg->get_name().empty())
      kcu_add_data_row_to_report_table({reg->get_name(), ram}, table);
  }
  kcu_check_and_remove_empty_table(table);
}
