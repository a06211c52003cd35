// The RAM recognition record: its three constructors, the readers of a RAM gate's terminals, its
// geometry and port queries, and the port matching of true dual-port records with the component
// fields filled from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "infer_ram_inference.h"
#include "msg_debug.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "test_support.h"

namespace {

// Signal i goes to pin i of the bus. Tests also call this on a bus that is already connected, to
// route an address elsewhere before a record is made.
void connect_bus(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, const std::vector<SGATE_SIG>& sigs) {
  for (size_t i = 0; i < sigs.size(); ++i) sgate_connect(node->get_iterm_by_type(type, (int)i), sigs[i]);
}

// A synchronous RAM gate with every used input connected: port A writes on "clk" at address
// "wa", reads at "ra" with a registered read on "clk"; port B (when the sizes give it one) writes
// at "wb" on "clk" and reads at "rb" on "clk".
struct RAM_DESIGN {
  // The builder is initialized from the netlist, so the netlist has to be declared first. Records
  // made from `ram` point into this netlist and must not outlive the design.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
  SGATE_SIG clk;
  // The address inputs are kept so that tests can feed one port's write address to either port's
  // read and recognize it later by its source.
  std::vector<SGATE_SIG> wa, ra, wb, rb;

  // The default read clock is none(), which is not valid and selects "clk". Passing vcc() gives a
  // gate with a combinational read instead.
  explicit RAM_DESIGN(const CDB_SGATE_RAM_SIZES& s, bool tdp = true, SGATE_SIG read_clock = SGATE_SIG::none()) {
    ram = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("ram", s));
    ram->set_instance_name(b.name("ram"));
    if (tdp) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
    clk = b.input("clk");
    SGATE_SIG rclk = read_clock.valid ? read_clock : clk;
    wa = b.input_bus("wa", s.write_address_width_a);
    ra = b.input_bus("ra", s.read_address_width_a);
    connect_port(PORT_TYPES[0], "a", s.write_data_width_a, wa, ra, rclk);
    // On this path wb and rb stay empty, so a test on a gate without port B must not index them.
    if (!ram->has_port_b()) return;
    wb = b.input_bus("wb", s.write_address_width_b);
    rb = b.input_bus("rb", s.read_address_width_b);
    connect_port(PORT_TYPES[1], "b", s.write_data_width_b, wb, rb, rclk);
  }

 private:
  // Names the input pins of one port, so that connect_port() can wire both ports with the same
  // code.
  struct PORT_TYPES_OF {
    DB_INPUT_PORT_TYPE data, waddr, raddr, we, wclk, wclr, rclk, rce, rclr;
  };
  // Aggregate initialization follows the field order of PORT_TYPES_OF. The fields share one enum
  // type, so two entries in the wrong order would still compile and cross two pins.
  static constexpr PORT_TYPES_OF PORT_TYPES[2] = {
      {DB_IN_DATAIN, DB_IN_WADDR_A, DB_IN_RADDR_A, DB_IN_WE_A, DB_IN_WCLK_A, DB_IN_WCLR_A, DB_IN_RCLK_A, DB_IN_RCE_A,
       DB_IN_RCLR_A},
      {DB_IN_DATAIN_B, DB_IN_WADDR_B, DB_IN_RADDR_B, DB_IN_WE_B, DB_IN_WCLK_B, DB_IN_WCLR_B, DB_IN_RCLK_B, DB_IN_RCE_B,
       DB_IN_RCLR_B}};
  // Both clears are tied to 0 and the read enable to 1. A record reports such pins as absent, so a
  // test that wants one present connects the pin or sets the field itself.
  void connect_port(const PORT_TYPES_OF& t, const std::string& port, int data_width, const std::vector<SGATE_SIG>& waddr,
                    const std::vector<SGATE_SIG>& raddr, const SGATE_SIG& rclk) {
    connect_bus(ram, t.data, b.input_bus("d" + port, data_width));
    connect_bus(ram, t.waddr, waddr);
    connect_bus(ram, t.raddr, raddr);
    sgate_connect(ram->get_iterm_by_type(t.we), b.input("we" + port));
    sgate_connect(ram->get_iterm_by_type(t.wclk), clk);
    sgate_connect(ram->get_iterm_by_type(t.wclr), SGATE_SIG::gnd());
    sgate_connect(ram->get_iterm_by_type(t.rclk), rclk);
    sgate_connect(ram->get_iterm_by_type(t.rce), SGATE_SIG::vcc());
    sgate_connect(ram->get_iterm_by_type(t.rclr), SGATE_SIG::gnd());
  }
};

// The order within a port is read address, write address, read data, write data. For example
// sizes(3, 2, 2, 4) reads 8 words of 2 bits and writes 4 words of 4 bits, 16 bits either way.
CDB_SGATE_RAM_SIZES sizes(int raw_a, int waw_a, int rdw_a, int wdw_a, int raw_b = 0, int waw_b = 0, int rdw_b = 0,
                          int wdw_b = 0, int be_a = 0) {
  return {raw_a, waw_a, rdw_a, wdw_a, raw_b, waw_b, rdw_b, wdw_b, be_a, 0};
}

// A true dual-port RAM of 16 words of 4 bits on both ports.
CDB_SGATE_RAM_SIZES tdp16x4() { return sizes(4, 4, 4, 4, 4, 4, 4, 4); }

// The list holds all "INFER" messages since the last host_record::clear(), so tests that compare
// the whole list clear the record just before the call they examine.
std::vector<std::string> infer_lines() {
  std::vector<std::string> texts;
  for (const auto& l : host_record::debug_lines("INFER")) texts.push_back(l.text);
  return texts;
}

// The whole gate's record with its write logic and read addresses read.
OPT_RAM_POTENTIAL_CANDIDATE read_gate(CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_DATAOUT);
  r.get_write_logic();
  // The output registers are not searched here; tests that need them fill the m_data_out fields by
  // hand.
  r.get_synchronous_ram_read_address();
  return r;
}

// Makes the "INFER" messages appear in the record. It has to run before the calls whose messages a
// test compares.
void verbose() {
  cfg_set_value("opt_ram_verbose", "on");
  MSG_D::set_channel_level("INFER", 3);
}

// Logic, lumtab and holmet each select a block type of their own; auto and the other three styles
// leave it at 0. The same multiplexer serves all rows because the style comes in as a constructor
// argument.
TEST(RamRecognitionRecord, MultiplexerRecordTakesItsBlockTypeFromTheRamstyle) {
  const std::vector<std::pair<ACF_ENUM_VALUE_ENUM, int>> table = {
      {ACF_RAMSTYLE_LOGIC, 4}, {ACF_RAMSTYLE_LUMTAB, 5}, {ACF_RAMSTYLE_HOLMET, 8}, {ACF_RAMSTYLE_AUTO, 0},
      {ACF_RAMSTYLE_VASK, 0},  {ACF_RAMSTYLE_KORBAN, 0}, {ACF_RAMSTYLE_JASPEK, 0}};
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  CDB_SGATE_OPERATOR* mux = b.op_mux(b.input_bus("s", 1), b.input_bus("d", 2), "m");
  for (const auto& [style, block] : table) {
    OPT_RAM_POTENTIAL_CANDIDATE r(mux, style);
    EXPECT_EQ(r.get_ram_block_type(), block) << style;
    EXPECT_EQ(r.m_mux, mux);
    // There is no RAM gate to take modes from, so these are the fixed starting values of a
    // multiplexer record, and they differ between the two ports.
    EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_OLD_DATA);
    EXPECT_EQ(r.m_read_during_write_behavior_b, CDB_RAM_RDW_NEW_DATA);
    EXPECT_FALSE(r.m_is_true_dual_port);
    EXPECT_EQ(r.m_read_data_width, 0u);
    EXPECT_FALSE(r.has_mif());
    // Output terminals are looked up on a RAM gate, and a multiplexer record has none, so the call
    // ends in an internal error instead of returning null.
    expect_infer_internal_error([&] { r.get_ram_oterm_by_type(DB_OUT_DATAOUT, false, false, 0); },
                                "unrecognized ram node");
  }
}

