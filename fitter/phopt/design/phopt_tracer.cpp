/*
 * Walks the timing graph and the atom netlist backwards from endpoints towards their sources, to
 * order nodes and atoms, measure combinational depth and find the flip-flops behind changed nodes.
 * The walks named recur keep an explicit stack of frames instead of calling themselves, so long
 * paths do not use up the call stack. Their callers own the mark, memo or visited tables and pass
 * the same one for every start point, so work done from one endpoint is not repeated from the
 * next. The design and its timing facade must exist before a tracer is built.
 */
#include "phopt_tracer.h"

#include <algorithm>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "tdb_netlist.h"
#include "tdb_types.h"
#include "tdc_incr.h"

namespace {

// The source of a fanin edge, null when the edge or its source is gone.
TDB_NODE* source_of(const TDB_EDGE* edge) { return edge && edge->is_valid() ? edge->get_src_node() : nullptr; }

bool is_lut_or_ff(const CDB_ATOM_NODE* atom) { return atom && (atom->is_lcell_comb() || atom->is_ff()); }

// The flip-flop whose output the node is, else null.
CDB_ATOM_NODE* ff_of_output_node(const TDB_NODE* node) {
  if (!node->is_atom_output()) return nullptr;
  CDB_ATOM_NODE* atom = node->get_oterm()->get_my_node();
  return atom && atom->is_ff() ? atom : nullptr;
}

// One level of a depth-first walk over a node's fanin list.
struct NODE_FRAME {
  TDB_NODE* node;
  // Next edge to look at, kept so that the walk resumes here once the node above it on the stack
  // is finished.
  TDB_EDGE_ITER it;
};

}  // namespace

PHOPT_TRACER::PHOPT_TRACER() : m_netlist(nullptr), m_api(nullptr) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_ASSERT(design);
  m_api = design->get_tdb_api();
  PHOPT_ASSERT(m_api);
  m_netlist = m_api->get_tdb_netlist();
}

// Grows the table on demand, filling with -1, the unvisited mark: id 10 in a table of 8 makes it
// 11 long. Growth can move the storage, so the returned reference must not be kept across another
// call.
int& PHOPT_TRACER::MARKS::at(uint32_t id) {
  if (id >= v.size()) v.resize(static_cast<size_t>(id) + 1, -1);
  return v[id];
}

bool PHOPT_TRACER::is_clock_node(const TDB_NODE* node) const { return node->is_keeper(); }

// ---------------------------------------------------------------- post-order walk

bool PHOPT_TRACER::may_enter(const TDB_NODE* src, bool clock_filter) const {
  // The global signal test applies to every walk, while the clock network test applies only when
  // the caller asks for it.
  if (!src) return false;
  if (clock_filter && m_api->is_node_in_clock_network(src)) return false;
  if (src->is_atom_input() && PHOPT_DESIGN::is_global_signal(src->get_iterm())) return false;
  return true;
}

// Answers true at most once per node for a given mark table. Pruning needs both a map and a cutoff
// of at least 1; with cutoff 100 a margin of 100 is still entered and 101 is not.
bool PHOPT_TRACER::post_dfs_enter(TDB_NODE* node, MARKS& marks, int cutoff, const PHOPT_WNS_MAP* map) {
  if (is_clock_node(node)) return false;
  int& mark = marks.at(node->get_id());
  if (mark != -1) return false;
  // Marked before the margin test, so a pruned node is not evaluated again when another path
  // reaches it.
  mark = 1;
  // Pruned: the node is well away from critical, so its cone is of no interest from here.
  return !(map && cutoff >= 1 && m_api->get_node_min_margin(node, *map) > cutoff);
}

