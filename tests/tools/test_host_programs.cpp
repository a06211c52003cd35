// The two host programs, run as built: command line, settings, debug channels and the JSON report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace {

using test_tools::RESULT;

RESULT run(const std::string& program, const std::vector<std::string>& args) {
  return test_tools::run_program(program, args);
}

struct PROGRAM {
  const char* name;
  const char* library;
};
const PROGRAM k_programs[] = {{"phopt-host", "libphopt.so"}, {"memrec-host", "libmemrec.so"}};

}  // namespace

TEST(HostPrograms, Help) {
  test_support::SCOPED_TEMP_DIR tmp;
  for (const PROGRAM& p : k_programs) {
    RESULT r = run(p.name, {"--help"});
    EXPECT_EQ(r.exit_code, 0) << p.name;
    for (const char* text : {"usage: ", "--set KEY=VALUE", "--settings FILE", "--debug CHANNEL=LEVEL", "--report FILE",
                             "on/off, true/false, yes/no and 1/0"})
      EXPECT_NE(r.out.find(text), std::string::npos) << p.name << ": " << text;
    EXPECT_NE(r.out.find(p.name), std::string::npos);
    EXPECT_EQ(r.out.find("loaded"), std::string::npos) << p.name;  // --help loads nothing
  }
}

// The report holds the settings in force (from --set and --settings), the debug channels enabled and
// the library that was loaded.
TEST(HostPrograms, ReportHoldsSettingsAndLoadedLibrary) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("good.txt", "# settings\n\nfirst_key = 12   # trailing comment\nsecond.key=some text\n");
  for (const PROGRAM& p : k_programs) {
    RESULT r = run(p.name, {"--set", "cli_key=on", "--settings", "good.txt", "--debug", "PHOPT::Retime=3", "--debug",
                            "INFER=0", "--report", "report.json"});
    ASSERT_EQ(r.exit_code, 0) << p.name << r.err;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["program"], p.name);
    EXPECT_EQ(j["settings"], (nlohmann::json{{"cli_key", "on"}, {"first_key", "12"}, {"second.key", "some text"}}));
    EXPECT_EQ(j["debug_channels"], (nlohmann::json{{"INFER", 0}, {"PHOPT::Retime", 3}}));
    std::string lib = j["library"];
    EXPECT_EQ(std::filesystem::path(lib).filename(), p.library);
    EXPECT_TRUE(std::filesystem::exists(lib));
    EXPECT_NE(r.out.find(std::string("loaded ") + lib), std::string::npos) << r.out;
    EXPECT_EQ(j["host_errors"], nlohmann::json::array());
  }
}

// A run that fails after the library is loaded still writes its report, and the report says so; a
// directory where a file is expected is such a failure.
TEST(HostPrograms, ReportOfAFailedRunSaysSo) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::filesystem::create_directory("dir");
  struct CASE {
    const char* program;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"phopt-host", {"missing.blif"}, "missing.blif: cannot open the file"},
      {"phopt-host", {"dir"}, "dir: is a directory, not a file"},
      {"phopt-host", {"--place", "dir", TEST_SOURCE_DIR "/examples/phopt/example.blif"}, "dir: is a directory"},
      {"memrec-host", {"missing.json"}, "missing.json: cannot be read"},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--report", "report.json"});
    RESULT r = run(c.program, args);
    EXPECT_EQ(r.exit_code, 1) << c.program << " " << c.error;
    EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << c.program << ": " << r.out << r.err;
    ASSERT_TRUE(std::filesystem::exists("report.json")) << c.program << " " << c.error;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["status"], "failed") << c.program << " " << c.error;
    std::filesystem::remove("report.json");
  }
  RESULT ok = run("memrec-host", {"--report", "report.json"});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file("report.json"))["status"], "ok");
}

