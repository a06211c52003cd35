/*
 * Builds a random netlist by growing a pool of signals: inputs come first, then LUTs, carry
 * chains, flip-flops and DSP blocks draw their sources from the pool and add their outputs to it.
 * Since a source must exist before it is drawn, no combinational loop can form. Clocks stay
 * outside the pool and reach only flip-flop clock pins.
 */
#include "bench_design_generator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "place_rng.h"

std::unique_ptr<CDB_ATOM_NETLIST> bench_generate_design(const BENCH_DESIGN_PARAMS& p) {
  CDB_TEST_BUILDER b;
  PLACE_RNG rng(p.seed);
  std::vector<CDB_ATOM_OTERM*> signals, clocks, high_fanout;
  const int inputs = std::max(8, p.luts / 100);
  for (int i = 0; i < inputs; ++i) signals.push_back(CDB_TEST_BUILDER::out(b.input("in" + std::to_string(i))));
  for (int k = 0; k < std::max(1, p.clock_domains); ++k)
    clocks.push_back(CDB_TEST_BUILDER::out(b.input("clk" + std::to_string(k))));
  // Favours recent signals, which gives local connectivity and growing depth. Once high-fanout
  // nets exist they take 5% of draws; 85% of the rest come from the newest 64 signals (indices 936
  // to 999 of 1000), the remainder from the whole pool.
  auto pick = [&]() -> CDB_ATOM_OTERM* {
    if (!high_fanout.empty() && rng.below(100) < 5) return high_fanout[static_cast<size_t>(rng.below(static_cast<int>(high_fanout.size())))];
    const int n = static_cast<int>(signals.size());
    if (rng.below(100) < 85) return signals[static_cast<size_t>(n - 1 - rng.below(std::min(n, 64)))];
    return signals[static_cast<size_t>(rng.below(n))];
  };
  auto inputs_of = [&](int count) {
    std::vector<CDB_ATOM_OTERM*> ins;
    while (static_cast<int>(ins.size()) < count) {
      CDB_ATOM_OTERM* s = pick();
      if (std::find(ins.begin(), ins.end(), s) == ins.end()) ins.push_back(s);
      // Inputs are distinct, so a request larger than the pool would loop forever without this
      // stop.
      if (ins.size() >= signals.size()) break;
    }
    return ins;
  };
  // Drawn uniformly, this table makes 4-input LUTs the commonest (6 of 20) and averages 4.15
  // inputs.
  static const int s_input_counts[20] = {2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6};
  const int chain_luts = std::min(p.luts, p.carry_chains * p.carry_length);
  const int plain_luts = p.luts - chain_luts;
  int ff_count = 0, lut_count = 0, chains_made = 0;
  // Spreads the chains among the plain LUTs. With 940 plain LUTs and 3 chains the step is 235, so
  // chains follow LUTs 234, 469 and 704.
  const int chain_every = p.carry_chains > 0 ? std::max(1, plain_luts / (p.carry_chains + 1)) : 0;
  auto add_ff = [&](CDB_ATOM_OTERM* d) {
    CDB_ATOM_OTERM* clk = clocks[static_cast<size_t>(rng.below(static_cast<int>(clocks.size())))];
    CDB_ATOM_OTERM* ena = (!high_fanout.empty() && rng.below(5) == 0) ? high_fanout[0] : nullptr;
    signals.push_back(CDB_TEST_BUILDER::out(b.ff("ff" + std::to_string(ff_count++), d, clk, ena)));
  };
  for (int i = 0; i < plain_luts; ++i) {
    const int n = s_input_counts[rng.below(20)];
    // The mask keeps 2^n bits, such as 8 bits for 3 inputs. Six inputs need all 64, and shifting a
    // 64-bit value by 64 is undefined, hence the separate case.
    CDB_ATOM_NODE* l = b.lut("lut" + std::to_string(lut_count++), inputs_of(n), rng.next() & ((n >= 6) ? ~0ull : ((1ull << (1u << n)) - 1)));
    CDB_ATOM_OTERM* o = CDB_TEST_BUILDER::out(l);
    signals.push_back(o);
    if (static_cast<int>(high_fanout.size()) < p.high_fanout_nets && i % 97 == 50) high_fanout.push_back(o);
    // Flip-flops follow LUTs at the rate that gives about F of them.
    if (p.luts > 0 && rng.below(p.luts) < p.ffs) add_ff(o);
    if (chain_every && chains_made < p.carry_chains && i % chain_every == chain_every - 1) {
      // A null carry-in starts the chain; each cell's carry-out then feeds the next cell.
      CDB_ATOM_OTERM* cin = nullptr;
      for (int k = 0; k < p.carry_length; ++k) {
        CDB_ATOM_NODE* a = b.arith("carry" + std::to_string(chains_made) + "_" + std::to_string(k), inputs_of(2), cin, 0x6);
        cin = a->get_output_term_by_type(DB_COUT);
        CDB_ATOM_OTERM* sum = a->get_output_term_by_type(DB_SUM_OUT);
        ++lut_count;
        // A registered sum does not join the pool itself; only its flip-flop's output does.
        if (rng.below(2) == 0) add_ff(sum);
        else signals.push_back(sum);
      }
      ++chains_made;
    }
  }
  while (ff_count < p.ffs) add_ff(pick());
  for (int d = 0; d < p.dsps; ++d) {
    CDB_ATOM_NODE* m = b.dsp("dsp" + std::to_string(d), inputs_of(8), 4);
    for (CDB_ATOM_OTERM* o : m->oterms()) signals.push_back(o);
  }
  const int outputs = std::max(4, p.luts / 150);
  // Outputs take the newest signals, counting back from the end of the pool.
  for (int i = 0; i < outputs; ++i) b.output("out" + std::to_string(i), signals[signals.size() - 1 - static_cast<size_t>(i)]);
  return b.release();
}