// Changed functionality: dual clock (unless port A reads don't care) before a large block, which
// comes before pass-through logic; with none of them the value the checks set stays.
TEST(RamRecognitionRecord, ChangedFunctionalityFollowsDualClockThenLargeBlockThenPassThrough) {
  struct ROW {
    bool dual_clock, korban, bypass;
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR mode;
    RTL_RAM_CHANGED_FUNCTIONALITY expected;
  };
  // In row 1 all three causes apply and dual clock wins. In row 2 don't-care reads cancel it and
  // the large block is next. In row 3 the block is gone too, and pass-through logic gives "none".
  // Row 4 has no cause at all.
  const std::vector<ROW> table = {
      {true, true, true, CDB_RAM_RDW_OLD_DATA, RTL_RAM_CHANGED_DUAL_CLOCK},
      {true, true, false, CDB_RAM_RDW_DONT_CARE, RTL_RAM_CHANGED_LARGE_BLOCK},
      {true, false, true, CDB_RAM_RDW_DONT_CARE, RTL_RAM_CHANGED_NONE},
      {false, false, false, CDB_RAM_RDW_NEW_DATA, RTL_RAM_CHANGED_GENERAL},
  };
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  CDB_SGATE_OPERATOR* mux = b.op_mux(b.input_bus("s", 1), b.input_bus("d", 2), "m");
  for (const ROW& row : table) {
    OPT_RAM_POTENTIAL_CANDIDATE r(mux, ACF_RAMSTYLE_AUTO);
    r.m_is_dual_clock = row.dual_clock;
    r.m_may_use_korban_block = row.korban;
    r.m_needs_bypass_logic = row.bypass;
    r.m_read_during_write_behavior = row.mode;
    // The starting value differs from the results of the first three rows, so it shows up in the
    // last row only if set_changed_functionality() leaves the field alone.
    r.m_changed_functionality = RTL_RAM_CHANGED_GENERAL;
    r.set_changed_functionality();
    EXPECT_EQ(r.m_changed_functionality, row.expected) << row.dual_clock << row.korban << row.bypass << row.mode;
  }
}

// Depths come from the address widths: 3 read bits give 8 words and 2 write bits give 4. The
// actual write depth is then the 3 set on the gate, while the actual read depth, which was not
// set, is the full 8.
TEST(RamRecognitionRecord, AsynchronousRecordCopiesTheGateGeometry) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  auto* ram = b.add(new CDB_SGATE_ASYNCHRONOUS_RAM("aram", sizes(3, 2, 2, 4, 0, 0, 0, 0, 2)));
  ram->set_actual_write_depth(3);
  ram->set_maximum_depth(256);
  ram->set_mif_file("init.mif");
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_DATAOUT);
  EXPECT_EQ(r.m_async_ram, ram);
  EXPECT_EQ(r.m_read_address_width, 3u);
  EXPECT_EQ(r.m_write_address_width, 2u);
  EXPECT_EQ(r.m_ram_read_depth, 8u);
  EXPECT_EQ(r.m_ram_write_depth, 4u);
  EXPECT_EQ(r.m_actual_read_depth, 8u);
  EXPECT_EQ(r.m_actual_write_depth, 3u);
  EXPECT_EQ(r.m_read_data_width, 2u);
  EXPECT_EQ(r.m_write_data_width, 4u);
  EXPECT_EQ(r.m_byte_enable_width_a, 2u);
  EXPECT_EQ(r.m_maximum_depth, 256u);
  EXPECT_EQ(r.m_mif_filename, "init.mif");
  EXPECT_TRUE(r.m_has_mif_name);
  EXPECT_TRUE(r.has_mif());
  EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_NEW_DATA);
  EXPECT_EQ(r.m_rdw_read_b_write_a, CDB_RAM_RDW_NEW_DATA);
  // Both idle flags are true, yet the terminal comes back: an asynchronous record does not look at
  // them, whereas a synchronous one returns null for an idle port.
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT, true, true, 1), ram->get_oterm_by_type(DB_OUT_DATAOUT, 1));
  EXPECT_EQ(r.m_write_enable_a_iterm, nullptr);  // only a synchronous gate's write side is read
}

// The first letter of each pair names the port that reads and the second the port that writes, so
// `ba` is what port B reads while port A writes.
struct RDW_CASE {
  bool split;
  DB_OUTPUT_PORT_TYPE port;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR aa, bb, ab, ba;
};

// A whole-gate record takes over all four modes. A split record has a single read port and holds
// its mode in the port-A field; the other three fields get new data whatever the gate says.
TEST(RamRecognitionRecord, SynchronousRecordsOfTheWholeGateAndOfEachReadPort) {
  const std::vector<RDW_CASE> table = {
      {false, DB_OUT_DATAOUT, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_NEW_DATA,
       CDB_RAM_RDW_DELAYED_NEW_DATA},
      {true, DB_OUT_DATAOUT, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_NEW_DATA},
      // Port B's read on its own keeps what it reads while port A writes.
      {true, DB_OUT_DATAOUT_B, CDB_RAM_RDW_DELAYED_NEW_DATA, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_NEW_DATA,
       CDB_RAM_RDW_NEW_DATA},
  };
  for (const RDW_CASE& c : table) {
    RAM_DESIGN d(tdp16x4());
    // Four different modes make each one traceable: index 0 is A reading during A's write, 1 is B
    // during B's, 2 is A during B's and 3 is B during A's. The split view of port B therefore
    // shows the mode of index 3.
    d.ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
    d.ram->set_rdw_behavior(1, CDB_RAM_RDW_DONT_CARE);
    d.ram->set_rdw_behavior(2, CDB_RAM_RDW_NEW_DATA);
    d.ram->set_rdw_behavior(3, CDB_RAM_RDW_DELAYED_NEW_DATA);
    d.ram->set_ram_block_type(7);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, c.split, c.port);
    EXPECT_EQ(r.m_sync_ram, d.ram);
    EXPECT_TRUE(r.m_is_true_dual_port);
    EXPECT_EQ(r.m_is_split_tdp_port, c.split);
    EXPECT_EQ(r.is_intact_true_dual_port(), !c.split);
    EXPECT_EQ(r.m_read_during_write_behavior, c.aa);
    EXPECT_EQ(r.m_read_during_write_behavior_b, c.bb);
    EXPECT_EQ(r.m_rdw_read_a_write_b, c.ab);
    EXPECT_EQ(r.m_rdw_read_b_write_a, c.ba);
    EXPECT_EQ(r.get_ram_block_type(), 7);
    // Write enables and clocks as they are; a write clear tied to 0 is absent.
    EXPECT_EQ(r.m_write_enable_a_iterm, d.ram->get_iterm_by_type(DB_IN_WE_A));
    EXPECT_EQ(r.m_write_enable_b_iterm, d.ram->get_iterm_by_type(DB_IN_WE_B));
    // The record stores the gate's own clock pin, not the signal that drives it, so a later change
    // of the connection is seen through the same pointer.
    EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_WCLK_A));
    EXPECT_EQ(r.m_write_enable_b_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_WCLK_B));
    EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clear, nullptr);
    EXPECT_FALSE(r.is_write_port_unconnected(PORT_A));
    EXPECT_FALSE(r.is_write_port_unconnected(PORT_B));
  }
}

// Absent means a null m_clear. A clear at constant 0 can never act and is dropped, but one at
// constant 1 is kept, so a constant source alone is no reason to drop it.
TEST(RamRecognitionRecord, WriteClearTiedToOneStaysAndAnUnconnectedOneIsAbsent) {
  RAM_DESIGN d(sizes(4, 4, 4, 4), false);
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WCLR_A), SGATE_SIG::vcc());
  OPT_RAM_POTENTIAL_CANDIDATE tied(d.ram, false, DB_OUT_DATAOUT);
  EXPECT_EQ(tied.m_write_enable_a_dff_signals.m_clear, d.ram->get_iterm_by_type(DB_IN_WCLR_A));
  // Removes the connection altogether, which is a different case from a pin tied to 0 although
  // both give null.
  d.ram->get_iterm_by_type(DB_IN_WCLR_A)->disconnect();
  OPT_RAM_POTENTIAL_CANDIDATE loose(d.ram, false, DB_OUT_DATAOUT);
  EXPECT_EQ(loose.m_write_enable_a_dff_signals.m_clear, nullptr);
  EXPECT_EQ(loose.m_write_enable_b_iterm, nullptr);
}

// The last four fields are the port-B widths expected in the record: read address, write address,
// read data, write data.
struct PORT_B_CASE {
  bool tdp;
  bool setting;
  CDB_SGATE_RAM_SIZES s;
  unsigned ra, wa, rd, wd;
};

// Rows 1 and 3 use the same gate: with the setting on port B keeps 5, 3, 2, 8, and with it off it
// gets port A's 4, 4, 4, 4. Row 4 lacks the true dual-port flag, so port B's sizes are ignored and
// port A's 4, 3, 2, 4 are copied.
TEST(RamRecognitionRecord, PortBWidthsComeFromPortAUnlessAnEnabledTrueDualPortGateGivesThem) {
  const std::vector<PORT_B_CASE> table = {
      {true, true, sizes(4, 4, 4, 4, 5, 3, 2, 8), 5, 3, 2, 8},
      {true, true, sizes(4, 4, 4, 4), 4, 4, 4, 4},
      {true, false, sizes(4, 4, 4, 4, 5, 3, 2, 8), 4, 4, 4, 4},
      {false, true, sizes(4, 3, 2, 4, 5, 3, 2, 8), 4, 3, 2, 4},
  };
  verbose();
  for (const PORT_B_CASE& c : table) {
    // Each row compares the complete message list, so the lines of the row before must go.
    host_record::clear();
    // The setting must be in place before the record is constructed, because the constructor
    // decides the port-B widths.
    cfg_set_value("kis_infer_true_dual_port_rams", c.setting ? "on" : "off");
    RAM_DESIGN d(c.s, c.tdp);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    EXPECT_EQ(r.m_read_address_width_b, c.ra);
    EXPECT_EQ(r.m_write_address_width_b, c.wa);
    EXPECT_EQ(r.m_read_data_width_b, c.rd);
    EXPECT_EQ(r.m_write_data_width_b, c.wd);
    const std::string line = "Port B: ra: " + std::to_string(c.ra) + " wa: " + std::to_string(c.wa) +
                             " do: " + std::to_string(c.rd) + " di: " + std::to_string(c.wd);
    EXPECT_EQ(infer_lines(), std::vector<std::string>{line});
  }
}

