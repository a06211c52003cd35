// The read logic of a synchronous RAM gate: which read-address and output registers each read port
// keeps, for whole records and for split views of one read port of a true dual-port gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "opt_ram_potential_candidate.h"
#include "sgate_test_builder.h"

namespace {

// Returns the recorded "INFER" texts in the order they were written. Earlier messages are
// included, so a caller looks at the tail.
std::vector<std::string> infer_lines() {
  std::vector<std::string> texts;
  for (const auto& l : host_record::debug_lines("INFER")) texts.push_back(l.text);
  return texts;
}

// How a port's read side is built: read-address registers (with an enable, or reading another
// address than the port writes), output registers.
struct READ_SIDE {
  bool address_registers = true;
  bool address_enable = false;
  bool other_address = false;
  bool output_registers = true;
  // Read only when address_registers is set. A value of 1 registers bit 0 and leaves bit 1 going
  // straight to the gate; 2 or more registers both bits.
  int address_register_count = -1;  // -1: one per address bit
};

// A true dual-port (or, without `tdp`, simple dual-port) RAM gate of 4 words of 2 bits with a
// combinational read; each port writes on "clk" at its own address.
struct DESIGN {
  // The members initialize in declaration order: the builder needs the netlist, and the clock
  // input needs the builder.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
  // Both arrays are indexed by port and filled in ascending bit order, so they can be compared
  // element by element with a record's vectors.
  std::vector<CDB_SGATE_NODE*> address_regs[2];
  std::vector<CDB_SGATE_NODE*> output_regs[2];

  // Without `tdp` the b_side argument has no effect. we_a_gnd ties off port A's write enable; port
  // B keeps a real one.
  DESIGN(bool tdp, const READ_SIDE& a, const READ_SIDE& b_side = {}, bool we_a_gnd = false) {
    ram = b.add(tdp ? new CDB_SGATE_SYNCHRONOUS_RAM("ram", 2, 2, 2, 2, 2, 2, 2, 2, 0, 0)
                    : new CDB_SGATE_SYNCHRONOUS_RAM("ram", 2, 2, 2, 2, 0, 0));
    ram->set_instance_name(b.name("ram"));
    if (tdp) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
    port(0, a, we_a_gnd);
    if (tdp) port(1, b_side, false);
  }

 private:
  // Builds one port bit by bit: address input, optional register, gate, optional register, output.
  // The write address goes to the gate unregistered, so a register found on an address belongs to
  // the read side.
  void port(int p, const READ_SIDE& s, bool we_gnd) {
    static const DB_INPUT_PORT_TYPE types[2][7] = {
        {DB_IN_DATAIN, DB_IN_WADDR_A, DB_IN_RADDR_A, DB_IN_WE_A, DB_IN_WCLK_A, DB_IN_RCLK_A, DB_IN_RCE_A},
        {DB_IN_DATAIN_B, DB_IN_WADDR_B, DB_IN_RADDR_B, DB_IN_WE_B, DB_IN_WCLK_B, DB_IN_RCLK_B, DB_IN_RCE_B}};
    const std::string n = p == 0 ? "a" : "b";
    std::vector<SGATE_SIG> addr = b.input_bus("addr" + n, 2), other = b.input_bus("other" + n, 2);
    std::vector<SGATE_SIG> data = b.input_bus("d" + n, 2);
    const SGATE_SIG enable = s.address_enable ? b.input("en" + n) : SGATE_SIG::vcc();
    for (int i = 0; i < 2; ++i) {
      sgate_connect(ram->get_iterm_by_type(types[p][0], i), data[i]);
      sgate_connect(ram->get_iterm_by_type(types[p][1], i), addr[i]);
      SGATE_SIG read = s.other_address ? other[i] : addr[i];
      const int count = s.address_register_count < 0 ? 2 : s.address_register_count;
      if (s.address_registers && i < count) {
        read = b.dff(read, clk, {.ena = enable});
        address_regs[p].push_back(read.oterm->get_my_node());
      }
      sgate_connect(ram->get_iterm_by_type(types[p][2], i), read);
      SGATE_SIG out = ram->get_oterm_by_type(p == 0 ? DB_OUT_DATAOUT : DB_OUT_DATAOUT_B, i);
      if (s.output_registers) {
        out = b.dff(out, clk);
        output_regs[p].push_back(out.oterm->get_my_node());
      }
      b.output("q" + n + std::to_string(i), out);
    }
    sgate_connect(ram->get_iterm_by_type(types[p][3]), we_gnd ? SGATE_SIG::gnd() : b.input("we" + n));
    sgate_connect(ram->get_iterm_by_type(types[p][4]), clk);
    // With the read clock at a constant the gate has no read register of its own, so the search
    // must look at the registers around it.
    sgate_connect(ram->get_iterm_by_type(types[p][5]), SGATE_SIG::vcc());  // combinational read
    sgate_connect(ram->get_iterm_by_type(types[p][6]), SGATE_SIG::vcc());
  }
};

// The write logic comes first because whether a true dual-port read register is kept depends on
// the port's write address and write enable. The record holds pointers to terminals of the design,
// so `d` must outlive it.
OPT_RAM_POTENTIAL_CANDIDATE read_logic(DESIGN& d, bool split = false, DB_OUTPUT_PORT_TYPE port = DB_OUT_DATAOUT) {
  OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, split, port);
  r.get_write_logic();
  r.get_read_logic(split, port);
  return r;
}

