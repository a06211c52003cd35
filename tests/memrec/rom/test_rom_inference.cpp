// The ROM inferencer through its exported factory: the walk, the grouping and the family and
// legality gates with their summary, lpm_rom components with their MIF files, and ROM candidates
// converted into the synchronous memory component at once or through the candidate vector. Every
// conversion is compared with the original design in the cycle evaluator.
#include <gtest/gtest.h>

#include <fstream>

#include "../expect_internal_error.h"
#include "cdb_sgate_operator.h"
#include "cfg.h"
#include "hdb_sgate_option.h"
#include "infer_ram_block_candidate.h"
#include "msg_debug.h"
#include "opt_rom_candidate.h"
#include "rom_fixture.h"
#include "rtl_component_builder.h"
#include "sim_from_sgate.h"
#include "tag_usage.h"

using namespace rom_test;

namespace {

// The 4-word, 2-bit ROM: bit 0 holds VCC, GND, GND, VCC and bit 1 GND, GND, VCC, VCC at words 0-3.
// Optionally with plain address registers and output registers.
struct ROM_4X2 {
  // The two multiplexers, one per data bit, are handed back so that a test can name them or feed
  // them to the inferencer. Their order here matches the bit order of the output bus q.
  CDB_SGATE_OPERATOR* bit0 = nullptr;
  CDB_SGATE_OPERATOR* bit1 = nullptr;
};

// Builds the same design into whichever builder is passed, which is how tests get a source netlist
// and an equal reference. The address is registered before it reaches either multiplexer, so both
// share the same registers. The output controls matter only when output registers are requested.
ROM_4X2 build_rom_4x2(SGATE_TEST_BUILDER& b, bool address_registers, bool output_registers,
                      const SGATE_DFF_CONTROLS& output_controls = {}) {
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> a = b.input_bus("a", 2);
  // The loop replaces each signal in place, so the multiplexers below see either the raw inputs or
  // the register outputs without further branching.
  if (address_registers)
    for (SGATE_SIG& s : a) s = b.dff(s, clk);
  ROM_4X2 rom;
  // Bit k of the constant is the value at address k: 0b1001 gives 1 at words 0 and 3, and 0b1100
  // gives 1 at words 2 and 3. Read together as bit 1 then bit 0, the words are 01, 00, 10, 11, the
  // content the MIF checks expect.
  rom.bit0 = b.op_mux(a, constants(0b1001, 4), "rom_b0");
  rom.bit1 = b.op_mux(a, constants(0b1100, 4), "rom_b1");
  std::vector<SGATE_SIG> q = {rom.bit0->get_oterm(0), rom.bit1->get_oterm(0)};
  if (output_registers)
    for (SGATE_SIG& s : q) s = b.dff(s, clk, output_controls);
  b.output_bus("q", q);
  return rom;
}

// Returns null for no component and also for more than one, so callers assert on the pointer
// before using it. The cast is unchecked and relies on the component being an RTL_COMPONENT.
RTL_COMPONENT* only_component(const CDB_SGATE_NETLIST& netlist) {
  std::vector<CDB_SGATE_COMPONENT*> c = components(netlist);
  return c.size() == 1 ? static_cast<RTL_COMPONENT*>(c[0]) : nullptr;
}

// Port agreement is checked separately from the cycle results, so a renamed or lost port shows its
// own error text instead of just a value mismatch. Both checks are non-fatal, so a failing test
// reports both.
void expect_equal_to_reference(const CDB_SGATE_NETLIST& reference, const CDB_SGATE_NETLIST& converted) {
  SIM_COMPARE_RESULT r = sim_compare_netlists(reference, converted, 200, 7);
  EXPECT_TRUE(r.ports_match) << r.error;
  EXPECT_TRUE(r.equal()) << "first difference at cycle " << r.first_cycle() << " on " << r.first_output();
}

class RomInference : public testing::Test {
 protected:
  // Many tests assert on the text logged during inference, so the channel level is set before each
  // test body. The parameterised fixtures below inherit this.
  void SetUp() override { MSG_D::set_channel_level("INFER", 2); }
};

TEST_F(RomInference, LpmRomOfTheFourByTwoExampleWithItsMifFile) {
  // This capability of family 45 selects the component: switched off, accepted ROMs become
  // lpm_rom; tests that leave it on get orvsyncram.
  set_sync_block_ram(45, false);
  ROM_RUN run;
  build_rom_4x2(run.b, false, false);
  // Inference rewrites run.netlist in place, so the comparison needs an untouched twin built
  // separately from the same function.
  CDB_SGATE_NETLIST reference;
  SGATE_TEST_BUILDER rb(&reference);
  build_rom_4x2(rb, false, false);
  run.infer();

  RTL_COMPONENT* c = only_component(run.netlist);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->get_component_name()), "lpm_rom");
  // The comparison covers order as well as values. Two multiplexers give width 2, and two address
  // bits give 4 words.
  const std::vector<std::pair<std::string, std::string>> params = {
      {"LPM_WIDTH", "2"},          {"LPM_WIDTHAD", "2"},          {"LPM_NUMWORDS", "4"},
      {"LPM_ADDRESS_CONTROL", "UNREGISTERED"}, {"LPM_OUTDATA", "UNREGISTERED"}, {"LPM_FILE", "mifs/top_0_0.mif"}};
  EXPECT_EQ(c->get_parameters_in_order(), params);
  // The whole file is compared, so whitespace and header order count too. Each line prints bit 1
  // first: at address 2, bit 1 is VCC and bit 0 is GND, hence 10.
  EXPECT_EQ(test_support::read_file(run.dir.path() + "/mifs/top_0_0.mif"),
            "WIDTH=2;\nDEPTH=4;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n"
            "\t0 : 01;\n\t1 : 00;\n\t2 : 10;\n\t3 : 11;\nEND;\n");
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages.front()->get_id(), 276032u);
  // The info message carries one sub-message for each parameter of the component.
  EXPECT_EQ(run.messages.front()->get_sub_messages().size(), params.size());
  EXPECT_TRUE(has_line("Replaced 1 ROMs out of 1 potential ROMs. Rejected 0 for family requirement, 0 for legality, "
                       "0 for timing, 0 for fv"));
  // The block count covers the synchronous memory component only; an lpm_rom leaves it at zero
  // even though the summary reports a replacement.
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 0);
  expect_equal_to_reference(reference, run.netlist);
}

