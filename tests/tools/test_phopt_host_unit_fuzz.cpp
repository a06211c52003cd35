// Mutated unit scripts through phopt-host by both entries (after the phases, and in a phase): each
// run ends with exit 0 or 1, never in a crash, an internal error or a sanitizer report, and every
// error of the script names its line.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_mutator.h"
#include "program_runner.h"
#include "test_support.h"

namespace {

// Script lines on the example design, as the unit tests write them.
const std::vector<std::string> k_lines = {
    "run_dup", "run_dup only_move domain 0", "run_bdup domain -1", "run_rdup only_move", "run_hfs_rdup",
    "run_retime", "run_khd_test dup all", "run_khd_test roll", "undup q0n q1n", "tim_undup c2 c3",
    "dup_undup c1 2", "tim_dup c1 only_dup", "dup_one c2 only_dup", "tim_connect c3|COMBOUT c1|DATAA",
    "tim_connect q0|Q c1|DATAB", "tim_disconnect c1|DATAA", "marker get", "marker goto", "marker free",
    "check_legal_lab 0", "reg_chain q0 3", "set_loc 3 4 q0", "assign_gid", "anno_ff 5 q0|D",
    "create_lab_database 5", "add_atom_to_lab c1 0", "add_atom_to_lab_loc c2 1 1", "load_clusters",
    "dump_locs", "set_lutmask 0x6 c1", "show_graph", "pre_report", "post_report", "annotate_ic_delays c1",
    "check_ble_placement", "resyn_one e01", "resyn_one c2 area", "roll_one e01", "run_resyn"};
const std::vector<std::string> k_names = {"q0", "q1", "c1", "c2", "c3", "q0n", "s0", "s_in", "e01", "par_n",
                                          "match", "en", "-1", "0", "7", "100000", "x"};

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A script of a few lines, then dropped, repeated or reordered lines and changed names and
// numbers; every other script also gets byte-level mutations.
std::string mutant(std::mt19937& rng, test_support::FUZZ_MUTATOR& bytes, int index) {
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::string> lines;
  for (size_t n = 1 + pick(6); lines.size() < n;) lines.push_back(k_lines[pick(k_lines.size())]);
  for (size_t edits = pick(5); edits > 0; --edits) {
    const size_t i = pick(lines.size());
    switch (pick(4)) {
      case 0: {  // another name or number for one word after the command
        std::vector<std::string> w = words_of(lines[i]);
        if (w.size() < 2) break;
        std::string& word = w[1 + pick(w.size() - 1)];
        const size_t bar = word.find('|');
        word = k_names[pick(k_names.size())] + (bar == std::string::npos ? "" : word.substr(bar));
        lines[i].clear();
        for (const std::string& part : w) lines[i] += (lines[i].empty() ? "" : " ") + part;
        break;
      }
      case 1: lines.insert(lines.begin() + static_cast<long>(pick(lines.size() + 1)), lines[i]); break;
      case 2:
        if (lines.size() > 1) lines.erase(lines.begin() + static_cast<long>(i));
        break;
      default: std::swap(lines[i], lines[pick(lines.size())]); break;
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return index % 2 ? bytes.mutate(text) : text;
}

// The first error line of the output that names the script without a line number, or "".
std::string error_without_line(const std::string& err) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("phopt-host: error: s.txt", 0) != 0) continue;
    const size_t at = std::string("phopt-host: error: s.txt").size();
    if (line.size() <= at + 1 || line[at] != ':' || !std::isdigit(static_cast<unsigned char>(line[at + 1]))) return line;
  }
  return "";
}

}  // namespace

TEST(PhoptHostUnitFuzz, MutatedScriptsEndInResultsOrLineErrors) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  std::mt19937 rng(45);
  test_support::FUZZ_MUTATOR bytes(45);
  const char* phase_lists[] = {"8", "2", "32", "16,1"};
  for (int i = 0; i < 300; ++i) {
    const std::string script = mutant(rng, bytes, i);
    test_support::write_file("s.txt", script);
    const bool in_phase = i % 4 >= 2;
    std::vector<std::string> args{design, "--phases", in_phase ? phase_lists[(i / 4) % 4] : "8"};
    if (in_phase)
      args.insert(args.end(), {"--set", "phopt_run_unit_script=s.txt"});
    else
      args.insert(args.end(), {"--unit-script", "s.txt"});
    const test_tools::RESULT r = test_tools::run_program("phopt-host", args);
    const std::string where = "\n--- script " + std::to_string(i) + (in_phase ? " (in the phase):\n" : ":\n") + script;
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << where << "\n" << r.err;
    ASSERT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err << where;
    ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err << where;
    ASSERT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err << where;
    ASSERT_EQ(error_without_line(r.err), "") << where;
  }
}

// Scripts whose last command ends the script with an error (retiming after packing with atoms the
// script left outside any LAB): the command is refused with its line, and the interpreter and the
// design model it made go before the script's timing netlist does, so nothing reaches that netlist
// once it is gone (as the program ends, the design's atoms are forgotten by their timing source). The
// run ends with its status, and no sanitizer report.
TEST(PhoptHostUnitFuzz, AScriptEndedByAnErrorLeavesNothingOnItsTimingNetlist) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
  for (const char* script : {"reg_chain q0 3\nrun_retime\n", "run_retime\ncreate_lab_database 5\nrun_retime\n"}) {
    SCOPED_TRACE(script);
    test_support::write_file("s.txt", script);
    const test_tools::RESULT r =
        test_tools::run_program("phopt-host", {design, "--phases", "8", "--unit-script", "s.txt", "--report", "r.json"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("s.txt:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is in no LAB"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_NE(test_support::read_file("r.json").find(r.exit_code == 0 ? "\"status\": \"ok\"" : "\"status\": \"failed\""), std::string::npos);
  }
}
