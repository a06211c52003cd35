// Read-address registers of a synchronous RAM gate: made per address bit with the port's read
// clock, enable and clear in the register's nine slots, and pulled out of the gate.
#include <gtest/gtest.h>

#include "../expect_internal_error.h"
#include "infer_utility.h"
#include "sgate_test_builder.h"
#include "sim_compare.h"
#include "sim_from_sgate.h"

namespace {

// Synchronous RAM gates are built, their read-address registers are created or pulled out in front
// of the gate, and the resulting wiring is checked pin by pin. Creation hands back one register
// output per address bit, in bit order; extraction also rewires the address inputs to those
// outputs and ties off the port's read clock, enable and clear. A last test simulates a gate
// before and after extraction to show that the reads stay the same. This fixture supplies the
// single-port gate for the wiring tests.
struct RAM_DESIGN {
  // Declaration order matters here: the builder takes the netlist's address, and the two
  // initialisers after it already call the builder.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> raddr = b.input_bus("raddr", 3);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;

  explicit RAM_DESIGN(bool with_enable_and_clear) {
    ram = b.sync_ram("mem", b.input_bus("waddr", 3), raddr, b.input_bus("data", 4), b.input("we"),
                     clk, clk);
    // Only bit 1 is inverted, so a test can see that an inversion stays with its own bit and does
    // not spread to the others.
    ram->get_iterm_by_type(DB_IN_RADDR_A, 1)->invert();
    CDB_SGATE_ITERM* rce = ram->get_iterm_by_type(DB_IN_RCE_A);
    CDB_SGATE_ITERM* rclr = ram->get_iterm_by_type(DB_IN_RCLR_A);
    // Both pins are opened first, so without the flag they have no source at all, and the
    // registers must then get an enable of VCC and a clear of GND.
    rce->disconnect();
    rclr->disconnect();
    if (with_enable_and_clear) {
      sgate_connect(rce, b.input("rce"));
      sgate_connect(rclr, b.input("rclr"));
    }
    b.output_bus("q", {ram->get_oterm(0)});
  }
  // Looks up a top-level pin by name and returns its first output terminal, or null when there is
  // none, as for "rce" in a design built without enable and clear.
  CDB_SGATE_OTERM* pin(const std::string& name) {
    for (CDB_SGATE_NODE* n : netlist.get_nodes())
      if (n->get_sgate_type() == CDB_SGATE_IO_ENUM && n->get_name() == name) return n->get_oterm(0);
    return nullptr;
  }
};

// Port type and slot of each of the nine register inputs.
const std::vector<std::pair<DB_INPUT_PORT_TYPE, int>> s_slots = {
    {DB_IN_DATAIN, 0},         {DB_IN_CLK, 1},         {DB_IN_ENA, 4},
    {DB_IN_ACLR, 2},           {DB_IN_APRESET, 3},     {DB_IN_SCLR, 6},
    {DB_IN_SYNC_CTRL_GATE, 5}, {DB_IN_RESERVED_33, 8}, {DB_IN_SSET, 7}};

TEST(ReadAddressDffs, OneRegisterPerBitWithIdleEnableAndClear) {
  RAM_DESIGN d(false);
  std::vector<CDB_SGATE_OTERM*> out;
  opt_create_read_address_dffs(d.ram, &d.netlist, &out, DB_IN_RADDR_A);
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* dff = static_cast<CDB_SGATE_DFF*>(out[i]->get_my_node());
    ASSERT_EQ(dff->get_sgate_type(), CDB_SGATE_DFF_ENUM);
    EXPECT_EQ(dff->get_netlist(), &d.netlist);
    EXPECT_NE(dff->get_name().find("dff"), std::string::npos);
    ASSERT_EQ(dff->get_iterm_count(), 9);
    // The index k is the position among the inputs and differs from the slot number: input 2 is
    // the enable, yet it must be found in slot 4.
    for (size_t k = 0; k < s_slots.size(); ++k) {
      EXPECT_EQ(dff->get_iterm(static_cast<int>(k))->get_port_type(), s_slots[k].first);
      EXPECT_EQ(dff->get_slot(s_slots[k].second), dff->get_iterm(static_cast<int>(k)));
    }
    EXPECT_EQ(dff->get_slot(0)->get_source(), d.raddr[i].oterm);
    EXPECT_EQ(dff->get_slot(0)->is_inverted(),
              i == 1);  // the address input's inversion comes along
    EXPECT_EQ(dff->get_slot(1)->get_source(), d.clk.oterm);
    EXPECT_TRUE(dff->get_slot(4)->is_vcc());
    EXPECT_TRUE(dff->get_slot(2)->is_gnd());
    EXPECT_TRUE(dff->get_slot(3)->is_gnd());
    // The synchronous control gate idles at 1 like the enable, while the clears, the preset and
    // the set idle at 0.
    EXPECT_TRUE(dff->get_slot(5)->is_vcc());
    EXPECT_TRUE(dff->get_slot(6)->is_gnd());
    EXPECT_TRUE(dff->get_slot(7)->is_gnd());
    EXPECT_TRUE(dff->get_slot(8)->is_gnd());
  }
  EXPECT_NE(out[0]->get_my_node()->get_name(), out[1]->get_my_node()->get_name());
}

