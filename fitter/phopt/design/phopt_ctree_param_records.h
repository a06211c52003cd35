// Change records of atom contents: LUT mask, input inversion, enumerated and boolean parameters,
// and re-annotation of an atom's edges.
#pragma once

#include <vector>

#include "phopt_ctree_change.h"
#include "phopt_tdb_4_delay.h"
#include "phopt_tdb_cell_delay.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_EDGE;
class TDB_NODE;

class PHOPT_CTREE_LUTMASK_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_LUTMASK_RECORD(CDB_ATOM_NODE* atom, unsigned long long old_mask, unsigned long long new_mask)
      : m_atom(atom), m_old(old_mask), m_new(new_mask), m_curr(new_mask) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  unsigned long long m_old, m_new, m_curr;
};

// Keeps no state flag: undo and redo both toggle the inversion bit.
class PHOPT_CTREE_INVERT_ITERM_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_INVERT_ITERM_RECORD(bool bit, CDB_ATOM_ITERM* iterm) : m_bit(bit), m_iterm(iterm) {}
  void undo() override { toggle(); }
  void redo() override { toggle(); }
  void show() override;

 private:
  void toggle();
  bool m_bit;
  CDB_ATOM_ITERM* m_iterm;
};

// An enumerated parameter that was unset before the change (had_old false) is unset again by undo.
class PHOPT_CTREE_SET_ENUM_DATA_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_SET_ENUM_DATA_RECORD(CDB_ATOM_NODE* atom, int param, bool had_old, int old_value, int new_value)
      : m_atom(atom), m_param(param), m_had_old(had_old), m_old(old_value), m_new(new_value) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  int m_param;
  bool m_had_old;
  int m_old, m_new;
};

// Made only when the value changes, so redo writes the opposite of the old value. A parameter that
// was unset before (its default read) is unset again by undo.
class PHOPT_CTREE_SET_BOOL_DATA_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_SET_BOOL_DATA_RECORD(CDB_ATOM_NODE* atom, bool old_value, int param, bool was_set)
      : m_atom(atom), m_old(old_value), m_param(param), m_was_set(was_set) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  bool m_old;
  int m_param;
  bool m_was_set;
};

class PHOPT_CTREE_ANNO_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_ANNO_RECORD(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm, bool in, bool out, bool undo_only)
      : m_atom(atom), m_oterm(oterm), m_in(in), m_out(out), m_undo(undo_only) {}
  void undo() override {
    if (m_undo) annotate();
  }
  void redo() override {
    if (!m_undo) annotate();
  }
  void show() override;

 private:
  void annotate();
  CDB_ATOM_NODE* m_atom;
  CDB_ATOM_OTERM* m_oterm;
  bool m_in, m_out, m_undo;
};

class PHOPT_CTREE_DELETE_SLM_DATA_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_DELETE_SLM_DATA_RECORD(CDB_ATOM_NODE* atom, std::vector<unsigned> data)
      : m_atom(atom), m_data(std::move(data)) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  std::vector<unsigned> m_data;  // host symbols of the deleted data
};

// Keeps the node's whole delta from before the change, so undo restores it exactly.
class PHOPT_CTREE_SET_ANNO_DELTA_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_SET_ANNO_DELTA_RECORD(TDB_NODE* node, const PHOPT_TDB_4_DELAY& old_delta, int new_first, int new_second)
      : m_node(node), m_old(old_delta), m_new_first(new_first), m_new_second(new_second) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  TDB_NODE* m_node;
  PHOPT_TDB_4_DELAY m_old;
  int m_new_first, m_new_second;
};

// A cell edge's eight cell delays before and after an annotation.
class PHOPT_CTREE_CELL_ANNO_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_CELL_ANNO_RECORD(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& new_delay,
                               const PHOPT_TDB_CELL_DELAY& old_delay)
      : m_edge(edge), m_new(new_delay), m_old(old_delay) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  TDB_EDGE* m_edge;
  PHOPT_TDB_CELL_DELAY m_new, m_old;
};
