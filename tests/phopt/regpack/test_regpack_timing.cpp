// DSP register stages in timing: a data input's paths end at the block's first register on them,
// so the stage in use moves the input's required time by the block's delay up to that stage, and
// the output's paths start at the last one; a
// block taking its inputs into its input registers makes the worst slack better; the timer's
// incremental answer stays equal to a full recomputation.
#include <gtest/gtest.h>

#include <climits>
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
#include "../apply/apply_test_util.h"
#include "phopt_regpack.h"
#include "phopt_u2b2_update.h"
#include "tdc_atom_netlist_taint_manager.h"

namespace {

class RegpackTiming : public RETIME_FIXTURE {
 protected:
  // f -> l0 -> l1 -> port 408 bit 0 (l1 placed far from the block), pin y -> 409 bit 0; output 363
  // bit 0 into flop q; all on clk.
  CDB_ATOM_NODE* build() {
    CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
    CDB_ATOM_NODE* f = b.ff("f", b.out(b.input("x")), clk);
    CDB_ATOM_NODE* l0 = b.lut("l0", {b.out(f)}, 0x1);
    CDB_ATOM_NODE* l1 = b.lut("l1", {b.out(l0)}, 0x1);
    CDB_ATOM_NETLIST* n = netlist();
    CDB_ATOM_NODE* m = n->create_atom(CDB_BASIC_MAC, "mac");
    n->connect(m->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(408), 0), b.out(l1));
    n->connect(m->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(409), 0), b.out(b.input("y")));
    n->connect(m->add_iterm(DB_CLOCK, 0), clk);
    CDB_ATOM_OTERM* o = m->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(363), 0);
    b.output("o", b.out(b.ff("q", o, clk)));
    b.place(f, 1.0f, 1.0f);
    b.place(l0, 4.0f, 1.0f);
    b.place(l1, 8.0f, 1.0f);
    b.place(m, 2.0f, 6.0f);
    return m;
  }
  static void set_stages(CDB_ATOM_NODE* m, const char* s) {
    const CUT_MAC_UNIFIED_UTIL u;
    for (int p : {408, 409}) u.set_input_port_clock(m, p, s[0] == '1' ? 1 : 0, 0);
    u.set_input_port_clock(m, 408, s[1] == '1' ? 1 : 0, 1);
    u.set_input_port_clock(m, 408, s[2] == '1' ? 1 : 0, 2);
    u.set_output_port_clock(m, 363, s[3] == '1' ? 1 : 0);
  }
  // Re-times the block after a change of its stages, as the pass's final update does.
  void retime(CDB_ATOM_NODE* m) {
    tdc_get_atom_netlist_taint_manager()->indicate_that_atom_netlist_is_modified(m->get_id());
    phopt_run_u2b2_for_atoms({m->get_id()});
    tdb_api()->update_timing_graph();
  }
  int worst_slack() {
    int w = INT_MAX;
    for (const auto& [domain, slack] : tdb_api()->get_wns_map()) w = std::min(w, slack.m_worst_slack);
    return w;
  }
};

TEST_F(RegpackTiming, TheFirstStageOnAnInputPathEndsIt) {
  struct CASE {
    const char* stages;
    int delay;      // block delay from the input to the first register on its path
    int out_delay;  // block delay from the last register to the output
  };
  const std::vector<CASE> cases = {{"1000", 0, 300},   {"0100", 200, 100}, {"0010", 260, 40},
                                   {"0001", 300, 0},   {"1111", 0, 0},     {"0110", 200, 40}};
  cfg_set_value("tdc_clock_period", "2000");
  CDB_ATOM_NODE* m = build();
  set_stages(m, "1000");
  start(25);
  const CDB_ATOM_ITERM* in = m->get_input_term_by_type(408, 0);
  const CDB_ATOM_ITERM* q = b["q"]->get_input_term_by_type(DB_FF_DATA);
  retime(m);
  const int registered = tdb_api()->get_min_slack(in);
  // The slack into q as if the last register sat at the output (as built, 300 of block follow it).
  const int at_output = tdb_api()->get_min_slack(q) + 300;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.stages);
    set_stages(m, c.stages);
    retime(m);
    // The worst of rise and fall: fall delays are 5 % above the rise delays.
    EXPECT_EQ(tdb_api()->get_min_slack(in), registered - c.delay);
    // The path into q starts at the block's last register (clock-to-output) and runs through the
    // rest of the block.
    EXPECT_EQ(tdb_api()->get_min_slack(q), at_output - c.out_delay);
    EXPECT_TRUE(tdb_api()->check_slack());
  }
}

// The path from l1 into the block is the worst; the stage moves take stage 1 into the input
// registers, which ends that path at the block's inputs: its slack gets better by the product
// delay (200), and so does the worst slack.
TEST_F(RegpackTiming, AbsorbingTheFirstStageImprovesTheWorstSlack) {
  cfg_set_value("tdc_clock_period", "1200");
  cfg_set_value("phopt_regpack", "on");
  cfg_set_value("phopt_regpack_input_threshold", "0");  // no unpacking afterwards
  CDB_ATOM_NODE* m = build();
  set_stages(m, "0111");
  PHOPT_REGPACK::reset_done_for_tests();
  start(25);
  MSG_D::set_channel_level("PHOPT", 2);
  retime(m);  // the block's connections timed as the pass's final update times them
  const int before = worst_slack();
  const int input_before = tdb_api()->get_min_slack(m->get_input_term_by_type(408, 0));
  EXPECT_EQ(before, input_before) << "the input path is the worst";
  host_record::clear();
  PHOPT_REGPACK(nullptr).Run();
  EXPECT_EQ(phopt_debug_lines("Register move").size(), 2u);
  const CUT_MAC_UNIFIED_UTIL u;
  EXPECT_TRUE(u.is_input_port_registered(m, 408, 0));
  tdb_api()->update_timing_graph();
  EXPECT_EQ(tdb_api()->get_min_slack(m->get_input_term_by_type(408, 0)), input_before + 200);
  EXPECT_GT(worst_slack(), before);
  EXPECT_TRUE(tdb_api()->check_slack());
}

}  // namespace
