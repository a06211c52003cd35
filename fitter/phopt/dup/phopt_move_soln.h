// MOVE and HALF-ALE MOVE solution: moves the driver's atom, and its register-packed partner with it,
// to the chosen location and LAB. An accepted move puts both atoms on the engine's bump blacklist,
// so LAB legalisation does not bump them out again.
#pragma once

#include <memory>

#include "phopt_apply_soln.h"

class PHOPT_LOC_EVAL;
struct PHOPT_LOC_SOLN;

class PHOPT_MOVE_SOLN : public PHOPT_APPLY_SOLN {
 public:
  // The evaluator is copied only with check and without partner.
  PHOPT_MOVE_SOLN(CDB_ATOM_OTERM* oterm, CDB_ATOM_OTERM* partner, const PHOPT_LOC_SOLN& loc,
                  const PHOPT_LOC_EVAL* evaluator, bool check);
  ~PHOPT_MOVE_SOLN() override;

  const char* name() override { return m_partner ? "HALF-ALE MOVE" : "MOVE"; }
  int lab_to_legalize() override { return m_cluster; }
  int get_margin() override { return m_margin; }
  bool implement() override;
  void commit() override;

  CDB_ATOM_OTERM* get_partner() const { return m_partner; }

 private:
  CDB_ATOM_OTERM* m_move_oterm;
  CDB_ATOM_OTERM* m_partner;
  std::unique_ptr<PHOPT_LOC_EVAL> m_evaluator;
  int m_margin;
  int m_cluster;
  int m_x, m_y;
};
