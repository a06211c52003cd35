// ROMs on never-written synchronous RAM gates: the gate's read-address and output registers, the
// gate's own MIF file on the component, and gates left unconverted rebuilt as multiplexers. Every
// result is compared with the original gate in the cycle evaluator.
#include <gtest/gtest.h>

#include "../expect_internal_error.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "mif_content.h"
#include "mif_project_files.h"
#include "msg_debug.h"
#include "rom_fixture.h"
#include "rtl_component_builder.h"
#include "sim_from_sgate.h"
#include "ssc_timing.h"

using namespace rom_test;

namespace {

// Word w of the content holds (w * 37 + 11) masked to the width.
MIF_CONTENT sample_content(unsigned depth, unsigned width) {
  MIF_CONTENT c(depth, width);
  for (unsigned w = 0; w < depth; ++w) c.set_word(w, (w * 37u + 11u) & ((1u << width) - 1u));
  return c;
}

struct ROM_GATE_OPTIONS {
  int address_width = 4;
  int width = 4;
  int write_address_width = -1;  // mixed width: the write side's geometry
  int write_width = -1;
  bool clocked_read = true;
  bool output_registers = false;
  bool power_up_one = false;     // output register of bit 0 powers up to 1
  bool extra_load_on_bit = false;  // data output 1 also feeds an output pin
  bool rom_option = true;          // option 459 on the gate's instance
  bool write_mif = true;
};

// A never-written RAM gate (write enable tied to GND) with a MIF file, read on clk.
CDB_SGATE_SYNCHRONOUS_RAM* build_rom_gate(SGATE_TEST_BUILDER& b, const ROM_GATE_OPTIONS& o) {
  const int waw = o.write_address_width < 0 ? o.address_width : o.write_address_width;
  const int ww = o.write_width < 0 ? o.width : o.write_width;
  if (o.write_mif) {
    std::string relative;
    mif_write_project_file("rom.mif", sample_content(1u << waw, static_cast<unsigned>(ww)), &relative);
  }
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> data(static_cast<size_t>(ww), SGATE_SIG::gnd()), waddr(static_cast<size_t>(waw), SGATE_SIG::gnd());
  CDB_SGATE_SYNCHRONOUS_RAM* ram =
      b.sync_ram("mem", waddr, b.input_bus("a", o.address_width), data, SGATE_SIG::gnd(), clk,
                 o.clocked_read ? clk : SGATE_SIG::gnd(), o.width);
  ram->set_mif_file("mifs/rom.mif");
  if (o.rom_option) b.option("mem", HDB_OPTION_ROM_INFERENCE, 1);
  std::vector<SGATE_SIG> q;
  for (int i = 0; i < o.width; ++i) {
    SGATE_SIG out = ram->get_oterm_by_type(DB_OUT_DATAOUT, i);
    if (o.output_registers) {
      out = b.dff(out, clk);
      if (o.power_up_one && i == 0) b.last_dff()->set_power_up(0x5);
    }
    q.push_back(out);
  }
  b.output_bus("q", q);
  if (o.extra_load_on_bit) b.output("extra", ram->get_oterm_by_type(DB_OUT_DATAOUT, 1));
  return ram;
}

struct GATE_RUN {
  explicit GATE_RUN(const ROM_GATE_OPTIONS& o) : options(o) {
    ram = build_rom_gate(run.b, o);
    // The reference shares the project folder, so its gate reads the same MIF file.
    SGATE_TEST_BUILDER rb(&reference);
    ROM_GATE_OPTIONS ro = o;
    ro.write_mif = false;
    build_rom_gate(rb, ro);
  }
  void expect_equal() {
    run.netlist.sweep();
    SIM_COMPARE_RESULT r = sim_compare_netlists(reference, run.netlist, 200, 11);
    EXPECT_TRUE(r.ports_match) << r.error;
    // A read address pulled out of the gate powers up as address 0, so the first cycle may show
    // word 0 where the gate's output latch powers up 0: compare from the first clocked read on.
    for (const SIM_DIFFERENCE& d : r.differences)
      if (d.cycle > 0 || !options.clocked_read) ADD_FAILURE() << "difference at cycle " << d.cycle << " on " << d.output;
  }
  ROM_GATE_OPTIONS options;
  ROM_RUN run;
  CDB_SGATE_NETLIST reference;
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
};

std::vector<CDB_SGATE_OPERATOR*> muxes(const CDB_SGATE_NETLIST& netlist) {
  std::vector<CDB_SGATE_OPERATOR*> out;
  for (CDB_SGATE_NODE* n : netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM) out.push_back(static_cast<CDB_SGATE_OPERATOR*>(n));
  return out;
}

class RomRamGate : public testing::Test {
 protected:
  void SetUp() override { MSG_D::set_channel_level("INFER", 3); }
};

TEST_F(RomRamGate, LpmRomKeepsTheGatesMifFileAndItsRegisteredAddress) {
  set_sync_block_ram(45, false);
  ROM_GATE_OPTIONS o;
  o.width = 8;
  GATE_RUN g(o);
  g.run.infer();
  std::vector<CDB_SGATE_COMPONENT*> made = components(g.run.netlist);
  ASSERT_EQ(made.size(), 1u);
  auto* c = static_cast<RTL_COMPONENT*>(made[0]);
  EXPECT_EQ(std::string(c->get_component_name()), "lpm_rom");
  EXPECT_EQ(c->get_parameter_text("LPM_WIDTH"), "8");
  EXPECT_EQ(c->get_parameter_text("LPM_FILE"), "mifs/rom.mif");
  EXPECT_EQ(c->get_parameter_text("LPM_ADDRESS_CONTROL"), "REGISTERED");
  EXPECT_EQ(c->get_port_inputs().count({"inclock", 0}), 1u);
  EXPECT_EQ(g.run.rom()->get_mif_count(), 0);
  g.expect_equal();
}

TEST_F(RomRamGate, OutputRegistersMoveIntoTheMemoryOnBlockRamFamilies) {
  ROM_GATE_OPTIONS o;
  o.clocked_read = false;
  o.output_registers = true;
  GATE_RUN g(o);
  g.run.b.option("mem", HDB_OPTION_RAMSTYLE, 114);
  const int analyses = SSC_TIMING_CONTROL::get_analysis_count();
  g.run.infer();
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), analyses);  // ROMs of RAM gates are not timed
  std::vector<CDB_SGATE_COMPONENT*> made = components(g.run.netlist);
  ASSERT_EQ(made.size(), 1u);
  auto* c = static_cast<RTL_COMPONENT*>(made[0]);
  EXPECT_EQ(std::string(c->get_component_name()), "orvsyncram");
  EXPECT_EQ(c->get_parameter_text("INIT_FILE"), "mifs/rom.mif");
  EXPECT_EQ(c->get_parameter_text("RAM_BLOCK_TYPE"), "GARLO");  // the gate's ramstyle, as its block type
  EXPECT_EQ(g.run.ai->get_rom_blocks_created(), 1);
  g.expect_equal();
}