void PHOPT_TRACER::get_post_dfs_nodes_recur(TDB_NODE* node, bool clock_filter, MARKS& marks,
                                            std::vector<TDB_NODE*>& out, int cutoff, const PHOPT_WNS_MAP* map) {
  if (!post_dfs_enter(node, marks, cutoff, map)) return;
  std::vector<NODE_FRAME> stack{{node, node->begin_fanin_edges()}};
  while (!stack.empty()) {
    NODE_FRAME& top = stack.back();
    if (top.it.at_end()) {
      // A node is appended only when its fanin list is used up, so on an acyclic graph drivers
      // come before what they drive. Nodes other than atom outputs are walked through but not
      // reported.
      if (top.node->is_atom_output()) out.push_back(top.node);
      stack.pop_back();
      continue;
    }
    TDB_NODE* src = source_of(*top.it);
    // The iterator has to move on before the push below, which may reallocate the stack and leave
    // top dangling.
    ++top.it;
    if (may_enter(src, clock_filter) && post_dfs_enter(src, marks, cutoff, map))
      stack.push_back({src, src->begin_fanin_edges()});
  }
}

void PHOPT_TRACER::get_post_dfs_nodes(std::vector<TDB_NODE*>& out, int cutoff, const PHOPT_WNS_MAP* map) {
  if (map && cutoff > 0) {
    // Margins must be current before they decide what is pruned.
    m_api->update_timing_graph();
    m_api->get_tdc_incr()->incremental_update();
  }
  MARKS marks;
  // One table serves all endpoints, so logic shared by several of them appears once in the output,
  // at the place the first endpoint gave it.
  marks.v.assign(m_netlist->get_node_count(), -1);
  std::vector<TDB_NODE*> endpoints;
  m_api->get_timing_endpoints(endpoints);  // brings timing up to date first
  for (TDB_NODE* endpoint : endpoints)
    if (endpoint) get_post_dfs_nodes_recur(endpoint, true, marks, out, cutoff, map);
}

// ---------------------------------------------------------------- endpoint depths

int PHOPT_TRACER::get_comb_depth_recur(TDB_NODE* node, std::vector<int>& memo) {
  // The depth is the largest number of atom input nodes on a path behind the node, the node itself
  // not counted. An endpoint fed by a LUT output, whose LUT input is fed by a keeper that is not
  // an atom input, gets 0 at the LUT input, 1 at the LUT output and 1 at the endpoint.
  if (is_clock_node(node)) return 0;
  auto memo_at = [&memo](uint32_t id) -> int& {
    if (id >= memo.size()) memo.resize(static_cast<size_t>(id) + 1, -1);
    return memo[id];
  };
  if (memo_at(node->get_id()) != -1) return memo_at(node->get_id());
  // A node whose depth is being computed is marked -2: a combinational loop back to it adds
  // nothing, so the walk ends on cyclic graphs too.
  constexpr int IN_PROGRESS = -2;
  struct FRAME {
    TDB_NODE* node;
    TDB_EDGE_ITER it;
    int depth;
  };
  memo_at(node->get_id()) = IN_PROGRESS;
  std::vector<FRAME> stack{{node, node->begin_fanin_edges(), 0}};
  int result = 0;
  while (!stack.empty()) {
    FRAME& top = stack.back();
    if (top.it.at_end()) {
      const int depth = top.depth;
      TDB_NODE* done = top.node;
      // Replaces the in-progress mark with the final depth, which later walks using the same memo
      // read directly.
      memo_at(done->get_id()) = depth;
      stack.pop_back();
      if (stack.empty()) {
        result = depth;
      } else {
        // Crossing from an atom input node to the node it feeds is a cell arc: one level.
        FRAME& parent = stack.back();
        parent.depth = std::max(parent.depth, depth + (done->is_atom_input() ? 1 : 0));
      }
      continue;
    }
    TDB_NODE* src = source_of(*top.it);
    ++top.it;
    // Sources in the clock network add no level and are not entered.
    if (!src || m_api->is_node_in_clock_network(src)) continue;
    const int step = src->is_atom_input() ? 1 : 0;
    if (is_clock_node(src)) {
      top.depth = std::max(top.depth, step);
      continue;
    }
    const int known = memo_at(src->get_id());
    if (known == IN_PROGRESS) continue;
    if (known != -1) {
      // Must follow the same rule as the pop above: a finished atom input of depth 3 gives its
      // reader 4, whether it was just computed or remembered.
      top.depth = std::max(top.depth, known + step);
      continue;
    }
    memo_at(src->get_id()) = IN_PROGRESS;
    stack.push_back({src, src->begin_fanin_edges(), 0});
  }
  return result;
}

