// memrec-host on Verilog memories written the usual ways: what it infers, what it leaves in the
// netlist afterwards, and that the netlist it writes simulates like the source.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ram_sim_testbench.h"
#include "test_support.h"
#include "yosys_proof.h"

extern char** environ;

namespace {

struct RESULT {
  int exit_code = -1;
  std::string out, err;
};

// Runs memrec-host with its output captured in files of the current (temporary) folder; the
// arguments are quoted for the shell.
RESULT memrec_host(const std::vector<std::string>& args, const std::string& environment = "") {
  std::string command = environment + std::string(TEST_BIN_DIR "/memrec-host");
  for (const std::string& a : args) {
    command += " '";
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  const int status = std::system((command + " > run.out 2> run.err").c_str());
  RESULT r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = test_support::read_file("run.out");
  r.err = test_support::read_file("run.err");
  return r;
}

bool tools_available() { return test_support::tool_available("yosys") && test_support::tool_available("iverilog"); }

int count_of(const nlohmann::json& kinds, const char* kind) { return kinds.contains(kind) ? kinds[kind].get<int>() : 0; }

}  // namespace

// A RAM whose read register has a reset (kept outside the RAM gate) becomes one memory component;
// the RAM gate and the registers it replaced are gone, nothing is built again as logic.
TEST(MemrecHostMemories, InferredRamLeavesNothingBehind) {
  if (!tools_available()) GTEST_SKIP() << "yosys or iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("reset_read.v",
                           "module reset_read(input clk, rst, we, input [6:0] wa, ra, input [7:0] d, output reg [7:0] q);\n"
                           "  reg [7:0] m [0:127];\n  always @(posedge clk) if (we) m[wa] <= d;\n"
                           "  always @(posedge clk or posedge rst) if (rst) q <= 0; else q <= m[ra];\nendmodule\n");
  const RESULT r = memrec_host({"reset_read.v", "--report", "report.json", "--write", "written.v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json design = nlohmann::json::parse(test_support::read_file("report.json"))["design"][0];
  ASSERT_TRUE(design["inference"]["ram_gates"][0]["inferred"].get<bool>()) << r.out;
  const nlohmann::json& before = design["gates_by_kind"];
  const nlohmann::json& after = design["inference"]["gates_after_by_kind"];
  EXPECT_EQ(count_of(after, "synchronous_ram"), 0) << after;
  EXPECT_EQ(count_of(after, "component"), 1) << after;
  EXPECT_LE(count_of(after, "dff"), count_of(before, "dff")) << after;
  EXPECT_LE(count_of(after, "mux"), count_of(before, "mux")) << after;
  EXPECT_EQ(r.err.find("276002"), std::string::npos) << r.err;
  std::string log;
  const std::string models = std::string(TEST_SOURCE_DIR) + "/host/sim/models/orvsyncram.v";
  test_support::write_file("gate.v", [] {
    std::string text = test_support::read_file("written.v");
    text.replace(text.find("module \\reset_read "), 19, "module gate_top ");
    return text;
  }());
  EXPECT_GE(test_support::sim_agreeing_bits("reset_read", "gate_top",
                                            {{"clk", 1, true}, {"rst", 1, true}, {"we", 1, true}, {"wa", 7, true},
                                             {"ra", 7, true}, {"d", 8, true}, {"q", 8, false}},
                                            2000, "reset_read.v gate.v " + models, &log),
            2000)
      << log;
}

namespace {

// The written netlist (its module renamed gate_top) and the source, simulated together on random
// stimulus with the component models; the number of output bits that agreed, -1 on a difference.
long cosimulated_bits(const std::string& source, const std::string& top, const std::string& written, int cycles,
                      std::string* log) {
  std::string text = test_support::read_file(written);
  const std::string head = "module \\" + top + " ";
  const size_t at = text.find(head);
  if (at == std::string::npos) {
    *log = "no module " + top + " in " + written;
    return -1;
  }
  text.replace(at, head.size(), "module gate_top ");
  test_support::write_file("gate_top.v", text);
  if (!test_support::run_quiet("yosys -q -p 'hierarchy -top " + top + "; proc; write_json ports.json' " + source)) {
    *log = "yosys could not read " + source;
    return -1;
  }
  const std::string models = std::string(TEST_SOURCE_DIR) + "/host/sim/models/";
  return test_support::sim_agreeing_bits(top, "gate_top", test_support::sim_ports_of("ports.json", top), cycles,
                                         source + " gate_top.v " + models + "orvsyncram.v " + models + "orvdpram.v",
                                         log);
}

struct STYLE_CASE {
  const char* name;
  const char* verilog;  // the design (module `name`); empty: the fixture ram/<name>.v
  const char* mode;     // the OPERATION_MODE of the one component inferred; null: as the family's
                        // read-during-write rules decide
};

void PrintTo(const STYLE_CASE& c, std::ostream* os) { *os << c.name; }

class MemrecHostRamStyles : public ::testing::TestWithParam<STYLE_CASE> {};

// memrec-host reads the Verilog itself, infers one memory component in the expected mode, leaves no
// RAM gate behind, and what it writes simulates like the source.
TEST_P(MemrecHostRamStyles, InfersTheRamAndSimulatesLikeTheSource) {
  if (!tools_available()) GTEST_SKIP() << "yosys or iverilog is not installed";
  const STYLE_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  std::string source = std::string(c.name) + ".v";
  if (*c.verilog)
    test_support::write_file(source, c.verilog);
  else
    source = std::string(TEST_FIXTURE_DIR) + "/ram/" + source;
  const RESULT r = memrec_host({source, "--report", "report.json", "--write", "written.v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json inference = nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["inference"];
  ASSERT_EQ(inference["ram_gates"].size(), 1u) << r.out << r.err;
  const nlohmann::json& gate = inference["ram_gates"][0];
  ASSERT_TRUE(gate["inferred"].get<bool>()) << r.out << r.err;
  if (c.mode != nullptr) {
    EXPECT_EQ(gate["mode"], c.mode) << r.out;
  }
  EXPECT_EQ(count_of(inference["gates_after_by_kind"], "synchronous_ram"), 0) << inference["gates_after_by_kind"];
  std::string log;
  EXPECT_GE(cosimulated_bits(source, c.name, "written.v", 3000, &log), 3000) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MemrecHostRamStyles,
    ::testing::Values(
        STYLE_CASE{"sp_read_first",
                   "module sp_read_first(input clk, we, input [4:0] a, input [7:0] d, output reg [7:0] q);\n"
                   "  reg [7:0] m [0:31];\n"
                   "  always @(posedge clk) begin if (we) m[a] <= d; q <= m[a]; end\nendmodule\n",
                   "SINGLE_PORT"},
        STYLE_CASE{"sp_write_first",
                   "module sp_write_first(input clk, we, input [4:0] a, input [7:0] d, output reg [7:0] q);\n"
                   "  reg [7:0] m [0:31];\n"
                   "  always @(posedge clk) if (we) begin m[a] <= d; q <= d; end else q <= m[a];\nendmodule\n",
                   nullptr},
        STYLE_CASE{"sp_registered_address",
                   "module sp_registered_address(input clk, we, input [4:0] a, input [7:0] d, output [7:0] q);\n"
                   "  reg [7:0] m [0:31];\n  reg [4:0] a_r;\n"
                   "  always @(posedge clk) begin if (we) m[a] <= d; a_r <= a; end\n"
                   "  assign q = m[a_r];\nendmodule\n",
                   nullptr},
        STYLE_CASE{"tdp_one_clock",
                   "module tdp_one_clock(input clk, wea, web, input [3:0] aa, ab, input [7:0] da, db,\n"
                   "                     output reg [7:0] qa, qb);\n  reg [7:0] m [0:15];\n"
                   "  always @(posedge clk) begin\n    if (wea) m[aa] <= da;\n    qa <= m[aa];\n"
                   "    if (web && !(wea && aa == ab)) m[ab] <= db;\n    qb <= m[ab];\n  end\nendmodule\n",
                   "BIDIR_DUAL_PORT"},
        STYLE_CASE{"tdp_two_clocks",
                   "module tdp_two_clocks(input clka, clkb, wea, web, input [3:0] aa, ab, input [7:0] da, db,\n"
                   "                      output reg [7:0] qa, qb);\n  reg [7:0] m [0:15];\n"
                   "  always @(posedge clka) begin if (wea) m[aa] <= da; qa <= m[aa]; end\n"
                   "  always @(posedge clkb) begin if (web && !(wea && aa == ab)) m[ab] <= db; qb <= m[ab]; end\n"
                   "endmodule\n",
                   "BIDIR_DUAL_PORT"},
        STYLE_CASE{"tdp_mixed_width", "", "BIDIR_DUAL_PORT"}),
    [](const ::testing::TestParamInfo<STYLE_CASE>& info) { return std::string(info.param.name); });

}  // namespace

// The yosys child: a file name holding pattern characters is read as it is; a yosys that fails
// with its own reason keeps it; one that hangs is stopped after the time limit the setting gives.
TEST(MemrecHostYosysChild, ReadsTheFileGivenKeepsItsReasonAndStopsAHang) {
  if (!test_support::tool_available("yosys")) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("top[1].v", "module right(input a, output y);\n  assign y = a;\nendmodule\n");
  test_support::write_file("top1.v", "module wrong(input a, output y);\n  assign y = ~a;\nendmodule\n");
  RESULT r = memrec_host({"top[1].v", "--report", "report.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["top"], "right");

  const std::string fake = std::filesystem::current_path().string() + "/fake";
  std::filesystem::create_directory(fake);
  const std::string path = "PATH='" + fake + ":" + std::getenv("PATH") + "' ";
  struct CASE {
    const char* script;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"#!/bin/sh\necho 'ERROR: the design has no top'\nexit 127\n", {},
       "yosys failed: ERROR: the design has no top"},
      {"#!/bin/sh\nexec sleep 60\n", {"--set", "memrec_host_yosys_time_limit=1"},
       "yosys failed: yosys did not finish within 1 s (setting \"memrec_host_yosys_time_limit\")"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.said);
    test_support::write_file(fake + "/yosys", c.script);
    std::filesystem::permissions(fake + "/yosys", std::filesystem::perms::owner_all);
    std::vector<std::string> args = {"top1.v"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = memrec_host(args, path);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(std::string("top1.v: ") + c.said), std::string::npos) << r.err;
  }
}

// The resource-aware selection on a device given only in part: counts not given are the device's
// own, and no block kind is used beyond what the device offers; a RAM it cannot hold stays logic.
TEST(MemrecHostDevice, SelectionKeepsWithinTheDevice) {
  if (!test_support::tool_available("yosys")) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("two.v",
                           "module two(input clk, we, input [8:0] wa, ra, input [15:0] d, output reg [15:0] q1, q2);\n"
                           "  reg [15:0] m1 [0:511];\n  reg [15:0] m2 [0:511];\n"
                           "  always @(posedge clk) begin if (we) begin m1[wa] <= d; m2[wa] <= ~d; end\n"
                           "    q1 <= m1[ra]; q2 <= m2[ra]; end\nendmodule\n");
  const struct {
    const char* device;
    int medium_available, inferred;
  } table[] = {{"medium=1", 1, 1}, {"small=0,medium=0,large=0", 0, 0}, {"medium=0,registers=40000", 0, 0},
               {"medium=2", 2, 2}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.device);
    const RESULT r = memrec_host({"two.v", "--device", row.device, "--report", "report.json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json inference =
        nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["inference"];
    for (const auto& kind : inference["selection"]["blocks"]) {
      EXPECT_LE(kind["used"].get<int>(), kind["available"].get<int>()) << kind;
      if (kind["kind"] == "medium") {
        EXPECT_EQ(kind["available"], row.medium_available);
      }
    }
    int inferred = 0;
    for (const auto& g : inference["ram_gates"]) inferred += g["inferred"].get<bool>();
    EXPECT_EQ(inferred, row.inferred) << r.out;
    EXPECT_EQ(count_of(inference["gates_after_by_kind"], "component"), row.inferred);
    EXPECT_EQ(count_of(inference["gates_after_by_kind"], "synchronous_ram"), 0);
  }
}

// Two single-port RAMs small enough to share one medium block are packed into it as a pair, and
// the netlist written is proven equal to the source.
TEST(MemrecHostDevice, PackedSinglePortPairSharesOneBlock) {
  SKIP_WITHOUT_EXTERNAL();
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string source = test_support::external_file("yosys-memories/simple_sram_byte_en.v");
  const RESULT r = memrec_host({source, "--memories", "registers", "--device", "medium=1,lumtabs=0", "--report",
                                "report.json", "--write", "written.v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("Internal Error"), std::string::npos) << r.err;
  const nlohmann::json selection =
      nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["inference"]["selection"];
  int packed = 0;
  for (const auto& c : selection["candidates"]) packed += c.value("packed", false);
  EXPECT_EQ(packed, 1) << selection.dump(1);
  for (const auto& kind : selection["blocks"]) EXPECT_LE(kind["used"].get<int>(), kind["available"].get<int>());
  EXPECT_TRUE(test_support::yosys_prove_written_equivalent(source, "", "written.v", 4))
      << test_support::read_file("prove.log");
}

// Memories with 300-character names (legal Verilog) that differ only at the end get initial-content
// files of short, distinct names, and the written netlist simulates like the source.
TEST(MemrecHostMif, LongMemoryNamesGetShortDistinctFiles) {
  if (!tools_available()) GTEST_SKIP() << "yosys or iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string a = std::string(299, 'm') + "a", b = std::string(299, 'm') + "b";
  std::string text = "module long_names(input clk, we, input [2:0] wa, ra, input [3:0] d, output reg [3:0] qa, qb);\n";
  for (const std::string* n : {&a, &b})
    text += "  reg [3:0] " + *n + " [0:7];\n  initial for (i = 0; i < 8; i = i + 1) " + *n + "[i] = i + " +
            (n == &a ? "3" : "5") + ";\n";
  text += "  always @(posedge clk) begin if (we) begin " + a + "[wa] <= d; " + b + "[wa] <= ~d; end\n    qa <= " + a +
          "[ra]; qb <= " + b + "[ra]; end\nendmodule\n";
  text.insert(text.find("\n") + 1, "  integer i;\n");
  test_support::write_file("long_names.v", text);
  std::filesystem::create_directory("out");
  const RESULT r = memrec_host({"long_names.v", "--write", "out/written.v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> mifs;
  for (const auto& e : std::filesystem::recursive_directory_iterator("out"))
    if (e.path().extension() == ".mif") mifs.push_back(e.path().filename().string());
  ASSERT_EQ(mifs.size(), 2u);
  EXPECT_NE(mifs[0], mifs[1]);
  for (const std::string& m : mifs) EXPECT_LE(m.size(), 128u) << m;
  std::string log;
  // The component models find their files relative to the folder they run in.
  std::filesystem::current_path("out");
  EXPECT_GE(cosimulated_bits("../long_names.v", "long_names", "written.v", 1000, &log), 1000) << log;
}

// An initial-content file named outside the project folder is refused with the attribute and the
// file named, never dropped with the memory losing its content.
TEST(MemrecHostMif, InitialContentFileOutsideTheProjectIsAnError) {
  if (!test_support::tool_available("yosys")) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  for (const char* file : {"../outside.mif", "/etc/passwd"}) {
    SCOPED_TRACE(file);
    test_support::write_file("init_file.v", std::string("module init_file(input clk, we, input [2:0] wa, ra, input [3:0] d,\n"
                                                        "                 output reg [3:0] q);\n") +
                                                "  (* ram_init_file = \"" + file + "\" *) reg [3:0] m [0:7];\n"
                                                "  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end\n"
                                                "endmodule\n");
    const RESULT r = memrec_host({"init_file.v", "--write", "written.v"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(std::string("attribute ram_init_file \"") + file + "\" names a file outside the project"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists("written.v"));
  }
}

// An initial-content file shaped unlike its RAM is not laid over it silently: a warning names both
// shapes, and the RAM is not read with content it does not have.
TEST(MemrecHostMif, FileOfAnotherShapeIsNamedWithBothShapes) {
  if (!test_support::tool_available("yosys")) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("shape.v", "module shape(input clk, we, input [3:0] wa, ra, input [7:0] d, output [7:0] q);\n"
                                      "  (* ram_init_file = \"c.mif\" *) reg [7:0] m [0:15];\n"
                                      "  always @(posedge clk) if (we) m[wa] <= d;\n  assign q = m[ra];\nendmodule\n");
  const std::string head = "ADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n";
  const struct {
    std::string mif, shape;
  } table[] = {{"WIDTH=4;\nDEPTH=32;\n" + head + "\t[0..31] : 0101;\nEND;\n", "holds 32 words of 4 bits"},
               {"WIDTH=1;\nDEPTH=268435456;\n" + head + "\t[0..268435455] : 1;\nEND;\n", "holds 268435456 words of 1 bits"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.shape);
    test_support::write_file("c.mif", row.mif);
    const RESULT r = memrec_host({"shape.v", "--write", "written.v"});
    const std::string said = r.out + r.err;
    EXPECT_NE(said.find("warning: Memory initialization file \"c.mif\" " + row.shape +
                        "; RAM \"shape|m\" has 16 words of 8 bits"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("error: Cannot read memory initialization file \"c.mif\" for RAM \"shape|m\" (127005)"),
              std::string::npos)
        << said;
  }
}

// A run stopped by a termination signal while yosys works removes its temporary folders.
TEST(MemrecHostYosysChild, StoppedRunRemovesItsTemporaryFolders) {
  test_support::SCOPED_TEMP_DIR dir;
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::create_directory("fake");
  std::filesystem::create_directory("tmp");
  test_support::write_file("fake/yosys", "#!/bin/sh\nexec sleep 60\n");
  std::filesystem::permissions("fake/yosys", std::filesystem::perms::owner_all);
  test_support::write_file("design.v", "module design(input a, output y);\n  assign y = a;\nendmodule\n");
  std::vector<std::string> env = {"TMPDIR=" + cwd + "/tmp", "PATH=" + cwd + "/fake:" + std::getenv("PATH")};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "PATH=", 5) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = std::string(TEST_BIN_DIR "/memrec-host"), design = "design.v";
  char* argv[] = {program.data(), design.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Both folders (the initial-content folder and yosys's) exist once yosys runs.
  auto folders = [] {
    return std::distance(std::filesystem::directory_iterator("tmp"), std::filesystem::directory_iterator());
  };
  for (int i = 0; i < 2000 && folders() < 2; ++i) usleep(10000);
  EXPECT_EQ(folders(), 2);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(folders(), 0);
}
