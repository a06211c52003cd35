// Coarse levels of a placement problem for the early placement: the atoms (level 0) grouped by
// connectivity into fewer, heavier nodes, level by level, so that a few averaging rounds on each
// level, coarsest first, place connected logic together at every scale (averaging on the atoms
// alone only settles neighbourhoods of a few nets).
//   grouping: nodes in id order; each movable node joins the neighbour (over nets of at most
//   PLACE_MATCH_NET nodes) with the most shared weight (1/(nodes-1) a net) per combined weight,
//   or that neighbour's group when it already has one, while the group stays under three times the
//   level's mean node weight; pins are fixed nodes and stay alone.
// Deterministic: no hashing, no threads.
#pragma once

#include <cstddef>
#include <vector>

#include "place_problem.h"

inline constexpr int PLACE_MATCH_NET = 16;

struct PLACE_COARSE_LEVEL {
  std::vector<float> weight;               // atoms a node holds
  std::vector<int> pin_atom;               // the atom of a fixed node (a pin), -1 for movable nodes
  std::vector<int> net_start, net_nodes;   // nets over the nodes, each node once a net, >= 2 nodes
  std::vector<int> node_start, node_nets;  // per node its nets
  std::vector<int> parent;                 // per node its node on the next coarser level
  int movable = 0;                         // nodes that are not pins

  size_t nodes() const { return weight.size(); }
  size_t nets() const { return net_start.size() - 1; }
};

// Level 0: one node per atom, pins (IO atoms) fixed; the nets that are neither global nor larger
// than max_net atoms.
PLACE_COARSE_LEVEL place_atom_level(const PLACE_PROBLEM& p, size_t max_net);
// The next coarser level of `fine` (whose parent it fills in).
PLACE_COARSE_LEVEL place_coarsen(PLACE_COARSE_LEVEL* fine);
