// The two host programs, run as built: command line, settings, debug channels and the JSON report.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <set>
#include <sstream>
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

// A small design each program reads.
std::string example_design(const std::string& program) {
  return std::string(TEST_SOURCE_DIR) +
         (program == "phopt-host" ? "/examples/phopt/example.blif" : "/examples/memrec/small_rom.json");
}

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
  test_support::write_file("good.txt",
                           "# settings\n\nrtm_max_clock_skew = 12   # trailing comment\nphopt_post_quench_tricks=mdup ; bdup\n");
  for (const PROGRAM& p : k_programs) {
    RESULT r = run(p.name, {"--preset", "none", "--set", "host_rfpar_enabled=on", "--settings", "good.txt", "--debug",
                            "PHOPT::Retime=3", "--debug", "INFER=0", "--report", "report.json", example_design(p.name)});
    ASSERT_EQ(r.exit_code, 0) << p.name << r.err;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["program"], p.name);
    EXPECT_EQ(run(p.name, {"--version"}).out, std::string(p.name) + " " + j["version"].get<std::string>() + " (" +
                                                  p.library + " " + j["version"].get<std::string>() + ")\n");
    EXPECT_EQ(j["settings"], (nlohmann::json{{"host_rfpar_enabled", "on"},
                                             {"rtm_max_clock_skew", "12"},
                                             {"phopt_post_quench_tricks", "mdup ; bdup"}}));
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
  RESULT ok = run("memrec-host", {"--report", "report.json", example_design("memrec-host")});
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
      {{"--lib", "no_such_library.so", "design"}, "cannot load no_such_library.so"},
      {{"--debug", "PHOPTX=1"}, "--debug: unknown channel \"PHOPTX\" (see --list-debug)"},
      {{}, "no design given"},
  };
  for (const PROGRAM& p : k_programs) {
    for (const CASE& c : cases) {
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {"--report", "report.json"});
      RESULT r = run(p.name, args);
      EXPECT_EQ(r.exit_code, 1) << p.name << " " << c.error;
      EXPECT_NE(r.err.find(std::string(p.name) + ": error: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << p.name << ": " << r.err;
      EXPECT_FALSE(std::filesystem::exists("report.json")) << p.name << " " << c.error;
    }
  }
}

// phopt-host loads the library after applying the settings: the load-time settings take them.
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
  };
  for (const CASE& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--report", "report.json", example_design("phopt-host")});
    RESULT r = run("phopt-host", args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.setting << r.err;
    nlohmann::json j = nlohmann::json::parse(test_support::read_file("report.json"));
    EXPECT_EQ(j["load_settings"].size(), 31u);
    EXPECT_EQ(j["load_settings"][c.setting], c.value) << c.setting;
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
  RESULT r = run("phopt-host",
                 {design, "--phases", "8", "--unit-script", "ok.txt", "--debug", "PHOPT=2", "--report", "r.json"});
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
                                "phopt_run_late_retime=on", "--set", "phopt_dispatch_check_legal=3", "--debug",
                                "PHOPT::Retime=1", "--report", "r.json"});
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

