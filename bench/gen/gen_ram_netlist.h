// Synthesis gate netlists of many RAMs for the memory-inference benchmarks.
#pragma once

#include <memory>

#include "cdb_sgate_netlist.h"

// `rams` simple dual-port synchronous RAM gates on one clock, each with its own pins: RAM i has
// 4 + i % 7 address bits and 1 + i % 32 data bits, a registered read with old data on a read
// during a write, and its outputs on pins. Deterministic.
std::unique_ptr<CDB_SGATE_NETLIST> gen_ram_netlist(int rams);
