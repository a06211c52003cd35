// A placed design for the shift-register pass: the family, settings and option 464 set, a builder
// for register chains, and the phase's design model, editing singleton and a project folder in a
// fresh temporary directory once start() is called.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdb_test_builder.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_shiftreg.h"
#include "tdb_netlist.h"
#include "test_support.h"

class SR_DESIGN {
 public:
  explicit SR_DESIGN(int family = 25, std::vector<std::pair<const char*, const char*>> settings = {});
  ~SR_DESIGN();

  CDB_TEST_BUILDER& b() { return *m_builder; }
  CDB_ATOM_NODE* clk() const { return m_clk; }
  // A chain of registers name0 .. name<n-1> from src (the first register's data), each placed at
  // (x0 + i, y); the last one's output drives the output pin "<name>_o" unless no_output.
  std::vector<CDB_ATOM_NODE*> chain(const std::string& name, int n, CDB_ATOM_OTERM* src, int x0 = 0, int y = 0,
                                    CDB_ATOM_OTERM* ena = nullptr, bool no_output = false);
  // Installs the netlist in the fitter environment and, unless a whole phase is to run, brings up
  // the phase's singletons.
  void start(bool singletons = true);
  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }
  CDB_ATOM_NODE* atom(const std::string& name) const;
  const std::string& project_dir() const { return m_temp->path(); }
  // The pass as the strategy builds it.
  std::unique_ptr<PHOPT_SHIFTREG> pass() const;

 private:
  std::unique_ptr<test_support::SCOPED_TEMP_DIR> m_temp;
  std::unique_ptr<CDB_TEST_BUILDER> m_builder;
  CDB_ATOM_NODE* m_clk = nullptr;
  CDB_ATOM_NETLIST* m_netlist = nullptr;
  TDB_NETLIST m_tdb;
  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
  bool m_started = false;
};

// A chain of registers name0 .. name<n-1> in any builder (see SR_DESIGN::chain).
std::vector<CDB_ATOM_NODE*> sr_make_chain(CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk, const std::string& name, int n,
                                          CDB_ATOM_OTERM* src, int x0, int y, CDB_ATOM_OTERM* ena, bool no_output);

// The lines printed on the module channel that start with prefix.
std::vector<std::string> sr_debug_lines(const std::string& prefix = "");