// Every setting is checked before the design is read: an unknown key names where it was given and the
// nearest known key, a value its reader cannot use names what was expected. Nothing runs then.
TEST(HostPrograms, SettingsAreCheckedBeforeTheRun) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("s.txt", "# fine\nphopt_rdup_move = 2\nphopt_run_erly_retime = on\n");
  test_support::write_file("t.txt", "phopt_post_quench_tricks = roll ; mdup -mi 30\nphopt_post_route_tns_tricks = \"roll ; rol ; move\"\n");
  struct CASE {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--set", "phopt_run_early_retme=on"},
       "error: --set: unknown setting \"phopt_run_early_retme\" (did you mean \"phopt_run_early_retime\"?)"},
      {{"--settings", "s.txt"},
       "error: s.txt:3: unknown setting \"phopt_run_erly_retime\" (did you mean \"phopt_run_early_retime\"?)"},
      {{"--set", "phopt_run_early_retime=maybe"},
       "error: --set: setting \"phopt_run_early_retime\" has the value \"maybe\", which is not a boolean"},
      {{"--set", "phopt_rdup_move=12x"}, "error: --set: setting \"phopt_rdup_move\" has the value \"12x\", which is not an integer"},
      {{"--set", "host_place_seed=-1"},
       "error: --set: setting \"host_place_seed\" has the value \"-1\", which is not an integer from 0 to 2147483647"},
      {{"--set", "phopt_domain_max_iter=1001"},
       "error: --set: setting \"phopt_domain_max_iter\" has the value \"1001\", which is not an integer of at most 1000"},
      {{"--settings", "t.txt"},
       "error: t.txt:2: setting \"phopt_post_route_tns_tricks\" has the value \"\"roll ; rol ; move\"\", which is not a list of "
       "tricks (\"rol\" is none of rdup, roll, move, dup, mdup, bdup, resyn)"},
      {{"--set", "phopt_interleave_tricks=dup;;  nonsense -mi 3 ; bdup"},
       "error: --set: setting \"phopt_interleave_tricks\" has the value \"dup;;  nonsense -mi 3 ; bdup\", which is not a list of "
       "tricks (\"nonsense\" is none of rdup, roll, move, dup, mdup, bdup, resyn)"},
  };
  for (const PROGRAM& p : k_programs)
    for (const CASE& c : cases) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--report", "report.json", example_design(p.name)});
      RESULT r = run(p.name, args);
      EXPECT_EQ(r.exit_code, 1) << p.name << " " << c.error;
      EXPECT_NE(r.err.find(std::string(p.name) + ": " + c.error), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("loaded"), std::string::npos) << r.out;
      EXPECT_FALSE(std::filesystem::exists("report.json"));
    }
  // Trick scripts of known words pass the check.
  RESULT ok = run("phopt-host", {"--set", "phopt_post_quench_tricks=\"roll ; mdup -mi 30 ; resyn -bob -ma 4\"", "--set",
                                 "phopt_apl_ble_tricks=", example_design("phopt-host")});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

// --list-settings names every key the libraries and the stand-in read: the keys are collected from
// the sources' setting reads, and each must have its line (key, type, default, meaning).
TEST(HostPrograms, ListSettingsCoversEveryKeyTheCodeReads) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::regex read(
      R"re((?:cfg_(?:is_on|get_int_value|get_int_in_range|get_value|has_value)\(\s*|X\((?:int|bool),\s*\w+,\s*)"([^"]+)")re");
  std::set<std::string> keys;
  for (const char* dir : {"fitter", "memrec", "host", "tools"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TEST_SOURCE_DIR) + "/" + dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = test_support::read_file(entry.path().string());
      for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it) keys.insert((*it)[1]);
    }
  ASSERT_GT(keys.size(), 250u);
  for (const PROGRAM& p : k_programs) {
    RESULT r = run(p.name, {"--list-settings"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::set<std::string> listed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(" default "), std::string::npos) << line;
      listed.insert(line.substr(0, line.find(' ')));
    }
    for (const std::string& key : keys) EXPECT_TRUE(listed.count(key)) << p.name << " does not list " << key;
  }
  // The documentation's list is the program's.
  const std::string doc = test_support::read_file(TEST_SOURCE_DIR "/docs/settings.md");
  const size_t begin = doc.find("```text\n");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_EQ(doc.substr(begin + 8, doc.rfind("```") - begin - 8), run("phopt-host", {"--list-settings"}).out);
  RESULT d = run("phopt-host", {"--list-debug"});
  EXPECT_EQ(d.exit_code, 0);
  for (const char* channel : {"PHOPT ", "PHOPT::Retime ", "INFER "}) EXPECT_NE(d.out.find(channel), std::string::npos);
}