// The first three flags shape the design that is built; the remaining fields are what the
// resulting lpm_rom must show. A clock port is expected exactly where the matching side is
// registered.
struct LPM_REGISTER_CASE {
  const char* name;
  bool address_registers, output_registers, output_enable;
  const char* address_control;
  const char* outdata;
  bool inclock, outclock;
};

class RomLpmRegisters : public RomInference, public testing::WithParamInterface<LPM_REGISTER_CASE> {};

// Checks which registers move into the lpm_rom and which stay outside, then proves by simulation
// that the split keeps the timing of the source design.
TEST_P(RomLpmRegisters, PlainRegistersAreAbsorbedAndTheResultSimulatesEqual) {
  const LPM_REGISTER_CASE& p = GetParam();
  set_sync_block_ram(45, false);
  ROM_RUN run;
  CDB_SGATE_NETLIST reference;
  SGATE_TEST_BUILDER rb(&reference);
  SGATE_DFF_CONTROLS controls;
  std::unique_ptr<SGATE_SIG> ena;
  // A signal belongs to the netlist whose builder made it, so the enable is created once in each
  // and never shared between the two control sets. The same name on both sides keeps the ports
  // comparable.
  if (p.output_enable) {
    controls.ena = run.b.input("ena");
    SGATE_DFF_CONTROLS ref_controls;
    ref_controls.ena = rb.input("ena");
    build_rom_4x2(rb, p.address_registers, p.output_registers, ref_controls);
  } else {
    build_rom_4x2(rb, p.address_registers, p.output_registers);
  }
  build_rom_4x2(run.b, p.address_registers, p.output_registers, controls);
  run.infer();
  RTL_COMPONENT* c = only_component(run.netlist);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_parameter_text("LPM_ADDRESS_CONTROL"), p.address_control);
  EXPECT_EQ(c->get_parameter_text("LPM_OUTDATA"), p.outdata);
  // Ports are keyed by name and index, so the count is 1 when the clock is connected and 0 when
  // the port is absent.
  EXPECT_EQ(c->get_port_inputs().count({"inclock", 0}), p.inclock ? 1u : 0u);
  EXPECT_EQ(c->get_port_inputs().count({"outclock", 0}), p.outclock ? 1u : 0u);
  // The component pointer is not used after the sweep, which changes the netlist; keep the
  // parameter and port checks above it.
  run.netlist.sweep();
  expect_equal_to_reference(reference, run.netlist);
}

