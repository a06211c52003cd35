// DSP register moves keep the design's logic: a block taking its unregistered inputs into its input
// registers (the stage moves) and a block releasing a pipeline stage into fabric flip-flops in
// front of its data inputs are each proven equal to the design as built, by random simulation and
// by berkeley-abc's sequential equivalence check.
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
#include "sim_from_atoms.h"
#include "test_support.h"

namespace {

class RegpackEquivalence : public RETIME_FIXTURE {
 protected:
  // A = (x0 ^ x1, x2 & x3) on port 408 from LUTs, B = (y0, y1) on 409 from a flop and a pin, C = z0
  // on 3043; four bits of A x B + C on port 363, each into a flop and out. Stage registers: in (the
  // three input ports), s1, s2, out.
  static CDB_ATOM_NODE* build(CDB_TEST_BUILDER& bb, const char* stages) {
    CDB_ATOM_OTERM* clk = bb.out(bb.input("clk"));
    auto in = [&](const char* n) { return bb.out(bb.input(n)); };
    CDB_ATOM_NODE* l0 = bb.lut("l0", {in("x0"), in("x1")}, 0x6);
    CDB_ATOM_NODE* l1 = bb.lut("l1", {in("x2"), in("x3")}, 0x8);
    CDB_ATOM_NODE* f = bb.ff("f", in("y0"), clk);
    CDB_ATOM_NETLIST* n = bb.netlist();
    CDB_ATOM_NODE* m = n->create_atom(CDB_BASIC_MAC, "mac");
    const std::vector<std::pair<int, CDB_ATOM_OTERM*>> bits = {
        {408, bb.out(l0)}, {408, bb.out(l1)}, {409, bb.out(f)}, {409, in("y1")}, {3043, in("z0")}};
    unsigned short index[4000] = {};
    for (const auto& [port, src] : bits)
      n->connect(m->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port), index[port]++), src);
    n->connect(m->add_iterm(DB_CLOCK, 0), clk);
    for (unsigned short i = 0; i < 4; ++i) {
      CDB_ATOM_OTERM* o = m->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(363), i);
      bb.output("o" + std::to_string(i), bb.out(bb.ff("q" + std::to_string(i), o, clk)));
    }
    const CUT_MAC_UNIFIED_UTIL u;
    for (int p : {408, 409, 3043}) u.set_input_port_clock(m, p, stages[0] == '1' ? 1 : 0, 0);
    u.set_input_port_clock(m, 408, stages[1] == '1' ? 1 : 0, 1);
    u.set_input_port_clock(m, 408, stages[2] == '1' ? 1 : 0, 2);
    u.set_output_port_clock(m, 363, stages[3] == '1' ? 1 : 0);
    bb.place(l0, 2.0f, 2.0f);
    bb.place(m, 6.0f, 2.0f);
    return m;
  }
  std::string stages(CDB_ATOM_NODE* m) const {
    const CUT_MAC_UNIFIED_UTIL u;
    std::string s;
    s += u.is_input_port_registered(m, 408, 0) ? '1' : '0';
    s += u.is_input_port_registered(m, 408, 1) ? '1' : '0';
    s += u.is_input_port_registered(m, 408, 2) ? '1' : '0';
    s += u.is_output_port_registered(m, 363) ? '1' : '0';
    return s;
  }
  static int unpacked_flops(const CDB_ATOM_NETLIST& n) {
    int count = 0;
    for (CDB_ATOM_NODE* a : n.get_atoms())
      if (a->is_ff() && a->get_name().rfind("DSP_UNPACK", 0) == 0) ++count;
    return count;
  }
  // Runs the pass on the design built with the stages before; the stages after, the fabric flops
  // put in front of the data inputs, and the proofs against the design as built.
  void run_and_prove(const char* before, const char* after, int unpacked, const char* input_threshold = "1500") {
    cfg_set_value("tdc_clock_period", "2200");  // constrained Fmax 454 MHz: below the 470 MHz level
    cfg_set_value("phopt_regpack_input_threshold", input_threshold);
    cfg_set_value("phopt_regpack", "on");
    CDB_TEST_BUILDER ref;
    build(ref, before);
    CDB_ATOM_NODE* m = build(b, before);
    PHOPT_REGPACK::reset_done_for_tests();
    start(25);
    PHOPT_REGPACK(nullptr).Run();
    EXPECT_EQ(stages(m), after);
    EXPECT_EQ(unpacked_flops(*netlist()), unpacked);
    EXPECT_TRUE(host_record::internal_errors().empty());
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 300, 7);
    EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output();
    if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
    std::string log;
    EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(),
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name(), &log)) << log;
  }
};

// Inputs unregistered: stage 1 moves into the input registers and stage 2 into stage 1; with no
// input margin below the threshold nothing leaves the block.
TEST_F(RegpackEquivalence, InputRegistersTakeInTheFirstPipelineStage) { run_and_prove("0111", "1101", 0, "0"); }

// The same block with critical inputs then releases its new stage 1 as a flop on each of the five
// driven input bits.
TEST_F(RegpackEquivalence, AbsorbedStageIsReleasedInFrontOfTheInputs) { run_and_prove("0111", "1001", 5); }

// Stage 1 moves to stage 2, which then comes out in front of the inputs (the block's own paths are
// short, so the achieved period leaves a larger margin to allow).
TEST_F(RegpackEquivalence, ReleasedStageBecomesFlopsInFrontOfTheInputs) { run_and_prove("1101", "1001", 5, "2000"); }

// The check is not blind: a block whose stage is dropped without a flop in its place differs.
TEST_F(RegpackEquivalence, ADroppedStageIsCaught) {
  CDB_TEST_BUILDER ref;
  build(ref, "1101");
  CDB_ATOM_NODE* m = build(b, "1101");
  CUT_MAC_UNIFIED_UTIL().set_input_port_clock(m, 408, 0, 1);
  EXPECT_FALSE(sim_compare_atom_netlists(*ref.netlist(), *netlist(), 300, 7).equal());
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_FALSE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), "regpack_drop", &log)) << log;
}

}  // namespace
