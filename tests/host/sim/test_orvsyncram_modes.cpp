// Directed cycles of the orvsyncram model: same-port read during write with byte enables, the
// output register and its clear.
#include <gtest/gtest.h>

#include "fio_file_system.h"
#include "mif_file.h"
#include "sim_component_models.h"
#include "test_support.h"

namespace {

struct SINGLE_PORT {
  SIM_CIRCUIT c;
  std::vector<int> addr, data, be;
  int we = -1, clr = -1;

  SINGLE_PORT(const std::string& rdw, const std::string& outreg) {
    int clk = c.add_net("clk");
    c.add_input("clk", clk, true);
    auto bus = [&](const std::string& n, int w) {
      std::vector<int> v;
      for (int i = 0; i < w; ++i) {
        v.push_back(c.add_net());
        c.add_input(n + std::to_string(i), v.back());
      }
      return v;
    };
    addr = bus("a", 2);
    data = bus("d", 8);
    be = bus("be", 2);
    we = bus("we", 1)[0];
    clr = bus("clr", 1)[0];
    SIM_COMPONENT_SPEC s;
    s.type = 2;
    s.name = "sp";
    s.parameters = {{"OPERATION_MODE", "SINGLE_PORT"}, {"WIDTH_A", "8"},      {"WIDTHAD_A", "2"},
                    {"WIDTH_BYTEENA_A", "2"},        {"BYTE_SIZE", "4"},    {"READ_DURING_WRITE_MODE_PORT_A", rdw},
                    {"OUTDATA_REG_A", outreg},       {"OUTDATA_ACLR_A", "CLEAR0"}};
    auto pin = [&](const std::string& port, const std::vector<int>& nets) {
      for (size_t i = 0; i < nets.size(); ++i) s.inputs.push_back({port, static_cast<int>(i), SIM_REF{nets[i]}});
    };
    pin("clock0", {clk});
    pin("address_a", addr);
    pin("data_a", data);
    pin("byteena_a", be);
    pin("wren_a", {we});
    pin("aclr0", {clr});
    for (int i = 0; i < 8; ++i) {
      s.outputs.push_back({"q_a", i, c.add_net()});
      c.add_output("q" + std::to_string(i), SIM_REF{s.outputs.back().net});
    }
    std::string error;
    auto block = sim_make_component_model(s, &error);
    EXPECT_NE(block, nullptr) << error;
    c.add_block(std::move(block));
    c.reset();
  }

  // Applies one cycle's inputs (port order: clk, a0-1, d0-7, be0-1, we, clr) and returns q as text,
  // bit 7 first, X for unknown.
  std::string cycle(int a, int d, int be_bits, int write, int clear) {
    size_t i = 1;
    for (int k = 0; k < 2; ++k) c.set_input(i++, (a >> k) & 1);
    for (int k = 0; k < 8; ++k) c.set_input(i++, (d >> k) & 1);
    for (int k = 0; k < 2; ++k) c.set_input(i++, (be_bits >> k) & 1);
    c.set_input(i++, write);
    c.set_input(i++, clear);
    std::vector<uint8_t> q = c.cycle();
    std::string s;
    for (int k = 7; k >= 0; --k) s += q[k] == SIM_X ? 'X' : static_cast<char>('0' + q[k]);
    return s;
  }
};

TEST(OrvsyncramModes, SamePortReadDuringWriteWithByteEnables) {
  struct CASE {
    const char* rdw;
    const char* after_full_write;     // q after writing 0xAB to an empty word
    const char* after_partial_write;  // q after writing only the low nibble of that word with 0xCD
  } cases[] = {{"NEW_DATA_NO_NBE_READ", "10101011", "XXXX1101"},
               {"NEW_DATA_WITH_NBE_READ", "10101011", "10101101"},
               {"OLD_DATA", "00000000", "10101011"},
               {"DONT_CARE", "XXXXXXXX", "1010XXXX"}};
  for (const CASE& k : cases) {
    SINGLE_PORT r(k.rdw, "UNREGISTERED");
    EXPECT_EQ(r.cycle(1, 0xAB, 3, 1, 0), "00000000") << k.rdw;  // output latch powers up 0
    EXPECT_EQ(r.cycle(1, 0xCD, 1, 1, 0), k.after_full_write) << k.rdw;
    EXPECT_EQ(r.cycle(1, 0, 3, 0, 0), k.after_partial_write) << k.rdw;
    EXPECT_EQ(r.cycle(2, 0, 3, 0, 0), "10101101") << k.rdw;  // plain read of word 1
    EXPECT_EQ(r.cycle(2, 0, 3, 0, 0), "00000000") << k.rdw;  // word 2 was never written
  }
}

TEST(OrvsyncramModes, OutputRegisterAddsACycleAndClearsAtOnce) {
  SINGLE_PORT r("NEW_DATA_WITH_NBE_READ", "CLOCK0");
  EXPECT_EQ(r.cycle(0, 0x5A, 3, 1, 0), "00000000");
  EXPECT_EQ(r.cycle(0, 0, 3, 0, 0), "00000000");  // the latch holds 0x5A, the register not yet
  EXPECT_EQ(r.cycle(0, 0, 3, 0, 0), "01011010");
  EXPECT_EQ(r.cycle(0, 0, 3, 0, 1), "00000000");  // clear acts within the cycle
  EXPECT_EQ(r.cycle(0, 0, 3, 0, 0), "00000000");  // cleared through the edge
  EXPECT_EQ(r.cycle(0, 0, 3, 0, 0), "01011010");
}

// An orvsyncram with the listed parameters whose input buses are primary inputs (in the order
// given) and whose q_a and q_b are outputs; a cycle takes one integer per bus and returns q_a and
// q_b as text, high bit first.
struct MODEL {
  SIM_CIRCUIT c;
  std::vector<std::pair<std::string, int>> buses;
  std::vector<int> qa, qb;

