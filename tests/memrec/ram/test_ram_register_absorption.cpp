// Register absorption of the RAM recognition record: the register searches on inputs and outputs,
// the shared secondary signals, retiming through combinational logic and the choice of the read
// registers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "host_record.h"
#include "host_test.h"
#include "msg_debug.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sgate_test_builder.h"
#include "sim_from_sgate.h"

namespace {

using ITERM_VEC = OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC;

// Keeps the text of each recorded INFER line in the order debug_lines() gives them, so a test can
// compare the whole vector and also catch extra lines.
std::vector<std::string> infer_lines() {
  std::vector<std::string> texts;
  for (const auto& l : host_record::debug_lines("INFER")) texts.push_back(l.text);
  return texts;
}

// Compares whole lines, blanks included: " iterm 1 is null " would not be found if the caller left
// out its outer blanks.
bool has_line(const std::string& text) {
  for (const std::string& l : infer_lines())
    if (l == text) return true;
  return false;
}

// Sets both the record's own option and the level of the channel. NullInputIsAlwaysReported sets
// the level alone to tell the two apart. Loops that end a pass with host_test::reset() call this
// again at the start of the next one.
void verbose() {
  cfg_set_value("opt_ram_verbose", "on");
  MSG_D::set_channel_level("INFER", 3);
}

// The cast is unchecked, so q must come from the builder's dff(). Only the output term is used, so
// an inversion carried by q is ignored.
CDB_SGATE_DFF* dff_of(const SGATE_SIG& q) { return static_cast<CDB_SGATE_DFF*>(q.oterm->get_my_node()); }

// A simple dual-port RAM gate of 4 words of 2 bits with a combinational read; its read addresses
// and outputs are connected by each test.
struct SDP {
  // The netlist must stay declared before the builder, and the builder before the signals: members
  // are initialised in declaration order, and each of these uses the one above it.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  SGATE_SIG we = b.input("we");
  // The ra pins are made even when the constructor gets other read addresses. Most tests use them
  // as the data inputs of the registers they put in front of the RAM.
  std::vector<SGATE_SIG> wa = b.input_bus("wa", 2), ra = b.input_bus("ra", 2), d = b.input_bus("d", 2);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;

  // An empty vector means the ra pins. Tests that need registers there build with the default and
  // then drive raddr(0) and raddr(1) anew with sgate_connect().
  explicit SDP(const std::vector<SGATE_SIG>& read_address = {}) {
    ram = b.sync_ram("ram", wa, read_address.empty() ? ra : read_address, d, we, clk, SGATE_SIG::vcc());
  }
  CDB_SGATE_ITERM* raddr(int i) const { return ram->get_iterm_by_type(DB_IN_RADDR_A, i); }
  CDB_SGATE_OTERM* dout(int i) const { return ram->get_oterm_by_type(DB_OUT_DATAOUT, i); }
  // Call this after the connections of the case are made. It runs only the steps that collect the
  // write side and the read-address inputs, so m_read_address_a_iterm_vec still holds the RAM's
  // own inputs and the test runs the register search on them itself.
  OPT_RAM_POTENTIAL_CANDIDATE record() {
    OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_DATAOUT);
    r.get_write_logic();
    r.get_synchronous_ram_read_address();
    return r;
  }
};

TEST(RamRegisterAbsorption, ReadAddressesTiedToZeroGiveAGroupClockedByTheFirstAddress) {
  SDP s({SGATE_SIG::gnd(), SGATE_SIG::gnd()});
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  ITERM_VEC out;
  RAM_SECONDARY_SIGNALS group;
  EXPECT_TRUE(r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &out, &group));
  // A constant bit has no register to step back over, so the result holds the RAM inputs
  // themselves, in order, and the first of them serves as the clock of the group.
  EXPECT_EQ(out, (ITERM_VEC{s.raddr(0), s.raddr(1)}));
  EXPECT_EQ(group.m_clock, s.raddr(0));
  EXPECT_EQ(group.m_clock_enable, nullptr);

  // The read logic drops such a group: its clock is a constant.
  OPT_RAM_POTENTIAL_CANDIDATE logic(s.ram, false, DB_OUT_DATAOUT);
  // The write side is collected first here too, as in record(); get_read_logic() then does the
  // search and the dropping in one call.
  logic.get_write_logic();
  logic.get_read_logic(false, DB_OUT_DATAOUT);
  EXPECT_EQ(logic.m_read_address_a_dff_signals.m_clock, nullptr);
  EXPECT_TRUE(logic.m_read_address_a_dff_d_iterm_vec.empty());
}

// One read-address bit driven in the way a case names; bit 1 is always a plain register.
struct INPUT_CASE {
  // The callback gets the design of the current pass and may add pins and gates to it. It returns
  // the signal for address bit 0, which the test connects before it makes the record.
  std::string what;
  std::function<SGATE_SIG(SDP&)> bit0;
  // The expected result for the whole address: since bit 1 is acceptable in each row, false means
  // that bit 0 alone made the search fail.
  bool found;
};

