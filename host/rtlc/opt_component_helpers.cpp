/*
 * Reports what a memory conversion did: one routine adds a table row for each register the new
 * component absorbed, the other hangs the component's parameters under a message as sub-messages.
 * The two are independent of each other, and each returns quietly when an argument it cannot work
 * without is null.
 */
#include "opt_component_helpers.h"

#include <utility>

#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "kcu_report_table.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "rtl_component_builder.h"

void opt_update_packed_registers_report(CDB_SGATE_NODE* component, const std::vector<CDB_SGATE_NODE*>& dffs,
                                        const std::string& kind, CMP_FACADE* facade) {
  if (component == nullptr || dffs.empty()) return;
  // A facade whose report is null ends the call below; the default report is used only when there
  // is no facade at all.
  RDB_REPORT* report = facade != nullptr ? facade->get_report() : RDB_REPORT::get_default_report();
  if (report == nullptr) return;
  RDB_FOLDER_OBJECT* current = report->get_current_folder();
  RDB_FOLDER_OBJECT* folder =
      rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, true);
  RDB_TABLE_OBJECT* table =
      kcu_get_table_object(folder, OPT_PACKED_REGISTERS_TABLE, {"Register Name", "Memory Component", "Kind"});
  const std::string comp = component->get_string_hpath();
  for (const CDB_SGATE_NODE* d : dffs)
    if (d != nullptr) kcu_add_data_row_to_report_table({d->get_string_hpath(), comp, kind}, table);
}

void opt_add_parameter_messages(MSG_POST* msg, CDB_SGATE_COMPONENT* component) {
  if (msg == nullptr || component == nullptr) return;
  std::vector<std::pair<std::string, std::string>> params;
  // Only an RTL_COMPONENT remembers the order its parameters were set in; for other components the
  // integer ones come first, then the string ones.
  if (auto* c = dynamic_cast<RTL_COMPONENT*>(component)) {
    params = c->get_parameters_in_order();
  } else {
    for (const auto& [n, v] : component->get_int_parameters()) params.emplace_back(n, std::to_string(v));
    for (const auto& [n, v] : component->get_string_parameters()) params.emplace_back(n, v);
  }
  for (const auto& [name, value] : params) {
    auto* sub = new MSG_I;
    sub->fill_args("Parameter %1!s! set to %2!s!", name.c_str(), value.c_str());
    msg->add_sub_message(sub);
  }
}
