// A small design for the variable table, the equivalence check and the LUT merge: the netlist is
// built into the fitter environment's netlist, then the design model (with its timing facade) and
// the editing singleton are made for phase 1 by start(). Also a LUT-level simulator that evaluates
// an output term from values of the input pins, so rewrites are checked against the original logic.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_test_builder.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_design.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

class RESYN_FIXTURE : public ::testing::Test {
 protected:
  void SetUp() override { tdc_get_accessories()->set_tdb_netlist(&m_tdb); }
  void TearDown() override {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
  }
  // Makes the family's device current, then the design model and the editing singleton.
  void start(int family = 25) {
    DMGR_UTILITY::set_current_device(family);
    PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(1));
    m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    PHOPT_AMU::Init(false, m_upkeep.get());
  }
  CDB_ATOM_NETLIST* netlist() { return FITCC_ENV::get()->get_atom_netlist(); }
  static CDB_ATOM_ITERM* data_in(const CDB_ATOM_NODE* lut, int i) {
    return lut->get_input_term_by_type(cdb_lut_data_port(i));
  }

  // Value of an output term: input pins take their value from `pins` (by name), LUTs evaluate
  // their masks as the host counts them.
  bool eval(const CDB_ATOM_OTERM* o, const std::map<std::string, bool>& pins) {
    const CDB_ATOM_NODE* a = o->get_my_node();
    if (!a->is_lcell_comb()) return pins.at(a->get_name());
    const bool high = cdb_lut_input_polarity(a, DB_DATAA) == 1;
    unsigned row = 0;
    for (int i = 0; i < 6; ++i) {
      const CDB_ATOM_ITERM* t = data_in(a, i);
      bool v = false;
      if (t && t->get_source()) v = eval(t->get_source(), pins) != t->is_inverted();
      else if (t && t->is_connected()) v = !t->is_inverted();
      if (v == high) row |= 1u << i;
    }
    return a->get_lutmask().eval(row);
  }

  TDB_NETLIST m_tdb;
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
};