// In the third case the output registers have an enable, so they stay outside the ROM: the address
// side is still absorbed and gets inclock, while the output side reports UNREGISTERED and has no
// outclock.
INSTANTIATE_TEST_SUITE_P(
    Cases, RomLpmRegisters,
    testing::Values(LPM_REGISTER_CASE{"output_only", false, true, false, "UNREGISTERED", "REGISTERED", false, true},
                    LPM_REGISTER_CASE{"both", true, true, false, "REGISTERED", "REGISTERED", true, true},
                    LPM_REGISTER_CASE{"output_enable_stays_logic", true, true, true, "REGISTERED", "UNREGISTERED",
                                      true, false}),
    [](const testing::TestParamInfo<LPM_REGISTER_CASE>& i) { return std::string(i.param.name); });

TEST_F(RomInference, TwoLpmRomsInOneCallGetDistinctMifFiles) {
  set_sync_block_ram(45, false);
  ROM_RUN run;
  // Separate address buses keep the two multiplexers from being grouped into one 2-bit ROM. Their
  // contents differ, so with a shared file name one ROM would load the other's data.
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 2), c = run.b.input_bus("c", 2);
  run.b.output("x", run.b.op_mux(a, constants(0b0110, 4), "rx")->get_oterm(0));
  run.b.output("y", run.b.op_mux(c, constants(0b0011, 4), "ry")->get_oterm(0));
  run.infer();
  std::vector<CDB_SGATE_COMPONENT*> made = components(run.netlist);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0]->get_string_parameters().at("LPM_FILE"), made[1]->get_string_parameters().at("LPM_FILE"));
  EXPECT_EQ(run.rom()->get_mif_count(), 2);
}

// A MIF file that cannot be written leaves the ROM in logic, for both components.
TEST_F(RomInference, UnwritableMifFileLeavesTheRomInLogic) {
  // The family capability is set to the opposite of the loop flag, so the first pass takes the
  // lpm_rom path and the second the synchronous memory path.
  for (bool lpm : {true, false}) {
    set_sync_block_ram(45, !lpm);
    ROM_RUN run;
    // An ordinary file occupying the name of the output folder makes the write fail, since no MIF
    // file can be created beneath it.
    std::ofstream(run.dir.path() + "/mifs") << "not a folder";
    build_rom_4x2(run.b, false, true);
    run.infer();
    EXPECT_TRUE(components(run.netlist).empty()) << lpm;
    EXPECT_TRUE(run.messages.empty()) << lpm;
    EXPECT_EQ(run.ai->get_rom_blocks_created(), 0);
    bool reported = false;
    // Searching with rfind at position 0 tests for a prefix, so the reason after the colon may
    // vary.
    for (const std::string& l : infer_lines()) reported |= l.rfind("ROM MIF file top_0_0.mif not written: ", 0) == 0;
    EXPECT_TRUE(reported) << lpm;
    // Both original multiplexers must still be present: a failed write must not leave the source
    // logic half removed.
    int muxes = 0;
    for (CDB_SGATE_NODE* n : run.netlist.get_nodes()) muxes += n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM;
    EXPECT_EQ(muxes, 2);
    // Recorded lines would otherwise carry over, and the second pass could count the first pass's
    // report as its own.
    host_record::clear();
  }
}

TEST_F(RomInference, FamilyWithoutRomInferenceDoesNothing) {
  RTL_FAMILY_CAPS caps = RTL_FAMILY_INFO(45).get_caps();
  // Both capability flags are cleared, and the run then ends without even the line about finding
  // no potential ROMs. Tag 26 is still recorded once.
  caps.rom_inference_1 = caps.rom_inference_2 = false;
  rtl_family_info_set_row(45, caps);
  ROM_RUN run;
  build_rom_4x2(run.b, false, true);
  run.infer();
  EXPECT_TRUE(components(run.netlist).empty());
  EXPECT_TRUE(infer_lines().empty());
  ASSERT_EQ(tag_recorded(26).size(), 1u);
}