// Input term 0 is the register's D pin. Keeping the order of `regs` makes the comparison check the
// bit order as well as the set of registers.
std::vector<CDB_SGATE_ITERM*> d_inputs(const std::vector<CDB_SGATE_NODE*>& regs) {
  std::vector<CDB_SGATE_ITERM*> v;
  for (CDB_SGATE_NODE* r : regs) v.push_back(r->get_ordered_input_term(0));
  return v;
}

std::vector<CDB_SGATE_OTERM*> q_outputs(const std::vector<CDB_SGATE_NODE*>& regs) {
  std::vector<CDB_SGATE_OTERM*> v;
  for (CDB_SGATE_NODE* r : regs) v.push_back(r->get_oterm(0));
  return v;
}

// The read address differs from the write address on purpose: a simple dual-port gate keeps its
// registers where a true dual-port one drops them.
TEST(RamReadLogic, SimpleDualPortKeepsItsReadAddressAndOutputRegisters) {
  cfg_set_value("opt_ram_verbose", "on");
  MSG_D::set_channel_level("INFER", 3);
  DESIGN d(false, READ_SIDE{.other_address = true});
  OPT_RAM_POTENTIAL_CANDIDATE r = read_logic(d);
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec, d_inputs(d.address_regs[0]));
  EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock->get_source(), d.clk.oterm);
  EXPECT_EQ(r.m_data_out_a_dff_q_oterm_vec, q_outputs(d.output_regs[0]));
  EXPECT_EQ(r.m_data_out_a_oterm_vec.size(), 2u);
  EXPECT_TRUE(r.m_data_out_a_dffs_valid);
  EXPECT_FALSE(r.m_is_port_a_unconnected);
  EXPECT_FALSE(r.m_data_out_b_dffs_valid);
  const std::vector<std::string> lines = infer_lines();
  // Stops the test on a short list, because size() is unsigned and size() - 3 would wrap round to
  // a huge index.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Found valid registers for output port");
  EXPECT_EQ(lines[lines.size() - 2], "User bypass logic on port A does not exist");
  EXPECT_EQ(lines[lines.size() - 1], "User bypass logic on port B does not exist");
}

