/*
 * Tests the helpers that rewrite a gate netlist in place: comparing and copying input sources,
 * removing dead logic, pushing inversions through registers and muxes, naming new gates and
 * counting them. Each test builds a small netlist, applies a helper and then inspects terminals,
 * surviving nodes or names. For the dead logic tests the order matters: the loads are first moved
 * to a replacement output, and the cleanup then starts from the old output, which by then has no
 * loads.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host_record.h"
#include "msg_debug.h"
#include "rtl_sgate_util.h"
#include "sgate_test_builder.h"
#include "sutil_sgate_util.h"
#include "sutil_stats.h"

namespace {

// Inputs of one AND gate, each set up by a name: "x", "!x" (x inverted), "y", "vcc", "gnd",
// "open" (unconnected), "null" (no terminal at all).
struct FIXTURE {
  // The members are initialised in the order they are declared, and each depends on those before
  // it: the builder needs the netlist, x and y need the builder, and the gate needs all of them.
  // Reordering them would use objects that are not yet constructed.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG x = b.input("x"), y = b.input("y");
  // The cast is unchecked and relies on and2 building a CDB_SGATE_COMB.
  CDB_SGATE_COMB* gate = static_cast<CDB_SGATE_COMB*>(b.and2(x, y).oterm->get_my_node());

  // Each call other than "null" adds one more input to the same gate, next to the two that and2
  // made. A name that matches none of the cases leaves the new input unconnected, so a misspelt
  // name behaves like "open".
  CDB_SGATE_ITERM* make(const std::string& what) {
    if (what == "null") return nullptr;
    CDB_SGATE_ITERM* it = rtl_insert_comb_fanin(gate, nullptr);
    if (what == "x") sgate_connect(it, x);
    if (what == "!x") sgate_connect(it, !x);
    if (what == "y") sgate_connect(it, y);
    if (what == "vcc") sgate_connect(it, SGATE_SIG::vcc());
    if (what == "gnd") sgate_connect(it, SGATE_SIG::gnd());
    return it;
  }
};

// The two results are independent. "x" against "!x" is both same and inverted, since the first
// ignores inversion, while vcc against gnd is inverted without being the same.
struct SOURCE_CASE {
  const char* a;
  const char* b;
  bool same;
  bool inverted;
};

TEST(SgateHelpers, SameAndInvertedSourceRules) {
  const SOURCE_CASE cases[] = {
      {"null", "null", true, false}, {"open", "null", true, false}, {"open", "open", true, false},
      {"x", "null", false, false},   {"x", "x", true, false},       {"x", "!x", true, true},
      {"x", "y", false, false},      {"vcc", "vcc", true, false},   {"gnd", "gnd", true, false},
      {"vcc", "gnd", false, true},   {"x", "vcc", false, false},    {"gnd", "null", false, false},
  };
  for (const SOURCE_CASE& c : cases) {
    // A fresh fixture for each row keeps the inputs of earlier rows off the gate.
    FIXTURE f;
    CDB_SGATE_ITERM* a = f.make(c.a);
    CDB_SGATE_ITERM* b = f.make(c.b);
    EXPECT_EQ(rtl_iterms_have_same_source(a, b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(rtl_iterms_have_same_source(b, a), c.same) << c.b << " vs " << c.a;
    EXPECT_EQ(rtl_iterms_have_inverted_source(a, b), c.inverted) << c.a << " vs " << c.b;
  }
}

TEST(SgateHelpers, InvertedSourceSeesThroughNotBuffers) {
  FIXTURE f;
  // The inversion sits on the buffer's input, so its output carries NOT x although the input
  // reading that output is itself not inverted.
  SGATE_SIG not_x = f.b.buffer(!f.x);
  CDB_SGATE_ITERM* a = f.make("x");
  CDB_SGATE_ITERM* b = rtl_insert_comb_fanin(f.gate, not_x.oterm);
  EXPECT_TRUE(rtl_iterms_have_inverted_source(a, b));
  EXPECT_FALSE(rtl_iterms_have_same_source(a, b));
  // Inverting b makes it x again through two inversions, so it is no longer the opposite of a.
  b->invert();
  EXPECT_FALSE(rtl_iterms_have_inverted_source(a, b));
}

TEST(SgateHelpers, CopyFaninCarriesSourceConstantAndInversion) {
  for (const char* what : {"x", "!x", "vcc", "gnd", "open"}) {
    FIXTURE f;
    CDB_SGATE_ITERM* from = f.make(what);
    CDB_SGATE_ITERM* to = f.make("y");
    // The target begins as an inverted y, so a source or an inversion that the copy failed to
    // replace would show in the checks below.
    to->invert();
    sutil_copy_fanin(from, to);
    EXPECT_EQ(to->get_source(), from->get_source()) << what;
    EXPECT_EQ(to->is_inverted(), from->is_inverted()) << what;
    EXPECT_EQ(to->is_vcc(), from->is_vcc()) << what;
    EXPECT_EQ(to->is_gnd(), from->is_gnd()) << what;
    EXPECT_EQ(cdb_iterm_is_connected(to), cdb_iterm_is_connected(from)) << what;
    EXPECT_TRUE(rtl_iterms_have_same_source(from, to)) << what;
  }
}

TEST(SgateHelpers, KillOrphanedGatesRemovesTheDeadConeOnly) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG a = b.input("a"), clk = b.input("clk");
  SGATE_SIG shared = b.xor2(a, clk);
  SGATE_SIG r = b.dff(b.and2(shared, a), clk);
  b.output("keep", shared);
  SGATE_SIG old = b.buffer(r);
  SGATE_SIG repl = b.or2(a, clk);
  CDB_SGATE_IO* out = b.output("q", old);
  // The output must move to the replacement before the cleanup. Otherwise old would still have a
  // load and its cone would not be dead.
  repl.oterm->adopt_fanouts(old.oterm);
  // The buffer, the register and the AND die; the XOR still drives an output.
  EXPECT_EQ(sutil_kill_orphaned_gates(old.oterm), 3);
  EXPECT_EQ(out->get_iterm(0)->get_source(), repl.oterm);
  EXPECT_NE(n.find_node(shared.oterm->get_my_node()->get_id()), nullptr);
  // The XOR had two loads, the AND and the output "keep". Removing the AND has to take its load
  // off, leaving one.
  EXPECT_EQ(shared.oterm->get_fanout_count(), 1);
}

TEST(SgateHelpers, NotGatePushKeepsBehaviour) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG q = b.dff(b.input("d"), b.input("clk"));
  CDB_SGATE_DFF* r = b.last_dff();
  CDB_SGATE_IO* out = b.output("q", q);
  r->set_power_up_high();
  r->set_marked_power_up_high(true);
  // Inverting the data input, the load and the power-up value together leaves the behaviour seen
  // at the output unchanged: a data 1 is stored as 0 and read back as 1, and the stored power-up 0
  // is read as the former 1.
  ASSERT_TRUE(sutil_not_gate_push(r));
  EXPECT_TRUE(r->get_slot(0)->is_inverted());
  EXPECT_TRUE(out->get_iterm(0)->is_inverted());
  EXPECT_FALSE(r->power_up_value());
  EXPECT_FALSE(r->is_marked_power_up_high());
  EXPECT_TRUE(r->is_inverted_power_up());
  // A register with a clear is refused and left alone.
  sgate_connect(r->get_slot(2), b.input("clr"));
  EXPECT_FALSE(sutil_not_gate_push(r));
  // The data input is still inverted from the first push. A refused push that had toggled it
  // anyway would have cleared the inversion here.
  EXPECT_TRUE(r->get_slot(0)->is_inverted());
}

TEST(SgateHelpers, CreatedNamesAreUniqueAndCarryTheBase) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("top|core|mem", {}, {}, {}, SGATE_SIG::gnd(), SGATE_SIG::gnd(),
                                              SGATE_SIG::gnd());
  auto* d1 = b.add(new CDB_SGATE_DFF());
  auto* d2 = b.add(new CDB_SGATE_DFF());
  auto* m = b.add(new CDB_SGATE_MUX());
  // One call passes the instance name and the next the RAM gate itself. With the same base and the
  // same suffix, the two registers must still get different names.
  sutil_create_real_or_temp_name(d1, ram->get_instance_name(), "dff");
  sutil_create_real_or_temp_name(d2, ram, "dff");
  sutil_create_synthesized_name(m, ram, "bypass_decoder");
  EXPECT_NE(d1->get_name(), d2->get_name());
  EXPECT_NE(d1->get_name().find("dff"), std::string::npos);
  EXPECT_NE(m->get_name().find("bypass_decoder"), std::string::npos);
  ASSERT_NE(d1->get_instance_name(), nullptr);
  // The new register becomes a sibling of the RAM, not a child: both have the same parent
  // instance.
  EXPECT_EQ(d1->get_instance_name()->get_parent(), ram->get_instance_name()->get_parent());
  // rfind with position 0 tests for a prefix. What follows "dff_" is left open because it is the
  // part that makes the name unique.
  EXPECT_EQ(d1->get_string_hpath().rfind("top|core|mem~dff_", 0), 0u) << d1->get_string_hpath();
}

TEST(SgateHelpers, PushInvertToMuxInputsFlipsConstants) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG m = b.mux2(b.input("s"), SGATE_SIG::gnd(), b.input("d"));
  CDB_SGATE_IO* out = b.output("o", !m);
  CDB_SGATE_NODE* mux = m.oterm->get_my_node();
  // The inversion on the output moves to the data inputs: the constant gnd becomes vcc and d
  // becomes inverted. The select input must stay as it is, or the mux would pick the other data
  // input.
  ASSERT_TRUE(rtl_push_invert_to_inputs(out->get_iterm(0)));
  EXPECT_FALSE(out->get_iterm(0)->is_inverted());
  EXPECT_TRUE(mux->get_ordered_input_term(0)->is_vcc());
  EXPECT_TRUE(mux->get_ordered_input_term(1)->is_inverted());
  EXPECT_FALSE(mux->get_ordered_input_term(2)->is_inverted());
}

}  // namespace

#include "opt_sgate_host_util.h"

namespace {

TEST(SgateHostHelpers, IsolateOrphanedLogicRecordsItsRegistersWithoutDeleting) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk"), d = b.input("d");
  SGATE_SIG r1 = b.dff(d, clk);
  CDB_SGATE_NODE* reg1 = b.last_dff();
  SGATE_SIG r2 = b.dff(r1, clk);
  CDB_SGATE_NODE* reg2 = b.last_dff();
  SGATE_SIG shared = b.dff(d, clk);  // also read by an output: stays
  SGATE_SIG old = b.and2(r2, shared);
  b.output("keep", shared);
  CDB_SGATE_IO* out = b.output("q", old);
  SGATE_SIG repl = b.buffer(d);
  repl.oterm->adopt_fanouts(old.oterm);
  EXPECT_TRUE(opt_oterm_feeds_d_input(r1.oterm, reg2));
  // r1 is the output of reg1 and not its data input, so the test is about what a register reads
  // and not what it drives.
  EXPECT_FALSE(opt_oterm_feeds_d_input(r1.oterm, reg1));
  std::vector<CDB_SGATE_NODE*> dffs;
  const int before = n.get_node_count();
  opt_isolate_orphaned_gates_and_record_dffs(old.oterm, &dffs);
  // The recorded list has reg1 first, although reg2 is the one next to the AND.
  EXPECT_EQ(dffs, (std::vector<CDB_SGATE_NODE*>{reg1, reg2}));
  // Isolation records the registers but deletes nothing. Marking them is a separate call, and the
  // sweep at the end removes the AND and both registers, which makes three.
  EXPECT_EQ(n.get_node_count(), before);
  opt_mark_orphaned_dffs(dffs);
  EXPECT_TRUE(reg1->is_marked_orphaned());
  // A null entry makes the vector count as not connected. An output without loads, as old now is,
  // still counts as present.
  EXPECT_FALSE(opt_is_vec_connected({old.oterm, nullptr}));
  EXPECT_TRUE(opt_is_vec_connected({old.oterm, repl.oterm}));
  EXPECT_EQ(out->get_iterm(0)->get_source(), repl.oterm);
  EXPECT_EQ(n.sweep(false), 3);
}

TEST(SgateHostHelpers, BypassRegisterNamesAreUniqueUnderTheContainingInstance) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  HDB_INSTANCE_NAME* top = b.name("top|ram");
  std::vector<CDB_SGATE_NODE*> regs = {b.add(new CDB_SGATE_DFF()), b.add(new CDB_SGATE_DFF())};
  opt_process_bypass_dff_name(top, "bypass", regs, nullptr, nullptr, false);
  EXPECT_EQ(regs[1]->get_string_hpath(), "top|ram|bypass[1]");
  std::vector<CDB_SGATE_NODE*> again = {b.add(new CDB_SGATE_DFF())};
  opt_process_bypass_dff_name(top, "bypass", again, nullptr, nullptr, false);
  // The wanted name bypass[0] was taken by the first group, so "~1" is appended after the index.
  EXPECT_EQ(again[0]->get_string_hpath(), "top|ram|bypass[0]~1");
  // Punctuation is replaced one character for one, so "]." turns into two underscores and the
  // length stays the same.
  EXPECT_EQ(opt_replace_string_punctuation("a|b[3].c"), "a_b_3__c");
  rtl_dump_sgate_netlist(&n, "after_names");
  // The dump is fetched by the label it was made under.
  EXPECT_NE(rtl_sgate_netlist_dump("after_names").find("bypass[1]"), std::string::npos);
}

}  // namespace

namespace {

// The netlist statistics: one kind alone or all kinds, gates per parent instance, and the report's
// debug lines, headed by the tag.
TEST(SutilStats, CountsByKindAndInstanceAndReportsUnderTheTag) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  const SGATE_SIG clk = b.input("clk"), d = b.input("d");
  const SGATE_SIG q1 = b.dff(d, clk), q2 = b.dff(q1, clk);
  // The counts go by parent instance, so registers r1 and r2 are credited to top|a and top|b.
  q1.oterm->get_my_node()->set_instance_name(b.name("top|a|r1"));
  q2.oterm->get_my_node()->set_instance_name(b.name("top|b|r2"));
  b.output("q", b.and2(q1, q2));

  const SUTIL_STATS registers(&netlist, CDB_SGATE_DFF_ENUM, "DFFS", true);
  EXPECT_EQ(registers.get_gate_count(), 2);
  EXPECT_EQ(registers.get_count("dff"), 2);
  // The AND gate exists but is not a register, so a count restricted to registers reports no
  // "comb" at all.
  EXPECT_EQ(registers.get_count("comb"), 0);
  EXPECT_EQ(registers.get_hierarchy_counts(), (std::map<std::string, int>{{"top|a", 1}, {"top|b", 1}}));

  // A kind of -1 selects every node, inputs and outputs included, which is why the total equals
  // the node count. With false as the last argument the counts per instance stay empty.
  const SUTIL_STATS all(&netlist, -1, "ALL", false);
  EXPECT_EQ(all.get_gate_count(), netlist.get_node_count());
  EXPECT_EQ(all.get_count("comb"), 1);
  EXPECT_TRUE(all.get_hierarchy_counts().empty());

  MSG_D::set_channel_level("SUTIL_STATS", 1);
  // Clearing the record after raising the channel level leaves the report's own lines as the ones
  // to compare.
  host_record::clear();
  registers.report();
  std::vector<std::string> lines;
  for (const auto& l : host_record::debug_lines("SUTIL_STATS")) lines.push_back(l.text);
  // Both registers have loads: q1 feeds the second register and the AND, q2 feeds the AND.
  EXPECT_EQ(lines, (std::vector<std::string>{"Netlist statistics DFFS: 2 gates, 2 with fanout", "  dff: 2",
                                             "  in top|a: 1 gates", "  in top|b: 1 gates"}));
}

}  // namespace
