// Folding a flop's synchronous controls into a multiplexer LUT in front of its DATA: the folded
// design behaves like the original (clocked random comparison, power-up included), the feedback is
// connected exactly when the enable is folded, and the inputs are ordered by driver margin.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "phopt_rtm_flop.h"
#include "retime_fixture.h"

namespace {

enum FOLD { BY_ENABLE, BY_SCLR, BY_DATA };

struct CASE {
  const char* name;
  int family;
  bool ena, sclr, sload;
  bool constant_sdata;  // SYNCH_DATA from a constant LUT
  FOLD fold;
  bool folds;     // a LUT is made
  bool feedback;  // the LUT reads the flop's own output
};

// l = XOR(a, b) -> f (with the case's controls) -> o.
void build(CDB_TEST_BUILDER& x, const CASE& c) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  auto pin = [&](const char* n) {
    CDB_ATOM_NODE* p = x.input(n);
    x.place(p, 0.0f, 1.0f);
    return x.out(p);
  };
  CDB_ATOM_NODE* l = x.lut("l", {pin("a"), pin("b")}, 0x6);
  x.place(l, 6.0f, 1.0f);
  CDB_TEST_FF_PINS p;
  p.d = x.out(l);
  p.clk = clk;
  if (c.ena) p.ena = pin("en");
  if (c.sclr) p.sclr = pin("sc");
  if (c.sload) {
    p.sload = pin("sl");
    if (c.constant_sdata) {
      CDB_ATOM_NODE* one = x.lut("one", std::vector<CDB_ATOM_OTERM*>{}, 0x1);
      x.place(one, 6.0f, 1.0f);
      p.sdata = x.out(one);
    } else {
      p.sdata = pin("sd");
    }
  }
  CDB_ATOM_NODE* f = x.ff("f", p);
  x.place(f, 12.0f, 1.0f);
  x.output("o", x.out(f));
}

class RtmDemux : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CASE> {};

