// Change records of atom creation and deletion and of input-terminal deletion. Both park the
// netlist object while the change may still be taken back and finish the work in the destructor:
// a committed deletion or a discarded creation deletes the atom; a committed terminal deletion
// deletes the terminal.
#pragma once

#include "amm_callback_interface.h"
#include "phopt_ctree_change.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;

class PHOPT_CTREE_ATOM_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // state 1: the atom counts as deleted; kind 1: the change created it, 0: deleted it.
  PHOPT_CTREE_ATOM_RECORD(CDB_ATOM_NODE* atom, int state, int kind) : m_atom(atom), m_state(state), m_kind(kind) {}
  ~PHOPT_CTREE_ATOM_RECORD() noexcept(false) override;
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  int m_state;
  int m_kind;
};

class PHOPT_CTREE_DELETE_ITERM_RECORD : public PHOPT_CTREE_CHANGE, public AMM_CALLBACK_INTERFACE {
 public:
  static constexpr int DISCONNECT = 1;
  // Registers as atom observer, so the host deleting the terminal's atom makes it forget both.
  explicit PHOPT_CTREE_DELETE_ITERM_RECORD(CDB_ATOM_ITERM* iterm);
  ~PHOPT_CTREE_DELETE_ITERM_RECORD() noexcept(false) override;
  void undo() override { m_state = 0; }
  void redo() override { m_state = DISCONNECT; }
  void show() override;
  void delete_atom_callback(CDB_ATOM_NODE* atom) override;

 private:
  int m_state = DISCONNECT;
  CDB_ATOM_ITERM* m_iterm;
  CDB_ATOM_NODE* m_atom;
};