// Bit 1 is registered on clk without enable, clear or preset, and both bits have to agree. The
// rows with another clock or another enable therefore fail by disagreeing with bit 1, while the
// preserved register fails although its clock and controls match.
TEST(RamRegisterAbsorption, ReadAddressRegisterSearch) {
  const std::vector<INPUT_CASE> table = {
      {"register", [&](SDP& s) { return s.b.dff(s.ra[0], s.clk); }, true},
      {"inverted read", [&](SDP& s) { return !s.b.dff(s.ra[0], s.clk); }, false},
      {"preserved register",
       [&](SDP& s) {
         SGATE_SIG q = s.b.dff(s.ra[0], s.clk);
         // The register is otherwise the same as in the first row, so the refusal can only come
         // from this mark.
         dff_of(q)->set_preserved(true);
         return q;
       },
       false},
      {"power-up 1",
       [&](SDP& s) {
         SGATE_SIG q = s.b.dff(s.ra[0], s.clk);
         // Again one property is changed on an otherwise acceptable register: it starts at 1.
         dff_of(q)->set_power_up_high();
         return q;
       },
       false},
      {"preset", [&](SDP& s) { return s.b.dff(s.ra[0], s.clk, {.apreset = s.b.input("p")}); }, false},
      {"synchronous clear", [&](SDP& s) { return s.b.dff(s.ra[0], s.clk, {.sclr = s.b.input("c")}); }, false},
      {"other clock", [&](SDP& s) { return s.b.dff(s.ra[0], s.b.input("clk2")); }, false},
      {"other enable", [&](SDP& s) { return s.b.dff(s.ra[0], s.clk, {.ena = s.b.input("e")}); }, false},
      {"transparent buffer",
       [&](SDP& s) {
         // No register lies on this path: the pin ra[0] reaches the address bit through the
         // buffer, and the search is still expected to accept the bit. The "plain buffer" row has
         // the same pin behind the gate made by b.buffer() and is refused, so the kind of buffer
         // decides.
         auto* buf = s.b.add(new CDB_SGATE_BUFFER(nullptr, 10));
         sgate_connect(buf->get_input(), s.ra[0]);
         return SGATE_SIG(buf->get_oterm(0));
       },
       true},
      {"plain buffer", [&](SDP& s) { return s.b.buffer(s.ra[0]); }, false},
      {"gate", [&](SDP& s) { return s.b.and2(s.ra[0], s.ra[1]); }, false},
  };
  for (const INPUT_CASE& c : table) {
    // Each pass needs a new design, because the callbacks add gates and reconnect the read
    // address.
    SDP s;
    SGATE_SIG q1 = s.b.dff(s.ra[1], s.clk);
    sgate_connect(s.raddr(0), c.bit0(s));
    sgate_connect(s.raddr(1), q1);
    // The record comes after both connections, so it is made from the finished read address.
    OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
    ITERM_VEC out;
    RAM_SECONDARY_SIGNALS group;
    EXPECT_EQ(r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &out, &group), c.found) << c.what;
    if (!c.found) {
      // A failed search must leave nothing behind: although bit 1 has a good register, its data
      // input may not remain in the vector, nor its clock in the group.
      EXPECT_TRUE(out.empty()) << c.what;
      EXPECT_EQ(group.m_clock, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 2u) << c.what;
    // Slot 0 is the register's data input. Results keep the order of the inputs, so element 1
    // belongs to address bit 1.
    EXPECT_EQ(out[1], dff_of(q1)->get_slot(0)) << c.what;
    // The group holds an input term of a register and not the clock signal, so the clock is
    // compared through the source of that term.
    EXPECT_EQ(group.m_clock->get_source(), s.clk.oterm) << c.what;
  }
}

// Both enables have the same source e and differ only in the inversion, so comparing sources is
// not enough. With e = 1 the first register loads while the second holds, and one shared enable
// could not do both.
TEST(RamRegisterAbsorption, ClockEnablesOfOppositePolarityAreNotOneGroup) {
  SDP s;
  SGATE_SIG e = s.b.input("e");
  sgate_connect(s.raddr(0), s.b.dff(s.ra[0], s.clk, {.ena = e}));
  sgate_connect(s.raddr(1), s.b.dff(s.ra[1], s.clk, {.ena = !e}));
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  ITERM_VEC out;
  RAM_SECONDARY_SIGNALS group;
  EXPECT_FALSE(r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &out, &group));
}

// The two enables come from two separate gates, so their source terms differ in both passes. They
// can only be accepted as one group by comparing the gates and their inputs.
TEST(RamRegisterAbsorption, ClockEnablesFromIdenticalAndGatesAreOneGroup) {
  for (bool same_inputs : {true, false}) {
    SDP s;
    SGATE_SIG x = s.b.input("x"), y = s.b.input("y");
    // In the second pass the enables are x AND y against x AND NOT y: the gates have the same type
    // and the same sources, and one inverted input must be enough to refuse them.
    SGATE_SIG en0 = s.b.and2(x, y), en1 = s.b.and2(x, same_inputs ? y : !y);
    sgate_connect(s.raddr(0), s.b.dff(s.ra[0], s.clk, {.ena = en0}));
    sgate_connect(s.raddr(1), s.b.dff(s.ra[1], s.clk, {.ena = en1}));
    OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
    ITERM_VEC out;
    RAM_SECONDARY_SIGNALS group;
    EXPECT_EQ(r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &out, &group), same_inputs);
    if (same_inputs) {
      // When equal enables come from different gates, the group keeps the one of the first
      // register.
      EXPECT_EQ(group.m_clock_enable->get_source(), en0.oterm);
    }
  }
}

// The table varies the two settings that decide: an extra reader of the register is a reason to
// refuse only when the read-during-write result is "don't care" and no bypass logic is needed.
// Changing either of the two makes the same netlist acceptable.
TEST(RamRegisterAbsorption, RegisterReadTwiceByOneNodeIsRefusedOnlyForDontCareWithoutPassThrough) {
  struct CASE {
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool needs_bypass;
    bool found;
  };
  for (const CASE& c : {CASE{CDB_RAM_RDW_DONT_CARE, false, false}, CASE{CDB_RAM_RDW_DONT_CARE, true, true},
                        CASE{CDB_RAM_RDW_NEW_DATA, false, true}}) {
    verbose();
    SDP s;
    SGATE_SIG q0 = s.b.dff(s.ra[0], s.clk);
    sgate_connect(s.raddr(0), q0);
    sgate_connect(s.raddr(1), s.b.dff(s.ra[1], s.clk));
    // The AND gate reads q0 once plain and once inverted, which makes two loads on one node in
    // addition to the RAM's address input. The output pin keeps the gate in use.
    s.b.output("o", s.b.and2(q0, !q0));  // another node reads the register twice
    OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
    // Both settings are written to the record after it is made, so the case does not depend on
    // what the RAM gate itself says.
    r.m_read_during_write_behavior = c.rdw;
    r.m_needs_bypass_logic = c.needs_bypass;
    ITERM_VEC out;
    RAM_SECONDARY_SIGNALS group;
    EXPECT_EQ(r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &out, &group), c.found) << c.rdw;
    // The message must appear exactly when the search refuses. The two string pieces are joined by
    // the compiler into one line, which has_line() compares as a whole.
    EXPECT_EQ(has_line("Port is not registered due to possible mistake in connection with RAM/ROM and multiple other "
                       "fanout nodes"),
              !c.found);
    // The first pass records the message and the later ones expect it to be absent, so the
    // recorded lines must be dropped between passes.
    host_test::reset();
  }
}