// Output registers that cannot be absorbed leave the ROM without them: on a block-RAM family it is
// then refused for legality, and the rebuild turns the gate into multiplexers.
struct REFUSED_CASE {
  const char* name;
  bool power_up_one, extra_load, rom_option;
  const char* line;
};

class RomRamGateRefused : public RomRamGate, public testing::WithParamInterface<REFUSED_CASE> {};

TEST_P(RomRamGateRefused, StaysAGateAndBecomesMultiplexersThatSimulateEqual) {
  ROM_GATE_OPTIONS o;
  o.clocked_read = false;
  o.output_registers = true;
  o.power_up_one = GetParam().power_up_one;
  o.extra_load_on_bit = GetParam().extra_load;
  o.rom_option = GetParam().rom_option;
  GATE_RUN g(o);
  g.run.infer();
  EXPECT_TRUE(components(g.run.netlist).empty());
  EXPECT_TRUE(has_line(GetParam().line)) << GetParam().line;
  g.run.convert_uninferred();
  EXPECT_EQ(muxes(g.run.netlist).size(), GetParam().rom_option ? 4u : 4u);
  g.expect_equal();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RomRamGateRefused,
    testing::Values(REFUSED_CASE{"power_up_one", true, false, true,
                                 "Replaced 0 ROMs out of 1 potential ROMs. Rejected 0 for family requirement, 1 for "
                                 "legality, 0 for timing, 0 for fv"},
                    REFUSED_CASE{"output_with_two_loads", false, true, true,
                                 "Replaced 0 ROMs out of 1 potential ROMs. Rejected 0 for family requirement, 1 for "
                                 "legality, 0 for timing, 0 for fv"},
                    REFUSED_CASE{"no_rom_option", false, false, false, "No potential ROMs found"}),
    [](const testing::TestParamInfo<REFUSED_CASE>& i) { return std::string(i.param.name); });

