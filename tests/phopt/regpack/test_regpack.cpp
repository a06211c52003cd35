// DSP pipeline-register moves on MAC atoms of the host's DSP model: the stage table, the gates of
// the pass, the timing test of unpacking, and backward unpacking of a pipeline stage into fabric
// flip-flops in front of the data inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../retime/retime_fixture.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "cut_mac_unified_util.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_regpack.h"
#include "tdc_clock_util.h"

namespace {

class Regpack : public RETIME_FIXTURE {
 protected:
  // clk, a LUT l (from inputs i0, i1) and a flop f0 drive the two bits of port 408; output port
  // 363 has two bits, each loading a flop (o0, o1); clock input 0 is clk.
  CDB_ATOM_NODE* build_mac() {
    clk = b.out(b.input("clk"));
    CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("i0")), b.out(b.input("i1"))}, 0x6);
    CDB_ATOM_NODE* f0 = b.ff("f0", b.out(b.input("i2")), clk);
    CDB_ATOM_NETLIST* n = netlist();
    CDB_ATOM_NODE* m = n->create_atom(CDB_BASIC_MAC, "mac");
    n->connect(m->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(408), 0), b.out(l));
    n->connect(m->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(408), 1), b.out(f0));
    n->connect(m->add_iterm(DB_CLOCK, 0), clk);
    for (unsigned short i = 0; i < 2; ++i) {
      CDB_ATOM_OTERM* o = m->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(363), i);
      b.output("o" + std::to_string(i), b.out(b.ff("q" + std::to_string(i), o, clk)));
    }
    b.place(l, 2.0f, 2.0f);
    b.place(m, 6.0f, 2.0f);
    return m;
  }
  // Stage registers: a input, b stage 1, c stage 2, d output, all on clock input 0.
  void set_stages(CDB_ATOM_NODE* m, bool a, bool bb, bool c, bool d) {
    CUT_MAC_UNIFIED_UTIL u;
    u.set_input_port_clock(m, 408, a ? 1 : 0, 0);
    u.set_input_port_clock(m, 408, bb ? 1 : 0, 1);
    u.set_input_port_clock(m, 408, c ? 1 : 0, 2);
    u.set_output_port_clock(m, 363, d ? 1 : 0);
  }
  std::string stages(PHOPT_REGPACK& p, CDB_ATOM_NODE* m) {
    std::string s;
    for (unsigned short st = 0; st < 4; ++st) s += p.all_registered(m, st) ? '1' : '0';
    return s;
  }
  std::vector<std::string> lines(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT"))
      if (l.text != "LevelDbg" && l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
  }
  CDB_ATOM_OTERM* clk = nullptr;
};

TEST_F(Regpack, StageTableMovesRegistersTowardsInputsAndOutputs) {
  struct CASE {
    const char* before;
    const char* after;
    int mode;
    std::vector<std::string> moves;  // accepted moves "from to"
  };
  const std::vector<CASE> cases = {
      {"1100", "1001", 0, {"1 3"}},       {"1101", "1011", 0, {"1 2"}},       {"1110", "1101", 0, {"2 3"}},
      {"1010", "1001", 0, {"2 3"}},       {"0111", "1101", 0, {"1 0", "2 1"}}, {"0101", "1001", 0, {"1 0"}},
      {"0110", "1001", 0, {"1 0", "2 3"}}, {"0011", "1001", 0, {"2 0"}},       {"1001", "1001", 0, {}},
      {"0000", "0000", 0, {}},             {"1101", "1101", 5, {}},           {"0101", "0101", 4, {}},
  };
  CDB_ATOM_NODE* m = build_mac();
  start(25);
  MSG_D::set_channel_level("PHOPT", 2);
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " mode " + std::to_string(c.mode));
    set_stages(m, c.before[0] == '1', c.before[1] == '1', c.before[2] == '1', c.before[3] == '1');
    m->set_enum_data(CUT_MAC_UNIFIED_UTIL::BASIC_MODE, c.mode);
    PHOPT_REGPACK p(nullptr);
    p.begin_run();
    host_record::clear();
    p.move_stages(m);
    EXPECT_EQ(stages(p, m), c.after);
    std::vector<std::string> expected;
    for (const std::string& mv : c.moves)
      expected.push_back("Register move from stage " + mv.substr(0, 1) + " to stage " + mv.substr(2, 1) +
                         " is accepted! Mac=mac");
    EXPECT_EQ(lines("Register move"), expected);
    const std::vector<std::string> refused =
        c.mode == 5   ? std::vector<std::string>{"Move Rejected: systolic and 2nd pipeline"}
        : c.mode == 4 ? std::vector<std::string>{"Move Rejected: 18x18_plus_36 and to_stage=0"}
                      : std::vector<std::string>{};
    if (c.mode != 0) {
      EXPECT_EQ(lines("Move Rejected"), refused);
    }
    EXPECT_EQ(p.changed_atoms().count(m->get_id()), c.moves.empty() ? 0u : 1u);
    p.end_run();
  }
}