TEST_F(RomInference, NetlistWithoutRomsSaysSoAndNothingMore) {
  ROM_RUN run;
  run.b.output("q", run.b.dff(run.b.input("d"), run.b.input("clk")));
  run.infer();
  EXPECT_EQ(infer_lines(), std::vector<std::string>{"No potential ROMs found"});
}

// Three ROMs on a family with synchronous block RAM: one too shallow for the family, one without an
// output register (no registered address for the memory's ROM mode), one accepted.
TEST_F(RomInference, SummaryCountsEveryRejectionWithoutVerboseOutput) {
  RTL_FAMILY_CAPS caps = RTL_FAMILY_INFO(45).get_caps();
  // A minimum depth of 8 turns away the 4-word ROM while the two 8-word ROMs pass this gate. One
  // of those then fails legality, which gives 1 replaced, 1 family and 1 legality rejection out of
  // 3.
  caps.min_rom_depth = 8;
  rtl_family_info_set_row(45, caps);
  ROM_RUN run;
  SGATE_SIG clk = run.b.input("clk");
  // Three different address buses keep the ROMs in separate groups, so each is counted on its own.
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 3), c = run.b.input_bus("c", 3), s = run.b.input_bus("s", 2);
  run.b.output("shallow", run.b.dff(run.b.op_mux(s, constants(0b0110, 4), "shallow")->get_oterm(0), clk));
  run.b.output("unregistered", run.b.op_mux(a, constants(0x5a, 8), "unregistered")->get_oterm(0));
  run.b.output("good", run.b.dff(run.b.op_mux(c, constants(0x3c, 8), "good")->get_oterm(0), clk));
  run.infer();
  EXPECT_TRUE(has_line("Replaced 1 ROMs out of 3 potential ROMs. Rejected 1 for family requirement, 1 for legality, "
                       "0 for timing, 0 for fv"));
  // Only the totals are printed by default; the line for a single rejected ROM needs the verbose
  // setting used in the next test.
  EXPECT_FALSE(has_line("ROM rejected for legality (depth 8, width 1)"));
  ASSERT_NE(only_component(run.netlist), nullptr);
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 1);
}

TEST_F(RomInference, VerboseOutputNamesEachRejectionAndEachReplacement) {
  cfg_set_value("opt_rom_inference_verbose", "on");
  ROM_RUN run;
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 3);
  run.b.output("unregistered", run.b.op_mux(a, constants(0x5a, 8), "unregistered")->get_oterm(0));
  build_rom_4x2(run.b, false, true);
  run.infer();
  EXPECT_TRUE(has_line("ROM rejected for legality (depth 8, width 1)"));
  // Immediate conversion prints the replacement twice: in the conversion and in the driver.
  int replaced = 0;
  for (const std::string& l : infer_lines()) replaced += l == "ROM replaced (depth 4, width 2)";
  EXPECT_EQ(replaced, 2);
}

// The memory's ROM mode: the output register moves to the address side; the block type follows
// the ramstyle on the multiplexer.
struct BLOCK_TYPE_CASE {
  // The option value placed on both multiplexers, with the RAM_BLOCK_TYPE text it must lead to.
  int ramstyle;  // 0: none
  const char* block_type;
};

class RomBlockType : public RomInference, public testing::WithParamInterface<BLOCK_TYPE_CASE> {};

