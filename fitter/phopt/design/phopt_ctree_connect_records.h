// Change records of connections: connect and disconnect, re-sourcing a list of loads, moving all
// loads of a driver, duplicating a driver with some of its loads, and input rolling.
#pragma once

#include <vector>

#include "amm_callback_interface.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu_connection.h"
#include "phopt_ctree_change.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_NODE;

class PHOPT_CTREE_CONNECT_RECORD : public PHOPT_CTREE_CHANGE, public AMM_CALLBACK_INTERFACE {
 public:
  // Internal error "bcnct.iterm != nullptr" without a load terminal. On a place-fixup recompile the
  // record keeps the driver and registers as atom observer; a committed connect then vetoes route
  // preservation of the driver's atom.
  PHOPT_CTREE_CONNECT_RECORD(const PHOPT_AMU_CONNECTION& bcnct, bool refresh, bool is_connect);
  ~PHOPT_CTREE_CONNECT_RECORD() noexcept(false) override;
  void undo() override;
  void redo() override;
  void show() override;
  void delete_atom_callback(CDB_ATOM_NODE* atom) override;

 private:
  void make(bool connect);

  bool m_refresh;
  bool m_is_connect;
  bool m_observing = false;
  CDB_ATOM_OTERM* m_driver_oterm = nullptr;
  int m_state;  // 0 connected, 1 disconnected
  int m_op;     // 1 connect, 0 disconnect
  PHOPT_AMU_CONNECTION m_conn;
 public:
  // The driver's fanout before a disconnection, given back when the undo reconnects.
  void set_driver_fanout(std::vector<CDB_ATOM_ITERM*> fanout) { m_driver_fanout = std::move(fanout); }

 private:
  std::vector<CDB_ATOM_ITERM*> m_driver_fanout;
};

class PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD(const std::vector<CDB_ATOM_ITERM*>& iterms, std::vector<TDB_NODE*> old_nodes,
                                       CDB_ATOM_OTERM* new_driver, CDB_ATOM_OTERM* old_driver)
      : m_iterms(iterms), m_old_nodes(std::move(old_nodes)), m_new(new_driver), m_old(old_driver), m_curr(new_driver) {
    if (old_driver) m_old_fanout = old_driver->get_raw_fanout();
  }
  void undo() override;
  void redo() override;
  void show() override;

 private:
  std::vector<CDB_ATOM_ITERM*> m_iterms;
  std::vector<TDB_NODE*> m_old_nodes;
  CDB_ATOM_OTERM* m_new;
  CDB_ATOM_OTERM* m_old;
  CDB_ATOM_OTERM* m_curr;
  // The old driver's fanout before the change, given back on undo.
  std::vector<CDB_ATOM_ITERM*> m_old_fanout;
};

class PHOPT_CTREE_DUP_OTERM_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_DUP_OTERM_RECORD(CDB_ATOM_OTERM* oterm, CDB_ATOM_OTERM* dup, const std::vector<CDB_ATOM_ITERM*>& loads)
      : m_oterm(oterm), m_dup(dup), m_loads(loads) {}
  // Applied: vetoes fan-in route preservation of the duplicate on a place-fixup recompile;
  // undone: deletes the duplicate.
  ~PHOPT_CTREE_DUP_OTERM_RECORD() noexcept(false) override;
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_OTERM* m_oterm;
  CDB_ATOM_OTERM* m_dup;
  std::vector<CDB_ATOM_ITERM*> m_loads;
  bool m_applied = true;
};

// Keeps the loads that were moved, so that undo moves back only those and a target that already
// had loads keeps them.
class PHOPT_CTREE_MOVE_ALL_LOADS_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_MOVE_ALL_LOADS_RECORD(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to, std::vector<CDB_ATOM_ITERM*> loads)
      : m_from(from), m_to(to), m_loads(std::move(loads)) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_OTERM* m_from;
  CDB_ATOM_OTERM* m_to;
  std::vector<CDB_ATOM_ITERM*> m_loads;
};

class PHOPT_CTREE_ROLL_CONNECT_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_ROLL_CONNECT_RECORD(CDB_ATOM_OTERM* new_src, CDB_ATOM_OTERM* old_src, int new_bp, int old_bp,
                                  CDB_ATOM_ITERM* iterm, bool new_flag, bool old_flag, bool set_flag, int verbose)
      : m_new_src(new_src),
        m_old_src(old_src),
        m_new_bp(new_bp),
        m_old_bp(old_bp),
        m_iterm(iterm),
        m_new_flag(new_flag),
        m_old_flag(old_flag),
        m_set_flag(set_flag),
        m_verbose(verbose) {}
  // Applied, on a place-fixup recompile: routing preservation is vetoed at the terminal's atom's
  // location when the host lists it as a candidate.
  ~PHOPT_CTREE_ROLL_CONNECT_RECORD() noexcept(false) override;
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_OTERM* m_new_src;
  CDB_ATOM_OTERM* m_old_src;
  int m_new_bp, m_old_bp;
  CDB_ATOM_ITERM* m_iterm;
  bool m_new_flag, m_old_flag, m_set_flag;
  bool m_applied = true;
  int m_verbose;
};