TEST(RamReadLogic, TrueDualPortKeepsReadAddressRegistersOnlyForTheWrittenAddress) {
  struct CASE {
    std::string what;
    READ_SIDE a;
    bool we_a_gnd;
    bool kept;
  };
  // An enable or a foreign address each costs port A its registers. Tying off the write enable
  // excuses the foreign address, as there is no write address left to match, but it does not
  // excuse the enable.
  const std::vector<CASE> table = {
      {"same address, same clock", READ_SIDE{}, false, true},
      {"other address", READ_SIDE{.other_address = true}, false, false},
      {"clock enable", READ_SIDE{.address_enable = true}, false, false},
      {"clock enable, port never writes", READ_SIDE{.address_enable = true}, true, false},
      {"other address, port never writes", READ_SIDE{.other_address = true}, true, true},
  };
  for (const CASE& c : table) {
    DESIGN d(true, c.a, READ_SIDE{}, c.we_a_gnd);
    OPT_RAM_POTENTIAL_CANDIDATE r = read_logic(d);
    EXPECT_EQ(r.m_read_address_a_dff_signals.m_clock != nullptr, c.kept) << c.what;
    EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec.size(), c.kept ? 2u : 0u) << c.what;
    // Port B reads the address it writes through plain registers.
    EXPECT_EQ(r.m_read_address_b_dff_d_iterm_vec, d_inputs(d.address_regs[1])) << c.what;
    EXPECT_EQ(r.m_data_out_b_dff_q_oterm_vec, q_outputs(d.output_regs[1])) << c.what;
    // Losing the read-address registers leaves the output registers valid in each row.
    EXPECT_TRUE(r.m_data_out_a_dffs_valid && r.m_data_out_b_dffs_valid) << c.what;
  }
  // The setting keeps whatever was found.
  cfg_set_value("rtl_dont_check_raddr_reg_in_tdp_mode", "on");
  // The same design as the "clock enable" row, which kept 0 registers; with the setting on, both
  // are kept.
  DESIGN d(true, READ_SIDE{.address_enable = true});
  EXPECT_EQ(read_logic(d).m_read_address_a_dff_d_iterm_vec.size(), 2u);
}

TEST(RamReadLogic, PortBWithoutReadAddressRegistersReadsThroughItsOutputRegisters) {
  DESIGN d(true, READ_SIDE{}, READ_SIDE{.address_registers = false, .output_registers = true});
  OPT_RAM_POTENTIAL_CANDIDATE none = read_logic(d);
  EXPECT_TRUE(none.m_read_address_b_dff_d_iterm_vec.empty());
  EXPECT_EQ(none.m_read_address_b_dff_signals.m_clock, nullptr);
  EXPECT_TRUE(none.m_data_out_b_dffs_valid);
}

TEST(RamReadLogic, SplitViewOfPortBReadsThroughPortAFields) {
  // Port A has no output registers, so those found can only be port B's. Port B reads a foreign
  // address, which would cost it its registers in a whole-gate record.
  DESIGN d(true, READ_SIDE{.output_registers = false}, READ_SIDE{.other_address = true});
  OPT_RAM_POTENTIAL_CANDIDATE r = read_logic(d, true, DB_OUT_DATAOUT_B);
  // The port-B read addresses and outputs are searched into the port-A fields, unchecked.
  EXPECT_EQ(r.m_read_address_a_dff_d_iterm_vec, d_inputs(d.address_regs[1]));
  EXPECT_EQ(r.m_data_out_a_dff_q_oterm_vec, q_outputs(d.output_regs[1]));
  EXPECT_EQ(r.m_data_out_a_oterm_vec[0], d.ram->get_oterm_by_type(DB_OUT_DATAOUT_B, 0));
  EXPECT_TRUE(r.m_data_out_a_dffs_valid);
  EXPECT_TRUE(r.m_data_out_b_oterm_vec.empty());

  // A gate that registers a read address itself cannot be viewed one port at a time.
  DESIGN inside(true, READ_SIDE{});
  // Moving the read clock from constant 1 to "clk" turns the gate's own read register on, while
  // the external address registers stay in place.
  sgate_connect(inside.ram->get_iterm_by_type(DB_IN_RCLK_A), inside.clk);
  expect_infer_internal_error([&] { read_logic(inside, true, DB_OUT_DATAOUT); }, "!port_a_has_rd_addr_dffs()");
  // The whole gate keeps its own read registers and still searches its outputs.
  OPT_RAM_POTENTIAL_CANDIDATE whole = read_logic(inside);
  EXPECT_TRUE(whole.m_read_address_a_in_ram);
  // The clock recorded is the gate's read-clock pin, not the clock pin of an external register.
  EXPECT_EQ(whole.m_read_address_a_dff_signals.m_clock, inside.ram->get_iterm_by_type(DB_IN_RCLK_A));
  EXPECT_TRUE(whole.m_data_out_a_dffs_valid);
}

}  // namespace
