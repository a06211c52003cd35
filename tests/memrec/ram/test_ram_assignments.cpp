// The RAM inferencer's reading of the exported assignments (ramstyles by target, the project-wide
// auto RAM and ROM replacement switches) and its single-hierarchy ramstyle lookup.
#include <gtest/gtest.h>

#include <memory>

#include "../expect_internal_error.h"
#include "basex_elaborate_info.h"
#include "infer_ram_inference.h"
#include "sgate_test_builder.h"

namespace {

// Exported assignments are fed to a RAM inferencer and what it keeps of them is read back: two
// replacement switches, a map of ramstyles by target, and the style it finds for a register or
// multiplexer. Each run adds to what earlier runs left in the same inferencer, so a test that
// needs a clean state makes a new one. The style lookup works only in single-hierarchy mode and
// uses the styles kept by an earlier run. `ri` is a borrowed view of the object that `ai` owns.
struct INFERENCER {
  std::unique_ptr<OPT_RAM_AI> ai{infer_create_ram_inferencer()};
  OPT_RAM_INFERENCE* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  CDB_SGATE_NETLIST netlist;
  std::list<MSG_POST*> messages;
  // The facade, hierarchy and family are null, which this path accepts, and so may `elab` be.
  void run(BASEX_ELABORATE_INFO* elab) {
    ai->infer_ram_blocks(elab, &netlist, nullptr, nullptr, nullptr, &messages, true);
  }
};

struct SWITCH_CASE {
  BASEX_EXPORTED_ASSIGNMENT assignment;
  // Expected switch values: 1 for on, 0 for off, -1 when no assignment was taken.
  int ram, rom;
};

// Option 460 sets the RAM switch and 459 the ROM switch, in upper, lower or mixed case. A row with
// either leading name filled in is not project-wide and leaves -1, as do an unknown value and
// another option number.
TEST(RamAssignments, ProjectWideReplacementSwitches) {
  const std::vector<SWITCH_CASE> table = {
      {{"", "", 460, "OFF"}, 0, -1},     {{"", "", 460, "on"}, 1, -1},
      {{"", "", 460, "Off"}, 0, -1},     {{"", "", 459, "off"}, -1, 0},
      {{"", "", 459, "ON"}, -1, 1},      {{"", "mem", 460, "off"}, -1, -1},
      {{"top", "", 460, "off"}, -1, -1}, {{"", "", 460, "maybe"}, -1, -1},
      {{"", "", 461, "off"}, -1, -1},
  };
  for (const SWITCH_CASE& c : table) {
    INFERENCER inf;
    BASEX_ELABORATE_INFO elab;
    elab.add_exported_assignment(c.assignment);
    inf.run(&elab);
    EXPECT_EQ(inf.ri->get_auto_ram_replacement(), c.ram)
        << c.assignment.option << " " << c.assignment.value;
    EXPECT_EQ(inf.ri->get_auto_rom_replacement(), c.rom)
        << c.assignment.option << " " << c.assignment.value;
  }
}

// An unknown value, an empty set and a null pointer all leave the earlier 0 in place. Ramstyles
// are keyed by target alone, so "mem_b" is taken although its first name is "top", which would
// rule out a switch.
TEST(RamAssignments, SwitchesAndRamstylesLastOverCalls) {
  INFERENCER inf;
  BASEX_ELABORATE_INFO first, second, none;
  first.add_exported_assignment({"", "", 460, "off"});
  first.add_exported_assignment({"", "mem_a", 579, "LOGIC"});
  first.add_exported_assignment({"", "mem_a", 579, "LUMTAB"});  // a later one replaces
  second.add_exported_assignment({"", "", 460, "unknown"});
  second.add_exported_assignment({"top", "mem_b", 579, "M10K"});
  inf.run(&first);
  EXPECT_EQ(inf.ri->get_ramstyles().at("mem_a"), "LUMTAB");
  inf.run(&second);
  inf.run(&none);
  inf.run(nullptr);
  EXPECT_EQ(inf.ri->get_auto_ram_replacement(), 0);
  ASSERT_EQ(inf.ri->get_ramstyles().size(), 2u);
  EXPECT_EQ(inf.ri->get_ramstyles().at("mem_a"), "LUMTAB");
  EXPECT_EQ(inf.ri->get_ramstyles().at("mem_b"), "M10K");
}

// Registers named by the ramstyle assignments, a multiplexer between them.
struct SINGLE_HIER {
  // Must come before the builder, which points into this member's netlist.
  INFERENCER inf;
  SGATE_TEST_BUILDER b{&inf.netlist};
  SGATE_SIG clk = b.input("clk");
  CDB_SGATE_DFF* reg(const std::string& name, const SGATE_SIG& d) {
    b.dff(d, clk, {}, name);
    return b.last_dff();
  }
  // The assignments live only for this call, so later lookups depend on what the inferencer copied
  // during the run.
  void assign(const std::vector<std::pair<std::string, std::string>>& styles) {
    BASEX_ELABORATE_INFO elab;
    for (const auto& [target, value] : styles)
      elab.add_exported_assignment({"", target, 579, value});
    inf.ai->set_is_single_hier_mode(true);
    inf.run(&elab);
  }
};

// Unlike the switches, style names are case-sensitive: "lumtab" is not read as LUMTAB and ends up
// as HOLMET, just like "M9K". AUTO is left for a register with no assignment.
TEST(RamAssignments, SingleHierarchyRamstyleOfRegisters) {
  SINGLE_HIER h;
  CDB_SGATE_DFF* logic = h.reg("r_logic", h.b.input("a"));
  CDB_SGATE_DFF* lumtab = h.reg("r_lumtab", h.b.input("b"));
  CDB_SGATE_DFF* lower = h.reg("r_lower", h.b.input("c"));
  CDB_SGATE_DFF* other = h.reg("r_other", h.b.input("d"));
  CDB_SGATE_DFF* unassigned = h.reg("r_none", h.b.input("e"));
  h.assign(
      {{"r_logic", "LOGIC"}, {"r_lumtab", "LUMTAB"}, {"r_lower", "lumtab"}, {"r_other", "M9K"}});
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(logic), ACF_RAMSTYLE_LOGIC);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(lumtab), ACF_RAMSTYLE_LUMTAB);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(lower), ACF_RAMSTYLE_HOLMET);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(other), ACF_RAMSTYLE_HOLMET);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(unassigned), ACF_RAMSTYLE_AUTO);
  // With the mode off the lookup answers AUTO before it looks at the node, so even null is
  // accepted.
  h.inf.ai->set_is_single_hier_mode(false);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(logic), ACF_RAMSTYLE_AUTO);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(nullptr), ACF_RAMSTYLE_AUTO);
}