TEST_F(RomRamGate, MultiplexersCarryTheContentBitByWord) {
  ROM_GATE_OPTIONS o;
  o.width = 4;
  o.address_width = 4;
  GATE_RUN g(o);
  g.run.convert_uninferred();
  std::vector<CDB_SGATE_OPERATOR*> m = muxes(g.run.netlist);
  ASSERT_EQ(m.size(), 4u);
  const MIF_CONTENT content = sample_content(16, 4);
  for (int d = 0; d < 4; ++d) {
    ASSERT_EQ(m[d]->get_port(CDB_OPER_PORT_SELECT)->get_width(), 4);
    ASSERT_EQ(m[d]->get_port(CDB_OPER_PORT_DATA)->get_width(), 16);
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(m[d]->get_port(CDB_OPER_PORT_DATA)->get_iterm(k)->is_vcc(), content.get(k, d)) << d << " " << k;
  }
  EXPECT_TRUE(has_line("MIF file = mifs/rom.mif"));
  g.expect_equal();
}

// A gate read 4 bits wide and written 2 bits wide: its MIF holds the write geometry (8 words of 2
// bits), and read word k bit d is memory bit 4k + d.
TEST_F(RomRamGate, MixedWidthContentIsReadInTheWriteGeometryWithinItsBits) {
  ROM_GATE_OPTIONS o;
  o.address_width = 2;
  o.width = 4;
  o.write_address_width = 3;
  o.write_width = 2;
  GATE_RUN g(o);
  g.run.convert_uninferred();
  std::vector<CDB_SGATE_OPERATOR*> m = muxes(g.run.netlist);
  ASSERT_EQ(m.size(), 4u);
  const MIF_CONTENT content = sample_content(8, 2);
  for (int d = 0; d < 4; ++d)
    for (int k = 0; k < 4; ++k) {
      const int linear = 4 * k + d;
      EXPECT_EQ(m[d]->get_port(CDB_OPER_PORT_DATA)->get_iterm(k)->is_vcc(), content.get(linear / 2, linear % 2))
          << d << " " << k;
    }
  for (const auto& msg : host_record::messages()) EXPECT_NE(msg.id, 127005u) << msg.text;
  g.expect_equal();
}

TEST_F(RomRamGate, MissingMifIsReportedAndEveryDataInputIsVcc) {
  ROM_GATE_OPTIONS o;
  o.write_mif = false;
  GATE_RUN g(o);
  g.run.convert_uninferred();
  bool reported = false;
  for (const auto& msg : host_record::messages()) reported |= msg.id == 127005u;
  EXPECT_TRUE(reported);
  std::vector<CDB_SGATE_OPERATOR*> m = muxes(g.run.netlist);
  ASSERT_EQ(m.size(), 4u);
  for (CDB_SGATE_OPERATOR* x : m)
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(x->get_port(CDB_OPER_PORT_DATA)->get_iterm(k)->is_vcc());
}