// Without --debug no debug line prints or reaches the report, though the program reads some channels
// for its own figures; -q leaves warnings, errors and the summary; each run ends with its summary.
TEST(HostPrograms, QuietByDefaultWithAClosingSummary) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = example_design("phopt-host");
  RESULT r = run("phopt-host", {design, "--phases", "16,1,2,4,8", "--report", "r.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ((r.out + r.err).find("debug:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("debug_lines"), std::string::npos);
  auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  for (const auto& phase : report["design"]["phases"]) {
    EXPECT_FALSE(phase.contains("debug_lines"));
    EXPECT_GE(phase["time_s"].get<double>(), 0.0);
  }
  EXPECT_EQ(report["debug_channels"], nlohmann::json::object());
  ASSERT_EQ(report["times"]["phases"].size(), 5u);
  EXPECT_EQ(report["times"]["phases"][4]["phase"], 8);
  EXPECT_GT(report["times"]["total_s"].get<double>(), 0.0);
  for (const char* text : {"phopt-host: summary: clock clk_a (period 5000 ps): worst slack ", "phopt-host: summary: phase 16: ",
                           "phopt-host: summary: ok in "})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

  RESULT debug = run("phopt-host", {design, "--phases", "16", "--debug", "PHOPT::Retime=1"});
  EXPECT_NE(debug.err.find("phopt-host: debug: [PHOPT::Retime:1] "), std::string::npos) << debug.err;
  // The module channel the program reads for its pass list stays quiet.
  EXPECT_EQ(debug.err.find("[PHOPT:2]"), std::string::npos) << debug.err;

  RESULT quiet = run("phopt-host", {design, "--phases", "16", "-q"});
  ASSERT_EQ(quiet.exit_code, 0);
  std::istringstream lines(quiet.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("phopt-host: summary: ", 0), 0u) << line;

  RESULT memrec = run("memrec-host", {TEST_SOURCE_DIR "/examples/memrec/small_dual_port_ram.json", "--write", "w.v"});
  ASSERT_EQ(memrec.exit_code, 0) << memrec.err;
  EXPECT_NE(memrec.out.find("summary: " TEST_SOURCE_DIR "/examples/memrec/small_dual_port_ram.json: memories inferred: 1 RAM as "),
            std::string::npos)
      << memrec.out;
  EXPECT_NE(memrec.out.find("files written: w.v"), std::string::npos) << memrec.out;
  // Message texts on the terminal end without their help tag.
  EXPECT_EQ(memrec.out.find(" /IINFER"), std::string::npos) << memrec.out;
  EXPECT_EQ(memrec.out.find("?x?"), std::string::npos) << memrec.out;
}

// A folder the run would write into that does not exist, and an unknown device family, stop the run
// at its start: one error naming the path or the setting, nothing read.
TEST(HostPrograms, RunStopsAtItsStartOnAMissingOutputFolderOrUnknownFamily) {
  test_support::SCOPED_TEMP_DIR tmp;
  struct CASE {
    const char* program;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"phopt-host", {"--write-blif", "none/x.blif"}, "error: --write-blif: cannot write none/x.blif (none: No such file or directory)"},
      {"phopt-host", {"--write-place", "none/x.place"}, "error: --write-place: cannot write none/x.place (none: "},
      {"phopt-host", {"--report", "none/r.json"}, "error: --report: cannot write none/r.json (none: "},
      {"memrec-host", {"--write", "none/w.v"}, "error: --write: cannot write none/w.v (none: No such file or directory)"},
      {"memrec-host", {"--mif-dir", "none/mifs"}, "error: --mif-dir: cannot write none/mifs (none: "},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(example_design(c.program));
    RESULT r = run(c.program, args);
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_NE(r.err.find(std::string(c.program) + ": " + c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("loaded"), std::string::npos) << r.out;
  }
  test_support::write_file("s.txt", "host_device_family = 99\n");
  RESULT family = run("phopt-host", {"--settings", "s.txt", example_design("phopt-host")});
  EXPECT_EQ(family.exit_code, 1);
  const std::string said = family.out + family.err;
  const std::string error = "phopt-host: error: s.txt:1: setting \"host_device_family\": unknown device family 99";
  ASSERT_NE(said.find(error), std::string::npos) << said;
  EXPECT_EQ(said.find("unknown device family", said.find(error) + error.size()), std::string::npos) << said;
  EXPECT_EQ(said.find("design "), std::string::npos) << said;
}