TEST(RamRegisterAbsorption, NullInputIsAlwaysReported) {
  MSG_D::set_channel_level("INFER", 3);  // the record's verbose setting stays off
  SDP s;
  // A constant 0 is acceptable to the search, so the failure below comes from the null entry
  // alone.
  sgate_connect(s.raddr(0), SGATE_SIG::gnd());
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  // The result vector starts with an entry so that the test can see it being cleared when the
  // search fails. The null is at index 1, the number the message must name.
  ITERM_VEC in = {s.raddr(0), nullptr}, out = {s.raddr(1)};
  RAM_SECONDARY_SIGNALS group;
  EXPECT_FALSE(r.find_valid_dffs_on_iterms(&in, &out, &group));
  EXPECT_TRUE(out.empty());
  // The whole list is compared, so no other line may be recorded while the verbose setting is off.
  EXPECT_EQ(infer_lines(), (std::vector<std::string>{" iterm 1 is null "}));
}

TEST(RamRegisterAbsorption, RetimedSearchAcceptsRegistersBehindGates) {
  SDP s;
  SGATE_SIG e = s.b.input("e");
  SGATE_SIG q0 = s.b.dff(s.ra[0], s.clk, {.ena = e}), q1 = s.b.dff(s.ra[1], s.clk, {.ena = e});
  // Bit 0 is q0 XOR (NOT q1 AND 1): the search has to pass two levels of gates, an inversion and a
  // constant to reach both registers.
  sgate_connect(s.raddr(0), s.b.xor2(q0, s.b.and2(!q1, SGATE_SIG::vcc())));
  sgate_connect(s.raddr(1), !q1);  // an inverted register read is taken here
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  ITERM_VEC out;
  RAM_SECONDARY_SIGNALS group;
  ASSERT_TRUE(r.find_valid_dffs_on_iterms_with_retime(&r.m_read_address_a_iterm_vec, &out, &group));
  // The two kinds of result differ. For a bit behind gates the vector keeps the RAM input itself,
  // as the logic has still to be retimed; for a register read directly it holds the register's
  // data input, slot 0.
  EXPECT_EQ(out, (ITERM_VEC{s.raddr(0), dff_of(q1)->get_slot(0)}));
  // Slot 4 is the clock enable. Both registers use e, and the group keeps the term of the register
  // found first, q0.
  EXPECT_EQ(group.m_clock_enable, dff_of(q0)->get_slot(4));
  // With an initial-content file the gates are not looked through; a constant 1 input fails.
  r.m_has_mif_name = true;
  // The connections are the same as in the successful search above, so the flag alone causes the
  // refusal. It is cleared again before the next check so that the two reasons stay apart.
  EXPECT_FALSE(r.find_valid_dffs_on_iterms_with_retime(&r.m_read_address_a_iterm_vec, &out, &group));
  r.m_has_mif_name = false;
  // The vector holds the input term, not its driver, so the connection to constant 1 made after
  // this line is what the search sees.
  ITERM_VEC one = {s.raddr(1)};
  sgate_connect(s.raddr(1), SGATE_SIG::vcc());
  EXPECT_FALSE(r.find_valid_dffs_on_iterms_with_retime(&one, &out, &group));
}

// out = AND(dff(a), NOT dff(NOT b), x OR 0, dff(NOT c)) with the registers on one clock: retiming
// the gate puts one register behind a copy of it.
struct RETIME_DESIGN {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_IO* out = nullptr;
  // The gate's inputs 0 to 3 are qa, NOT qb, inner and qc. The tests address the inputs of its
  // copies by these numbers, so the order must not change.
  CDB_SGATE_NODE* gate = nullptr;
  CDB_SGATE_DFF* reg_a = nullptr;
  // Takes no parameters, so two objects have the same pins and the same logic. One can be changed
  // and then compared with the other by simulation.
  RETIME_DESIGN() {
    SGATE_SIG clk = b.input("clk"), a = b.input("a"), bb = b.input("b"), x = b.input("x"), c = b.input("c");
    SGATE_SIG qa = b.dff(a, clk, {}, "qa");
    reg_a = dff_of(qa);
    // The register stores NOT b and the gate reads it inverted, so two inversions cancel when the
    // register is removed from the path.
    SGATE_SIG qb = b.dff(!bb, clk, {}, "qb");
    SGATE_SIG qx = b.dff(x, clk, {}, "qx");
    // A second gate in front of the first, with a constant input: a copy has to go down one more
    // level and must carry the constant along.
    SGATE_SIG inner = b.or2(qx, SGATE_SIG::gnd());
    // Here the only inversion is at the data input; the gate reads qc plain, so the copy must read
    // c inverted.
    SGATE_SIG qc = b.dff(!c, clk, {}, "qc");
    SGATE_SIG g = b.comb(CDB_COMB_AND, {qa, !qb, inner, qc});
    gate = g.oterm->get_my_node();
    out = b.output("o", g);
  }
};

