// The RAM clean-up steps: each rewrites the RAM gates it can improve into gates that simulate equal
// to the originals under random writes and reads, and leaves the others alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "algs_ram_opt.h"
#include "cdb_sgate_ram.h"
#include "sgate_test_builder.h"
#include "sim_from_sgate.h"

namespace {

// Runs RAM rewrite steps on small generated gates and compares the result with an untouched twin.
// For each case in the table, build makes the same netlist twice and the step runs on one of them.
// A case that expects no change ends after the return value and node count; otherwise live_rams
// hands the remaining gates to the case's shape check and both netlists are simulated against each
// other. A second test fixes the steps' names and description texts.
struct GATE_CASE {
  const char* name;
  int byte_enables;      // port A
  bool shared_lanes;     // neighbouring byte enables in pairs carry one signal
  bool one_signal;       // every byte enable carries one signal
  bool tdp;              // a second port that reads only
  bool b_is_the_reader;  // port A's outputs have no loads
};

// One synchronous RAM gate, 8 words of `width` bits, registered read, every input on a pin.
CDB_SGATE_RAM_BASE* build(CDB_SGATE_NETLIST* netlist, const GATE_CASE& c, int width) {
  SGATE_TEST_BUILDER b(netlist);
  CDB_SGATE_RAM_SIZES s;
  s.read_address_width_a = s.write_address_width_a = 3;
  s.read_data_width_a = s.write_data_width_a = width;
  s.byte_enable_width_a = c.byte_enables;
  if (c.tdp) {
    s.read_address_width_b = s.write_address_width_b = 3;
    s.read_data_width_b = s.write_data_width_b = width;
  }
  auto* ram = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("mem", s));
  ram->set_instance_name(b.name("mem"));
  if (c.tdp) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
  // Reads and writes share clk, so a random read can hit the word being written; old data fixes
  // what it returns.
  for (int k = 0; k < 4; ++k) ram->set_rdw_behavior(k, CDB_RAM_RDW_OLD_DATA);
  const SGATE_SIG clk = b.input("clk");
  auto in = [&](DB_INPUT_PORT_TYPE t, int i, const SGATE_SIG& sig) { sgate_connect(ram->get_iterm_by_type(t, i), sig); };
  const std::vector<SGATE_SIG> d = b.input_bus("d", width), wa = b.input_bus("wa", 3), ra = b.input_bus("ra", 3);
  const std::vector<SGATE_SIG> be = b.input_bus("be", c.byte_enables);
  for (int i = 0; i < width; ++i) in(DB_IN_DATAIN, i, d[i]);
  for (int i = 0; i < 3; ++i) in(DB_IN_WADDR_A, i, wa[i]);
  for (int i = 0; i < 3; ++i) in(DB_IN_RADDR_A, i, ra[i]);
  // one_signal wins over shared_lanes. Sharing maps lanes 0 and 1 to be[0] and lanes 2 and 3 to
  // be[2], which leaves be[1] and be[3] as unused pins.
  for (int i = 0; i < c.byte_enables; ++i)
    in(DB_IN_BYTEENA_A, i, c.one_signal ? be[0] : c.shared_lanes ? be[i / 2 * 2] : be[i]);
  in(DB_IN_WE_A, 0, b.input("we"));
  in(DB_IN_WCLK_A, 0, clk);
  in(DB_IN_WCLR_A, 0, SGATE_SIG::gnd());
  in(DB_IN_RCLK_A, 0, clk);
  in(DB_IN_RCE_A, 0, SGATE_SIG::vcc());
  in(DB_IN_RCLR_A, 0, SGATE_SIG::gnd());
  // With b_is_the_reader the outputs of port A stay open and the gate has loads through port B
  // alone, so that flag needs tdp as well; otherwise the netlist would have no outputs.
  if (!c.b_is_the_reader)
    for (int i = 0; i < width; ++i) b.output("q" + std::to_string(i), ram->get_oterm_by_type(DB_OUT_DATAOUT, i));
  if (c.tdp) {
    const std::vector<SGATE_SIG> rb = b.input_bus("rb", 3);
    for (int i = 0; i < 3; ++i) {
      in(DB_IN_RADDR_B, i, rb[i]);
      in(DB_IN_WADDR_B, i, SGATE_SIG::gnd());
    }
    for (int i = 0; i < width; ++i) in(DB_IN_DATAIN_B, i, SGATE_SIG::gnd());
    // Write enable, write clock and data of port B are tied low, so the port can't write.
    in(DB_IN_WE_B, 0, SGATE_SIG::gnd());
    in(DB_IN_WCLK_B, 0, SGATE_SIG::gnd());
    in(DB_IN_WCLR_B, 0, SGATE_SIG::gnd());
    in(DB_IN_RCLK_B, 0, clk);
    in(DB_IN_RCE_B, 0, SGATE_SIG::vcc());
    in(DB_IN_RCLR_B, 0, SGATE_SIG::gnd());
    if (c.b_is_the_reader)
      for (int i = 0; i < width; ++i) b.output("qb" + std::to_string(i), ram->get_oterm_by_type(DB_OUT_DATAOUT_B, i));
  }
  return ram;
}

