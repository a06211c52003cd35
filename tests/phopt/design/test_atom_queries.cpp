// The design model's atom queries: LUT functions, dont-touch reasons, names, LAB partners and ALE
// fragments, location constraints and user duplication limits.
#include "a2c_interface.h"
#include "amm_atom_mod_manager.h"
#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_lut_polarity.h"
#include "cdb_netlist_fingerprint.h"
#include "dev_device.h"
#include "cfg.h"
#include "cga_interface.h"
#include "design_fixture.h"
#include "fitcc_design.h"
#include "hdb_derived_option.h"
#include "khd_root.h"
#include "host_record.h"
#include "msg_debug.h"
#include "lblk_lab.h"
#include "lblk_opts.h"
#include "lblk_tx_on_atoms.h"
#include "msg_internal_error.h"
#include "rapid_recompile_op.h"

namespace {

using AtomQueries = DESIGN_FIXTURE;

// ---------------------------------------------------------------- inverter, buffer, constant

struct LUT_CASE {
  const char* name;
  // Bit n of the mask is the output for input row n, where DATAA adds 1 to the row number and
  // DATAB adds 2.
  unsigned long long mask;
  int inputs;          // data inputs built (DATAA, DATAB, ...); negative: that many left open
  int open_dataa;      // 1: DATAA left unconnected, so DATAB is the single input
  bool arithmetic;     // the sum output has a load
  bool extended;       // extended-mode flag bit
  bool extra_non_data; // a connected carry input besides the data inputs
  // The expected answers; ones is compared only for rows where constant is true.
  bool inverter, buffer, constant, ones;
};

// Joins the design fixture to the case table, so each row runs on a newly set up fixture object.
class AtomQueriesLut : public DESIGN_FIXTURE, public ::testing::WithParamInterface<LUT_CASE> {};

TEST_P(AtomQueriesLut, InverterBufferConstant) {
  const LUT_CASE& c = GetParam();
  std::vector<CDB_ATOM_OTERM*> ins;
  // A negative count skips this loop and makes the next one add null drivers: -2 gives two data
  // terminals with nothing connected.
  for (int i = 0; i < c.inputs; ++i) ins.push_back(b.out(b.input("i" + std::to_string(i))));
  for (int i = 0; i < -c.inputs; ++i) ins.push_back(nullptr);
  // The arithmetic form is needed for the sum output that is given a load below; the plain LUT
  // serves the other rows.
  CDB_ATOM_NODE* l = c.arithmetic ? b.arith("l", ins, nullptr, c.mask) : b.lut("l", ins, c.mask);
  // Disconnecting after the build leaves DATAB as the single driven input, so the queries have to
  // read the mask for the input in use rather than for DATAA.
  if (c.open_dataa) netlist()->disconnect(l->get_input_term_by_type(DB_DATAA));
  if (c.arithmetic) b.output("sum", l->get_output_term_by_type(DB_SUM_OUT));
  if (c.extended) l->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  if (c.extra_non_data) netlist()->connect(l->get_or_add_iterm(DB_CIN), b.out(b.input("cin")));
  // Starts as the opposite of the expected value, so the check below passes only if is_constant
  // really writes its result.
  bool ones = !c.ones;
  EXPECT_EQ(PHOPT_DESIGN::is_inverter(l), c.inverter) << c.name;
  EXPECT_EQ(PHOPT_DESIGN::is_buffer(l), c.buffer) << c.name;
  EXPECT_EQ(PHOPT_DESIGN::is_constant(l, &ones), c.constant) << c.name;
  if (c.constant) {
    EXPECT_EQ(ones, c.ones) << c.name;
  }
}

// With DATAA open, rows 0 and 2 decide. Mask 0x4 has row 2 set and row 0 clear, so the output
// follows DATAB: a buffer. Mask 0x1 is the reverse, an inverter. Extended or arithmetic use, or a
// second connected input, rules both out. With no driven input, 0 and all ones are constants,
// while 0x5 mixes set and clear rows and is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomQueriesLut,
    ::testing::Values(LUT_CASE{"datab high row set, low row clear", 0x4, 2, 1, false, false, false, false, true, false, false},
                      LUT_CASE{"datab high row clear, low row set", 0x1, 2, 1, false, false, false, true, false, false, false},
                      LUT_CASE{"buffer in extended mode", 0x4, 2, 1, false, true, false, false, false, false, false},
                      LUT_CASE{"buffer in arithmetic mode", 0x2, 1, 0, true, false, false, false, false, false, false},
                      LUT_CASE{"dataa inverter", 0x1, 1, 0, false, false, false, true, false, false, false},
                      LUT_CASE{"two data inputs", 0x4, 2, 0, false, false, false, false, false, false, false},
                      LUT_CASE{"data and carry input", 0x1, 1, 0, false, false, true, false, false, false, false},
                      LUT_CASE{"no input mask 0", 0x0, 0, 0, false, false, false, false, false, true, false},
                      LUT_CASE{"no input all ones", ~0ull, 0, 0, false, false, false, false, false, true, true},
                      LUT_CASE{"open inputs other mask", 0x5, -2, 0, false, false, false, false, false, false, false}));

TEST_F(AtomQueries, SingleInputOnANonDataPortIsNeitherInverterNorBuffer) {
  CDB_ATOM_NODE* l = b.lut("l", {}, 0x4);
  // Exactly one input is connected, but on the carry port; counting connected inputs alone would
  // take this atom for a single-input LUT.
  netlist()->connect(l->get_or_add_iterm(DB_CIN), b.out(b.input("c")));
  EXPECT_FALSE(PHOPT_DESIGN::is_single_input_comb(l));
  EXPECT_FALSE(PHOPT_DESIGN::is_inverter(l));
  EXPECT_FALSE(PHOPT_DESIGN::is_buffer(l));
}

// ---------------------------------------------------------------- terminals

TEST_F(AtomQueries, SingleCombOutAndUsages) {
  CDB_ATOM_NODE* l = b.arith("l", {b.out(b.input("a"))}, nullptr, 0x2);
  // The sum output exists but has no load yet, so it does not count against the combinational
  // output.
  EXPECT_EQ(PHOPT_DESIGN::single_comb_out(l), l->get_output_term_by_type(DB_COMB_OUT));
  b.output("s", l->get_output_term_by_type(DB_SUM_OUT));
  // A load on the sum output is enough to turn the answer to null, and single_oterm then gives the
  // sum output instead.
  EXPECT_EQ(PHOPT_DESIGN::single_comb_out(l), nullptr);
  EXPECT_EQ(PHOPT_DESIGN::single_oterm(l), l->get_output_term_by_type(DB_SUM_OUT));
  CDB_ATOM_ITERM* t = l->get_input_term_by_type(DB_DATAA);
  EXPECT_EQ(PHOPT_DESIGN::get_iterm_single_usage(t), DB_DATAA);
  t->add_usage(DB_DATAB);
  // With two usages there is no single one to report, and the maximum port type stands for "none".
  EXPECT_EQ(PHOPT_DESIGN::get_iterm_single_usage(t), DB_MAX_INPUT_PORT_TYPE);
}