  MODEL(const std::vector<std::pair<std::string, std::string>>& params, std::vector<std::pair<std::string, int>> in,
        int width_a, int width_b)
      : buses(std::move(in)) {
    int clk = c.add_net("clk");
    c.add_input("clk", clk, true);
    SIM_COMPONENT_SPEC s;
    s.type = 7;
    s.name = "m";
    s.parameters = params;
    s.inputs.push_back({"clock0", 0, SIM_REF{clk}});
    for (const auto& [port, width] : buses)
      for (int i = 0; i < width; ++i) {
        int n = c.add_net();
        c.add_input(port + std::to_string(i), n);
        s.inputs.push_back({port, i, SIM_REF{n}});
      }
    for (int i = 0; i < width_a; ++i) {
      qa.push_back(c.add_net());
      s.outputs.push_back({"q_a", i, qa.back()});
      c.add_output("qa" + std::to_string(i), SIM_REF{qa.back()});
    }
    for (int i = 0; i < width_b; ++i) {
      qb.push_back(c.add_net());
      s.outputs.push_back({"q_b", i, qb.back()});
      c.add_output("qb" + std::to_string(i), SIM_REF{qb.back()});
    }
    std::string error;
    auto block = sim_make_component_model(s, &error);
    EXPECT_NE(block, nullptr) << error;
    if (block) c.add_block(std::move(block));
    c.reset();
  }

  std::pair<std::string, std::string> cycle(const std::vector<int>& values) {
    size_t pin = 1;
    for (size_t k = 0; k < buses.size(); ++k)
      for (int i = 0; i < buses[k].second; ++i) c.set_input(pin++, (values[k] >> i) & 1);
    std::vector<uint8_t> q = c.cycle();
    auto text = [&](size_t from, size_t n) {
      std::string t;
      for (size_t i = n; i-- > 0;) t += q[from + i] == SIM_X ? 'X' : static_cast<char>('0' + q[from + i]);
      return t;
    };
    return {text(0, qa.size()), text(qa.size(), qb.size())};
  }
};

TEST(OrvsyncramModes, TrueDualPortSamePortNewDataMixedPortOldData) {
  MODEL m({{"OPERATION_MODE", "BIDIR_DUAL_PORT"}, {"WIDTH_A", "4"}, {"WIDTHAD_A", "2"}, {"WIDTH_B", "4"},
           {"WIDTHAD_B", "2"}, {"ADDRESS_REG_B", "CLOCK0"}, {"READ_DURING_WRITE_MODE_PORT_A", "NEW_DATA_WITH_NBE_READ"},
           {"READ_DURING_WRITE_MODE_PORT_B", "NEW_DATA_WITH_NBE_READ"}, {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}},
          {{"address_a", 2}, {"data_a", 4}, {"wren_a", 1}, {"address_b", 2}, {"data_b", 4}, {"wren_b", 1}}, 4, 4);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(m.cycle({1, 0x5, 1, 2, 0xA, 1}), P("0000", "0000"));
  EXPECT_EQ(m.cycle({2, 0, 0, 2, 0x3, 1}), P("0101", "1010"));  // each port read its own new word
  EXPECT_EQ(m.cycle({3, 0xF, 1, 3, 0, 0}), P("1010", "0011"));  // A read word 2 as B overwrote it: old
  EXPECT_EQ(m.cycle({3, 0, 0, 3, 0, 0}), P("1111", "0000"));    // B read word 3 as A wrote it: old
  EXPECT_EQ(m.cycle({3, 0, 0, 3, 0, 0}), P("1111", "1111"));
}

TEST(OrvsyncramModes, RomModeReadsItsInitFileThroughTheOutputRegister) {
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  MIF_CONTENT content(4, 3);
  for (unsigned a = 0; a < 4; ++a) content.set_word(a, 7 - a);
  ASSERT_TRUE(MIF_FILE::write(dir.path() + "/r.mif", content));
  MODEL m({{"OPERATION_MODE", "ROM"}, {"WIDTH_A", "3"}, {"WIDTHAD_A", "2"}, {"NUMWORDS_A", "4"},
           {"OUTDATA_REG_A", "CLOCK0"}, {"INIT_FILE", "r.mif"}},
          {{"address_a", 2}, {"wren_a", 1}, {"data_a", 3}}, 3, 0);
  EXPECT_EQ(m.cycle({2, 1, 0}).first, "000");
  EXPECT_EQ(m.cycle({0, 1, 0}).first, "000");
  EXPECT_EQ(m.cycle({0, 1, 0}).first, "101");  // word 2, two edges later; the write enable is ignored
  EXPECT_EQ(m.cycle({0, 0, 0}).first, "111");
}

}  // namespace
