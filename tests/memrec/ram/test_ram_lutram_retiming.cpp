// The write logic of LUT-RAM atoms retimed before recognition: a data input fed by logic over
// registers of one clock gets one register behind a copy of that logic, an inverted register input
// gets the inversion pushed through the register, and logic over registers with a clear stays.
#include <gtest/gtest.h>

#include <memory>

#include "cfg.h"
#include "infer_ram_inference.h"
#include "rtl_sgate_util.h"
#include "sgate_test_builder.h"

namespace {

struct LUTRAM_DESIGN {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_WYSIWYG_LUTRAM* atom = nullptr;
  CDB_SGATE_DFF* address_reg = nullptr;
  explicit LUTRAM_DESIGN(bool clear) {
    const SGATE_SIG clk = b.input("clk");
    SGATE_DFF_CONTROLS controls;
    if (clear) controls.aclr = b.input("clr");
    const SGATE_SIG r0 = b.dff(b.input("x0"), clk, controls), r1 = b.dff(b.input("x1"), clk, controls);
    const SGATE_SIG a = b.dff(b.input("a"), clk);
    address_reg = b.last_dff();
    atom = b.lutram_atom("lut", {!a}, {b.and2(r0, r1)});
    b.output("q", atom->get_oterm(0));
  }
  CDB_SGATE_ITERM* input(DB_INPUT_PORT_TYPE type) const { return atom->get_iterm_by_type(type, 0); }
};

void retime(LUTRAM_DESIGN& d) {
  cfg_set_value("opt_retime_lumtab_inputs", "on");
  std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
  ai->find_sync_ram(nullptr, &d.netlist, nullptr, d.netlist.get_hierarchy(), nullptr);
}

TEST(RamLutramRetiming, LogicOverRegistersMovesInFrontOfOneRegister) {
  LUTRAM_DESIGN d(false);
  retime(d);
  // Data: a register now drives the atom; its data input is an AND of the old registers' inputs.
  CDB_SGATE_NODE* reg = rtl_get_iterm_source(d.input(DB_IN_DATAIN));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg->get_sgate_type(), CDB_SGATE_DFF_ENUM);
  CDB_SGATE_NODE* gate = rtl_get_iterm_source(reg->get_ordered_input_term(0));
  ASSERT_NE(gate, nullptr);
  ASSERT_EQ(gate->get_sgate_type(), CDB_SGATE_COMB_ENUM);
  for (CDB_SGATE_ITERM* in : gate->get_iterms()) {
    CDB_SGATE_NODE* pin = rtl_get_iterm_source(in);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->get_sgate_type(), CDB_SGATE_IO_ENUM);
  }
  // Address: the register's inversion went through it.
  EXPECT_FALSE(d.input(DB_IN_WADDR_A)->is_inverted());
  EXPECT_TRUE(d.address_reg->get_ordered_input_term(0)->is_inverted());
}

TEST(RamLutramRetiming, LogicOverRegistersWithAClearStays) {
  LUTRAM_DESIGN d(true);
  CDB_SGATE_NODE* before = rtl_get_iterm_source(d.input(DB_IN_DATAIN));
  retime(d);
  EXPECT_EQ(rtl_get_iterm_source(d.input(DB_IN_DATAIN)), before);
}

}  // namespace