TEST_F(AtomQueries, RightsideLoadsCrossNestedBoundariesOnce) {
  CDB_ATOM_NODE* src = b.input("s");
  CDB_ATOM_NODE* outer = b.black_box("outer", {b.out(src)}, 0);
  CDB_TEST_BUILDER inner_b(outer->get_child_netlist());
  CDB_ATOM_NODE* in0 = CDB_TEST_BUILDER::box_input(outer, 0);
  // Both inputs of the inner box hang on the same outer input, so the search enters this box
  // twice, by different pins, and must find a different LUT each time.
  CDB_ATOM_NODE* inner = inner_b.black_box("outer|inner", {b.out(in0), b.out(in0)}, 0);
  CDB_TEST_BUILDER leaf_b(inner->get_child_netlist());
  CDB_ATOM_NODE* l1 = leaf_b.lut("outer|inner|l1", {b.out(CDB_TEST_BUILDER::box_input(inner, 0))}, 0x2);
  CDB_ATOM_NODE* l2 = leaf_b.lut("outer|inner|l2", {b.out(CDB_TEST_BUILDER::box_input(inner, 1))}, 0x2);
  CDB_ATOM_NODE* l3 = inner_b.lut("outer|l3", {b.out(in0)}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  std::vector<CDB_ATOM_ITERM*> loads;
  // The start is a terminal on the box itself; the walk goes inside through the matching input
  // atom and follows that atom's loads.
  d->get_rightside_loads(outer->get_input_term_by_type(DB_DATAIN), loads);
  std::vector<CDB_ATOM_NODE*> atoms;
  for (auto* t : loads) atoms.push_back(t->get_my_node());
  // The order shows the descent: both pins of the inner box are followed down to l1 and l2 before
  // l3, the remaining load on the outer level. The boundary atoms themselves are not listed.
  EXPECT_EQ(atoms, (std::vector<CDB_ATOM_NODE*>{l1, l2, l3}));
  // This terminal belongs to a LUT, not to a box, so there is no boundary to cross and the call is
  // refused.
  EXPECT_THROW(d->get_rightside_loads(l1->get_input_term_by_type(DB_DATAA), loads), MSG_INTERNAL_ERROR_EXCEPTION);
}

// ---------------------------------------------------------------- dont-touch

struct DT_CASE {
  // Printed with a failing expectation to tell which row broke.
  const char* name;
  e_AMM_ATOM_MOD_OPS op;
  bool not_modifiable;
  unsigned long long extra_flags;  // further refusal flags of the rule checker
  unsigned long long ignore;       // flags the caller ignores
  bool vetoed;
  const char* partition;  // atom instance path: "pr" inside, "below" under a plain child, "" outside
  bool expected;
  int reason_flag;      // >= 0: the reason is the user text of that flag
  const char* reason;   // otherwise this text, null: no reason
};

// Bits 25 to 28, together 0x1E000000. The table shows that they do not stop a duplication but do
// stop a retime.
constexpr unsigned long long DROPPED_FLAGS = (1ull << 25) | (1ull << 26) | (1ull << 27) | (1ull << 28);

class AtomQueriesDontTouch : public DESIGN_FIXTURE, public ::testing::WithParamInterface<DT_CASE> {};

TEST_P(AtomQueriesDontTouch, AnswersAndReasons) {
  const DT_CASE& c = GetParam();
  KHD_ROOT::get()->add_partition("pr", "top|pr", true);
  KHD_ROOT::get()->add_partition("below", "top|pr|below", false);
  // An empty partition string puts the atom outside; the other two put it directly in "pr" or one
  // level further down, in its child.
  const std::string path = *c.partition == 0 ? "top|x" : std::string(c.partition) == "pr" ? "top|pr|x" : "top|pr|below|x";
  // An inverter: a pass-through LUT at a partition's input would count as created by it.
  CDB_ATOM_NODE* l = b.lut(path, {b.out(b.input("a"))}, 0x1);
  // The facade comes before the design model because the lock answer depends on the LAB manager,
  // through the move veto set on the next line.
  HOST_LAB_MANAGER* labs = install_facade();
  if (c.vetoed) labs->set_move_veto(l, true);
  if (c.not_modifiable) l->set_modifiable(false);
  if (c.extra_flags) FITCC_ATOM_MOD_DRC::add_flags(l->get_id(), c.extra_flags);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // A marker text that no case expects: rows without a reason want null, so the call has to
  // overwrite the pointer even when it finds nothing to object to.
  const char* reason = "unset";
  // The ignore mask goes by pointer, and a zero mask is passed as null, so most rows also cover
  // the call without a mask.
  EXPECT_EQ(d->is_atom_dont_touch(l, c.op, false, false, false, c.ignore ? &c.ignore : nullptr, &reason), c.expected)
      << c.name;
  // The expected text is looked up by flag number, so a change of the wording does not break the
  // rows that name a flag.
  const char* want = c.reason_flag >= 0 ? amm_get_flag_user_str(c.reason_flag) : c.reason;
  if (want) {
    EXPECT_STREQ(reason, want) << c.name;
  } else {
    EXPECT_EQ(reason, nullptr) << c.name;
  }
  // The short call has no ignore mask, so it can agree only when the row has none: the row that
  // ignores flag 1 would be refused here instead of allowed.
  if (!c.ignore) {
    EXPECT_EQ(d->is_atom_dont_touch(l, c.op, false, false, false), c.expected) << c.name;
  }
}

// A refused duplication names the lowest flag that has a text: of bits 17, 20 and 30 it is 17. Bit
// 20 alone has no text and gives the general output reason, which the refused retimes give too.
// Directly inside "pr" a duplication is refused with flag 2, but one level below it is allowed,
// while a retime is refused there as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomQueriesDontTouch,
    ::testing::Values(
        DT_CASE{"plain dup", AMM_OP_DUPLICATE, false, 0, 0, false, "", false, -1, nullptr},
        DT_CASE{"refused dup names the flag", AMM_OP_DUPLICATE, true, 0, 0, false, "", true, 1, nullptr},
        DT_CASE{"refused dup, flag ignored", AMM_OP_DUPLICATE, true, 0, 1ull << 1, false, "", false, -1, nullptr},
        DT_CASE{"dup refused only by flags 25-28", AMM_OP_DUPLICATE, false, DROPPED_FLAGS, 0, false, "", false, -1,
                nullptr},
        DT_CASE{"lowest flag with a text", AMM_OP_DUPLICATE, false, (1ull << 20) | (1ull << 17) | (1ull << 30), 0,
                false, "", true, 17, nullptr},
        DT_CASE{"flag without a text", AMM_OP_DUPLICATE, false, 1ull << 20, 0, false, "", true, -1,
                "Output is dont-touch"},
        DT_CASE{"retime refused by flags 25-28", AMM_OP_RETIME, false, DROPPED_FLAGS, 0, false, "", true, -1,
                "Output is dont-touch"},
        DT_CASE{"refused retime", AMM_OP_RETIME, true, 0, 0, false, "", true, -1, "Output is dont-touch"},
        DT_CASE{"locked", AMM_OP_DUPLICATE, false, 0, 0, true, "", true, -1, "Atom is locked"},
        DT_CASE{"dup inside pr", AMM_OP_DUPLICATE, false, 0, 0, false, "pr", true, 2, nullptr},
        DT_CASE{"retime below pr", AMM_OP_RETIME, false, 0, 0, false, "below", true, -1, "Atom is dont-touch"},
        DT_CASE{"dup below pr", AMM_OP_DUPLICATE, false, 0, 0, false, "below", false, -1, nullptr},
        DT_CASE{"retime outside pr", AMM_OP_RETIME, false, 0, 0, false, "", false, -1, nullptr}));