// The port's read clear has to arrive in slot 2, the asynchronous clear, and not in slot 6, the
// synchronous one. Bit 2 stands for all three registers.
TEST(ReadAddressDffs, RegistersTakeThePortsEnableAndClear) {
  RAM_DESIGN d(true);
  std::vector<CDB_SGATE_OTERM*> out;
  opt_create_read_address_dffs(d.ram, &d.netlist, &out, DB_IN_RADDR_A);
  ASSERT_EQ(out.size(), 3u);
  auto* dff = static_cast<CDB_SGATE_DFF*>(out[2]->get_my_node());
  EXPECT_EQ(dff->get_slot(4)->get_source(), d.pin("rce"));
  EXPECT_EQ(dff->get_slot(2)->get_source(), d.pin("rclr"));
}

// The whole error text must match, as the helper compares for equality. The empty list shows that
// the port is refused before a register output is handed back.
TEST(ReadAddressDffs, OnlyReadAddressPortsHaveRegisters) {
  RAM_DESIGN d(false);
  std::vector<CDB_SGATE_OTERM*> out;
  expect_infer_internal_error(
      [&] { opt_create_read_address_dffs(d.ram, &d.netlist, &out, DB_IN_WADDR_A); },
      "read_address_port == ::DB_PORT_B_READ_ADDRESS");
  EXPECT_TRUE(out.empty());
}

TEST(ReadAddressDffs, ExtractionFeedsTheAddressFromTheRegisters) {
  RAM_DESIGN d(true);
  std::vector<CDB_SGATE_OTERM*> out;
  opt_extract_read_address_dffs_from_sync_ram(d.ram, &d.netlist, &out);
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    CDB_SGATE_ITERM* address = d.ram->get_iterm_by_type(DB_IN_RADDR_A, i);
    EXPECT_EQ(address->get_source(), out[i]);
    EXPECT_FALSE(address->is_inverted());
    // The register drives nothing but its address input; a second load would mean that other logic
    // had been moved onto the registered address.
    EXPECT_EQ(out[i]->get_fanout_count(), 1);
    // The register now reads the original address bit.
    EXPECT_EQ(static_cast<CDB_SGATE_DFF*>(out[i]->get_my_node())->get_slot(0)->get_source(),
              d.raddr[i].oterm);
  }
  // The read side is now unclocked. If the gate kept its read clock, the address would be
  // registered twice and the data would come a cycle late.
  EXPECT_TRUE(d.ram->get_iterm_by_type(DB_IN_RCLK_A)->is_gnd());
  EXPECT_TRUE(d.ram->get_iterm_by_type(DB_IN_RCE_A)->is_vcc());
  EXPECT_TRUE(d.ram->get_iterm_by_type(DB_IN_RCLR_A)->is_gnd());
}

