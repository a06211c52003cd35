// Walk over the atoms of an atom netlist. LOCAL walks one atom list in order. HIERARCHICAL yields,
// depth first and in list order at every level, the leaf atoms of child netlists in place of their
// black boxes, a black box whose child netlist is missing or empty, and the top level's boundary
// atoms; boundary atoms inside child netlists are skipped. Holes left by deleted atoms are skipped.
#pragma once

#include <utility>
#include <vector>

#include "cdb_atom_netlist.h"
#include "msg_internal_error.h"

template <bool IS_CONST>
class CDB_ATOM_ITERATOR {
 public:
  struct POSITION {
    size_t it = 0;
    CDB_ATOM_NETLIST* netlist = nullptr;
  };

  CDB_ATOM_ITERATOR() { CDB_ATOM_NETLIST::walk_opened(); }
  CDB_ATOM_ITERATOR(CDB_ATOM_NETLIST* netlist, size_t pos, CDB_TRAVERSE mode) : m_mode(mode) {
    CDB_ATOM_NETLIST::walk_opened();
    m_current.it = pos;
    m_current.netlist = netlist;
  }
  CDB_ATOM_ITERATOR(const CDB_ATOM_ITERATOR& o) : m_current(o.m_current), m_stack(o.m_stack), m_mode(o.m_mode) {
    CDB_ATOM_NETLIST::walk_opened();
  }
  CDB_ATOM_ITERATOR& operator=(const CDB_ATOM_ITERATOR& o) {
    m_current = o.m_current;
    m_stack = o.m_stack;
    m_mode = o.m_mode;
    return *this;
  }
  ~CDB_ATOM_ITERATOR() { CDB_ATOM_NETLIST::walk_closed(); }

  CDB_ATOM_NODE* operator*() const {
    if (at_end()) return nullptr;
    return m_current.netlist->get_atom_list_entry(m_current.it);
  }
  CDB_ATOM_ITERATOR& operator++() {
    if (at_end()) return *this;
    ++m_current.it;
    validate();
    return *this;
  }
  bool at_end() const {
    return !m_current.netlist || (m_stack.empty() && m_current.it >= end_of(m_current.netlist));
  }
  // Two iterators at the end are equal; otherwise they must stand at the same place.
  bool operator==(const CDB_ATOM_ITERATOR& o) const {
    if (at_end() || o.at_end()) return at_end() == o.at_end();
    return m_current.netlist == o.m_current.netlist && m_current.it == o.m_current.it &&
           m_stack.size() == o.m_stack.size();
  }
  bool operator!=(const CDB_ATOM_ITERATOR& o) const { return !(*this == o); }

  // Settles the iterator on the next atom to visit.
  void validate() {
    if (!m_current.netlist) return;
    if (m_mode == CDB_TRAVERSE::LOCAL) {
      while (m_current.it < end_of(m_current.netlist) && !entry()) ++m_current.it;
      return;
    }
    enter();
    for (;;) {
      if (m_current.it >= end_of(m_current.netlist)) {
        if (m_stack.empty()) return;
        pop();
        skip();  // past the black box we came back to
        continue;
      }
      CDB_ATOM_NODE* atom = entry();
      if (!atom) {  // hole of a deleted atom
        skip();
        continue;
      }
      if (atom->get_basic_type() == CDB_BASIC_BLACK_BOX) {
        if (!has_leaves(atom)) return;  // missing or empty child: the box is visited
        skip();                         // met again after returning from its child
        continue;
      }
      if (atom->get_basic_type() == CDB_BASIC_BOUNDARY && !m_stack.empty()) {
        skip();
        continue;
      }
      return;
    }
  }

  CDB_TRAVERSE get_mode() const { return m_mode; }
  size_t get_depth() const { return m_stack.size(); }

 private:
  static size_t end_of(const CDB_ATOM_NETLIST* n) { return n->get_atom_list_size(); }
  CDB_ATOM_NODE* entry() const { return m_current.netlist->get_atom_list_entry(m_current.it); }
  static bool has_leaves(const CDB_ATOM_NODE* box) {
    return box->get_child_netlist() && !box->get_child_netlist()->empty();
  }
  void skip() {
    ++m_current.it;
    enter();
  }
  void enter() {
    while (m_current.it < end_of(m_current.netlist)) {
      CDB_ATOM_NODE* atom = entry();
      if (!atom || atom->get_basic_type() != CDB_BASIC_BLACK_BOX || !has_leaves(atom)) return;
      m_stack.push_back(m_current);
      m_current.netlist = atom->get_child_netlist();
      m_current.it = 0;
    }
  }
  void pop() {
    if (m_current.it < end_of(m_current.netlist))
      MSG_INTERNAL_ERROR::report("m_current.it == get_atom_iterator_end(m_current.netlist)", "PHOPT",
                                 "cdb_atom_netlist_sys.h", __LINE__);
    if (m_stack.empty())
      MSG_INTERNAL_ERROR::report("!m_stack.empty()", "PHOPT", "cdb_atom_netlist_sys.h", __LINE__);
    m_current = m_stack.back();
    m_stack.pop_back();
    if (m_current.it >= end_of(m_current.netlist))
      MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "PHOPT",
                                 "cdb_atom_netlist_sys.h", __LINE__);
  }

  POSITION m_current;
  std::vector<POSITION> m_stack;
  CDB_TRAVERSE m_mode = CDB_TRAVERSE::LOCAL;
};

class CDB_ATOM_RANGE {
 public:
  using iterator = CDB_ATOM_ITERATOR<false>;
  CDB_ATOM_RANGE(CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE mode) : m_begin(netlist, 0, mode) { m_begin.validate(); }
  iterator begin() const { return m_begin; }
  // The end compares equal to any iterator at the end, also after atoms were appended.
  iterator end() const { return iterator(); }

 private:
  iterator m_begin;
};

inline CDB_ATOM_RANGE CDB_ATOM_NETLIST::nodes(CDB_TRAVERSE mode) { return CDB_ATOM_RANGE(this, mode); }