TEST(RamRegisterAbsorption, RetimingThroughAGateKeepsTheBehaviour) {
  RETIME_DESIGN before, after;
  CDB_SGATE_ITERM* in = after.out->get_iterm(0);
  // The group names only the clock of reg_a; the other two signals are null, as none of the
  // design's registers has further controls.
  RAM_SECONDARY_SIGNALS group{after.reg_a->get_slot(1), nullptr, nullptr};
  // Puts a new register in front of the output, fed by a copy of the gate that reads the data
  // inputs of the old registers. The delay of one clock moves from the gate's inputs to its
  // output.
  OPT_RAM_POTENTIAL_CANDIDATE::retime_lumtab_input(in, after.gate, &group, &after.netlist);
  CDB_SGATE_NODE* reg = rtl_get_iterm_source(in);
  ASSERT_TRUE(sutil_is_a_dff(reg));
  EXPECT_NE(reg->get_name().find("~dff_"), std::string::npos);
  // Going back from the output, the new register comes first and the copied gate is behind its
  // data input.
  CDB_SGATE_NODE* copy = rtl_get_iterm_source(reg->get_ordered_input_term(0));
  ASSERT_NE(copy, after.gate);
  ASSERT_EQ(copy->get_iterm_count(), 4);
  // The inversion of the copy's input is that of the register's data input XOR the old input's.
  EXPECT_FALSE(copy->get_iterm(0)->is_inverted());
  // For input 1, the inversion at the register's data input and the one at the gate cancel. Input
  // 3 has only the first of them, so it stays inverted.
  EXPECT_FALSE(copy->get_iterm(1)->is_inverted());
  EXPECT_TRUE(copy->get_iterm(3)->is_inverted());
  EXPECT_EQ(rtl_get_iterm_source(copy->get_iterm(1))->get_name(), "b");
  EXPECT_TRUE(sutil_is_a_dff(after.gate->get_iterm(1)->get_source()->get_my_node()));  // the old logic stays
  // Traced by hand: with a = b = x = 1 and c = 0, the registers take qa = 1, qb = 0, qx = 1 and qc
  // = 1, and the gate gives 1 one clock later. The copy computes 1 from the pins at once and its
  // register delivers it one clock later, so the outputs agree.
  const SIM_COMPARE_RESULT cmp = sim_compare_netlists(before.netlist, after.netlist, 200, 7);
  EXPECT_TRUE(cmp.equal()) << cmp.error << " cycle " << cmp.first_cycle();

  // Without a register behind: the input is driven by the copy itself, which reads the registers'
  // data inputs (the registers' one-cycle delay is dropped, as the caller intends).
  RETIME_DESIGN plain;
  CDB_SGATE_ITERM* load = plain.out->get_iterm(0);
  // This call drives the load with the copy directly, so the result is checked by its shape: a
  // comparison by simulation would differ by the dropped clock.
  OPT_RAM_POTENTIAL_CANDIDATE::retime_dff_through_comb_if_necessary(&plain.netlist, load);
  CDB_SGATE_NODE* only = rtl_get_iterm_source(load);
  ASSERT_NE(only, plain.gate);
  EXPECT_EQ(only->get_iterm_count(), 4);
  // Input 2 was the OR gate, and it must have been copied too. Its copy reads the pin x where the
  // old gate read qx, while the constant 0 stays in place.
  CDB_SGATE_NODE* inner = rtl_get_iterm_source(only->get_iterm(2));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(rtl_get_iterm_source(inner->get_iterm(0))->get_name(), "x");
  EXPECT_TRUE(inner->get_iterm(1)->is_gnd());
  EXPECT_NE(inner->get_name().find("~comb_"), std::string::npos);
}

TEST(RamRegisterAbsorption, LutRamInputConesShareOneRegisterGroup) {
  RETIME_DESIGN d;
  RAM_SECONDARY_SIGNALS group;
  // The check starts at the gate it is given, so a record made without an operator is enough. It
  // has to go through the OR gate to find qx, and all registers must agree.
  ASSERT_TRUE(OPT_RAM_POTENTIAL_CANDIDATE(static_cast<CDB_SGATE_OPERATOR*>(nullptr), ACF_RAMSTYLE_AUTO)
                  .lumtab_input_fed_by_dff_comb_network(d.gate, &group));
  // The empty group takes its signals from the first register met, which is reg_a at the gate's
  // input 0.
  EXPECT_EQ(group.m_clock, d.reg_a->get_slot(1));
  // A register on another clock, or with a clock enable, is not of the group.
  SGATE_SIG other = d.b.dff(d.b.input("y"), d.b.input("clk2"));
  // The clock is the same as that of the group, so only the clock enable can be the reason for the
  // refusal.
  SGATE_SIG enabled = d.b.dff(d.b.input("z"), d.reg_a->get_slot(1)->get_source(), {.ena = d.b.input("e")});
  OPT_RAM_POTENTIAL_CANDIDATE r(static_cast<CDB_SGATE_OPERATOR*>(nullptr), ACF_RAMSTYLE_AUTO);
  for (const SGATE_SIG& q : {other, enabled}) {
    // Each pass works on a copy, so that a call which changes its group cannot influence the next
    // case.
    RAM_SECONDARY_SIGNALS g = group;
    EXPECT_FALSE(r.find_common_dff_signals(dff_of(q), &g));
    // The AND with constant 1 puts the same register one gate away: it must be refused through
    // logic as it is when asked directly.
    EXPECT_FALSE(r.lumtab_input_fed_by_dff_comb_network(d.b.and2(q, SGATE_SIG::vcc()).oterm->get_my_node(), &g));
  }
  // An empty group accepts the register refused above and takes over its signals. The refusal was
  // thus a mismatch with the group, not a property of the register.
  RAM_SECONDARY_SIGNALS fresh;
  EXPECT_TRUE(r.find_common_dff_signals(dff_of(enabled), &fresh));
  EXPECT_EQ(fresh.m_clock_enable, dff_of(enabled)->get_slot(4));
}

// A cone in which every gate feeds the next one twice: 2^depth paths over depth gates, deeper than
// a call stack would hold. The check and the retiming copy visit each gate once.
TEST(RamRegisterAbsorption, SharedAndDeepConesAreWalkedOncePerGate) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  const SGATE_SIG clk = b.input("clk");
  SGATE_SIG g = b.and2(b.dff(b.input("x"), clk), b.dff(b.input("y"), clk));
  const int depth = 100000;
  // Starts at 1 because the gate above is the first of the cone, so there are exactly 100000 gates
  // in all. Both inputs of each new gate come from the previous one.
  for (int i = 1; i < depth; ++i) g = b.and2(g, g);
  CDB_SGATE_NODE* top = g.oterm->get_my_node();
  RAM_SECONDARY_SIGNALS group;
  OPT_RAM_POTENTIAL_CANDIDATE r(static_cast<CDB_SGATE_OPERATOR*>(nullptr), ACF_RAMSTYLE_AUTO);
  EXPECT_TRUE(r.lumtab_input_fed_by_dff_comb_network(top, &group));
  EXPECT_EQ(group.m_clock->get_source(), clk.oterm);
  const int before = netlist.get_node_count();
  CDB_SGATE_NODE* first = nullptr;
  // The last argument returns the register met first; the caller can use it for naming or for its
  // signals. It is the one at input 0 of the lowest gate, whose data comes from pin x.
  CDB_SGATE_NODE* copy = OPT_RAM_POTENTIAL_CANDIDATE::retime_dff_through_comb(&netlist, top, &first);
  // One new node for each gate and none besides: a gate copied once per path would give far more,
  // and no register may be added here.
  EXPECT_EQ(netlist.get_node_count() - before, depth);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rtl_get_iterm_source(first->get_ordered_input_term(0))->get_name(), "x");
  // The copy keeps the shape: both inputs of the top copy come from one copied gate.
  ASSERT_EQ(copy->get_iterm_count(), 2);
  EXPECT_EQ(copy->get_iterm(0)->get_source(), copy->get_iterm(1)->get_source());
}

