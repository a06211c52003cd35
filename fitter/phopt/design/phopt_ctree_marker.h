// A remembered state of the change tree. Markers are numbered 1, 2, 3, ... from the first marker
// taken after a commit; the tree owns them and deletes them in free_marker.
#pragma once

class PHOPT_CTREE_NODE;

class PHOPT_CTREE_MARKER {
 public:
  PHOPT_CTREE_MARKER(PHOPT_CTREE_NODE* node, int id) : m_node(node), m_id(id) {}
  PHOPT_CTREE_MARKER(const PHOPT_CTREE_MARKER&) = delete;
  PHOPT_CTREE_MARKER& operator=(const PHOPT_CTREE_MARKER&) = delete;

  PHOPT_CTREE_NODE* get_node() const { return m_node; }
  int get_id() const { return m_id; }

  PHOPT_CTREE_NODE* m_node;
  int m_id;
};
