// Carry chains as the retimer sees them: the chain through a cell, found from any of its cells,
// and the rules for a chain a register may cross.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "phopt_retime.h"
#include "retime_fixture.h"

namespace {

enum VARIANT { PLAIN, CIN_FROM_FLOP, COUT_LOADED, LUT_OUT_LOADED, CHAINS_OFF };

struct CASE {
  const char* name;
  VARIANT variant;
  size_t length;   // cells GetChain finds from the middle cell
  bool crossable;  // CheckChain
};

class RetimeChain : public RETIME_FIXTURE, public ::testing::WithParamInterface<CASE> {};

// c0 -> c1 -> c2 along the carries, each sum into a flop; the case changes one thing.
TEST_P(RetimeChain, ChainFromAnyCellAndTheRulesToCrossIt) {
  const CASE& c = GetParam();
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* cin = nullptr;
  if (c.variant == CIN_FROM_FLOP) cin = b.out(b.ff("fc", b.out(b.input("c")), clk));
  std::vector<CDB_ATOM_NODE*> cells;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_NODE* cell = b.arith("c" + n, {b.out(b.input("a" + n)), b.out(b.input("b" + n))}, cin, 0x6);
    if (i == 0 && !cin) b.tie(cell, DB_CIN, false);
    cin = cell->get_output_term_by_type(DB_COUT);
    b.output("o" + n, b.out(b.ff("q" + n, cell->get_output_term_by_type(DB_SUM_OUT), clk)));
    cells.push_back(cell);
  }
  if (c.variant == COUT_LOADED) b.output("oc", b.out(b.lut("n", {cin}, 0x1)));
  if (c.variant == LUT_OUT_LOADED) b.output("ol", cells[1]->get_output_term_by_type(DB_COMB_OUT));
  if (c.variant == CHAINS_OFF) cfg_set_value("phopt_rtm_disable_carry_chain", "on");
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  const std::vector<CDB_ATOM_OTERM*> chain = PHOPT_RETIME::GetChain(cells[1]->get_output_term_by_type(DB_SUM_OUT));
  ASSERT_EQ(chain.size(), c.length);
  if (c.length == 3) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(chain[i]->get_my_node(), cells[i]) << i;
  }
  EXPECT_EQ(pass.CheckChain(chain), c.crossable);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeChain,
                         ::testing::Values(CASE{"plain", PLAIN, 3, true}, CASE{"cin_from_flop", CIN_FROM_FLOP, 0, false},
                                           CASE{"cout_loaded", COUT_LOADED, 3, false},
                                           CASE{"lut_out_loaded", LUT_OUT_LOADED, 3, false},
                                           CASE{"chains_off", CHAINS_OFF, 3, false}),
                         [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

}  // namespace
