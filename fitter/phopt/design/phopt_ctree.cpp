#include "phopt_ctree.h"

#include <algorithm>

#include "msg_internal_error.h"
#include "phopt_msg.h"

namespace {

[[noreturn]] void ierr(const char* text, int line) {
  MSG_INTERNAL_ERROR::report(text, "PHOPT", "phopt_ctree.cpp", line);
}

}  // namespace

PHOPT_CTREE::PHOPT_CTREE() : m_curr(nullptr), m_num_nodes(0), m_next_id(0) {
  PHOPT_CTREE_NODE* root = alloc_node(nullptr, nullptr);
  m_curr = root;
  root->m_refs = 1;
}

PHOPT_CTREE::~PHOPT_CTREE() noexcept(false) {
  if (!is_empty()) {
    for (PHOPT_CTREE_MARKER* m : m_markers) {
      --m->m_node->m_refs;
      delete m;
    }
    m_markers.clear();
    if (m_num_nodes == 1) {
      delete m_curr;
      m_curr = nullptr;
      m_num_nodes = 0;
    }
    ierr("is_empty()", __LINE__);
  }
  m_curr->m_refs = 0;
  free_node(m_curr);
}

bool PHOPT_CTREE::is_empty() const {
  return m_num_nodes == 1 && m_markers.empty() && m_curr->m_parent == nullptr && m_curr->m_child == nullptr;
}

bool PHOPT_CTREE::is_open_marker(const PHOPT_CTREE_MARKER* marker) const {
  return marker != nullptr && std::find(m_markers.begin(), m_markers.end(), marker) != m_markers.end();
}

int PHOPT_CTREE::is_marker(const PHOPT_CTREE_NODE* node) const {
  for (const PHOPT_CTREE_MARKER* m : m_markers)
    if (m->m_node == node) return m->m_id;
  return 0;
}

bool PHOPT_CTREE::is_impl(const PHOPT_CTREE_NODE* node) const { return node->m_child != nullptr || node == m_curr; }

PHOPT_CTREE_NODE* PHOPT_CTREE::alloc_node(PHOPT_CTREE_CHANGE* change, PHOPT_CTREE_NODE* parent) {
  auto* node = new PHOPT_CTREE_NODE(change, parent);
  if (parent != nullptr) {
    ++parent->m_refs;
    parent->m_child = node;
  }
  ++m_num_nodes;
  return node;
}

void PHOPT_CTREE::free_node(PHOPT_CTREE_NODE* node) {
  if (!node->noref()) ierr("node->noref()", __LINE__);
  PHOPT_CTREE_NODE* parent = node->m_parent;
  PHOPT_CTREE_CHANGE* change = node->m_change;
  node->m_change = nullptr;
  if (parent != nullptr) {
    --parent->m_refs;
    if (parent->m_child == node) parent->m_child = nullptr;
  }
  --m_num_nodes;
  delete node;
  // The record goes last: its destructor may report an internal error, and the tree must already be
  // consistent by then.
  delete change;
}

void PHOPT_CTREE::set_curr_node(PHOPT_CTREE_NODE* node, bool free_old) {
  PHOPT_CTREE_NODE* old = m_curr;
  ++node->m_refs;
  m_curr = node;
  --old->m_refs;
  if (free_old) free_node(old);
}

PHOPT_CTREE_MARKER* PHOPT_CTREE::get_marker() {
  ++m_next_id;
  auto* marker = new PHOPT_CTREE_MARKER(m_curr, static_cast<int>(m_next_id));
  ++m_curr->m_refs;
  m_markers.push_back(marker);
  return marker;
}

void PHOPT_CTREE::push_change(PHOPT_CTREE_CHANGE* change) {
  if (change == nullptr) return;
  if (m_markers.empty()) {
    delete change;
    return;
  }
  PHOPT_CTREE_NODE* node = alloc_node(change, m_curr);
  set_curr_node(node, false);
}

void PHOPT_CTREE::goto_marker(PHOPT_CTREE_MARKER* marker) {
  if (!is_open_marker(marker)) ierr("is_open_marker(marker)", __LINE__);
  PHOPT_CTREE_NODE* target = marker->m_node;
  PHOPT_CTREE_NODE* ancestor = nullptr;
  PHOPT_CTREE_NODE* redo_first = nullptr;
  if (target->m_child != nullptr) {
    // The target lies on the applied path above the current node: undo only.
    ancestor = target;
  } else if (target == m_curr) {
    return;
  } else {
    // Climb from the target to the applied path, linking the branch for the redo walk.
    PHOPT_CTREE_NODE* below = target;
    PHOPT_CTREE_NODE* up = target->m_parent;
    while (up->m_child == nullptr && up != m_curr) {
      up->m_child = below;
      below = up;
      up = up->m_parent;
    }
    ancestor = up;
    redo_first = below;
  }
  // Undo from the current node up to the common ancestor; undone nodes nobody can reach are freed.
  while (m_curr != ancestor) {
    PHOPT_CTREE_NODE* node = m_curr;
    if (node->m_change != nullptr) node->m_change->take_back();
    PHOPT_CTREE_NODE* parent = node->m_parent;
    parent->m_child = nullptr;
    set_curr_node(parent, false);
    if (node->noref() && node->m_child == nullptr) free_node(node);
  }
  // Redo down the linked branch to the target.
  ancestor->m_child = redo_first;
  for (PHOPT_CTREE_NODE* node = redo_first; node != nullptr; node = node->m_child) {
    if (node->m_change != nullptr) node->m_change->redo();
    set_curr_node(node, false);
  }
}

void PHOPT_CTREE::free_marker(PHOPT_CTREE_MARKER* marker) {
  if (!is_open_marker(marker)) ierr("is_open_marker(marker)", __LINE__);
  PHOPT_CTREE_NODE* node = marker->m_node;
  --node->m_refs;
  m_markers.erase(std::remove(m_markers.begin(), m_markers.end(), marker), m_markers.end());
  delete marker;
  // Release the branch nobody can reach any more (discarded in whatever state it is in).
  while (node != nullptr && node->noref() && node->m_child == nullptr) {
    PHOPT_CTREE_NODE* parent = node->m_parent;
    free_node(node);
    node = parent;
  }
  if (!m_markers.empty()) return;
  // Last marker: commit the applied path, newest record first.
  m_next_id = 0;
  while (m_curr->m_parent != nullptr) set_curr_node(m_curr->m_parent, true);
}

void PHOPT_CTREE::abandon_to_marker(PHOPT_CTREE_MARKER* marker) {
  goto_marker(marker);
  // Newer markers first, so the last one freed is this one (which commits only when no older
  // marker is open).
  while (m_markers.back() != marker) free_marker(m_markers.back());
  free_marker(marker);
}

void PHOPT_CTREE::show_path(PHOPT_CTREE_NODE* node) {
  std::vector<PHOPT_CTREE_NODE*> path;
  for (PHOPT_CTREE_NODE* n = node; n != nullptr; n = n->m_parent) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    PHOPT_CTREE_NODE* n = *it;
    if (n->m_parent == nullptr)
      phopt_msg_debug("root");
    else if (n->m_change != nullptr)
      n->m_change->show();
    int id = is_marker(n);
    if (id > 0) phopt_msg_debug("  (marker %d)", id);
    if (n == m_curr) phopt_msg_debug("  (you are here)");
  }
}

void PHOPT_CTREE::show_tree() {
  for (PHOPT_CTREE_MARKER* m : m_markers) show_path(m->m_node);
  if (is_marker(m_curr) == 0) show_path(m_curr);
}
