// The LAB packer: direct addition of a new half-ALE, the repack of a LAB's registers around its
// LUTs and its refusals, freeing a LUT position by pairing five-input LUTs, the too-many-LAB-lines
// flag, placing a retimed flip-flop next to its driver, and misuse reported as internal errors.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "a2c_interface.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "dev_device.h"
#include "lblk_lab.h"
#include "lblk_opts.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_packer.h"
#include "host_record.h"
#include "rapid_recompile_op.h"

namespace {

using SLOTS = std::vector<CDB_ATOM_NODE*>;

class LabPacker : public APPLY_FIXTURE {
 public:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(8));
    m_mgr = install_facade(3);
    m_clk = b.out(b.input("clk"));
    m_a = b.out(b.input("a"));
  }
  // The design model (and the editing singleton) over what was built so far.
  void start() {
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing(false);
  }
  CDB_ATOM_OTERM* in(const std::string& name) { return b.out(b.input(name)); }
  // A LUT of the named inputs (created on first use).
  CDB_ATOM_NODE* lut(const std::string& name, const std::vector<std::string>& inputs) {
    std::vector<CDB_ATOM_OTERM*> ins;
    for (const std::string& i : inputs) ins.push_back(source(i));
    return b.lut(name, ins, 0x6996);
  }
  CDB_ATOM_OTERM* source(const std::string& name) {
    auto it = m_inputs.find(name);
    if (it == m_inputs.end()) it = m_inputs.emplace(name, in(name)).first;
    return it->second;
  }
  CDB_ATOM_NODE* ff(const std::string& name, CDB_ATOM_OTERM* d) { return b.ff(name, d, m_clk); }
  void put(CDB_ATOM_NODE* atom, int lab, int slot) { ASSERT_TRUE(m_mgr->add_atom_to_lab(atom, lab, slot / 6, slot % 6)); }
  SLOTS slots(int lab) {
    SLOTS s;
    m_mgr->get_lab_slots(lab, &s);
    return s;
  }
  CDB_TEST_BUILDER& builder() { return b; }
  // Ten LUTs of five inputs each, no input shared: fifty LAB lines when in one LAB.
  SLOTS fifty_lab_lines() {
    SLOTS luts;
    for (int k = 0; k < 10; ++k) {
      std::vector<std::string> ins;
      for (int i = 0; i < 5; ++i) ins.push_back("i" + std::to_string(k) + "_" + std::to_string(i));
      luts.push_back(lut("l" + std::to_string(k), ins));
    }
    return luts;
  }
  static PHOPT_PACKER_SETTINGS defaults() { return PHOPT_PACKER_SETTINGS(); }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  CDB_ATOM_OTERM* m_clk = nullptr;
  CDB_ATOM_OTERM* m_a = nullptr;
  std::map<std::string, CDB_ATOM_OTERM*> m_inputs;
};

// ---------------------------------------------------------------- direct addition

TEST_F(LabPacker, EmptyLabTakesALoneAtomThroughTheDirectAddition) {
  CDB_ATOM_NODE* l = lut("l", {"x"});
  CDB_ATOM_NODE* f = ff("f", source("y"));
  start();
  struct CASE {
    CDB_ATOM_NODE* atom;
    int slot;
  } cases[] = {{l, 0}, {f, 1}};
  for (const CASE& c : cases) {
    PHOPT_PACKER packer(defaults());
    SLOTS out;
    bool too_many = true;
    const long long calls = LBLK_LAB::num_calls();
    ASSERT_TRUE(packer.pack3(0, SLOTS(60, nullptr), c.atom, nullptr, &out, &too_many));
    EXPECT_FALSE(too_many);
    // One check-only call and one applying call: no repack was tried.
    EXPECT_EQ(LBLK_LAB::num_calls() - calls, 2);
    EXPECT_TRUE(LBLK_LAB::last_call_opts().m_prefer_dedicated);
    SLOTS expect(60, nullptr);
    expect[static_cast<size_t>(c.slot)] = c.atom;
    EXPECT_EQ(out, expect);
    EXPECT_EQ(packer.get_lab_id(), -1);
    EXPECT_TRUE(packer.get_slots().empty());
  }
}

