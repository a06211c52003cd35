/*
 * Moves the atoms of a tiny netlist through LAB slots and checks that the manager, the atoms'
 * location indices and the netlist still agree after adds, moves, removals and deletions.
 * HOST_LAB_MANAGER is driven through its PHOPT_LABMGR_INTERFACE, while LBLK_LAB is tried
 * separately with transactions built from the same atoms. The last two tests hand a manager to the
 * placer facade and a netlist to FITCC_ENV, both of which are shared by the whole process. A
 * device is selected before location indices are looked up, because their layout comes from the
 * current device.
 */
#include <gtest/gtest.h>

#include "cdb_test_builder.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "lblk_lab.h"
#include "place_db.h"
#include "place_lab_manager.h"
#include "rapid_recompile_op.h"

namespace {

// in -> l0 (2 inputs) -> f0 (clk); l1 reads l0; f1 reads in; an arithmetic LUT.
struct FIXTURE {
  // Owns the atoms that the raw pointers below refer to, so a pointer is good only while the
  // netlist lives and its atom has not been deleted.
  std::unique_ptr<CDB_ATOM_NETLIST> netlist;
  CDB_ATOM_NODE *l0, *l1, *f0, *f1, *carry;
  FIXTURE() {
    CDB_TEST_BUILDER b;
    CDB_ATOM_OTERM* in = CDB_TEST_BUILDER::out(b.input("in"));
    CDB_ATOM_OTERM* in2 = CDB_TEST_BUILDER::out(b.input("in2"));
    CDB_ATOM_OTERM* clk = CDB_TEST_BUILDER::out(b.input("clk"));
    // Mask 0x8 has just bit 3 set, so l0 is 1 when both inputs are 1. Mask 0x1 makes l1 the
    // inverse of its single input.
    l0 = b.lut("l0", {in, in2}, 0x8);
    l1 = b.lut("l1", {CDB_TEST_BUILDER::out(l0)}, 0x1);
    f0 = b.ff("f0", CDB_TEST_BUILDER::out(l0), clk);
    f1 = b.ff("f1", in, clk);
    carry = b.arith("c0", {in, in2}, nullptr, 0x6);
    // The builder is local to the constructor, so the netlist is taken out of it before it goes
    // away.
    netlist = b.release();
  }
};

}  // namespace

