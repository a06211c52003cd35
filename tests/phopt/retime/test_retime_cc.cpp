// Moves over carry chains on a registered adder: forward (the input registers go to the sums) and
// backward (the sum registers go to the inputs) keep the logic and the power-up values (the clocked
// random comparison against a copy of the design), undo to the same fingerprint, and kept moves
// written as BLIF are proven equivalent to the input by berkeley-abc. The chain's ALE pair check
// and the deferred legalisation at the end of a backward chain move.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "gen_adder_netlist.h"
#include "host_record.h"
#include "lblk_lab.h"
#include "msg_debug.h"
#include "phopt_retime.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"
#include "test_support.h"

namespace {

struct CASE {
  const char* name;
  int family;
  bool carry_in;
  bool top_sum_used;
  bool moves;         // the backward edit succeeds
  bool inverter;      // forward: an "RTINV" cell keeps the power-up value
  bool fwd_records = true;  // forward: every input register has a record (a register whose
                            // paths end nowhere has none, so the chain is not offered)
};

class RetimeChainMove : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CASE> {
 protected:
  void prepare(bool forward, float adder_x, float q_x) {
    const CASE& c = GetParam();
    DMGR_UTILITY::set_current_device(c.family);  // the cell masks follow the family's layout
    GEN_ADDER_PARAMS p;
    p.carry_in = c.carry_in;
    p.top_sum_used = c.top_sum_used;
    p.adder_x = adder_x;
    p.q_x = q_x;
    gen_adder_netlist(ref, p);
    gen_adder_netlist(b, p);
    start_pass(c.family, b["c0"], forward ? b["ra0"] : b["q0"], forward);
    chain = PHOPT_RETIME::GetChain(sum(b["c0"]));
    ASSERT_EQ(chain.size(), 3u);
  }
  static CDB_ATOM_OTERM* sum(const CDB_ATOM_NODE* cell) { return cell->get_output_term_by_type(DB_SUM_OUT); }
  std::vector<CDB_ATOM_OTERM*> chain;
};

TEST_P(RetimeChainMove, ForwardKeepsLogicAndPowerUpAndUndoesExactly) {
  const CASE& c = GetParam();
  prepare(true, 8.0f, 9.0f);
  if (!c.fwd_records) {
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["c0"], pass.get(), true);
    unsigned mask = 0;
    EXPECT_FALSE(pass->CollectFaninFlopsCC(chain, state, &mask, rec("ra0")));
    return;
  }
  PHOPT_CTREE_MARKER* outer = PHOPT_AMU::Get()->ctree()->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int flops_before = live_flops();
  {
    PHOPT_RTM_FLOP* ra0 = rec("ra0");
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["c0"], pass.get(), true);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFaninFlopsCC(chain, state, &mask, ra0));
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(state.rtm_flops(chain[2]).size(), 2u);
    EXPECT_TRUE(pass->CheckChain(chain));
    state.BeginOperation(false, 0);
    PIN_STATE carry = DONT_CARE, share = DONT_CARE;
    int made = 0;
    for (CDB_ATOM_OTERM* cell : chain) {
      CDB_ATOM_NODE* new_flop = nullptr;
      ASSERT_TRUE(pass->MoveForward(cell, ra0, state, &new_flop, &carry, &share));
      if (!new_flop) continue;
      ++made;
      EXPECT_EQ(new_flop->get_name().rfind("RTM", 0), 0u);
    }
    if (!ra0->get_q()->has_fanout()) pass->DeleteAtomFF(b["ra0"]);
    // One flop per used sum in place of the six input registers.
    const int sums = c.top_sum_used ? 3 : 2;
    EXPECT_EQ(made, sums);
    EXPECT_EQ(live_flops(), flops_before - 6 + sums);
    EXPECT_EQ(has_atom_named("RTINV"), c.inverter);
    expect_equal("after the move");
  }
  expect_undone(before, outer);
}

