// The RAM inferencer's walks over the gate netlist: what infer_ram_blocks hands to recognition,
// the pre-optimisation bin, find_sync_ram and convert_ram_nodes on what is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <memory>

#include "cfg.h"
#include "host_record.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "msg_debug.h"
#include "sgate_test_builder.h"
#include "tag_usage.h"

namespace {

// A design with two read multiplexers that have loads, one without, an address decoder and two
// synchronous RAM gates of which one has loads.
struct WALK_DESIGN {
  // Declared before the builder, which takes its address, so that it is constructed first and
  // destroyed last.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  WALK_DESIGN() {
    // One select bit chooses between two data bits. The RAM gates below reuse the same buses,
    // which keeps the design small and free of registers.
    std::vector<SGATE_SIG> sel = b.input_bus("sel", 1);
    std::vector<SGATE_SIG> data = b.input_bus("d", 2);
    b.output("m0", b.op_mux(sel, data, "m0")->get_oterm(0));
    b.output("m1", b.op_mux(sel, data, "m1")->get_oterm(0));
    // Its output drives nothing, so the walk must skip it and the expected multiplexer count stays
    // at 2.
    b.op_mux(sel, data, "dead");
    b.output("dec", b.op_decoder(sel, -1, "dec")->get_oterm(0));
    SGATE_SIG clk = b.input("clk"), we = b.input("we");
    CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("ram", sel, sel, data, we, clk, clk);
    b.output("q", ram->get_oterm(0));
    // The result is dropped and no output is attached, which makes this the RAM gate that the
    // walks have to leave alone.
    b.sync_ram("unread", sel, sel, data, we, clk, clk);
  }
};

// Verbose mode and the channel level are set before the inferencer is created, because the tests
// read its decisions from the INFER debug lines. The caller owns the returned object.
std::unique_ptr<OPT_RAM_AI> verbose_inferencer() {
  cfg_set_value("opt_ram_verbose", "on");
  MSG_D::set_channel_level("INFER", 3);
  return std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
}

// Keeps the order in which the lines were recorded, so the last element is the last thing the walk
// reported.
std::vector<std::string> infer_lines() {
  std::vector<std::string> texts;
  for (const auto& l : host_record::debug_lines("INFER")) texts.push_back(l.text);
  return texts;
}

// The first flag is an argument of the call and keeps RAM gates out, the second is a configuration
// setting and keeps multiplexers out. With both on, nothing is handed over.
struct WALK_CASE {
  bool mux_only;
  bool dont_infer_from_muxes;
  const char* line;
};

TEST(RamInferenceWalk, HandsMultiplexersAndRamGatesWithLoadsToRecognition) {
  const std::vector<WALK_CASE> table = {
      {false, false,
       "RAM inference handed 2 multiplexers and 1 synchronous RAM gates to recognition"},
      {true, false,
       "RAM inference handed 2 multiplexers and 0 synchronous RAM gates to recognition"},
      {false, true,
       "RAM inference handed 0 multiplexers and 1 synchronous RAM gates to recognition"},
      {true, true,
       "RAM inference handed 0 multiplexers and 0 synchronous RAM gates to recognition"},
  };
  for (const WALK_CASE& c : table) {
    // Drops the lines recorded in the previous round, otherwise the count of lines about m0 would
    // add up over the table.
    host_record::clear();
    cfg_set_value("opt_dont_infer_from_muxes", c.dont_infer_from_muxes ? "on" : "off");
    WALK_DESIGN d;
    auto ai = verbose_inferencer();
    std::list<MSG_POST*> messages;
    int nodes = d.netlist.get_node_count();
    ai->infer_ram_blocks(nullptr, &d.netlist, nullptr, nullptr, nullptr, &messages, c.mux_only);
    // The multiplexers of this design read inputs, not registers: recognition leaves them.
    const std::vector<std::string> lines = infer_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    // The trailing N says that m0 was examined and rejected. The line must appear once when
    // multiplexers are handed over and not at all when the setting keeps them out.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "___Done checking whether MUX OP m0 is RAM: confirmed & converted ? = N"),
              c.dont_infer_from_muxes ? 0 : 1);
    // An unchanged node count shows that rejected candidates leave no half-built logic behind.
    EXPECT_EQ(d.netlist.get_node_count(), nodes);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(host_record::messages().empty());
    EXPECT_EQ(ai->get_rtl_ram_blocks_created(), 0);
    EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 0);
  }
}

TEST(RamInferenceWalk, KeepsTheCallContext) {
  WALK_DESIGN d;
  auto ai = verbose_inferencer();
  // The context getters belong to the implementation class, not to the interface that the factory
  // returns.
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  std::list<MSG_POST*> messages;
  CDB_SGATE_HIERARCHY hierarchy;
  ai->infer_ram_blocks(nullptr, &d.netlist, nullptr, &hierarchy, nullptr, &messages, false);
  EXPECT_EQ(ri->get_netlist(), &d.netlist);
  EXPECT_EQ(ri->get_hierarchy(), &hierarchy);
  EXPECT_EQ(ri->get_messages(), &messages);
  ai->find_sync_ram(nullptr, &d.netlist, nullptr, &hierarchy, nullptr);
  // find_sync_ram takes no message list, so the stored pointer must become null instead of still
  // pointing to the list of the earlier call.
  EXPECT_EQ(ri->get_messages(), nullptr);
}

