// Asynchronous RAM gates written through registers of one clock become synchronous RAM gates
// before recognition (a never-written one with initial content a synchronous ROM gate); the result
// simulates equal to the original under random writes and reads. Write sides the registers cannot
// describe stay asynchronous; read-address registers with a clear stay in front of the gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basex_elaborate_info.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "host_record.h"
#include "infer_ram_inference.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "sim_from_sgate.h"
#include "sutil_sgate_util.h"
#include "test_support.h"

namespace {

enum WRITE_SIDE { REGISTERED, REGISTERS_WITH_ENABLE, DATA_UNREGISTERED, NEVER_WRITTEN };
enum READ_SIDE { COMBINATIONAL, ADDRESS_REGISTERS, CLEARED_ADDRESS_REGISTERS };

struct ASYNC_CASE {
  const char* name;
  WRITE_SIDE write;
  READ_SIDE read;
  bool converted;
};

void PrintTo(const ASYNC_CASE& c, std::ostream* os) { *os << c.name; }

// An 8-word by 3-bit asynchronous RAM gate; its write inputs come through registers on clk as the
// case says, its read address through registers (cleared by rst) when asked.
void build(CDB_SGATE_NETLIST* netlist, const ASYNC_CASE& c) {
  SGATE_TEST_BUILDER b(netlist);
  auto* ram = b.add(new CDB_SGATE_ASYNCHRONOUS_RAM("mem", 3, 3, 3, 3, 0, 0));
  ram->set_instance_name(b.name("mem"));
  const SGATE_SIG clk = b.input("clk");
  SGATE_DFF_CONTROLS controls;
  if (c.write == REGISTERS_WITH_ENABLE) controls.ena = b.input("ce");
  auto reg = [&](const SGATE_SIG& d) { return b.dff(d, clk, controls); };
  SGATE_DFF_CONTROLS read_controls;
  if (c.read == CLEARED_ADDRESS_REGISTERS) read_controls.aclr = b.input("rst");
  const std::vector<SGATE_SIG> d = b.input_bus("d", 3), wa = b.input_bus("wa", 3), ra = b.input_bus("ra", 3);
  for (int i = 0; i < 3; ++i) {
    sgate_connect(ram->get_iterm_by_type(DB_IN_DATAIN, i),
                  c.write == NEVER_WRITTEN ? SGATE_SIG::gnd() : c.write == DATA_UNREGISTERED ? d[i] : reg(d[i]));
    sgate_connect(ram->get_iterm_by_type(DB_IN_WADDR_A, i), c.write == NEVER_WRITTEN ? SGATE_SIG::gnd() : reg(wa[i]));
    sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_A, i), c.read == COMBINATIONAL ? ra[i] : b.dff(ra[i], clk, read_controls));
  }
  sgate_connect(ram->get_iterm_by_type(DB_IN_WE_A), c.write == NEVER_WRITTEN ? SGATE_SIG::gnd() : reg(b.input("we")));
  for (DB_INPUT_PORT_TYPE t : {DB_IN_WCLK_A, DB_IN_WCLR_A, DB_IN_RCLK_A, DB_IN_RCLR_A})
    sgate_connect(ram->get_iterm_by_type(t), SGATE_SIG::gnd());
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCE_A), SGATE_SIG::vcc());
  if (c.write == NEVER_WRITTEN) ram->set_mif_file("rom.mif");
  for (int i = 0; i < 3; ++i) b.output("q" + std::to_string(i), ram->get_oterm_by_type(DB_OUT_DATAOUT, i));
}

int count(const CDB_SGATE_NETLIST& netlist, CDB_SGATE_TYPE type) {
  int n = 0;
  for (CDB_SGATE_NODE_ITERATOR it = netlist.get_node_iterator(); it; ++it) n += (*it)->get_sgate_type() == type;
  return n;
}

class RamAsyncToSync : public ::testing::TestWithParam<ASYNC_CASE> {};

TEST_P(RamAsyncToSync, RegisteredWriteSideBecomesASynchronousGateThatSimulatesEqual) {
  const ASYNC_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("rom.mif",
                           "WIDTH=3;\nDEPTH=8;\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n"
                           "0 : 101;\n1 : 011;\n2 : 110;\n3 : 001;\n4 : 111;\n5 : 010;\n6 : 100;\n7 : 000;\nEND;\n");
  CDB_SGATE_NETLIST original, converted;
  build(&original, c);
  build(&converted, c);
  RTL_FAMILY_INFO family(45);
  CMP_FACADE facade(45);
  BASEX_ELABORATE_INFO elab;
  std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
  const int nodes = converted.get_node_count();
  ai->find_sync_ram(&elab, &converted, &facade, converted.get_hierarchy(), &family);
  EXPECT_EQ(count(converted, CDB_SGATE_SYNCHRONOUS_RAM_ENUM), c.converted ? 1 : 0);
  EXPECT_EQ(count(converted, CDB_SGATE_ASYNCHRONOUS_RAM_ENUM), c.converted ? 0 : 1);
  if (!c.converted) {
    EXPECT_EQ(converted.get_node_count(), nodes);
    return;
  }
  // The registers went into the gate; what else fed them stays. A cleared read address reads word
  // 0 while the gate's own read register would clear the word read: those registers stay.
  const int registers_left = count(converted, CDB_SGATE_DFF_ENUM);
  EXPECT_EQ(registers_left, c.read == CLEARED_ADDRESS_REGISTERS ? 3 : 0);
  const bool registers_taken = c.write != NEVER_WRITTEN || c.read == ADDRESS_REGISTERS;
  EXPECT_EQ(sutil_invalidated_d_iterms().empty(), !registers_taken);
  const SIM_COMPARE_RESULT result = sim_compare_netlists(original, converted, 2000, 3);
  ASSERT_TRUE(result.ports_match) << result.error;
  // Read-address registers taken into the gate become its read register, which powers up 0 where
  // the address registers read word 0: before the first clock edge only.
  for (const SIM_DIFFERENCE& d : result.differences)
    EXPECT_TRUE(c.read == ADDRESS_REGISTERS && d.cycle == 0) << "difference at cycle " << d.cycle << " on " << d.output;
}

INSTANTIATE_TEST_SUITE_P(
    Gates, RamAsyncToSync,
    ::testing::Values(ASYNC_CASE{"RegisteredWriteSide", REGISTERED, COMBINATIONAL, true},
                      ASYNC_CASE{"RegisteredWriteAndReadAddress", REGISTERED, ADDRESS_REGISTERS, true},
                      ASYNC_CASE{"ClearedReadAddressStaysInFront", REGISTERED, CLEARED_ADDRESS_REGISTERS, true},
                      ASYNC_CASE{"WriteRegistersWithClockEnableStay", REGISTERS_WITH_ENABLE, COMBINATIONAL, false},
                      ASYNC_CASE{"UnregisteredDataStays", DATA_UNREGISTERED, COMBINATIONAL, false},
                      ASYNC_CASE{"NeverWrittenWithContentBecomesRom", NEVER_WRITTEN, ADDRESS_REGISTERS, true},
                      ASYNC_CASE{"RomClearedReadAddressStaysInFront", NEVER_WRITTEN, CLEARED_ADDRESS_REGISTERS, true}),
    [](const ::testing::TestParamInfo<ASYNC_CASE>& info) { return std::string(info.param.name); });

}  // namespace
