// The fitter's modification check, location constraints and the atom-duplication acceptance.
#include <gtest/gtest.h>

#include "amm_atom_mod_utility.h"
#include "cdb_test_builder.h"
#include "fitcc_atom_mod_drc.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "hdb_derived_option.h"
#include "khd_root.h"

namespace {

TEST(ModificationCheck, RefusalFlagsPerReason) {
  // The atoms go into the environment's own netlist because the location constraint below is filed
  // by atom id in that same environment's design.
  CDB_TEST_BUILDER b(FITCC_ENV::get()->get_atom_netlist());
  auto* a = b.input("top|a");
  auto* free_lut = b.lut("top|free", {b.out(a)}, 0x2);
  auto* locked = b.lut("top|locked", {b.out(a)}, 0x2);
  auto* fixed = b.lut("top|fixed", {b.out(a)}, 0x2);
  auto* dup = b.ff("top|dup", b.out(a), b.out(a));
  auto* pr = b.lut("top|pr|l", {b.out(a)}, 0x2);
  auto* box = b.black_box("top|box", {}, 1);
  FITCC_ENV::get()->get_design()->add_atom_location_constraint(
      locked->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(3, 4, 3, 4), 32768));
  fixed->set_modifiable(false);
  HDB_DERIVED_OPTION::set_option("top|dup", 883, "2");
  KHD_ROOT::get()->add_partition("pr", "top|pr", true);

  // Each reason has its own bit: a locked location 0, an unmodifiable atom 1, the partition 2, a
  // black box 3, the option set on top|dup 17. That last atom appears twice because the option
  // stops duplication and leaves retiming allowed.
  struct CASE {
    CDB_ATOM_NODE* atom;
    e_AMM_ATOM_MOD_OPS op;
    unsigned long long flags;
  } cases[] = {
      {free_lut, AMM_OP_DUPLICATE, 0},
      {locked, AMM_OP_DUPLICATE, 1ull << 0},
      {fixed, AMM_OP_RETIME, 1ull << 1},
      {pr, AMM_OP_RESYNTHESIS, 1ull << 2},
      {box, AMM_OP_DUPLICATE, 1ull << 3},
      {dup, AMM_OP_DUPLICATE, 1ull << 17},
      {dup, AMM_OP_RETIME, 0},
  };
  for (const CASE& c : cases) {
    // All ones at first, so that an allowed operation has to write zero and cannot pass by leaving
    // the variable alone.
    unsigned long long f = ~0ull;
    EXPECT_EQ(FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation(c.atom->get_designated_output(), c.op, &f), c.flags == 0)
        << c.atom->get_name();
    EXPECT_EQ(f, c.flags) << c.atom->get_name();
  }
  // Extra flags filed by atom id count as well: bit 30 refuses an atom that had no flags above.
  // The flag output is optional and left out here.
  FITCC_ATOM_MOD_DRC::add_flags(free_lut->get_id(), 1ull << 30);
  EXPECT_FALSE(FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation(free_lut->get_designated_output(), AMM_OP_RETIME));
}

TEST(LocationConstraints, CopyAndClear) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* c = b.input("c");
  FITCC_DESIGN* d = FITCC_ENV::get()->get_design();
  EXPECT_EQ(d->get_atom_location_constraint(a), nullptr);
  d->add_atom_location_constraint(a->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(7), 16384));
  d->copy_atom_location_constraints(a, c, false, false);
  ASSERT_NE(d->get_atom_location_constraint(c), nullptr);
  EXPECT_EQ(d->get_atom_location_constraint(c)->get_floating_constraint().get_fencel_id(), 7);
  // The copy carries a floating constraint, which does not count as a lock.
  EXPECT_FALSE(d->is_locked(c));
  d->clear_atom_constraints(c);
  EXPECT_EQ(d->get_atom_location_constraint(c), nullptr);
}

TEST(Duplication, AcceptsLutAndFlipFlopOutputsOnly) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  auto* f = b.ff("f", b.out(l), b.out(a));
  EXPECT_TRUE(FITCC_ATOM_DUP_UTIL::can_duplicate(l, DB_COMB_OUT));
  EXPECT_TRUE(FITCC_ATOM_DUP_UTIL::can_duplicate(f, DB_REGOUT));
  // The port matters as well as the atom: f is accepted through its register output just above and
  // refused through a combinational one.
  EXPECT_FALSE(FITCC_ATOM_DUP_UTIL::can_duplicate(f, DB_COMB_OUT));
  EXPECT_FALSE(FITCC_ATOM_DUP_UTIL::can_duplicate(a, DB_DATAOUT));
}

}  // namespace