// Three address bits reach 8 words, so an actual depth of 9 is one too many. The constructor
// itself checks this, separately for reading and writing.
TEST(RamRecognitionRecord, ActualDepthsBeyondTheAddressRangeAreInternalErrors) {
  const std::vector<std::pair<bool, std::string>> table = {{true, "m_actual_read_depth <= m_ram_read_depth"},
                                                           {false, "m_actual_write_depth <= m_ram_write_depth"}};
  for (const auto& [read, text] : table) {
    RAM_DESIGN d(sizes(3, 3, 4, 4), false);
    if (read)
      d.ram->set_actual_read_depth(9);
    else
      d.ram->set_actual_write_depth(9);
    expect_infer_internal_error([&] { OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT); }, text);
  }
}

// Options are looked up by instance name. Fields whose option is not set keep their defaults, such
// as ROM inference allowed and the ROM size limit in force.
TEST(RamRecognitionRecord, PerInstanceOptionsOfTheGateOrTheHierarchy) {
  RAM_DESIGN d(sizes(4, 4, 4, 4), false);
  d.b.option("ram", 460, 0);
  d.b.option("ram", 500, 1);
  d.b.option("ram", 467, 1);
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  // No hierarchy is needed here because the gate has an instance name of its own.
  r.check_for_ram_assignments(nullptr);
  EXPECT_FALSE(r.m_ram_inference_allowed);
  EXPECT_TRUE(r.m_rom_inference_allowed);
  EXPECT_TRUE(r.m_ignore_ram_size_limit);
  EXPECT_FALSE(r.m_ignore_rom_size_limit);
  EXPECT_FALSE(r.m_option_385);
  EXPECT_TRUE(r.m_option_467);
  EXPECT_TRUE(r.m_mux_inference_allowed);

  // A multiplexer without an instance name reads the hierarchy's.
  CDB_SGATE_OPERATOR* mux = d.b.op_mux(d.b.input_bus("s", 1), d.b.input_bus("x", 2), "m");
  // Without a name of its own the multiplexer falls back to the hierarchy passed to
  // check_for_ram_assignments().
  mux->set_instance_name(nullptr);
  CDB_SGATE_HIERARCHY hierarchy(d.b.name("top|sub"));
  // This option sits on the parent "top", and the next one on "top|sub" itself. Both take effect
  // for a multiplexer in "top|sub", so the lookup covers the enclosing level too.
  d.b.option("top", 386, 0);
  d.b.option("top|sub", 385, 1);
  OPT_RAM_POTENTIAL_CANDIDATE m(mux, ACF_RAMSTYLE_AUTO);
  m.check_for_ram_assignments(&hierarchy);
  EXPECT_FALSE(m.m_mux_inference_allowed);
  EXPECT_TRUE(m.m_option_385);
  // The option that forbade RAM inference was set on "ram", so it does not reach this record.
  EXPECT_TRUE(m.m_ram_inference_allowed);
}

// An address lands in one of two places: in the dff_d vector together with a clock when the gate
// registers it, or in the plain iterm vector with a null clock when it does not. The read clock
// pin decides which.
TEST(RamRecognitionRecord, ReadAddressesRegisteredInsideTheGateOrOutside) {
  verbose();
  {
    RAM_DESIGN d(tdp16x4());
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    // The constructor has already logged its port-B widths; clearing here leaves just the messages
    // of the read-address step.
    host_record::clear();
    r.get_synchronous_ram_read_address();
    EXPECT_TRUE(r.m_read_address_a_in_ram);
    EXPECT_TRUE(r.m_read_address_b_in_ram);
    // An assertion rather than an expectation, since the next line indexes the vector.
    ASSERT_EQ(r.m_read_address_a_dff_d_iterm_vec.size(), 4u);
    EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec[2], d.ram->get_iterm_by_type(DB_IN_RADDR_A, 2));
    EXPECT_EQ(r.m_read_address_b_dff_d_iterm_vec[3], d.ram->get_iterm_by_type(DB_IN_RADDR_B, 3));
    EXPECT_TRUE(r.m_read_address_a_iterm_vec.empty());
    EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_RCLK_A));
    EXPECT_EQ(r.m_read_address_b_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_RCLK_B));
    // Enable tied to 1 and clear tied to 0 are absent.
    EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock_enable, nullptr);
    EXPECT_EQ(r.m_read_address_a_dff_signals.m_clear, nullptr);
    EXPECT_TRUE(infer_lines().empty());
    EXPECT_TRUE(r.has_same_read_write_clocks());
  }
  {
    // A read clock tied to constant 1 counts as no read register in the gate, for both ports.
    RAM_DESIGN d(tdp16x4(), true, SGATE_SIG::vcc());
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    host_record::clear();
    r.get_synchronous_ram_read_address();
    EXPECT_FALSE(r.m_read_address_a_in_ram);
    EXPECT_EQ(r.m_read_address_a_iterm_vec.size(), 4u);
    EXPECT_EQ(r.m_read_address_b_iterm_vec.size(), 4u);
    EXPECT_TRUE(r.m_read_address_a_dff_d_iterm_vec.empty());
    EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock, nullptr);
    const std::string line =
        "get_synchronous_ram_read_address: possible read address registers are external to SYNC RAM node";
    // The message appears once per port, port A first, with a suffix for port B.
    EXPECT_EQ(infer_lines(), (std::vector<std::string>{line, line + " -- port B"}));
  }
}

// Port A writes 4 data bits with 2 byte enables at a 4-bit address, and port B writes 2 bits at a
// 5-bit address. The unequal widths show that each vector is sized by its own port.
TEST(RamRecognitionRecord, WriteLogicOfTheGate) {
  RAM_DESIGN d(sizes(4, 4, 4, 4, 3, 5, 8, 2, 2));
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  r.get_write_logic();
  EXPECT_EQ(r.m_data_in_a_dff_d_iterm_vec.size(), 4u);
  EXPECT_EQ(r.m_byte_enable_a_dff_d_iterm_vec.size(), 2u);
  EXPECT_EQ(r.m_write_address_a_dff_d_iterm_vec.size(), 4u);
  EXPECT_EQ(r.m_data_in_b_dff_d_iterm_vec.size(), 2u);
  ASSERT_EQ(r.m_write_address_b_dff_d_iterm_vec.size(), 5u);
  EXPECT_EQ(r.m_write_address_b_dff_d_iterm_vec[4], d.ram->get_iterm_by_type(DB_IN_WADDR_B, 4));
  EXPECT_TRUE(r.has_port_byte_enable(PORT_A));
  EXPECT_FALSE(r.has_port_byte_enable(PORT_B));
  EXPECT_TRUE(r.has_byte_enable());
  // The gate registers its whole write side on one clock, so data, address and write enable carry
  // the same signal group. The "same signals" queries below rely on that.
  EXPECT_EQ(r.m_data_in_a_dff_signals, r.m_write_enable_a_dff_signals);
  EXPECT_EQ(r.m_write_address_b_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_WCLK_B));
  EXPECT_TRUE(r.are_data_inputs_registered());
  EXPECT_TRUE(r.are_write_addresses_registered());
  EXPECT_TRUE(r.do_din_and_we_dffs_have_the_same_signals());
  EXPECT_TRUE(r.do_wr_addr_and_we_dffs_have_the_same_signals());
  EXPECT_FALSE(r.does_write_logic_have_aclear());
  // Ports are passed as characters, and this query accepts nothing but the two known ones.
  expect_infer_internal_error([&] { r.has_port_byte_enable('c'); }, "Unknown port");

  OPT_RAM_POTENTIAL_CANDIDATE m(d.b.op_mux(d.b.input_bus("s", 1), d.b.input_bus("x", 2)), ACF_RAMSTYLE_AUTO);
  // A multiplexer has no write side, so asking for one is an internal error and not an empty
  // result.
  expect_infer_internal_error([&] { m.get_write_logic(); }, "comes_from_vrfx_ram_node()");
}

struct WRITE_PORT_CASE {
  SGATE_SIG we, clock;
  char port;
  bool unconnected;
};

