// The Verilog model of orvshift_taps (host/sim/models) against the evaluator's model of the same
// component: both get the same random stimulus, for shapes of one and several taps and bits, with and
// without the enable and the clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdl_reference.h"
#include "sim_component_models.h"
#include "test_support.h"

namespace {

struct SHAPE {
  int taps, distance, width;
  bool clken, aclr;
  std::string power_up;  // POWER_UP_STATE, empty when not set
};

HDL_DESIGN design_of(const SHAPE& s) {
  HDL_DESIGN d;
  d.file = std::string(TEST_SOURCE_DIR) + "/host/sim/models/orvshift_taps.v";
  d.top = "orvshift_taps";
  d.parameters = {{"NUMBER_OF_TAPS", std::to_string(s.taps)},
                  {"TAP_DISTANCE", std::to_string(s.distance)},
                  {"WIDTH", std::to_string(s.width)}};
  if (!s.power_up.empty()) d.parameters.push_back({"POWER_UP_STATE", "\"" + s.power_up + "\""});
  d.ports.push_back({"clock", 1, true, true});
  if (s.clken) d.ports.push_back({"clken", 1, true, false});
  if (s.aclr) d.ports.push_back({"aclr", 1, true, false});
  d.ports.push_back({"shiftin", s.width, true, false});
  d.ports.push_back({"taps", s.taps * s.width, false, false});
  return d;
}

// The evaluator's circuit: one orvshift_taps block wired to the design's flattened ports.
void build_circuit(const HDL_DESIGN& d, SIM_CIRCUIT& c) {
  SIM_COMPONENT_SPEC spec;
  spec.type = 5;
  spec.name = "sr";
  for (const auto& [name, value] : d.parameters)
    spec.parameters.push_back({name, value.front() == '"' ? value.substr(1, value.size() - 2) : value});
  for (const HDL_PORT& p : d.ports) {
    std::vector<std::string> bits = hdl_bit_names(p);
    for (size_t i = 0; i < bits.size(); ++i) {
      int net = c.add_net(bits[i]);
      if (p.input) {
        c.add_input(bits[i], net, p.clock);
        spec.inputs.push_back({p.name, static_cast<int>(i), SIM_REF{net}});
      } else {
        spec.outputs.push_back({p.name, static_cast<int>(i), net});
        c.add_output(bits[i], SIM_REF{net});
      }
    }
  }
  std::string error;
  auto block = sim_make_component_model(spec, &error);
  ASSERT_NE(block, nullptr) << error;
  c.add_block(std::move(block));
}

TEST(OrvshiftTapsModel, VerilogModelAgreesWithTheEvaluator) {
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  const std::vector<SHAPE> shapes = {
      {1, 1, 1, false, false, ""},   {8, 1, 1, false, false, ""},   {3, 4, 5, true, false, ""},
      {4, 8, 2, true, true, ""},     {2, 3, 3, true, true, "DONT_CARE"}, {1, 17, 1, false, true, ""},
  };
  test_support::SCOPED_TEMP_DIR dir;
  for (const SHAPE& s : shapes) {
    SCOPED_TRACE(std::to_string(s.taps) + "x" + std::to_string(s.distance) + "x" + std::to_string(s.width) +
                 (s.clken ? " clken" : "") + (s.aclr ? " aclr" : "") + " " + s.power_up);
    HDL_DESIGN d = design_of(s);
    SIM_CIRCUIT c;
    build_circuit(d, c);
    std::vector<HDL_VALUES> stimulus = hdl_random_stimulus(d, 200, 7 + static_cast<uint64_t>(s.taps * s.distance));
    // The clear only now and then, so that the stages fill between clears.
    for (size_t cycle = 0; cycle < stimulus.size(); ++cycle)
      if (s.aclr) stimulus[cycle]["aclr"] = cycle % 41 == 30 || cycle % 41 == 31 ? SIM_1 : SIM_0;
    std::vector<HDL_VALUES> reference;
    std::string error;
    ASSERT_TRUE(hdl_simulate(d, stimulus, dir.path(), reference, &error)) << error;
    std::vector<HDL_VALUES> evaluated = hdl_evaluate(c, stimulus);
    std::vector<std::string> diffs = hdl_differences(reference, evaluated);
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs.front();
    EXPECT_GT(hdl_known_fraction(reference), 0.5);
    // The evaluator agrees on which bits are unknown, too.
    std::vector<std::string> reverse = hdl_differences(evaluated, reference);
    EXPECT_TRUE(reverse.empty()) << reverse.size() << " differences, first: " << reverse.front();
  }
}

}  // namespace