namespace {

TEST(Regions, FloatingFlagCornersAndMembership) {
  FMAIN_DERVO_REGION_LIST* r = FITCC_ENV::get()->get_dervo_region_list();
  int box = r->add_region(false, {{2, 3, 5, 6}});
  int poly = r->add_region(true, {{0, 0, 1, 1}, {4, 0, 6, 2}});
  int none = r->add_region(true, {});
  EXPECT_FALSE(r->is_floating(box));
  EXPECT_TRUE(r->is_floating(poly));
  int x = -1, y = -1;
  ASSERT_TRUE(r->get_second_corner(poly, &x, &y));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 2);
  // (5, 1) lies in the second rectangle, x 4 to 6 and y 0 to 2. (3, 1) falls in the gap between
  // the two, so a test against their common bounding box would wrongly accept it.
  EXPECT_TRUE(r->get_xr(poly)->contains(5, 1));
  EXPECT_FALSE(r->get_xr(poly)->contains(3, 1));
  // A region without rectangles contains no point and has no origin, while the unknown id 99
  // yields null.
  EXPECT_FALSE(r->get_xr(none)->contains(0, 0));
  EXPECT_FALSE(r->get_origin(none, &x, &y));
  EXPECT_EQ(r->get_xr(99), nullptr);
}

}  // namespace

namespace {

TEST(Parameters, SpacesCopyToDuplicatesAndModelledAtoms) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* r = b.lutram("r", {b.out(a)}, b.out(a), b.out(a));
  r->set_int_param(128, 16);
  r->set_string_param(1, "init.mif");
  r->set_bits_param(0, {true, false, true});
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  CDB_ATOM_OTERM* out = nullptr;
  CDB_ATOM_NODE* made = amu.create_atom(CDB_BASIC_LUTRAM, DB_LUTRAM_OUT, r, "r2", &out);
  CDB_ATOM_NODE* dup = amu.duplicate_atom(r, "r3");
  // An atom made from a model and a full duplicate must both carry the integer, string and bit
  // parameters of r.
  for (CDB_ATOM_NODE* x : {made, dup}) {
    long long v = 0;
    EXPECT_TRUE(x->get_int_param(128, &v));
    EXPECT_EQ(v, 16);
    std::string text;
    EXPECT_TRUE(x->get_string_param(1, &text));
    EXPECT_EQ(text, "init.mif");
    std::vector<bool> bits;
    EXPECT_TRUE(x->get_bits_param(0, &bits));
    EXPECT_EQ(bits, (std::vector<bool>{true, false, true}));
  }
  EXPECT_EQ(out, made->get_designated_output());
  EXPECT_TRUE(made->is_lutram());
  r->clear_param(128);
  // A null result pointer only asks whether the parameter is there.
  EXPECT_FALSE(r->get_int_param(128, nullptr));
  EXPECT_FALSE(a->get_bits_param(0, nullptr));
}

}  // namespace

namespace {

TEST(BoundaryPorts, ManagerOnlyWhenEnabledAndIdsByTerminal) {
  FITCC_ENV* env = FITCC_ENV::get();
  // No manager is handed out until it is enabled, so callers must be ready for null.
  EXPECT_EQ(env->get_boundary_port_manager(), nullptr);
  env->enable_boundary_port_manager(true);
  FITCC_BOUNDARY_PORT_MANAGER* bpm = env->get_boundary_port_manager();
  ASSERT_NE(bpm, nullptr);
  CDB_TEST_BUILDER b(env->get_atom_netlist());
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  EXPECT_EQ(bpm->get_partition_id(l->get_id()), -1);
  bpm->set_partition_id(l->get_id(), 2);
  bpm->set_boundary_port_id(l->get_input_term_by_type(DB_DATAA), 7);
  EXPECT_EQ(bpm->get_partition_id(l->get_id()), 2);
  EXPECT_EQ(bpm->get_boundary_port_id(l->get_input_term_by_type(DB_DATAA)), 7);
  // Ids belong to single terminals: the input's 7 leaves the output of the same atom at -1, the
  // answer for no id.
  EXPECT_EQ(bpm->get_boundary_port_id(l->get_designated_output()), -1);
}

}  // namespace