TEST_F(LabPacker, FeasibilityIsACheckOnlyCallInMode4) {
  CDB_ATOM_NODE* l = lut("l", {"x"});
  start();
  PHOPT_PACKER packer(defaults());
  const long long calls = LBLK_LAB::num_calls();
  EXPECT_TRUE(packer.check_feasible(SLOTS(60, nullptr), l, nullptr));
  EXPECT_EQ(LBLK_LAB::num_calls() - calls, 1);
  EXPECT_EQ(LBLK_LAB::last_call_opts().m_mode, 4);
  PHOPT_PACKER_SETTINGS off = defaults();
  off.check_feasible = 0;
  PHOPT_PACKER unchecked(off);
  EXPECT_TRUE(unchecked.check_feasible(SLOTS(60, nullptr), l, nullptr));
  EXPECT_EQ(LBLK_LAB::num_calls() - calls, 1);
}

// A flip-flop pairs with its driving LUT only when that LUT's output has one load; a pair goes in
// as one half-ALE, its flip-flop in the second register position, or in the first when no half has
// its second position free.
struct PAIR_CASE {
  const char* what;
  bool second_load;    // the LUT drives a second load
  bool block_seconds;  // every second register position of the LAB is taken
  bool paired;
  int ff_slot;
};

class LabPackerPair : public LabPacker, public ::testing::WithParamInterface<PAIR_CASE> {};

TEST_P(LabPackerPair, PairingAndTheRegisterPositionOfAPair) {
  const PAIR_CASE& c = GetParam();
  CDB_ATOM_NODE* l = lut("l", {"x"});
  CDB_ATOM_NODE* f = ff("f", b.out(l));
  if (c.second_load) b.output("o", b.out(l));
  SLOTS lab(60, nullptr);
  if (c.block_seconds)
    for (int h = 0; h < 60; h += 3) {
      lab[static_cast<size_t>(h + 2)] = ff("blk" + std::to_string(h), source("d" + std::to_string(h)));
      put(lab[static_cast<size_t>(h + 2)], 0, h + 2);
    }
  start();
  PHOPT_PACKER packer(defaults());
  CDB_ATOM_NODE* got_lut = nullptr;
  CDB_ATOM_NODE* got_ff = nullptr;
  bool paired = !c.paired;
  ASSERT_TRUE(packer.check_half_ale(f, l, &got_lut, &got_ff, &paired));
  EXPECT_EQ(got_lut, l);
  EXPECT_EQ(got_ff, f);
  EXPECT_EQ(paired, c.paired);
  SLOTS out;
  ASSERT_TRUE(packer.pack3(0, lab, f, l, &out, nullptr));
  EXPECT_EQ(out[0], l);
  EXPECT_EQ(out[static_cast<size_t>(c.ff_slot)], f);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabPackerPair,
                         ::testing::Values(PAIR_CASE{"single fanout: paired, second position", false, false, true, 2},
                                           PAIR_CASE{"two loads: not paired, placed apart", true, false, false, 1},
                                           PAIR_CASE{"second positions taken: first position", false, true, true, 1}));

// ---------------------------------------------------------------- repack

// LAB 0: the only free LUT position is slot 0, whose register positions hold two flip-flops fed by
// input pins; every other LUT position holds a one-input LUT. A new LUT with its flip-flop fits
// only when those two flip-flops move: the direct addition fails, the repack succeeds.
class LabPackerRepack : public LabPacker {
 public:
  void build() {
    f1 = ff("f1", source("d1"));
    f2 = ff("f2", source("d2"));
    put(f1, 0, 1);
    put(f2, 0, 2);
    for (int s = 3; s < 60; s += 3) {
      CDB_ATOM_NODE* l = lut("l" + std::to_string(s), {"a"});
      put(l, 0, s);
    }
    n = lut("n", {"a"});
    g = ff("g", b.out(n));
  }
  // Replaces the LUT at slot 3 by another atom.
  void replace_slot3(CDB_ATOM_NODE* atom) {
    ASSERT_TRUE(m_mgr->remove_atom_from_lab(slots(0)[3]));
    put(atom, 0, 3);
  }
  CDB_ATOM_NODE* f1 = nullptr;
  CDB_ATOM_NODE* f2 = nullptr;
  CDB_ATOM_NODE* n = nullptr;
  CDB_ATOM_NODE* g = nullptr;
};

