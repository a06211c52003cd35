// The ROM timing gate: the family thresholds, one synthesis timing analysis per inference call (or
// none when a map was handed in), rejections for timing, the verbose lines that only read the map,
// and who owns the map afterwards.
#include <gtest/gtest.h>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "msg_debug.h"
#include "opt_rom_timing.h"
#include "rom_fixture.h"
#include "tag_usage.h"

using namespace rom_test;

namespace {

// `count` ROMs of 3 address bits, each with an output register, on separate addresses.
void build_registered_roms(SGATE_TEST_BUILDER& b, int count) {
  SGATE_SIG clk = b.input("clk");
  for (int r = 0; r < count; ++r) {
    // With an address bus of its own and a different pattern (0x96, 0x4B, 0x25 for the first
    // three), no ROM can be grouped with another, and the tests can expect one component per ROM.
    std::vector<SGATE_SIG> a = b.input_bus("a" + std::to_string(r), 3);
    CDB_SGATE_OPERATOR* m = b.op_mux(a, constants(0x96u >> r, 8), "rom" + std::to_string(r));
    b.output("q" + std::to_string(r), b.dff(m->get_oterm(0), clk));
  }
}

class RomTiming : public testing::Test {
 protected:
  void SetUp() override { MSG_D::set_channel_level("INFER", 2); }
};

struct THRESHOLD_CASE {
  int family, input, output;
};

class RomThresholds : public RomTiming, public testing::WithParamInterface<THRESHOLD_CASE> {};

TEST_P(RomThresholds, InputThresholdByFamilyAndFiveTimesItAtTheOutput) {
  CMP_FACADE facade(GetParam().family);
  int input = 0, output = 0;
  opt_compute_threshold_slacks_for_rom(&facade, nullptr, 0, &input, &output);
  EXPECT_EQ(input, GetParam().input);
  EXPECT_EQ(output, GetParam().output);
  EXPECT_TRUE(has_line("Timing-driven ROM inference is using input threshold slack " + std::to_string(input) +
                       " and output threshold slack " + std::to_string(output)));
  ASSERT_EQ(tag_recorded(30).size(), 1u);
  EXPECT_EQ(tag_recorded(30)[0].values, (std::vector<std::string>{std::to_string(input), std::to_string(output)}));
}

INSTANTIATE_TEST_SUITE_P(Families, RomThresholds,
                         testing::Values(THRESHOLD_CASE{6, 500, 2500}, THRESHOLD_CASE{34, 500, 2500},
                                         THRESHOLD_CASE{45, 325, 1625}, THRESHOLD_CASE{59, 325, 1625},
                                         THRESHOLD_CASE{52, 800, 4000}, THRESHOLD_CASE{17, 900, 4500},
                                         THRESHOLD_CASE{50, 410, 2050}),
                         [](const testing::TestParamInfo<THRESHOLD_CASE>& i) {
                           return "family_" + std::to_string(i.param.family);
                         });

TEST_F(RomTiming, UnknownFamilyIsAnInternalError) {
  CMP_FACADE facade(9);
  int input = 0, output = 0;
  expect_infer_internal_error([&] { opt_compute_threshold_slacks_for_rom(&facade, nullptr, 0, &input, &output); },
                              "Unexpected family");
}

TEST_F(RomTiming, OneAnalysisPerCallAndTheMapIsReusedByTheNextCall) {
  // The count is static and runs on across tests, so it is compared with its value at the start
  // and not with 1.
  const int before = SSC_TIMING_CONTROL::get_analysis_count();
  ROM_RUN run;
  build_registered_roms(run.b, 3);
  run.infer();
  // Three candidates share a single analysis, and the one record under tag 30 shows that the
  // thresholds were computed once as well.
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), before + 1);
  EXPECT_EQ(components(run.netlist).size(), 3u);
  EXPECT_EQ(tag_recorded(30).size(), 1u);
  // A second call of the same inferencer reads the map it already has.
  build_registered_roms(run.b, 1);
  run.infer();
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), before + 1);
}

TEST_F(RomTiming, RomsOfRamGatesAndHandedInMapsRunNoAnalysis) {
  const int before = SSC_TIMING_CONTROL::get_analysis_count();
  ROM_RUN run;
  build_registered_roms(run.b, 1);
  // The map is a local object, so the inferencer may only borrow it. It is also destroyed before
  // run, so the inferencer's destructor must not touch it.
  SSC_TIMING_MAP handed;
  run.ai->set_timing_info(&handed, 5000);
  run.infer();
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), before);
  int value = 0;
  EXPECT_EQ(run.ai->get_timing_info(&value), &handed);
  EXPECT_EQ(value, 5000);
  // The handed-in map has no entries, and a candidate without timing data is not rejected.
  EXPECT_EQ(components(run.netlist).size(), 1u);
}