// A design file of the wrong kind is named as such, with its first line; a netlist of several
// modules says which one is the top.
TEST(HostPrograms, WrongDesignFileKind) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("netlist.json", "\n{\"modules\": {}}\n");
  test_support::write_file("design.blif", "# a comment\n.model m\n.end\n");
  struct CASE {
    const char* program;
    const char* file;
    const char* error;
  } cases[] = {
      {"phopt-host", "netlist.json", "phopt-host: error: netlist.json:2: not a BLIF file (it begins with \"{\"modules\": {}}\""},
      {"memrec-host", "design.blif", "memrec-host: error: design.blif:1: not a Yosys JSON netlist (it begins with \"# a comment\""},
  };
  for (const CASE& c : cases) {
    RESULT r = run(c.program, {c.file});
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Of several modules, memrec-host names the one it took as the top.
  test_support::write_file(
      "two.json",
      R"({"modules":{"sub":{"ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[3]}},)"
      R"("cells":{"inv":{"type":"$not","parameters":{"A_SIGNED":"0","A_WIDTH":"1","Y_WIDTH":"1"},)"
      R"("port_directions":{"A":"input","Y":"output"},"connections":{"A":[2],"Y":[3]}}},"netnames":{}},)"
      R"("top":{"attributes":{"top":"1"},"ports":{"a":{"direction":"input","bits":[2]},)"
      R"("y":{"direction":"output","bits":[2]}},"cells":{},"netnames":{}}}})");
  RESULT two = run("memrec-host", {"two.json"});
  EXPECT_EQ(two.exit_code, 0) << two.err;
  EXPECT_NE(two.out.find("memrec-host: two.json: top module top chosen of 2 modules"), std::string::npos) << two.out;
}

