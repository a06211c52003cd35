// Walks of the timing graph and the atom netlist for the passes: the post-order list of the output
// nodes in the fanin cones of all timing endpoints (drivers first, with an optional margin cut-off),
// the histogram of endpoint depths, the LUTs and flip-flops that reach other logic listed drivers
// first across flip-flops, and the flip-flops in the fanin of changed timing nodes.
//
// A small value object built on the stack for one call; it keeps nothing between calls. None of the
// walks enter a register's keeper node (the clock node where data is launched and captured), so a
// walk stops at every flip-flop of the timing graph. The walks keep their own stacks instead of
// recursing, so a deep cone (a long carry chain) cannot exhaust the call stack; the visiting order
// is that of a depth-first recursion over the fanin lists in order.
#pragma once

#include <map>
#include <vector>

#include "phopt_tdb_api.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class TDB_NETLIST;
class TDB_NODE;

class PHOPT_TRACER {
 public:
  // The timing netlist and the facade of the design model.
  PHOPT_TRACER();
  PHOPT_TRACER(TDB_NETLIST* netlist, PHOPT_TDB_API* api) : m_netlist(netlist), m_api(api) {}

  // Every atom output node in the fanin cones of the timing endpoints, once, each after the nodes
  // that drive it. With a map and cutoff >= 1, a node whose minimum margin over the map exceeds the
  // cutoff is not listed and its fanin is not walked from it.
  void get_post_dfs_nodes(std::vector<TDB_NODE*>& out, int cutoff, const PHOPT_WNS_MAP* map);
  // Prints on the module debug channel how many LUT- or register-driven endpoints lie at each
  // combinational depth (LUT levels crossed), deepest first.
  void show_endpoint_depth_histogram();
  // LUTs and flip-flops (only flip-flops with ff_only) that reach a load of another kind, drivers
  // first; the walk passes through flip-flops, not through clock inputs or global signals.
  void get_dfs_nodes_acorss_flop(std::vector<CDB_ATOM_NODE*>& out, bool ff_only);
  // The flip-flops whose Q output lies in the fanin of a changed node (ids of `changed`, in
  // ascending order), by atom id. Internal error "node" for an id that names no live node.
  void get_changed_req_flops(const std::map<int, int>& changed, std::map<int, CDB_ATOM_NODE*>& flops);

 private:
  // Visited marks indexed by node id: -1 unvisited; grown when a larger id turns up.
  struct MARKS {
    std::vector<int> v;
    int& at(uint32_t id);
  };

  bool is_clock_node(const TDB_NODE* node) const;
  // Whether the post-order walk goes on from a fanin source.
  bool may_enter(const TDB_NODE* src, bool clock_filter) const;
  void get_post_dfs_nodes_recur(TDB_NODE* node, bool clock_filter, MARKS& marks, std::vector<TDB_NODE*>& out,
                                int cutoff, const PHOPT_WNS_MAP* map);
  // Whether the walk descends into the node's fanin (marking it); false for a clock node, a visited
  // node, or one pruned by the margin cut-off.
  bool post_dfs_enter(TDB_NODE* node, MARKS& marks, int cutoff, const PHOPT_WNS_MAP* map);
  int get_comb_depth_recur(TDB_NODE* node, std::vector<int>& memo);
  void get_atom_based_dfs_endpoints(std::vector<CDB_ATOM_OTERM*>& endpoints, std::map<unsigned, int>& candidates);
  void get_dfs_nodes_acorss_flop_recur(CDB_ATOM_OTERM* oterm, const std::map<unsigned, int>& candidates,
                                       std::map<unsigned, int>& visited, std::vector<CDB_ATOM_NODE*>& out,
                                       bool ff_only);
  void get_fanin_flops_recur(TDB_NODE* node, std::vector<char>& visited, std::map<int, CDB_ATOM_NODE*>& flops);

  TDB_NETLIST* m_netlist;
  PHOPT_TDB_API* m_api;
};
