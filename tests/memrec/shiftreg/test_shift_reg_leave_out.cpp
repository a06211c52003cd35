// Leave-out mode: registers next to a chain's ends stay outside it. The depths are fixed by the
// first check in a process, so each test runs in its own process.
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

TEST(ShiftRegLeaveOut, EndsNextToLogicStayOutside) {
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
  ASSERT_TRUE(sr.is_leave_out_reg_enabled());
  sr.set_reference_dff(dff_of(q[0]));
  std::vector<bool> accepted;
  for (const SGATE_SIG& s : q) accepted.push_back(sr.check_dff(dff_of(s)));
  EXPECT_EQ(accepted, (std::vector<bool>{false, false, true, true, true, true, false, false}));
  EXPECT_EQ(tag_recorded(22).size(), 1u);
}

TEST(ShiftRegLeaveOut, RegistersNearARamAreRefused) {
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
  ASSERT_TRUE(sr.is_leave_out_reg_enabled());
  sr.set_reference_dff(dff_of(q[0]));
  // Family 47 keeps no extra register in front and one behind: the two registers within reach of
  // the RAM are refused, and so is the last one, next to the output pin.
  std::vector<bool> accepted;
  for (const SGATE_SIG& s : q) accepted.push_back(sr.check_dff(dff_of(s)));
  EXPECT_EQ(accepted, (std::vector<bool>{false, false, true, true, false}));
}

}  // namespace