TEST(LabManager, SlotsUnslottedAtomsAndLocations) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXTURE f;
  HOST_LAB_MANAGER m(f.netlist.get());
  PHOPT_LABMGR_INTERFACE& i = m;
  EXPECT_FALSE(i.is_loaded());
  EXPECT_EQ(i.frag_per_ale(), 6);
  EXPECT_EQ(i.num_ales_per_lab(), 10);
  // 10 ALEs of 6 positions each give the 60 slots that get_lab_slots returns.
  EXPECT_EQ(i.num_bles_per_lab(), 60);
  const int lab = m.add_lab(5, 7);
  EXPECT_TRUE(i.is_loaded());
  ASSERT_TRUE(i.add_atom_to_lab(f.l0, lab, 1, 0));
  ASSERT_TRUE(i.add_atom_to_lab(f.f0, lab, 1, 2));
  EXPECT_FALSE(i.add_atom_to_lab(f.l1, lab, 1, 0)) << "slot taken";
  EXPECT_FALSE(i.add_atom_to_lab(f.l1, 3, 0, 0)) << "no such LAB";
  // An ALE and position of -1 put the atom in the LAB without a slot. It then belongs to the LAB
  // but has no legal location index.
  ASSERT_TRUE(i.add_atom_to_lab(f.f1, lab, -1, -1));
  // Starting from 9, a value no call here should return, shows that get_lab really writes both
  // results.
  int ale = 9, frag = 9;
  EXPECT_EQ(i.get_lab(f.l0, &ale, &frag), lab);
  EXPECT_EQ(ale, 1);
  EXPECT_EQ(frag, 0);
  EXPECT_EQ(i.get_lab(f.f1, &ale, &frag), lab);
  EXPECT_EQ(ale, -1);
  EXPECT_EQ(i.get_lab(f.l1, &ale, &frag), -1);
  const DYGR_PLACE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_place_info();
  // The last argument is the slot inside the LAB, ALE times 6 plus position: 1 * 6 + 0 = 6 for l0.
  // By the same sum f0 sits in slot 1 * 6 + 2 = 8.
  EXPECT_EQ(f.l0->get_location_index(), info->get_global_id(0, 5, 7, 6));
  EXPECT_EQ(f.f1->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);

  std::vector<CDB_ATOM_NODE*> v;
  i.get_lab_slots(lab, &v);
  ASSERT_EQ(v.size(), 60u);
  EXPECT_EQ(v[6], f.l0);
  EXPECT_EQ(v[8], f.f0);
  i.get_unslotted_atoms(lab, &v);
  EXPECT_EQ(v, std::vector<CDB_ATOM_NODE*>{f.f1});
  i.get_lab_atoms(lab, &v);
  // Slotted atoms come first, in slot order, followed by the unslotted ones.
  EXPECT_EQ(v, (std::vector<CDB_ATOM_NODE*>{f.l0, f.f0, f.f1}));

  float x, y;
  ASSERT_TRUE(i.get_lab_location(lab, &x, &y));
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(y, 7.0f);
  // Coordinates are rounded to the nearest cell: 5.3 and 6.8 give (5, 7), where cutting off the
  // fraction would give (5, 6).
  EXPECT_EQ(i.fetch_lab_id_at_location(5.3f, 6.8f, 0.0f), lab);
  EXPECT_EQ(i.fetch_lab_id_at_location(6.0f, 7.0f, 0.0f), -1);
  i.set_lab_location(lab, 8, 9);
  // Moving the LAB rewrites the location index of the atoms in it; l0 stays in slot 6.
  EXPECT_EQ(f.l0->get_location_index(), info->get_global_id(0, 8, 9, 6));

  // Moving an atom to another slot, then deleting it: the manager forgets it.
  ASSERT_TRUE(i.add_atom_to_lab(f.f0, lab, 1, 1));
  i.get_lab_slots(lab, &v);
  EXPECT_EQ(v[7], f.f0);
  EXPECT_EQ(v[8], nullptr);
  // The deletion goes through the netlist, not the manager, so the manager has to hear of it or
  // its lists would keep a pointer to a dead atom.
  f.netlist->delete_atom(f.f0);
  i.get_lab_atoms(lab, &v);
  EXPECT_EQ(v, (std::vector<CDB_ATOM_NODE*>{f.l0, f.f1}));
  EXPECT_TRUE(i.remove_atom_from_lab(f.f1));
  EXPECT_FALSE(i.remove_atom_from_lab(f.f1));
}