TEST_F(Regpack, RefusalsOfStageMoves) {
  CDB_ATOM_NODE* m = build_mac();
  start(25);
  MSG_D::set_channel_level("PHOPT", 2);
  PHOPT_REGPACK p(nullptr);
  p.begin_run();
  set_stages(m, true, true, false, false);
  // A second driven clock input with another driver.
  netlist()->connect(m->add_iterm(DB_CLOCK, 1), b.out(b.input("clk2")));
  host_record::clear();
  EXPECT_FALSE(p.can_move_pipeline(m, 1, 3));
  EXPECT_EQ(lines("Move"), std::vector<std::string>{"Move Rejected: multiple clocks"});
  netlist()->disconnect(m->get_input_term_by_type(DB_CLOCK, 1));
  m->set_enum_data(183, 1);
  host_record::clear();
  EXPECT_FALSE(p.can_move_pipeline(m, 1, 3));
  EXPECT_EQ(lines("Move"), std::vector<std::string>{"Move Rejected: accum_pipeline_clock is used"});
  m->set_enum_data(183, 0);
  m->set_bool_data(CUT_MAC_UNIFIED_UTIL::CHAINOUT_ADDER_USED, true);
  host_record::clear();
  EXPECT_FALSE(p.can_move_pipeline(m, 1, 3));
  EXPECT_EQ(lines("Move"), std::vector<std::string>{"Move Rejected: chainout adder is used"});
  host_record::clear();
  EXPECT_FALSE(p.can_move_pipeline(m, 2, 3));
  EXPECT_EQ(lines("Move"), std::vector<std::string>{"Move Rejected: stage 2 is not enabled"});
  p.end_run();
}

TEST_F(Regpack, RunsOnlyOnItsFamiliesAndOncePerLibrary) {
  CDB_ATOM_NODE* m = build_mac();
  set_stages(m, true, true, false, false);
  cfg_set_value("phopt_regpack", "on");
  PHOPT_REGPACK::reset_done_for_tests();
  start(15);
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  PHOPT_REGPACK(nullptr).Run();
  EXPECT_TRUE(lines().empty());
  PHOPT_DESIGN::Delete();
  DMGR_UTILITY::set_current_device(25);
  init(PHOPT_STRATEGY_POST_APL_BLE);
  start_editing(false);
  host_record::clear();
  PHOPT_REGPACK(nullptr).Run();
  EXPECT_EQ(lines("Start").size(), 1u);
  EXPECT_EQ(lines("Finish").size(), 1u);
  EXPECT_EQ(lines("Register move from stage 1 to stage 3").size(), 1u);
  host_record::clear();
  PHOPT_REGPACK(nullptr).Run();
  EXPECT_TRUE(lines().empty()) << "a second run in the same library does nothing";
}

