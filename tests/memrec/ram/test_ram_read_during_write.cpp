// Read-during-write behaviours of the RAM recognition record, the exclusive-enable analysis and the
// recognition of the design's own pass-through logic on a RAM's outputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "host_record.h"
#include "host_test.h"
#include "infer_bypass_mux.h"
#include "msg_debug.h"
#include "opt_ram_potential_candidate.h"
#include "sgate_test_builder.h"

namespace {

using OTERM_VEC = OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC;

// A RAM gate of 4 words of `width` bits with a combinational read, written at the address it reads.
struct RAM {
  CDB_SGATE_NETLIST netlist;
  // The builder keeps the address of the netlist above, and the clock, address and data below are
  // made through the builder. Members are initialised in declaration order, so the netlist must
  // stay first and the builder second.
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> addr = b.input_bus("a", 2);
  std::vector<SGATE_SIG> d;
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;
  // Numbers the output pins made by term(), giving t0, t1 and so on, so that repeated probes of
  // one design get distinct names.
  int n = 0;

  // By default one 2-bit bus serves as both write and read address, so every read is at the
  // written address. With separate_read_address the read side gets its own bus "r", and no bit of
  // it matches the write address.
  RAM(int width, const SGATE_SIG& we, bool separate_read_address = false) {
    d = b.input_bus("d", width);
    ram = b.sync_ram("ram", addr, separate_read_address ? b.input_bus("r", 2) : addr, d, we, clk, SGATE_SIG::vcc());
  }
  SGATE_SIG dout(int i) const { return ram->get_oterm_by_type(DB_OUT_DATAOUT, i); }
  // An input terminal that sees `sig` (the load of an output pin).
  CDB_SGATE_ITERM* term(const SGATE_SIG& sig) { return b.output("t" + std::to_string(n++), sig)->get_iterm(0); }
  // Reads the write side and then the read address into the record, but not the output registers.
  // Tests that need those call get_read_logic or find_valid_dffs_on_output_port themselves.
  OPT_RAM_POTENTIAL_CANDIDATE record() {
    OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_DATAOUT);
    r.get_write_logic();
    r.get_synchronous_ram_read_address();
    return r;
  }
};

// With the write enable tied to ground, the initial content file alone decides whether the record
// counts as a ROM. The four read-during-write behaviours become don't-care in both passes, since
// without writes no read can coincide with one.
TEST(RamReadDuringWrite, ARamNobodyWritesBecomesARomOnlyWithInitialContent) {
  for (bool mif : {true, false}) {
    RAM m(2, SGATE_SIG::gnd());
    if (mif) m.ram->set_mif_file("rom.mif");
    m.ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
    OPT_RAM_POTENTIAL_CANDIDATE r = m.record();
    r.adjust_rdw_rom_settings_based_on_we();
    EXPECT_EQ(r.m_is_rom, mif);
    for (auto rdw : {r.m_read_during_write_behavior, r.m_read_during_write_behavior_b, r.m_rdw_read_a_write_b,
                     r.m_rdw_read_b_write_a})
      EXPECT_EQ(rdw, CDB_RAM_RDW_DONT_CARE);
  }
  // A true dual-port RAM written by port B only is no ROM; only the reads during port A writes go.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  auto* tdp = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("tdp", 2, 2, 1, 1, 2, 2, 1, 1, 0, 0));
  tdp->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
  tdp->set_mif_file("rom.mif");
  // Every behaviour starts as old data, so a later don't-care can only come from the adjustment,
  // and a remaining old data shows that it left that entry alone.
  for (int i = 0; i < 4; ++i) tdp->set_rdw_behavior(i, CDB_RAM_RDW_OLD_DATA);
  sgate_connect(tdp->get_iterm_by_type(DB_IN_WE_A), SGATE_SIG::gnd());
  sgate_connect(tdp->get_iterm_by_type(DB_IN_WE_B), b.input("web"));
  OPT_RAM_POTENTIAL_CANDIDATE r(tdp, false, DB_OUT_DATAOUT);
  r.adjust_rdw_rom_settings_based_on_we();
  EXPECT_FALSE(r.m_is_rom);
  // Port A's enable is ground, so the two behaviours that describe a read during a port A write
  // lose their meaning: A reading its own write, and B reading A's write. The two that depend on
  // port B's write must survive, because its enable is a live input.
  EXPECT_EQ(r.m_read_during_write_behavior, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_rdw_read_b_write_a, CDB_RAM_RDW_DONT_CARE);
  EXPECT_EQ(r.m_read_during_write_behavior_b, CDB_RAM_RDW_OLD_DATA);
  EXPECT_EQ(r.m_rdw_read_a_write_b, CDB_RAM_RDW_OLD_DATA);
}