// A combinational loop, also one closed through a register's clock, is an error of the design file
// naming the loop; the run ends normally (no internal error, no crash at exit).
TEST(HostPrograms, PhoptHostRefusesCombinationalLoops) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("self.blif", ".model self\n.inputs a\n.outputs y\n.names a y y\n11 1\n.end\n");
  test_support::write_file("clock.blif",
                           ".model clock\n.inputs a\n.outputs q\n.names q a c\n11 1\n.latch a q re c 0\n.end\n");
  struct CASE {
    const char* file;
    const char* loop;
  } cases[] = {{"self.blif", "self.blif: combinational loop: y|COMBOUT -> y|DATAB -> y|COMBOUT"},
               {"clock.blif", "clock.blif: combinational loop: c|COMBOUT -> q|CLK -> q|keeper -> q|Q -> c|DATAA -> c|COMBOUT"}};
  for (const CASE& c : cases) {
    RESULT r = run("phopt-host", {"--phases", "8", "--report", "report.json", c.file});
    EXPECT_EQ(r.exit_code, 1) << c.file << r.err;
    EXPECT_NE(r.err.find(c.loop), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["design"]["error"], c.loop);
  }
}

// Bad use ends with exit code 1, a message naming the cause (file and line for a settings file) and
// no report.
TEST(HostPrograms, BadUse) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("bad.txt", "ok_key = 1\n# fine\nthis line has no equals sign\nlater = 2\n");
  test_support::write_file("bad_key.txt", "\n = 5\n");
  struct CASE {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--settings", "bad.txt"}, "bad.txt:3: expected \"key = value\", got \"this line has no equals sign\""},
      {{"--settings", "bad_key.txt"}, "bad_key.txt:2: expected \"key = value\""},
      {{"--settings", "missing.txt"}, "missing.txt: cannot open settings file"},
      {{"--settings", "."}, ".: is a directory, not a settings file"},
      {{"--set", "novalue"}, "--set: expected KEY=VALUE, got \"novalue\""},
      {{"--debug", "PHOPT=9"}, "--debug expects CHANNEL=LEVEL with LEVEL 0-4, got \"PHOPT=9\""},
      {{"--debug", "=2"}, "--debug expects CHANNEL=LEVEL"},
      {{"--frobnicate"}, "unknown option --frobnicate (see --help)"},
      {{"--set"}, "option --set needs a value"},
      {{"--lib", "no_such_library.so"}, "cannot load no_such_library.so"},
  };
  for (const PROGRAM& p : k_programs) {
    for (const CASE& c : cases) {
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {"--report", "report.json"});
      RESULT r = run(p.name, args);
      EXPECT_EQ(r.exit_code, 1) << p.name << " " << c.error;
      EXPECT_NE(r.err.find(std::string(p.name) + ": "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << p.name << ": " << r.err;
      EXPECT_FALSE(std::filesystem::exists("report.json")) << p.name << " " << c.error;
    }
  }
}

// phopt-host loads the library after applying the settings: the load-time settings take them, and a
// malformed value is a host error (exit 1) with the default used.
TEST(HostPrograms, PhoptLoadTimeSettingsFollowTheCommandLine) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("s.txt", "phopt_legal_pack_roll = off\n");
  struct CASE {
    std::vector<std::string> args;
    const char* setting;
    int value;
    int exit_code;
  } cases[] = {
      {{}, "phopt_packer_use_repack", 1, 0},
      {{"--set", "phopt_packer_use_repack=2"}, "phopt_packer_use_repack", 2, 0},
      {{"--settings", "s.txt"}, "phopt_legal_pack_roll", 0, 0},
      {{"--set", "phopt_verify_levels=abc"}, "phopt_verify_levels", 1, 1},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--report", "report.json"});
    RESULT r = run("phopt-host", args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.setting << r.err;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["load_settings"].size(), 31u);
    EXPECT_EQ(j["load_settings"][c.setting], c.value) << c.setting;
    if (c.exit_code) {
      ASSERT_EQ(j["host_errors"].size(), 1u);
      std::string e = j["host_errors"][0];
      EXPECT_NE(e.find("--set: setting \"phopt_verify_levels\" has the value \"abc\""), std::string::npos) << e;
    }
  }
}