TEST(RamInferenceWalk, PreOptimisationBinUnlessMuxOnly) {
  WALK_DESIGN d;
  auto ai = std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
  std::list<MSG_POST*> messages;
  // The call limited to multiplexers runs first and must record no profile event. The two events
  // counted afterwards, one opening and one closing the bin, therefore belong to the second call.
  ai->infer_ram_blocks(nullptr, &d.netlist, nullptr, nullptr, nullptr, &messages, true);
  EXPECT_TRUE(host_record::profile_events().empty());
  ai->infer_ram_blocks(nullptr, &d.netlist, nullptr, nullptr, nullptr, &messages, false);
  auto events = host_record::profile_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].open);
  EXPECT_EQ(events[0].name, "Optimize RAMs Before Inference");
  EXPECT_EQ(events[0].tag, "INFER");
  EXPECT_FALSE(events[1].open);
}

// The first call of each run (one inferencer) is tagged, however many runs the process makes.
TEST(RamInferenceWalk, FirstCallOfEachRunIsTagged) {
  CDB_SGATE_NETLIST netlist;
  std::list<MSG_POST*> messages;
  for (int run = 1; run <= 2; ++run) {
    auto ai = std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
    ai->infer_ram_blocks(nullptr, &netlist, nullptr, nullptr, nullptr, &messages, true);
    // A second call on the same inferencer must not add a tag. The records pile up over the runs,
    // so their number equals the run number: 1 after the first and 2 after the second.
    ai->infer_ram_blocks(nullptr, &netlist, nullptr, nullptr, nullptr, &messages, false);
    auto tags = tag_recorded(32);
    ASSERT_EQ(tags.size(), static_cast<size_t>(run));
    EXPECT_TRUE(tags.back().values.empty());
  }
}

TEST(RamInferenceWalk, EmptyNetlistChangesNothingAndPostsNothing) {
  CDB_SGATE_NETLIST netlist;
  auto ai = std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
  std::list<MSG_POST*> messages;
  ai->infer_ram_blocks(nullptr, &netlist, nullptr, nullptr, nullptr, &messages, false);
  EXPECT_EQ(ai->get_rtl_ram_blocks_created(), 0);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 0);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_converted(), 0);
  EXPECT_TRUE(host_record::messages().empty());
  // Having nothing to convert counts as success.
  EXPECT_TRUE(ai->convert_ram_nodes(nullptr, &netlist, nullptr, nullptr, nullptr, false));
}

TEST(RamInferenceWalk, UnreportedMessagesOfTheLastCallAreFreedByTheNext) {
  WALK_DESIGN d;
  auto ai = std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  ai->set_vec_of_block_ram_candidates(&candidates);
  std::list<MSG_POST*> messages;
  // Put into the list by hand to stand for a message left over from an earlier call. This design
  // produces none of its own, so an empty list afterwards means that the old one was removed.
  ri->add_uninferred_ram_msg(MSG_INFER::I::TOO_MANY_RAM_PORTS("ram"));
  ai->infer_ram_blocks(nullptr, &d.netlist, nullptr, nullptr, nullptr, &messages, false);
  EXPECT_TRUE(ai->get_uninferred_ram_msg_list()->empty());
  // With a candidate vector the caller posts the summary; an empty list posts none.
  opt_report_uninferred_rams(*ai->get_uninferred_ram_msg_list());
  EXPECT_TRUE(host_record::messages().empty());
}

TEST(RamInferenceWalk, FindSyncRamLeavesTheNetlistWhenNothingChanged) {
  WALK_DESIGN d;
  SGATE_SIG clk = d.b.input("clk2");
  std::vector<SGATE_SIG> a = d.b.input_bus("a", 2);
  // Two address bits and one data bit on each port, the sizes that the expected debug line
  // repeats. No inputs are connected, only the output has a load.
  auto* async = d.b.add(new CDB_SGATE_ASYNCHRONOUS_RAM("aram", 2, 2, 1, 1, 0, 0));
  async->set_instance_name(d.b.name("aram"));
  d.b.output("aq", async->get_oterm(0));
  d.b.dff(a[0], clk);  // a register without loads, which a sweep would remove
  auto ai = verbose_inferencer();
  int nodes = d.netlist.get_node_count();
  ai->find_sync_ram(nullptr, &d.netlist, nullptr, nullptr, nullptr);
  // The loadless register is still counted, so no sweep ran. The debug lines show that the
  // asynchronous gate was tried all the same.
  EXPECT_EQ(d.netlist.get_node_count(), nodes);
  EXPECT_EQ(infer_lines(),
            (std::vector<std::string>{"Port B: ra: 2 wa: 2 do: 1 di: 1", "___Converting ASYNC RAM aram to SYNC"}));
}

TEST(RamInferenceWalk, ConvertRamNodesRebuildsTheRamGatesWithLoadsFromLogic) {
  WALK_DESIGN d;
  auto ai = verbose_inferencer();
  EXPECT_TRUE(ai->convert_ram_nodes(nullptr, &d.netlist, nullptr, nullptr, nullptr, false));
  // Only the gate named ram has loads. The one named unread is passed over and is not counted as
  // converted.
  EXPECT_EQ(ai->get_vrfx_ram_blocks_converted(), 1);
  const std::vector<std::string> lines = infer_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "___Converting SYNC RAM ram to Logic"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "___Converting SYNC RAM unread to Logic"), 0);
  for (CDB_SGATE_NODE_ITERATOR it = d.netlist.get_node_iterator(); it; ++it)
    if ((*it)->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
      // Gates of this type may remain in the netlist after conversion. What must hold is that none
      // of them still drives anything, since the loads now hang on the new logic.
      EXPECT_FALSE((*it)->has_fanout()) << (*it)->get_name();
    }
  EXPECT_TRUE(host_record::messages().empty());
}

}  // namespace