TEST_P(RetimeChainMove, BackwardKeepsLogicAndPowerUpAndUndoesExactly) {
  const CASE& c = GetParam();
  prepare(false, 2.0f, 12.0f);
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int flops_before = live_flops();
  {
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["c0"], pass.get(), false);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFanoutFlopsCC(chain, state, &mask, rec("q0")));
    EXPECT_EQ(mask, 0u);
    state.BeginOperation(false, 0);
    std::vector<PHOPT_RTM_FLOP*> refs;
    for (int i = 0; i < 3; ++i) refs.push_back(present("q" + std::to_string(i)) ? rec(("q" + std::to_string(i)).c_str()) : nullptr);
    PHOPT_RTM_FLOP* model = c.top_sum_used ? refs[2] : refs[1];
    PIN_STATE carry = DONT_CARE, share = DONT_CARE;
    std::vector<CDB_ATOM_NODE*> used;
    bool ok = true;
    for (size_t i = 0; i < 3 && ok; ++i) ok = pass->MoveBack(refs[i], state, chain[i], true, true, &used, model, &carry, &share);
    EXPECT_EQ(ok, c.moves);
    if (ok) {
      // Every cell's two data inputs read a new flop; the sum registers are gone.
      EXPECT_EQ(used.size(), 6u);
      EXPECT_EQ(live_flops(), flops_before + 6 - (c.top_sum_used ? 3 : 2));
      for (const char* n : {"q0", "q1"}) EXPECT_FALSE(present(n)) << n;
      expect_equal("after the move");
    }
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  expect_equal("after undo");
}

// The carry in tied high makes the lowest sum read 1 at power-up: forward, the new flop stores
// the complement; backward, no input of an arithmetic cell can take an inversion, so the move
// fails (and undoes).
INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeChainMove,
    ::testing::Values(CASE{"plain", 25, false, true, true, false}, CASE{"active_low", 15, false, true, true, false},
                      CASE{"carry_in_high", 25, true, true, false, true},
                      CASE{"carry_in_high_active_low", 15, true, true, false, true},
                      CASE{"top_sum_unused", 25, false, false, true, false, false}),
    [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

// Input registers that differ in their enable: the enabled one is folded into a multiplexer LUT
// (it then loads every cycle) and all of them move across the chain together.
class RetimeChainFold : public RETIME_MOVE_FIXTURE {};

TEST_F(RetimeChainFold, FaninFlopsWithDifferentEnablesAreFoldedFirst) {
  DMGR_UTILITY::set_current_device(25);
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    gen_adder_netlist(*x, GEN_ADDER_PARAMS());
    x->netlist()->connect((*x)["rb1"]->add_iterm(DB_ENA), x->out(x->input("en")));
  }
  start_pass(25, b["c0"], b["ra0"], true);
  const std::vector<CDB_ATOM_OTERM*> chain = PHOPT_RETIME::GetChain(b["c0"]->get_output_term_by_type(DB_SUM_OUT));
  const std::string before = cdb_netlist_fingerprint(*netlist());
  {
    PHOPT_RTM_FLOP* ra0 = rec("ra0");
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["c0"], pass.get(), true);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFaninFlopsCC(chain, state, &mask, ra0));
    EXPECT_EQ(mask, 1u << PHOPT_RTM_FLOP::ENABLE);
    state.BeginOperation(false, 0);
    const std::vector<PHOPT_RTM_FLOP*> unique(state.unique_flops().begin(), state.unique_flops().end());
    EXPECT_EQ(unique.size(), 6u);
    int folded = 0;
    for (PHOPT_RTM_FLOP* f : unique) {
      CDB_ATOM_NODE* lut = nullptr;
      ASSERT_TRUE(pass->DeMuxFlop(f, nullptr, mask, false, &lut, nullptr, &state));
      if (lut) ++folded;
    }
    EXPECT_EQ(folded, 1);
    EXPECT_TRUE(has_atom_named("RTMUX"));
    expect_equal("after folding");
    PIN_STATE carry = DONT_CARE, share = DONT_CARE;
    for (CDB_ATOM_OTERM* cell : chain) {
      CDB_ATOM_NODE* new_flop = nullptr;
      ASSERT_TRUE(pass->MoveForward(cell, ra0, state, &new_flop, &carry, &share));
      ASSERT_NE(new_flop, nullptr);
      EXPECT_EQ(new_flop->get_input_term_by_type(DB_ENA), nullptr);
    }
    expect_equal("after the move");
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

// The whole moves through the pass's entry points. Kept because the registers' critical side
// moved, proven equal by the evaluator and, where every flip-flop can be written, by
// berkeley-abc; refused with the move's text and undone to the same fingerprint.
enum KEPT_VARIANT { PLAIN_ADDER, ENABLED_INPUT_NO_DEMUX, HIGH_CARRY_IN };

struct KEPT_CASE {
  const char* name;
  bool forward;
  KEPT_VARIANT variant;
  float adder_x, q_x;
  const char* text;    // the move's closing text, up to the atom id
  const char* reason;  // what follows it on a refusal, spaces left out
  bool kept;
};

class RetimeChainKept : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<KEPT_CASE> {};