struct REPACK_CASE {
  const char* what;
  std::function<void(LabPackerRepack*, PHOPT_PACKER_SETTINGS*)> prepare;
  bool ok;
};

class LabPackerRepackCase : public LabPackerRepack, public ::testing::WithParamInterface<REPACK_CASE> {
 public:
  void TearDown() override {
    RAPID_RECOMPILE_OP::set_recompile_place_fixup(false);
    LabPackerRepack::TearDown();
  }
};

TEST_P(LabPackerRepackCase, RepackAndItsRefusals) {
  const REPACK_CASE& c = GetParam();
  build();
  PHOPT_PACKER_SETTINGS settings = defaults();
  c.prepare(this, &settings);
  start();
  PHOPT_PACKER packer(settings);
  const SLOTS before = slots(0);
  SLOTS out;
  bool too_many = true;
  EXPECT_EQ(packer.pack3(0, before, g, n, &out, &too_many), c.ok);
  EXPECT_FALSE(too_many);
  EXPECT_TRUE(host_record::internal_errors().empty());
  if (c.ok) {
    SLOTS expect = before;
    expect[0] = n, expect[1] = f1, expect[2] = g, expect[4] = f2;
    EXPECT_EQ(out, expect);
  }
  EXPECT_EQ(slots(0), before);  // the packer changes no netlist
}