// Moving the output register to the address keeps the latency: before, rom[a] is captured at the
// clock edge; afterwards a is captured at that edge and rom[a] follows from it. Either way q shows
// the word for the address sampled at the last edge.
TEST_P(RomBlockType, OrvsyncramInRomModeSimulatesEqual) {
  ROM_RUN run;
  ROM_4X2 rom = build_rom_4x2(run.b, false, true);
  if (GetParam().ramstyle != 0) {
    // Both multiplexers get the same instance name, so one option entry applies to the whole
    // group.
    for (CDB_SGATE_OPERATOR* m : {rom.bit0, rom.bit1}) m->set_instance_name(run.b.name("top|rom"));
    run.b.option("top|rom", HDB_OPTION_RAMSTYLE, GetParam().ramstyle);
  }
  CDB_SGATE_NETLIST reference;
  SGATE_TEST_BUILDER rb(&reference);
  build_rom_4x2(rb, false, true);
  run.infer();
  RTL_COMPONENT* c = only_component(run.netlist);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->get_component_name()), "orvsyncram");
  // The output is UNREGISTERED although the source had output registers, because those now serve
  // as the address registers. For the same reason only clock0 is connected.
  const std::vector<std::pair<std::string, std::string>> params = {
      {"OPERATION_MODE", "ROM"},  {"WIDTH_A", "2"},
      {"WIDTHAD_A", "2"},         {"NUMWORDS_A", "4"},
      {"OUTDATA_REG_A", "UNREGISTERED"}, {"RAM_BLOCK_TYPE", GetParam().block_type},
      {"INIT_FILE", "mifs/top_0_0.mif"}};
  EXPECT_EQ(c->get_parameters_in_order(), params);
  EXPECT_EQ(c->get_port_inputs().count({"clock0", 0}), 1u);
  EXPECT_EQ(c->get_port_inputs().count({"clock1", 0}), 0u);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages.front()->get_id(), 276031u);
  for (const auto& m : host_record::messages()) EXPECT_NE(m.id, 276028u) << m.text;
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 1);
  run.netlist.sweep();
  expect_equal_to_reference(reference, run.netlist);
}

// Value 52 gives the same AUTO as having no ramstyle at all; 117 and 114 each select a specific
// block type.
INSTANTIATE_TEST_SUITE_P(Ramstyles, RomBlockType,
                         testing::Values(BLOCK_TYPE_CASE{0, "AUTO"}, BLOCK_TYPE_CASE{52, "AUTO"},
                                         BLOCK_TYPE_CASE{117, "LUMTAB"}, BLOCK_TYPE_CASE{114, "GARLO"}),
                         [](const testing::TestParamInfo<BLOCK_TYPE_CASE>& i) {
                           // Names come from the ramstyle because the block type repeats: two
                           // cases expect AUTO, and test names within a suite must be unique.
                           return "ramstyle_" + std::to_string(i.param.ramstyle);
                         });

TEST_F(RomInference, LogicRamstyleOrRomInferenceOffLeavesTheMultiplexer) {
  // Either option keeps the multiplexers out of the search itself, so the log says that no
  // potential ROMs were found instead of counting a rejection.
  for (int option : {HDB_OPTION_RAMSTYLE, HDB_OPTION_ROM_INFERENCE}) {
    ROM_RUN run;
    ROM_4X2 rom = build_rom_4x2(run.b, false, true);
    for (CDB_SGATE_OPERATOR* m : {rom.bit0, rom.bit1}) m->set_instance_name(run.b.name("top|rom"));
    run.b.option("top|rom", option, option == HDB_OPTION_RAMSTYLE ? 110 : 0);
    run.infer();
    EXPECT_TRUE(components(run.netlist).empty()) << option;
    EXPECT_TRUE(has_line("No potential ROMs found")) << option;
    host_record::clear();
  }
}

// With a candidate vector set, inference only collects: the netlist has no component until the
// separate conversion call. The candidate holds 8 bits, 4 words of 2.
TEST_F(RomInference, ResourceAwareModeHandsTheCandidateToTheSelection) {
  ROM_RUN run;
  build_rom_4x2(run.b, false, true);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  run.ai->set_vec_of_block_ram_candidates(&candidates);
  run.infer();
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_TRUE(candidates[0]->is_rom());
  EXPECT_TRUE(candidates[0]->has_mif());
  EXPECT_EQ(candidates[0]->get_n_bits(), 8);
  EXPECT_TRUE(components(run.netlist).empty());
  opt_convert_candidates(candidates);
  // Conversion nulls the entry it has handled, so a pointer taken from the vector must not be used
  // afterwards.
  EXPECT_EQ(candidates[0], nullptr);
  EXPECT_NE(only_component(run.netlist), nullptr);
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 1);
}

