// DSP blocks in BLIF: ".subckt dsp_mac" with its port formals and stage parameters becomes a MAC
// atom of the host's DSP model; bad formals and parameters name the file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blif_reader.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_unified_util.h"
#include "host_record.h"

namespace {

// Both arguments are spliced into the text at fixed places. The tail continues the .subckt line,
// so it must begin with a space and hold no newline. The params follow it, each ending in its own
// newline. This keeps .subckt on the sixth line of the text, the number the error test expects.
std::string design(const std::string& subckt_tail, const std::string& params) {
  return ".model top\n.inputs clk a0 a1 b0 c\n.outputs o0 o1\n.names a0 a1 x\n11 1\n"
         ".subckt dsp_mac clk0=clk clr1=c in408_0=x in408_1=b0 out363_0=o0 out363_1=o1" +
         subckt_tail + "\n" + params + ".end\n";
}

TEST(BlifDsp, SubcktOfTheDspCellIsAMacAtomWithItsStages) {
  const auto n = BLIF_READER::read_string(
      design(" in3043_0=a0",
             ".param INPUT_CLOCK_408 1\n.param STAGE1_CLOCK 2\n.param OUTPUT_CLOCK_363 3\n.param BASIC_MODE 5\n"
             ".param CLEAR_TYPE 2\n.param CHAINOUT_ADDER 1\n"),
      "t.blif");
  // The atom is found by kind, so the name check below really tests the name given to an unnamed
  // instance: the cell name plus "_inst0".
  CDB_ATOM_NODE* m = nullptr;
  for (CDB_ATOM_NODE* a : n->nodes())
    if (a->is_mac()) m = a;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_name(), "dsp_mac_inst0");
  EXPECT_EQ(m->get_input_term_by_type(DB_CLOCK, 0)->get_source()->get_my_node()->get_name(), "clk");
  EXPECT_EQ(m->get_input_term_by_type(DB_CLR, 1)->get_source()->get_my_node()->get_name(), "c");
  // x is not an input but the output of the .names cover, so this also shows that a LUT can drive
  // a DSP port.
  EXPECT_EQ(m->get_input_term_by_type(408, 0)->get_source()->get_my_node()->get_name(), "x");
  EXPECT_EQ(m->get_input_term_by_type(408, 1)->get_source()->get_my_node()->get_name(), "b0");
  EXPECT_EQ(m->get_input_term_by_type(3043, 0)->get_source()->get_my_node()->get_name(), "a0");
  ASSERT_NE(m->get_output_term_by_type(363, 1), nullptr);
  EXPECT_TRUE(m->get_output_term_by_type(363, 1)->has_fanout());
  const CUT_MAC_UNIFIED_UTIL u;
  // The third argument picks the stage. INPUT_CLOCK_408 sets stage 0 of port 408 alone, so port
  // 3043, which has no such parameter, still reads 0. STAGE1_CLOCK sets stage 1, and stage 2, left
  // unset, reads 0.
  EXPECT_EQ(u.get_input_port_clock(m, 408, 0), 1);
  EXPECT_EQ(u.get_input_port_clock(m, 3043, 0), 0);
  EXPECT_EQ(u.get_input_port_clock(m, 408, 1), 2);
  EXPECT_EQ(u.get_input_port_clock(m, 408, 2), 0);
  EXPECT_EQ(u.get_output_port_clock(m, 363), 3);
  EXPECT_EQ(u.get_basic_mode(m), 5);
  EXPECT_EQ(u.get_clear_type(m), 2);
  EXPECT_TRUE(u.is_chainout_adder_used(m));
  EXPECT_FALSE(u.is_chainout_accum_used(m));
}

TEST(BlifDsp, BadPortsAndParametersNameFileAndLine) {
  struct CASE {
    std::string tail, params, message;
  };
  // Formals are compared by port and bit, not by spelling: "in408_00" is the same bit as the
  // "in408_0" already in the design, so it counts as bound twice.
  const std::vector<CASE> cases = {
      {" in999_0=a0", "", "cell 'dsp_mac' has no port 'in999_0'"},
      {" clk3=clk", "", "cell 'dsp_mac' has no port 'clk3'"},
      {" in408_72=a0", "", "cell 'dsp_mac' has no port 'in408_72'"},
      {" in408_00=a1", "", "port 'in408_00' is bound twice"},
      {"", ".param STAGE1_CLOCK 4\n", "bad value '4' of parameter 'STAGE1_CLOCK' (0 to 3)"},
      {"", ".param STAGE9_CLOCK 1\n", "cell 'dsp_mac' has no parameter 'STAGE9_CLOCK'"},
      {"", ".param INPUT_CLOCK_244 1\n", "cell 'dsp_mac' has no parameter 'INPUT_CLOCK_244'"},
      {"", ".param CLEAR_TYPE -1\n", "bad value '-1' of parameter 'CLEAR_TYPE' (0 to 3)"},
  };
  for (const CASE& c : cases) {
    host_record::clear();
    try {
      BLIF_READER::read_string(design(c.tail, c.params), "t.blif");
      ADD_FAILURE() << c.message << ": no error";
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.file(), "t.blif");
      EXPECT_EQ(e.line(), 6) << c.message;  // the .subckt line
      EXPECT_EQ(e.text(), c.message);
    }
  }
}

}  // namespace