// A write enable or a clock at constant 0 makes the port unconnected, but a clock at constant 1
// does not. An unknown port character is answered with port A's state, as the two 'x' rows show.
TEST(RamRecognitionRecord, WritePortIsUnconnectedWithoutAnActiveEnableOrClock) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  SGATE_SIG we = b.input("we"), clk = b.input("clk");
  const std::vector<WRITE_PORT_CASE> table = {
      {we, clk, PORT_A, false}, {SGATE_SIG::gnd(), clk, PORT_A, true}, {we, SGATE_SIG::gnd(), PORT_A, true},
      {we, SGATE_SIG::vcc(), PORT_A, false}, {we, clk, 'x', false},  {SGATE_SIG::gnd(), clk, 'x', true},
      {we, clk, PORT_B, false}, {SGATE_SIG::gnd(), clk, PORT_B, true},
  };
  for (const WRITE_PORT_CASE& c : table) {
    RAM_DESIGN d(tdp16x4());
    // Anything other than PORT_B uses port A's pins, in line with how the query treats an unknown
    // character.
    DB_INPUT_PORT_TYPE we_type = c.port == PORT_B ? DB_IN_WE_B : DB_IN_WE_A;
    DB_INPUT_PORT_TYPE clock_type = c.port == PORT_B ? DB_IN_WCLK_B : DB_IN_WCLK_A;
    sgate_connect(d.ram->get_iterm_by_type(we_type), c.we);
    sgate_connect(d.ram->get_iterm_by_type(clock_type), c.clock);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    EXPECT_EQ(r.is_write_port_unconnected(c.port), c.unconnected) << c.port;
  }
  // A null write clock makes the port unconnected too.
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  // Only port B loses its clock here, so "one of the ports" holds while "both" does not.
  r.m_write_enable_b_dff_signals.m_clock = nullptr;
  EXPECT_TRUE(r.is_write_port_unconnected(PORT_B));
  EXPECT_TRUE(r.is_one_of_the_write_ports_unconnected());
  EXPECT_FALSE(r.are_both_write_ports_unconnected());
}

struct MIXED_CASE {
  bool rom, tdp;
  unsigned waddr_terms, raddr_terms;
  unsigned read_width, write_width, read_depth, write_depth;
  int result;  // 0 false, 1 true, 2 internal error
  const char* error;
};

// With equal, nonempty address vectors the geometry must be the same, and with unequal ones it
// must differ; a contradiction is an internal error. If either vector is empty, the geometry alone
// decides. ROMs and true dual-port records are not mixed width whatever their numbers.
TEST(RamRecognitionRecord, MixedWidthFollowsTheAddressVectorsAndGeometry) {
  const char* same_size_error =
      "(m_read_data_width == m_write_data_width) && (m_ram_read_depth == m_ram_write_depth) || m_is_rom || "
      "m_is_true_dual_port";
  const char* diff_size_error = "(m_read_data_width != m_write_data_width) || (m_ram_read_depth != m_ram_write_depth)";
  // For example 3 write and 4 read address terms with 4 and 8 data bits give mixed width. The same
  // terms with equal widths and equal depths contradict each other and raise the second error, and
  // 4 against 4 terms with unequal widths raises the first.
  const std::vector<MIXED_CASE> table = {
      {true, false, 3, 4, 4, 8, 16, 8, 0, ""},     {false, true, 3, 4, 4, 8, 16, 8, 0, ""},
      {false, false, 4, 4, 4, 4, 16, 16, 0, ""},   {false, false, 4, 4, 4, 8, 16, 16, 2, same_size_error},
      {false, false, 3, 4, 4, 8, 16, 8, 1, ""},    {false, false, 3, 4, 4, 4, 16, 8, 1, ""},
      {false, false, 3, 4, 4, 4, 16, 16, 2, diff_size_error}, {false, false, 0, 4, 4, 8, 16, 16, 1, ""},
      {false, false, 0, 0, 4, 4, 16, 8, 1, ""},    {false, false, 3, 0, 4, 4, 16, 16, 0, ""},
  };
  RAM_DESIGN d(sizes(4, 4, 4, 4), false);
  // One terminal fills all the vectors, since only their lengths matter to this query.
  CDB_SGATE_ITERM* any = d.ram->get_iterm_by_type(DB_IN_DATAIN);
  for (const MIXED_CASE& c : table) {
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    r.m_is_rom = c.rom;
    r.m_is_true_dual_port = c.tdp;
    r.m_write_address_a_dff_d_iterm_vec.assign(c.waddr_terms, any);
    r.m_read_address_a_dff_d_iterm_vec.assign(c.raddr_terms, any);
    r.m_read_data_width = c.read_width;
    r.m_write_data_width = c.write_width;
    r.m_ram_read_depth = c.read_depth;
    r.m_ram_write_depth = c.write_depth;
    // The error case needs its own branch because is_mixed_width() does not return normally then.
    if (c.result == 2)
      expect_infer_internal_error([&] { r.is_mixed_width(); }, c.error);
    else
      EXPECT_EQ(r.is_mixed_width(), c.result == 1) << c.waddr_terms << " " << c.raddr_terms;
  }
}

TEST(RamRecognitionRecord, InitialContentFallsBackToTheWriteGeometry) {
  // Locals are destroyed in reverse order, so `restore` has to be declared after `dir`: the
  // project directory is put back first and the folder is removed afterwards.
  test_support::SCOPED_TEMP_DIR dir;
  // The project directory goes back to what it was when the test ends (the folder goes away).
  struct PROJECT_DIRECTORY {
    const std::string previous = FIO_FILE_SYSTEM::get_project_directory();
    ~PROJECT_DIRECTORY() { FIO_FILE_SYSTEM::set_project_directory(previous); }
  } restore;
  // The gates below name their files without a path, so the project directory must point at the
  // folder that holds them.
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  // Builds a file of 4 words of 8 bits in which word 2 is the only one that varies.
  auto mif = [](const char* word2) {
    return std::string("WIDTH=8;\nDEPTH=4;\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n\t0 : 00000000;\n") +
           "\t1 : 00000000;\n\t2 : " + word2 + ";\n\t3 : 00000000;\nEND;\n";
  };
  // A single set bit in one word is enough to make the content nonzero.
  test_support::write_file(dir.path() + "/ones.mif", mif("00010000"));
  test_support::write_file(dir.path() + "/zeros.mif", mif("00000000"));
  struct CASE {
    CDB_SGATE_RAM_SIZES s;
    const char* file;
    bool nonzero;
  };
  // 8 words of 4 bits read, 4 words of 8 bits written: the file holds the write geometry; a RAM of
  // 4 words of 8 bits reads it with its read geometry.
  const std::vector<CASE> table = {{sizes(3, 2, 4, 8), "ones.mif", true},   {sizes(3, 2, 4, 8), "zeros.mif", false},
                                   {sizes(2, 2, 8, 8), "ones.mif", true},   {sizes(2, 2, 8, 8), "zeros.mif", false},
                                   {sizes(3, 2, 4, 8), "missing.mif", false}, {sizes(3, 2, 4, 8), "", false},
                                   {sizes(3, 3, 4, 4), "ones.mif", false}};
  // The gate with 8 words of 4 bits on both sides matches the file with neither geometry, so the
  // answer is false although the file holds a one. A missing file and an empty name also give
  // false, without an error.
  for (const CASE& c : table) {
    RAM_DESIGN d(c.s, false);
    d.ram->set_mif_file(c.file);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    // This reports that a name was given, not that the file can be read: "missing.mif" still
    // counts.
    EXPECT_EQ(r.has_mif(), *c.file != '\0');
    EXPECT_EQ(r.has_nonzero_power_up(nullptr), c.nonzero) << c.file << " " << c.s.read_data_width_a;
  }
  RAM_DESIGN d(sizes(2, 2, 8, 8), false);
  d.ram->set_mif_file("ones.mif");
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  OPT_RAM_POTENTIAL_CANDIDATE m(b.op_mux(b.input_bus("s", 1), b.input_bus("x", 2)), ACF_RAMSTYLE_AUTO);
  // A multiplexer record has no initial content, so the answer is false.
  EXPECT_FALSE(m.has_nonzero_power_up(nullptr));
}