TEST_F(AtomQueries, RetimeInsidePrAllowedWhenSettingOff) {
  // The atom sits where the "retime below pr" row is refused, so the setting alone makes the
  // difference.
  cfg_set_value("phopt_disable_retime_in_pr", "off");
  KHD_ROOT::get()->add_partition("pr", "top|pr", true);
  KHD_ROOT::get()->add_partition("below", "top|pr|below", false);
  CDB_ATOM_NODE* l = b.lut("top|pr|below|x", {b.out(b.input("a"))}, 0x1);
  EXPECT_FALSE(init(PHOPT_STRATEGY_POST_QUENCH)->is_atom_dont_touch(l, AMM_OP_RETIME, false, false, false));
}

TEST_F(AtomQueries, OkMoveOfTarvAndBypassRegisters) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* tarv = b.ff("t", b.out(b.input("d")), b.out(clk));
  // The two registers are marked in different places: this one by its physical implementation, the
  // bypass register by a flag in the host's atom data.
  tarv->set_phys_impl(DEV_PHYS_IMPL_TARV_FF);
  CDB_ATOM_NODE* bypass = b.ff("p", b.out(b.input("e")), b.out(clk));
  cga_current_interface()->set_bool_data(bypass, CGA_BOOL_BYPASS_REGISTER, true);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->ok_move(tarv, false, false));
  // The third argument decides for this kind of register: it may move when the argument is false
  // and not when it is true. The bypass register is refused even with both arguments false.
  EXPECT_FALSE(d->ok_move(tarv, false, true));
  EXPECT_FALSE(d->ok_move(bypass, false, false));
  EXPECT_TRUE(d->is_tarv_reg(tarv));
  EXPECT_TRUE(PHOPT_DESIGN::is_bypass_reg(bypass));
  EXPECT_FALSE(d->is_locked_atom(tarv));  // no LAB manager
}

// ---------------------------------------------------------------- names

TEST_F(AtomQueries, Names) {
  CDB_ATOM_NODE* l = b.lut("top|sub|l", {b.out(b.input("a"))}, 0x2);
  CDB_ATOM_NODE* box = b.black_box("top|box", {b.out(l)}, 1);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(PHOPT_DESIGN::get_name(l), "top|sub|l");
  EXPECT_EQ(d->get_name(static_cast<const CDB_ATOM_OTERM*>(nullptr)), "NewLut");
  EXPECT_EQ(d->get_name(b.out(l)), "top|sub|l|COMBOUT");  // the timing node's name
  EXPECT_EQ(d->get_name(l->get_input_term_by_type(DB_DATAA)), "top|sub|l|DATAA");
  EXPECT_EQ(d->get_name(box->get_output_term_by_type(DB_DATAOUT)), "top|box");  // a hierarchical atom
  EXPECT_THROW(d->get_name(static_cast<const CDB_ATOM_ITERM*>(nullptr)), MSG_INTERNAL_ERROR_EXCEPTION);
}

// ---------------------------------------------------------------- LAB slots and partners

TEST_F(AtomQueries, PartnersInOneAle) {
  CDB_ATOM_NODE* a = b.input("a");
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* l0 = b.lut("l0", {b.out(a)}, 0x2);
  CDB_ATOM_NODE* l3 = b.lut("l3", {b.out(a)}, 0x2);
  CDB_ATOM_NODE* f1 = b.ff("f1", b.out(l0), b.out(clk));
  CDB_ATOM_NODE* f2 = b.ff("f2", b.out(l0), b.out(clk));
  CDB_ATOM_NODE* f4 = b.ff("f4", b.out(l3), b.out(clk));
  CDB_ATOM_NODE* loose = b.lut("loose", {b.out(a)}, 0x2);
  HOST_LAB_MANAGER* labs = install_facade();
  // The arguments after the atom are LAB, ALE and fragment. ALE 2 is filled as fragment 0 l0, 1
  // f1, 2 f2, 3 l3 and 4 f4, so fragments 0 and 3 hold LUTs and fragment 5 stays empty.
  ASSERT_TRUE(labs->add_atom_to_lab(l0, 0, 2, 0));
  ASSERT_TRUE(labs->add_atom_to_lab(l3, 0, 2, 3));
  ASSERT_TRUE(labs->add_atom_to_lab(f1, 0, 2, 1));
  ASSERT_TRUE(labs->add_atom_to_lab(f2, 0, 2, 2));
  ASSERT_TRUE(labs->add_atom_to_lab(f4, 0, 2, 4));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // LUT partners are the atoms at fragments 0 and 3 of one ALE. A register, or a LUT in no LAB,
  // has none.
  EXPECT_EQ(d->get_partner_lut(l0), l3);
  EXPECT_EQ(d->get_partner_lut(l3), l0);
  EXPECT_EQ(d->get_partner_lut(f1), nullptr);
  EXPECT_EQ(d->get_partner_lut(loose), nullptr);
  // Registers pair up within one half of the ALE: 1 with 2, and 4 with 5. As fragment 5 is empty,
  // f4 has no partner.
  EXPECT_EQ(d->get_partner_ff(f1), f2);
  EXPECT_EQ(d->get_partner_ff(f2), f1);
  EXPECT_EQ(d->get_partner_ff(f4), nullptr);
  EXPECT_EQ(d->get_partner_ff(l0), nullptr);
  // The other LUT is the one in the opposite half: f4 sits beside l3 and gets l0, f1 sits beside
  // l0 and gets l3. For a LUT the answer equals its partner.
  EXPECT_EQ(d->get_other_lut(f4), l0);
  EXPECT_EQ(d->get_other_lut(f1), l3);
  EXPECT_EQ(d->get_other_lut(l0), l3);
  EXPECT_EQ(d->get_other_lut(loose), nullptr);
  int ale = 0, frag = 0;
  // The LAB is the return value, while ALE and fragment come back through the pointers: LAB 0, ALE
  // 2, fragment 4.
  EXPECT_EQ(d->get_real_lab_id(f4, &ale, &frag), 0);
  EXPECT_EQ(std::make_pair(ale, frag), std::make_pair(2, 4));
  int x = -5, y = -5;
  d->get_lab_location(0, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
  // An atom outside the LABs counts as modifiable; for a placed atom the answer follows the
  // setting of its LAB.
  EXPECT_TRUE(d->lab_is_modifiable(loose));
  labs->set_lab_modifiable(0, false);
  EXPECT_FALSE(d->lab_is_modifiable(l0));
}

TEST_F(AtomQueries, WithoutLabManagerSlotQueriesAnswerNothing) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // Zero would be a valid position, so the -1 expected below proves that the call writes both
  // outputs when it finds nothing.
  int ale = 0, frag = 0;
  EXPECT_EQ(d->GetAtomClusterID(l, &ale, &frag), -1);
  EXPECT_EQ(std::make_pair(ale, frag), std::make_pair(-1, -1));
  EXPECT_EQ(d->get_partner_lut(l), nullptr);
  EXPECT_FALSE(d->has_lutram(0));
  EXPECT_FALSE(d->check_legal(0, 0));
  EXPECT_FALSE(PHOPT_DESIGN::is_slm_present(netlist()));
  int ff1 = 0, ff2 = 0;
  d->get_ff_lab_slots(b.out(l), 0, &ff1, &ff2);
  EXPECT_EQ(std::make_pair(ff1, ff2), std::make_pair(-1, -1));
}

