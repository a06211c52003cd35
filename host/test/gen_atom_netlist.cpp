/*
 * Generates a repeatable random netlist by growing a list of driver terminals: input pins seed it,
 * and each body atom reads drivers already listed before it appends its own output. An atom can
 * therefore read only earlier ones, so the result has no loops, not even through flip-flops. The
 * order of the random draws determines the netlist, so adding, dropping or moving a draw changes
 * what the same seed gives.
 */
#include "gen_atom_netlist.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A small linear congruential generator: fixed across platforms, unlike std distributions.
struct LCG {
  unsigned long long s;
  // Returns the top 31 bits of the new state, because the low bits of a generator modulo 2^64
  // repeat after short periods.
  unsigned next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(s >> 33);
  }
};
}  // namespace

std::unique_ptr<CDB_ATOM_NETLIST> gen_atom_netlist(size_t atoms, unsigned seed) {
  return gen_atom_netlist(atoms, seed, GEN_ATOM_OPTIONS());
}

std::unique_ptr<CDB_ATOM_NETLIST> gen_atom_netlist(size_t atoms, unsigned seed, const GEN_ATOM_OPTIONS& options) {
  auto n = std::make_unique<CDB_ATOM_NETLIST>("gen");
  LCG rng{seed};
  std::vector<CDB_ATOM_OTERM*> drivers;
  drivers.reserve(atoms);
  CDB_ATOM_OTERM* clk = n->create_atom(CDB_BASIC_INPUT_PIN, "clk")->get_designated_output();
  // The added one keeps both counts above zero, and pick() needs at least one driver for its
  // remainder.
  size_t inputs = atoms / 32 + 1, outputs = atoms / 100 + 1;
  for (size_t i = 0; i < inputs; ++i)
    drivers.push_back(n->create_atom(CDB_BASIC_INPUT_PIN, "in" + std::to_string(i))->get_designated_output());
  // Mostly local connections (recent drivers), some long ones.
  auto pick = [&]() {
    size_t sz = drivers.size();
    // About one pick in eight may reach any earlier driver; the others stay within the newest 64.
    size_t back = (rng.next() % 8 == 0) ? rng.next() % sz : rng.next() % std::min<size_t>(sz, 64);
    return drivers[sz - 1 - back];
  };
  // The extra one is the clock pin: 1000 atoms give 32 inputs, 11 outputs and 956 body atoms.
  // Small requests stop at zero instead of wrapping around. Registered outputs add their
  // flip-flops on top of the requested count.
  size_t body = atoms > inputs + outputs + 1 ? atoms - inputs - outputs - 1 : 0;
  for (size_t i = 0; i < body; ++i) {
    std::string name = "n" + std::to_string(i);
    if (rng.next() % 100 < 24) {
      CDB_ATOM_NODE* ff = n->create_atom(CDB_BASIC_FF, name);
      n->connect(ff->add_iterm(DB_FF_DATA), pick());
      n->connect(ff->add_iterm(DB_CLOCK), clk);
      drivers.push_back(ff->get_designated_output());
    } else {
      CDB_ATOM_NODE* lut = n->create_atom(CDB_BASIC_LCELL_COMB, name);
      // The four picks are independent, so a LUT may read the same driver more than once.
      for (int k = 0; k < 4; ++k) n->connect(lut->add_iterm(cdb_lut_data_port(k)), pick());
      lut->set_lutmask(CDB_LUTMASK(rng.next() & 0xFFFF, 4));
      drivers.push_back(lut->get_designated_output());
    }
  }
  for (size_t i = 0; i < outputs; ++i) {
    CDB_ATOM_NODE* o = n->create_atom(CDB_BASIC_OUTPUT_PIN, "out" + std::to_string(i));
    // Output 0 reads the newest driver, output 1 the one before it, and so on.
    CDB_ATOM_OTERM* src = drivers[drivers.size() - 1 - i % drivers.size()];
    if (options.registered_outputs) {
      CDB_ATOM_NODE* ff = n->create_atom(CDB_BASIC_FF, "ro" + std::to_string(i));
      n->connect(ff->add_iterm(DB_FF_DATA), src);
      n->connect(ff->add_iterm(DB_CLOCK), clk);
      src = ff->get_designated_output();
    }
    n->connect(o->add_iterm(DB_DATAIN), src);
  }
  return n;
}
