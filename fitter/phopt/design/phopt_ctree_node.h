// One state of the change tree: the record whose change leads from the parent's state to this one.
#pragma once

class PHOPT_CTREE_CHANGE;

class PHOPT_CTREE_NODE {
 public:
  PHOPT_CTREE_NODE(PHOPT_CTREE_CHANGE* change, PHOPT_CTREE_NODE* parent) : m_change(change), m_parent(parent) {}
  PHOPT_CTREE_NODE(const PHOPT_CTREE_NODE&) = delete;
  PHOPT_CTREE_NODE& operator=(const PHOPT_CTREE_NODE&) = delete;

  bool noref() const { return m_refs == 0; }

  PHOPT_CTREE_CHANGE* m_change;         // owned; null only in the root
  PHOPT_CTREE_NODE* m_parent;           // null for the root
  PHOPT_CTREE_NODE* m_child = nullptr;  // next node on the applied path, else null
  int m_refs = 0;                       // current + children + markers standing here
};