TEST(LabManager, AtomsPlacedInFallingIdOrderAndTheDatabaseCleared) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXTURE f;
  HOST_LAB_MANAGER m(f.netlist.get());
  PHOPT_LABMGR_INTERFACE& i = m;
  const int lab = m.add_lab(2, 3);
  // Highest id first, then lower ones: each keeps its own slot.
  const std::vector<CDB_ATOM_NODE*> order = {f.carry, f.f1, f.l1, f.l0};
  for (size_t k = 0; k < order.size(); ++k) ASSERT_TRUE(i.add_atom_to_lab(order[k], lab, static_cast<int>(k), 0));
  for (size_t k = 0; k < order.size(); ++k) {
    int ale = -1, frag = -1;
    EXPECT_EQ(i.get_lab(order[k], &ale, &frag), lab) << k;
    EXPECT_EQ(ale, static_cast<int>(k));
    EXPECT_NE(order[k]->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
  }
  // f0 was not added in this test, so the lookup gives -1 and the removal has nothing to do. Null
  // is accepted for results the caller does not want.
  EXPECT_EQ(i.get_lab(f.f0, nullptr, nullptr), -1);
  EXPECT_FALSE(i.remove_atom_from_lab(f.f0));
  ASSERT_TRUE(i.remove_atom_from_lab(f.l1));
  EXPECT_EQ(i.get_lab(f.l1, nullptr, nullptr), -1);
  EXPECT_EQ(f.l1->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
  // A new database: no atom keeps a LAB or a location.
  i.create_lab_database(2);
  for (CDB_ATOM_NODE* a : order) {
    EXPECT_EQ(i.get_lab(a, nullptr, nullptr), -1);
    EXPECT_EQ(a->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
  }
  // The new database has LABs 0 and 1 from the start, so id 1 can be used without add_lab.
  ASSERT_TRUE(i.add_atom_to_lab(f.l0, 1, -1, -1));
  EXPECT_EQ(i.get_lab(f.l0, nullptr, nullptr), 1);
}

TEST(LabManager, ChecksVetoesViewsAndRotation) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXTURE f;
  HOST_LAB_MANAGER m(f.netlist.get());
  PHOPT_LABMGR_INTERFACE& i = m;
  const int lab = m.add_lab(5, 7);
  ASSERT_TRUE(i.add_atom_to_lab(f.l0, lab, 0, 0));
  ASSERT_TRUE(i.add_atom_to_lab(f.f0, lab, 0, 1));
  EXPECT_TRUE(i.is_ble_netlist_legal());
  const LBLK_ALE* view = i.get_ale_view(lab, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->is_legal());
  // f0 takes its data from l0 in the same ALE, so that input counts as a dedicated connection.
  ASSERT_EQ(view->get_dedicated_connections().size(), 1u);
  EXPECT_EQ(view->get_dedicated_connections()[0], f.f0->get_input_term_by_type(DB_FF_DATA));
  // ALE numbers run from 0 to 9, so 10 gives null.
  EXPECT_EQ(i.get_ale_view(lab, 10), nullptr);
  // Rewiring the register's data input is seen by the next view.
  f.netlist->connect(f.f0->get_input_term_by_type(DB_FF_DATA), CDB_TEST_BUILDER::out(f.l1));
  // l1 is in no LAB here, so the register's data now comes from outside the ALE.
  EXPECT_TRUE(i.get_ale_view(lab, 0)->get_dedicated_connections().empty());
  f.netlist->connect(f.f0->get_input_term_by_type(DB_FF_DATA), CDB_TEST_BUILDER::out(f.l0));
  EXPECT_FALSE(i.views_need_refresh());
  i.mark_ale_dirty(lab, 0);
  EXPECT_TRUE(i.views_need_refresh());
  i.refresh_views();
  EXPECT_FALSE(i.views_need_refresh());

  LBLK_LAB model;
  EXPECT_TRUE(i.lchip_check(lab, model));
  m.set_lchip_refusal(lab, true);
  EXPECT_FALSE(i.lchip_check(lab, model));

  EXPECT_TRUE(i.is_lab_modifiable(lab));
  EXPECT_FALSE(i.veto_move(f.l0));
  m.set_lab_modifiable(lab, false);
  EXPECT_TRUE(i.veto_move(f.l0));
  // l1 is in no LAB, so this veto comes from the atom's own flag and not from a locked LAB.
  m.set_move_veto(f.l1, true);
  EXPECT_TRUE(i.veto_move(f.l1));

  bool pair_limited = true;
  EXPECT_EQ(i.get_lut_rotation_class(f.l0, &pair_limited), 0);
  EXPECT_FALSE(pair_limited);
  // Position 3 is the other LUT position of ALE 0. With a second LUT beside it, l0 keeps class 0
  // but becomes limited by the pair.
  ASSERT_TRUE(i.add_atom_to_lab(f.l1, lab, 0, 3));
  EXPECT_EQ(i.get_lut_rotation_class(f.l0, &pair_limited), 0);
  EXPECT_TRUE(pair_limited);
  EXPECT_EQ(i.get_lut_rotation_class(f.carry, &pair_limited), -1);
  EXPECT_EQ(i.get_lut_rotation_class(f.f0, &pair_limited), -1);
  // 0x3F has the six low bits set, one for each pin; the second argument of -1 allows none.
  EXPECT_EQ(i.get_allowed_pin_mask(2, 0), 0x3Fu);
  EXPECT_EQ(i.get_allowed_pin_mask(2, -1), 0u);

  LBLK_OPTS opts;
  i.fill_lab_check_options(&opts);
  EXPECT_EQ(opts.m_max_lab_inputs, 52);
  EXPECT_NE(opts.m_describer, nullptr);

  CDB_ATOM_ITERM* t = f.l0->get_input_term_by_type(DB_DATAA);
  EXPECT_FALSE(i.has_a2c_port_map(f.l0));
  i.set_a2c_metadata(t, true);
  EXPECT_TRUE(i.has_a2c_metadata(t));
  EXPECT_TRUE(i.has_a2c_port_map(f.l0));

  // Rebuilding drops the atoms' LABs, and the new LABs have no location until one is set, so x and
  // y must not be read afterwards.
  i.create_lab_database(3);
  EXPECT_EQ(i.num_labs(), 3);
  EXPECT_EQ(i.get_lab(f.l0, nullptr, nullptr), -1);
  float x, y;
  EXPECT_FALSE(i.get_lab_location(0, &x, &y));
}

TEST(LabManager, CheckerOnAtomsOfTheNetlist) {
  FIXTURE f;
  LBLK_TX_ON_ATOMS tx;
  tx.add_fixed(0, f.l0);
  tx.add_fixed(2, f.f0);
  tx.add_unplaced(f.l1);
  tx.add_unplaced(f.f1);
  LBLK_LAB held;
  LBLK_TX_ON_ATOMS other;
  other.add_fixed(3, f.carry);
  ASSERT_TRUE(held.apply(other, LBLK_OPTS()));
  // held already has carry in slot 3. A successful check must neither move it nor add the atoms of
  // tx.
  EXPECT_TRUE(held.check_only(tx, LBLK_OPTS()));
  EXPECT_EQ(held.get_atom(3), f.carry) << "check_only leaves the model";
  EXPECT_EQ(held.get_slot_of(f.l0), -1);

  LBLK_LAB lab;
  ASSERT_TRUE(lab.apply(tx, LBLK_OPTS()));
  // Slots 0 and 2 are fixed, so l1 takes the next LUT slot, 3, and f1 the register slot left in
  // the first half, 1.
  EXPECT_EQ(lab.get_slot_of(f.l1), 3);
  EXPECT_EQ(lab.get_slot_of(f.f1), 1);
  // Only l0 to f0 counts: f1 reads in from outside, and l1 is a LUT.
  EXPECT_EQ(lab.get_ale(0).num_dedicated_connections(), 1);
  // The LAB reads in, in2 and clk's data nets from outside: in and in2 (l1 reads l0 inside).
  EXPECT_EQ(lab.get_num_lab_inputs(), 2);

  LBLK_TX_ON_ATOMS bad;
  // Slot 0 is a LUT slot, so the register is refused. The apply fails, yet the model still takes
  // the rest of the transaction: l1 moves from slot 3 to 0.
  bad.add_fixed(0, f.f0);
  bad.add_half_ale(f.l1, nullptr, f.f1);
  EXPECT_FALSE(lab.apply(bad, LBLK_OPTS()));
  EXPECT_EQ(lab.get_reasons(), std::vector<int>{LBLK_REASON_REG_AT_LUT});
  // The refused register takes no slot, so the group lands in the first half.
  EXPECT_EQ(lab.get_slot_of(f.l1), 0);
  EXPECT_EQ(lab.get_slot_of(f.f1), 2);
}

TEST(LabManager, FacadeDelaysAndLocations) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXTURE f;
  auto mgr = std::make_unique<HOST_LAB_MANAGER>(f.netlist.get());
  const int lab = mgr->add_lab(4, 6);
  mgr->add_atom_to_lab(f.l0, lab, 0, 0);
  // The facade takes over the manager, so mgr is null from here on and the manager is reached
  // through the facade.
  FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 2));
  FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
  ASSERT_NE(facade, nullptr);
  EXPECT_DOUBLE_EQ(facade->get_intra_lab_delay(), 100e-12);
  float x, y;
  ASSERT_TRUE(facade->get_iterm_location(f.l0->get_input_term_by_type(DB_DATAA), &x, &y));
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(y, 6.0f);
  EXPECT_FALSE(facade->get_oterm_location(CDB_TEST_BUILDER::out(f.l1), &x, &y));
  float a[8], b[8];
  ASSERT_TRUE(facade->get_cell_delays(0, 1, a));
  // Inputs 0 to 5 are accepted and 6 is refused; input 0 must be slower than input 5.
  ASSERT_TRUE(facade->get_cell_delays(5, 1, b));
  EXPECT_GT(a[0], b[0]);
  EXPECT_FALSE(facade->get_cell_delays(6, 1, a));
  // The installed facade outlives the test's scope, while its manager works on f's netlist, so it
  // is removed before f is destroyed.
  FMAIN_ENV::install_placer_facade(nullptr);
  EXPECT_EQ(FMAIN_ENV::get_placer_facade(), nullptr);
}