void PHOPT_TRACER::show_endpoint_depth_histogram() {
  // Shared by all endpoints below, so a common cone is measured once.
  std::vector<int> memo(m_netlist->get_node_count(), -1);
  std::vector<TDB_NODE*> endpoints;
  m_api->get_timing_endpoints(endpoints);  // brings timing up to date first
  std::map<int, int> count_at_depth;
  for (TDB_NODE* endpoint : endpoints) {
    if (!endpoint || m_api->is_node_in_clock_network(endpoint) || !endpoint->is_atom_input()) continue;
    const CDB_ATOM_OTERM* src = endpoint->get_iterm()->get_source(CDB_TRAVERSE::HIERARCHICAL);
    // Only endpoints driven by a LUT or flip-flop are counted; undriven inputs and those fed by
    // other kinds of atom stay out of the histogram.
    if (!src || !is_lut_or_ff(src->get_my_node())) continue;
    ++count_at_depth[get_comb_depth_recur(endpoint, memo)];
  }
  phopt_msg_debug("Endpoint Depth Histogram");
  phopt_msg_debug("------------------------");
  // Reverse iteration prints the deepest endpoints first.
  for (auto it = count_at_depth.rbegin(); it != count_at_depth.rend(); ++it)
    phopt_msg_debug("DEPTH: %-5d  CNT: %-5d", it->first, it->second);
}

// ---------------------------------------------------------------- atom-level walk across flip-flops

void PHOPT_TRACER::get_atom_based_dfs_endpoints(std::vector<CDB_ATOM_OTERM*>& endpoints,
                                                std::map<unsigned, int>& candidates) {
  CDB_ATOM_NETLIST* netlist = m_api->get_atom_netlist();
  if (!netlist) return;
  std::vector<CDB_ATOM_NODE*> order;
  // The candidate set must be complete before the second loop tests loads against it; otherwise
  // atoms not yet reached would look like outsiders and yield false endpoints.
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (is_lut_or_ff(atom) && candidates.emplace(atom->get_id(), 1).second) order.push_back(atom);
  for (CDB_ATOM_NODE* atom : order)
    for (CDB_ATOM_OTERM* oterm : atom->oterms())
      for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL))
        if (!candidates.count(load->get_my_node()->get_id())) {
          // One outside load is enough, and the break keeps the terminal from being added twice.
          // An output with no loads, or with candidate loads only, is not an endpoint.
          endpoints.push_back(oterm);
          break;
        }
}

