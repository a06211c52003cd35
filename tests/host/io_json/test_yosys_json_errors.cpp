/*
 * Checks how Yosys JSON netlists are turned into sgate netlists, and how bad ones are refused. The
 * helpers build a small module as a JSON object, a test adds or changes cells, and the dumped text
 * goes to the reader through a file or directly. A successful read fills the design with a netlist
 * and writes a MIF file for each memory that has initial content. A failed read returns false with
 * an error text and must leave neither a netlist nor a MIF file behind. Net numbers tie the parts
 * together: cells that share a number are connected, and strings such as "0" and "1" in a
 * connection are constants.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "mif_file.h"
#include "test_support.h"
#include "yosys_json_reader.h"

namespace {

using json = nlohmann::json;

// Yosys writes parameters as strings of binary digits with the highest bit first, so bits32(2) is
// thirty zeros followed by "10". Bits in a connection run the other way, lowest first.
std::string bits32(long v) {
  std::string s;
  for (int i = 31; i >= 0; --i) s.push_back(((v >> i) & 1) ? '1' : '0');
  return s;
}

// A module with input a (2 bits, nets 2-3), input clk (net 4) and output y (net 10), and the cells
// given.
json module_with(const json& cells) {
  // The module is named top, which is where the "top_" prefix of the MIF names below comes from.
  // Cells added by a test must take inner nets from numbers not used here, such as 11 and up.
  json m;
  m["ports"] = {{"a", {{"direction", "input"}, {"bits", {2, 3}}}},
                {"clk", {{"direction", "input"}, {"bits", {4}}}},
                {"y", {{"direction", "output"}, {"bits", {10}}}}};
  m["cells"] = cells;
  // An explicit empty object, because empty braces would make a JSON null.
  m["netnames"] = json::object();
  return json{{"modules", {{"top", m}}}};
}

json cell(const std::string& type, const json& params, const json& conns) {
  return json{{"type", type}, {"parameters", params}, {"connections", conns}};
}

// A ROM with initial content, so a successful read would write a MIF file.
json rom_cell() {
  // It reads at a on clk and drives net 10, the output y, so a second copy in one module needs
  // another data net. The write connections are explicit empty arrays, since empty braces would
  // give null, and their length matches the zero write ports.
  return cell("$mem_v2",
              {{"ABITS", bits32(2)}, {"WIDTH", bits32(1)}, {"SIZE", bits32(4)}, {"OFFSET", bits32(0)},
               {"MEMID", "\\rom"}, {"INIT", "1010"}, {"RD_PORTS", bits32(1)}, {"WR_PORTS", bits32(0)},
               {"RD_CLK_ENABLE", "1"}, {"RD_CLK_POLARITY", "1"}, {"RD_TRANSPARENCY_MASK", "0"},
               {"RD_COLLISION_X_MASK", "0"}, {"RD_WIDE_CONTINUATION", "0"}, {"RD_CE_OVER_SRST", "0"},
               {"RD_ARST_VALUE", "x"}, {"RD_SRST_VALUE", "x"}, {"RD_INIT_VALUE", "x"},
               {"WR_CLK_ENABLE", "0"}, {"WR_CLK_POLARITY", "0"}, {"WR_PRIORITY_MASK", "0"},
               {"WR_WIDE_CONTINUATION", "0"}},
              {{"RD_ADDR", {2, 3}}, {"RD_DATA", {10}}, {"RD_CLK", {4}}, {"RD_EN", {"1"}}, {"RD_ARST", {"0"}},
               {"RD_SRST", {"0"}}, {"WR_ADDR", json::array()}, {"WR_DATA", json::array()},
               {"WR_EN", json::array()}, {"WR_CLK", json::array()}});
}

struct ERROR_CASE {
  const char* what;
  // A std::string, because dump() returns a temporary that a plain pointer would outlive.
  std::string text;
  const char* expected;  // part of the error text
};

TEST(YosysJsonErrors, BadInputNamesFileAndCellAndLoadsNothing) {
  // Most of the modules also hold a good ROM. Without one, the check that no MIF file was written
  // would pass even if the reader wrote files before it had looked at all the cells.
  json divide = module_with({{"rom", rom_cell()},
                             {"divider", cell("$pow", {{"A_WIDTH", bits32(1)}, {"B_WIDTH", bits32(1)}, {"Y_WIDTH", bits32(1)}},
                                              {{"A", {2}}, {"B", {3}}, {"Y", {11}}})}});
  // The JSON object keeps its cells sorted by name, so n1 claims net 11 first and n2 is the one
  // reported.
  json two_drivers = module_with({{"rom", rom_cell()},
                                  {"n1", cell("$not", {{"A_WIDTH", bits32(1)}, {"Y_WIDTH", bits32(1)}}, {{"A", {2}}, {"Y", {11}}})},
                                  {"n2", cell("$not", {{"A_WIDTH", bits32(1)}, {"Y_WIDTH", bits32(1)}}, {{"A", {3}}, {"Y", {11}}})}});
  json split_port = module_with({{"rom", rom_cell()},
                                 {"rd", cell("$memrd_v2", {{"ABITS", bits32(1)}, {"WIDTH", bits32(1)}}, {{"DATA", {11}}})}});
  // A_WIDTH says two bits but A is connected to one net.
  json narrow = module_with({{"rom", rom_cell()},
                             {"gate", cell("$and", {{"A_WIDTH", bits32(2)}, {"B_WIDTH", bits32(2)}, {"Y_WIDTH", bits32(1)}},
                                           {{"A", {2}}, {"B", {2, 3}}, {"Y", {12}}})}});
  // Each inverter reads what the other drives, nets 10 and 11, so neither has a source outside the
  // loop.
  json loop = module_with({{"n1", cell("$not", {{"A_WIDTH", bits32(1)}, {"Y_WIDTH", bits32(1)}}, {{"A", {10}}, {"Y", {11}}})},
                           {"n2", cell("$not", {{"A_WIDTH", bits32(1)}, {"Y_WIDTH", bits32(1)}}, {{"A", {11}}, {"Y", {10}}})}});
  // The width is passed as raw JSON, so that a case can give a plain number or an empty string
  // instead of binary digits.
  auto not_cell = [](const json& a_width, const json& a) {
    return cell("$not", {{"A_WIDTH", a_width}, {"Y_WIDTH", bits32(1)}}, {{"A", a}, {"Y", {11}}});
  };
  json negative_width = module_with({{"rom", rom_cell()}, {"inv", not_cell(-1, {2})}});
  json empty_width = module_with({{"rom", rom_cell()}, {"inv", not_cell("", {2})}});
  // 2147483650 is 2^31 + 2, which would turn negative if it were cut to a signed 32-bit number.
  json huge_net = module_with({{"rom", rom_cell()}, {"inv", not_cell(bits32(1), {2147483650UL})}});
  // Four write ports joined into one wide port need two address bits; the memory has one.
  json wide = rom_cell();
  // The size and content shrink together with the address, two words and two INIT digits, so that
  // the wide port is the one thing wrong.
  wide["parameters"]["ABITS"] = bits32(1);
  wide["parameters"]["SIZE"] = bits32(2);
  wide["parameters"]["INIT"] = "10";
  wide["parameters"]["WR_PORTS"] = bits32(4);
  // The last digit is port 0: it starts a port, and ports 1 to 3 continue it. Choosing among four
  // joined words takes two address bits.
  wide["parameters"]["WR_WIDE_CONTINUATION"] = "1110";
  wide["parameters"]["WR_CLK_ENABLE"] = "1111";
  wide["parameters"]["WR_CLK_POLARITY"] = "1111";
  wide["connections"]["RD_ADDR"] = {2};
  for (const char* p : {"WR_ADDR", "WR_DATA", "WR_EN"}) wide["connections"][p] = {3, 3, 3, 3};
  wide["connections"]["WR_CLK"] = {4, 4, 4, 4};
  json wide_port = module_with({{"mem", wide}});
  json shiftx_y = json::array();
  // Nets 100 to 227, one for each output bit, clear of the nets used elsewhere in the module.
  for (int i = 0; i < 128; ++i) shiftx_y.push_back(100 + i);
  // Sixteen shift bits select among 65536 positions, so full multiplexers for 128 outputs would
  // have 128 x 65536 = 2^23 inputs, twice the limit. The cell is small in the file but large once
  // expanded.
  json shiftx = module_with(
      {{"rom", rom_cell()},
       {"sel", cell("$shiftx", {{"A_SIGNED", bits32(0)}, {"B_SIGNED", bits32(0)}, {"A_WIDTH", bits32(1)}, {"B_WIDTH", bits32(16)},
                                {"Y_WIDTH", bits32(128)}},
                    {{"A", {2}}, {"B", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}}, {"Y", shiftx_y}})}});
  // The line number in the malformed case is that of the double comma, on the third line of the
  // text. The loop case expects the bare reason, without naming a cell.
  const ERROR_CASE cases[] = {
      {"negative width", negative_width.dump(2), "design.json: cell inv ($not): parameter A_WIDTH is out of range"},
      {"empty width", empty_width.dump(2), "design.json: cell inv ($not): parameter A_WIDTH is empty"},
      {"net number above 2^31", huge_net.dump(2), "design.json: cell inv ($not): a net number is negative or above 2147483647"},
      {"wide port wider than its address", wide_port.dump(2),
       "design.json: cell mem ($mem_v2): a wide port of 4 ports has only 1 address bits"},
      {"wide shift multiplexers", shiftx.dump(2), "design.json: cell sel ($shiftx): shift multiplexers would need more than 2^22 inputs"},
      {"malformed JSON", "{\n  \"modules\": {\n    \"top\": [1, 2,,]\n  }\n}\n", "design.json:3: malformed JSON"},
      {"not a netlist", "[1, 2]", "design.json:1: not a Yosys JSON netlist"},
      {"unmapped cell kind", divide.dump(2), "design.json: cell divider ($pow): cell kind not mapped"},
      {"two drivers", two_drivers.dump(2), "design.json: cell n2 ($not): net 11 has more than one driver (also n1)"},
      {"memory port cell", split_port.dump(2), "design.json: cell rd ($memrd_v2): missing parameter MEMID"},
      {"width mismatch", narrow.dump(2), "design.json: cell gate ($and): width mismatch on A"},
      {"inversion loop", loop.dump(2), "combinational loop"},
  };
  for (const ERROR_CASE& c : cases) {
    test_support::SCOPED_TEMP_DIR dir;
    test_support::write_file("design.json", c.text);
    // The design is new for each case, so anything found in it after the failure was put there by
    // this read.
    YOSYS_JSON_DESIGN design;
    std::string error;
    EXPECT_FALSE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(design.netlist, nullptr) << c.what;
    EXPECT_TRUE(design.mif_files.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists("top_rom.mif")) << c.what << ": a MIF of a failed read was written";
  }
}

// The reader must follow a chain of 100000 buffers from y back to a. One nested call for each
// buffer could exhaust the stack, so a rewrite of that step has to stay iterative.
TEST(YosysJsonReader, LongBufferChainIsResolvedWithoutRecursion) {
  json cells = json::object();
  const int length = 100000;
  // b0 reads net 2 and drives 100, b1 reads 100 and drives 101, and so on until b99999 reads
  // 100098 and drives net 10. The cells are stored sorted by name (b0, b1, b10, ...), so the
  // reader does not meet them in chain order.
  for (int i = 0; i < length; ++i)
    cells["b" + std::to_string(i)] =
        cell("$_BUF_", json::object(), {{"A", {i == 0 ? 2 : 100 + i - 1}}, {"Y", {i == length - 1 ? 10 : 100 + i}}});
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("design.json", module_with(cells).dump());
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  ASSERT_NE(design.netlist, nullptr);
}

TEST(YosysJsonReader, RomBecomesRamGateWithMifFile) {
  test_support::SCOPED_TEMP_DIR dir;
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read_text(module_with({{"rom", rom_cell()}}).dump(), "rom.json", YOSYS_JSON_READ_OPTIONS(),
                                   &design, &error))
      << error;
  ASSERT_EQ(design.mif_files.size(), 1u);
  const CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
  // The base class pointer is cast only after the type tag has been checked, and a null result
  // afterwards means that no RAM gate was made.
  for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) ram = static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(n);
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->get_read_address_width_a(), 2);
  EXPECT_EQ(ram->get_read_data_width_a(), 1);
  ASSERT_NE(ram->get_mif_file(), nullptr);
  EXPECT_STREQ(ram->get_mif_file(), "top_rom.mif");
  EXPECT_TRUE(ram->get_iterm_by_type(DB_IN_WE_A, 0)->is_gnd());
  // A never-written memory is read combinationally into its output register, on the read clock.
  EXPECT_FALSE(ram->get_iterm_by_type(DB_IN_RCLK_A, 0)->has_source());
  const CDB_SGATE_OTERM* q = ram->get_oterm_by_type(DB_OUT_DATAOUT, 0);
  // The register must be the only reader of the RAM output; otherwise something would see the word
  // before the clock edge.
  ASSERT_EQ(q->get_fanout_count(), 1);
  const CDB_SGATE_NODE* reg = q->get_fanout(0)->get_my_node();
  ASSERT_EQ(reg->get_sgate_type(), CDB_SGATE_DFF_ENUM);
  EXPECT_TRUE(reg->get_ordered_input_term(1)->has_source());
  // INIT "1010" holds word 0 in its last character: words 0..3 are 0, 1, 0, 1.
  MIF_CONTENT content;
  // The file is read back with the shape of the memory, four words of one bit.
  ASSERT_TRUE(MIF_FILE::read("top_rom.mif", 4, 1, content));
  EXPECT_EQ(content.get_word(0), 0u);
  EXPECT_EQ(content.get_word(1), 1u);
  EXPECT_EQ(content.get_word(2), 0u);
  EXPECT_EQ(content.get_word(3), 1u);
}

// Two write ports on one clock: the one of higher priority goes on port B, which wins a same-edge
// write to one word.
TEST(YosysJsonReader, WritePortOfHigherPriorityGoesOnPortB) {
  struct CASE {
    const char* mask;  // WR_PRIORITY_MASK, bit i * 2 + j: port i outranks port j
    // Each mask has one bit set, counted from its last digit. "0100" sets bit 2 = 1 * 2 + 0, so
    // port 1 outranks port 0 and d1 goes on B. "0010" sets bit 1 = 0 * 2 + 1, so d0 does. Testing
    // both ways rules out a fixed assignment.
    const char* on_b;  // the input whose data port B writes
  } cases[] = {{"0100", "d1"}, {"0010", "d0"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.mask);
    json m;
    m["ports"] = {{"a", {{"direction", "input"}, {"bits", {2, 3}}}},   {"clk", {{"direction", "input"}, {"bits", {4}}}},
                  {"d0", {{"direction", "input"}, {"bits", {5}}}},     {"d1", {{"direction", "input"}, {"bits", {6}}}},
                  {"y", {{"direction", "output"}, {"bits", {10}}}}};
    // Write port 0 takes its address from nets 2 and 3, port 1 from the same nets swapped. The two
    // meet at one word when both nets are equal and go to different words otherwise, so priority
    // matters and neither port is redundant.
    m["cells"] = {{"mem", cell("$mem_v2",
                               {{"ABITS", bits32(2)}, {"WIDTH", bits32(1)}, {"SIZE", bits32(4)}, {"OFFSET", bits32(0)},
                                {"MEMID", "\\mem"}, {"INIT", "xxxx"}, {"RD_PORTS", bits32(1)}, {"WR_PORTS", bits32(2)},
                                {"RD_CLK_ENABLE", "1"}, {"RD_CLK_POLARITY", "1"}, {"RD_TRANSPARENCY_MASK", "00"},
                                {"RD_COLLISION_X_MASK", "00"}, {"RD_WIDE_CONTINUATION", "0"}, {"RD_CE_OVER_SRST", "0"},
                                {"RD_ARST_VALUE", "x"}, {"RD_SRST_VALUE", "x"}, {"RD_INIT_VALUE", "x"},
                                {"WR_CLK_ENABLE", "11"}, {"WR_CLK_POLARITY", "11"}, {"WR_PRIORITY_MASK", c.mask},
                                {"WR_WIDE_CONTINUATION", "00"}},
                               {{"RD_ADDR", {2, 3}}, {"RD_DATA", {10}}, {"RD_CLK", {4}}, {"RD_EN", {"1"}},
                                {"RD_ARST", {"0"}}, {"RD_SRST", {"0"}}, {"WR_ADDR", {2, 3, 3, 2}}, {"WR_DATA", {5, 6}},
                                {"WR_EN", {"1", "1"}}, {"WR_CLK", {4, 4}}})}};
    m["netnames"] = json::object();
    YOSYS_JSON_DESIGN design;
    std::string error;
    ASSERT_TRUE(yosys_json_read_text(json{{"modules", {{"top", m}}}}.dump(), "mem.json", YOSYS_JSON_READ_OPTIONS(),
                                     &design, &error))
        << error;
    const CDB_SGATE_RAM_BASE* ram = nullptr;
    for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
      if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) ram = static_cast<const CDB_SGATE_RAM_BASE*>(n);
    ASSERT_NE(ram, nullptr);
    const CDB_SGATE_OTERM* source = ram->get_iterm_by_type(DB_IN_DATAIN_B, 0)->get_source();
    ASSERT_NE(source, nullptr);
    // The data pin is driven straight by an input of the module, so the name of the driving node
    // tells which write port was placed on B.
    EXPECT_EQ(source->get_my_node()->get_name(), c.on_b);
  }
}

TEST(YosysJsonReader, MemoriesWhoseCleanedNamesCollideGetTheirOwnMifFiles) {
  json first = rom_cell(), second = rom_cell();
  // The "$" and the "@" both become "_" in a file name, so both memories would ask for
  // top_rom_a.mif. The second one gets a number added.
  first["parameters"]["MEMID"] = "\\rom$a";
  second["parameters"]["MEMID"] = "\\rom@a";
  // The contents differ in words 2 and 3, so files that were swapped or overwritten show up below.
  second["parameters"]["INIT"] = "0110";
  // The first ROM already drives net 10, and a net may have one driver only.
  second["connections"]["RD_DATA"] = {11};
  test_support::SCOPED_TEMP_DIR dir;
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read_text(module_with({{"r1", first}, {"r2", second}}).dump(), "roms.json",
                                   YOSYS_JSON_READ_OPTIONS(), &design, &error))
      << error;
  EXPECT_EQ(design.mif_files.size(), 2u);
  // A set, so two gates that point at the same file would leave one name and fail the comparison.
  std::set<std::string> names;
  for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)
      names.insert(static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(n)->get_mif_file());
  EXPECT_EQ(names, (std::set<std::string>{"top_rom_a.mif", "top_rom_a_2.mif"}));
  // Each file holds its own memory's content (word 0 is the last INIT character).
  const std::pair<const char*, std::vector<unsigned>> expected[] = {{"top_rom_a.mif", {0, 1, 0, 1}},
                                                                    {"top_rom_a_2.mif", {0, 1, 1, 0}}};
  for (const auto& [file, words] : expected) {
    MIF_CONTENT content;
    ASSERT_TRUE(MIF_FILE::read(file, 4, 1, content)) << file;
    for (int a = 0; a < 4; ++a) EXPECT_EQ(content.get_word(a), words[a]) << file << " word " << a;
  }
}

// Four comparisons of the same two bits with the constants 0 to 3 cover each value of a, and the
// reader folds them into a single decoder gate.
TEST(YosysJsonReader, FullDecodeBecomesAddressDecoder) {
  json cells = json::object();
  for (int v = 0; v < 4; ++v) {
    // The lowest bit comes first, as in a connection: v = 1 gives "10", so net 2 is compared with
    // 1 and net 3 with 0.
    std::string b = {v & 1 ? '1' : '0', v & 2 ? '1' : '0'};
    cells["eq" + std::to_string(v)] =
        cell("$eq", {{"A_WIDTH", bits32(2)}, {"B_WIDTH", bits32(2)}, {"Y_WIDTH", bits32(1)}},
             {{"A", {2, 3}}, {"B", {std::string(1, b[0]), std::string(1, b[1])}}, {"Y", {20 + v}}});
  }
  // Just the matches for 1 and 2, nets 21 and 22, are read. Outputs 0 and 3 stay unloaded, yet the
  // decoder is still four wide.
  cells["or"] = cell("$reduce_or", {{"A_WIDTH", bits32(2)}, {"Y_WIDTH", bits32(1)}}, {{"A", {21, 22}}, {"Y", {10}}});
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read_text(module_with(cells).dump(), "dec.json", YOSYS_JSON_READ_OPTIONS(), &design, &error))
      << error;
  int decoders = 0;
  for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
        static_cast<CDB_SGATE_OPERATOR*>(n)->get_oper_type() == CDB_OPER_DECODER) {
      ++decoders;
      auto* op = static_cast<CDB_SGATE_OPERATOR*>(n);
      EXPECT_EQ(op->get_port(CDB_OPER_PORT_SELECT)->get_width(), 2);
      EXPECT_EQ(op->get_port(CDB_OPER_PORT_OUTPUT)->get_width(), 4);
      // Outputs 1 and 2 feed the OR.
      EXPECT_TRUE(op->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(1)->has_fanout());
      EXPECT_TRUE(op->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(2)->has_fanout());
      EXPECT_FALSE(op->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(0)->has_fanout());
    }
  // The port checks run inside the loop, so without this count the test would pass when no decoder
  // was made at all.
  EXPECT_EQ(decoders, 1);
}

}  // namespace

namespace {

TEST(YosysJsonReader, RegistersMapWithControlsPowerUpNameAndLocation) {
  // One two-bit cell has to become two one-bit registers. ARST_VALUE "10" has its highest bit
  // first, so bit 0 resets to 0 and bit 1 to 1, and the asynchronous reset reaches a different
  // slot in each register.
  json c = cell("$adffe",
                {{"WIDTH", bits32(2)}, {"CLK_POLARITY", "0"}, {"EN_POLARITY", "1"}, {"ARST_POLARITY", "1"},
                 {"ARST_VALUE", "10"}},
                {{"CLK", {4}}, {"EN", {2}}, {"ARST", {3}}, {"D", {2, 3}}, {"Q", {30, 31}}});
  // Yosys joins several source positions with "|". The first one is kept, and of its range
  // 12.3-14.8 just the starting line, 12.
  c["attributes"] = {{"src", "rtl/counter.v:12.3-14.8|rtl/top.v:3.1-3.9"}};
  json m = module_with({{"$procdff$1", c}});
  // The registers are named after the net they drive, count, and not after the generated cell
  // name. The power-up value also comes from this net, not from the cell.
  m["modules"]["top"]["netnames"] = {{"count", {{"hide_name", 0}, {"bits", {30, 31}}, {"attributes", {{"init", "01"}}}}}};
  // Moving y to net 31 leaves bit 0 without a reader, which the sweep at the end relies on.
  m["modules"]["top"]["ports"]["y"]["bits"] = {31};
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read_text(m.dump(), "regs.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  std::vector<CDB_SGATE_DFF*> regs;
  for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM) regs.push_back(static_cast<CDB_SGATE_DFF*>(n));
  // The checks below index by bit, so they also rely on the registers appearing in the netlist
  // lowest bit first.
  ASSERT_EQ(regs.size(), 2u);
  // Bit 0 resets to 0 (clear), bit 1 to 1 (preset); the clock is read inverted (falling edge).
  EXPECT_TRUE(regs[0]->get_slot(2)->has_source());
  // The control a register does not use is tied to ground, that is, held inactive.
  EXPECT_TRUE(regs[0]->get_slot(3)->is_gnd());
  EXPECT_TRUE(regs[1]->get_slot(3)->has_source());
  EXPECT_TRUE(regs[1]->get_slot(2)->is_gnd());
  EXPECT_TRUE(regs[0]->get_slot(1)->is_inverted());
  EXPECT_TRUE(regs[0]->get_slot(4)->has_source());
  EXPECT_TRUE(regs[0]->get_slot(5)->is_vcc());
  // "init" is MSB first: bit 0 powers up 1, bit 1 powers up 0.
  EXPECT_TRUE(regs[0]->power_up_value());
  EXPECT_FALSE(regs[1]->power_up_value());
  EXPECT_EQ(regs[1]->get_power_up() & 0x4, 0x4);
  EXPECT_EQ(regs[1]->get_string_hpath(), "top|count[1]");
  ASSERT_NE(regs[1]->get_instance_name()->get_location(), nullptr);
  EXPECT_EQ(regs[1]->get_instance_name()->get_location()->get_file(), "rtl/counter.v");
  EXPECT_EQ(regs[1]->get_instance_name()->get_location()->get_line(), 12);
  // The unloaded bit 0 stays: sweep is the caller's choice.
  EXPECT_EQ(design.netlist->sweep(false), 1);
}

}  // namespace