TEST(RamRegisterAbsorption, RetimingRefusesOtherDrivers) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  // Pin a reaches the gate without a register, so there is nothing whose data input the copy could
  // read instead.
  SGATE_SIG g = b.and2(b.input("a"), SGATE_SIG::vcc());
  RAM_SECONDARY_SIGNALS group{};
  expect_infer_internal_error(
      [&] { OPT_RAM_POTENTIAL_CANDIDATE::retime_dff_through_comb(&netlist, g.oterm->get_my_node(), nullptr); },
      "expected comb node or DFF");
  // A gate with constants only has no wrong driver, yet no register is found behind it either.
  // retime_lumtab_input() needs one and must stop with its own error.
  SGATE_SIG k = b.and2(SGATE_SIG::vcc(), SGATE_SIG::gnd());
  CDB_SGATE_ITERM* load = b.output("k", k)->get_iterm(0);
  expect_infer_internal_error(
      [&] { OPT_RAM_POTENTIAL_CANDIDATE::retime_lumtab_input(load, k.oterm->get_my_node(), &group, &netlist); },
      "name_dff != NULL");
}

// Output port searches of the 2-bit RAM; each case connects the two outputs.
struct OUTPUT_CASE {
  std::string what;
  // Adds the loads of dout(0) and dout(1) to the design of the current pass, before the record is
  // made.
  std::function<void(SDP&)> connect;
  bool found;
  // The expected value of the search's last argument: true only when neither output has a load.
  // One loaded output is enough for false, even though the search succeeds in both situations.
  bool unconnected;
};

TEST(RamRegisterAbsorption, OutputRegisterSearch) {
  const std::vector<OUTPUT_CASE> table = {
      {"all unloaded", [](SDP&) {}, true, true},
      {"registers",
       [](SDP& s) {
         s.b.output("q0", s.b.dff(s.dout(0), s.clk));
         s.b.output("q1", s.b.dff(s.dout(1), s.clk));
       },
       true, false},
      {"one register, one unloaded", [](SDP& s) { s.b.output("q1", s.b.dff(s.dout(1), s.clk)); }, true, false},
      {"inverted load",
       [](SDP& s) {
         // The register would store the complement of the RAM bit, so it cannot be taken as the
         // output register although it is the only load.
         s.b.output("q0", s.b.dff(!SGATE_SIG(s.dout(0)), s.clk));
         s.b.output("q1", s.b.dff(s.dout(1), s.clk));
       },
       false, false},
      {"two loads",
       [](SDP& s) {
         s.b.output("q0", s.b.dff(s.dout(0), s.clk));
         // The pin needs the unregistered value of dout(0), which would be gone if the register
         // became part of the RAM.
         s.b.output("o0", s.dout(0));
         s.b.output("q1", s.b.dff(s.dout(1), s.clk));
       },
       false, false},
      {"register and pass-through multiplexer",
       [](SDP& s) {
         s.b.output("q0", s.b.dff(s.dout(0), s.clk));
         // The load of dout(1) is the multiplexer, not the register behind it. That register may
         // hold d[1] instead of the RAM's bit, so the port is refused.
         s.b.output("q1", s.b.dff(s.b.mux2(s.we, s.dout(1), s.d[1]), s.clk));
       },
       false, false},
  };
  for (const OUTPUT_CASE& c : table) {
    verbose();
    SDP s;
    c.connect(s);
    OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
    OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC outs, regs;
    RAM_SECONDARY_SIGNALS group;
    // Starts with the opposite of the expected value, so the check below proves that the search
    // writes it in each case.
    bool unconnected = !c.unconnected;
    EXPECT_EQ(r.find_valid_dffs_on_output_port(s.ram, DB_OUT_DATAOUT, 2, &outs, &regs, &group, unconnected), c.found)
        << c.what;
    EXPECT_EQ(unconnected, c.unconnected) << c.what;
    // The RAM outputs are listed in bit order even when the search fails; only the register vector
    // is emptied.
    EXPECT_EQ(outs, (OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC{s.dout(0), s.dout(1)})) << c.what;
    EXPECT_EQ(regs.size(), c.found ? 2u : 0u) << c.what;
    EXPECT_EQ(
        has_line(c.found ? "Found valid registers for output port" : "Cannot find valid registers for output port"),
        true)
        << c.what;
    if (c.what == "all unloaded") {
      // An unloaded output keeps its place as a null entry, so that regs[i] belongs to outs[i].
      // Code that walks the registers must expect nulls after a successful search.
      EXPECT_EQ(regs, (OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC{nullptr, nullptr}));
    }
    if (c.what == "one register, one unloaded") {
      EXPECT_EQ(regs[0], nullptr);
      // The search for a single output must return the same register output as the search for the
      // port.
      EXPECT_EQ(r.find_output_register(s.dout(1), true), regs[1]);
    }
    host_test::reset();
  }
}