// The RAM gates that still have loads.
std::vector<const CDB_SGATE_RAM_BASE*> live_rams(const CDB_SGATE_NETLIST& netlist) {
  // Filtering on loads leaves out a gate that a rewrite disconnected but did not delete, so the
  // case checks count what is in use.
  std::vector<const CDB_SGATE_RAM_BASE*> out;
  for (CDB_SGATE_NODE_ITERATOR it = netlist.get_node_iterator(); it; ++it)
    if ((*it)->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM && (*it)->has_fanout())
      out.push_back(static_cast<const CDB_SGATE_RAM_BASE*>(*it));
  return out;
}

// One row of the test table. make is a factory, so each row runs a new step object; changes is the
// value run() must return. check can be null in rows where changes is false, because the loop
// doesn't reach it there.
struct STEP_CASE {
  GATE_CASE gate;
  int width;
  std::function<std::unique_ptr<ALGS_RAM_OPT_BASE>()> make;
  bool changes;
  std::function<void(const std::vector<const CDB_SGATE_RAM_BASE*>&)> check;
};

TEST(AlgsRamOpt, EachStepRewritesWhatItCanAndKeepsTheBehaviour) {
  using STEP = std::unique_ptr<ALGS_RAM_OPT_BASE>;
  auto remove = []() -> STEP { return std::make_unique<ALGS_RAM_OPT_REMOVE_BYTE_ENABLE>(); };
  auto rearrange = []() -> STEP { return std::make_unique<ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE>(45, false); };
  auto tdp = []() -> STEP { return std::make_unique<ALGS_RAM_OPT_CONVERT_TDP_TO_SDP>(); };
  auto slice = []() -> STEP { return std::make_unique<ALGS_RAM_OPT_SLICE_RAMS>(45, false); };
  const std::vector<STEP_CASE> cases = {
      {{"one signal on every lane", 4, false, true, false, false}, 8, remove, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         // ASSERT_EQ protects the index below, but it returns from this lambda alone; the test
         // goes on to the simulation.
         ASSERT_EQ(rams.size(), 1u);
         EXPECT_EQ(rams[0]->get_byte_enable_width_a(), 0);
       }},
      {{"a single byte enable", 1, false, false, false, false}, 8, remove, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         ASSERT_EQ(rams.size(), 1u);
         EXPECT_EQ(rams[0]->get_byte_enable_width_a(), 0);
       }},
      {{"lanes of their own", 2, false, false, false, false}, 16, remove, false, nullptr},
      {{"4-bit lanes sharing in pairs", 4, true, false, false, false}, 16, rearrange, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         // 16 bits over 4 enables are 4-bit lanes; joined in their pairs they make 2 lanes of 8
         // bits.
         ASSERT_EQ(rams.size(), 1u);
         EXPECT_EQ(rams[0]->get_byte_enable_width_a(), 2);
       }},
      {{"legal 8-bit lanes", 2, false, false, false, false}, 16, rearrange, false, nullptr},
      {{"port B never used", 0, false, false, true, false}, 4, tdp, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         ASSERT_EQ(rams.size(), 1u);
         EXPECT_FALSE(rams[0]->is_true_dual_port());
         EXPECT_FALSE(rams[0]->has_port_b());
       }},
      {{"port B reads, port A does not", 0, false, false, true, true}, 4, tdp, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         // Port B is gone although qb is still compared with the original, so reads at rb must now
         // come through the port that remains.
         ASSERT_EQ(rams.size(), 1u);
         EXPECT_FALSE(rams[0]->has_port_b());
       }},
      {{"4-bit lanes of their own", 2, false, false, false, false}, 8, slice, true,
       [](const std::vector<const CDB_SGATE_RAM_BASE*>& rams) {
         // 8 bits over 2 enables give one 4-bit RAM per lane. With a single lane in each, no byte
         // enable is needed.
         ASSERT_EQ(rams.size(), 2u);
         for (const CDB_SGATE_RAM_BASE* r : rams) {
           EXPECT_EQ(r->get_write_data_width_a(), 4);
           EXPECT_EQ(r->get_byte_enable_width_a(), 0);
         }
       }},
      {{"legal 8-bit lanes", 2, false, false, false, false}, 16, slice, false, nullptr},
  };
  for (const STEP_CASE& c : cases) {
    SCOPED_TRACE(c.gate.name);
    CDB_SGATE_NETLIST original, rewritten;
    build(&original, c.gate, c.width);
    build(&rewritten, c.gate, c.width);
    std::unique_ptr<ALGS_RAM_OPT_BASE> step = c.make();
    const int nodes = rewritten.get_node_count();
    EXPECT_EQ(step->run(&rewritten), c.changes) << step->get_name();
    // The unchanged node count stands in for a simulation here. Continuing also skips check, which
    // is null in these rows and would throw if called.
    if (!c.changes) {
      EXPECT_EQ(rewritten.get_node_count(), nodes);
      continue;
    }
    c.check(live_rams(rewritten));
    const SIM_COMPARE_RESULT result = sim_compare_netlists(original, rewritten, 2000, 5);
    // Fatal for the whole test, later rows included: without matching ports the output comparison
    // below has no meaning.
    ASSERT_TRUE(result.ports_match) << result.error;
    EXPECT_TRUE(result.equal()) << "first difference at cycle " << result.first_cycle() << " on "
                                << result.first_output();
  }
}