// phopt-host places a design as the host would before its legalised phases: every atom placed, every
// LAB accepted by the checker, the same placement on every run, and a wire length well below a
// random legal placement's. The written placement reads back to the same result.
TEST(HostPrograms, PhoptHostPlacesTseng) {
  SKIP_WITHOUT_EXTERNAL();
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = test_support::external_file("mcnc/tseng.blif");
  RESULT first = run("phopt-host", {design, "--write-place", "p1.place", "--report", "r1.json"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  RESULT second = run("phopt-host", {design, "--write-place", "p2.place"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(test_support::read_file("p1.place"), test_support::read_file("p2.place"));

  auto report = nlohmann::json::parse(test_support::read_file("r1.json"));
  const auto& place = report["design"]["placement"];
  EXPECT_EQ(place["atoms"], report["design"]["atoms"]);
  EXPECT_TRUE(place["all_labs_legal"].get<bool>());
  EXPECT_LT(place["wire_length"].get<long long>() * 3, place["random_wire_length"].get<long long>());
  ASSERT_FALSE(report["design"]["wns"]["domains"].empty());
  // The most critical path of the domain runs through nodes of margin 0.
  const auto& paths = report["design"]["wns"]["critical_paths"];
  ASSERT_EQ(paths.size(), report["design"]["wns"]["domains"].size());
  ASSERT_FALSE(paths[0]["nodes"].empty());
  for (const auto& node : paths[0]["nodes"]) EXPECT_EQ(node["margin"], 0) << node["name"];

  RESULT again = run("phopt-host", {design, "--place", "p1.place", "--report", "r3.json"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  auto reread = nlohmann::json::parse(test_support::read_file("r3.json"));
  EXPECT_EQ(reread["design"]["placement"]["wire_length"], place["wire_length"]);
  EXPECT_EQ(reread["design"]["wns"], report["design"]["wns"]);
}

// phopt-host runs the optimiser's phases in the host's order, moving the design's state forward
// between them, and reports per phase the passes the strategy ran and the timing around the call.
TEST(HostPrograms, PhoptHostRunsPhasesInOrder) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  RESULT r = run("phopt-host", {design, "--phases", "16,1,2,4,8,32", "--report", "r.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  const auto& phases = report["design"]["phases"];
  ASSERT_EQ(phases.size(), 6u);
  const int order[] = {16, 1, 2, 4, 8, 32};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(phases[i]["phase"], order[i]);
    EXPECT_EQ(phases[i]["result"], 1) << "phase " << order[i];
    EXPECT_EQ(phases[i]["passes"][0], "phopt_sdup") << "phase " << order[i];
    EXPECT_EQ(phases[i]["wns_before"]["domains"].size(), 2u) << "phase " << order[i];
  }
  // Legalised phases run one dispatch over all domains; the per-domain phases pair retiming and
  // dispatch for each of the two clock domains; after routing each domain gets a routing retimer.
  EXPECT_EQ(phases[2]["passes"], nlohmann::json({"phopt_sdup", "Flow Dispatch"}));
  EXPECT_EQ(phases[0]["passes"][1], "phopt_retime");
  EXPECT_EQ(phases[5]["passes"], nlohmann::json({"phopt_sdup", "phopt_tarv_retime", "phopt_tarv_retime"}));

  struct BAD {
    const char* phases;
    const char* text;
  } bad[] = {{"3", "\"3\" is not a phase"}, {"2,16", "phase 16 cannot follow phase 2"}, {"1,,2", "\"\" is not a phase"}};
  for (const BAD& b : bad) {
    RESULT e = run("phopt-host", {design, "--phases", b.phases});
    EXPECT_EQ(e.exit_code, 1) << b.phases;
    EXPECT_NE(e.err.find(b.text), std::string::npos) << e.err;
  }
}

// Families without retiming support run every phase to its end (the retiming passes stand idle),
// never stopping in an internal error.
TEST(HostPrograms, PhoptHostRunsEveryPhaseOnFamiliesWithoutRetiming) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  for (const char* family : {"8", "56"}) {
    RESULT r = run("phopt-host", {design, "--set", std::string("host_device_family=") + family, "--phases",
                                  "16,1,2,4,8,32", "--report", "r.json"});
    ASSERT_EQ(r.exit_code, 0) << family << "\n" << r.err;
    EXPECT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err;
    auto report = nlohmann::json::parse(test_support::read_file("r.json"));
    const auto& phases = report["design"]["phases"];
    ASSERT_EQ(phases.size(), 6u) << family;
    for (const auto& phase : phases) EXPECT_EQ(phase["result"], 1) << family << " phase " << phase["phase"];
  }
}

TEST(HostPrograms, PhoptHostRunsAUnitScriptOnTheDesign) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  test_support::write_file("ok.txt", "check_legal_lab 0\ncreate_lab_database 0\n\ndump_locs\n");
  RESULT r = run("phopt-host", {design, "--phases", "8", "--unit-script", "ok.txt", "--report", "r.json"});
  // The script refuses its second line: the program names file and line and fails.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ok.txt:2: Bad size in create_lab_database"), std::string::npos) << r.err;
  auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  const auto& u = report["design"]["unit_script"];
  EXPECT_EQ(u["refused"], 1);
  EXPECT_EQ(u["errors"], nlohmann::json({"ok.txt:2: Bad size in create_lab_database"}));
  bool legal = false, dumped = false;
  for (const auto& l : u["debug_lines"]) {
    const std::string t = l.get<std::string>();
    legal = legal || t == "PHOPT: LAB 0 LEGAL";
    dumped = dumped || t.rfind("PHOPT: DUMPLOC: ", 0) == 0;
  }
  EXPECT_TRUE(legal);
  EXPECT_TRUE(dumped);
  // A clean script succeeds; a missing one is an error.
  test_support::write_file("clean.txt", "check_legal_lab 0\n");
  EXPECT_EQ(run("phopt-host", {design, "--unit-script", "clean.txt"}).exit_code, 0);
  RESULT missing = run("phopt-host", {design, "--unit-script", "absent.txt"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("absent.txt: cannot open the unit script"), std::string::npos) << missing.err;
  std::filesystem::create_directory("scripts");
  RESULT dir = run("phopt-host", {design, "--unit-script", "scripts"});
  EXPECT_EQ(dir.exit_code, 1);
  EXPECT_NE(dir.err.find("scripts: is a directory, not a unit script"), std::string::npos) << dir.err;
}

TEST(HostPrograms, PhoptHostPhaseEightRunsThePostQuenchFlow) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  RESULT r = run("phopt-host", {design, "--phases", "8", "--set", "phopt_post_quench_tricks=mdup -mi 30 ; bdup",
                                "--set", "phopt_run_post_quench_flow=4", "--set", "phopt_run_rdup=2", "--set",
                                "phopt_run_late_retime=on", "--set", "phopt_dispatch_check_legal=3", "--report", "r.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  const auto& phase = report["design"]["phases"][0];
  EXPECT_EQ(phase["passes"], nlohmann::json({"phopt_sdup", "Flow Dispatch"}));
  // The late retiming of ranges 400 runs (late duplication finds no candidate in this one-LAB
  // design); the legal LABs pass both checks.
  std::vector<std::string> lines;
  for (const auto& l : phase["debug_lines"]) lines.push_back(l.get<std::string>());
  auto has = [&](const std::string& t) { return std::find(lines.begin(), lines.end(), t) != lines.end(); };
  // The late retiming runs its passes and reports them.
  EXPECT_TRUE(has("PHOPT::Retime: PHOPT Retiming Statistics:"));
  EXPECT_GE(phase["retime"]["runs"].get<int>(), 1);
  EXPECT_EQ(phase["wns_after"]["cost"], phase["wns_before"]["cost"]);
}

// Per-instance options from a file: user duplicate requirements on two registers reach early
// duplication, whose table is in the run's report; a bad line stops the run with file and line.
TEST(HostPrograms, PhoptHostInstanceOptionsReachEarlyDuplication) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  test_support::write_file("opts.txt", "# user duplicates\nq0 883 2\nq1 883 1\n");
  RESULT r = run("phopt-host", {design, "--instance-options", "opts.txt", "--phases", "1", "--set",
                                "phopt_early_hff_dup=on", "--report", "r.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  EXPECT_EQ(report["instance_options"], 2);
  const std::string table = report["design"]["fitter_report"].get<std::string>();
  EXPECT_NE(table.find("q1|User assignment Duplicate Register (1)|Accepted|3|1|3.00"), std::string::npos) << table;
  EXPECT_NE(table.find("q0|User assignment Duplicate Register (2)|Accepted|3|2|1.50"), std::string::npos) << table;

  test_support::write_file("bad.txt", "q0 883 2\nq1 612 maybe\n");
  RESULT bad = run("phopt-host", {design, "--instance-options", "bad.txt"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("bad.txt:2: option 612 takes ON or OFF, not \"maybe\""), std::string::npos) << bad.err;
}