TEST_P(RtmDemux, FoldedFlopBehavesAsBefore) {
  const CASE& c = GetParam();
  build(ref, c);
  build(b, c);
  start_pass(c.family, b["l"], b["f"], false);
  PHOPT_RTM_FLOP* f = rec("f");
  ASSERT_NE(f, nullptr);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int slot = c.fold == BY_ENABLE ? PHOPT_RTM_FLOP::ENABLE
                   : c.fold == BY_SCLR ? PHOPT_RTM_FLOP::SYNCH_CLEAR
                                       : PHOPT_RTM_FLOP::DATA;
  ASSERT_NE(f->get_pin(slot), nullptr);
  bool merged = true;
  CDB_ATOM_NODE* lut = f->DeMux(pass->m_wns_map, f->get_pin(slot)->get_source(), &merged);
  EXPECT_FALSE(merged);
  EXPECT_EQ(lut != nullptr, c.folds);
  if (lut) {
    EXPECT_EQ(lut->get_name().rfind("RTMUX", 0), 0u);
    EXPECT_TRUE(f->m_is_modified);
    EXPECT_EQ(b["f"]->get_input_term_by_type(DB_FF_DATA)->get_source(), lut->get_output_term_by_type(DB_COMB_OUT));
    bool reads_q = false, reads_constant = false;
    for (const CDB_ATOM_ITERM* t : lut->iterms()) {
      reads_q = reads_q || t->get_source() == b.out(b["f"]);
      reads_constant = reads_constant || (b.netlist()->find_atom_by_name("one") && t->get_source() == b.out(b["one"]));
    }
    EXPECT_EQ(reads_q, c.feedback);
    EXPECT_FALSE(reads_constant);
    // Folded controls left the flop; the enable stays unless folded.
    EXPECT_EQ(b["f"]->get_input_term_by_type(DB_ENA) != nullptr &&
                  b["f"]->get_input_term_by_type(DB_ENA)->is_connected(),
              c.ena && c.fold != BY_ENABLE);
    expect_equal("after the fold");
  } else {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  }
  expect_back_at(marker, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtmDemux,
    ::testing::Values(CASE{"enable", 25, true, false, false, false, BY_ENABLE, true, true},
                      CASE{"enable_active_low", 15, true, false, false, false, BY_ENABLE, true, true},
                      CASE{"all_by_enable", 25, true, true, true, false, BY_ENABLE, true, true},
                      CASE{"clear_keeps_enable", 25, true, true, false, false, BY_SCLR, true, false},
                      CASE{"load_by_data", 25, true, true, true, false, BY_DATA, true, false},
                      CASE{"constant_sdata", 15, false, false, true, true, BY_DATA, true, false},
                      CASE{"plain_data", 25, true, false, false, false, BY_DATA, false, false}),
    [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

// The pin folded for a mismatch mask: ENABLE first, then SYNCH_CLEAR (also for an enable
// mismatch without enable), else DATA, which folds only a flop with a synchronous load.
struct CHOICE {
  const char* name;
  unsigned mismatch;
  bool ena, sclr, sload;
  bool folds;
  bool ena_kept, sclr_kept;
};

class RtmDemuxChoice : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CHOICE> {};

TEST_P(RtmDemuxChoice, MismatchMaskPicksThePin) {
  const CHOICE& ch = GetParam();
  const CASE c{ch.name, 25, ch.ena, ch.sclr, ch.sload, false, BY_DATA, false, false};
  build(ref, c);
  build(b, c);
  start_pass(25, b["l"], b["f"], false);
  PHOPT_RTM_FLOP* f = rec("f");
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  bool merged = true;
  CDB_ATOM_NODE* lut = f->DeMux(pass->m_wns_map, ch.mismatch, &merged);
  EXPECT_FALSE(merged);
  EXPECT_EQ(lut != nullptr, ch.folds);
  auto connected = [&](DB_INPUT_PORT_TYPE port) {
    const CDB_ATOM_ITERM* t = b["f"]->get_input_term_by_type(port);
    return t && t->is_connected();
  };
  if (lut) {
    EXPECT_EQ(connected(DB_ENA), ch.ena_kept);
    EXPECT_EQ(connected(DB_SCLR), ch.sclr_kept);
    expect_equal("after the fold");
  } else {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  }
  expect_back_at(marker, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtmDemuxChoice,
    ::testing::Values(CHOICE{"enable_bit", 1u << PHOPT_RTM_FLOP::ENABLE, true, true, false, true, false, false},
                      CHOICE{"clear_bit", 1u << PHOPT_RTM_FLOP::SYNCH_CLEAR, true, true, false, true, true, false},
                      CHOICE{"enable_bit_without_enable", 1u << PHOPT_RTM_FLOP::ENABLE, false, true, false, true,
                             false, false},
                      CHOICE{"clear_bit_without_clear", 1u << PHOPT_RTM_FLOP::SYNCH_CLEAR, true, false, false, false,
                             true, false},
                      CHOICE{"clear_bit_without_clear_with_load", 1u << PHOPT_RTM_FLOP::SYNCH_CLEAR, true, false, true,
                             true, true, false},
                      CHOICE{"clock_bit_only", 1u << PHOPT_RTM_FLOP::CLOCK, true, true, true, false, true, true}),
    [](const ::testing::TestParamInfo<CHOICE>& info) { return std::string(info.param.name); });

// The pass's fold step: nothing to fold for a driver of DATA only, refused with demultiplexing
// off, and with the LUT count frozen only a fold merged into an existing LUT passes.
struct FLOP_FOLD {
  const char* name;
  const char* setting;  // "name=value" or empty
  bool by_data_driver;  // fold by the driver of DATA (mask 0), else by the enable mismatch
  bool costed;          // records costed by the manager, so a merge is offered
  bool ok;
  bool made;
};

class RtmDemuxFlop : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<FLOP_FOLD> {};

TEST_P(RtmDemuxFlop, FoldStepOutcome) {
  const FLOP_FOLD& c = GetParam();
  if (*c.setting) {
    const std::string s = c.setting;
    cfg_set_value(s.substr(0, s.find('=')).c_str(), s.substr(s.find('=') + 1).c_str());
  }
  const CASE shape{c.name, 25, true, false, false, false, BY_ENABLE, true, true};
  build(ref, shape);
  build(b, shape);
  start_pass(25, b["l"], b["f"], false);
  if (c.costed) cost_by_manager();
  PHOPT_RTM_FLOP* f = rec("f");
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  CDB_ATOM_NODE* lut = nullptr;
  bool merged = false;
  const bool ok = c.by_data_driver ? pass->DeMuxFlop(f, b.out(b["l"]), 0, false, &lut, &merged, nullptr)
                                   : pass->DeMuxFlop(f, nullptr, 1u << PHOPT_RTM_FLOP::ENABLE, false, &lut, &merged,
                                                     nullptr);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(lut != nullptr, c.made);
  EXPECT_EQ(merged, c.made && c.costed);
  if (!c.made) {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  } else {
    expect_equal("after the fold");
  }
  expect_back_at(marker, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtmDemuxFlop,
    ::testing::Values(FLOP_FOLD{"data_driver_only", "", true, false, true, false},
                      FLOP_FOLD{"demux_disabled", "phopt_rtm_disable_demux=on", false, false, false, false},
                      FLOP_FOLD{"frozen_unmerged_fails", "phopt_rtm_freeze_lut_count=on", false, false, false, true},
                      FLOP_FOLD{"frozen_merged_passes", "phopt_rtm_freeze_lut_count=on", false, true, true, true},
                      FLOP_FOLD{"merged", "", false, true, true, true}),
    [](const ::testing::TestParamInfo<FLOP_FOLD>& info) { return std::string(info.param.name); });

// The LUT's inputs sorted by margin: the most critical driver on the last used input, an empty
// first entry moved to F.
TEST(RtmDemuxOrder, MostCriticalLastAndEmptyOnF) {
  PHOPT_RTM_FLOP::LutInput in[6];
  for (int i = 0; i < 6; ++i) in[i].lut_input = i;
  // Logical E (enable) at margin 300, F (data) at -50; the rest empty.
  in[4].order = 300;
  in[4].flop_pin = PHOPT_RTM_FLOP::ENABLE;
  in[5].order = -50;
  in[5].flop_pin = PHOPT_RTM_FLOP::DATA;
  // A function of E and F only: output = E & !F.
  unsigned long long mask = 0;
  for (unsigned r = 0; r < 64; ++r)
    if ((r & 16u) && !(r & 32u)) mask |= 1ull << r;
  const unsigned long long rotated = PHOPT_RTM_FLOP::RotateInputs(in, mask);
  EXPECT_TRUE(in[5].empty());
  EXPECT_EQ(in[3].flop_pin, PHOPT_RTM_FLOP::ENABLE);
  EXPECT_EQ(in[4].flop_pin, PHOPT_RTM_FLOP::DATA);
  // E now at position 3, F at position 4.
  const CDB_LUTMASK m(rotated, 6);
  for (unsigned r = 0; r < 64; ++r) EXPECT_EQ(m.eval(r), ((r & 8u) != 0) && ((r & 16u) == 0)) << r;
}

}  // namespace
