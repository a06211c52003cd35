// Walk over the loads of an output terminal. LOCAL walks its raw fanout list. HIERARCHICAL returns
// only leaf loads, depth first in fanout-list order: a load that is a hierarchy boundary terminal is
// replaced by the loads on the other side (skipped when the other side has none).
//
// The walk re-reads the fanout list at every step and remembers the load it stands on (compared,
// never read), so moving or disconnecting the current load, or loads before it, neither skips nor
// repeats the others; a walk whose output terminal's atom was deleted ends. A boundary whose
// partner does not point back is an internal error.
#pragma once

#include <algorithm>
#include <vector>

#include "cdb_atom_netlist.h"
#include "cdb_atom_oterm.h"
#include "msg_internal_error.h"

template <bool IS_CONST>
class CDB_ATOM_FANOUT_ITERATOR {
 public:
  struct POSITION {
    size_t it = 0;
    const CDB_ATOM_OTERM* oterm = nullptr;
    const CDB_ATOM_ITERM* at = nullptr;  // the load at it when the walk settled there
  };

  CDB_ATOM_FANOUT_ITERATOR() { CDB_ATOM_NETLIST::walk_opened(); }
  CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE mode) : m_mode(mode) {
    CDB_ATOM_NETLIST::walk_opened();
    m_current.oterm = oterm;
    m_current.it = 0;
    settle();
  }
  CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_FANOUT_ITERATOR& o)
      : m_current(o.m_current), m_stack(o.m_stack), m_mode(o.m_mode) {
    CDB_ATOM_NETLIST::walk_opened();
  }
  CDB_ATOM_FANOUT_ITERATOR& operator=(const CDB_ATOM_FANOUT_ITERATOR& o) {
    m_current = o.m_current;
    m_stack = o.m_stack;
    m_mode = o.m_mode;
    return *this;
  }
  ~CDB_ATOM_FANOUT_ITERATOR() { CDB_ATOM_NETLIST::walk_closed(); }

  bool at_end() const { return m_current.oterm == nullptr; }
  CDB_ATOM_ITERM* operator*() const { return at_end() ? nullptr : m_current.oterm->get_raw_fanout()[m_current.it]; }
  void incr() {
    if (at_end()) return;
    step(m_current);
    settle();
  }
  CDB_ATOM_FANOUT_ITERATOR& operator++() {
    incr();
    return *this;
  }
  bool operator==(const CDB_ATOM_FANOUT_ITERATOR& o) const {
    if (at_end() || o.at_end()) return at_end() == o.at_end();
    return m_current.oterm == o.m_current.oterm && m_current.it == o.m_current.it && m_stack.size() == o.m_stack.size();
  }
  bool operator!=(const CDB_ATOM_FANOUT_ITERATOR& o) const { return !(*this == o); }

 private:
  void end_walk() {
    m_current = POSITION{};
    m_stack.clear();
  }
  // Moves past the remembered load: where it now stands, or, when it left the list, to the entry
  // that took its place.
  static void step(POSITION& p) {
    const auto& list = p.oterm->get_raw_fanout();
    if (p.it < list.size() && list[p.it] == p.at) {
      ++p.it;
      return;
    }
    auto found = std::find(list.begin(), list.end(), p.at);
    if (found != list.end()) p.it = static_cast<size_t>(found - list.begin()) + 1;
  }
  void settle() {
    for (;;) {
      if (!m_current.oterm) return;
      if (m_current.oterm->get_my_node()->is_deleted()) return end_walk();
      const auto& list = m_current.oterm->get_raw_fanout();
      if (m_current.it >= list.size()) {
        if (m_stack.empty()) return end_walk();
        m_current = m_stack.back();
        m_stack.pop_back();
        if (!m_current.oterm || m_current.oterm->get_my_node()->is_deleted()) return end_walk();
        step(m_current);
        continue;
      }
      m_current.at = list[m_current.it];
      // Without boundary loads on this list every load is a leaf.
      if (m_mode == CDB_TRAVERSE::LOCAL || m_current.oterm->get_boundary_load_count() == 0) return;
      CDB_ATOM_ITERM* iterm = list[m_current.it];
      if (!iterm)
        MSG_INTERNAL_ERROR::report("iterm", "PHOPT", "cdb_atom_oterm_sys.h", __LINE__);
      CDB_ATOM_OTERM* other = cdb_hier_get_equivalent_oterm(iterm);
      if (!other) return;  // a leaf load
      if (cdb_hier_get_equivalent_iterm(other) != iterm)
        MSG_INTERNAL_ERROR::report("cdb_hier_get_equivalent_iterm(oterm) == iterm", "PHOPT", "cdb_atom_oterm_sys.h",
                                   __LINE__);
      if (other->has_fanout(CDB_TRAVERSE::LOCAL)) {
        m_stack.push_back(m_current);
        m_current.oterm = other;
        m_current.it = 0;
        if (other->get_raw_fanout().empty())
          MSG_INTERNAL_ERROR::report("m_current.it != m_current.oterm->end_raw_iterm_fanout()", "PHOPT",
                                     "cdb_atom_oterm_sys.h", __LINE__);
        continue;
      }
      ++m_current.it;  // boundary with nothing on the other side
    }
  }

  POSITION m_current;
  std::vector<POSITION> m_stack;
  CDB_TRAVERSE m_mode = CDB_TRAVERSE::LOCAL;
};

class CDB_ATOM_FANOUT_RANGE {
 public:
  using iterator = CDB_ATOM_FANOUT_ITERATOR<false>;
  CDB_ATOM_FANOUT_RANGE(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE mode) : m_begin(oterm, mode) {}
  iterator begin() const { return m_begin; }
  iterator end() const { return iterator(); }

 private:
  iterator m_begin;
};

inline CDB_ATOM_FANOUT_RANGE CDB_ATOM_OTERM::fanout(CDB_TRAVERSE mode) const { return CDB_ATOM_FANOUT_RANGE(this, mode); }
