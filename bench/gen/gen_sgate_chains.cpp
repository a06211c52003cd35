/*
 * Threads one signal through each chain: a register's output becomes the next register's data and,
 * at a tap, also feeds a buffered output pin.
 */
#include "gen_sgate_chains.h"

#include <string>

#include "sgate_test_builder.h"

std::unique_ptr<CDB_SGATE_NETLIST> gen_sgate_chains(const GEN_SGATE_CHAINS& shape) {
  auto netlist = std::make_unique<CDB_SGATE_NETLIST>();
  SGATE_TEST_BUILDER b(netlist.get());
  SGATE_SIG clk = b.input("clk");
  for (int bus = 0; bus < shape.buses; ++bus)
    for (int bit = 0; bit < shape.width; ++bit) {
      const std::string base = "s" + std::to_string(bus) + "_" + std::to_string(bit);
      SGATE_SIG d = b.buffer(b.input(base + "_in"));
      // Counting from 1 puts the tap of a 16-stage chain on its last register; tap_every must not
      // be zero.
      for (int i = 1; i <= shape.stages; ++i) {
        d = b.dff(d, clk, {}, base + "_r" + std::to_string(i));
        if (i % shape.tap_every == 0) b.output(base + "_t" + std::to_string(i), b.buffer(d));
      }
    }
  return netlist;
}
