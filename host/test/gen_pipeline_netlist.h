// Generated register pipelines with unbalanced stages, for retiming tests and benchmarks: `lanes`
// parallel lanes, one clock, a register rank before the first stage and after every stage, and
// between ranks a stage of depth[i] LUT levels. A lane's first LUT of a stage reads its own and the
// next lane's register (XOR), every later level reads the level before in its lane and in the next
// lane (the last lane: the one before) (XOR or XNOR by a fixed pseudo-random sequence), so a register rank can move across a whole
// level. Every atom is placed early: x by its column (LUT level or rank, `pitch` apart), y by lane.
#pragma once

#include <vector>

#include "cdb_test_builder.h"

struct GEN_PIPELINE_PARAMS {
  int lanes = 4;
  std::vector<int> depths = {1, 4};  // LUT levels of each stage
  int pitch = 2;
  unsigned seed = 1;
};

// Builds into the builder's netlist; returns the number of atoms created.
size_t gen_pipeline_netlist(CDB_TEST_BUILDER& b, const GEN_PIPELINE_PARAMS& params);
