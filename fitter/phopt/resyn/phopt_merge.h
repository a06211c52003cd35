// Folds a driver LUT into the only LUT it feeds: when the composed function still fits the LUT
// size, one new LUT "MERGE", modelled on the sink, replaces both. Every edit goes through the
// editing singleton, so a change-tree marker taken by the caller undoes the fold. One object serves
// one fold: its variable table keeps the variables of that fold.
#pragma once

#include "bdd_kbdd_mgr.h"
#include "phopt_vars.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;

class PHOPT_MERGE {
 public:
  PHOPT_MERGE();
  ~PHOPT_MERGE();
  PHOPT_MERGE(const PHOPT_MERGE&) = delete;
  PHOPT_MERGE& operator=(const PHOPT_MERGE&) = delete;

  // Both combinational LUT cells of one partition; every output of the driver with fanout feeds
  // exactly one load, an input of the sink (the last such output decides); neither atom drives
  // anything through an output other than its LUT output. Writes the sink's input that the driver
  // feeds to out (when given).
  bool is_valid(CDB_ATOM_NODE* sink, CDB_ATOM_NODE* driver, CDB_ATOM_ITERM** out) const;
  // The new LUT, or null with the netlist untouched (not valid, or the composed function depends on
  // more variables than a LUT has inputs).
  CDB_ATOM_NODE* merge(CDB_ATOM_NODE* sink, CDB_ATOM_NODE* driver);

 private:
  BDD_KBDD_MGR* m_mgr;
  PHOPT_VARS* m_vars;
};