void PHOPT_TRACER::get_dfs_nodes_acorss_flop_recur(CDB_ATOM_OTERM* oterm, const std::map<unsigned, int>& candidates,
                                                   std::map<unsigned, int>& visited,
                                                   std::vector<CDB_ATOM_NODE*>& out, bool ff_only) {
  // Marks the terminal's atom and returns it when the walk goes into it.
  auto enter = [&](const CDB_ATOM_OTERM* o) -> CDB_ATOM_NODE* {
    if (!o) return nullptr;
    CDB_ATOM_NODE* atom = o->get_my_node();
    // The candidate test comes first, so atoms outside the set are never marked. The emplace both
    // marks the atom and reveals whether it had been entered before, which also ends loops through
    // registers.
    if (!candidates.count(atom->get_id()) || !visited.emplace(atom->get_id(), 1).second) return nullptr;
    return atom;
  };
  struct FRAME {
    CDB_ATOM_NODE* atom;
    size_t slot;  // next input terminal slot
  };
  CDB_ATOM_NODE* first = enter(oterm);
  if (!first) return;
  std::vector<FRAME> stack{{first, 0}};
  while (!stack.empty()) {
    FRAME& top = stack.back();
    const auto slots = top.atom->get_iterm_slots();
    if (top.slot >= slots.size()) {
      // The flag filters only what is reported; LUTs are still walked through to reach the
      // flip-flops behind them.
      if (!ff_only || top.atom->is_ff()) out.push_back(top.atom);
      stack.pop_back();
      continue;
    }
    // The slot advances before any push, both to resume at the next input and because top may
    // dangle afterwards.
    const CDB_ATOM_ITERM* iterm = slots[top.slot++];
    // Empty slots, clock pins and global signals are not followed, so the walk crosses a flip-flop
    // through its remaining inputs.
    if (!iterm || iterm->get_port_type() == DB_CLOCK || PHOPT_DESIGN::is_global_signal(iterm)) continue;
    if (CDB_ATOM_NODE* next = enter(iterm->get_source(CDB_TRAVERSE::HIERARCHICAL))) stack.push_back({next, 0});
  }
}

void PHOPT_TRACER::get_dfs_nodes_acorss_flop(std::vector<CDB_ATOM_NODE*>& out, bool ff_only) {
  std::vector<CDB_ATOM_OTERM*> endpoints;
  std::map<unsigned, int> candidates;
  get_atom_based_dfs_endpoints(endpoints, candidates);
  std::map<unsigned, int> visited;
  for (CDB_ATOM_OTERM* endpoint : endpoints) get_dfs_nodes_acorss_flop_recur(endpoint, candidates, visited, out, ff_only);
}

// ---------------------------------------------------------------- flip-flops in the fanin of changes

void PHOPT_TRACER::get_fanin_flops_recur(TDB_NODE* node, std::vector<char>& visited,
                                         std::map<int, CDB_ATOM_NODE*>& flops) {
  // Records a flip-flop output and answers false; answers whether the walk goes on into the node.
  auto enter = [&](TDB_NODE* n) {
    if (is_clock_node(n)) return false;
    // The walk stops at a flip-flop output without marking it visited; meeting it again only
    // rewrites the same entry under its atom id.
    if (CDB_ATOM_NODE* ff = ff_of_output_node(n)) {
      flops[static_cast<int>(ff->get_id())] = ff;
      return false;
    }
    const uint32_t id = n->get_id();
    if (id >= visited.size()) visited.resize(static_cast<size_t>(id) + 1, 0);
    if (visited[id]) return false;
    visited[id] = 1;
    return true;
  };
  if (!enter(node)) return;
  std::vector<NODE_FRAME> stack{{node, node->begin_fanin_edges()}};
  while (!stack.empty()) {
    NODE_FRAME& top = stack.back();
    if (top.it.at_end()) {
      stack.pop_back();
      continue;
    }
    TDB_NODE* src = source_of(*top.it);
    ++top.it;
    if (src && enter(src)) stack.push_back({src, src->begin_fanin_edges()});
  }
}

void PHOPT_TRACER::get_changed_req_flops(const std::map<int, int>& changed, std::map<int, CDB_ATOM_NODE*>& flops) {
  // Shared across all changed nodes, so overlapping cones are walked once. The flops map is added
  // to, not cleared.
  std::vector<char> visited(m_netlist->get_node_count(), 0);
  for (const auto& entry : changed) {
    // Only the keys, which are node ids, are used. A negative key becomes null and is reported as
    // an internal error, just like an id without a node.
    TDB_NODE* node = entry.first < 0 ? nullptr : m_netlist->get_node(static_cast<uint32_t>(entry.first));
    if (!node) PHOPT_INTERNAL_ERROR("node");
    // A clock input changes when the clock does, not what a register must meet.
    if (node->is_atom_input() && node->get_iterm()->is_used_as(DB_CLOCK)) continue;
    get_fanin_flops_recur(node, visited, flops);
  }
}