// The order of calls matters here: the attribute is visible once the logic is read, but the
// behaviours may be adjusted only after the output registers have been taken as read registers.
TEST(RamReadDuringWrite, NoRwCheckMakesEveryBehaviourDontCareOnceOutputRegistersAreRead) {
  RAM m(2, SGATE_SIG());
  m.ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_NO_RW_CHECK);
  m.ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
  m.b.output("q0", m.b.dff(m.dout(0), m.clk));
  m.b.output("q1", m.b.dff(m.dout(1), m.clk));
  OPT_RAM_POTENTIAL_CANDIDATE r(m.ram, false, DB_OUT_DATAOUT);
  r.get_write_logic();
  r.get_read_logic(false, DB_OUT_DATAOUT);
  EXPECT_TRUE(r.has_no_rw_check());
  // The copy keeps the state before use_data_out_dffs, so it still meets the failing precondition
  // while the original goes on to the successful path.
  OPT_RAM_POTENTIAL_CANDIDATE early = r;
  expect_infer_internal_error([&] { early.adjust_read_during_write_behavior(); },
                              "m_use_data_out_dffs_as_read_address_dffs || (ram_block_type == CDB_RAM_BLOCK_LUTRAM )");
  r.use_data_out_dffs();
  for (auto rdw : {r.m_read_during_write_behavior, r.m_read_during_write_behavior_b, r.m_rdw_read_a_write_b,
                   r.m_rdw_read_b_write_a})
    EXPECT_EQ(rdw, CDB_RAM_RDW_DONT_CARE);

  // The setting is looked up at the time of the query and not stored in the record: the copy was
  // taken from a record that answered true, and it answers false as soon as the option is on. The
  // adjustment then stops at a different check than before.
  cfg_set_value("old_no_rw_check_interpretation", "on");
  EXPECT_FALSE(early.has_no_rw_check());
  expect_infer_internal_error([&] { early.adjust_read_during_write_behavior(); },
                              "m_read_during_write_behavior == CDB_RAM_READ_DONT_CARE || !has_no_rw_check_attribute");
}

// The result depends on three things: whether the port has byte enables, the requested behaviour,
// and whether the output registers are the read registers. Old data shows the last one, being
// needed with the flag false and not needed with it true.
TEST(RamReadDuringWrite, NewDataWithByteEnables) {
  struct CASE {
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool dout_dffs_are_read_dffs;
    bool needed;
  };
  RAM m(2, SGATE_SIG());
  OPT_RAM_POTENTIAL_CANDIDATE r = m.record();
  // No byte enable has been put in the record yet, so even new data needs no special read.
  EXPECT_FALSE(r.is_new_data_with_nbe_read_needed(PORT_A, CDB_RAM_RDW_NEW_DATA, false));
  r.m_byte_enable_a_iterm_vec = {m.term(SGATE_SIG())};
  for (const CASE& c : {CASE{CDB_RAM_RDW_NEW_DATA, false, true}, CASE{CDB_RAM_RDW_DONT_CARE, false, false},
                        CASE{CDB_RAM_RDW_OLD_DATA, true, false}, CASE{CDB_RAM_RDW_OLD_DATA, false, true},
                        CASE{CDB_RAM_RDW_DELAYED_NEW_DATA, true, true}})
    EXPECT_EQ(r.is_new_data_with_nbe_read_needed(PORT_A, c.rdw, c.dout_dffs_are_read_dffs), c.needed) << c.rdw;
  // Only port A's byte enable vector was filled, so the same request on port B is still answered
  // with false.
  EXPECT_FALSE(r.is_new_data_with_nbe_read_needed(PORT_B, CDB_RAM_RDW_NEW_DATA, false));
  expect_infer_internal_error([&] { r.is_new_data_with_nbe_read_needed('c', CDB_RAM_RDW_NEW_DATA, false); },
                              "Unknown port");
  // The form without arguments asks only single-port and true dual-port records.
  r.m_read_during_write_behavior = CDB_RAM_RDW_NEW_DATA;
  EXPECT_FALSE(r.is_new_data_with_nbe_read_needed());
  r.m_is_single_port = true;
  EXPECT_TRUE(r.is_new_data_with_nbe_read_needed());
}