TEST(ReadAddressDffs, ExtractionOfBothPortsListsPortAFirst) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  // Port A has two address bits and port B three, so a swapped order shows up in the loop below:
  // out[0] and out[1] belong to A, and out[3] is bit 1 of B.
  auto* ram = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("tdp", 2, 2, 1, 1, 3, 3, 1, 1, 0, 0));
  SGATE_SIG clk_a = b.input("clka"), clk_b = b.input("clkb");
  std::vector<SGATE_SIG> ra = b.input_bus("ra", 2), rb = b.input_bus("rb", 3);
  for (int i = 0; i < 2; ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_A, i), ra[i]);
  for (int i = 0; i < 3; ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_B, i), rb[i]);
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCLK_A), clk_a);
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCLK_B), clk_b);
  // Without a second port the extraction would have only A's two registers to return, so this is
  // settled before five are expected.
  ASSERT_TRUE(ram->has_port_b());
  std::vector<CDB_SGATE_OTERM*> out;
  opt_extract_read_address_dffs_from_sync_ram(ram, &n, &out);
  ASSERT_EQ(out.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    auto* dff = static_cast<CDB_SGATE_DFF*>(out[i]->get_my_node());
    bool a = i < 2;
    EXPECT_EQ(dff->get_slot(0)->get_source(), a ? ra[i].oterm : rb[i - 2].oterm);
    EXPECT_EQ(dff->get_slot(1)->get_source(), a ? clk_a.oterm : clk_b.oterm);
    EXPECT_EQ(
        ram->get_iterm_by_type(a ? DB_IN_RADDR_A : DB_IN_RADDR_B, a ? i : i - 2)->get_source(),
        out[i]);
  }
  EXPECT_TRUE(ram->get_iterm_by_type(DB_IN_RCLK_B)->is_gnd());
  EXPECT_TRUE(ram->get_iterm_by_type(DB_IN_RCE_B)->is_vcc());
  EXPECT_TRUE(ram->get_iterm_by_type(DB_IN_RCLR_B)->is_gnd());
}

}  // namespace

namespace {

// A RAM gate with a registered new-data read; its read enable tied on and its read clear off, as
// the callers that pull its address registers out have it.
void build_new_data_ram(CDB_SGATE_NETLIST* n) {
  SGATE_TEST_BUILDER b(n);
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> addr = b.input_bus("raddr", 3);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("mem", b.input_bus("waddr", 3), addr,
                                              b.input_bus("data", 4), b.input("we"), clk, clk);
  // A register in front of an unclocked read sees the memory after the clock edge, so a word
  // written on that same edge reads back new. Only a gate that already promises new data can keep
  // its behaviour through the extraction.
  ram->set_rdw_behavior(0, CDB_RAM_RDW_NEW_DATA);
  ram->get_iterm_by_type(DB_IN_RCE_A)->set_vcc();
  ram->get_iterm_by_type(DB_IN_RCLR_A)->set_gnd();
  std::vector<SGATE_SIG> q;
  for (int i = 0; i < 4; ++i) q.push_back(ram->get_oterm_by_type(DB_OUT_DATAOUT, i));
  b.output_bus("q", q);
}

TEST(ReadAddressDffs, ExtractionKeepsANewDataReadUnderRandomStimulus) {
  // Two equal netlists are built because the extraction changes its netlist in place; `before`
  // stays as the reference, with the same port names for the comparison.
  CDB_SGATE_NETLIST before, after;
  build_new_data_ram(&before);
  build_new_data_ram(&after);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
  for (CDB_SGATE_NODE* node : after.get_nodes())
    if (node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)
      ram = static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node);
  ASSERT_NE(ram, nullptr);
  std::vector<CDB_SGATE_OTERM*> out;
  opt_extract_read_address_dffs_from_sync_ram(ram, &after, &out);
  std::string error;
  // Translation comes after the extraction, so the second model is made from the rewired gates.
  auto first = sim_translate_netlist(before, &error);
  ASSERT_TRUE(first) << error;
  auto second = sim_translate_netlist(after, &error);
  ASSERT_TRUE(second) << error;
  SIM_COMPARE_RESULT r = sim_compare_random(*first, *second, 600, 11);
  ASSERT_TRUE(r.ports_match) << r.error;
  EXPECT_EQ(r.cycles_run, 600);
  // Only the power-up cycle may differ: the read register powers up 0, while the registered address
  // selects a word that holds nothing yet.
  for (const SIM_DIFFERENCE& d : r.differences)
    EXPECT_EQ(d.cycle, 0) << "difference on " << d.output;
}

}  // namespace