struct FRAG_CASE {
  int family;
  int inputs;
  bool sum_out;  // the LUT's output used is its sum output (port type 8)
  int lut_frag;
  // The expected register fragments; equal numbers mean that the LUT output has just one register
  // fragment to go to.
  int ff1, ff2;
};

class AtomQueriesFrags : public DESIGN_FIXTURE, public ::testing::WithParamInterface<FRAG_CASE> {};

TEST_P(AtomQueriesFrags, RegisterFragmentsOfALut) {
  const FRAG_CASE& c = GetParam();
  // Set before the model is created, since the fragment rule differs by device family.
  cfg_set_value("host_device_family", std::to_string(c.family).c_str());
  std::vector<CDB_ATOM_OTERM*> ins;
  for (int i = 0; i < c.inputs; ++i) ins.push_back(b.out(b.input("i" + std::to_string(i))));
  // Built in arithmetic form so that both the sum and the combinational output exist and a row can
  // ask for either.
  CDB_ATOM_NODE* l = b.arith("l", ins, nullptr, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  CDB_ATOM_OTERM* out = l->get_output_term_by_type(c.sum_out ? DB_SUM_OUT : DB_COMB_OUT);
  int ff1 = -1, ff2 = -1;
  d->get_ff_ale_frags(out, c.lut_frag, &ff1, &ff2);
  EXPECT_EQ(std::make_pair(ff1, ff2), std::make_pair(c.ff1, c.ff2));
}

// Families 25 and 45 give one fragment. Six inputs give 4 from either LUT position; with four
// inputs at position 3 the sum output gets 4 and the combinational output 5. Family 15 gives the
// two fragments next to the LUT whatever the input count: 0 leads to 1 and 2, 3 leads to 4 and 5.
INSTANTIATE_TEST_SUITE_P(Cases, AtomQueriesFrags,
                         ::testing::Values(FRAG_CASE{25, 6, false, 0, 4, 4}, FRAG_CASE{45, 6, false, 3, 4, 4},
                                           FRAG_CASE{25, 4, true, 3, 4, 4}, FRAG_CASE{25, 4, false, 3, 5, 5},
                                           FRAG_CASE{25, 4, true, 0, 1, 1}, FRAG_CASE{15, 4, false, 0, 1, 2},
                                           FRAG_CASE{15, 6, false, 3, 4, 5}));

TEST_F(AtomQueries, RegisterSlotsOfALutSlot) {
  cfg_set_value("host_device_family", "15");
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  install_facade();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  int ff1 = -1, ff2 = -1;
  // With six fragments per ALE, slot 9 is ALE 1, fragment 3. Its registers are fragments 4 and 5,
  // which gives slots 6 + 4 = 10 and 6 + 5 = 11.
  d->get_ff_lab_slots(b.out(l), 9, &ff1, &ff2);
  EXPECT_EQ(std::make_pair(ff1, ff2), std::make_pair(10, 11));
  // Caught by hand because the text and module of the error are checked too. Slot 2 fails as 2 % 3
  // is 2, so it is a register position.
  try {
    d->get_ff_lab_slots(b.out(l), 2, &ff1, &ff2);
    FAIL() << "slot 2 is no LUT position";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "(lut_slot % (frag_per_ale / 2)) == 0");
    EXPECT_EQ(e.module(), "PHOPT");
  }
  // Slot 60 would pass the divisibility check, since 60 % 3 is 0, so this covers a separate
  // refusal. The next call takes a fragment directly, and 1 is not a LUT fragment.
  EXPECT_THROW(d->get_ff_lab_slots(b.out(l), 60, &ff1, &ff2), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(d->get_ff_ale_frags(b.out(l), 1, &ff1, &ff2), MSG_INTERNAL_ERROR_EXCEPTION);
}

// ---------------------------------------------------------------- constraints and assignments

TEST_F(AtomQueries, LocationConstraints) {
  CDB_ATOM_NODE* locked = b.lut("k", {b.out(b.input("a"))}, 0x2);
  CDB_ATOM_NODE* floating = b.lut("f", {b.out(b.input("c"))}, 0x2);
  CDB_ATOM_NODE* free_atom = b.lut("u", {b.out(b.input("e"))}, 0x2);
  CDB_ATOM_NODE* fenced = b.lut("g", {b.out(b.input("h"))}, 0x2);
  FMAIN_DERVO_REGION_LIST* regions = FITCC_ENV::get()->get_dervo_region_list();
  // The flag makes the region floating. Such a region has an id but no fixed corners, which is why
  // the bounds query below returns false for its atom.
  const int floating_region = regions->add_region(true, {{1, 1, 3, 3}});
  // Two overlapping rectangles, given as low x, low y, high x, high y. Their common bounds are the
  // smallest lows, 4 and 1, and the largest highs, 7 and 3.
  const int fixed_region = regions->add_region(false, {{4, 2, 6, 3}, {5, 1, 7, 2}});
  FITCC_DESIGN* fd = FITCC_ENV::get()->get_design();
  fd->add_atom_location_constraint(fenced->get_id(),
                                   FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(fixed_region), 16384));
  fd->add_atom_location_constraint(locked->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(2, 1, 5, 3), 0));
  fd->add_atom_location_constraint(floating->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(floating_region), 16384));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  int b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  EXPECT_TRUE(d->get_atom_location_constraint(locked, &b0, &b1, &b2, &b3));
  EXPECT_EQ((std::vector<int>{b0, b1, b2, b3}), (std::vector<int>{2, 1, 5, 3}));
  EXPECT_FALSE(d->get_atom_location_constraint(floating, &b0, &b1, &b2, &b3));
  // A false answer also resets the four outputs to -1; they still held 2, 1, 5 and 3 from the
  // query before.
  EXPECT_EQ((std::vector<int>{b0, b1, b2, b3}), (std::vector<int>{-1, -1, -1, -1}));
  // The region id is available even though the atom has no fixed bounds; -1 means that the atom
  // has no region at all.
  EXPECT_EQ(d->get_fencel_id(floating), floating_region);
  // A region that does not float gives its bounding corners.
  EXPECT_TRUE(d->get_atom_location_constraint(fenced, &b0, &b1, &b2, &b3));
  EXPECT_EQ((std::vector<int>{b0, b1, b2, b3}), (std::vector<int>{4, 1, 7, 3}));
  EXPECT_EQ(d->get_fencel_id(free_atom), -1);
  EXPECT_FALSE(d->get_atom_location_constraint(free_atom, &b0, &b1, &b2, &b3));
}

