// Shared RAM utilities: block-type codes of the ramstyles, register tests, a RAM gate's terminals
// of one port and the LUT-RAM true-dual-port warning.
#include <gtest/gtest.h>

#include "cfg.h"
#include "host_record.h"
#include "infer_utility.h"
#include "sgate_test_builder.h"

namespace {

// Styles 110 to 118 map one to one onto the codes 1 to 9. The other values tried, including 0 and
// -1, which need the cast to be passed at all, give code 0.
TEST(InferUtility, BlockTypeCodeOfEachRamstyle) {
  const std::vector<std::pair<int, int>> table = {{52, 0},  {109, 0}, {110, 4}, {111, 1}, {112, 2},
                                                  {113, 6}, {114, 9}, {115, 8}, {116, 7}, {117, 5},
                                                  {118, 3}, {119, 0}, {0, 0},   {-1, 0}};
  for (const auto& [style, code] : table)
    EXPECT_EQ(get_ram_type(static_cast<ACF_ENUM_VALUE_ENUM>(style)), code) << style;
}

// The register test accepts a null node and answers false, so a caller need not check for null
// first.
TEST(InferUtility, RegisterTests) {
  CDB_SGATE_DFF dff;
  CDB_SGATE_MUX mux;
  EXPECT_TRUE(infer_is_a_dff(&dff));
  EXPECT_FALSE(infer_is_a_dff(&mux));
  EXPECT_FALSE(infer_is_a_dff(nullptr));
  // Power-up byte: bit 2 explicit, bit 1 don't care, bit 0 value.
  const std::vector<std::pair<int, bool>> table = {{0x5, true},  {0x4, false}, {0x7, false},
                                                   {0x1, false}, {0x0, false}, {0x6, false}};
  // Only 0x5, binary 101, counts as a power-up of one: explicit, not don't care, value 1. 0x7
  // fails on the don't care bit, 0x1 on the missing explicit bit and 0x4 on the value.
  for (const auto& [byte, one] : table) {
    dff.set_power_up(static_cast<uint8_t>(byte));
    EXPECT_EQ(infer_is_power_up_one(&dff), one) << byte;
  }
  EXPECT_FALSE(infer_is_power_up_one(&mux));
}

TEST(InferUtility, TerminalsOfOnePortInIndexOrder) {
  // Going by the checks below, this gate has three read address terminals and four data input
  // terminals.
  CDB_SGATE_SYNCHRONOUS_RAM ram("ram", 3, 3, 4, 4, 0, 0);
  std::vector<CDB_SGATE_ITERM*> out;
  // A count of 0 leaves the list empty.
  opt_get_iterms_from_sync_ram_input_port(&ram, DB_IN_RADDR_A, 0, &out);
  EXPECT_TRUE(out.empty());
  opt_get_iterms_from_sync_ram_input_port(&ram, DB_IN_RADDR_A, 3, &out);
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(out[i], nullptr);
    EXPECT_EQ(out[i]->get_port_type(), DB_IN_RADDR_A);
    EXPECT_EQ(out[i]->get_index(), i);
  }
  // Past the gate's width: null entries.
  out.clear();
  // Six terminals are requested from a port that has four. The list still gets the requested
  // length, so position always equals terminal index and the caller has to expect null at
  // positions 4 and 5.
  opt_get_iterms_from_sync_ram_input_port(&ram, DB_IN_DATAIN, 6, &out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_NE(out[3], nullptr);
  EXPECT_EQ(out[4], nullptr);
  EXPECT_EQ(out[5], nullptr);
}

TEST(InferUtility, LutRamTrueDualPortWarning) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  // The posted text names this register 'sub|mem': the top level of the hierarchical name is
  // dropped.
  CDB_SGATE_DFF* dff = b.add(new CDB_SGATE_DFF(b.name("top|sub|mem"), true, "mem"));
  dff->get_instance_name()->set_location("design.v", 12);
  // The return value repeats the flag. With false no message is posted, which is why only two are
  // counted further down.
  EXPECT_FALSE(warn_lutram_tdp(false, dff));
  EXPECT_TRUE(host_record::messages().empty());
  EXPECT_TRUE(warn_lutram_tdp(true, dff));
  // A missing register does not suppress the warning; the name and the location are just left
  // empty.
  EXPECT_TRUE(warn_lutram_tdp(true, nullptr));
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, 20219u);
  EXPECT_EQ(posted[0].type, 2);
  EXPECT_EQ(
      posted[0].text,
      "True dual port RAM or ROM, 'sub|mem', cannot be implemented as LUTRAM. Setting RAM type "
      "to 'AUTO'/WINFER_ILLEGAL_TDP_LUTRAM");
  EXPECT_EQ(posted[0].location, "design.v:12");
  EXPECT_EQ(posted[0].location_file, "design.v");
  EXPECT_EQ(posted[0].location_line, 12);
  EXPECT_EQ(posted[0].location_name, "mem");
  EXPECT_EQ(posted[1].text,
            "True dual port RAM or ROM, '', cannot be implemented as LUTRAM. Setting RAM type to "
            "'AUTO'/WINFER_ILLEGAL_TDP_LUTRAM");
  EXPECT_EQ(posted[1].location, "");
}

TEST(InferUtility, PreOptimisationOffStillOpensAndClosesItsBin) {
  // The setting is read once per process, so it must be off before the first call to
  // opt_pre_optimize_ram_nodes. Had an earlier call in the same process read it as on, this line
  // would have no effect.
  cfg_set_value("infer_pre_optimize_rams", "off");
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  b.sync_ram("mem", b.input_bus("wa", 2), b.input_bus("ra", 2), b.input_bus("d", 2), b.input("we"),
             b.input("clk"), b.input("clk"));
  int nodes = n.get_node_count();
  opt_pre_optimize_ram_nodes(&n, 45);
  cfg_set_value("infer_pre_optimize_rams", "on");  // read once per process: stays off
  opt_pre_optimize_ram_nodes(&n, 45);
  EXPECT_EQ(n.get_node_count(), nodes);
  // Two calls, each with one opening and one closing event, give four events. Even positions are
  // therefore openings.
  auto events = host_record::profile_events();
  ASSERT_EQ(events.size(), 4u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].open, i % 2 == 0);
    if (events[i].open) {
      EXPECT_EQ(events[i].name, "Optimize RAMs Before Inference");
    }
  }
  EXPECT_EQ(events[0].tag, "INFER");
}

}  // namespace
