// The Verilog models of the memory components (host/sim/models) against the evaluator's models:
// for every configuration the RAM conversion can produce, iverilog runs the Verilog model and the
// evaluator its own model on the same random stimulus, and the sampled outputs must agree wherever
// either model defines them.
#include <gtest/gtest.h>

#include <algorithm>

#include "hdl_reference.h"
#include "sim_component_models.h"
#include "test_support.h"

namespace {

struct MODEL_CASE {
  const char* name;
  std::vector<std::pair<std::string, std::string>> parameters;
  // These repeat numbers from the parameters, because the port list given to both models is built
  // from them; the two have to be changed together. A single-port case still sets the widths of
  // the unused port B.
  int width_a, widthad_a, width_b, widthad_b, byteena_a;
  // Inputs that get random values; every other input stays at its idle value.
  std::vector<std::string> random;
  // Both ports write: port B does not write at an edge where port A writes bits it would write
  // (what two ports do to one bit at once is not defined).
  bool both_write = false;
};

// Clears wren_b in every cycle where both ports write and their words share bits.
void keep_writes_apart(std::vector<HDL_VALUES>& stimulus, const std::vector<HDL_PORT>& ports) {
  auto width_of = [&](const std::string& name) {
    for (const HDL_PORT& p : ports)
      if (p.name == name) return p.width;
    return 0;
  };
  // Reads a port's value in one cycle, with bit i weighing 1 << i; a bit that is not 1 counts as
  // 0. The keys come from hdl_bit_names, since a port of width 1 has no index in its name.
  auto number = [&](const HDL_VALUES& cycle, const std::string& name) {
    HDL_PORT p{name, width_of(name), true, false};
    long v = 0;
    const std::vector<std::string> bits = hdl_bit_names(p);
    for (size_t i = 0; i < bits.size(); ++i) v |= static_cast<long>(cycle.at(bits[i]) == SIM_1) << i;
    return v;
  };
  const long wa = width_of("data_a"), wb = width_of("data_b");
  for (HDL_VALUES& cycle : stimulus) {
    if (cycle.at("wren_a") != SIM_1 || cycle.at("wren_b") != SIM_1) continue;
    // Addresses count words of each port's own width, so they are turned into bit positions first.
    // With widths 2 and 4, address_a = 3 covers bits 6 to 7 and address_b = 1 bits 4 to 7: 6 < 8
    // and 4 < 8, so port B's write is dropped. With address_a = 4, port A starts at bit 8, past
    // the end of B's word, and both writes stay.
    const long a = number(cycle, "address_a") * wa, b = number(cycle, "address_b") * wb;
    if (a < b + wb && b < a + wa) cycle["wren_b"] = SIM_0;
  }
}

// The inputs that vary in the plain dual-port cases; plus() extends a copy of this list for cases
// that exercise more ports.
const std::vector<std::string> kWrites = {"wren_a", "data_a", "address_a", "address_b"};

std::vector<MODEL_CASE> orvsyncram_cases() {
  const std::vector<std::pair<std::string, std::string>> dp = {
      {"OPERATION_MODE", "DUAL_PORT"}, {"WIDTH_A", "4"}, {"WIDTHAD_A", "3"}, {"NUMWORDS_A", "8"},
      {"WIDTH_B", "4"}, {"WIDTHAD_B", "3"}, {"NUMWORDS_B", "8"}, {"ADDRESS_REG_B", "CLOCK0"}};
  const std::vector<std::pair<std::string, std::string>> sp = {
      {"OPERATION_MODE", "SINGLE_PORT"}, {"WIDTH_A", "4"}, {"WIDTHAD_A", "3"}, {"NUMWORDS_A", "8"}};
  // Overrides a parameter the base already has and appends the others, so a name is not repeated
  // in the list that both models receive.
  auto with = [](std::vector<std::pair<std::string, std::string>> base,
                 std::vector<std::pair<std::string, std::string>> more) {
    for (auto& [k, v] : more) {
      bool replaced = false;
      for (auto& [bk, bv] : base)
        if (bk == k) bv = v, replaced = true;
      if (!replaced) base.emplace_back(k, v);
    }
    return base;
  };
  auto plus = [](std::vector<std::string> more) {
    std::vector<std::string> v = kWrites;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // Both ports write and read; with two clocks port B works on clock1, and the clock enables make
  // the two clocks' edges fall apart as well as together.
  const auto bidir = with(dp, {{"OPERATION_MODE", "BIDIR_DUAL_PORT"}, {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}});
  const auto two_clocks = with(bidir, {{"ADDRESS_REG_B", "CLOCK1"}, {"INDATA_REG_B", "CLOCK1"},
                                       {"WRCONTROL_WRADDRESS_REG_B", "CLOCK1"}});
  const std::vector<std::string> bidir_random = plus({"wren_b", "data_b"});
  const std::vector<std::string> two_clock_random = plus({"wren_b", "data_b", "clocken0", "clocken1"});
  // The numbers in a row are the width and address bits of port A, the same for port B, and the
  // byte enables of port A. In the mixed-width rows both ports span the same storage: 8 words of 2
  // bits and 4 words of 4 bits are 16 bits either way.
  return {
      {"bidirectional dual-port, one clock", bidir, 4, 3, 4, 3, 1, bidir_random, true},
      {"bidirectional dual-port, two clocks", two_clocks, 4, 3, 4, 3, 1, two_clock_random, true},
      {"bidirectional dual-port, two clocks, registered outputs",
       with(two_clocks, {{"OUTDATA_REG_A", "CLOCK0"}, {"OUTDATA_REG_B", "CLOCK1"}}), 4, 3, 4, 3, 1, two_clock_random,
       true},
      {"bidirectional dual-port, two clocks, mixed widths",
       with(two_clocks, {{"WIDTH_A", "2"}, {"WIDTH_B", "4"}, {"WIDTHAD_B", "2"}, {"NUMWORDS_B", "4"}}), 2, 3, 4, 2, 1,
       two_clock_random, true},
      {"dual-port old data", with(dp, {{"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}}), 4, 3, 4, 3, 1, kWrites},
      {"dual-port registered output",
       with(dp, {{"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}, {"OUTDATA_REG_B", "CLOCK0"}}), 4, 3, 4, 3, 1,
       kWrites},
      {"dual-port don't care, uninitialised", with(dp, {{"power_up_uninitialized", "true"}}), 4, 3, 4, 3, 1, kWrites},
      {"dual-port byte enables",
       with(dp, {{"WIDTH_A", "16"}, {"WIDTH_B", "16"}, {"WIDTH_BYTEENA_A", "2"}, {"BYTE_SIZE", "8"},
                 {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}}),
       16, 3, 16, 3, 2, plus({"byteena_a"})},
      {"dual-port read enable",
       with(dp, {{"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}, {"RDCONTROL_REG_B", "CLOCK0"}}), 4, 3, 4, 3, 1,
       plus({"rden_b"})},
      {"dual-port address stall", with(dp, {{"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}}), 4, 3, 4, 3, 1,
       plus({"addressstall_b"})},
      {"dual-port mixed widths",
       with(dp, {{"WIDTH_A", "2"}, {"WIDTH_B", "4"}, {"WIDTHAD_B", "2"}, {"NUMWORDS_B", "4"},
                 {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}}),
       2, 3, 4, 2, 1, kWrites},
      {"single-port new data", sp, 4, 3, 4, 3, 1, {"wren_a", "data_a", "address_a"}},
      {"single-port old data, registered output",
       with(sp, {{"READ_DURING_WRITE_MODE_PORT_A", "OLD_DATA"}, {"OUTDATA_REG_A", "CLOCK0"}}), 4, 3, 4, 3, 1,
       {"wren_a", "data_a", "address_a"}},
      {"single-port don't care", with(sp, {{"READ_DURING_WRITE_MODE_PORT_A", "DONT_CARE"}}), 4, 3, 4, 3, 1,
       {"wren_a", "data_a", "address_a"}},
      {"single-port new data with byte enables",
       with(sp, {{"WIDTH_A", "16"}, {"WIDTH_BYTEENA_A", "2"}, {"BYTE_SIZE", "8"},
                 {"READ_DURING_WRITE_MODE_PORT_A", "NEW_DATA_WITH_NBE_READ"}}),
       16, 3, 4, 3, 2, {"wren_a", "data_a", "address_a", "byteena_a"}},
  };
}

// Runs one configuration of a component through iverilog (its Verilog model) and the evaluator
// (its model), on the same random stimulus of the inputs listed as random; the others stay idle.
void expect_models_agree(int type, const std::string& top, const std::vector<HDL_PORT>& ports,
                         const std::vector<std::pair<std::string, std::string>>& parameters,
                         const std::vector<std::string>& random, const std::string& workdir,
                         bool both_write = false) {
  HDL_DESIGN d;
  d.file = std::string(TEST_SOURCE_DIR) + "/host/sim/models/" + top + ".v";
  d.top = top;
  d.ports = ports;
  // Verilog takes text parameters quoted, numbers as they are.
  for (const auto& [name, value] : parameters)
    d.parameters.emplace_back(name, value.find_first_not_of("0123456789") == std::string::npos ? value
                                                                                                : "\"" + value + "\"");
  // The circuit holds nothing but the component, and its ports carry the flattened bit names, so
  // one stimulus drives both simulations and the outputs can be compared by key.
  SIM_CIRCUIT c;
  SIM_COMPONENT_SPEC s;
  s.type = type;
  s.name = top;
  s.parameters = parameters;
  for (const HDL_PORT& p : d.ports) {
    const std::vector<std::string> bits = hdl_bit_names(p);
    for (size_t i = 0; i < bits.size(); ++i) {
      const int net = c.add_net(bits[i]);
      if (p.input) {
        c.add_input(bits[i], net, p.clock);
        s.inputs.push_back({p.name, static_cast<int>(i), SIM_REF{net}});
      } else {
        s.outputs.push_back({p.name, static_cast<int>(i), net});
        c.add_output(bits[i], SIM_REF{net});
      }
    }
  }
  std::string error;
  // A refusal ends only this function; the caller's loop goes on with the next configuration.
  auto model = sim_make_component_model(s, &error);
  ASSERT_NE(model, nullptr) << error;
  c.add_block(std::move(model));

  // Random values are drawn without regard to the list of random inputs, and the idle ones are
  // overwritten afterwards, so changing that list does not alter the values the other inputs get.
  std::vector<HDL_VALUES> stimulus = hdl_random_stimulus(d, 400, 23);
  for (HDL_VALUES& cycle : stimulus)
    for (const HDL_PORT& p : d.ports) {
      if (!p.input || p.clock || std::find(random.begin(), random.end(), p.name) != random.end()) continue;
      // An enable idles at 1, since at 0 it would shut off the clocks, reads or bytes under test;
      // writes, clears and address stalls idle at 0. The find also matches "inclocken" and
      // "outclocken", while the rfind calls with position 0 match only at the start of a name.
      const bool enable = p.name.find("clocken") != std::string::npos || p.name.rfind("rden", 0) == 0 ||
                          p.name.rfind("byteena", 0) == 0;
      for (const std::string& bit : hdl_bit_names(p)) cycle[bit] = enable ? SIM_1 : SIM_0;
    }
  // Has to come after the idle values are set and before either run, so that both runs see the
  // same final stimulus.
  if (both_write) keep_writes_apart(stimulus, ports);
  std::vector<HDL_VALUES> reference;
  ASSERT_TRUE(hdl_simulate(d, stimulus, workdir, reference, &error)) << error;
  const std::vector<HDL_VALUES> evaluated = hdl_evaluate(c, stimulus);
  // Wherever either model defines a bit, the other must agree.
  const auto diffs = hdl_differences(reference, evaluated);
  // This direction skips bits that are X in the Verilog run. diffs[0] is evaluated only when the
  // check fails, and then the list is not empty.
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs[0];
  // With the arguments swapped, a bit that the evaluator defines and the Verilog model leaves X is
  // reported too. Together the two checks demand that the same bits are X on both sides.
  const auto back = hdl_differences(evaluated, reference);
  EXPECT_TRUE(back.empty()) << back.size() << " differences, first: " << back[0];
  // Two models that give X everywhere would pass both checks, so more than half of the sampled
  // bits have to be 0 or 1.
  EXPECT_GT(hdl_known_fraction(reference), 0.5);
}

TEST(ComponentVerilogModels, OrvsyncramAgreesWithTheEvaluatorOnEveryConversionConfiguration) {
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  test_support::SCOPED_TEMP_DIR dir;
  for (const MODEL_CASE& k : orvsyncram_cases()) {
    SCOPED_TRACE(k.name);
    // The full port list is declared for each configuration, including ports its mode leaves
    // unused, which expect_models_agree holds at their idle values. clock1 is there even when the
    // configuration names only clock0.
    std::vector<HDL_PORT> ports = {{"clock0", 1, true, true}, {"clock1", 1, true, true}};
    const std::vector<std::pair<std::string, int>> inputs = {
        {"clocken0", 1}, {"clocken1", 1}, {"wren_a", 1}, {"wren_b", 1}, {"rden_a", 1}, {"rden_b", 1},
        {"data_a", k.width_a}, {"data_b", k.width_b}, {"address_a", k.widthad_a}, {"address_b", k.widthad_b},
        {"address2_a", k.widthad_a}, {"address2_b", k.widthad_b}, {"byteena_a", k.byteena_a}, {"byteena_b", 1},
        {"aclr0", 1}, {"aclr1", 1}, {"addressstall_a", 1}, {"addressstall_b", 1}};
    for (const auto& [name, width] : inputs) ports.push_back({name, width, true, false});
    ports.push_back({"q_a", k.width_a, false, false});
    ports.push_back({"q_b", k.width_b, false, false});
    expect_models_agree(2, "orvsyncram", ports, k.parameters, k.random, dir.path(), k.both_write);
  }
}

TEST(ComponentVerilogModels, OrvdpramAgreesWithTheEvaluatorOnItsRegisterChoices) {
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  test_support::SCOPED_TEMP_DIR dir;
  // The widths have to fit the parameters set in the loop: WIDTH 4 for data and q, and WIDTHAD 3
  // for the two addresses, which reach all 8 words.
  const std::vector<HDL_PORT> ports = {
      {"inclock", 1, true, true}, {"outclock", 1, true, true}, {"data", 4, true, false},
      {"rdaddress", 3, true, false}, {"wraddress", 3, true, false}, {"wren", 1, true, false},
      {"inclocken", 1, true, false}, {"outclocken", 1, true, false}, {"aclr", 1, true, false},
      {"q", 4, false, false}};
  const std::vector<std::string> writes = {"data", "rdaddress", "wraddress", "wren"};
  // Each row says which clock registers the read address and the output, if one does. clears
  // switches both clear parameters on and makes aclr random; in the other rows aclr idles at 0.
  const struct {
    const char* read_address;
    const char* out;
    bool clears;
  } table[] = {{"INCLOCK", "UNREGISTERED", false}, {"OUTCLOCK", "UNREGISTERED", false},
               {"UNREGISTERED", "UNREGISTERED", false}, {"UNREGISTERED", "OUTCLOCK", false},
               {"INCLOCK", "INCLOCK", false}, {"OUTCLOCK", "OUTCLOCK", true}, {"UNREGISTERED", "INCLOCK", true}};
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.read_address) + " / " + row.out + (row.clears ? " with clears" : ""));
    const std::vector<std::pair<std::string, std::string>> parameters = {
        {"WIDTH", "4"}, {"WIDTHAD", "3"}, {"NUMWORDS", "8"}, {"WRCONTROL_REG", "INCLOCK"},
        {"RDADDRESS_REG", row.read_address}, {"OUTDATA_REG", row.out},
        {"RDADDRESS_ACLR", row.clears ? "ON" : "OFF"}, {"OUTDATA_ACLR", row.clears ? "ON" : "OFF"}};
    std::vector<std::string> random = writes;
    // With separate random enables, a register on outclock can hold while one on inclock loads,
    // and the other way round, so a model that puts a register on the wrong clock can be told
    // apart.
    random.push_back("inclocken");
    random.push_back("outclocken");
    if (row.clears) random.push_back("aclr");
    expect_models_agree(3, "orvdpram", ports, parameters, random, dir.path());
  }
}

}  // namespace