// Two enables count as exclusive when both can be seen as ANDs that share a term in opposite
// polarity. For x AND y against NOT x AND z, x = 1 turns the second off and x = 0 the first, so
// both are never 1 together.
TEST(RamReadDuringWrite, ExclusiveEnables) {
  RAM m(1, SGATE_SIG());
  SGATE_SIG x = m.b.input("x"), y = m.b.input("y"), z = m.b.input("z");
  struct CASE {
    std::string what;
    SGATE_SIG a, b;
    bool exclusive;
  };
  // The multiplexer helper takes select, data 0, data 1. With data 0 at ground it yields x AND y,
  // and with data 1 at ground NOT x AND y, which is why the last two multiplexer rows differ only
  // in the polarity of x in their partner. The OR row is not exclusive, as y = z = 1 raises both
  // outputs whatever x is.
  const std::vector<CASE> table = {
      {"one signal, once inverted", x, !x, true},
      {"one signal twice", x, x, false},
      {"ANDs sharing a term in opposite polarity", m.b.and2(x, y), m.b.and2(!x, z), true},
      {"ANDs sharing a term in the same polarity", m.b.and2(x, y), m.b.and2(x, z), false},
      {"AND with a constant 0 input", m.b.and2(x, SGATE_SIG::gnd()), m.b.and2(!x, z), false},
      {"AND with a constant 1 input", m.b.comb(CDB_COMB_AND, {x, SGATE_SIG::vcc()}), m.b.and2(!x, z), true},
      {"multiplexer as select AND data 1", m.b.mux2(x, SGATE_SIG::gnd(), y), m.b.and2(!x, z), true},
      {"multiplexer as NOT select AND data 0", m.b.mux2(x, y, SGATE_SIG::gnd()), m.b.and2(x, z), true},
      {"multiplexer as NOT select AND data 0, same polarity", m.b.mux2(x, y, SGATE_SIG::gnd()), m.b.and2(!x, z), false},
      {"OR gates", m.b.or2(x, y), m.b.or2(!x, z), false},
  };
  for (const CASE& c : table) EXPECT_EQ(infer_check_for_excl_signals(m.term(c.a), m.term(c.b)), c.exclusive) << c.what;

  OPT_RAM_POTENTIAL_CANDIDATE r = m.record();
  r.m_write_enable_a_iterm = m.term(m.b.and2(x, y));
  // The read side's enable is the output registers' clock enable. It holds NOT x against the write
  // enable's x, so a write and a read of port A never fall in the same cycle.
  r.m_data_out_a_dff_signals.m_clock_enable = m.term(m.b.and2(!x, z));
  r.m_is_port_b_unconnected = true;
  EXPECT_TRUE(r.has_exclusive_same_port_read_write_cycles());
  EXPECT_TRUE(r.m_exclusive_rw_a);
  // Once the read-address registers are the read registers, the output registers' enable is gone.
  r.m_read_registers_chosen = true;
  // The answer is also kept in m_exclusive_rw_a, and a second query must overwrite the earlier
  // true. A stale flag would claim exclusivity from an enable that no longer takes part.
  EXPECT_FALSE(r.has_exclusive_same_port_read_write_cycles());
  EXPECT_FALSE(r.m_exclusive_rw_a);
}

// The pass-through patterns the design may hold behind each output bit.
enum class PATTERN { DIRECT, AND_GATE, THREE_MUX, THREE_MUX_OTHER_SELECT_ON_BIT_3, DIRECT_INVERTED_DATA };

// Builds a 4-bit RAM with one of the pass-through patterns between each output bit and its
// register, and keeps the select signal and the registers in bit order for the tests to compare
// with. The constructor makes the RAM first, because its builder creates all the other logic, then
// the write enable, then one register per bit. The write enable and the multiplexers must fit
// together, as each pattern forwards the write data only in cycles that write.
struct BYPASS_DESIGN {
  std::unique_ptr<RAM> m;
  SGATE_SIG select;
  std::vector<CDB_SGATE_NODE*> output_regs;

