/*
 * Builds, for an output terminal, the tree of routing hops that leads to its loads: a root for the
 * output, slots for the hops that is_tarv_gid accepts, and leaves for the input terminals.
 * create_route walks the hops of each load backward from the last one, linking nodes upward until
 * it meets the root or a slot that exists already. Slots and leaves are found through shared maps,
 * so paths over the same slot merge there.
 */
#include "phopt_re_manager.h"

#include <deque>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "tdb_re_hop_manager.h"

namespace {
constexpr unsigned ILLEGAL_GID = 4294967295u;

// A negative id from the hop manager becomes ILLEGAL_GID, which get_node(gid) refuses, so such a
// hop cannot become a slot.
unsigned hop_gid(const TDB_RE_HOP_MANAGER* hops, int hop) {
  const int64_t g = hops->get_hop_gid(hop);
  return g < 0 ? ILLEGAL_GID : static_cast<unsigned>(g);
}
}  // namespace

// Climbs the parent links and gives null when they end before a root, as for a leaf not linked
// yet.
const PHOPT_RE_SRC* PHOPT_RE_NODE::get_root() const {
  const PHOPT_RE_NODE* n = this;
  while (n && !n->is_root()) n = n->m_parent;
  return static_cast<const PHOPT_RE_SRC*>(n);
}

PHOPT_RE_SRC::PHOPT_RE_SRC(const TDB_RE_HOP_MANAGER* hops, CDB_ATOM_OTERM* oterm) : m_oterm(oterm) {
  m_gids.push_back(oterm->get_my_node()->get_location_index());
  for (int hop : hops->get_hop_list(oterm)) m_gids.push_back(hop_gid(hops, hop));
}

CDB_ATOM_OTERM* PHOPT_RE_SRC::get_oterm() const {
  if (!is_root()) PHOPT_INTERNAL_ERROR("is_root()");
  return m_oterm;
}

bool PHOPT_RE_SRC::has_gid(unsigned gid) const {
  for (unsigned g : m_gids)
    if (g == gid) return true;
  return false;
}

void PHOPT_RE_SRC::add_child(PHOPT_RE_NODE* node) {
  node->m_parent = this;
  m_children.push_back(node);
}

// A root takes its loads straight from the netlist. A slot gathers them breadth first from the
// leaves below it: with leaf A and a child slot holding leaf B it gives A, then B.
std::vector<CDB_ATOM_ITERM*> PHOPT_RE_SRC::get_iterms() const {
  std::vector<CDB_ATOM_ITERM*> out;
  if (is_root()) {
    for (CDB_ATOM_ITERM* t : m_oterm->fanout(CDB_TRAVERSE::LOCAL)) out.push_back(t);
    return out;
  }
  std::deque<const PHOPT_RE_NODE*> queue{this};
  while (!queue.empty()) {
    const PHOPT_RE_NODE* n = queue.front();
    queue.pop_front();
    if (n->is_leaf()) {
      out.push_back(static_cast<const PHOPT_RE_LEAF*>(n)->m_iterm);
      continue;
    }
    const auto* src = static_cast<const PHOPT_RE_SRC*>(n);
    for (const PHOPT_RE_NODE* c : src->m_children) queue.push_back(c);
  }
  return out;
}

void PHOPT_RE_MANAGER::create_route(CDB_ATOM_OTERM* oterm) {
  if (m_roots.count(oterm)) return;
  auto [it, inserted] = m_roots.try_emplace(oterm, m_hop_mgr, oterm);
  PHOPT_ASSERT(inserted);
  for (CDB_ATOM_ITERM* t : oterm->fanout(CDB_TRAVERSE::LOCAL)) create_route(t, it->second);
}

void PHOPT_RE_MANAGER::create_route(CDB_ATOM_ITERM* iterm, PHOPT_RE_SRC& root) {
  int h = m_hop_mgr->get_last_hop(iterm);
  bool created = false;
  PHOPT_RE_NODE* node = get_node(iterm, &created);
  if (!created) return;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  while (h != TDB_RE_HOP_MANAGER::NO_HOP) {
    const unsigned g = hop_gid(m_hop_mgr, h);
    if (root.has_gid(g)) break;
    if (design && design->is_tarv_gid(g)) {
      bool made = false;
      PHOPT_RE_SRC* s = get_node(g, &made);
      if (s->is_leaf()) PHOPT_INTERNAL_ERROR("!node->is_leaf()");
      if (node->m_parent != nullptr) PHOPT_INTERNAL_ERROR("parent == nullptr || m_parent == nullptr");
      s->add_child(node);
      node = s;
      // With two loads over slot S, the first links leaf A to S and S to the root; the second adds
      // leaf B to S and stops, since S already has its way up.
      if (!made) break;  // the rest of the path is built already
    }
    const int prev = m_hop_mgr->get_prev_hop(h);
    h = prev;
  }
  if (node->m_parent == nullptr && node != &root) {
    root.add_child(node);
    return;
  }
  // Reached when the walk joined an existing slot: that slot must lead to this same root, so one
  // slot cannot serve two outputs.
  if (node->get_root() != &root) PHOPT_INTERNAL_ERROR("parent->get_root() == src_node");
}

PHOPT_RE_NODE* PHOPT_RE_MANAGER::get_node(CDB_ATOM_ITERM* iterm, bool* created) {
  auto it = m_leaves.find(iterm);
  if (created) *created = it == m_leaves.end();
  if (it != m_leaves.end()) return it->second;
  PHOPT_RE_NODE* leaf = new PHOPT_RE_LEAF(iterm);
  m_leaves.emplace(iterm, leaf);
  return leaf;
}

PHOPT_RE_SRC* PHOPT_RE_MANAGER::get_node(unsigned gid, bool* created) {
  if (gid == ILLEGAL_GID) PHOPT_INTERNAL_ERROR("re_gid != DEV_ILLEGAL_GLOBAL_ID");
  auto it = m_slots.find(gid);
  if (created) *created = it == m_slots.end();
  if (it != m_slots.end()) return it->second;
  auto* slot = new PHOPT_RE_SRC(gid);
  m_slots.emplace(gid, slot);
  return slot;
}

PHOPT_RE_NODE* PHOPT_RE_MANAGER::find_leaf(const CDB_ATOM_ITERM* iterm) const {
  auto it = m_leaves.find(iterm);
  return it == m_leaves.end() ? nullptr : it->second;
}

const PHOPT_RE_SRC* PHOPT_RE_MANAGER::find_root(const CDB_ATOM_OTERM* oterm) const {
  auto it = m_roots.find(oterm);
  return it == m_roots.end() ? nullptr : &it->second;
}

// The maps own the slots and leaves, while the roots live by value in m_roots; pointers from the
// find functions must not be used after this.
void PHOPT_RE_MANAGER::clear() {
  for (auto& [gid, slot] : m_slots) delete slot;
  for (auto& [iterm, leaf] : m_leaves) delete leaf;
  m_slots.clear();
  m_leaves.clear();
  m_roots.clear();
}
