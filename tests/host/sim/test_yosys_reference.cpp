// The evaluator as referee: the external memory designs go through yosys into the gate netlist
// (RAM gates, and register arrays after memory mapping), and the evaluator's outputs match
// iverilog's on the same random stimulus.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>

#include "fio_file_system.h"
#include "hdl_reference.h"
#include "sim_from_sgate.h"
#include "test_support.h"
#include "yosys_json_reader.h"

namespace {

bool yosys_available() { return std::system("command -v yosys >/dev/null 2>&1") == 0; }

// Runs yosys on the design with the given memory pass and writes JSON; false with the log.
bool yosys_to_json(const HDL_DESIGN& d, const std::string& memory_pass, const std::string& json, std::string* error) {
  std::string script = "read_verilog -sv " + d.file + "; ";  // paths without blanks or quotes
  for (const auto& [name, value] : d.parameters) script += "chparam -set " + name + " " + value + " " + d.top + "; ";
  script += "hierarchy -top " + d.top + "; proc; opt; " + memory_pass + "; opt_clean; write_json " + json;
  const std::string log = json + ".log";
  std::string cmd = "yosys -q -p \"" + script + "\" >'" + log + "' 2>&1";
  if (std::system(cmd.c_str()) == 0) return true;
  if (error) *error = "yosys failed: " + test_support::read_file(log);
  return false;
}

struct FLOW {
  size_t design;  // index into hdl_memory_designs()
  bool mapped;    // memories mapped to registers by yosys ("memory"), else kept ("memory -nomap")
};

void PrintTo(const FLOW& f, std::ostream* os) { *os << "design " << f.design << (f.mapped ? " mapped" : " RAM gates"); }

std::vector<FLOW> flows() {
  std::vector<FLOW> v;
  for (size_t i = 0; i < hdl_memory_designs().size(); ++i)
    for (bool mapped : {false, true}) v.push_back({i, mapped});
  return v;
}

class YosysReference : public testing::TestWithParam<FLOW> {};

TEST_P(YosysReference, EvaluatorAgreesWithIverilogOnTheYosysNetlist) {
  SKIP_WITHOUT_EXTERNAL();
  if (!hdl_simulator_available() || !yosys_available()) GTEST_SKIP() << "iverilog or yosys not installed";
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  HDL_MEMORY_DESIGN m = hdl_memory_designs()[GetParam().design];
  const std::string pass = GetParam().mapped ? "memory" : "memory -nomap";
  const bool has_memory = m.design.file != "shifter.v";
  m.design.file = test_support::external_file("yosys-memories/" + m.design.file);
  const std::string json = dir.path() + "/design.json";
  std::string error;
  ASSERT_TRUE(yosys_to_json(m.design, pass, json, &error)) << error;
  YOSYS_JSON_READ_OPTIONS options;
  options.mif_dir = dir.path();
  YOSYS_JSON_DESIGN design;
  ASSERT_TRUE(yosys_json_read(json, options, &design, &error)) << error;
  // Without memory mapping the memories arrive as RAM gates, with it as registers.
  int ram_gates = 0;
  for (const CDB_SGATE_NODE* n : design.netlist->get_nodes())
    ram_gates += n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
  EXPECT_EQ(ram_gates > 0, has_memory && pass == "memory -nomap") << ram_gates << " RAM gates";
  auto circuit = sim_translate_netlist(*design.netlist, &error);
  ASSERT_NE(circuit, nullptr) << error;
  auto stimulus = hdl_random_stimulus(m.design, 300, 23, m.limits);
  std::vector<HDL_VALUES> reference;
  ASSERT_TRUE(hdl_simulate(m.design, stimulus, dir.path(), reference, &error)) << error;
  auto diffs = hdl_differences(reference, hdl_evaluate(*circuit, stimulus));
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs[0];
  EXPECT_GT(hdl_known_fraction(reference), 0.5);
}

INSTANTIATE_TEST_SUITE_P(MemoryDesigns, YosysReference, testing::ValuesIn(flows()),
                         [](const testing::TestParamInfo<FLOW>& info) {
                           const HDL_DESIGN d = hdl_memory_designs()[info.param.design].design;
                           std::string name = d.file.substr(0, d.file.find('.')) + "_" + d.top +
                                              (info.param.mapped ? "_mapped" : "_ram_gates");
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