// The timing test of unpacking stage 1 backward, by the stage clock's Tmin and constrained period.
TEST_F(Regpack, UnpackingTimingTestByFmax) {
  struct CASE {
    int tmin, period;
    bool stage2;
    const char* text;
  };
  const std::vector<CASE> cases = {
      {0, 5000, false, "Rejected: no clocks"},
      {4000, 0, false, "Rejected: no clocks"},
      {1428, 1428, false, "Rejected: Fmax is very high"},
      {2000, 2000, false, "Rejected: Fmax is high and we don't have enough pipelines"},
      {4000, 5000, false, "Backward Register unpacking from 1 is accepted! Mac=mac"},
  };
  CDB_ATOM_NODE* m = build_mac();
  start(25);
  MSG_D::set_channel_level("PHOPT", 2);
  set_stages(m, true, true, false, true);
  PHOPT_REGPACK p(nullptr);
  p.begin_run();
  p.read_clocks();
  tdb_api()->update_timing_graph();
  const std::vector<int> clocks =
      tdc_get_clock_util()->get_clocks_of_node(tdb_api()->get_tdb_node_from_iterm(m->get_input_term_by_type(DB_CLOCK, 0)));
  ASSERT_EQ(clocks.size(), 1u);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    p.set_clock_values(clocks[0], c.tmin, c.period);
    host_record::clear();
    const bool accepted = p.can_unpack_registers(m, 1, false, true);
    EXPECT_EQ(accepted, std::string(c.text).find("accepted") != std::string::npos);
    const std::vector<std::string> l = lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), c.text);
  }
  p.end_run();
}

// A DSP with input, stage-1 and output registers first gets its stage-1 registers moved to stage 2;
// its inputs are critical and driven by a LUT, and its clock's Fmax is low enough, so stage 2 then
// comes out of the block as one fabric flop per driven input bit in front of the inputs.
TEST_F(Regpack, BackwardUnpackingPutsFlopsInFrontOfTheDataInputs) {
  CDB_ATOM_NODE* m = build_mac();
  set_stages(m, true, true, false, true);
  cfg_set_value("tdc_clock_period", "2200");  // constrained Fmax 454 MHz: below the 470 MHz level
  // The block's own register stages keep the achieved period short (Tmin 555), so the margin test
  // (period + input margin - Tmin) needs room above 1645.
  cfg_set_value("phopt_regpack_input_threshold", "2000");
  cfg_set_value("phopt_regpack", "on");
  PHOPT_REGPACK::reset_done_for_tests();
  start(25);
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  PHOPT_REGPACK(nullptr).Run();
  CUT_MAC_UNIFIED_UTIL u;
  EXPECT_EQ(lines("Register move from stage 1 to stage 2").size(), 1u);
  EXPECT_FALSE(u.is_input_port_registered(m, 408, 1));
  EXPECT_FALSE(u.is_input_port_registered(m, 408, 2)) << "stage 2 emptied";
  EXPECT_TRUE(u.is_input_port_registered(m, 408, 0));
  for (unsigned short i = 0; i < 2; ++i) {
    const CDB_ATOM_OTERM* src = m->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(408), i)->get_source();
    ASSERT_NE(src, nullptr);
    const CDB_ATOM_NODE* ff = src->get_my_node();
    EXPECT_TRUE(ff->is_ff());
    EXPECT_EQ(ff->get_name().rfind("DSP_UNPACK", 0), 0u) << ff->get_name();
    EXPECT_EQ(ff->get_input_term_by_type(DB_CLOCK)->get_source(), clk);
    EXPECT_EQ(ff->get_input_term_by_type(DB_FF_DATA)->get_source(), i == 0 ? b.out(b["l"]) : b.out(b["f0"]));
  }
  EXPECT_EQ(lines("Backward Register unpacking from 2 is accepted!").size(), 1u);
  EXPECT_TRUE(tdb_api()->check_slack());
}

}  // namespace
