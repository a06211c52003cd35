/*
 * Grows the pipeline column by column. The vector sig holds the current signal of each lane; a
 * register rank or LUT level reads it, collects its outputs in a separate vector and replaces sig
 * only when all lanes are done, so lanes of one column never read each other's new outputs. The
 * column counter advances at the same moment and sets the x position of what follows.
 */
#include "gen_pipeline_netlist.h"

#include <string>

#include "cdb_atom_netlist.h"

size_t gen_pipeline_netlist(CDB_TEST_BUILDER& b, const GEN_PIPELINE_PARAMS& p) {
  // Atoms already in the builder's netlist are left out of the returned count.
  const size_t before = b.netlist()->get_atom_count();
  const int lanes = p.lanes < 1 ? 1 : p.lanes;
  unsigned rnd = p.seed * 2654435761u + 12345u;
  auto next_bit = [&rnd] {
    // Bit 16 is used because the lowest bit of this generator would merely alternate.
    rnd = rnd * 1103515245u + 12345u;
    return (rnd >> 16) & 1u;
  };
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  std::vector<CDB_ATOM_OTERM*> sig(lanes);
  int column = 0;
  auto place = [&](CDB_ATOM_NODE* atom, int lane) {
    b.place(atom, static_cast<float>(1 + column * p.pitch), static_cast<float>(1 + lane));
  };
  auto rank = [&](const std::string& name) {
    std::vector<CDB_ATOM_OTERM*> q(lanes);
    for (int l = 0; l < lanes; ++l) {
      CDB_ATOM_NODE* ff = b.ff(name + "_" + std::to_string(l), sig[l], clk);
      place(ff, l);
      q[l] = b.out(ff);
    }
    sig = q;
    ++column;
  };
  for (int l = 0; l < lanes; ++l) sig[l] = b.out(b.input("in_" + std::to_string(l)));
  rank("r0");
  for (size_t s = 0; s < p.depths.size(); ++s) {
    // A stage of depth 0 adds no LUTs, so its two ranks connect directly.
    for (int level = 0; level < p.depths[s]; ++level) {
      std::vector<CDB_ATOM_OTERM*> out(lanes);
      for (int l = 0; l < lanes; ++l) {
        const std::string name = "s" + std::to_string(s) + "_" + std::to_string(level) + "_" + std::to_string(l);
        // The next lane's signal; the last lane reads the one before, so no wire spans the design.
        CDB_ATOM_OTERM* other = sig[l + 1 < lanes ? l + 1 : l - 1 < 0 ? 0 : l - 1];
        // XOR or XNOR of the lane's signal and the neighbour's; a single lane reads itself once.
        const unsigned long long mask = next_bit() ? 0x9 : 0x6;
        CDB_ATOM_NODE* lut = lanes > 1 ? b.lut(name, {sig[l], other}, mask) : b.lut(name, {sig[l]}, 0x1);
        place(lut, l);
        out[l] = b.out(lut);
      }
      sig = out;
      ++column;
    }
    rank("r" + std::to_string(s + 1));
  }
  for (int l = 0; l < lanes; ++l) b.output("out_" + std::to_string(l), sig[l]);
  return b.netlist()->get_atom_count() - before;
}