TEST_F(RomRamGate, GateTooLargeForMultiplexersStaysAGate) {
  ROM_RUN run;
  SGATE_SIG clk = run.b.input("clk");
  std::vector<SGATE_SIG> none;
  CDB_SGATE_SYNCHRONOUS_RAM* ram = run.b.sync_ram("huge", std::vector<SGATE_SIG>(21, SGATE_SIG::gnd()),
                                                  run.b.input_bus("a", 21), {SGATE_SIG::gnd()}, SGATE_SIG::gnd(), clk,
                                                  clk);
  ram->set_mif_file("mifs/absent.mif");
  run.b.output("q", ram->get_oterm_by_type(DB_OUT_DATAOUT, 0));
  run.convert_uninferred();
  EXPECT_TRUE(muxes(run.netlist).empty());
  EXPECT_TRUE(has_line("ROM huge of depth 2097152 and width 1 is too large for multiplexers"));
  EXPECT_EQ(ram->get_oterm_by_type(DB_OUT_DATAOUT, 0)->get_fanout_count(), 1);
}

}  // namespace

// The inferencer's own conversion of a never-written gate's group into the memory's ROM mode (after
// the mode's legality check has moved the output registers to the address side): the block type
// comes from the gate's block-type code alone, the gate's MIF file is kept (none is written), and
// the result reads like the gate. A code past the catalogue has no block.
TEST_F(RomRamGate, GroupConvertedDirectlyTakesTheGatesBlockTypeAndMifFile) {
  struct CASE {
    int code;
    const char* block_type;  // null: no block for the code
  } cases[] = {{0, "AUTO"},   {5, "AUTO"},   {1, "VASK"},    {2, "DROBE"}, {3, "KORBAN"},
               {6, "FENNIK"}, {7, "JASPEK"}, {8, "HOLMET"}, {9, "GARLO"}, {10, nullptr}};
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.code);
    ROM_GATE_OPTIONS o;
    o.clocked_read = false;
    o.output_registers = true;
    o.rom_option = false;  // the walk leaves the gate alone
    GATE_RUN g(o);
    g.run.infer();
    OPT_ROM_INFERENCE* inferencer = g.run.rom();
    g.run.b.option("mem", HDB_OPTION_ROM_INFERENCE, 1);
    g.ram->set_ram_block_type(k.code);
    inferencer->process_synchronous_ram_sgate(g.ram);
    std::list<OPT_ROM_POTENTIAL_CANDIDATE*>& slices = inferencer->get_potential_rom_slices();
    ASSERT_EQ(slices.size(), 4u);
    auto* group = new OPT_ROM_SLICE_VEC(slices.begin(), slices.end());
    slices.clear();
    ASSERT_TRUE(inferencer->can_orvsyncram_be_used((*group)[0], group));
    if (k.block_type == nullptr) {
      expect_infer_internal_error([&] { inferencer->create_orvsyncram_rom((*group)[0], group); },
                                  "unrecognized ram block type");
      opt_destroy_rom_slice_vec(group);
      EXPECT_TRUE(components(g.run.netlist).empty());
      continue;
    }
    ASSERT_TRUE(inferencer->create_orvsyncram_rom((*group)[0], group));
    opt_destroy_rom_slice_vec(group);
    std::vector<CDB_SGATE_COMPONENT*> made = components(g.run.netlist);
    ASSERT_EQ(made.size(), 1u);
    auto* c = static_cast<RTL_COMPONENT*>(made[0]);
    EXPECT_EQ(c->get_parameter_text("OPERATION_MODE"), "ROM");
    EXPECT_EQ(c->get_parameter_text("RAM_BLOCK_TYPE"), k.block_type);
    EXPECT_EQ(c->get_parameter_text("INIT_FILE"), "mifs/rom.mif");
    EXPECT_EQ(c->get_parameter_text("NUMWORDS_A"), "16");
    EXPECT_EQ(inferencer->get_mif_count(), 0);
    EXPECT_EQ(g.run.ai->get_rom_blocks_created(), 0);
    g.expect_equal();
  }
}