struct DUP_CASE {
  const char* name;
  int loads;
  // Null leaves the option unset, which is different from setting it to a value that has no
  // effect, such as the negative limit in one row.
  const char* max_fanout;  // option 504 on the driver
  bool ignore;             // option 528 on the driver
  const char* dups;        // option 883 on the driver
  int expected;
  int reason_option;  // 0: no reason
  int reason_value;
};

class AtomQueriesUserDup : public DESIGN_FIXTURE, public ::testing::WithParamInterface<DUP_CASE> {};

TEST_P(AtomQueriesUserDup, DuplicatesToCreate) {
  const DUP_CASE& c = GetParam();
  CDB_ATOM_NODE* r = b.ff("top|r", b.out(b.input("d")), b.out(b.input("clk")));
  // Each LUT adds one load to the register's output; the count is what the fanout limit is
  // compared with.
  for (int i = 0; i < c.loads; ++i) b.lut("top|l" + std::to_string(i), {b.out(r)}, 0x2);
  if (c.max_fanout) HDB_DERIVED_OPTION::set_option("top|r", 504, c.max_fanout);
  if (c.ignore) HDB_DERIVED_OPTION::set_option("top|r", 528, "on");
  if (c.dups) HDB_DERIVED_OPTION::set_option("top|r", 883, c.dups);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  std::string reason;
  EXPECT_EQ(d->get_num_user_duplicates_to_create(b.out(r), true, &reason), c.expected) << c.name;
  // Names the option that decided, by its user interface name, followed by its value in
  // parentheses. If no option decided, the reason must be empty.
  const std::string want = c.reason_option ? std::string("User assignment ") +
                                                 acf_get_variable_ui_name_string(c.reason_option) + " (" +
                                                 std::to_string(c.reason_value) + ")"
                                           : std::string();
  EXPECT_EQ(reason, want) << c.name;
}

// 25 loads at 10 each round up to 3. Exactly 10 loads do not exceed the limit, so option 883
// decides and gives 2. Option 528 switches the limit off, and with no duplicate count set the
// answer is then 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomQueriesUserDup,
    ::testing::Values(DUP_CASE{"25 loads over 10", 25, "10", false, nullptr, 3, 504, 10},
                      DUP_CASE{"10 loads over 10 falls through", 10, "10", false, "2", 2, 883, 2},
                      DUP_CASE{"max fanout switched off", 25, "10", true, nullptr, 0, 0, 0},
                      DUP_CASE{"negative max fanout is no rule", 25, "-5", false, nullptr, 0, 0, 0},
                      DUP_CASE{"no assignment", 25, nullptr, false, nullptr, 0, 0, 0}));

TEST_F(AtomQueries, MaxFanoutOffOverridesTheLimit) {
  CDB_ATOM_NODE* l = b.lut("top|l", {b.out(b.input("a"))}, 0x2);
  HDB_DERIVED_OPTION::set_option("top|l", 504, "7");
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(d->get_max_fanout(b.out(l), true), 7);
  EXPECT_EQ(d->get_max_fanout(b.out(l), false), 7);
  // Set after the model was created and after a first query, so this also shows that the options
  // are read at each call and not remembered.
  HDB_DERIVED_OPTION::set_option("top|l", 528, "on");
  EXPECT_EQ(d->get_max_fanout(b.out(l), true), 0);
  EXPECT_EQ(d->get_max_fanout(b.out(l), false), 0);
  EXPECT_EQ(d->get_num_user_duplicates_to_create(b.out(l), false, nullptr), 0);  // not a register
}

}  // namespace

namespace {

using MoreAtomQueries = DESIGN_FIXTURE;

TEST_F(MoreAtomQueries, EquivalentTerminalsOfAnotherAtom) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a")), b.out(b.input("c"))}, 0x8);
  CDB_ATOM_NODE* m = b.lut("m", {b.out(b.input("e"))}, 0x2);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), b.out(clk));
  CDB_ATOM_NODE* g = b.ff("g", b.out(m), b.out(clk));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  CDB_ATOM_ITERM* datab = l->get_input_term_by_type(DB_DATAB);
  // Asked about the atom that owns the terminal, the query gives the same terminal back.
  EXPECT_EQ(d->get_equiv_iterm(f, f->get_input_term_by_type(DB_CLOCK)), f->get_input_term_by_type(DB_CLOCK));
  // For another register the terminal is matched by its port: the data input of f leads to the
  // data input of g.
  EXPECT_EQ(d->get_equiv_iterm(g, f->get_input_term_by_type(DB_FF_DATA)), g->get_input_term_by_type(DB_FF_DATA));
  EXPECT_EQ(d->get_equiv_iterm(m, datab), nullptr);  // not a register
  // A register has no LUT data input: its single usage stands in; no such terminal while the old one
  // is connected is a broken invariant, find_equiv_iterm answers null.
  EXPECT_THROW(d->get_equiv_iterm(f, datab), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_EQ(d->find_equiv_iterm(f, datab), nullptr);
  datab->add_usage(DB_DATAC);
  EXPECT_THROW(d->find_equiv_iterm(f, datab), MSG_INTERNAL_ERROR_EXCEPTION);  // two usages
}