// A multiplexer takes the style of the one register it feeds, and failing that the style of the
// register on its first data input. So m1 gives LUMTAB from q_lumtab although "word" says LOGIC.
TEST(RamAssignments, SingleHierarchyRamstyleOfMultiplexers) {
  SINGLE_HIER h;
  CDB_SGATE_DFF* word = h.reg("word", h.b.input("d"));
  SGATE_SIG sel = h.b.input("sel");
  CDB_SGATE_OPERATOR* one_load = h.b.op_mux({sel}, {word->get_oterm(0), h.b.input("x")}, "m1");
  h.reg("q_lumtab", one_load->get_oterm(0));
  CDB_SGATE_OPERATOR* unassigned_load =
      h.b.op_mux({sel}, {word->get_oterm(0), h.b.input("y")}, "m2");
  h.reg("q_none", unassigned_load->get_oterm(0));
  // Two registers load this one, so there is no single load to ask and "word" decides.
  CDB_SGATE_OPERATOR* two_loads = h.b.op_mux({sel}, {word->get_oterm(0), h.b.input("z")}, "m3");
  h.reg("q_a", two_loads->get_oterm(0));
  h.reg("q_b", two_loads->get_oterm(0));
  // No register stands on either side, which leaves AUTO.
  CDB_SGATE_OPERATOR* nothing = h.b.op_mux({sel}, {h.b.input("u"), h.b.input("v")}, "m4");
  h.b.output("o4", nothing->get_oterm(0));
  CDB_SGATE_OPERATOR* lower = h.b.op_mux({sel}, {h.b.input("s"), h.b.input("t")}, "m5");
  h.reg("q_lower", lower->get_oterm(0));
  h.assign({{"q_lumtab", "LUMTAB"}, {"word", "LOGIC"}, {"q_lower", "lumtab"}});
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(one_load), ACF_RAMSTYLE_LUMTAB);
  // The only load has no style: the register on the first data input decides.
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(unassigned_load), ACF_RAMSTYLE_LOGIC);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(two_loads), ACF_RAMSTYLE_LOGIC);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(nothing), ACF_RAMSTYLE_AUTO);
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(lower), ACF_RAMSTYLE_HOLMET);
  CDB_SGATE_NODE* gate = h.b.and2(sel, sel).oterm->get_my_node();
  EXPECT_EQ(h.inf.ri->get_single_hier_ramstyle(gate), ACF_RAMSTYLE_AUTO);
  EXPECT_TRUE(OPT_RAM_INFERENCE::is_mux(one_load));
  EXPECT_FALSE(OPT_RAM_INFERENCE::is_mux(gate));
  // A decoder is built as an operator too, so being an operator is not enough to count as a
  // multiplexer.
  EXPECT_FALSE(OPT_RAM_INFERENCE::is_mux(h.b.op_decoder({sel})));
  // The mode is still on here, so null is an internal error, not AUTO.
  expect_infer_internal_error([&] { h.inf.ri->get_single_hier_ramstyle(nullptr); }, "node != NULL");
}

}  // namespace