// Clock constraints from an SDC file: each clock's worst slack follows its own period, a false path
// between the clocks is not timed; a port the design lacks is an error naming file and line.
TEST(HostPrograms, PhoptHostTimesTwoClocksOfAnSdcFile) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = example_design("phopt-host");
  test_support::write_file("two.sdc",
                           "create_clock -period 4 -name fast [get_ports {clk_a}]\n"
                           "create_clock -name slow -period 10 [get_ports clk_b]\n"
                           "set_false_path -from [get_clocks fast] -to [get_clocks slow]\n");
  RESULT base = run("phopt-host", {design, "--report", "base.json"});
  RESULT r = run("phopt-host", {design, "--sdc", "two.sdc", "--report", "r.json"});
  ASSERT_EQ(base.exit_code, 0) << base.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto b = nlohmann::json::parse(test_support::read_file("base.json"))["design"];
  const auto j = nlohmann::json::parse(test_support::read_file("r.json"))["design"];
  const auto& clocks = j["summary"]["clocks"];
  EXPECT_EQ(clocks["fast"]["period"], 4000);
  EXPECT_EQ(clocks["slow"]["period"], 10000);
  // Within a clock the paths are the same: the slack moves by the change of period.
  EXPECT_EQ(clocks["fast"]["placed"]["worst_slack"].get<int>(),
            b["summary"]["clocks"]["clk_a"]["placed"]["worst_slack"].get<int>() - 1000);
  EXPECT_EQ(clocks["slow"]["placed"]["worst_slack"].get<int>(),
            b["summary"]["clocks"]["clk_b"]["placed"]["worst_slack"].get<int>() + 5000);
  bool fast_to_slow = false, slow_to_fast = false;
  for (const auto& d : j["wns"]["domains"]) {
    fast_to_slow = fast_to_slow || (d["launch"] == 0 && d["capture"] == 1);
    slow_to_fast = slow_to_fast || (d["launch"] == 1 && d["capture"] == 0);
  }
  EXPECT_FALSE(fast_to_slow);
  EXPECT_TRUE(slow_to_fast);
  EXPECT_NE(r.out.find("phopt-host: summary: clock fast (period 4000 ps): worst slack "), std::string::npos) << r.out;

  RESULT shorthand = run("phopt-host", {design, "--clock", "clk_a=4", "--report", "s.json"});
  ASSERT_EQ(shorthand.exit_code, 0) << shorthand.err;
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file("s.json"))["design"]["summary"]["clocks"]["clk_a"]["placed"],
            clocks["fast"]["placed"]);

  test_support::write_file("bad.sdc", "create_clock -period 4 -name fast [get_ports {clk_a}]\n"
                                      "set_input_delay -clock fast 1 [get_ports {nowhere}]\n");
  RESULT bad = run("phopt-host", {design, "--sdc", "bad.sdc"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("phopt-host: error: bad.sdc:2: no input port \"nowhere\" in the design"), std::string::npos)
      << bad.err;

  test_support::write_file("comb.blif", ".model comb\n.inputs a b\n.outputs y\n.names a b y\n11 1\n.end\n");
  RESULT none = run("phopt-host", {"comb.blif"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_NE(none.out.find("summary: comb.blif: no clock: nothing to time"), std::string::npos) << none.out;
}

// phopt-host's default preset turns retiming and a post-quench flow on: the worst slack rises over the
// bare library defaults on the example and two benchmark designs, a --set overrides the preset, and
// the netlist written is proven equal to the design by berkeley-abc.
TEST(HostPrograms, PhoptHostDefaultPresetImprovesWorstSlack) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::vector<std::string> designs = {example_design("phopt-host")};
  if (test_support::external_available())
    for (const char* name : {"tseng", "s298"}) designs.push_back(test_support::external_file(std::string("mcnc/") + name + ".blif"));
  auto worst_at_end = [](const nlohmann::json& report) {
    int worst = INT_MAX;
    for (const auto& d : report["design"]["phases"].back()["wns_after"]["domains"]) worst = std::min(worst, d["slack"].get<int>());
    return worst;
  };
  for (const std::string& design : designs) {
    SCOPED_TRACE(design);
    RESULT bare = run("phopt-host", {design, "--phases", "16,1,2,4,8", "--preset", "none", "--report", "bare.json"});
    RESULT preset = run("phopt-host", {design, "--phases", "16,1,2,4,8", "--report", "preset.json", "--write-blif", "out.blif"});
    ASSERT_EQ(bare.exit_code, 0) << bare.err;
    ASSERT_EQ(preset.exit_code, 0) << preset.err;
    const auto b = nlohmann::json::parse(test_support::read_file("bare.json"));
    const auto p = nlohmann::json::parse(test_support::read_file("preset.json"));
    EXPECT_EQ(p["settings"]["phopt_run_early_retime"], "on");
    EXPECT_FALSE(b["settings"].contains("phopt_run_early_retime"));
    EXPECT_GT(worst_at_end(p), worst_at_end(b));
    if (!test_support::abc_available()) continue;
    ASSERT_EQ(std::system(("berkeley-abc -c \"dsec " + design + " out.blif\" > abc.log 2>&1").c_str()), 0);
    EXPECT_NE(test_support::read_file("abc.log").find("Networks are equivalent"), std::string::npos)
        << test_support::read_file("abc.log");
  }
  // A setting on the command line wins over the preset's.
  RESULT over = run("phopt-host", {example_design("phopt-host"), "--set", "phopt_run_early_retime=off", "--report", "o.json"});
  ASSERT_EQ(over.exit_code, 0) << over.err;
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file("o.json"))["settings"]["phopt_run_early_retime"], "off");
}
