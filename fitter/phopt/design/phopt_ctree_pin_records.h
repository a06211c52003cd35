// Change records of pin-level timing links: which input terminal a timing node stands for, and the
// port an input terminal is rotated to.
#pragma once

#include "phopt_ctree_change.h"

class CDB_ATOM_ITERM;
class TDB_NODE;

class PHOPT_CTREE_SET_ITERM_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_SET_ITERM_RECORD(TDB_NODE* node, CDB_ATOM_ITERM* new_iterm, CDB_ATOM_ITERM* old_iterm)
      : m_node(node), m_new(new_iterm), m_old(old_iterm) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  TDB_NODE* m_node;
  CDB_ATOM_ITERM* m_new;
  CDB_ATOM_ITERM* m_old;
};

class PHOPT_CTREE_SET_IPORT_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_SET_IPORT_RECORD(CDB_ATOM_ITERM* iterm, int old_port, int new_port)
      : m_iterm(iterm), m_old(old_port), m_new(new_port) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_ITERM* m_iterm;
  int m_old;
  int m_new;
};