TEST_F(MoreAtomQueries, ClockEnableFeedbackAndOutputEnable) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* en = b.input("en");
  // DATAB stays open at first because the register that is to drive it does not exist yet; the
  // connection that closes the loop follows once f is built.
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a")), nullptr}, 0x8);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), b.out(clk), b.out(en));
  netlist()->connect(l->get_input_term_by_type(DB_DATAB), b.out(f));
  CDB_ATOM_NODE* g = b.ff("g", b.out(l), b.out(clk));
  CDB_ATOM_NODE* pin = b.output("p", b.out(g));
  netlist()->connect(pin->get_or_add_iterm(DB_OE), b.out(l));
  std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*> ce;
  EXPECT_TRUE(PHOPT_DESIGN::get_clken(f, ce));
  EXPECT_EQ(ce, std::make_pair(b.out(clk), b.out(en)));
  // A register without an enable still succeeds: the clock comes first in the pair and a null
  // second member says that there is no enable.
  EXPECT_TRUE(PHOPT_DESIGN::get_clken(g, ce));
  EXPECT_EQ(ce.second, nullptr);
  EXPECT_FALSE(PHOPT_DESIGN::get_clken(l, ce));
  // The pair still held the clock from the call before, so this shows that a failed query clears
  // both members.
  EXPECT_EQ(ce, std::make_pair(static_cast<CDB_ATOM_OTERM*>(nullptr), static_cast<CDB_ATOM_OTERM*>(nullptr)));
  // The LUT feeds the register and also reads its output. In the next check n reads g, but g gets
  // its data from l, so there is no loop through n.
  EXPECT_TRUE(PHOPT_DESIGN::is_qfbk_lut(l));
  EXPECT_FALSE(PHOPT_DESIGN::is_qfbk_lut(b.lut("n", {b.out(g)}, 0x2)));
  // What counts is the port that is reached: l drives the pin's output enable, while g drives the
  // data input of the same pin.
  EXPECT_TRUE(PHOPT_DESIGN::drives_oe_of_io(b.out(l)));
  EXPECT_FALSE(PHOPT_DESIGN::drives_oe_of_io(b.out(g)));
}

TEST_F(MoreAtomQueries, DependenceAndInversionAreTheAtomsAnswers) {
  // 0xA has rows 1 and 3 set, the rows where DATAA is high. Changing DATAB moves between rows 0
  // and 2 or 1 and 3, which hold equal bits, so it has no influence although it is connected.
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a")), b.out(b.input("c"))}, 0xA);  // only DATAA matters
  CDB_ATOM_ITERM* da = l->get_input_term_by_type(DB_DATAA);
  CDB_ATOM_ITERM* db = l->get_input_term_by_type(DB_DATAB);
  EXPECT_TRUE(PHOPT_DESIGN::oterm_depends_on_iterm(l, b.out(l), da));
  EXPECT_EQ(PHOPT_DESIGN::oterm_depends_on_iterm(l, b.out(l), db), l->oterm_depends_on_iterm(b.out(l), db));
  EXPECT_FALSE(PHOPT_DESIGN::oterm_depends_on_iterm(l, b.out(l), db));
  EXPECT_EQ(PHOPT_DESIGN::is_iterm_invertable(da), l->is_port_invertible(DB_DATAA));
}

TEST_F(MoreAtomQueries, TarvAndBypassEdges) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  // The register sits between l and m, so one atom gives both an outgoing and an incoming edge to
  // test; n is not connected to it.
  CDB_ATOM_NODE* t = b.ff("t", b.out(l), b.out(clk));
  CDB_ATOM_NODE* m = b.lut("m", {b.out(t)}, 0x2);
  CDB_ATOM_NODE* n = b.lut("n", {b.out(b.input("c"))}, 0x2);
  t->set_phys_impl(DEV_PHYS_IMPL_TARV_FF);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->has_tarv_edge(l));  // drives a routing register
  EXPECT_TRUE(d->has_tarv_edge(m));  // driven by one
  EXPECT_FALSE(d->has_tarv_edge(n));
  // Asked before the flag is set: a routing register is not yet a bypass register, so the two edge
  // queries answer independently.
  EXPECT_FALSE(PHOPT_DESIGN::has_bypass_edge(l));
  cga_current_interface()->set_bool_data(t, CGA_BOOL_BYPASS_REGISTER, true);
  EXPECT_TRUE(PHOPT_DESIGN::has_bypass_edge(l));
  EXPECT_TRUE(PHOPT_DESIGN::has_bypass_edge(m));
}

TEST_F(MoreAtomQueries, LeftsideDriverAcrossABoundary) {
  CDB_ATOM_NODE* src = b.input("s");
  CDB_ATOM_NODE* box = b.black_box("box", {b.out(src)}, 0);
  CDB_ATOM_NODE* in0 = CDB_TEST_BUILDER::box_input(box, 0);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // The output of a box's input atom leads back out to whatever drives the matching pin of the
  // box. The source itself is no such boundary atom, so asking from there is an error.
  EXPECT_EQ(d->get_leftside_driver(b.out(in0)), b.out(src));
  EXPECT_THROW(d->get_leftside_driver(b.out(src)), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST_F(MoreAtomQueries, StringAssignmentOnTheShortPath) {
  // Raised first because the message about the added assignment is read back from this debug
  // channel at the end.
  MSG_D::set_channel_level("PHOPT", 3);
  CDB_ATOM_NODE* l = b.lut("top|sub|l", {b.out(b.input("a"))}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  d->phopt_attach_hdb_string_assignment_to_iname(&l->get_instance_name(), 2, 900, "sector");
  const auto all = HDB_ASSIGNMENTS::all();
  // Stops the test here if nothing was stored, since the lines below index the first entry.
  ASSERT_EQ(all.size(), 1u);
  // The assignment is stored under the last part of the path, "l", and not under the full
  // "top|sub|l".
  EXPECT_EQ(all[0]->instance, "l");
  EXPECT_EQ(all[0]->value, "sector");
  // Masked to bit 5, so the check does not depend on how the other flag bits are set.
  EXPECT_EQ(all[0]->flags & (1 << 5), 1 << 5);
  EXPECT_EQ(host_record::debug_lines("PHOPT").back().text, "Added string assignment on l");
}

}  // namespace

namespace {

using LabModelQueries = DESIGN_FIXTURE;

TEST_F(LabModelQueries, DedicatedConnectionOfARegisterFromItsLut) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x1);
  CDB_ATOM_NODE* m = b.lut("m", {b.out(b.input("c"))}, 0x1);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), b.out(clk));
  HOST_LAB_MANAGER* labs = install_facade();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // The atoms are put into a LAB model through a transaction and not into the LAB manager, which
  // here just supplies the checking options. Slots 0, 1 and 3 are a LUT, a register beside it and
  // the second LUT position of the same ALE.
  LBLK_TX_ON_ATOMS tx;
  tx.add_fixed(0, l);
  tx.add_fixed(1, f);
  tx.add_fixed(3, m);
  LBLK_OPTS opts;
  labs->fill_lab_check_options(&opts);
  LBLK_LAB model;
  ASSERT_TRUE(model.apply(tx, opts));
  // The count needs a real connection: l drives f and gives 1, while m shares the ALE but drives
  // nothing in f and gives 0.
  EXPECT_EQ(PHOPT_DESIGN::numLutFFDedicatedConnections(model, f, l), 1);
  EXPECT_EQ(PHOPT_DESIGN::numLutFFDedicatedConnections(model, f, m), 0);
  // A null register has no connections and gives 0, but atoms passed in the wrong order are an
  // internal error.
  EXPECT_EQ(PHOPT_DESIGN::numLutFFDedicatedConnections(model, nullptr, l), 0);
  EXPECT_THROW(PHOPT_DESIGN::numLutFFDedicatedConnections(model, l, f), MSG_INTERNAL_ERROR_EXCEPTION);
  (void)d;
}