TEST(AlgsRamOpt, StepsCarryTheirNamesAndDescriptions) {
  const ALGS_RAM_OPT_REMOVE_BYTE_ENABLE remove;
  const ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE rearrange(45, false);
  const ALGS_RAM_OPT_CONVERT_TDP_TO_SDP tdp;
  const ALGS_RAM_OPT_SLICE_RAMS slice(45, false);
  // The texts are compared exactly, so rewording one in a step means changing it here too; the
  // long description of the slicing step just has to be non-empty.
  EXPECT_EQ(remove.get_name(), "REMOVE_BYTE_ENABLE");
  EXPECT_EQ(remove.get_short_description(), "Remove byte enable signals if they are not needed");
  EXPECT_EQ(rearrange.get_name(), "REARRANGE_BYTE_ENABLE");
  EXPECT_EQ(rearrange.get_short_description(), "Re-arrange byte enables");
  EXPECT_EQ(tdp.get_name(), "CONVERT_TDP_TO_SDP");
  EXPECT_EQ(tdp.get_long_description(), "This optimization will shrink TDP RAMs to SDP if possible");
  EXPECT_EQ(slice.get_name(), "SLICE_RAMS");
  EXPECT_EQ(slice.get_short_description(), "Slice RAMs with illegal byte widths into smaller ones");
  EXPECT_FALSE(slice.get_long_description().empty());
}

}  // namespace