TEST(LabManager, PlaceDatabaseAndRecompileState) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXTURE f;
  // The raw pointer is taken first because the move below empties f.netlist. The atoms themselves
  // stay where they are, so f.l0 and the others remain usable.
  CDB_ATOM_NETLIST* n = f.netlist.get();
  FITCC_ENV::get()->set_atom_netlist(std::move(f.netlist));
  const DYGR_PLACE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_place_info();
  PLACE_DB* db = PLACE_DB::get();
  db->update(false);
  EXPECT_EQ(db->num_updates(), 1);
  EXPECT_TRUE(db->place_atom(f.l0, info->get_global_id(0, 4, 6, 0), DEV_ILLEGAL_GLOBAL_ID, true));
  EXPECT_FALSE(db->place_atom(f.l1, info->get_global_id(0, 4, 6, 0), DEV_ILLEGAL_GLOBAL_ID, true)) << "taken";
  EXPECT_FALSE(db->place_atom(f.f0, info->get_global_id(0, 4, 6, 3), DEV_ILLEGAL_GLOBAL_ID, true)) << "LUT position";
  EXPECT_TRUE(db->place_atom(f.f0, info->get_global_id(0, 4, 6, 1), DEV_ILLEGAL_GLOBAL_ID, true));
  db->update(false);
  EXPECT_EQ(db->atom_id_at(info->get_global_id(0, 4, 6, 1)), f.f0->get_id());
  n->delete_atom(f.f0);
  db->update(false);
  // An id of 0 means that the position is empty.
  EXPECT_EQ(db->atom_id_at(info->get_global_id(0, 4, 6, 1)), 0u);

  EXPECT_FALSE(RAPID_RECOMPILE_OP::is_recompile_place_fixup_phopt());
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  EXPECT_TRUE(RAPID_RECOMPILE_OP::is_recompile_place_fixup_phopt());
  RAPID_RECOMPILE_OP::add_routing_preservation_candidate(77);
  EXPECT_TRUE(RAPID_RECOMPILE_OP::is_candidate_for_routing_preservation(77));
  EXPECT_FALSE(RAPID_RECOMPILE_OP::is_candidate_for_routing_preservation(78));
  RAPID_RECOMPILE_OP::set_veto_routing_preservation(77);
  EXPECT_EQ(RAPID_RECOMPILE_OP::get_vetoed_locations(), std::set<unsigned>{77});
}