// The vector is set but stays empty, because only ROMs bound for the synchronous memory component
// are deferred.
TEST_F(RomInference, LpmRomsAreConvertedAtOnceEvenInResourceAwareMode) {
  set_sync_block_ram(45, false);
  ROM_RUN run;
  build_rom_4x2(run.b, false, true);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  run.ai->set_vec_of_block_ram_candidates(&candidates);
  run.infer();
  EXPECT_TRUE(candidates.empty());
  ASSERT_NE(only_component(run.netlist), nullptr);
  EXPECT_EQ(std::string(only_component(run.netlist)->get_component_name()), "lpm_rom");
}

TEST_F(RomInference, CandidateWhoseRegistersWentAwayIsNotConverted) {
  ROM_RUN run;
  build_rom_4x2(run.b, false, true);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  run.ai->set_vec_of_block_ram_candidates(&candidates);
  run.infer();
  ASSERT_EQ(candidates.size(), 1u);
  // Another inference took the output registers' loads.
  auto* rom = static_cast<OPT_ROM_CANDIDATE*>(candidates[0]);
  // The register node still exists but no longer drives anything. The logged line shows that the
  // missing fanout, not the node type, makes the candidate stale.
  rom->get_main_slice()->m_output_register_q->remove_all_fanouts();
  EXPECT_FALSE(rom->are_all_registers_in_netlist());
  opt_convert_candidates(candidates);
  EXPECT_TRUE(components(run.netlist).empty());
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 0);
  EXPECT_TRUE(has_line("Has fanout: 0 Is dff: 1 oterm has fanout:0"));
}

// Builds 16 output bits of 1024 words on one address bus, 16384 bits in all, to check the sizing
// arithmetic on a ROM that does not fit one block.
TEST_F(RomInference, CandidateSizesForBlocks) {
  ROM_RUN run;
  SGATE_SIG clk = run.b.input("clk");
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 10);
  for (int bit = 0; bit < 16; ++bit) {
    std::vector<SGATE_SIG> data;
    // The pattern repeats every three words and every three bits: bit 0 has GND at words 0, 3, 6
    // and so on, and bit 3 has the same content. The expected width of 16 therefore also shows
    // that equal slices are not folded together.
    for (int k = 0; k < 1024; ++k) data.push_back((k * 7 + bit) % 3 ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
    CDB_SGATE_OPERATOR* m = run.b.op_mux(a, data, "big" + std::to_string(bit));
    run.b.output("q" + std::to_string(bit), run.b.dff(m->get_oterm(0), clk));
  }
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  run.ai->set_vec_of_block_ram_candidates(&candidates);
  run.infer();
  ASSERT_EQ(candidates.size(), 1u);
  const OPT_RAM_BLOCK_CANDIDATE* c = candidates[0];
  EXPECT_EQ(c->get_data_width(), 16);
  EXPECT_EQ(c->get_ram_depth(), 1024);
  // 16384 bits over blocks of 9216 is about 1.78, rounded up to 2. Utilization is measured against
  // those whole blocks, 2 * 9216 = 18432, giving about 0.89.
  EXPECT_EQ(c->get_n_blocks_used(9216, 36), 2);
  int blocks = 0, registers = 0;
  EXPECT_DOUBLE_EQ(c->get_min_memory_utilization(9216, 36, blocks, registers), 16384.0 / 18432.0);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(registers, 4096);
  // A candidate marked as not going into block RAM is passed over by the conversion, leaving the
  // multiplexers as logic.
  for (OPT_RAM_BLOCK_CANDIDATE*& p : candidates) p->set_implement_in_block_ram(false, "test");
  opt_convert_candidates(candidates);
  EXPECT_TRUE(components(run.netlist).empty());
}

// Register controls compared with their polarity: a ROM whose address registers run on opposite
// clock, enable or clear polarity is no group, and slices on opposite polarities do not merge.
struct POLARITY_CASE {
  const char* name;
  bool clock, enable, clear;
};

class RomRegisterPolarity : public RomInference, public testing::WithParamInterface<POLARITY_CASE> {};

