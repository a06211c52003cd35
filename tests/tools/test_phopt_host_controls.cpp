// phopt-host on a design synthesised by yosys from Verilog: carry chains of ".subckt adder" cells
// and flip-flops with enable and synchronous reset come in as carry-chain cells and flip-flops with
// their controls, so the retiming passes move flops across the carry chain, fold the controls of
// flops that differ into a LUT in front of them ("RTMUX", merged with the LUT before it into "ROT"),
// with and without "phopt_rtm_demux_all"; berkeley-abc proves each written netlist equal to yosys's
// own flattening of the design.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"
#include "yosys_proof.h"

namespace {

int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

const char* const kAdderBox =
    "(* blackbox *) module adder(input a, input b, input cin, output cout, output sumout); endmodule\n";
const char* const kAdderLogic =
    "module adder(input a, input b, input cin, output cout, output sumout); assign {cout, sumout} = a + b + cin; "
    "endmodule\n";
// An eight-bit adder of registers with an enable and a synchronous reset, an AND of an enabled and
// a plain register feeding logic, and an enabled counter with a synchronous reset.
const char* const kDesign = R"(
module top(input clk, input rst, input en, input [7:0] a, input [7:0] b, input [7:0] c, input [7:0] m,
           output reg [7:0] q, output reg [7:0] cnt, output reg [7:0] p);
  reg [7:0] ra, rb, rc, rd;
  wire [8:0] cy;
  assign cy[0] = 1'b0;
  wire [7:0] sum;
  genvar i;
  generate for (i = 0; i < 8; i = i + 1) begin : g
    adder u(.a(ra[i]), .b(rb[i]), .cin(cy[i]), .cout(cy[i+1]), .sumout(sum[i]));
  end endgenerate
  wire [7:0] t = rc & rd;
  always @(posedge clk) begin
    if (en) ra <= a;
    if (rst) rb <= 0; else rb <= b;
    if (en) rc <= a ^ c;
    rd <= b | m;
    q <= (sum ^ m) & {sum[6:0], sum[7]} | (sum[3:0] == 4'hf ? 8'h55 : 8'h0);
    p <= (t ^ {t[6:0], t[7]} ^ {t[5:0], t[7:6]}) + m;
    if (rst) cnt <= 0; else if (en) cnt <= cnt + 1;
  end
endmodule
)";

bool has_line_starting(const nlohmann::json& phases, const std::string& start) {
  for (const auto& p : phases)
    for (const auto& l : p["debug_lines"])
      if (l.get<std::string>().rfind("PHOPT::Retime: " + start, 0) == 0) return true;
  return false;
}

TEST(PhoptHostControls, RetimingAcrossCarryChainsAndControlledFlopsOfASynthesisedDesign) {
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("design.v", std::string(kAdderBox) + kDesign);
  test_support::write_file("reference.v", std::string(kAdderLogic) + kDesign);
  ASSERT_TRUE(test_support::run_yosys("read_verilog design.v\nsynth -top top\nwrite_blif in.blif\n", "synth"))
      << test_support::read_file("synth.log");
  const std::string in = test_support::read_file("in.blif");
  for (const char* cell : {".subckt adder", ".subckt $_SDFFE_PP0P_", ".subckt $_DFFE_PP_", ".subckt $_SDFF_PP0_"})
    ASSERT_NE(in.find(cell), std::string::npos) << cell;
  ASSERT_TRUE(test_support::run_yosys(
      "read_verilog reference.v\nsynth -flatten -top top\nasync2sync\ndffunmap\nwrite_blif ref.blif\n", "ref"))
      << test_support::read_file("ref.log");
  std::string written[2];
  for (int demux_all = 0; demux_all < 2; ++demux_all) {
    SCOPED_TRACE(demux_all ? "phopt_rtm_demux_all on" : "phopt_rtm_demux_all off");
    const std::string out = std::string("out") + (demux_all ? "_all" : "") + ".blif";
    ASSERT_EQ(shell(std::string(TEST_BIN_DIR "/phopt-host in.blif --phases 16,1,2,4,8 ") +
                    "--set phopt_run_pre_apl_retime=on --set phopt_run_early_retime=on --set phopt_run_late_retime=on " +
                    "--set phopt_rtm_demux_all=" + (demux_all ? "on" : "off") +
                    " --debug PHOPT::Retime=3 --report r.json --write-blif " + out),
              0)
        << test_support::read_file("cmd.log");
    const auto design = nlohmann::json::parse(test_support::read_file("r.json"))["design"];
    EXPECT_EQ(design["atoms_by_kind"]["FF"].get<int>(), 56);
    const auto& phases = design["phases"];
    long long succeeded = 0;
    for (const auto& p : phases) succeeded += p["retime"]["succeeded"].get<long long>();
    EXPECT_GT(succeeded, 0);
    // The flops in front of the chain move across all eight cells; the backward move is tried.
    EXPECT_TRUE(has_line_starting(phases, "FwdSucessCC["));
    EXPECT_TRUE(has_line_starting(phases, "BwdFailedCC[") || has_line_starting(phases, "BwdSucessCC["));
    // Folded controls: the multiplexer LUT, merged with the LUT in front of the enabled register.
    written[demux_all] = test_support::read_file(out);
    EXPECT_NE(written[demux_all].find(" ROT"), std::string::npos);
    if (!test_support::abc_available()) continue;
    std::string log;
    EXPECT_TRUE(test_support::abc_equivalent("dsec", "ref.blif", out, &log)) << log;
  }
  // Folding every differing control takes another path through the moves.
  EXPECT_NE(written[0], written[1]);
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
}

}  // namespace