// Port A writes 16 words of 4 bits and port B 64 words of 1 bit, the same 64 bits. The swap moves
// port B's write side to port A, with terminals, clock, widths and depth, and leaves the reads
// where they are.
TEST(RamRecognitionRecord, SwappingWriteSidesMovesTheWriteGeometry) {
  verbose();
  RAM_DESIGN d(sizes(4, 4, 4, 4, 6, 6, 1, 1));
  d.ram->set_rdw_behavior(1, CDB_RAM_RDW_OLD_DATA);
  d.ram->set_rdw_behavior(2, CDB_RAM_RDW_DELAYED_NEW_DATA);
  // The swap requires port A to be without a write, so its enable is tied off first.
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WE_A), SGATE_SIG::gnd());
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  r.get_write_logic();
  CDB_SGATE_ITERM* we_b = r.m_write_enable_b_iterm;
  host_record::clear();
  r.swap_a_and_b_wr_inputs();
  EXPECT_EQ(r.m_write_address_width, 6u);
  EXPECT_EQ(r.m_write_address_width_b, 4u);
  // The depths follow the new address width: 6 bits give 64 words.
  EXPECT_EQ(r.m_ram_write_depth, 64u);
  EXPECT_EQ(r.m_actual_write_depth, 64u);
  EXPECT_EQ(r.m_write_data_width, 1u);
  EXPECT_EQ(r.m_write_data_width_b, 4u);
  EXPECT_EQ(r.m_write_enable_a_iterm, we_b);
  EXPECT_EQ(r.m_write_address_a_dff_d_iterm_vec.size(), 6u);
  EXPECT_EQ(r.m_data_in_a_dff_d_iterm_vec.size(), 1u);
  EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_WCLK_B));
  // The reads stay and the writers change places. Port A's read during its own write is now what
  // it was during B's write, delayed new data, and port B's read during A's write is what it was
  // during its own, old data. The two remaining modes trade places in the same way.
  EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_DELAYED_NEW_DATA);
  EXPECT_EQ(r.m_rdw_read_b_write_a, CDB_RAM_RDW_OLD_DATA);
  EXPECT_EQ(r.m_rdw_read_a_write_b, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_read_during_write_behavior_b, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(infer_lines(), std::vector<std::string>{"Swapping write ports for RAM"});
  EXPECT_FALSE(r.is_write_port_unconnected(PORT_A));

  // Now port A writes: a second move is refused, as is a move with user pass-through logic.
  expect_infer_internal_error([&] { r.swap_a_and_b_wr_inputs(); }, "is_write_port_unconnected(PORT_A)");
  OPT_RAM_POTENTIAL_CANDIDATE bypass(d.ram, false, DB_OUT_DATAOUT);
  // Port A's write is still tied off on this gate, so the first condition holds and the
  // pass-through flag is what stops the move.
  bypass.m_has_user_bypass_b = true;
  expect_infer_internal_error([&] { bypass.swap_a_and_b_wr_inputs(); }, "!has_user_bypass()");
}

// This swap moves the read sides and leaves the writes. Port A reads 8 words of 4 bits and port B
// 32 words of 1 bit, so port A ends up with 5 address bits and 1 data bit.
TEST(RamRecognitionRecord, SwappingOutputsRecomputesTheReadDepth) {
  verbose();
  RAM_DESIGN d(sizes(3, 3, 4, 4, 5, 5, 1, 1));
  d.ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
  d.ram->set_rdw_behavior(3, CDB_RAM_RDW_DONT_CARE);
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  r.get_synchronous_ram_read_address();
  // The idle flag belongs to the read side and has to travel with it, so port A is the idle one
  // afterwards.
  r.m_is_port_b_unconnected = true;
  host_record::clear();
  r.swap_a_and_b_outputs();
  EXPECT_EQ(r.m_read_address_width, 5u);
  EXPECT_EQ(r.m_read_address_width_b, 3u);
  EXPECT_EQ(r.m_ram_read_depth, 32u);
  EXPECT_EQ(r.m_actual_read_depth, 8u);
  EXPECT_EQ(r.m_read_data_width, 1u);
  EXPECT_EQ(r.m_read_data_width_b, 4u);
  // Port B's read during A's write, don't care, becomes port A's read during its own write, and
  // the old data of port A goes the opposite way.
  EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_rdw_read_b_write_a, CDB_RAM_RDW_OLD_DATA);
  EXPECT_TRUE(r.m_is_port_a_unconnected);
  EXPECT_FALSE(r.m_is_port_b_unconnected);
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec.size(), 5u);
  EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_RCLK_B));
  EXPECT_EQ(infer_lines(), std::vector<std::string>{"Swapping output ports for RAM"});

  RAM_DESIGN sp(sizes(3, 3, 4, 4), false);
  OPT_RAM_POTENTIAL_CANDIDATE single(sp.ram, false, DB_OUT_DATAOUT);
  // All three swaps share the precondition of a true dual-port record, so one loop over member
  // pointers covers them.
  for (auto swap : {&OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b_outputs, &OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b,
                    &OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b_wr_inputs})
    expect_infer_internal_error([&] { (single.*swap)(); }, "m_is_true_dual_port");
}

// Both sides move at once, so a mode set for B reading during B's write becomes the one for A
// reading during A's write, and the two cross-port modes change places.
TEST(RamRecognitionRecord, SwappingWholePortsMovesPortBToPortA) {
  RAM_DESIGN d(tdp16x4());
  d.ram->set_rdw_behavior(1, CDB_RAM_RDW_OLD_DATA);
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  r.m_is_port_a_unconnected = true;
  r.swap_a_and_b();
  EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_OLD_DATA);
  EXPECT_EQ(r.m_read_during_write_behavior_b, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_rdw_read_a_write_b, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_write_enable_a_iterm, d.ram->get_iterm_by_type(DB_IN_WE_B));
  EXPECT_EQ(r.m_write_address_a_dff_d_iterm_vec[0], d.ram->get_iterm_by_type(DB_IN_WADDR_B, 0));
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec[0], d.ram->get_iterm_by_type(DB_IN_RADDR_B, 0));
  EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock, d.ram->get_iterm_by_type(DB_IN_RCLK_B));
  // Port A was marked idle before the swap, and the mark follows its read side to port B.
  EXPECT_TRUE(r.m_is_port_b_unconnected);
  EXPECT_FALSE(r.m_is_port_a_unconnected);
}

TEST(RamRecognitionRecord, SwappingWholePortsMovesTheGeometryToo) {
  // Port A: 8 words of 4 bits; port B: 32 words of 1 bit.
  RAM_DESIGN d(sizes(3, 3, 4, 4, 5, 5, 1, 1));
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  r.get_synchronous_ram_read_address();
  // Both the read and the write terminals are loaded before the swap, so the checks at the end can
  // compare vector lengths with the swapped widths.
  r.get_write_logic();
  r.swap_a_and_b();
  EXPECT_EQ(r.m_read_address_width, 5u);
  EXPECT_EQ(r.m_write_address_width, 5u);
  EXPECT_EQ(r.m_read_data_width, 1u);
  EXPECT_EQ(r.m_write_data_width, 1u);
  // Port B's 5 address bits give 32 words, and the actual depths follow because no smaller depth
  // was set on the gate.
  EXPECT_EQ(r.m_ram_read_depth, 32u);
  EXPECT_EQ(r.m_ram_write_depth, 32u);
  EXPECT_EQ(r.m_actual_read_depth, 32u);
  EXPECT_EQ(r.m_actual_write_depth, 32u);
  EXPECT_EQ(r.m_read_address_width_b, 3u);
  EXPECT_EQ(r.m_write_address_width_b, 3u);
  EXPECT_EQ(r.m_read_data_width_b, 4u);
  EXPECT_EQ(r.m_write_data_width_b, 4u);
  // The widths agree with the terminals that moved.
  EXPECT_EQ(r.m_write_address_a_dff_d_iterm_vec.size(), r.m_write_address_width);
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec.size(), r.m_read_address_width);
}

// A true dual-port record whose port-A and port-B reads use the write address of the named port.
OPT_RAM_POTENTIAL_CANDIDATE tdp_record(RAM_DESIGN& d, char a_reads, char b_reads) {
  // The addresses are rerouted before read_gate() makes the record, and a test's later checks
  // recognize them by their source. Both ports need equal address widths here, since either port
  // may receive the other's bus.
  connect_bus(d.ram, DB_IN_RADDR_A, a_reads == PORT_A ? d.wa : d.wb);
  connect_bus(d.ram, DB_IN_RADDR_B, b_reads == PORT_A ? d.wa : d.wb);
  return read_gate(d.ram);
}

// One port that reads at its own write address is enough for a match, so 'a','a' and 'b','b'
// succeed without a swap. With 'b','a' neither port matches as it stands, and exchanging the two
// makes both match.
TEST(RamRecognitionRecord, MakingReadAndWritePortsMatch) {
  struct CASE {
    char a_reads, b_reads;
    bool result, swapped;
  };
  const std::vector<CASE> table = {{'a', 'b', true, false}, {'a', 'a', true, false},
                                   {'b', 'a', true, true},  {'b', 'b', true, false}};
  for (const CASE& c : table) {
    RAM_DESIGN d(tdp16x4());
    OPT_RAM_POTENTIAL_CANDIDATE r = tdp_record(d, c.a_reads, c.b_reads);
    // Remembered before the call because a swap shows as a different terminal at the head of port
    // A's vector.
    CDB_SGATE_ITERM* first_a = r.m_read_address_a_dff_d_iterm_vec[0];
    EXPECT_EQ(r.make_rw_ports_match(), c.result);
    EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec[0] != first_a, c.swapped);
  }
  // No pairing matches: false; a split record matches at once.
  RAM_DESIGN d(tdp16x4());
  // The design as built reads at "ra" and "rb", which are neither port's write address, so
  // swapping cannot help.
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  EXPECT_FALSE(r.make_rw_ports_match());
  OPT_RAM_POTENTIAL_CANDIDATE split(d.ram, true, DB_OUT_DATAOUT);
  EXPECT_TRUE(split.make_rw_ports_match());
}