TEST(RamRegisterAbsorption, WriteEnableRegisterOfAnAsynchronousRam) {
  struct CASE {
    std::string what;
    // Decides which register slot counts as the clear: with 1 a signal in slot 3 is accepted as
    // the clear, while with 0 a register with an asynchronous clear is refused.
    int write_control;
    bool with_clear;
    bool tied_to_gnd;
    bool found;
  };
  const std::vector<CASE> table = {{"register", 0, false, false, true},
                                   {"register with clear", 0, true, false, false},
                                   {"register whose clear is slot 3", 1, true, false, true},
                                   {"tied to 0", 0, false, true, true}};
  for (const CASE& c : table) {
    CDB_SGATE_NETLIST netlist;
    SGATE_TEST_BUILDER b(&netlist);
    auto* ram = b.add(new CDB_SGATE_ASYNCHRONOUS_RAM("aram", 2, 2, 1, 1, 0, 0));
    ram->set_write_control(static_cast<uint8_t>(c.write_control));
    SGATE_SIG clk = b.input("clk"), clr = b.input("clr");
    SGATE_DFF_CONTROLS ctl;
    // The same pin goes to a different control in each case. With write control 1 it uses the
    // builder's preset, which ends up in slot 3, where the check at the end of the loop looks for
    // it.
    if (c.with_clear) (c.write_control == 1 ? ctl.apreset : ctl.aclr) = clr;
    SGATE_SIG q = b.dff(b.input("we"), clk, ctl);
    // The register q is built in each case but stays unused when the write enable is tied to 0.
    sgate_connect(ram->get_iterm_by_type(DB_IN_WE_A), c.tied_to_gnd ? SGATE_SIG::gnd() : q);
    OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_NO_READ_PORT);
    EXPECT_EQ(r.find_valid_write_enable_register(), c.found) << c.what;
    // The RAM's own write-enable input is kept whether or not the search succeeds, so the original
    // connection remains known after m_write_enable_a_iterm has moved.
    EXPECT_EQ(r.m_orig_write_enable_a_iterm, ram->get_iterm_by_type(DB_IN_WE_A)) << c.what;
    if (!c.found) continue;
    if (c.tied_to_gnd) {
      // With a constant there is no register to step over, so the write enable remains the RAM's
      // input.
      EXPECT_EQ(r.m_write_enable_a_iterm, ram->get_iterm_by_type(DB_IN_WE_A));
      continue;
    }
    // After a success the record's write enable is the signal in front of the register, at slot 0,
    // and the register's clock and clear go into the group.
    EXPECT_EQ(r.m_write_enable_a_iterm, dff_of(q)->get_slot(0)) << c.what;
    EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clock, dff_of(q)->get_slot(1)) << c.what;
    EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clear, c.with_clear ? dff_of(q)->get_slot(3) : nullptr) << c.what;
  }
}

TEST(RamRegisterAbsorption, RegisterArrayBitsShareTheWriteClock) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  SGATE_SIG clk = b.input("clk"), d = b.input("d");
  // Both data inputs are the same pin; the multiplexer is only there to make a record for a
  // register array.
  CDB_SGATE_OPERATOR* mux = b.op_mux(b.input_bus("s", 1), {d, d}, "m");
  OPT_RAM_POTENTIAL_CANDIDATE r(mux, ACF_RAMSTYLE_AUTO);
  CDB_SGATE_DFF* first = dff_of(b.dff(d, clk));
  // With true the register is taken as the first bit and sets the clock of the write enable, data
  // and write address groups together. The later calls pass false and are compared with what this
  // one stored.
  ASSERT_TRUE(r.check_ram_bit_dff_secondary_signals(first, true));
  EXPECT_EQ(r.m_write_enable_a_dff_signals.m_clock, first->get_slot(1));
  EXPECT_EQ(r.m_data_in_a_dff_signals.m_clock, first->get_slot(1));
  EXPECT_EQ(r.m_write_address_a_dff_signals.m_clock, first->get_slot(1));
  // An additional clock enable on a later bit is accepted, while another clock or an asynchronous
  // clear is not: each of the three registers differs from the first in one control only.
  EXPECT_TRUE(r.check_ram_bit_dff_secondary_signals(dff_of(b.dff(d, clk, {.ena = b.input("e")})), false));
  EXPECT_FALSE(r.check_ram_bit_dff_secondary_signals(dff_of(b.dff(d, b.input("clk2"))), false));
  EXPECT_FALSE(r.check_ram_bit_dff_secondary_signals(dff_of(b.dff(d, clk, {.aclr = b.input("c")})), false));
}

// A RAM record with read-address and output registers whose signals a case sets directly.
struct CHOICE {
  // Must stay before the record, which is constructed from the RAM of this design.
  SDP s;
  OPT_RAM_POTENTIAL_CANDIDATE r;
  SGATE_SIG rclk, en, clr;
  // The starting state has read-address and output registers, all on the write clock, without
  // enables or clears. Each test then changes the few fields it is about.
  CHOICE() : r(s.ram, false, DB_OUT_DATAOUT) {
    rclk = s.b.input("rclk");
    en = s.b.input("en");
    clr = s.b.input("clr");
    r.get_write_logic();
    r.get_synchronous_ram_read_address();
    // The write logic must have been collected before this line, as its clock is reused for both
    // register groups.
    r.m_read_address_a_dff_signals.m_clock = r.m_write_enable_a_dff_signals.m_clock;
    r.m_read_address_a_dff_d_iterm_vec = r.m_read_address_a_iterm_vec;
    r.m_data_out_a_dff_signals.m_clock = r.m_write_enable_a_dff_signals.m_clock;
    r.m_data_out_a_oterm_vec = {s.dout(0), s.dout(1)};
    // The outputs of the output registers are simply the pins q0 and q1. No such registers are
    // built, as the tests only count and compare the terms.
    r.m_data_out_a_dff_q_oterm_vec = {s.b.input("q0").oterm, s.b.input("q1").oterm};
    r.m_data_out_a_dffs_valid = true;
  }
  // Secondary signals are kept as input terms, so a signal needs a load to be used as one. This
  // adds an output pin driven by the signal and returns the pin's input term.
  CDB_SGATE_ITERM* term(const SGATE_SIG& sig) {
    CDB_SGATE_ITERM* it = s.b.output("t" + std::to_string(n++), sig)->get_iterm(0);
    return it;
  }
  // Gives the pins of term() distinct names: t0, t1 and so on.
  int n = 0;
};

TEST(RamRegisterAbsorption, UsingReadAddressRegistersDropsOutputRegistersForOldData) {
  struct CASE {
    std::string what;
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool dout_enable;
    // Whether the output registers survive the choice. They do for new data without an output
    // enable; old data or an enable on the output registers drops them.
    bool kept;
  };
  for (const CASE& c :
       {CASE{"old data", CDB_RAM_RDW_OLD_DATA, false, false}, CASE{"new data", CDB_RAM_RDW_NEW_DATA, false, true},
        CASE{"output enable", CDB_RAM_RDW_NEW_DATA, true, false}}) {
    CHOICE ch;
    ch.r.m_read_during_write_behavior = c.rdw;
    if (c.dout_enable) ch.r.m_data_out_a_dff_signals.m_clock_enable = ch.term(ch.en);
    ch.r.use_read_address_dffs();
    EXPECT_TRUE(ch.r.m_read_registers_chosen) << c.what;
    // The valid flag, the register outputs and the clock have to change together, or later code
    // would see half of a dropped register group.
    EXPECT_EQ(ch.r.m_data_out_a_dffs_valid, c.kept) << c.what;
    EXPECT_EQ(ch.r.m_data_out_a_dff_q_oterm_vec.size(), c.kept ? 2u : 0u) << c.what;
    EXPECT_EQ(ch.r.m_data_out_a_dff_signals.m_clock != nullptr, c.kept) << c.what;
  }
  CHOICE none;
  // The call requires that the record still has read-address registers, so it must raise an
  // internal error once they are given up.
  none.r.dont_use_read_addr_dffs();
  expect_infer_internal_error([&] { none.r.use_read_address_dffs(); }, "port_a_has_rd_addr_dffs()");
}