  explicit BYPASS_DESIGN(PATTERN p, bool separate_read_address = false) {
    // The write enable: a plain input, an AND as a multiplexer, or a register.
    m = std::make_unique<RAM>(4, SGATE_SIG::none(), separate_read_address);
    SGATE_TEST_BUILDER& b = m->b;
    SGATE_SIG clk = m->clk;
    SGATE_SIG we, wsel = b.input("wsel"), wreq = b.input("wreq");
    // The multiplexer gives ground for wsel = 0 and wreq for wsel = 1, which is wsel AND wreq.
    if (p == PATTERN::AND_GATE)
      we = b.mux2(wsel, SGATE_SIG::gnd(), wreq);
    else if (p == PATTERN::THREE_MUX || p == PATTERN::THREE_MUX_OTHER_SELECT_ON_BIT_3)
      we = b.dff(b.input("we_in"), clk);
    else
      we = b.input("we");
    // The RAM was created without a write enable because the enable is built with the RAM's own
    // builder; it can be attached only now.
    sgate_connect(m->ram->get_iterm_by_type(DB_IN_WE_A), we);
    select = b.input("sel");
    SGATE_SIG other_select = b.input("sel2");
    for (int i = 0; i < 4; ++i) {
      SGATE_SIG q;
      if (p == PATTERN::DIRECT || p == PATTERN::DIRECT_INVERTED_DATA) {
        // While writing, the register takes the write data, otherwise the RAM's output. The
        // inverted variant forwards the complement of what is stored, so it must not be recognised
        // as pass-through.
        q = b.dff(b.mux2(we, m->dout(i), p == PATTERN::DIRECT ? m->d[i] : !m->d[i]), clk);
      } else if (p == PATTERN::AND_GATE) {
        // The select is wreq alone, not the full write enable. With wsel = 1 the two are equal, so
        // written data is chosen exactly in write cycles; with wsel = 0 nothing is written and the
        // register's enable holds its value.
        q = b.dff(b.mux2(wreq, m->dout(i), m->d[i]), clk, {.ena = wsel});
      } else {
        // Bits 0 to 2 then hold under one select and bit 3 under another, so no single clock
        // enable can serve the whole word.
        const SGATE_SIG s = (p == PATTERN::THREE_MUX_OTHER_SELECT_ON_BIT_3 && i == 3) ? other_select : select;
        // The register is created without data because its own output feeds the multiplexers in
        // front of it; the loop is closed when the last multiplexer is connected to its data slot.
        q = b.dff(SGATE_SIG::none(), clk);
        SGATE_SIG m1 = b.mux2(s, q, m->dout(i));
        SGATE_SIG m3 = b.mux2(s, q, m->d[i]);
        // With select 0 both inner multiplexers return q, so the register holds. With select 1 the
        // write enable picks the write data or the RAM output. The whole is a direct pass-through
        // behind a clock enable equal to the select.
        sgate_connect(static_cast<CDB_SGATE_DFF*>(q.oterm->get_my_node())->get_slot(0), b.mux2(we, m1, m3));
      }
      b.output("q" + std::to_string(i), q);
      output_regs.push_back(q.oterm->get_my_node());
    }
  }
};

TEST(RamReadDuringWrite, UserPassThroughPatterns) {
  struct CASE {
    std::string what;
    PATTERN pattern;
    bool found;
  };
  const std::vector<CASE> table = {
      {"direct", PATTERN::DIRECT, true},
      {"AND gate", PATTERN::AND_GATE, true},
      {"three multiplexers", PATTERN::THREE_MUX, true},
      {"three multiplexers, other select on bit 3", PATTERN::THREE_MUX_OTHER_SELECT_ON_BIT_3, false},
      {"inverted write data", PATTERN::DIRECT_INVERTED_DATA, false}};
  for (const CASE& c : table) {
    BYPASS_DESIGN d(c.pattern);
    OPT_RAM_POTENTIAL_CANDIDATE r = d.m->record();
    OTERM_VEC outs, regs;
    RAM_SECONDARY_SIGNALS group;
    // Starts as true so that the later expectation of false proves that the call wrote it.
    bool unconnected = true;
    EXPECT_EQ(r.find_valid_dffs_on_output_port(d.m->ram, DB_OUT_DATAOUT, 4, &outs, &regs, &group, unconnected), c.found)
        << c.what;
    EXPECT_EQ(r.m_has_user_bypass_a, c.found) << c.what;
    EXPECT_FALSE(unconnected) << c.what;
    if (!c.found) continue;
    ASSERT_EQ(regs.size(), 4u);
    // The registers must come back in bit order, since a swapped pair would exchange bits of the
    // read word.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(regs[i], d.output_regs[i]->get_oterm(0)) << c.what << i;
    EXPECT_EQ(group.m_clock->get_source(), d.m->clk.oterm) << c.what;
    // The select of the three-multiplexer pattern acts as the output registers' clock enable.
    if (c.pattern == PATTERN::THREE_MUX) {
      EXPECT_EQ(group.m_clock_enable->get_source(), d.select.oterm);
    }
    if (c.pattern == PATTERN::AND_GATE) {
      EXPECT_NE(group.m_clock_enable, nullptr);
    }
  }
}

