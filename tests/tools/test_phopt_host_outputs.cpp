// phopt-host's outputs go the safe way: a link is replaced, never written through (nor is a
// dangling link's target created), a device is written in place (so the report can go to
// /dev/stdout), and a failed write is an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "blif_writer.h"
#include "gen_atom_netlist.h"
#include "program_runner.h"
#include "test_support.h"

namespace {
const std::string k_design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/example.blif";
}

TEST(PhoptHostOutputs, LinksAreReplacedAndDevicesWrittenInPlace) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("victim.txt", "keep\n");
  ASSERT_EQ(::symlink("victim.txt", "link.place"), 0);
  ASSERT_EQ(::symlink("missing.txt", "dangling.blif"), 0);
  test_tools::RESULT r = test_tools::run_program(
      "phopt-host", {k_design, "--write-place", "link.place", "--write-blif", "dangling.blif", "--report", "/dev/stdout"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test_support::read_file("victim.txt"), "keep\n");
  EXPECT_FALSE(std::filesystem::is_symlink("link.place"));
  EXPECT_NE(test_support::read_file("link.place").find(" q0\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("missing.txt"));
  EXPECT_NE(test_support::read_file("dangling.blif").find(".model example"), std::string::npos);
  // The report follows the program's own lines on its output, and the closing summary follows it.
  const size_t json = r.out.find("\n{"), end = r.out.rfind("\n}\n");
  ASSERT_NE(json, std::string::npos) << r.out;
  ASSERT_NE(end, std::string::npos) << r.out;
  EXPECT_EQ(nlohmann::json::parse(r.out.substr(json + 1, end + 2 - json))["status"], "ok");
  EXPECT_NE(r.out.find("summary: ok", end), std::string::npos) << r.out;

  for (const char* option : {"--write-place", "--write-blif"}) {
    test_tools::RESULT full = test_tools::run_program("phopt-host", {k_design, option, "/dev/full"});
    EXPECT_EQ(full.exit_code, 1) << option;
    EXPECT_NE(full.err.find("/dev/full: write failed: No space left on device"), std::string::npos) << full.err;
  }
}

// Names with bytes that are not UTF-8 (in the design, a unit script and the file name) run as any
// other; the report escapes each such byte as "\xNN".
TEST(PhoptHostOutputs, NamesOfAnyBytesAreReported) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::string blif = test_support::read_file(k_design);
  for (size_t at = blif.find("q0n"); at != std::string::npos; at = blif.find("q0n", at)) blif.replace(at, 3, "q0\xffn");
  const std::string design = "d\xfe.blif";
  test_support::write_file(design, blif);
  test_support::write_file("s.txt", "set_loc 1 1 x\xc3(\ndump_locs\n");
  test_tools::RESULT r = test_tools::run_program("phopt-host", {design, "--phases", "8", "--debug", "PHOPT=2", "--unit-script", "s.txt",
                                                                "--report", "r.json"});
  EXPECT_EQ(r.exit_code, 1) << r.err;  // the script's first line names no atom
  const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  EXPECT_EQ(report["inputs"][0], "d\\xfe.blif");
  EXPECT_EQ(report["design"]["unit_script"]["errors"][0], "s.txt:1: Atom not found in set_loc");
  const std::string text = report.dump();
  EXPECT_NE(text.find("DUMPLOC: 2.00 1.00 q0\\\\xffn"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("CMD: set_loc 1 1 x\\\\xc3("), std::string::npos);
}

// Under a limit of its address space, a run that runs out of memory ends with exit 1 and an
// error naming out of memory and the step, still writes its report, and writes no partial output.
TEST(PhoptHostOutputs, OutOfMemoryIsAnErrorWithAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  test_support::SCOPED_TEMP_DIR tmp;
  BLIF_WRITER::write_file(*gen_atom_netlist(20000, 5), "gen.blif");
  int failed_runs = 0;
  for (long long mb : {30, 40, 50, 80}) {
    SCOPED_TRACE(mb);
    test_tools::RESULT r = test_tools::run_program(
        "phopt-host", {"gen.blif", "--phases", "2,4,8", "--preset", "none", "--report", "r.json", "--write-blif", "out.blif", "--write-place",
                       "out.place"},
        mb << 20);
    if (r.exit_code == 0) continue;
    ++failed_runs;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("out of memory while "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
    EXPECT_EQ(report["status"], "failed");
    EXPECT_EQ(report["error"].get<std::string>().rfind("out of memory while ", 0), 0u) << report["error"];
    // No output is left cut: a BLIF written is whole, and no temporary stays behind.
    if (std::filesystem::exists("out.blif")) {
      const std::string blif = test_support::read_file("out.blif");
      EXPECT_EQ(blif.substr(blif.size() - 5), ".end\n");
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    std::filesystem::remove("r.json");
  }
  EXPECT_GT(failed_runs, 0);
}

// With every processor, the thread pool's workers fit in the limit too: a run under any limit ends
// with success or with the out-of-memory error, never killed by a worker that could not start.
TEST(PhoptHostOutputs, OutOfMemoryOnAllProcessorsIsNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  test_support::SCOPED_TEMP_DIR tmp;
  BLIF_WRITER::write_file(*gen_atom_netlist(20000, 5), "gen.blif");
  for (long long mb = 100; mb <= 800; mb += 50) {
    SCOPED_TRACE(mb);
    test_tools::RESULT r = test_tools::run_program("phopt-host", {"gen.blif", "--preset", "none", "--report", "r.json"}, mb << 20, true);
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << r.err;
    if (r.exit_code == 1) {
      EXPECT_NE(r.err.find("out of memory while "), std::string::npos) << r.err;
    }
    EXPECT_EQ(nlohmann::json::parse(test_support::read_file("r.json"))["status"], r.exit_code == 0 ? "ok" : "failed");
  }
}
