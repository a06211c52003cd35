// Unit scripts through phopt-host, by both entries (--unit-script after the phases, and the
// "phopt_run_unit_script" setting in every phase): refused lines are errors naming file and line,
// refused edits leave the design as it was, and no script ends the run otherwise.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace {

using test_tools::RESULT;

const std::string k_design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";

// The run with the script in s.txt: through --unit-script after the phases, or in every phase.
RESULT run_script(const std::string& script, bool in_phase, const std::string& phases,
                  std::vector<std::string> more = {}) {
  test_support::write_file("s.txt", script);
  std::vector<std::string> args{k_design, "--phases", phases, "--preset", "none", "--report", "r.json"};
  if (in_phase) {
    args.insert(args.end(), {"--set", "phopt_run_unit_script=s.txt"});
  } else {
    args.insert(args.end(), {"--unit-script", "s.txt"});
  }
  args.insert(args.end(), more.begin(), more.end());
  return test_tools::run_program("phopt-host", args);
}

struct REFUSAL {
  std::string script;
  const char* phases;
  const char* error;  // the run's error line
  bool in_phase_only = false;
};

}  // namespace

// Each refusal ends the run with exit 1 and the error naming the line, by either entry; the edits
// a refused line would have made are not made (the written netlist equals the one of a script that
// changes nothing).
TEST(PhoptHostUnit, RefusedLinesAreErrorsAndLeaveTheDesign) {
  test_support::SCOPED_TEMP_DIR tmp;
  const REFUSAL cases[] = {
      {"dump_locs\ntim_undup c2 c3\n", "8",
       "s.txt:2: Moving the loads of c2 to c3 would close a combinational loop in undup"},
      {"tim_connect c3|COMBOUT c1|DATAA\n", "8",
       "s.txt:1: Connecting c3|COMBOUT to c1|DATAA would close a combinational loop in connect"},
      // Through a register's clock: c1 would clock q0, which feeds c1.
      {"tim_connect c1|COMBOUT q0|CLK\n", "8",
       "s.txt:1: Connecting c1|COMBOUT to q0|CLK would close a combinational loop in connect"},
      {"frobnicate\n", "2", "s.txt:1: Unrecognized command: frobnicate"},
      // An atom deleted under a held marker is gone for later commands.
      {"marker get\nundup q0n q1n\nundup q0n q1n\nmarker goto\nmarker free\n", "8",
       "s.txt:3: Atom not found in undup"},
      {"marker get\nundup q0n q1n\ndup_undup q0n 2\nmarker goto\nmarker free\n", "8",
       "s.txt:3: Atom not found in dup_undup"},
      // After routing there is no interconnect estimate to place copies by.
      {"dup_one c2 only_dup\n", "32", "s.txt:1: No interconnect delay estimate after routing in dup_one", true},
      {"run_khd_test dup all\n", "32", "s.txt:1: No interconnect delay estimate after routing in run_khd_test", true},
      {std::string("dump_locs\n\0\0\0", 13), "8", "s.txt:2: NUL byte: not a text file; reading stopped"},
  };
  for (bool in_phase : {false, true}) {
    ASSERT_EQ(run_script("dump_locs\n", in_phase, "8", {"--write-blif", "same.blif"}).exit_code, 0);
    for (const REFUSAL& c : cases) {
      if (c.in_phase_only && !in_phase) continue;
      SCOPED_TRACE(c.script + (in_phase ? " (in the phase)" : " (after the phases)"));
      RESULT r = run_script(c.script, in_phase, c.phases, {"--write-blif", "out.blif"});
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_NE(r.err.find(std::string("phopt-host: error: ") + c.error), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err;
      const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
      EXPECT_EQ(report["status"], "failed");
      if (std::string(c.phases) == "8") {
        EXPECT_EQ(test_support::read_file("out.blif"), test_support::read_file("same.blif"));
      }
    }
  }
}

// "run_retime" in a phase's script retimes in that phase; a script that cannot be opened is an
// error of the phase.
TEST(PhoptHostUnit, PhaseScriptRetimesAndMustExist) {
  test_support::SCOPED_TEMP_DIR tmp;
  RESULT r = run_script("run_retime\n", true, "16,1,2,4,8,32", {"--set", "phopt_run_late_retime=on"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  const auto& phases = report["design"]["phases"];
  ASSERT_EQ(phases.size(), 6u);
  for (const auto& phase : phases) {
    EXPECT_EQ(phase["passes"], nlohmann::json({"phopt_sdup", "Unit Tester", "phopt_retime"})) << phase["phase"];
    EXPECT_EQ(phase["unit_script_errors"], nlohmann::json::array()) << phase["phase"];
  }
  // Late retiming is on: the post-quench phase retimes.
  EXPECT_GE(phases[4]["retime"]["runs"].get<int>(), 1);
  RESULT missing = test_tools::run_program("phopt-host", {k_design, "--phases", "8", "--set",
                                                          "phopt_run_unit_script=absent.txt"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("phopt-host: error: absent.txt: cannot open the unit script"), std::string::npos) << missing.err;
}

// The timed commands share one counter: 1, 2, 3 in run order.
TEST(PhoptHostUnit, TimedCommandsCountTogether) {
  test_support::SCOPED_TEMP_DIR tmp;
  RESULT r = run_script("dup_undup c1\nreg_chain q0\ndup_undup c1\n", false, "8", {"--debug", "PHOPT=2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  std::vector<std::string> counts;
  for (const auto& l : report["design"]["unit_script"]["debug_lines"]) {
    const std::string t = l.get<std::string>();
    const size_t at = t.find(" TIME ");
    if (at != std::string::npos) counts.push_back(t.substr(7, at - 7) + " " + t.substr(at + 6, 1));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"DUP_UNDUP 1", "REG_CHAIN 2", "DUP_UNDUP 3"}));
}

// A script from an endless source stops with an error, by either entry.
TEST(PhoptHostUnit, EndlessScriptStops) {
  test_support::SCOPED_TEMP_DIR tmp;
  for (const char* option : {"--unit-script", "--set"}) {
    const std::string value = std::string(option) == "--set" ? "phopt_run_unit_script=/dev/zero" : "/dev/zero";
    RESULT r = test_tools::run_program("phopt-host", {k_design, "--phases", "8", option, value});
    EXPECT_EQ(r.exit_code, 1) << option;
    EXPECT_NE(r.err.find("phopt-host: error: /dev/zero:1: NUL byte: not a text file; reading stopped"), std::string::npos) << r.err;
  }
}