TEST_F(LabModelQueries, RoutePreservationVetoesOnlyOnAPlaceFixup) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x1);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), b.out(clk));
  CDB_ATOM_NODE* g = b.lut("g", {b.out(f), b.out(l)}, 0x8);
  HOST_LAB_MANAGER* labs = install_facade();
  ASSERT_TRUE(labs->add_atom_to_lab(l, 0, 0, 0));
  ASSERT_TRUE(labs->add_atom_to_lab(f, 0, 0, 1));
  ASSERT_TRUE(labs->add_atom_to_lab(g, 0, 1, 0));
  // The location index is read after the atoms were added to the LAB, so the candidates are
  // registered under their placed positions.
  for (const CDB_ATOM_NODE* a : {l, f, g}) RAPID_RECOMPILE_OP::add_routing_preservation_candidate(a->get_location_index());
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  d->veto_fanin_route_preservation(g);
  EXPECT_TRUE(RAPID_RECOMPILE_OP::get_vetoed_locations().empty());
  // The model is deleted and created again around the change of mode, so the second part works
  // with a model set up for a place fixup.
  PHOPT_DESIGN::Delete();
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->is_recompile_place_fixup());
  d->veto_fanin_route_preservation(g);
  // The fanin call vetoes the atoms that drive g, namely f and l, and not g itself. The call for g
  // alone then brings the number to three.
  EXPECT_EQ(RAPID_RECOMPILE_OP::get_vetoed_locations(),
            (std::set<unsigned>{l->get_location_index(), f->get_location_index()}));
  d->veto_route_preservation(g);
  EXPECT_EQ(RAPID_RECOMPILE_OP::get_vetoed_locations().size(), 3u);
}

}  // namespace

namespace {

using PlacementQueries = DESIGN_FIXTURE;

TEST_F(PlacementQueries, AleMarkedDirtyOnlyAfterQuench) {
  HOST_LAB_MANAGER* labs = install_facade();
  init(PHOPT_STRATEGY_POST_LEGALIZER)->mark_ale_dirty({0, 3});
  // Before quench the request is silently dropped. Afterwards the same pair, LAB 0 and ALE 3,
  // reaches the LAB manager.
  EXPECT_TRUE(labs->dirty_ales().empty());
  PHOPT_DESIGN::Delete();
  init(PHOPT_STRATEGY_POST_QUENCH)->mark_ale_dirty({0, 3});
  EXPECT_EQ(labs->dirty_ales(), (std::set<std::pair<int, int>>{{0, 3}}));
}

TEST_F(PlacementQueries, TerminalLocationsFromFacadeEarlyPlacementOrBlock) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x1);
  CDB_ATOM_NODE* e = b.lut("e", {b.out(b.input("c"))}, 0x1);
  // Rounded to the nearest cell, 2.4 gives 2 and 5.6 gives 6; cutting off the fraction would give
  // 5 for the second.
  b.place(e, 2.4f, 5.6f);
  CDB_ATOM_NODE* none = b.lut("n", {b.out(b.input("f"))}, 0x1);
  // The LABs stand at (1, 1), (2, 1) and (3, 1), so index 2 is the cell at x 3.
  HOST_LAB_MANAGER* labs = install_facade(3);
  ASSERT_TRUE(labs->add_atom_to_lab(l, 2, 4, 0));  // the LAB at cell (3, 1)
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  int x = -9, y = -9;
  EXPECT_TRUE(d->get_oterm_location(b.out(l), &x, &y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 1));
  EXPECT_TRUE(d->get_iterm_location(e->get_input_term_by_type(DB_DATAA), &x, &y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 6));  // early placement, rounded
  // This atom is in no LAB and has no early placement, so no source can give a location.
  EXPECT_FALSE(d->get_iterm_location(none->get_input_term_by_type(DB_DATAA), &x, &y));
  float fx = 0, fy = 0;
  EXPECT_TRUE(d->GetPeripheryOtermLocation(b.out(l), &fx, &fy));
  EXPECT_EQ(std::make_pair(fx, fy), std::make_pair(3.0f, 1.0f));
  PHOPT_DESIGN::Delete();
  // The old model is deleted before the facade is taken away and a new one is created afterwards,
  // so the last queries run on a model that had no facade from the start.
  FMAIN_ENV::install_placer_facade(nullptr);
  d = init(PHOPT_STRATEGY_POST_QUENCH);
  // The periphery query depends on the facade and fails without it, while the ordinary location
  // query still finds the same cell by another way.
  EXPECT_FALSE(d->GetPeripheryOtermLocation(b.out(l), &fx, &fy));
  // Without a facade the atom's location index names its block.
  EXPECT_TRUE(d->get_oterm_location(b.out(l), &x, &y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 1));
}

}  // namespace

namespace {

using SlmQueries = DESIGN_FIXTURE;

TEST_F(SlmQueries, SlmLutIsDontTouchOnlyWhenAsked) {
  CDB_ATOM_NODE* ram = b.lutram("r", {b.out(b.input("a"))}, b.out(b.input("w")), b.out(b.input("clk")));
  install_facade();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->lut_is_slm(ram));
  const char* reason = nullptr;
  // The third argument asks for LUT memory to be treated as dont-touch. With false the atom is
  // free and the reason stays null; the second call changes nothing but that argument.
  EXPECT_FALSE(d->is_atom_dont_touch(ram, AMM_OP_DUPLICATE, false, false, false, nullptr, &reason));
  EXPECT_EQ(reason, nullptr);
  EXPECT_TRUE(d->is_atom_dont_touch(ram, AMM_OP_DUPLICATE, true, false, false, nullptr, &reason));
  EXPECT_STREQ(reason, RDB_DUP_DT_REASON_NODE);
}

}  // namespace

