// Generated gate netlists of register chains for the shift-register benchmarks: buses of `width`
// one-bit chains of `stages` registers on one clock, each bit with an output after every
// `tap_every` registers, fed through a buffer from its input pin.
#pragma once

#include <memory>

#include "cdb_sgate_netlist.h"

struct GEN_SGATE_CHAINS {
  int buses = 1;
  int width = 1;
  int stages = 16;
  int tap_every = 16;
};

std::unique_ptr<CDB_SGATE_NETLIST> gen_sgate_chains(const GEN_SGATE_CHAINS& shape);