// Drives the slice finder directly, without the full run, so that the slices can be inspected
// before any grouping.
TEST_P(RomRegisterPolarity, OppositePolaritiesNeverShareARom) {
  const POLARITY_CASE& p = GetParam();
  ROM_RUN run;
  run.rom()->set_hierarchy(run.netlist.get_hierarchy());
  SGATE_SIG clk = run.b.input("clk"), ena = run.b.input("ena"), clr = run.b.input("clr");
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 2);
  // A control is inverted only if the caller asks for a flip and the case selects that control. In
  // the enable case a flipped register gets !ena but keeps the plain clock and clear, so a refused
  // merge has a single cause.
  auto reg = [&](const SGATE_SIG& d, bool flip) {
    SGATE_DFF_CONTROLS c;
    c.ena = flip && p.enable ? !ena : ena;
    c.aclr = flip && p.clear ? !clr : clr;
    return run.b.dff(d, flip && p.clock ? !clk : clk, c);
  };
  // Two slices on the same address whose output registers differ in one control's polarity.
  CDB_SGATE_OPERATOR* plain = run.b.op_mux(a, constants(0b1001, 4), "plain");
  CDB_SGATE_OPERATOR* flipped = run.b.op_mux(a, constants(0b0110, 4), "flipped");
  run.b.output("p", reg(plain->get_oterm(0), false));
  run.b.output("f", reg(flipped->get_oterm(0), true));
  // One slice whose two address registers differ in that polarity.
  CDB_SGATE_OPERATOR* mixed = run.b.op_mux({reg(a[0], false), reg(a[1], true)}, constants(0b0011, 4), "mixed");
  run.b.output("m", mixed->get_oterm(0));
  for (CDB_SGATE_OPERATOR* m : {plain, flipped, mixed}) run.rom()->find_rom_slice(m);
  auto& slices = run.rom()->get_potential_rom_slices();
  // The indexes below rely on the slices being listed in the order they were found: plain,
  // flipped, mixed.
  std::vector<OPT_ROM_POTENTIAL_CANDIDATE*> s(slices.begin(), slices.end());
  ASSERT_TRUE(s[0]->has_output_register());
  ASSERT_TRUE(s[1]->has_output_register());
  EXPECT_NE(s[0]->m_output_register_signals, s[1]->m_output_register_signals);
  // Tried in both directions, since the answer must not depend on which slice leads the group.
  EXPECT_FALSE(run.rom()->can_slices_be_merged(s[0], s[1]));
  EXPECT_FALSE(run.rom()->can_slices_be_merged(s[1], s[0]));
  // Both address bits are registered, yet they cannot be treated as one address register because
  // their controls disagree in polarity.
  EXPECT_FALSE(s[2]->has_read_address_regs());
  // The test deletes the slices itself and then empties the list, so the inferencer keeps no
  // dangling pointers.
  for (OPT_ROM_POTENTIAL_CANDIDATE* x : s) delete x;
  slices.clear();
}

INSTANTIATE_TEST_SUITE_P(Controls, RomRegisterPolarity,
                         testing::Values(POLARITY_CASE{"clock", true, false, false},
                                         POLARITY_CASE{"enable", false, true, false},
                                         POLARITY_CASE{"clear", false, false, true}),
                         [](const testing::TestParamInfo<POLARITY_CASE>& i) { return std::string(i.param.name); });

// The positive counterpart of the polarity test: both slices read the address through the very
// same registers, so merging must be allowed.
TEST_F(RomInference, SlicesOnTheSameRegistersShareOneRom) {
  ROM_RUN run;
  build_rom_4x2(run.b, true, false);
  run.rom()->set_hierarchy(run.netlist.get_hierarchy());
  for (CDB_SGATE_NODE* n : run.netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM) run.rom()->find_rom_slice(static_cast<CDB_SGATE_OPERATOR*>(n));
  auto& slices = run.rom()->get_potential_rom_slices();
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_TRUE(run.rom()->can_slices_be_merged(slices.front(), slices.back()));
  for (OPT_ROM_POTENTIAL_CANDIDATE* x : slices) delete x;
  slices.clear();
}

}  // namespace

