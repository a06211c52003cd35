// Generated atom netlists for benchmarks and tests: `atoms` atoms of which about 3% input pins, 1% output
// pins, 24% flip-flops and the rest 4-input LUTs, each LUT and flip-flop fed from earlier drivers
// picked by a fixed pseudo-random sequence (the same netlist for the same size and seed). One clock.
#pragma once

#include <cstddef>
#include <memory>

#include "cdb_atom_netlist.h"

struct GEN_ATOM_OPTIONS {
  // Each output pin reads its driver through a flip-flop "ro<i>" (the body is the same), so timed
  // paths end at registers, not at pins.
  bool registered_outputs = false;
};

std::unique_ptr<CDB_ATOM_NETLIST> gen_atom_netlist(size_t atoms, unsigned seed = 1);
std::unique_ptr<CDB_ATOM_NETLIST> gen_atom_netlist(size_t atoms, unsigned seed, const GEN_ATOM_OPTIONS& options);
