/*
 * Turns a placement problem into a graph of nodes and nets, then merges connected nodes into a
 * smaller graph. place_atom_level builds the first level, and place_coarsen takes a level, writes
 * its parent links and returns the next one. Both finish with index_nodes, because the grouping
 * walks from a node to its nets. Nets and node lists are stored as flat arrays with start offsets,
 * where entry k + 1 marks the end of entry k.
 */
#include "place_coarsen.h"

#include <algorithm>

namespace {

// Per node its nets, from the nets' node lists.
void index_nodes(PLACE_COARSE_LEVEL* l) {
  // A counting sort: counts are stored one place to the right, and the running sum makes them
  // start offsets. For net_nodes {0,1,1,2} the counts 1, 2, 1 become node_start {0,1,3,4}.
  const size_t n = l->nodes();
  l->node_start.assign(n + 1, 0);
  for (int v : l->net_nodes) ++l->node_start[static_cast<size_t>(v) + 1];
  for (size_t v = 0; v < n; ++v) l->node_start[v + 1] += l->node_start[v];
  l->node_nets.resize(l->net_nodes.size());
  // A moving write position for each node, kept apart so that node_start itself stays intact.
  std::vector<int> fill(l->node_start.begin(), l->node_start.end() - 1);
  for (size_t k = 0; k + 1 < l->net_start.size(); ++k)
    for (int i = l->net_start[k]; i < l->net_start[k + 1]; ++i)
      l->node_nets[static_cast<size_t>(fill[static_cast<size_t>(l->net_nodes[static_cast<size_t>(i)])]++)] =
          static_cast<int>(k);
}

}  // namespace

PLACE_COARSE_LEVEL place_atom_level(const PLACE_PROBLEM& p, size_t max_net) {
  PLACE_COARSE_LEVEL l;
  const size_t n = p.atoms.size();
  l.weight.assign(n, 1.0f);
  l.pin_atom.assign(n, -1);
  for (size_t a = 0; a < n; ++a)
    if (p.atoms[a].block == PLACE_BLOCK_KIND::IO)
      l.pin_atom[a] = static_cast<int>(a);
    else
      ++l.movable;
  // The leading 0 is needed even without nets, since nets() is the size minus one.
  l.net_start.push_back(0);
  for (const PLACE_NET& net : p.nets) {
    // A net with fewer than two atoms pulls nothing together, and the grouping later divides by
    // the net's size minus one.
    if (net.global || net.atoms.size() < 2 || net.atoms.size() > max_net) continue;
    l.net_nodes.insert(l.net_nodes.end(), net.atoms.begin(), net.atoms.end());
    l.net_start.push_back(static_cast<int>(l.net_nodes.size()));
  }
  index_nodes(&l);
  return l;
}

PLACE_COARSE_LEVEL place_coarsen(PLACE_COARSE_LEVEL* fine) {
  const size_t n = fine->nodes();
  double total = 0;
  for (size_t v = 0; v < n; ++v)
    if (fine->pin_atom[v] < 0) total += fine->weight[v];
  // The heaviest weight a merge may reach. On the atom level the mean is 1, so the cap is 3 and a
  // group holds up to three atoms. The max avoids a division by zero when there are only pins.
  const float cap = static_cast<float>(3.0 * total / std::max(1, fine->movable));
  PLACE_COARSE_LEVEL c;
  std::vector<int>& parent = fine->parent;
  parent.assign(n, -1);
  std::vector<float> conn(n, 0.0f);
  std::vector<int> touched;
  for (size_t u = 0; u < n; ++u) {
    // Already taken as the partner of an earlier node.
    if (parent[u] >= 0) continue;
    if (fine->pin_atom[u] >= 0) {
      parent[u] = static_cast<int>(c.weight.size());
      c.weight.push_back(fine->weight[u]);
      c.pin_atom.push_back(fine->pin_atom[u]);
      continue;
    }
    for (int i = fine->node_start[u]; i < fine->node_start[u + 1]; ++i) {
      const int k = fine->node_nets[static_cast<size_t>(i)];
      const int b = fine->net_start[static_cast<size_t>(k)], e = fine->net_start[static_cast<size_t>(k) + 1];
      if (e - b > PLACE_MATCH_NET) continue;
      // A two-node net adds 1 and a five-node net 0.25, so small nets bind more strongly.
      const float w = 1.0f / static_cast<float>(e - b - 1);
      for (int j = b; j < e; ++j) {
        const int v = fine->net_nodes[static_cast<size_t>(j)];
        if (static_cast<size_t>(v) == u || fine->pin_atom[static_cast<size_t>(v)] >= 0) continue;
        // Zero marks a neighbour not seen yet for this node, which keeps touched free of
        // duplicates.
        if (conn[static_cast<size_t>(v)] == 0.0f) touched.push_back(v);
        conn[static_cast<size_t>(v)] += w;
      }
    }
    int best = -1;
    float best_score = 0.0f;
    const float wu = fine->weight[u];
    for (int v : touched) {
      const int pv = parent[static_cast<size_t>(v)];
      // A grouped neighbour counts with its group's present weight. With one shared two-node net,
      // a single atom scores 1 / 2 for another single atom but 1 / 3 for a member of a pair.
      const float wv = pv >= 0 ? c.weight[static_cast<size_t>(pv)] : fine->weight[static_cast<size_t>(v)];
      const float score = conn[static_cast<size_t>(v)] / (wu + wv);
      // Reset before the cap test, so that a rejected neighbour leaves nothing behind for the next
      // node.
      conn[static_cast<size_t>(v)] = 0.0f;
      if (wu + wv > cap) continue;
      // Equal scores go to the lower id, which makes the result independent of the order in
      // touched.
      if (score > best_score || (score == best_score && v < best)) best = v, best_score = score;
    }
    touched.clear();
    // The neighbour already has a group, so this node joins it and no coarse node is added.
    if (best >= 0 && parent[static_cast<size_t>(best)] >= 0) {
      parent[u] = parent[static_cast<size_t>(best)];
      c.weight[static_cast<size_t>(parent[u])] += wu;
      continue;
    }
    parent[u] = static_cast<int>(c.weight.size());
    c.weight.push_back(wu);
    c.pin_atom.push_back(-1);
    ++c.movable;
    // The neighbour is still alone, so both enter the new group. Without a neighbour under the
    // cap, the node moves up by itself.
    if (best >= 0) {
      parent[static_cast<size_t>(best)] = parent[u];
      c.weight.back() += fine->weight[static_cast<size_t>(best)];
    }
  }
  // Nets over the groups; a net inside one group is gone.
  c.net_start.push_back(0);
  std::vector<int> nodes;
  for (size_t k = 0; k < fine->nets(); ++k) {
    nodes.clear();
    for (int i = fine->net_start[k]; i < fine->net_start[k + 1]; ++i)
      nodes.push_back(parent[static_cast<size_t>(fine->net_nodes[static_cast<size_t>(i)])]);
    // Sorting brings members of the same group together, so each group is kept once per net.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    if (nodes.size() < 2) continue;
    c.net_nodes.insert(c.net_nodes.end(), nodes.begin(), nodes.end());
    c.net_start.push_back(static_cast<int>(c.net_nodes.size()));
  }
  index_nodes(&c);
  return c;
}
