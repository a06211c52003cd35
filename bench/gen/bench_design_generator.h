// Seeded synthetic designs for benchmarks and the demo: N LUTs (2 to 6 inputs, mostly reading
// recent signals, some reading far ones), about F flip-flops spread over K clock domains (a fifth
// with a clock enable), a few high-fanout nets that many LUTs read, carry chains of arithmetic
// LUTs, and DSP blocks. The same parameters give the same netlist.
#pragma once

#include <memory>

#include "cdb_atom_netlist.h"

struct BENCH_DESIGN_PARAMS {
  int luts = 1000;
  int ffs = 500;
  int clock_domains = 2;
  int high_fanout_nets = 4;  // each read by about 5 % of the LUTs
  int carry_chains = 4;
  int carry_length = 16;     // arithmetic LUTs per chain (counted in `luts`)
  int dsps = 4;
  unsigned seed = 1;
};

std::unique_ptr<CDB_ATOM_NETLIST> bench_generate_design(const BENCH_DESIGN_PARAMS& params);