// The swap leaves port A reading at the address it writes. A side that is idle then takes its
// width from the other side of the same port, so that no stale width remains on it.
TEST(RamRecognitionRecord, IdleReadSideIsSwappedAwayAndTakesItsWriteGeometry) {
  RAM_DESIGN d(sizes(4, 4, 4, 4, 4, 4, 2, 2));
  // Port A's read is idle; port B reads at port A's write address.
  OPT_RAM_POTENTIAL_CANDIDATE r = tdp_record(d, PORT_B, PORT_A);
  // Marks port A's read idle by hand, as read_gate() does not search the outputs.
  r.m_is_port_a_unconnected = true;
  r.check_for_unconnected_outputs_and_swap();
  EXPECT_FALSE(r.m_is_port_a_unconnected);
  EXPECT_TRUE(r.m_is_port_b_unconnected);
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec[0]->get_source(), d.wa[0].oterm);
  EXPECT_EQ(r.m_read_data_width, 2u);  // port B's read width moved to A
  EXPECT_EQ(r.m_read_data_width_b, 2u);  // the idle side takes its write width
  EXPECT_EQ(r.m_read_address_width_b, 4u);

  // Both reads used, port B does not write, port B's read shares port A's write address.
  RAM_DESIGN w(sizes(4, 4, 4, 4, 4, 4, 2, 2));
  // Now port B's write is the idle side, with both reads in use.
  sgate_connect(w.ram->get_iterm_by_type(DB_IN_WE_B), SGATE_SIG::gnd());
  OPT_RAM_POTENTIAL_CANDIDATE s = tdp_record(w, PORT_B, PORT_A);
  s.check_for_unconnected_outputs_and_swap();
  EXPECT_EQ(s.m_read_address_a_dff_d_iterm_vec[0]->get_source(), w.wa[0].oterm);
  // The swap brings port A's 4-bit read to port B. Port B does not write, so its write width goes
  // from 2 to 4 to agree.
  EXPECT_EQ(s.m_write_data_width_b, s.m_read_data_width_b);
  EXPECT_EQ(s.m_write_data_width_b, 4u);
}

TEST(RamRecognitionRecord, TrueDualPortAddressTest) {
  // Reads at the other port's write address fail; an all-GND read address passes.
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE crossed = tdp_record(d, PORT_B, PORT_A);
  // Port A reads at B's write address and port B at A's, so neither shares one address between its
  // read and its write.
  EXPECT_FALSE(crossed.can_addresses_be_used_in_true_dual_port_mode(true));
  RAM_DESIGN g(tdp16x4());
  // Constant addresses match no write address, yet they are accepted.
  std::vector<SGATE_SIG> gnd(4, SGATE_SIG::gnd());
  connect_bus(g.ram, DB_IN_RADDR_A, gnd);
  connect_bus(g.ram, DB_IN_RADDR_B, gnd);
  OPT_RAM_POTENTIAL_CANDIDATE grounded = read_gate(g.ram);
  EXPECT_TRUE(grounded.can_addresses_be_used_in_true_dual_port_mode(true));

  // Own addresses with the same clocks pass; so does a read enable the write side lacks while the
  // clears agree, and no longer once the read side has a clear of its own.
  RAM_DESIGN o(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE own = tdp_record(o, PORT_A, PORT_B);
  EXPECT_TRUE(own.can_addresses_be_used_in_true_dual_port_mode(true));
  // The test also fills the m_comp_write signals; for a port that writes they are its write-enable
  // group.
  EXPECT_EQ(own.m_comp_write_a_signals, own.m_write_enable_a_dff_signals);
  // The write-enable pins serve here only as non-null terminals that the write group does not
  // contain.
  own.m_read_address_a_dff_signals.m_clock_enable = o.ram->get_iterm_by_type(DB_IN_WE_A);
  EXPECT_TRUE(own.can_addresses_be_used_in_true_dual_port_mode(true));
  own.m_read_address_a_dff_signals.m_clear = o.ram->get_iterm_by_type(DB_IN_WE_B);
  EXPECT_FALSE(own.can_addresses_be_used_in_true_dual_port_mode(true));

  // A port that never writes takes its read clock for its write side.
  RAM_DESIGN n(tdp16x4());
  sgate_connect(n.ram->get_iterm_by_type(DB_IN_WE_A), SGATE_SIG::gnd());
  OPT_RAM_POTENTIAL_CANDIDATE never = tdp_record(n, PORT_B, PORT_B);
  // Port A reads at B's write address, which is fine because it never writes. The enable set here
  // should turn up in the write group copied from its read side.
  never.m_read_address_a_dff_signals.m_clock_enable = n.ram->get_iterm_by_type(DB_IN_WE_B);
  EXPECT_TRUE(never.can_addresses_be_used_in_true_dual_port_mode(false));
  EXPECT_EQ(never.m_comp_write_a_signals.m_clock, n.ram->get_iterm_by_type(DB_IN_RCLK_A));
  EXPECT_EQ(never.m_comp_write_a_signals.m_clock_enable, n.ram->get_iterm_by_type(DB_IN_WE_B));
}

TEST(RamRecognitionRecord, QuadPortAddressTest) {
  RAM_DESIGN d(tdp16x4());
  // All four modes start as don't care, so that each later refusal has a single cause.
  for (int i = 0; i < 4; ++i) d.ram->set_rdw_behavior(i, CDB_RAM_RDW_DONT_CARE);
  OPT_RAM_POTENTIAL_CANDIDATE r = tdp_record(d, PORT_A, PORT_B);
  EXPECT_TRUE(r.can_addresses_be_used_in_quad_port_mode());
  r.m_rdw_read_b_write_a = CDB_RAM_RDW_OLD_DATA;
  EXPECT_FALSE(r.can_addresses_be_used_in_quad_port_mode());
  // Restores the mode first; what fails next is the read width of 2 on port B against 4 on port A.
  r.m_rdw_read_b_write_a = CDB_RAM_RDW_DONT_CARE;
  r.m_read_data_width_b = 2;
  EXPECT_FALSE(r.can_addresses_be_used_in_quad_port_mode());
}

TEST(RamRecognitionRecord, SinglePortTests) {
  // The family's row is copied, two capabilities are switched on and the row is written back
  // before the RTL_FAMILY_INFO object is made from it.
  RTL_FAMILY_CAPS caps = rtl_family_info_row(45);
  caps.single_port_old_data = true;
  caps.new_data_with_nbe_read = true;
  rtl_family_info_set_row(45, caps);
  RTL_FAMILY_INFO family(45);
  RAM_DESIGN d(sizes(4, 4, 4, 4), false);
  // A single port has one address, so the read has to use the write address.
  connect_bus(d.ram, DB_IN_RADDR_A, d.wa);
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  EXPECT_TRUE(r.can_orvsyncram_be_single_port(&family));
  // A read-address clock enable the write side lacks.
  OPT_RAM_POTENTIAL_CANDIDATE enabled = r;
  enabled.m_read_address_a_dff_signals.m_clock_enable = d.ram->get_iterm_by_type(DB_IN_WE_A);
  EXPECT_FALSE(enabled.can_orvsyncram_be_single_port(&family));
  EXPECT_FALSE(enabled.can_be_single_port_when_both_ra_do_reg(&family));
  // Old data needs the output registers as read registers; an address stall refuses at once.
  OPT_RAM_POTENTIAL_CANDIDATE old_data = r;
  old_data.m_read_during_write_behavior = CDB_RAM_RDW_OLD_DATA;
  EXPECT_FALSE(old_data.can_orvsyncram_be_single_port(&family));
  old_data.m_use_data_out_dffs_as_read_address_dffs = true;
  EXPECT_TRUE(old_data.can_orvsyncram_be_single_port(&family));
  // The record had just been accepted, so the stall terminal alone turns the answer.
  old_data.m_address_stall_iterm = d.ram->get_iterm_by_type(DB_IN_WE_A);
  EXPECT_FALSE(old_data.can_orvsyncram_be_single_port(&family));
  // Reading elsewhere than the write address.
  RAM_DESIGN other(sizes(4, 4, 4, 4), false);
  OPT_RAM_POTENTIAL_CANDIDATE apart = read_gate(other.ram);
  EXPECT_FALSE(apart.can_orvsyncram_be_single_port(&family));
}

// A ROM has a single address, which goes to component port A with its stall and signal group. The
// dual-clock RAM writes through port A and reads through port B, so its read address, stall and
// read enable go to port B.
TEST(RamRecognitionRecord, ComponentSignalsOfARomAndOfADualClockRam) {
  RAM_DESIGN d(sizes(4, 4, 4, 4), false);
  OPT_RAM_POTENTIAL_CANDIDATE rom = read_gate(d.ram);
  rom.m_is_rom = true;
  rom.m_address_stall_iterm = d.ram->get_iterm_by_type(DB_IN_RCE_A);
  rom.m_data_out_a_oterm_vec = {d.ram->get_oterm_by_type(DB_OUT_DATAOUT, 0)};
  rom.set_comp_signals();
  EXPECT_EQ(rom.m_comp_address_a_iterm_vec, rom.m_read_address_a_dff_d_iterm_vec);
  EXPECT_TRUE(rom.m_comp_address_b_iterm_vec.empty());
  EXPECT_EQ(rom.m_comp_address_stall_a_iterm, rom.m_address_stall_iterm);
  EXPECT_EQ(rom.m_comp_address_stall_b_iterm, nullptr);
  EXPECT_EQ(rom.m_comp_signals0, rom.m_read_address_a_dff_signals);
  EXPECT_EQ(rom.m_comp_data_out_a_oterm_vec, rom.m_data_out_a_oterm_vec);

  OPT_RAM_POTENTIAL_CANDIDATE ram = read_gate(d.ram);
  ram.m_is_dual_clock = true;
  ram.m_use_read_enable = true;
  ram.m_read_address_a_dff_signals.m_clock_enable = d.ram->get_iterm_by_type(DB_IN_RCE_A);
  // Clock enable and stall are the same terminal here, so the checks show which component port
  // receives it, not which field it came from.
  ram.m_address_stall_iterm = d.ram->get_iterm_by_type(DB_IN_RCE_A);
  ram.set_comp_signals();
  EXPECT_EQ(ram.m_comp_address_a_iterm_vec, ram.m_write_address_a_dff_d_iterm_vec);
  EXPECT_EQ(ram.m_comp_address_b_iterm_vec, ram.m_read_address_a_dff_d_iterm_vec);
  EXPECT_EQ(ram.m_comp_address_stall_b_iterm, ram.m_address_stall_iterm);
  // Signal group 0 is the write clock's and group 1 the read clock's.
  EXPECT_EQ(ram.m_comp_signals0, ram.m_write_enable_a_dff_signals);
  EXPECT_EQ(ram.m_comp_signals1, ram.m_read_address_a_dff_signals);
  EXPECT_EQ(ram.m_comp_read_enable_b_iterm, d.ram->get_iterm_by_type(DB_IN_RCE_A));
  EXPECT_EQ(ram.m_comp_write_enable_a_iterm, d.ram->get_iterm_by_type(DB_IN_WE_A));
  EXPECT_EQ(ram.m_comp_data_in_a_iterm_vec, ram.m_data_in_a_dff_d_iterm_vec);

  // get_write_logic() has not run on this record, so its write address has no clock yet;
  // set_comp_signals() requires that step first.
  OPT_RAM_POTENTIAL_CANDIDATE bare(d.ram, false, DB_OUT_DATAOUT);
  expect_infer_internal_error([&] { bare.set_comp_signals(); },
                              "m_write_address_a_dff_signals.clock_iterm != NULL");
}

// The record is changed step by step, and each query is asked again after the change that should
// turn it, so the order of the statements matters.
TEST(RamRecognitionRecord, ReadAndWritePortCombinations) {
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
  EXPECT_FALSE(r.should_try_splitting());
  r.m_is_port_b_unconnected = true;
  EXPECT_FALSE(r.should_try_splitting());
  // A clock on port A's output registers makes its read registered, and both ports still write.
  r.m_data_out_a_dff_signals.m_clock = d.ram->get_iterm_by_type(DB_IN_RCLK_A);
  EXPECT_TRUE(r.has_one_reg_read_dout_and_two_write_ports());
  EXPECT_FALSE(r.has_one_reg_read_dout_and_two_write_ports_meta());
  // The _meta form asks in addition that the output registers serve as read-address registers.
  r.m_use_data_out_dffs_as_read_address_dffs = true;
  EXPECT_TRUE(r.has_one_reg_read_dout_and_two_write_ports_meta());
  // With port B neither reading nor writing, splitting becomes worthwhile, and there are no longer
  // two write ports.
  r.m_write_enable_b_iterm = nullptr;
  EXPECT_TRUE(r.should_try_splitting());
  EXPECT_FALSE(r.has_one_reg_read_dout_and_two_write_ports());
  EXPECT_FALSE(r.is_tdp_and_port_b_read_and_a_write_unconnected());
  // Port A idle on both sides: its enable tied to 0 (a null enable is not idle here).
  r.m_is_port_a_unconnected = true;
  EXPECT_FALSE(r.is_tdp_and_port_a_read_and_write_unconnected());
  // The pin is tied off after the record was made. The record holds the pin itself, so the query
  // sees the new source.
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WE_A), SGATE_SIG::gnd());
  EXPECT_TRUE(r.is_tdp_and_port_a_read_and_write_unconnected());
  EXPECT_TRUE(r.is_tdp_and_port_b_read_and_a_write_unconnected());
  RAM_DESIGN sp(sizes(4, 4, 4, 4), false);
  OPT_RAM_POTENTIAL_CANDIDATE single(sp.ram, false, DB_OUT_DATAOUT);
  expect_infer_internal_error([&] { single.is_tdp_and_port_a_read_and_write_unconnected(); }, "m_is_true_dual_port");
}