// ---------------------------------------------------------------- mask polarity per family

namespace {

// One rule in every reader: the BLIF reader stores a cover as the family counts its masks, the
// host's polarity query says how, and the design model's inverter and buffer queries agree.
TEST(MaskPolarity, BufferAndInverterReadTheSameInEveryFamily) {
  // The family is made the current device for the row, so the reader, the writer and the queries
  // all work by the same mask rule.
  struct ROW {
    int family;
    int polarity;                       // cdb_lut_input_polarity
    unsigned long long buffer_mask;     // the stored mask of a one-input buffer
    unsigned long long inverter_mask;   // and of an inverter
  };
  // With polarity 1, bit 1 is the row where the input is high, so a buffer is 0x2 and an inverter
  // 0x1. With polarity 0 the rows are counted the other way round and the two masks change places.
  const ROW rows[] = {{8, 0, 0x1, 0x2}, {15, 0, 0x1, 0x2}, {25, 1, 0x2, 0x1},
                      {45, 1, 0x2, 0x1}, {47, 0, 0x1, 0x2}, {56, 0, 0x1, 0x2}};
  // Two one-input covers: y is 1 when a is 1, a buffer, and z is 1 when a is 0, an inverter.
  const char* text = ".model m\n.inputs a\n.outputs y z\n.names a y\n1 1\n.names a z\n0 1\n.end\n";
  for (const ROW& r : rows) {
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(r.family)) << r.family;
    auto n = BLIF_READER::read_string(text, "t.blif", BLIF_OPTIONS::for_current_device());
    const CDB_ATOM_NODE* y = n->find_atom_by_name("y");
    const CDB_ATOM_NODE* z = n->find_atom_by_name("z");
    EXPECT_EQ(cdb_lut_input_polarity(y, DB_DATAA), r.polarity) << r.family;
    // A function of one input has two rows, so the comparison is limited to the two lowest bits
    // and leaves the rest of the stored mask open.
    EXPECT_EQ(y->get_lutmask_value() & 0x3, r.buffer_mask) << r.family;
    EXPECT_EQ(z->get_lutmask_value() & 0x3, r.inverter_mask) << r.family;
    EXPECT_TRUE(PHOPT_DESIGN::is_buffer(y)) << r.family;
    EXPECT_FALSE(PHOPT_DESIGN::is_inverter(y)) << r.family;
    EXPECT_TRUE(PHOPT_DESIGN::is_inverter(z)) << r.family;
    EXPECT_FALSE(PHOPT_DESIGN::is_buffer(z)) << r.family;
    // Written back with the same rule the cover is the one read.
    const std::string again = BLIF_WRITER::write_string(*n, BLIF_OPTIONS::for_current_device());
    // Compares fingerprints of the two netlists rather than their texts, so the check is about the
    // logic read back and not about the layout of the file.
    EXPECT_EQ(cdb_netlist_fingerprint(*BLIF_READER::read_string(again, "t.blif", BLIF_OPTIONS::for_current_device())),
              cdb_netlist_fingerprint(*n))
        << r.family;
  }
  // The current device is global state; clearing it keeps the last family in the table from
  // carrying over into later tests.
  DMGR_UTILITY::clear_current_device();
}

}  // namespace

namespace {

// The design asks the host's boundary-port manager to check its information; without a manager
// nothing happens. The manager finds a port whose atom has no partition.
TEST_F(AtomQueries, CheckBpInfoAsksTheBoundaryPortManager) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  init(PHOPT_STRATEGY_POST_QUENCH);
  FITCC_ENV::get()->enable_boundary_port_manager(false);
  PHOPT_DESIGN::Get()->check_bp_info();
  FITCC_ENV::get()->enable_boundary_port_manager(true);
  FITCC_BOUNDARY_PORT_MANAGER* bpm = FITCC_ENV::get()->get_boundary_port_manager();
  PHOPT_DESIGN::Get()->check_bp_info();
  // One check and not two: the call made while the manager was disabled did nothing.
  EXPECT_EQ(bpm->check_count(), 1);
  EXPECT_TRUE(bpm->check_bp_info(0));
  // A port id on an atom without a partition is the inconsistency the manager reports; giving the
  // atom a partition afterwards settles it.
  bpm->set_boundary_port_id(b.out(l), 4);
  EXPECT_FALSE(bpm->check_bp_info(0));
  bpm->set_partition_id(l->get_id(), 1);
  EXPECT_TRUE(bpm->check_bp_info(0));
  // Switched off again because the manager belongs to the shared environment and not to this
  // test's fixture.
  FITCC_ENV::get()->enable_boundary_port_manager(false);
}

}  // namespace

namespace {

// The A2C port map comes from the A2C interface's per-atom data: none without the interface or
// without constraints on the atom; then an output or input with a non-empty mapping. The LAB
// manager's A2C metadata is another matter.
TEST_F(AtomQueries, A2cPortMapAsksTheA2cInterface) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  HOST_LAB_MANAGER* mgr = install_facade();
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_DESIGN* d = PHOPT_DESIGN::Get();
  // Metadata held by the LAB manager must not count as a port map, which the check on the next
  // line confirms.
  mgr->set_a2c_metadata(l->get_input_term_by_type(DB_DATAA), true);
  EXPECT_FALSE(d->has_a2c_port_map(l));
  A2C_INTERFACE::set_present(true);
  A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
  // A mapping on a terminal is not enough alone; the atom must also have constraints, so the
  // answer changes only after the second setting.
  a2c->set_atom_mapping(b.out(l), "cell");
  EXPECT_FALSE(d->has_a2c_port_map(l));  // no constraints on the atom
  a2c->set_atom_constraints(l->get_id(), true);
  EXPECT_TRUE(d->has_a2c_port_map(l));
  // The second argument of ok_move makes the port map a reason to refuse; with false the same atom
  // may move.
  EXPECT_FALSE(d->ok_move(l, true, false));
  EXPECT_TRUE(d->ok_move(l, false, false));
  // An empty text counts as no mapping, so the output no longer qualifies. The input mapping set
  // next is then the one that makes the answer true.
  a2c->set_atom_mapping(b.out(l), "");
  EXPECT_FALSE(d->has_a2c_port_map(l));
  a2c->set_atom_mapping(l->get_input_term_by_type(DB_DATAA), "pin");
  EXPECT_TRUE(d->has_a2c_port_map(l));
  // The mapping and the constraints were not removed, so the absence of the interface alone makes
  // the answer false.
  A2C_INTERFACE::set_present(false);
  EXPECT_FALSE(d->has_a2c_port_map(l));
}

}  // namespace
