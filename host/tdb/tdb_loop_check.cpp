/*
 * Finds a cycle in the timing graph by depth-first search along fanout edges and prints it by node
 * names. tdb_is_timing_arc decides which edges the search follows, so a path ends at a register's
 * data input. The atom netlist form builds a local timing netlist and chains search and
 * description.
 */
#include "tdb_loop_check.h"

#include <algorithm>

#include "tdb_atom_timing_source.h"

bool tdb_is_timing_arc(const TDB_NETLIST& netlist, const TDB_EDGE* edge) {
  const TDB_NODE* dst = netlist.get_node(edge->get_dst_id());
  return !(dst->is_keeper() && edge->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK);
}

std::vector<uint32_t> tdb_find_combinational_loop(const TDB_NETLIST& netlist) {
  // Iterative depth-first search (designs are deeper than any call stack): 0 unvisited, 1 on the
  // current path, 2 done.
  const uint32_t count = netlist.get_node_count();
  std::vector<uint8_t> state(count, 0);
  std::vector<uint32_t> parent(count, TDB_INVALID_ID);
  struct FRAME {
    uint32_t node;
    TDB_EDGE_ITER it;
  };
  std::vector<FRAME> stack;
  for (uint32_t root = 0; root < count; ++root) {
    const TDB_NODE* r = netlist.get_node(root);
    if (!r || !r->is_valid() || state[root]) continue;
    state[root] = 1;
    stack.push_back({root, r->begin_fanout_edges()});
    while (!stack.empty()) {
      FRAME& f = stack.back();
      if (f.it.at_end()) {
        // Nothing reachable from a finished node closes a loop, so later paths skip it and each
        // node is expanded at most once.
        state[f.node] = 2;
        stack.pop_back();
        continue;
      }
      const TDB_EDGE* e = *f.it;
      // Step on before the push below, which may reallocate the stack and leave f dangling; the
      // frame then resumes at its next edge.
      ++f.it;
      if (!tdb_is_timing_arc(netlist, e)) continue;
      const uint32_t v = e->get_dst_id();
      // v is on the current path, so the parents lead from f.node back to it. For path 2 -> 5 -> 7
      // and edge 7 -> 2 the walk collects 2, 7, 5, and reversing all but the first gives 2, 5, 7.
      if (state[v] == 1) {
        std::vector<uint32_t> loop{v};
        for (uint32_t u = f.node; u != v; u = parent[u]) loop.push_back(u);
        std::reverse(loop.begin() + 1, loop.end());
        return loop;
      }
      if (state[v]) continue;
      const TDB_NODE* vn = netlist.get_node(v);
      if (!vn || !vn->is_valid()) continue;
      state[v] = 1;
      parent[v] = f.node;
      stack.push_back({v, vn->begin_fanout_edges()});
    }
  }
  return {};
}

std::string tdb_describe_loop(const TDB_NETLIST& netlist, const std::vector<uint32_t>& loop, size_t max_names) {
  auto name = [&](uint32_t id) {
    const std::string& n = netlist.get_node(id)->get_string_name();
    return n.empty() ? "node " + std::to_string(id) : n;
  };
  std::string out;
  for (size_t i = 0; i < loop.size() && i < max_names; ++i) out += (i ? " -> " : "") + name(loop[i]);
  // With max_names 2, a loop a, b, c prints "a -> b -> ... -> a".
  if (loop.size() > max_names) out += " -> ...";
  if (!loop.empty()) out += " -> " + name(loop[0]);
  return out;
}

std::string tdb_describe_atom_netlist_loop(CDB_ATOM_NETLIST* netlist) {
  // Declared before the source, which keeps a pointer to it, so it is destroyed after the source.
  TDB_NETLIST tdb;
  TDB_ATOM_TIMING_SOURCE source(netlist, &tdb);
  return tdb_describe_loop(tdb, tdb_find_combinational_loop(tdb));
}