TEST_P(RetimeChainKept, WholeMoveKeptAndProvenOrRefusedAndUndone) {
  const KEPT_CASE& k = GetParam();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  if (k.variant == ENABLED_INPUT_NO_DEMUX) cfg_set_value("phopt_rtm_disable_demux", "on");
  DMGR_UTILITY::set_current_device(25);
  GEN_ADDER_PARAMS p;
  p.bits = 4;
  p.adder_x = k.adder_x;
  p.q_x = k.q_x;
  p.carry_in = k.variant == HIGH_CARRY_IN;
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    gen_adder_netlist(*x, p);
    // One input register loads only while "en" is high: it differs from the others in its enable.
    if (k.variant == ENABLED_INPUT_NO_DEMUX)
      x->netlist()->connect((*x)["rb1"]->add_iterm(DB_ENA), x->out(x->input("en")));
  }
  start_pass(25, b["c0"], k.forward ? b["ra0"] : b["q0"], k.forward);
  const int cost_before = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  const std::string before = cdb_netlist_fingerprint(*netlist());
  host_record::clear();
  CDB_ATOM_OTERM* sum1 = b["c1"]->get_output_term_by_type(DB_SUM_OUT);
  const bool kept = k.forward ? pass->ForwardRetimeCC(sum1, rec("ra0")) : pass->BackwardRetimeCC(sum1, rec("q0"));
  EXPECT_EQ(kept, k.kept);
  std::vector<std::string> closing;
  const std::string prefix = std::string(k.text) + "[" + std::to_string(b["c1"]->get_id()) + "]";
  for (const auto& line : host_record::debug_lines("PHOPT::Retime")) {
    if (line.text.rfind(k.forward ? "Fwd" : "Bwd", 0) != 0) continue;
    std::string compact = line.text;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    closing.push_back(compact);
  }
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(closing[0].rfind(prefix, 0), 0u) << closing[0];
  if (!k.kept) {
    EXPECT_EQ(closing[0].substr(prefix.size()), std::string(":") + k.reason);
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
    return;
  }
  EXPECT_EQ(closing[0].find("[4]"), prefix.size()) << closing[0];
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), cost_before);
  pass->UnInit();
  expect_equal("after the kept move");
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), std::string("rtm_cc_") + k.name, &log)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeChainKept,
    ::testing::Values(KEPT_CASE{"forward", true, PLAIN_ADDER, 14.0f, 15.0f, "FwdSucessCC", "", true},
                      KEPT_CASE{"backward", false, PLAIN_ADDER, 2.0f, 16.0f, "BwdSucessCC", "", true},
                      KEPT_CASE{"forward_enable_no_demux", true, ENABLED_INPUT_NO_DEMUX, 14.0f, 15.0f,
                                "FwdFailedCC", "Flopsatfaninarenotcompatible.", false},
                      KEPT_CASE{"backward_high_carry_in", false, HIGH_CARRY_IN, 2.0f, 16.0f, "BwdFailedCC",
                                "Couldnotmovetheflopbackwards.", false}),
    [](const ::testing::TestParamInfo<KEPT_CASE>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The ALE pair check of a chain: pairs (0, 1), (2, 3) ... one host check each, an odd last cell
// untested. Cells 1 and 2 read five nets each and share none (ten ALE inputs, more than one ALE
// takes), but are never paired; a six-input cell leaves its ALE sibling no room.
struct PAIR_CASE {
  const char* name;
  int six_input_cell;  // -1: none
  bool legal;
  long long checks;
  bool lab_manager = true;  // without one nothing is checked
};

class RetimeChainPairs : public RETIME_FIXTURE, public ::testing::WithParamInterface<PAIR_CASE> {};

TEST_P(RetimeChainPairs, ConsecutivePairsFitOneAle) {
  const PAIR_CASE& c = GetParam();
  std::vector<CDB_ATOM_OTERM*> low, high;
  for (int i = 0; i < 6; ++i) {
    low.push_back(b.out(b.input("l" + std::to_string(i))));
    high.push_back(b.out(b.input("h" + std::to_string(i))));
  }
  CDB_ATOM_OTERM* carry = nullptr;
  std::vector<CDB_ATOM_NODE*> cells;
  for (int i = 0; i < 5; ++i) {
    std::vector<CDB_ATOM_OTERM*> ins(i == 0 || i == 1 ? low.begin() : high.begin(),
                                     (i == 0 || i == 1 ? low.begin() : high.begin()) + (i == c.six_input_cell ? 6 : 5));
    CDB_ATOM_NODE* cell = b.arith("c" + std::to_string(i), ins, carry, 0x6);
    if (!carry) b.tie(cell, DB_CIN, false);
    carry = cell->get_output_term_by_type(DB_COUT);
    b.output("s" + std::to_string(i), cell->get_output_term_by_type(DB_SUM_OUT));
    cells.push_back(cell);
  }
  if (c.lab_manager) install_facade(1);
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  const std::vector<CDB_ATOM_OTERM*> chain = PHOPT_RETIME::GetChain(cells[0]->get_output_term_by_type(DB_SUM_OUT));
  ASSERT_EQ(chain.size(), 5u);
  const long long before = LBLK_LAB::num_calls();
  EXPECT_EQ(pass.CheckCarryChainLegaliztion(chain), c.legal);
  EXPECT_EQ(LBLK_LAB::num_calls() - before, c.checks);
  EXPECT_TRUE(pass.CheckCarryChainLegaliztion({chain[0]}));
  EXPECT_EQ(LBLK_LAB::num_calls() - before, c.checks);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeChainPairs,
                         ::testing::Values(PAIR_CASE{"pairs_fit", -1, true, 2}, PAIR_CASE{"first_pair_full", 0, false, 1},
                                           PAIR_CASE{"second_pair_full", 3, false, 2},
                                           PAIR_CASE{"last_cell_unpaired", 4, true, 2},
                                           PAIR_CASE{"no_lab_manager", 0, true, 0, false}),
                         [](const ::testing::TestParamInfo<PAIR_CASE>& info) { return std::string(info.param.name); });

// The deferred legalisation at the end of a backward chain move, after the move made timing worse:
// the flops at most as good as the first snapshot's worst flop margin are offered to the location
// improvement, the used ones (reused existing flops among them) with "phopt_rtm_bwd_legalize_fix",
// the new ones without; the cost still worse, the move bails before legalising.
struct DEFER_CASE {
  const char* name;
  bool fix;
  bool offer_as_used;  // ra0 is among the used flops (else among the new flops)
  int offered;
};

class RetimeChainDefer : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<DEFER_CASE> {};

TEST_P(RetimeChainDefer, OffersTheFlopsTheSettingNames) {
  const DEFER_CASE& c = GetParam();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  cfg_set_value("phopt_rtm_bwd_legalize_fix", c.fix ? "on" : "off");
  install_facade(3);
  DMGR_UTILITY::set_current_device(25);
  GEN_ADDER_PARAMS p;
  gen_adder_netlist(b, p);
  start_pass(25, b["c0"], b["q2"], false);
  const std::vector<CDB_ATOM_OTERM*> chain = PHOPT_RETIME::GetChain(b["c0"]->get_output_term_by_type(DB_SUM_OUT));
  const std::string before = cdb_netlist_fingerprint(*netlist());
  {
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["c0"], pass.get(), false);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFanoutFlopsCC(chain, state, &mask, rec("q2")));
    state.BeginOperation(false, 0);
    // Nothing scheduled: nothing to do.
    EXPECT_TRUE(pass->LegalizeBwdDefer(state, {b["ra0"]}));
    // The end of the longest path moves far away: timing is worse.
    PHOPT_AMU::Get()->set_location(b["q2"], -1, 40.0f, 30.0f, true);
    ASSERT_FALSE(state.IsCostImproved());
    const int f = state.first_cost().m_flop_margin;
    std::vector<CDB_ATOM_NODE*> used;
    if (c.offer_as_used)
      used.push_back(b["ra0"]);
    else
      state.AddNewFlop(b["ra0"]);
    pass->ScheduleLegalizeLab(1);
    host_record::clear();
    EXPECT_FALSE(pass->LegalizeBwdDefer(state, used));
    int offered = 0;
    bool bailed = false;
    for (const auto& line : host_record::debug_lines("PHOPT::Retime")) {
      if (line.text.rfind("Try to improve ff margin (", 0) == 0) {
        ++offered;
        EXPECT_NE(line.text.find(" <= " + std::to_string(f) + ")"), std::string::npos) << line.text;
      }
      bailed = bailed || line.text.rfind("BAIL before blegal", 0) == 0;
    }
    EXPECT_EQ(offered, c.offered);
    EXPECT_TRUE(bailed);
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeChainDefer,
                         ::testing::Values(DEFER_CASE{"fix_offers_used", true, true, 1},
                                           DEFER_CASE{"fix_skips_new", true, false, 0},
                                           DEFER_CASE{"no_fix_skips_used", false, true, 0},
                                           DEFER_CASE{"no_fix_offers_new", false, false, 1}),
                         [](const ::testing::TestParamInfo<DEFER_CASE>& info) { return std::string(info.param.name); });

}  // namespace
