// One candidate edit of the apply engine. The engine copies the driver's terminals into the
// solution, names itself as the engine that asked for it and records the LAB the driver's atom
// occupied when the solution was made; it owns every solution from generation on and deletes each
// after the trial sweep it belonged to, tried or not.
//
// What an implementation delivers: implement makes every netlist change through the tracked
// operations of the editing singleton, so that going back to the trial's marker undoes all of it,
// and returns false when the edit failed; lab_to_legalize names the LAB the edit may have made
// illegal (-1: none to legalise); get_aux_legalize_labs (asked after implement) the other LABs it
// changed, which must be legal afterwards; commit finalises an accepted edit and runs at most once,
// before the trial's marker is freed; the destructor runs after the marker was freed or gone back to.
#pragma once

#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class PHOPT_APPLY;

class PHOPT_APPLY_SOLN {
 public:
  PHOPT_APPLY_SOLN() = default;
  PHOPT_APPLY_SOLN(const PHOPT_APPLY_SOLN&) = delete;
  PHOPT_APPLY_SOLN& operator=(const PHOPT_APPLY_SOLN&) = delete;

  // A solution named exactly "ROLL" is quiet: no trial lines, not counted as a trial.
  virtual const char* name() = 0;
  virtual int lab_to_legalize() { return -1; }
  // Change in atom count that the edit brings.
  virtual int get_area() { return 0; }
  // Margin the solution predicts for its driver after the edit.
  virtual int get_margin() { return 0; }
  // Not used by the engine.
  virtual int get_rank() { return 0; }
  virtual std::vector<int> get_aux_legalize_labs() { return {}; }
  virtual bool implement() = 0;
  virtual void commit() {}
  virtual ~PHOPT_APPLY_SOLN() = default;

  CDB_ATOM_OTERM* m_oterm = nullptr;
  CDB_ATOM_ITERM* m_iterm = nullptr;
  PHOPT_APPLY* m_apply = nullptr;
  int m_orig_lab = -1;  // LAB of the driver's atom when the solution was made
};

// Order of batch sweeps and of single-driver trials: larger margin first, then smaller area, then
// the smaller id of the driver's atom.
bool phopt_cmp_solns(PHOPT_APPLY_SOLN* a, PHOPT_APPLY_SOLN* b);