TEST(RamRegisterAbsorption, UsingOutputRegistersMovesThemToTheReadSide) {
  verbose();
  CHOICE ch;
  ch.r.m_data_out_a_dff_signals.m_clear = ch.term(ch.clr);
  // The addresses, register outputs and signals are copied first, because the call moves them to
  // other fields and empties the old ones.
  const auto addresses = ch.r.m_read_address_a_iterm_vec;
  const auto regs = ch.r.m_data_out_a_dff_q_oterm_vec;
  const RAM_SECONDARY_SIGNALS dout = ch.r.m_data_out_a_dff_signals;
  // Set beforehand to show that a stall belonging to the old read-address side does not survive
  // the change.
  ch.r.m_address_stall_iterm = ch.term(ch.en);
  ch.r.use_data_out_dffs();
  EXPECT_TRUE(ch.r.m_use_data_out_dffs_as_read_address_dffs);
  // Clearing a register on the address side selects word 0 and does not force the output to 0, so
  // the clear has to be remembered for emulation.
  EXPECT_TRUE(ch.r.m_emulate_data_out_clear);
  EXPECT_TRUE(ch.r.m_read_registers_chosen);
  // The whole group moves, the clear included, and the output side is left without a clock.
  EXPECT_EQ(ch.r.m_read_address_a_dff_signals, dout);
  EXPECT_EQ(ch.r.m_data_out_a_dff_signals.m_clock, nullptr);
  // What used to address the RAM directly now feeds the registers, so it becomes the list of
  // register data inputs and the plain address list is emptied.
  EXPECT_EQ(ch.r.m_read_address_a_dff_d_iterm_vec, addresses);
  EXPECT_TRUE(ch.r.m_read_address_a_iterm_vec.empty());
  // The loads stay on the old register outputs, which from now on count as the outputs of the RAM.
  EXPECT_EQ(ch.r.m_data_out_a_oterm_vec, regs);
  EXPECT_EQ(ch.r.m_address_stall_iterm, nullptr);
  EXPECT_TRUE(has_line("Using data out DFF for sync read"));
  CHOICE none;
  none.r.dont_use_data_out_dffs();
  expect_infer_internal_error([&] { none.r.use_data_out_dffs(); },
                              "m_data_out_a_dff_signals.is_clock_connected() || ( is_intact_true_dual_port() && "
                              "has_one_reg_read_dout_and_two_write_ports() )");
}

TEST(RamRegisterAbsorption, ChoiceBetweenReadAddressAndOutputRegisters) {
  struct CASE {
    std::string what;
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool ra_other_clock, do_other_clock, ra_clear, do_clear, no_rw_check;
    // The expected choice: true for the read-address registers, false for the output registers.
    bool read_address;
  };
  // Neighbouring rows show what tips the choice. With old data on one clock the output registers
  // win; moving them to rclk turns it to the read address, and the no-rw-check flag turns it back.
  // With "don't care" a clear on the read-address registers alone changes the answer from true to
  // false.
  const std::vector<CASE> table = {
      {"don't care", CDB_RAM_RDW_DONT_CARE, false, false, false, false, false, true},
      {"old data, one clock", CDB_RAM_RDW_OLD_DATA, false, false, false, false, false, false},
      {"new data, one clock", CDB_RAM_RDW_NEW_DATA, false, false, false, false, false, true},
      {"old data, output registers on another clock", CDB_RAM_RDW_OLD_DATA, false, true, false, false, false, true},
      {"old data, output on another clock, no-rw-check", CDB_RAM_RDW_OLD_DATA, false, true, false, false, true, false},
      {"both on another clock", CDB_RAM_RDW_OLD_DATA, true, true, false, false, false, true},
      {"read-address clear, don't care", CDB_RAM_RDW_DONT_CARE, false, false, true, false, false, false},
      {"read-address clear, output on another clock", CDB_RAM_RDW_NEW_DATA, false, true, true, false, false, true},
      {"both cleared, new data", CDB_RAM_RDW_NEW_DATA, false, false, true, true, false, true},
  };
  RTL_FAMILY_INFO family(static_cast<DEV_FAMILY_ENUM>(45));
  for (const CASE& c : table) {
    CHOICE ch;
    ch.r.m_read_during_write_behavior = c.rdw;
    // Without these changes both groups stay on the write clock set by CHOICE, so each true entry
    // in a row moves one group to rclk or adds one clear.
    if (c.ra_other_clock) ch.r.m_read_address_a_dff_signals.m_clock = ch.term(ch.rclk);
    if (c.do_other_clock) ch.r.m_data_out_a_dff_signals.m_clock = ch.term(ch.rclk);
    if (c.ra_clear) ch.r.m_read_address_a_dff_signals.m_clear = ch.term(ch.clr);
    if (c.do_clear) ch.r.m_data_out_a_dff_signals.m_clear = ch.term(ch.clr);
    // The flag is set on the gate after the record exists. The two rows on another clock differ
    // only in this flag, so the choice must read it from the gate when asked.
    if (c.no_rw_check) ch.s.ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_NO_RW_CHECK);
    EXPECT_EQ(ch.r.should_use_read_address_registers(&family), c.read_address) << c.what;
  }
  CHOICE no_dout;
  // With one kind of register missing the choice is forced: first only the read-address registers
  // are left, and then none, for which the answer is false.
  no_dout.r.dont_use_data_out_dffs();
  EXPECT_TRUE(no_dout.r.should_use_read_address_registers(&family));
  no_dout.r.dont_use_read_addr_dffs();
  EXPECT_FALSE(no_dout.r.should_use_read_address_registers(&family));
}

