#include "opt_component_helpers.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "host_test.h"
#include "kcu_report_table.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "rtl_component_builder.h"

namespace {

// Absorbed registers by (netlist id, gate id): stable ids, never addresses.
struct MARKS {
  std::mutex lock;
  std::set<std::pair<int, int>> marked;
};

void reset_marks();

MARKS& marks() {
  static MARKS m;
  static const bool s_hooked = (host_test::add_reset_hook(&reset_marks), true);
  (void)s_hooked;
  return m;
}

void reset_marks() {
  MARKS& m = marks();
  std::lock_guard<std::mutex> g(m.lock);
  m.marked.clear();
}

std::pair<int, int> key_of(const CDB_SGATE_NODE* n) {
  return {n->get_netlist() != nullptr ? n->get_netlist()->get_id() : -1, n->get_id()};
}

bool stops_walk(const CDB_SGATE_NODE* n) {
  switch (n->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM:
    case CDB_SGATE_COMPONENT_ENUM:
    case CDB_SGATE_WYSIWYG_ENUM:
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM:
    case CDB_SGATE_WYSIWYG_LUTRAM_ENUM:
      return true;
    default:
      return n->is_preserved();
  }
}

}  // namespace

void opt_isolate_orphaned_gates_and_record_dffs(CDB_SGATE_OTERM* old, std::vector<CDB_SGATE_NODE*>& dffs) {
  if (old == nullptr) return;
  std::vector<CDB_SGATE_NODE*> work{old->get_my_node()};
  std::set<std::pair<int, int>> done;
  for (size_t k = 0; k < work.size(); ++k) {
    CDB_SGATE_NODE* n = work[k];
    if (n == nullptr || n->has_fanout() || stops_walk(n) || !done.insert(key_of(n)).second) continue;
    if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM) dffs.push_back(n);
    for (CDB_SGATE_ITERM* in : n->get_iterms()) {
      CDB_SGATE_OTERM* src = in->get_source();
      if (src == nullptr) continue;
      in->disconnect();
      work.push_back(src->get_my_node());
    }
  }
}

void opt_mark_orphaned_dffs(const std::vector<CDB_SGATE_NODE*>& dffs) {
  MARKS& m = marks();
  std::lock_guard<std::mutex> g(m.lock);
  for (const CDB_SGATE_NODE* d : dffs)
    if (d != nullptr) m.marked.insert(key_of(d));
}

bool opt_is_marked_orphaned_dff(const CDB_SGATE_NODE* dff) {
  if (dff == nullptr) return false;
  MARKS& m = marks();
  std::lock_guard<std::mutex> g(m.lock);
  return m.marked.count(key_of(dff)) != 0;
}

void opt_update_packed_registers_report(CDB_SGATE_NODE* component, const std::vector<CDB_SGATE_NODE*>& dffs,
                                        const std::string& kind, CMP_FACADE* facade) {
  if (component == nullptr || dffs.empty()) return;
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