void add_carry_atom(LabPackerRepack* t) {
  CDB_ATOM_NODE* c = t->builder().arith("c", {t->m_a}, nullptr, 0x2);
  t->builder().output("sum", c->get_output_term_by_type(DB_SUM_OUT));
  t->replace_slot3(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabPackerRepackCase,
    ::testing::Values(
        REPACK_CASE{"defaults_repacked", [](LabPackerRepack*, PHOPT_PACKER_SETTINGS*) {}, true},
        REPACK_CASE{"repack_off", [](LabPackerRepack*, PHOPT_PACKER_SETTINGS* s) { s->use_repack = 0; }, false},
        REPACK_CASE{"place_fixup",
                    [](LabPackerRepack*, PHOPT_PACKER_SETTINGS*) { RAPID_RECOMPILE_OP::set_recompile_place_fixup(true); },
                    false},
        REPACK_CASE{"carry_repack_off", [](LabPackerRepack* t, PHOPT_PACKER_SETTINGS*) { add_carry_atom(t); }, false},
        REPACK_CASE{"carry_repack_on",
                    [](LabPackerRepack* t, PHOPT_PACKER_SETTINGS* s) {
                      add_carry_atom(t);
                      s->allow_carry_repack = 1;
                    },
                    true},
        REPACK_CASE{"lut_on_a_clock_network",
                    [](LabPackerRepack* t, PHOPT_PACKER_SETTINGS*) {
                      CDB_ATOM_NODE* c = t->builder().lut("ck", {t->m_clk}, 0x2);
                      t->builder().ff("gated", t->m_a, t->builder().out(c));
                      t->replace_slot3(c);
                    },
                    false},
        REPACK_CASE{"atom_may_not_move",
                    [](LabPackerRepack* t, PHOPT_PACKER_SETTINGS*) { t->m_mgr->set_move_veto(t->slots(0)[6], true); },
                    false},
        REPACK_CASE{"lutram_at_second_lut_position",
                    [](LabPackerRepack* t, PHOPT_PACKER_SETTINGS*) {
                      t->replace_slot3(t->builder().lutram("ram", {t->m_a}, t->m_a, nullptr));
                    },
                    false}),
    [](const ::testing::TestParamInfo<REPACK_CASE>& i) { return std::string(i.param.what); });

// On families 25 and 45 a new LUT is repacked only when it has a combinational output.
struct FAMILY_CASE {
  int family;
  bool comb_out;
  bool ok;
};

class LabPackerFamily : public LabPackerRepack, public ::testing::WithParamInterface<FAMILY_CASE> {};

TEST_P(LabPackerFamily, NewLutNeedsACombinationalOutputOnSomeFamilies) {
  const FAMILY_CASE& c = GetParam();
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(c.family));
  build();
  if (!c.comb_out) {
    // The same LUT driving its flip-flop through a sum output only.
    n = netlist()->create_atom(CDB_BASIC_LCELL_COMB, "n_sum");
    n->delete_oterm(n->get_output_term_by_type(DB_COMB_OUT));
    netlist()->connect(n->add_iterm(DB_DATAA), m_a);
    CDB_ATOM_OTERM* sum = n->add_oterm(DB_SUM_OUT);
    g = ff("g_sum", sum);
  }
  start();
  PHOPT_PACKER packer(defaults());
  EXPECT_EQ(packer.pack3(0, slots(0), g, n, nullptr, nullptr), c.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabPackerFamily,
                         ::testing::Values(FAMILY_CASE{25, true, true}, FAMILY_CASE{25, false, false},
                                           FAMILY_CASE{45, false, false}, FAMILY_CASE{8, false, true}));

// Too many LAB lines in a full check ends the packing: later slots are refused at once.
TEST_F(LabPacker, TooManyLabLinesEndsThePacking) {
  PHOPT_PACKER_SETTINGS s = defaults();
  const SLOTS luts = fifty_lab_lines();
  CDB_ATOM_NODE* fresh = lut("n", {"n0", "n1", "n2"});
  CDB_ATOM_NODE* f = ff("f", b.out(luts[0]));
  start();
  PHOPT_PACKER packer(s);
  packer.init(0);
  for (int k = 0; k < 10; ++k) packer.assign_slot(luts[static_cast<size_t>(k)], 6 * k, -1);
  EXPECT_TRUE(packer.check_legal());
  EXPECT_FALSE(packer.try_slot(fresh, 3, -1));
  EXPECT_TRUE(packer.get_too_many_lab_lines());
  EXPECT_TRUE(packer.get_fail());
  EXPECT_FALSE(packer.try_slot(f, 1, -1));  // would fit, but the packing has failed
  packer.cleanup();
  EXPECT_FALSE(packer.get_fail());
  packer.init(0);
  for (int k = 0; k < 10; ++k) packer.assign_slot(luts[static_cast<size_t>(k)], 6 * k, -1);
  EXPECT_TRUE(packer.try_slot(f, 1, -1));
  packer.cleanup();
}

// Ten five-input LUTs, one per ALE at fragment 0: l0 and l1 share two inputs, the others share four
// among themselves. A new five-input LUT fits no ALE, so l1 joins l0's ALE and the new LUT takes
// l1's place; l0's register stays, l1's register moves with l1, a register without a LUT of its
// own stays beside l0's register.
TEST_F(LabPacker, FiveInputLutsPairedToFreeAPosition) {
  CDB_ATOM_NODE* l0 = lut("l0", {"x0", "x1", "x2", "x3", "x4"});
  CDB_ATOM_NODE* l1 = lut("l1", {"x0", "x1", "y2", "y3", "y4"});
  put(l0, 0, 0);
  put(l1, 0, 6);
  for (int k = 2; k < 10; ++k) put(lut("l" + std::to_string(k), {"w0", "w1", "w2", "w3", "z" + std::to_string(k)}), 0, 6 * k);
  CDB_ATOM_NODE* r0 = ff("r0", b.out(l0));
  CDB_ATOM_NODE* r1 = ff("r1", b.out(l1));
  CDB_ATOM_NODE* r2 = ff("r2", source("d"));
  put(r0, 0, 1);
  put(r1, 0, 7);
  put(r2, 0, 2);
  CDB_ATOM_NODE* fresh = lut("n", {"n0", "n1", "n2", "n3", "n4"});
  start();
  // The checker finds no first-fit place for the new LUT, so only the unchecked packer gets to the
  // repack.
  PHOPT_PACKER checked(defaults());
  const SLOTS before = slots(0);
  EXPECT_FALSE(checked.pack3(0, before, fresh, nullptr, nullptr, nullptr));
  PHOPT_PACKER_SETTINGS s = defaults();
  s.check_feasible = 0;
  PHOPT_PACKER packer(s);
  SLOTS out;
  ASSERT_TRUE(packer.pack3(0, before, fresh, nullptr, &out, nullptr));
  SLOTS expect = before;
  expect[6] = fresh, expect[7] = nullptr;
  expect[3] = l1, expect[5] = r1;
  EXPECT_EQ(out, expect);
}

// Without a new LUT the repack still has to free a position by pairing two five-input LUTs.
class LabPackerFlopOnly : public LabPacker, public ::testing::WithParamInterface<bool> {};

TEST_P(LabPackerFlopOnly, FlipFlopOnlyRepackNeedsTwoFiveInputLutsSharingInputs) {
  const bool share_two = GetParam();
  CDB_ATOM_NODE* l0 = lut("l0", {"x0", "x1", "x2", "x3", "x4"});
  CDB_ATOM_NODE* l1 = lut("l1", {"x0", share_two ? "x1" : "y1", "y2", "y3", "y4"});
  put(l0, 0, 0);
  put(l1, 0, 6);
  CDB_ATOM_NODE* f = ff("f", source("d"));
  start();
  PHOPT_PACKER packer(defaults());
  SLOTS out;
  ASSERT_EQ(packer.pack_one_atom(0, slots(0), nullptr, f, &out), share_two);
  if (share_two) {
    EXPECT_EQ(out[0], l0);
    EXPECT_EQ(out[3], l1);
    EXPECT_EQ(out[1], f);
  }
}

INSTANTIATE_TEST_SUITE_P(SharedInputs, LabPackerFlopOnly, ::testing::Bool());

// Fifty LAB lines in use; a LUT with three more inputs is refused by the LAB-line limit. With the
// check-only call off (it would refuse first), the direct addition reports the flag to the caller
// and the repack is still tried.
TEST_F(LabPacker, TooManyLabLinesIsReportedAndTheRepackStillTried) {
  const SLOTS luts = fifty_lab_lines();
  for (int k = 0; k < 10; ++k) put(luts[static_cast<size_t>(k)], 0, 6 * k);
  CDB_ATOM_NODE* fresh = lut("n", {"n0", "n1", "n2"});
  start();
  PHOPT_PACKER_SETTINGS unchecked = defaults();
  unchecked.check_feasible = 0;
  PHOPT_PACKER_SETTINGS off = unchecked;
  off.use_repack = 0;
  long long calls[2] = {0, 0};
  int i = 0;
  for (const PHOPT_PACKER_SETTINGS& s : {off, unchecked}) {
    PHOPT_PACKER packer(s);
    bool too_many = false;
    const long long before = LBLK_LAB::num_calls();
    EXPECT_FALSE(packer.pack3(0, slots(0), fresh, nullptr, nullptr, &too_many));
    EXPECT_TRUE(too_many);
    calls[i++] = LBLK_LAB::num_calls() - before;
  }
  EXPECT_GT(calls[1], calls[0]);
}

TEST_F(LabPacker, RegisterBackToItsStartingSlotOnlyWhenItsHalfIsUnchanged) {
  CDB_ATOM_NODE* l = lut("l", {"x"});
  CDB_ATOM_NODE* other = lut("o", {"y"});
  CDB_ATOM_NODE* r = ff("r", source("d"));
  CDB_ATOM_NODE* partner = ff("p", source("e"));
  start();
  SLOTS start_slots(60, nullptr);
  start_slots[0] = l, start_slots[1] = r, start_slots[2] = partner;
  const std::map<CDB_ATOM_NODE*, int> where = {{l, 0}, {r, 1}, {partner, 2}};
  struct CASE {
    const char* what;
    CDB_ATOM_NODE* lut_now;      // at slot 0
    CDB_ATOM_NODE* partner_now;  // at slot 2
    int expect;
  } cases[] = {
      {"half unchanged", l, nullptr, 1},
      {"partner back in its place", l, partner, 1},
      {"another LUT in the half", other, nullptr, -1},
      {"LUT gone", nullptr, nullptr, -1},
      {"another register beside it", l, other, -1},
  };
  for (const CASE& c : cases) {
    PHOPT_PACKER packer(defaults());
    packer.init(0);
    if (c.lut_now) packer.assign_slot(c.lut_now, 0, -1);
    if (c.partner_now) packer.assign_slot(c.partner_now, 2, -1);
    EXPECT_EQ(packer.flop_lut_in_orig_location(start_slots, where, r), c.expect) << c.what;
    packer.cleanup();
  }
}

// A LUT made by partial reconfiguration, or an atom with an A2C port map: with the LAB-level
// setting at 1 the whole LAB is refused for a new half-ALE; otherwise a slot of that atom's ALE is
// refused and other ALEs stay open.
struct GUARD_CASE {
  const char* what;
  bool pr;    // the guard LUT is PR-created (else it has an A2C port map)
  int value;  // the setting that governs it
  bool pack3_ok, same_ale_ok, other_ale_ok;
};

// The A2C interface's per-atom data: constraints on the atom and a mapping on its first data input.
void give_a2c_port_map(CDB_ATOM_NODE* atom) {
  A2C_INTERFACE::set_present(true);
  A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
  a2c->set_atom_constraints(atom->get_id(), true);
  a2c->set_atom_mapping(atom->get_input_term_by_type(DB_DATAA), "lcell_comb");
}

class LabPackerGuard : public LabPacker, public ::testing::WithParamInterface<GUARD_CASE> {};

TEST_P(LabPackerGuard, LabLevelOrAleLevelRefusal) {
  const GUARD_CASE& c = GetParam();
  CDB_ATOM_NODE* guard = lut("g", {"x"});
  put(guard, 0, 0);
  if (c.pr)
    guard->set_bit(CDB_ATOM_BITS_PR_CREATED, true);
  else
    give_a2c_port_map(guard);
  CDB_ATOM_NODE* f = ff("f", source("d"));
  start();
  PHOPT_PACKER_SETTINGS s = defaults();
  (c.pr ? s.pr_lab_check : s.a2c_lab_check) = c.value;
  PHOPT_PACKER packer(s);
  EXPECT_EQ(packer.pack3(0, slots(0), f, nullptr, nullptr, nullptr), c.pack3_ok);
  struct TRY {
    int slot;
    bool ok;
  } tries[] = {{1, c.same_ale_ok}, {7, c.other_ale_ok}};
  for (const TRY& t : tries) {
    packer.init(0);
    packer.assign_slot(guard, 0, -1);
    EXPECT_EQ(packer.try_slot(f, t.slot, -1), t.ok) << t.slot;
    EXPECT_EQ(packer.get_slots()[static_cast<size_t>(t.slot)], t.ok ? f : nullptr);
    packer.cleanup();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LabPackerGuard,
                         ::testing::Values(GUARD_CASE{"PR LUT, LAB level", true, 1, false, true, true},
                                           GUARD_CASE{"PR LUT, ALE level", true, 0, true, false, true},
                                           GUARD_CASE{"A2C atom, LAB level", false, 1, false, true, true},
                                           GUARD_CASE{"A2C atom, ALE level", false, 0, true, false, true}));

// Five-input LUTs sharing two inputs with x at slots 6 and 12; the one whose sibling is smallest
// within the limit wins, the lower slot among equals.
struct SHARE_CASE {
  int sibling_of_6;   // connected inputs of a LUT at slot 9 (0: none there)
  int sibling_of_12;  // of a LUT at slot 15
  int limit;
  int expect;
};

class LabPackerShare : public LabPacker, public ::testing::WithParamInterface<SHARE_CASE> {};

TEST_P(LabPackerShare, BestShareLut) {
  const SHARE_CASE& c = GetParam();
  SLOTS atoms(60, nullptr);
  atoms[0] = lut("x", {"x0", "x1", "x2", "x3", "x4"});
  atoms[6] = lut("c6", {"x0", "x1", "a2", "a3", "a4"});
  atoms[12] = lut("c12", {"x3", "x4", "b2", "b3", "b4"});
  atoms[18] = lut("c18", {"x0", "c1", "c2", "c3", "c4"});  // one shared input: no candidate
  auto sibling = [&](int inputs, const std::string& name) -> CDB_ATOM_NODE* {
    if (!inputs) return nullptr;
    std::vector<std::string> ins;
    for (int i = 0; i < inputs; ++i) ins.push_back(name + std::to_string(i));
    return lut(name, ins);
  };
  atoms[9] = sibling(c.sibling_of_6, "s9_");
  atoms[15] = sibling(c.sibling_of_12, "s15_");
  start();
  PHOPT_PACKER packer(defaults());
  EXPECT_EQ(packer.find_best_share_lut(atoms, atoms[0], c.limit, nullptr), c.expect);
  EXPECT_EQ(packer.find_best_share_lut(atoms, atoms[0], c.limit, atoms[6]), c.sibling_of_12 <= c.limit ? 12 : -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabPackerShare,
                         ::testing::Values(SHARE_CASE{0, 0, 4, 6}, SHARE_CASE{2, 0, 4, 12}, SHARE_CASE{2, 2, 4, 6},
                                           SHARE_CASE{4, 3, 3, 12}, SHARE_CASE{4, 4, 3, -1}));

// ---------------------------------------------------------------- flip-flop next to its driver

class LabPackerDriver : public LabPacker {
 public:
  void build() {
    l = lut("l", {"x"});
    b.place(l, 1.0f, 1.0f);
    put(l, 0, 0);
    f = ff("f", b.out(l));
    ref = ff("ref", source("r"));
    put(ref, 1, 1);
  }
  CDB_ATOM_NODE* l = nullptr;
  CDB_ATOM_NODE* f = nullptr;
  CDB_ATOM_NODE* ref = nullptr;
};

struct DRIVER_SLOT_CASE {
  const char* what;
  std::vector<int> taken;
  int expect;
};

class LabPackerDriverSlot : public LabPackerDriver, public ::testing::WithParamInterface<DRIVER_SLOT_CASE> {};

TEST_P(LabPackerDriverSlot, OwnRegisterSlotsFirstThenTheFirstFreeOneFromSlot1) {
  const DRIVER_SLOT_CASE& c = GetParam();
  build();
  for (int s : c.taken) put(ff("t" + std::to_string(s), source("td" + std::to_string(s))), 0, s);
  start();
  PHOPT_PACKER packer(defaults());
  ASSERT_TRUE(packer.pack_ff_with_driver(b.out(l), f, ref));
  int ale = -1, frag = -1;
  EXPECT_EQ(m_mgr->get_lab(f, &ale, &frag), 0);
  EXPECT_EQ(ale * 6 + frag, c.expect);
  EXPECT_EQ(f->get_eplace_x(), 1.0f);
  EXPECT_EQ(f->get_eplace_y(), 1.0f);
  EXPECT_FALSE(PHOPT_AMU::Get()->ctree()->has_markers());
}

INSTANTIATE_TEST_SUITE_P(Cases, LabPackerDriverSlot,
                         ::testing::Values(DRIVER_SLOT_CASE{"own first slot", {}, 1},
                                           DRIVER_SLOT_CASE{"own second slot", {1}, 2},
                                           DRIVER_SLOT_CASE{"next half", {1, 2}, 4}));

struct DRIVER_REFUSAL_CASE {
  const char* what;
  std::function<void(LabPackerDriver*)> prepare;
  bool driver_is_ff;
  bool ok;
};

class LabPackerDriverRefusal : public LabPackerDriver, public ::testing::WithParamInterface<DRIVER_REFUSAL_CASE> {};

TEST_P(LabPackerDriverRefusal, RefusalsLeaveNoEdit) {
  const DRIVER_REFUSAL_CASE& c = GetParam();
  build();
  c.prepare(this);
  start();
  PHOPT_PACKER packer(defaults());
  EXPECT_EQ(packer.pack_ff_with_driver(b.out(c.driver_is_ff ? ref : l), f, ref), c.ok);
  EXPECT_EQ(m_mgr->get_lab(f, nullptr, nullptr), c.ok ? 0 : -1);
  EXPECT_EQ(f->get_eplace_x(), c.ok ? 1.0f : -1.0f);
  EXPECT_FALSE(PHOPT_AMU::Get()->ctree()->has_markers());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabPackerDriverRefusal,
    ::testing::Values(
        DRIVER_REFUSAL_CASE{"driver_not_a_lut", [](LabPackerDriver*) {}, true, false},
        DRIVER_REFUSAL_CASE{"lab_not_modifiable", [](LabPackerDriver* t) { t->m_mgr->set_lab_modifiable(0, false); },
                            false, false},
        DRIVER_REFUSAL_CASE{"reference_lab_illegal", [](LabPackerDriver* t) { t->m_mgr->set_lchip_refusal(1, true); },
                            false, false},
        DRIVER_REFUSAL_CASE{"reference_lab_illegal_with_unslotted_atom",
                            [](LabPackerDriver* t) {
                              t->m_mgr->set_lchip_refusal(1, true);
                              EXPECT_TRUE(t->m_mgr->add_atom_to_lab(t->ff("u", t->source("u")), 1, -1, -1));
                            },
                            false, true}),
    [](const ::testing::TestParamInfo<DRIVER_REFUSAL_CASE>& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- misuse

TEST_F(LabPacker, MisuseIsAnInternalError) {
  CDB_ATOM_NODE* l = lut("l", {"x"});
  CDB_ATOM_NODE* f = ff("f", b.out(l));
  start();
  struct CASE {
    const char* text;
    std::function<void(PHOPT_PACKER&)> call;
  } cases[] = {
      {"m_lab_id == -1", [](PHOPT_PACKER& p) { p.init(0); p.init(0); }},
      {"m_slots[slot] == 0", [&](PHOPT_PACKER& p) { p.init(0); p.assign_slot(l, 0, -1); p.assign_slot(l, 0, -1); }},
      {"sibling_slot != -1", [](PHOPT_PACKER& p) { p.get_sibling_lut_slot(1); }},
      {"ff->is_ff()", [&](PHOPT_PACKER& p) { p.flop_get_paired_lut(l); }},
      {"atom2->is_lcell_comb()",
       [&](PHOPT_PACKER& p) {
         CDB_ATOM_NODE *x, *y;
         bool z;
         p.check_half_ale(f, f, &x, &y, &z);
       }},
      {"lut && ff && lut->is_lcell_comb() && ff->is_ff()",
       [&](PHOPT_PACKER& p) { p.pack_lut_ff_pair(0, SLOTS(60, nullptr), f, l, false); }},
      {"(int)atoms.size() == m_bles_per_lab", [](PHOPT_PACKER& p) { p.pack_atom_sanity_check(SLOTS(3, nullptr), nullptr); }},
  };
  for (const CASE& c : cases) {
    PHOPT_PACKER packer(defaults());
    try {
      c.call(packer);
      ADD_FAILURE() << "no internal error: " << c.text;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), c.text);
      EXPECT_EQ(e.module(), "PHOPT");
    }
  }
}

TEST_F(LabPacker, SiblingOfALutPosition) {
  start();
  PHOPT_PACKER packer(defaults());
  EXPECT_EQ(packer.get_sibling_lut_slot(0), 3);
  EXPECT_EQ(packer.get_sibling_lut_slot(3), 0);
  EXPECT_EQ(packer.get_sibling_lut_slot(57), 54);
}

}  // namespace