// Finding the pattern and being allowed to use it are separate steps. Both passes find the
// multiplexers and valid output registers, but forwarding the write data is correct only if the
// word being read is the one being written.
TEST(RamReadDuringWrite, UserPassThroughIsValidOnlyWhenTheReadAddressIsTheWriteAddress) {
  for (bool separate : {false, true}) {
    cfg_set_value("opt_ram_verbose", "on");
    MSG_D::set_channel_level("INFER", 3);
    BYPASS_DESIGN d(PATTERN::DIRECT, separate);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.m->ram, false, DB_OUT_DATAOUT);
    r.get_write_logic();
    r.get_read_logic(false, DB_OUT_DATAOUT);
    EXPECT_TRUE(r.m_has_user_bypass_a);
    EXPECT_TRUE(r.m_data_out_a_dffs_valid);
    EXPECT_EQ(r.is_user_bypass_logic_valid(), !separate);
    bool refused = false, accepted = false;
    for (const auto& l : host_record::debug_lines("INFER")) {
      refused |= l.text == "User bypass logic CAN NOT be used";
      accepted |= l.text == "User bypass logic CAN be used";
    }
    EXPECT_EQ(accepted, !separate);
    EXPECT_EQ(refused, separate);
    // A read word of another width than the write word is refused, not an internal error.
    r.m_read_address_a_iterm_vec.pop_back();
    EXPECT_FALSE(r.can_bypass_muxes_be_used());
    // Once the pass-through is given up there is nothing left to invalidate, so the check succeeds
    // even in the pass with separate addresses.
    r.dont_use_user_bypass();
    EXPECT_TRUE(r.is_user_bypass_logic_valid());
    // The next pass expects no acceptance message, so lines recorded in this one must not remain.
    host_test::reset();
  }
}

TEST(RamReadDuringWrite, BypassMultiplexerView) {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  SGATE_SIG s = b.input("s"), x = b.input("x");
  SGATE_SIG good = b.mux2(s, x, SGATE_SIG::vcc());
  // Both data inputs are the same plain signal, leaving the inverted select as the only reason for
  // refusal.
  SGATE_SIG inverted_select = b.mux2(!s, x, x);
  SGATE_SIG inverted_data1 = b.mux2(s, x, !x);
  // Gives the multiplexer a register as its load, which the search for a directly connected
  // register below must find and the search for a multiplexer must not.
  b.output("o", b.dff(good, s));
  EXPECT_TRUE(INFER_BYPASS_MUX(good.oterm->get_my_node()).is_good_for_bypass());
  EXPECT_FALSE(INFER_BYPASS_MUX(inverted_select.oterm->get_my_node()).is_good_for_bypass());
  EXPECT_FALSE(INFER_BYPASS_MUX(inverted_data1.oterm->get_my_node()).is_good_for_bypass());
  const INFER_BYPASS_MUX view(good.oterm->get_my_node());
  EXPECT_FALSE(view.has_data_inversion(view.data1()));
  EXPECT_TRUE(INFER_BYPASS_MUX(inverted_data1.oterm->get_my_node())
                  .has_data_inversion(INFER_BYPASS_MUX(inverted_data1.oterm->get_my_node()).data1()));
  CDB_SGATE_NODE* reg = nullptr;
  EXPECT_TRUE(view.find_bp_direct_connection_to_node(reg, infer_is_a_dff));
  EXPECT_TRUE(sutil_is_a_dff(reg));
  EXPECT_FALSE(view.find_bp_direct_connection_to_node(reg, infer_is_a_mux));
  CDB_SGATE_NODE* driver = nullptr;
  EXPECT_TRUE(view.find_data_driver(0, driver, nullptr));
  EXPECT_EQ(driver, x.oterm->get_my_node());
  EXPECT_FALSE(view.find_data_driver(1, driver, nullptr));  // a constant has no driver
  expect_infer_internal_error([&] { view.find_data_driver(2, driver, nullptr); },
                              "Data port to mux can only be 0 or 1");
  // A node that is not a multiplexer, here an input pin, and a null node both give an empty view,
  // so node() has to be tested before the view is used.
  EXPECT_EQ(INFER_BYPASS_MUX(x.oterm->get_my_node()).node(), nullptr);
  EXPECT_EQ(INFER_BYPASS_MUX(nullptr).node(), nullptr);
}

