/*
 * Builds a JSON list of one critical path per clock domain. phopt_report_critical_paths finds or
 * creates the design model and hands its timing facade to paths_json, which formats what
 * phopt_get_critical_paths collects. Each walk shares one map of the domain's critical nodes,
 * which serves both as the membership set and as the visited flags.
 */
#include "phopt_crit_path_report.h"

#include <map>

#include "json_utf8_escape.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {
int edge_delay(const TDB_NODE* from, const TDB_NODE* to) {
  // The first fanout edge that ends at the node decides; 0 also stands for no such edge.
  for (auto it = from->begin_fanout_edges(); !it.at_end(); ++it)
    if ((*it)->get_dst_id() == to->get_id()) return (*it)->get_max_delay();
  return 0;
}
}  // namespace

std::vector<PHOPT_CRIT_PATH> phopt_get_critical_paths(PHOPT_TDB_API& api) {
  std::vector<PHOPT_CRIT_PATH> paths;
  // The same map goes to the node query and to every margin query, so all figures refer to the
  // same worst slacks.
  const PHOPT_WNS_MAP map = api.get_wns_map();
  for (const auto& [domain, values] : map) {
    std::vector<TDB_NODE*> critical;
    api.get_tdc_incr()->get_min_margin_nodes(&domain, map, critical);
    std::map<TDB_NODE*, int> marked;
    // A key means the node is critical; its value is 0 until the walk visits it, then 1.
    for (TDB_NODE* n : critical) marked[n] = 0;
    PHOPT_CRIT_PATH path;
    path.domain = domain;
    path.worst_slack = values.m_worst_slack;
    // Stays null when no critical node qualifies as a start, for example when they form only a
    // loop; the domain is then reported with an empty node list.
    TDB_NODE* node = nullptr;
    for (TDB_NODE* n : critical)  // id order: the first start point
      if (!PHOPT_TDB_API::get_critical_fanin(n, marked)) {
        node = n;
        break;
      }
    const TDB_NODE* prev = nullptr;
    while (node && marked[node] == 0) {
      marked[node] = 1;  // a node is visited once, so a loop of margin-0 nodes ends the walk
      path.nodes.push_back(PHOPT_CRIT_PATH_NODE{node->get_id(), node->get_string_name(), prev ? edge_delay(prev, node) : 0,
                                                api.get_node_min_margin(node, map)});
      prev = node;
      node = PHOPT_TDB_API::get_critical_fanout(node, marked);
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

namespace {
std::string paths_json(PHOPT_TDB_API& api) {
  std::string text = "[";
  bool first_path = true;
  for (const PHOPT_CRIT_PATH& p : phopt_get_critical_paths(api)) {
    text += first_path ? "" : ",";
    first_path = false;
    text += "{\"domain\":[" + std::to_string(p.domain.m_launch) + "," + std::to_string(p.domain.m_capture) +
            "],\"worst_slack\":" + std::to_string(p.worst_slack) + ",\"nodes\":[";
    for (size_t i = 0; i < p.nodes.size(); ++i) {
      const PHOPT_CRIT_PATH_NODE& n = p.nodes[i];
      // The std::string in the middle is needed, since + cannot join two character pointers.
      text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(n.id) + ",\"name\":" + json::quoted(n.name) +
              ",\"edge_delay\":" + std::to_string(n.edge_delay) + ",\"margin\":" + std::to_string(n.margin) + "}";
    }
    text += "]}";
  }
  return text + "]";
}
}  // namespace

// Without a design model the host must hold the design's timing netlist (timing accessories);
// otherwise, or when the model cannot be built, the answer is an empty list.
const char* phopt_report_critical_paths() {
  // Static, so the returned pointer outlives the call and the deletion of the model.
  static std::string s_text;
  s_text = "[]";
  // Remembered before Init, so that only a model made here is deleted at the end.
  const bool own = !PHOPT_DESIGN::Get();
  if (own && !tdc_get_accessories()->get_tdb_netlist()) return s_text.c_str();
  try {
    if (own) PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH);
    PHOPT_TDB_API* api = PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr;
    if (api) s_text = paths_json(*api);
  } catch (const std::exception&) {
    s_text = "[]";
  }
  // Reached after a caught exception too, so a failed run leaves no temporary model behind.
  if (own) PHOPT_DESIGN::Delete();
  return s_text.c_str();
}
