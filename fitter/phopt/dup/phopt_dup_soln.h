// DUP and RDUP solution: copies the driver's atom, gives the copy the chosen loads and places it at
// the chosen location and LAB. The LABs of the moved loads get a new driver, so they must stay
// legal. With "phopt_verify_write_verilog" it writes before and after files, which a rejected
// duplication removes again.
#pragma once

#include <memory>
#include <vector>

#include "phopt_apply_soln.h"

class CDB_ATOM_NODE;
class PHOPT_LOC_EVAL;
class PHOPT_VERILOG;
struct PHOPT_LOC_SOLN;

class PHOPT_DUP_SOLN : public PHOPT_APPLY_SOLN {
 public:
  // Internal error "!m_loads.empty()" without loads. With check the evaluator is copied for the
  // debug comparison after implementation.
  PHOPT_DUP_SOLN(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads, const PHOPT_LOC_SOLN& loc,
                 const PHOPT_LOC_EVAL* evaluator, bool check, bool rdup);
  ~PHOPT_DUP_SOLN() override;

  const char* name() override { return m_rdup ? "RDUP" : "DUP"; }
  int lab_to_legalize() override { return m_cluster; }
  int get_area() override { return 1; }
  int get_margin() override { return m_margin; }
  std::vector<int> get_aux_legalize_labs() override;
  bool implement() override;
  void commit() override { m_committed = true; }

  // Re-packs the atom's partner flip-flop within its own LAB; undone when it does not fit.
  void move_partner(CDB_ATOM_NODE* atom);

  const std::vector<CDB_ATOM_ITERM*>& get_loads() const { return m_loads; }
  CDB_ATOM_OTERM* get_copy() const { return m_copy; }

 private:
  CDB_ATOM_OTERM* m_dup_oterm;
  std::unique_ptr<PHOPT_LOC_EVAL> m_evaluator;
  PHOPT_VERILOG* m_writer = nullptr;
  std::vector<CDB_ATOM_ITERM*> m_loads;
  int m_margin;
  bool m_rdup;
  bool m_committed = false;
  int m_cluster;
  int m_x, m_y;
  CDB_ATOM_OTERM* m_copy = nullptr;  // the copy's output once implemented
};
