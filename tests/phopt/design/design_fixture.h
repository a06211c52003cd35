// A small placed design in the host's fitter environment, with its timing netlist, an optional
// placement facade with a LAB manager, and the design model built on it for one phase.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "cdb_test_builder.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "phopt_design.h"
#include "place_lab_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

class DESIGN_FIXTURE : public ::testing::Test {
 protected:
  void SetUp() override { tdc_get_accessories()->set_tdb_netlist(&m_tdb); }
  void TearDown() override { PHOPT_DESIGN::Delete(); }

  CDB_ATOM_NETLIST* netlist() { return FITCC_ENV::get()->get_atom_netlist(); }
  // Installs a placement facade whose LAB manager has `labs` LABs at (1, 1), (2, 1), ...
  HOST_LAB_MANAGER* install_facade(int labs = 1) {
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(netlist());
    HOST_LAB_MANAGER* m = mgr.get();
    for (int i = 0; i < labs; ++i) m->add_lab(1 + i, 1);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
    return m;
  }
  PHOPT_DESIGN* init(PHOPT_STRATEGY_TYPE strategy) {
    PHOPT_DESIGN::Init(strategy);
    return PHOPT_DESIGN::Get();
  }

  TDB_NETLIST m_tdb;
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
};
