// The change tree: the undo/redo memory of the optimiser's trial edits. While at least one marker is
// open, every pushed change record hangs below the current node and the tree keeps every state a
// marker can still reach; goto_marker moves the design between those states by undoing and redoing
// records; freeing the last marker commits the applied path (records deleted newest first in their
// applied state). Without an open marker a pushed record is deleted at once (its commit work runs).
// Only the phase's thread uses the tree.
#pragma once

#include <vector>

#include "phopt_ctree_change.h"
#include "phopt_ctree_marker.h"
#include "phopt_ctree_node.h"

class PHOPT_CTREE {
 public:
  PHOPT_CTREE();
  // Internal error "is_empty()" unless every marker has been freed; markers, and the root when it
  // is the only node, are released first (nothing of a record runs).
  ~PHOPT_CTREE() noexcept(false);
  PHOPT_CTREE(const PHOPT_CTREE&) = delete;
  PHOPT_CTREE& operator=(const PHOPT_CTREE&) = delete;

  PHOPT_CTREE_MARKER* get_marker();
  // Both check that the marker is open in this tree (internal error "is_open_marker(marker)"), so a
  // freed marker is never used again.
  void goto_marker(PHOPT_CTREE_MARKER* marker);
  void free_marker(PHOPT_CTREE_MARKER* marker);
  // Takes the design back to the open marker's state and frees it with every marker opened after it:
  // what happened since the marker is discarded. Used when an exception leaves a trial.
  void abandon_to_marker(PHOPT_CTREE_MARKER* marker);
  // Takes ownership of the record.
  void push_change(PHOPT_CTREE_CHANGE* change);

  bool is_empty() const;
  bool has_markers() const { return !m_markers.empty(); }
  bool is_open_marker(const PHOPT_CTREE_MARKER* marker) const;
  int is_marker(const PHOPT_CTREE_NODE* node) const;
  bool is_impl(const PHOPT_CTREE_NODE* node) const;
  int get_num_nodes() const { return m_num_nodes; }
  const std::vector<PHOPT_CTREE_MARKER*>& get_markers() const { return m_markers; }
  const PHOPT_CTREE_NODE* get_curr_node() const { return m_curr; }

  void show_path(PHOPT_CTREE_NODE* node);
  void show_tree();

 private:
  PHOPT_CTREE_NODE* alloc_node(PHOPT_CTREE_CHANGE* change, PHOPT_CTREE_NODE* parent);
  void free_node(PHOPT_CTREE_NODE* node);
  void set_curr_node(PHOPT_CTREE_NODE* node, bool free_old);

  std::vector<PHOPT_CTREE_MARKER*> m_markers;  // open markers, in creation order
  PHOPT_CTREE_NODE* m_curr;
  int m_num_nodes;
  unsigned m_next_id;
};