// A pass-through on port A alone is accepted only if port B's behaviour places no demand on the
// RAM, either by being don't-care or through the no-rw-check attribute. With port B asking for new
// data and having no pass-through of its own, the record is refused.
TEST(RamReadDuringWrite, TrueDualPortUserPassThroughNeedsTheOtherPortToNotCare) {
  struct CASE {
    std::string what;
    bool bypass_b;
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw_b;
    bool no_rw_check;
    bool valid;
  };
  const std::vector<CASE> table = {{"both ports", true, CDB_RAM_RDW_NEW_DATA, false, true},
                                   {"port A only, port B new data", false, CDB_RAM_RDW_NEW_DATA, false, false},
                                   {"port A only, port B don't care", false, CDB_RAM_RDW_DONT_CARE, false, true},
                                   {"port A only, no-rw-check", false, CDB_RAM_RDW_NEW_DATA, true, true}};
  for (const CASE& c : table) {
    CDB_SGATE_NETLIST netlist;
    SGATE_TEST_BUILDER b(&netlist);
    auto* tdp = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("tdp", 2, 2, 1, 1, 2, 2, 1, 1, 0, 0));
    tdp->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT |
                   (c.no_rw_check ? CDB_SGATE_RAM_BASE::FLAG_NO_RW_CHECK : 0));
    SGATE_SIG clk = b.input("clk");
    for (DB_INPUT_PORT_TYPE t : {DB_IN_WCLK_A, DB_IN_WCLK_B}) sgate_connect(tdp->get_iterm_by_type(t), clk);
    // Each port reads and writes on one bus of its own, "a" for port A and "b" for port B, so the
    // same-port address comparison holds on both until the test changes it.
    for (auto [w, r, n] :
         {std::tuple{DB_IN_WADDR_A, DB_IN_RADDR_A, "a"}, std::tuple{DB_IN_WADDR_B, DB_IN_RADDR_B, "b"}}) {
      const std::vector<SGATE_SIG> addr = b.input_bus(n, 2);
      for (int i = 0; i < 2; ++i) {
        sgate_connect(tdp->get_iterm_by_type(w, i), addr[i]);
        sgate_connect(tdp->get_iterm_by_type(r, i), addr[i]);
      }
    }
    OPT_RAM_POTENTIAL_CANDIDATE r(tdp, false, DB_OUT_DATAOUT);
    r.get_write_logic();
    r.get_synchronous_ram_read_address();
    // The design has no output registers, so their clocks are filled in by hand from the write
    // side, as are the pass-through flags below. This lets the validity check be tested without
    // building the multiplexers.
    r.m_data_out_a_dff_signals.m_clock = r.m_write_enable_a_dff_signals.m_clock;
    r.m_data_out_b_dff_signals.m_clock = r.m_write_enable_b_dff_signals.m_clock;
    r.m_read_during_write_behavior_b = c.rdw_b;
    r.m_has_user_bypass_a = true;
    r.m_has_user_bypass_b = c.bypass_b;
    EXPECT_EQ(r.is_user_bypass_logic_valid(), c.valid) << c.what;
    // The read addresses must be the written ones on both ports.
    r.m_read_address_b_iterm_vec = r.m_read_address_a_iterm_vec;
    EXPECT_FALSE(r.can_true_dual_port_bypass_muxes_be_used()) << c.what;
    EXPECT_TRUE(r.read_addr_matches_a_write_addr(&r.m_read_address_b_iterm_vec, &r.m_read_address_b_dff_d_iterm_vec));
    EXPECT_FALSE(r.read_addr_matches_b_write_addr(&r.m_read_address_b_iterm_vec, &r.m_read_address_b_dff_d_iterm_vec));
  }
}

}  // namespace
