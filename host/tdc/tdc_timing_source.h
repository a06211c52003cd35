// What the incremental timer stands on: the timing netlist, the constraints, and the translation
// of atom-netlist edits into timing-netlist edits. The timer forwards every edit notice here; the
// netlist's events then tell the analysis what to re-time. One implementation builds timing from
// the atom netlist; tests may supply their own.
#pragma once

#include <cstdint>

#include "tdb_netlist.h"
#include "tdc_timing_constraints.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class TDC_TIMING_SOURCE {
 public:
  virtual ~TDC_TIMING_SOURCE() = default;
  virtual TDB_NETLIST* get_tdb_netlist() = 0;
  virtual const TDC_TIMING_CONSTRAINTS* get_constraints() = 0;
  // The atom of a timing cell (changed flip-flops are reported as atoms); null when unknown.
  virtual CDB_ATOM_NODE* get_atom(uint32_t atom_id) = 0;

  // The timing node of an atom terminal; null when it has none.
  virtual TDB_NODE* get_node(const CDB_ATOM_ITERM*) const { return nullptr; }
  virtual TDB_NODE* get_node(const CDB_ATOM_OTERM*) const { return nullptr; }

  // Edit notices. Connect and move are idempotent: afterwards the load's node has exactly one
  // interconnect fanin edge, from the driver.
  virtual void connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) = 0;
  virtual void connect(TDB_NODE* driver, CDB_ATOM_ITERM* load) = 0;
  virtual void disconnect(CDB_ATOM_ITERM* load) = 0;
  virtual void move_load(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) = 0;
  // The copy's timing node drives like the original (cell edges and delays copied).
  virtual void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) = 0;
  virtual void delete_atom(CDB_ATOM_NODE* atom) = 0;
  virtual void delete_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm) = 0;
  virtual void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) = 0;
};
