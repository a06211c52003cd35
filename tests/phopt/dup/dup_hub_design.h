// A placed design for the duplication tests: one register "hub" whose output drives `loads` LUTs
// spread evenly over a 40-column grid across the die, each LUT feeding its own register (which
// toggles with the hub), and the registers folded by a registered XOR tree into one output, so that
// every load is observable.
#pragma once

#include <string>

#include "cdb_test_builder.h"

struct DUP_HUB_DESIGN {
  CDB_ATOM_NODE* hub = nullptr;
  int columns = 40;
  int rows = 0;
};

// Builds into the builder's netlist, places it with the host's placer up to `stage` (1 early,
// 2 legal) and then puts the hub at the die centre and its loads on the grid.
DUP_HUB_DESIGN build_dup_hub_design(CDB_TEST_BUILDER& b, int loads, int stage, std::string* error);

// Both netlists written as BLIF and proven sequentially equivalent by berkeley-abc's dsec.
bool dup_abc_dsec(const std::string& before_blif, const CDB_ATOM_NETLIST& after, std::string* log);
// The same as a test expectation; skipped when berkeley-abc is not installed.
void dup_expect_equivalent(const std::string& before_blif, const CDB_ATOM_NETLIST& after);
std::string dup_write_blif(const CDB_ATOM_NETLIST& netlist, const std::string& name);