TEST_F(RomTiming, TightClockRejectsForTimingAndCountsIt) {
  // The period must be set before infer(), where the analysis runs. With it this short both
  // candidates fail on timing, and the summary counts them there and not under legality.
  SSC_TIMING_CONTROL::set_clock_period(400);
  ROM_RUN run;
  build_registered_roms(run.b, 2);
  run.infer();
  EXPECT_TRUE(components(run.netlist).empty());
  EXPECT_TRUE(has_line("Replaced 0 ROMs out of 2 potential ROMs. Rejected 0 for family requirement, 0 for legality, "
                       "2 for timing, 0 for fv"));
  ASSERT_EQ(tag_recorded(31).size(), 1u);
  EXPECT_EQ(tag_recorded(31)[0].values, std::vector<std::string>{"2"});
}

TEST_F(RomTiming, FailedAnalysisSwitchesTimingOffForTheCall) {
  SSC_TIMING_CONTROL::set_fail_analysis(true);
  ROM_RUN run;
  build_registered_roms(run.b, 2);
  run.infer();
  // A failed analysis does not reject anything: both ROMs are made as if timing were not
  // considered, and no map is left for the host to take.
  EXPECT_EQ(components(run.netlist).size(), 2u);
  EXPECT_TRUE(has_line("Couldn't use timing info for ROM inference"));
  int value = 0;
  EXPECT_EQ(run.ai->get_timing_info(&value), nullptr);
}

TEST_F(RomTiming, SettingOffMeansNoAnalysisAndNoComplaint) {
  cfg_set_value("opt_timing_driven_rom_inference", "off");
  const int before = SSC_TIMING_CONTROL::get_analysis_count();
  ROM_RUN run;
  build_registered_roms(run.b, 1);
  run.infer();
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), before);
  // This message marks a failed analysis, so it must stay away when the setting turned timing off
  // on purpose.
  EXPECT_FALSE(has_line("Couldn't use timing info for ROM inference"));
}

// With verbose output every load and address input is printed; the lookups add no entries.
TEST_F(RomTiming, VerboseCheckPrintsEveryInputAndOnlyReadsTheMap) {
  cfg_set_value("opt_rom_inference_verbose", "on");
  ROM_RUN run;
  // The steps of the inference are called one by one here instead of through infer(), so the test
  // supplies the hierarchy itself.
  run.rom()->set_hierarchy(run.netlist.get_hierarchy());
  build_registered_roms(run.b, 1);
  for (CDB_SGATE_NODE* n : run.netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM) run.rom()->find_rom_slice(static_cast<CDB_SGATE_OPERATOR*>(n));
  auto& slices = run.rom()->get_potential_rom_slices();
  ASSERT_EQ(slices.size(), 1u);
  // The group takes the pointers and the list is then cleared, so each slice has one owner; the
  // loop at the end of the test deletes them.
  OPT_ROM_SLICE_VEC group(slices.begin(), slices.end());
  slices.clear();
  // Moves the output register to the address side, which works once per slice, so both timing
  // checks below see the slice in that state.
  ASSERT_TRUE(run.rom()->can_orvsyncram_be_used(group[0], &group));
  SSC_TIMING_MAP empty;
  EXPECT_TRUE(opt_check_timing_for_rom(group[0], group, &empty, 325, 1625));
  // An empty map means no slack is known, which counts as okay. It must stay empty: a lookup that
  // inserted missing keys would add entries here.
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(has_line("Timing for ROM rom0 of data width 1, address width 3 is OKAY"));
  int address_lines = 0;
  // rfind with position 0 tests for a prefix, and each match adds 1; three address bits give three
  // lines.
  for (const std::string& l : infer_lines()) address_lines += l.rfind("ROM rom0 timing okay for read address input", 0) == 0;
  EXPECT_EQ(address_lines, 3);

  // Every load of the output register is too slow against an impossible threshold.
  SSC_TIMING_MAP timing;
  int value = 0;
  ASSERT_TRUE(sutil_ssc_perform_timing_analysis(&run.facade, run.netlist.get_hierarchy(), &run.netlist, &timing,
                                                nullptr, &value, nullptr, true, nullptr, false));
  const size_t entries = timing.size();
  // 1 << 30 is 1073741824, above the slacks of this design, so the check fails even on real timing
  // data; the entry count shows that this path inserts nothing either.
  EXPECT_FALSE(opt_check_timing_for_rom(group[0], group, &timing, 1 << 30, 1 << 30));
  EXPECT_EQ(timing.size(), entries);
  EXPECT_TRUE(has_line("Timing for ROM rom0 of data width 1, address width 3 is BAD"));
  for (OPT_ROM_POTENTIAL_CANDIDATE* s : group) delete s;
}

// The map the analysis made: the host takes it with get_timing_info and frees it after the
// inferencer is gone; an untaken map goes with the inferencer.
TEST_F(RomTiming, TakenMapOutlivesTheInferencer) {
  SSC_TIMING_MAP* taken = nullptr;
  {
    ROM_RUN run;
    build_registered_roms(run.b, 1);
    run.infer();
    int value = 0;
    taken = run.ai->get_timing_info(&value);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->empty());
    // The inferencer goes first, while the netlist still exists; the check after the block then
    // reads the map with both gone.
    run.ai.reset();
  }
  EXPECT_FALSE(taken->empty());
  delete taken;
  ROM_RUN untaken;
  build_registered_roms(untaken.b, 1);
  untaken.infer();
  untaken.ai.reset();  // frees its own map (the sanitizer configuration checks for a leak)
}

}  // namespace
