/*
 * Counts the gates of a netlist in one pass at construction and prints the totals on request. The
 * netlist is not kept, so later edits do not show in the figures, and a null netlist leaves every
 * figure at zero. Counts are keyed by number so that the report has a fixed order, while lookups
 * go by the printed name.
 */
#include "sutil_stats.h"

#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "msg_debug.h"

namespace {

constexpr const char* STATS_CHANNEL = "SUTIL_STATS";
constexpr int OPERATOR_KEY_BASE = 1000;

std::string parent_instance(const CDB_SGATE_NODE* node) {
  // Path "a|b|g" gives "a|b", and a path without a bar gives "(top)".
  if (node->get_instance_name() == nullptr) return "(no instance)";
  const std::string path = node->get_instance_name()->get_hierarchy_path();
  const size_t bar = path.rfind('|');
  return bar == std::string::npos ? "(top)" : path.substr(0, bar);
}

}  // namespace

SUTIL_STATS::SUTIL_STATS(const CDB_SGATE_NETLIST* netlist, int sgate_type, const std::string& tag,
                         bool by_hierarchy)
    : m_tag(tag), m_has_hierarchy(by_hierarchy) {
  if (netlist == nullptr) return;
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    const CDB_SGATE_NODE* node = *it;
    const int type = node->get_sgate_type();
    if (sgate_type != -1 && type != sgate_type) continue;
    ++m_gates;
    if (node->has_fanout()) ++m_with_fanout;
    int key = type;
    std::string name = node->get_type_name();
    if (type == CDB_SGATE_OPERATOR_ENUM) {
      const int oper = static_cast<const CDB_SGATE_OPERATOR*>(node)->get_oper_type();
      // Operator kind 9 gets key 1009, which keeps it apart from gate type 9 and prints operators
      // after the types numbered below 1000.
      key = OPERATOR_KEY_BASE + oper;
      name = "operator " + std::to_string(oper);
    }
    auto& entry = m_by_kind[key];
    entry.first = name;
    ++entry.second;
    if (type == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM || type == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
      const auto* ram = static_cast<const CDB_SGATE_RAM_BASE*>(node);
      // The depth is widened before the multiplication so that a large memory does not overflow
      // int. A depth of 1024 and a width of 36 add 36864 bits; only the width of write port A
      // counts.
      m_ram_bits += static_cast<long long>(ram->get_actual_write_depth()) * ram->get_write_data_width_a();
    }
    if (by_hierarchy) ++m_by_hierarchy[parent_instance(node)];
  }
}

int SUTIL_STATS::get_count(const std::string& kind) const {
  // The map is keyed by number, so a name needs a scan of all entries.
  for (const auto& [key, entry] : m_by_kind)
    if (entry.first == kind) return entry.second;
  return 0;
}

void SUTIL_STATS::report() const {
  msg_local_debug(STATS_CHANNEL, 1, "Netlist statistics %s: %d gates, %d with fanout", m_tag.c_str(), m_gates,
                  m_with_fanout);
  for (const auto& [key, entry] : m_by_kind) msg_local_debug(STATS_CHANNEL, 1, "  %s: %d", entry.first.c_str(), entry.second);
  if (m_ram_bits > 0) msg_local_debug(STATS_CHANNEL, 1, "  RAM gate bits: %lld", m_ram_bits);
  if (m_has_hierarchy)
    for (const auto& [instance, count] : m_by_hierarchy)
      msg_local_debug(STATS_CHANNEL, 1, "  in %s: %d gates", instance.c_str(), count);
}