// The inferencer's dump of a record: port A's mode alone, all four modes for an intact true
// dual-port record that is not viewed split.
TEST(RamRecognitionRecord, InferencerDumpsTheRecordsReadDuringWriteModes) {
  verbose();
  // The factory returns the base type and the caller owns the object. `ri` is a borrowed view of
  // it as the class that has the dump method.
  std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
  const auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  RAM_DESIGN d(tdp16x4());
  d.ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
  d.ram->set_rdw_behavior(1, CDB_RAM_RDW_DONT_CARE);
  d.ram->set_rdw_behavior(2, CDB_RAM_RDW_NEW_DATA);
  d.ram->set_rdw_behavior(3, CDB_RAM_RDW_DELAYED_NEW_DATA);
  // The record is intact in both rounds; only the argument of the dump changes, and it alone
  // reduces the output to port A's line.
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, DB_OUT_DATAOUT);
    // Removes what the constructor logged, so that the list holds the dump alone.
    host_record::clear();
    ri->dump_read_during_write_behavior(r, split);
    std::vector<std::string> lines;
    for (const auto& l : host_record::debug_lines("INFER")) lines.push_back(l.text);
    std::vector<std::string> expected = {"read a during write a behavior = old data"};
    if (!split)
      for (const char* more : {"read b during write b behavior = don't care", "read a during write b behavior = new data",
                               "read b during write a behavior = delayed new data"})
        expected.push_back(more);
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace

namespace {

// Before the choice of read registers, the enable and clear queries look at the output registers.
// After it they look at the read-address groups, and only if those were taken from the output
// registers.
TEST(RamRecognitionRecord, OutputRegisterQueriesBeforeAndAfterTheReadRegisterChoice) {
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  CDB_SGATE_ITERM* ce = d.ram->get_iterm_by_type(DB_IN_WE_A);
  CDB_SGATE_ITERM* clr = d.ram->get_iterm_by_type(DB_IN_WE_B);
  EXPECT_FALSE(r.are_both_dout_and_rdaddr_registered());
  // The group is given as clock, clock enable, clear. Port A gets only an enable and port B only a
  // clear, so the two queries below must look at both ports.
  r.m_data_out_a_dff_signals = {d.ram->get_iterm_by_type(DB_IN_RCLK_A), ce, nullptr};
  EXPECT_FALSE(r.are_both_dout_and_rdaddr_registered());  // port B has no output registers
  r.m_data_out_b_dff_signals = {d.ram->get_iterm_by_type(DB_IN_RCLK_B), nullptr, clr};
  EXPECT_TRUE(r.are_both_dout_and_rdaddr_registered());
  EXPECT_TRUE(r.has_clken_on_dout_regs());
  EXPECT_TRUE(r.has_aclear_on_dout_regs());
  // Once chosen, only read-address registers taken from the outputs count.
  r.m_read_registers_chosen = true;
  EXPECT_FALSE(r.has_clken_on_dout_regs());
  r.m_use_data_out_dffs_as_read_address_dffs = true;
  // The read-address groups have neither enable nor clear, because the gate's read enable is tied
  // to 1 and its read clear to 0.
  EXPECT_FALSE(r.has_clken_on_dout_regs());
  EXPECT_FALSE(r.has_aclear_on_dout_regs());
  r.m_read_address_b_dff_signals.m_clear = clr;
  EXPECT_TRUE(r.has_aclear_on_dout_regs());
  EXPECT_FALSE(r.has_read_address_clock_enable());
  r.m_read_address_b_dff_signals.m_clock_enable = ce;
  EXPECT_TRUE(r.has_read_address_clock_enable());
  EXPECT_TRUE(r.has_clken_on_dout_regs());
  // A split view looks at port A alone.
  r.m_is_split_tdp_port = true;
  // Both the enable and the clear were set on port B, so a split view sees neither.
  EXPECT_FALSE(r.has_read_address_clock_enable());
  EXPECT_FALSE(r.has_aclear_on_dout_regs());
  EXPECT_FALSE(r.has_to_use_aclear_emulation());
  // Emulation follows this flag here, even though the split view reports no clear on its output
  // registers.
  r.m_emulate_data_out_clear = true;
  EXPECT_TRUE(r.has_to_use_aclear_emulation());
}

TEST(RamRecognitionRecord, WriteGroupsOfPortBAndTheSameClockTest) {
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  CDB_SGATE_ITERM* other = d.ram->get_iterm_by_type(DB_IN_WE_A);
  // A port-B data-input group clocked by 0 counts as equal; one clocked elsewhere does not.
  OPT_RAM_POTENTIAL_CANDIDATE gnd_clocked = r;
  // The source of the pin is changed while the records exist; they hold the pin, so the same
  // record can be asked under two different clocks.
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WCLK_B), SGATE_SIG::gnd());
  gnd_clocked.m_data_in_b_dff_signals.m_clock = d.ram->get_iterm_by_type(DB_IN_WCLK_B);
  // Moves the write-enable group to another clock, so that the groups really differ and only the
  // grounded data clock can excuse it.
  gnd_clocked.m_write_enable_b_dff_signals.m_clock = other;
  EXPECT_TRUE(gnd_clocked.do_din_and_we_dffs_have_the_same_signals());
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WCLK_B), d.clk);
  EXPECT_FALSE(gnd_clocked.do_din_and_we_dffs_have_the_same_signals());
  OPT_RAM_POTENTIAL_CANDIDATE no_clock = gnd_clocked;
  // A null clock means the data inputs have no registers. Nothing then contradicts the
  // write-enable group, but the inputs no longer count as registered.
  no_clock.m_data_in_b_dff_signals.m_clock = nullptr;
  EXPECT_TRUE(no_clock.do_din_and_we_dffs_have_the_same_signals());
  EXPECT_FALSE(no_clock.are_data_inputs_registered());
  // A write clear on port B counts for an intact record only.
  OPT_RAM_POTENTIAL_CANDIDATE clear = r;
  clear.m_write_address_b_dff_signals.m_clear = other;
  EXPECT_TRUE(clear.does_write_logic_have_aclear());
  // The clear sits on port B, and a split view does not look there.
  clear.m_is_split_tdp_port = true;
  EXPECT_FALSE(clear.does_write_logic_have_aclear());
  // Read and write clocks: port B's read clock elsewhere fails, a write clock tied to a constant
  // passes, and before the read-register choice the output-register clock can stand in.
  OPT_RAM_POTENTIAL_CANDIDATE clocks = r;
  EXPECT_TRUE(clocks.has_same_read_write_clocks());
  clocks.m_read_address_b_dff_signals.m_clock = other;
  EXPECT_FALSE(clocks.has_same_read_write_clocks());
  // This pin is driven by "clk", the same signal as port B's write clock, so clocks are compared
  // by their source and not by the pin.
  clocks.m_data_out_b_dff_signals.m_clock = d.ram->get_iterm_by_type(DB_IN_RCLK_A);
  EXPECT_TRUE(clocks.has_same_read_write_clocks());
  // From here on the read-address clock alone counts, and it is still the wrong one.
  clocks.m_read_registers_chosen = true;
  EXPECT_FALSE(clocks.has_same_read_write_clocks());
  sgate_connect(d.ram->get_iterm_by_type(DB_IN_WCLK_B), SGATE_SIG::vcc());
  EXPECT_TRUE(clocks.has_same_read_write_clocks());
}

// The two flags mark port A and port B as idle. Each port answers to its own flag: port A's
// terminal is returned while B is idle, and null is returned once A itself is.
TEST(RamRecognitionRecord, SynchronousOutputsByPortAndIdleFlags) {
  RAM_DESIGN d(tdp16x4());
  OPT_RAM_POTENTIAL_CANDIDATE r = read_gate(d.ram);
  // The outputs of a synchronous record come from these vectors, so they are filled by hand; port
  // B gets a single entry to test an index past the end.
  r.m_data_out_a_oterm_vec = {d.ram->get_oterm_by_type(DB_OUT_DATAOUT, 0), d.ram->get_oterm_by_type(DB_OUT_DATAOUT, 1)};
  r.m_data_out_b_oterm_vec = {d.ram->get_oterm_by_type(DB_OUT_DATAOUT_B, 0)};
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT, false, true, 1), r.m_data_out_a_oterm_vec[1]);
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT, true, false, 1), nullptr);
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT_B, false, false, 0), r.m_data_out_b_oterm_vec[0]);
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT_B, false, true, 0), nullptr);
  EXPECT_EQ(r.get_ram_oterm_by_type(DB_OUT_DATAOUT_B, false, false, 1), nullptr);  // past the recorded outputs
}

// Port B never writes and its read uses port A's write address, which makes a whole-gate record
// swap its reads. A split record stands for one read port and must keep it, so its address still
// comes from "wb".
TEST(RamRecognitionRecord, SplitRecordKeepsItsOutputsWhenPortAWritesAlone) {
  for (bool split : {false, true}) {
    RAM_DESIGN d(tdp16x4());
    sgate_connect(d.ram->get_iterm_by_type(DB_IN_WE_B), SGATE_SIG::gnd());
    connect_bus(d.ram, DB_IN_RADDR_A, d.wb);
    connect_bus(d.ram, DB_IN_RADDR_B, d.wa);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, split, DB_OUT_DATAOUT);
    r.get_write_logic();
    r.get_synchronous_ram_read_address();
    r.check_for_unconnected_outputs_and_swap();
    EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec[0]->get_source(), (split ? d.wb : d.wa)[0].oterm) << split;
  }
}

TEST(RamRecognitionRecord, TrueDualPortAddressTestSettingsAndRomKeep) {
  // With data-output clock enables disallowed, a read enable the write side lacks fails. The
  // setting is read once per process, so the check runs in a fresh child process (the test binary
  // re-run for this test alone) and holds also when the whole binary runs in one process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 1 is added if the read enable was accepted, 2 if the
  // record with the idle read was refused, so 0 means that both checks came out as expected.
  EXPECT_EXIT(
      {
        cfg_set_value("infer_disallow_data_output_clock_enable_tdp", "on");
        RAM_DESIGN o(tdp16x4());
        OPT_RAM_POTENTIAL_CANDIDATE own = tdp_record(o, PORT_A, PORT_B);
        own.m_read_address_a_dff_signals.m_clock_enable = o.ram->get_iterm_by_type(DB_IN_WE_A);
        int failed = own.can_addresses_be_used_in_true_dual_port_mode(true) ? 1 : 0;
        // A port whose own read is idle while the other reads skips the group comparison.
        own.m_is_port_a_unconnected = true;
        failed |= own.can_addresses_be_used_in_true_dual_port_mode(true) ? 0 : 2;
        std::exit(failed);
      },
      ::testing::ExitedWithCode(0), "");

  // A ROM that keeps its write signals tied off drops the read clock enable from the write side.
  RAM_DESIGN n(tdp16x4());
  sgate_connect(n.ram->get_iterm_by_type(DB_IN_WE_A), SGATE_SIG::gnd());
  // Port A reads at port B's write address but never writes itself, so the address test passes and
  // the signals taken for its write side are what matters.
  OPT_RAM_POTENTIAL_CANDIDATE rom = tdp_record(n, PORT_B, PORT_B);
  rom.m_is_rom = true;
  rom.m_read_address_a_dff_signals.m_clock_enable = n.ram->get_iterm_by_type(DB_IN_WE_B);
  // With false the write side takes just the read clock. With true, below, it takes the enable as
  // well.
  EXPECT_TRUE(rom.can_addresses_be_used_in_true_dual_port_mode(false));
  EXPECT_EQ(rom.m_comp_write_a_signals.m_clock, n.ram->get_iterm_by_type(DB_IN_RCLK_A));
  EXPECT_EQ(rom.m_comp_write_a_signals.m_clock_enable, nullptr);
  EXPECT_TRUE(rom.can_addresses_be_used_in_true_dual_port_mode(true));
  EXPECT_EQ(rom.m_comp_write_a_signals.m_clock_enable, n.ram->get_iterm_by_type(DB_IN_WE_B));
}

}  // namespace
