// RAMs recognised from register arrays read through multiplexers: which arrays become one RAM
// candidate of which geometry, which are left alone, and that every multiplexer taken into a RAM is
// examined once.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basex_elaborate_info.h"
#include "cdb_sgate_component.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "host_record.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "msg_debug.h"
#include "rtl_family_info.h"
#include "sfv_hint_managers.h"
#include "sgate_test_builder.h"

namespace {

enum CHANGE { NONE, OTHER_DATA_SOURCE, OTHER_WRITE_ENABLE, SELECT_BITS_SWAPPED, LOGIC_RAMSTYLE };

struct ARRAY_CASE {
  const char* name;
  CHANGE change;
  int family;
  std::vector<int> widths;  // of the candidates, in creation order
};

void PrintTo(const ARRAY_CASE& c, std::ostream* os) { *os << c.name; }

// A 4-word by 8-bit register array written through an AND-enable decoder and read by eight 4:1
// multiplexers on one 2-bit address, each behind an output register.
struct ARRAY {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_REGISTER_RAM ram;
  explicit ARRAY(CHANGE change) {
    const std::vector<SGATE_SIG> waddr = b.input_bus("wa", 2), raddr = b.input_bus("ra", 2), data = b.input_bus("d", 8);
    const SGATE_SIG clk = b.input("clk"), we = b.input("we");
    ram = b.register_ram("mem", waddr, raddr, data, we, clk, true);
    CDB_SGATE_DFF* reg = ram.words[3][5];
    if (change == OTHER_DATA_SOURCE) sgate_connect(reg->get_slot(0), b.input("other"));
    if (change == OTHER_WRITE_ENABLE) {
      CDB_SGATE_OTERM* decoder_out = ram.decoder->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(3);
      sgate_connect(reg->get_slot(4), b.and2(decoder_out, b.input("we2")));
    }
    if (change == SELECT_BITS_SWAPPED) {
      CDB_SGATE_OPER_PORT_ENTRY* select = ram.read_muxes[7]->get_port(CDB_OPER_PORT_SELECT);
      sgate_connect(select->get_iterm(0), raddr[1]);
      sgate_connect(select->get_iterm(1), raddr[0]);
    }
    if (change == LOGIC_RAMSTYLE)
      for (int bit = 0; bit < 8; ++bit) {
        ram.read_muxes[bit]->set_instance_name(b.name("mem_read"));
        hdb_set_option(ram.read_muxes[bit]->get_instance_name(), HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_LOGIC);
      }
    for (int bit = 0; bit < 8; ++bit) b.output("q" + std::to_string(bit), b.dff(ram.q[bit], clk));
  }
};

int count_lines(const std::string& prefix) {
  int n = 0;
  for (const auto& l : host_record::debug_lines("INFER")) n += l.text.rfind(prefix, 0) == 0;
  return n;
}

// RAM inference over the array, with the context its candidates keep until they are converted: with
// a candidate vector the candidates collect there, without one each is converted at once.
struct INFER_RUN {
  RTL_FAMILY_INFO family;
  CMP_FACADE facade;
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::unique_ptr<OPT_RAM_AI> ai{infer_create_ram_inferencer()};
  INFER_RUN(ARRAY& a, int family_number, std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates)
      : family(family_number), facade(family_number) {
    if (candidates != nullptr) ai->set_vec_of_block_ram_candidates(candidates);
    ai->infer_ram_blocks(&elab, &a.netlist, &facade, a.netlist.get_hierarchy(), &family, &messages, false);
  }
  ~INFER_RUN() { msg_post_and_delete_list(messages); }
};

class RamMuxRecognition : public ::testing::TestWithParam<ARRAY_CASE> {};

TEST_P(RamMuxRecognition, RegisterArrayBecomesOneCandidateOrIsLeftAlone) {
  const ARRAY_CASE& c = GetParam();
  cfg_set_value("opt_ram_verbose", "on");
  MSG_D::set_channel_level("INFER", 3);
  ARRAY a(c.change);
  const int nodes = a.netlist.get_node_count();
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  const INFER_RUN run(a, c.family, &candidates);
  std::vector<int> widths;
  for (OPT_RAM_BLOCK_CANDIDATE* cand : candidates) {
    widths.push_back(cand->get_read_data_width());
    EXPECT_EQ(cand->get_ram_read_depth(), 4);
  }
  EXPECT_EQ(widths, c.widths);
  EXPECT_EQ(a.netlist.get_node_count(), nodes);
  // The multiplexers taken into a candidate are not examined on their own.
  const int examined = count_lines("___Checking whether MUX OP");
  if (c.change == LOGIC_RAMSTYLE) {
    EXPECT_EQ(examined, 0);
  }
  if (c.change != NONE && c.change != LOGIC_RAMSTYLE) {
    EXPECT_EQ(examined, 2);
  } else if (!c.widths.empty()) {
    EXPECT_EQ(examined, 1);
  }
  EXPECT_TRUE(host_record::internal_errors().empty());
  for (OPT_RAM_BLOCK_CANDIDATE* cand : candidates) delete cand;
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, RamMuxRecognition,
    ::testing::Values(ARRAY_CASE{"EightBitsOnOneAddress", NONE, 45, {8}},
                      // Bit 5, whose word 3 is written otherwise, stays out and is no RAM on its own.
                      ARRAY_CASE{"OtherDataSourceInOneWord", OTHER_DATA_SOURCE, 45, {7}},
                      ARRAY_CASE{"OtherWriteEnableInOneWord", OTHER_WRITE_ENABLE, 45, {7}},
                      // The multiplexer reading the words in another order is a RAM of its own.
                      ARRAY_CASE{"SwappedSelectBitsStayOutOfTheRam", SELECT_BITS_SWAPPED, 45, {7, 1}},
                      ARRAY_CASE{"LogicRamstyleIsNotExamined", LOGIC_RAMSTYLE, 45, {}},
                      ARRAY_CASE{"FamilyWithoutBlockRamRefuses", NONE, 99, {}}),
    [](const ::testing::TestParamInfo<ARRAY_CASE>& info) { return std::string(info.param.name); });

// The read multiplexer's formal-verification hint: the registers of every bit in word order and,
// once converted, the component's name, marked valid; a refused array leaves no hint behind.
TEST(RamMuxRecognitionHint, HintNamesTheComponentOrIsDropped) {
  auto* hints = SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance();
  for (const int family : {45, 99}) {
    SCOPED_TRACE(family);
    hints->reset();
    hints->set_enabled(true);
    ARRAY a(NONE);
    const INFER_RUN run(a, family, nullptr);
    const CDB_SGATE_OPERATOR* first_mux = a.ram.read_muxes[0];
    if (family == 99) {
      EXPECT_FALSE(hints->has_hint(first_mux));
      EXPECT_TRUE(hints->get_hints().empty());
      continue;
    }
    const CDB_SGATE_COMPONENT* component = nullptr;
    for (CDB_SGATE_NODE_ITERATOR it = a.netlist.get_node_iterator(); it; ++it)
      if ((*it)->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) component = static_cast<const CDB_SGATE_COMPONENT*>(*it);
    ASSERT_NE(component, nullptr);
    ASSERT_NE(component->get_instance_name(), nullptr);
    ASSERT_EQ(hints->get_hints().size(), 1u);
    const auto hint = hints->get_hint(first_mux, false);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->is_valid());
    EXPECT_EQ(hint->get_ram_name(), component->get_instance_name()->get_hierarchy_path());
    EXPECT_FALSE(hint->get_ram_name().empty());
    ASSERT_EQ(hint->get_bit_ffs().size(), 8u);
    for (int bit = 0; bit < 8; ++bit)
      for (int word = 0; word < 4; ++word) EXPECT_EQ(hint->get_bit_ffs()[bit][word], a.ram.words[word][bit]);
  }
  hints->reset();
}