TEST(RamRegisterAbsorption, OutputRegisterEnablesAndTheReadEnable) {
  // The family row is copied, changed and stored before the family object is made, so that read
  // enables are available to the checks below.
  RTL_FAMILY_CAPS caps = rtl_family_info_row(static_cast<DEV_FAMILY_ENUM>(45));
  caps.read_enable = true;
  rtl_family_info_set_row(static_cast<DEV_FAMILY_ENUM>(45), caps);
  RTL_FAMILY_INFO family(static_cast<DEV_FAMILY_ENUM>(45));
  CHOICE ch;
  EXPECT_FALSE(ch.r.can_use_read_enable(&family));  // no clock enable on the output registers
  EXPECT_FALSE(ch.r.can_dout_selection_cause_dual_clock(&family));
  // The enable alone makes the read enable usable and leaves the clocks as they are, so the
  // dual-clock answer does not change.
  ch.r.m_data_out_a_dff_signals.m_clock_enable = ch.term(ch.en);
  EXPECT_TRUE(ch.r.can_use_read_enable(&family));
  EXPECT_FALSE(ch.r.can_dout_selection_cause_dual_clock(&family));
  EXPECT_TRUE(ch.r.do_dout_dffs_have_legal_sec_signals(&family));
  cfg_set_value("rtl_disallow_data_output_clock_enable", "on");
  // The first option alone does not make the clock enable illegal; the answer changes only after
  // the second one is set as well.
  EXPECT_TRUE(ch.r.do_dout_dffs_have_legal_sec_signals(&family));
  cfg_set_value("infer_disallow_data_output_clock_enable_tdp", "on");
  EXPECT_FALSE(ch.r.do_dout_dffs_have_legal_sec_signals(&family));
  // The enable is still present, so the added clear is what rules out the read enable.
  ch.r.m_data_out_a_dff_signals.m_clear = ch.term(ch.clr);
  EXPECT_FALSE(ch.r.can_use_read_enable(&family));
  // The output registers move to rclk while the write side stays on clk, so choosing them would
  // now give the RAM two clocks.
  ch.r.m_data_out_a_dff_signals.m_clock = ch.term(ch.rclk);
  EXPECT_TRUE(ch.r.can_dout_selection_cause_dual_clock(&family));
}

TEST(RamRegisterAbsorption, CombinationalLoopInFrontOfAnInputIsNotFollowedForever) {
  SDP s;
  SGATE_SIG q = s.b.dff(s.ra[0], s.clk);
  auto* loop = s.b.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, true));
  // Input 0 has a good register, so the loop on input 1 is the only thing that can make the
  // searches fail.
  sgate_connect(loop->create_input_term(DB_IN_DATAIN, 0), q);
  // The gate reads its own output. A walk that does not remember the gates it has visited would
  // never return.
  sgate_connect(loop->create_input_term(DB_IN_DATAIN, 1), SGATE_SIG(loop->get_oterm(0)));
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  RAM_SECONDARY_SIGNALS group;
  bool found = false;
  EXPECT_FALSE(r.find_valid_dffs_on_comb_inputs(loop, &group, &found));
  EXPECT_FALSE(r.lumtab_input_fed_by_dff_comb_network(loop, &group));
}

TEST(RamRegisterAbsorption, RamOutputOnARegisterEnableIsNoOutputRegister) {
  SDP s;
  // The RAM bit controls when the register loads and is not the value stored, so the register does
  // not hold the RAM's output.
  s.b.output("q0", s.b.dff(s.b.input("x"), s.clk, {.ena = s.dout(0)}));
  s.b.output("q1", s.b.dff(s.dout(1), s.clk));
  OPT_RAM_POTENTIAL_CANDIDATE r = s.record();
  EXPECT_EQ(r.find_output_register(s.dout(0), true), nullptr);
  EXPECT_NE(r.find_output_register(s.dout(1), true), nullptr);
  OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC outs, regs;
  RAM_SECONDARY_SIGNALS group;
  bool unconnected = false;
  // The register on dout(1) is good, as shown above, but one unsuitable output is enough to refuse
  // the port.
  EXPECT_FALSE(r.find_valid_dffs_on_output_port(s.ram, DB_OUT_DATAOUT, 2, &outs, &regs, &group, unconnected));
}

TEST(RamRegisterAbsorption, AddressStallAndAnIdleSecondWritePort) {
  CHOICE ch;
  CDB_SGATE_ITERM* en = ch.term(ch.en);
  // set_address_stall() moves the clock enable to the stall input: the same term appears there and
  // the group no longer has it, so it is not applied twice.
  ch.r.m_read_address_a_dff_signals.m_clock_enable = en;
  ch.r.set_address_stall();
  EXPECT_EQ(ch.r.m_address_stall_iterm, en);
  EXPECT_EQ(ch.r.m_read_address_a_dff_signals.m_clock_enable, nullptr);
  ch.r.dont_use_address_stall();
  EXPECT_EQ(ch.r.m_address_stall_iterm, nullptr);

  // A true dual-port asynchronous RAM whose port B never writes: that write enable is also the
  // port's clock, so the port counts as idle.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  auto* ram = b.add(new CDB_SGATE_ASYNCHRONOUS_RAM("aram", 2, 2, 1, 1, 2, 2, 1, 1, 0, 0));
  ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
  SGATE_SIG q = b.dff(b.input("we"), b.input("clk"));
  // Port A gets a proper register, so the results below depend on how port B's write enable is
  // driven.
  sgate_connect(ram->get_iterm_by_type(DB_IN_WE_A), q);
  sgate_connect(ram->get_iterm_by_type(DB_IN_WE_B), SGATE_SIG::gnd());
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_NO_READ_PORT);
  EXPECT_TRUE(r.find_valid_write_enable_register());
  EXPECT_EQ(r.m_write_enable_b_iterm, ram->get_iterm_by_type(DB_IN_WE_B));
  EXPECT_EQ(r.m_write_enable_b_dff_signals.m_clock, ram->get_iterm_by_type(DB_IN_WE_B));
  EXPECT_TRUE(r.is_write_port_unconnected(PORT_B));
  // A port-B write enable straight from a pin is refused.
  sgate_connect(ram->get_iterm_by_type(DB_IN_WE_B), b.input("web"));
  // A new record is made for the changed connection, as the first one already holds the results of
  // its own search.
  OPT_RAM_POTENTIAL_CANDIDATE pin(ram, false, DB_OUT_NO_READ_PORT);
  EXPECT_FALSE(pin.find_valid_write_enable_register());
}

}  // namespace