// The inferencer's own conversion of a group into the memory's ROM mode (the driver converts
// through ROM candidates instead): the output registers move to the address side, the MIF file is
// written, the info is listed, the ROM-blocks count stays, and the result simulates like the source.
// A main slice without address registers cannot take that mode.
TEST_F(RomInference, GroupConvertedDirectlyIntoTheMemorysRomMode) {
  ROM_RUN run;
  ROM_4X2 rom = build_rom_4x2(run.b, false, true);
  for (CDB_SGATE_OPERATOR* m : {rom.bit0, rom.bit1}) m->set_instance_name(run.b.name("top|rom"));
  run.b.option("top|rom", HDB_OPTION_ROM_INFERENCE, 0);  // the walk leaves the multiplexers alone
  CDB_SGATE_NETLIST reference;
  SGATE_TEST_BUILDER rb(&reference);
  build_rom_4x2(rb, false, true);
  run.infer();
  ASSERT_TRUE(has_line("No potential ROMs found"));

  OPT_ROM_INFERENCE* inferencer = run.rom();
  // Finds both slices again, sorts them and moves the pointers into a new vector. Clearing the
  // list hands ownership to that vector, which the caller must release with
  // opt_destroy_rom_slice_vec.
  auto take_group = [&]() {
    inferencer->find_rom_slice(rom.bit0);
    inferencer->find_rom_slice(rom.bit1);
    std::list<OPT_ROM_POTENTIAL_CANDIDATE*>& slices = inferencer->get_potential_rom_slices();
    slices.sort(OPT_ROM_INFERENCE::rom_slice_sort_func);
    auto* group = new OPT_ROM_SLICE_VEC(slices.begin(), slices.end());
    slices.clear();
    return group;
  };
  // This group skips the two checks made on the next one, so its registers still sit on the output
  // side and the conversion stops at its internal assertion. No component may be left behind.
  OPT_ROM_SLICE_VEC* unmoved = take_group();
  ASSERT_EQ(unmoved->size(), 2u);
  expect_infer_internal_error([&] { inferencer->create_orvsyncram_rom((*unmoved)[0], unmoved); },
                              "main_data_ptr->has_read_address_regs()");
  opt_destroy_rom_slice_vec(unmoved);
  EXPECT_TRUE(components(run.netlist).empty());

  OPT_ROM_SLICE_VEC* group = take_group();
  // These calls are more than queries: without them the conversion fails as shown above, so they
  // have to come before create_orvsyncram_rom and in this order.
  ASSERT_TRUE(inferencer->can_slices_be_merged((*group)[0], (*group)[1]));
  ASSERT_TRUE(inferencer->can_orvsyncram_be_used((*group)[0], group));
  ASSERT_TRUE(inferencer->create_orvsyncram_rom((*group)[0], group));
  // The group is released before the component is examined; the finished component does not depend
  // on the slices.
  opt_destroy_rom_slice_vec(group);
  RTL_COMPONENT* c = only_component(run.netlist);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c->get_component_name()), "orvsyncram");
  const std::vector<std::pair<std::string, std::string>> params = {
      {"OPERATION_MODE", "ROM"},         {"WIDTH_A", "2"},           {"WIDTHAD_A", "2"},
      {"NUMWORDS_A", "4"},               {"OUTDATA_REG_A", "UNREGISTERED"}, {"RAM_BLOCK_TYPE", "AUTO"},
      {"INIT_FILE", "mifs/top_0_0.mif"}};
  EXPECT_EQ(c->get_parameters_in_order(), params);
  EXPECT_EQ(test_support::read_file(run.dir.path() + "/mifs/top_0_0.mif"),
            "WIDTH=2;\nDEPTH=4;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n"
            "\t0 : 01;\n\t1 : 00;\n\t2 : 10;\n\t3 : 11;\nEND;\n");
  EXPECT_EQ(c->get_port_inputs().count({"clock0", 0}), 1u);
  EXPECT_EQ(c->get_port_inputs().count({"clock1", 0}), 0u);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages.front()->get_id(), 276031u);
  for (const auto& m : host_record::messages()) EXPECT_NE(m.id, 276028u) << m.text;
  EXPECT_EQ(run.ai->get_rom_blocks_created(), 0);
  run.netlist.sweep();
  expect_equal_to_reference(reference, run.netlist);
}