// In resource-aware mode the hint learns the component's name when the candidate is converted.
TEST(RamMuxRecognitionHint, HintIsValidOnlyOnceTheCandidateIsConverted) {
  auto* hints = SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance();
  hints->reset();
  hints->set_enabled(true);
  ARRAY a(NONE);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  const INFER_RUN run(a, 45, &candidates);
  ASSERT_EQ(candidates.size(), 1u);
  const auto hint = hints->get_hint(a.ram.read_muxes[0], false);
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->is_valid());
  EXPECT_TRUE(hint->get_ram_name().empty());
  opt_convert_candidates(candidates);
  EXPECT_TRUE(hint->is_valid());
  EXPECT_FALSE(hint->get_ram_name().empty());
  hints->reset();
}

// With "opt_ram_verbose" on, inference starts with the host's statistics of the netlist it is given.
TEST(RamMuxRecognitionStatistics, VerboseInferencePrintsNetlistStatistics) {
  MSG_D::set_channel_level("SUTIL_STATS", 1);
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    host_record::clear();
    cfg_set_value("opt_ram_verbose", verbose ? "on" : "off");
    ARRAY a(NONE);
    const int gates = a.netlist.get_node_count();
    const INFER_RUN run(a, 45, nullptr);
    std::vector<std::string> lines;
    for (const auto& l : host_record::debug_lines("SUTIL_STATS")) lines.push_back(l.text);
    if (!verbose) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Netlist statistics BEFORE_INFER_RAM: " + std::to_string(gates) + " gates, ", 0), 0u)
        << lines[0];
    // 32 storage registers and 8 output registers; eight multiplexers and one decoder.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  dff: 40"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  operator 9: 8"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  operator 11: 1"), lines.end());
  }
}

}  // namespace
