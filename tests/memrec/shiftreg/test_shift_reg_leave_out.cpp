// Leave-out mode: registers next to a chain's ends stay outside it.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "cdb_sgate_hierarchy.h"
#include "cmp_facade.h"
#include "opt_shift_reg_inference.h"
#include "sgate_test_builder.h"
#include "tag_usage.h"

namespace {

CDB_SGATE_DFF* dff_of(const SGATE_SIG& q) { return static_cast<CDB_SGATE_DFF*>(q.oterm->get_my_node()); }

// Eight registers between two gates, checked on family 25 (two extra registers kept at each end).
std::vector<bool> ends_next_to_logic() {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  SGATE_SIG d = b.and2(b.input("a"), b.input("b"));
  std::vector<SGATE_SIG> q;
  for (int i = 0; i < 8; ++i) q.push_back(d = b.dff(d, clk, {}, "r" + std::to_string(i)));
  b.output("o", b.and2(d, clk));
  CMP_FACADE facade(25);
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  OPT_SHIFT_REG_INFERENCE sr;
  sr.recognize_shift_registers(nullptr, &netlist, &facade, &hierarchy, nullptr, &messages, false, false);
  EXPECT_TRUE(sr.is_leave_out_reg_enabled());
  sr.set_reference_dff(dff_of(q[0]));
  std::vector<bool> accepted;
  for (const SGATE_SIG& s : q) accepted.push_back(sr.check_dff(dff_of(s)));
  return accepted;
}

// Five registers behind a RAM, checked on family 47 (no extra register in front, one behind).
std::vector<bool> registers_near_a_ram() {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> a = b.input_bus("a", 2), dd = b.input_bus("dd", 1);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("ram", a, a, dd, b.input("we"), clk, SGATE_SIG::vcc());
  SGATE_SIG d = SGATE_SIG(ram->get_oterm_by_type(DB_OUT_DATAOUT, 0));
  std::vector<SGATE_SIG> q;
  for (int i = 0; i < 5; ++i) q.push_back(d = b.dff(d, clk, {}, "r" + std::to_string(i)));
  b.output("o", d);
  CMP_FACADE facade(47);
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  OPT_SHIFT_REG_INFERENCE sr;
  sr.recognize_shift_registers(nullptr, &netlist, &facade, &hierarchy, nullptr, &messages, false, false);
  EXPECT_TRUE(sr.is_leave_out_reg_enabled());
  sr.set_reference_dff(dff_of(q[0]));
  std::vector<bool> accepted;
  for (const SGATE_SIG& s : q) accepted.push_back(sr.check_dff(dff_of(s)));
  return accepted;
}

const std::vector<bool> kEndsNextToLogic{false, false, true, true, true, true, false, false};
// The two registers within reach of the RAM are refused, and so is the last one, next to the
// output pin.
const std::vector<bool> kNearARam{false, false, true, true, false};

TEST(ShiftRegLeaveOut, EndsNextToLogicStayOutside) {
  EXPECT_EQ(ends_next_to_logic(), kEndsNextToLogic);
  EXPECT_EQ(tag_recorded(22).size(), 1u);
}

TEST(ShiftRegLeaveOut, RegistersNearARamAreRefused) { EXPECT_EQ(registers_near_a_ram(), kNearARam); }

// Each run keeps its own family's depths and posts its own tag, whatever ran before it in the
// process.
TEST(ShiftRegLeaveOut, EveryRunInOneProcessUsesItsOwnDepths) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(registers_near_a_ram(), kNearARam) << round;
    EXPECT_EQ(ends_next_to_logic(), kEndsNextToLogic) << round;
  }
  EXPECT_EQ(tag_recorded(22).size(), 4u);
}

}  // namespace
