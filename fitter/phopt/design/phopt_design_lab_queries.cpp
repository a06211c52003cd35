// Member queries of the design model about where atoms sit: LAB slots and the atoms sharing an
// ALE, device locations, location constraints, partitions and boundary ports, user assignments,
// and the route-preservation vetoes of a place-fixup recompile.
#include <set>

#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "dygr_die_info.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "hdb_derived_option.h"
#include "lblk_lab.h"
#include "msg_format.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "rapid_recompile_op.h"

namespace {
// The fragment of the given slot of an atom's ALE, null when the manager does not place the atom.
CDB_ATOM_NODE* slot_atom(const PHOPT_LABMGR_INTERFACE* mgr, int lab, int ale, int frag) {
  // The manager fills a local copy of the LAB's slot array, so callers get the atom pointer and
  // not a reference into the manager's own storage.
  std::vector<CDB_ATOM_NODE*> slots;
  mgr->get_lab_slots(lab, &slots);
  // Slots are numbered ALE by ALE: with 6 fragments per ALE, fragment 3 of ALE 2 is slot 2 * 6 + 3
  // = 15. A negative result would wrap to a huge size_t and fail the bound test below, giving
  // null.
  const size_t slot = static_cast<size_t>(ale * mgr->frag_per_ale() + frag);
  return slot < slots.size() ? slots[slot] : nullptr;
}

// The output's instance for user assignments: outputs carry no instance name of their own in this
// host, so an output's assignments are those of its atom's instance.
const HDB_INSTANCE_NAME& output_instance(const CDB_ATOM_OTERM* oterm) { return oterm->get_my_node()->get_instance_name(); }

// Callers read a null result as "not assigned" and must test for it before asking for a value.
const HDB_DERIVED_OPTION* option(const HDB_INSTANCE_NAME& instance, int number) {
  return HDB_DERIVED_OPTION::get_single_option(instance, number, true);
}
}  // namespace

// ---------------------------------------------------------------- LAB slots and partners

int PHOPT_DESIGN::GetAtomClusterID(const CDB_ATOM_NODE* atom, int* ale, int* frag) const {
  // Without a LAB manager the outputs are still written, so a caller can test ale and frag without
  // initialising them.
  if (!m_lab_mgr) {
    if (ale) *ale = -1;
    if (frag) *frag = -1;
    return -1;
  }
  // The manager writes into locals because either output pointer may be null.
  int a = -1, f = -1;
  const int lab = m_lab_mgr->get_lab(atom, &a, &f);
  if (ale) *ale = a;
  if (frag) *frag = f;
  return lab;
}

int PHOPT_DESIGN::get_real_lab_id(const CDB_ATOM_NODE* atom, int* ale, int* frag) const {
  const int lab = GetAtomClusterID(atom, ale, frag);
  // The sign test must come first: GetAtomClusterID returns -1 when there is no manager, so the
  // short circuit keeps m_lab_mgr from being dereferenced. On a LAB that is not real, ale and frag
  // keep the position found although the result is -1.
  if (lab < 0 || !m_lab_mgr->is_real_lab(lab)) return -1;
  return lab;
}

bool PHOPT_DESIGN::lab_is_modifiable(const CDB_ATOM_NODE* atom) const {
  const int lab = GetAtomClusterID(atom, nullptr, nullptr);
  // An atom outside any LAB counts as modifiable. Callers that mean "sits in a modifiable LAB"
  // must test the cluster id too, as veto_fanin_route_preservation does.
  return lab < 0 || m_lab_mgr->is_lab_modifiable(lab);
}

void PHOPT_DESIGN::get_lab_location(int lab, int* x, int* y) const {
  float fx = 0, fy = 0;
  // On failure x and y are left as they were and nothing is reported, so the caller has to
  // initialise them. Otherwise adding a half before truncation rounds to the nearest cell: 11.4
  // gives 11 and 11.5 gives 12.
  if (!m_lab_mgr || !m_lab_mgr->get_lab_location(lab, &fx, &fy)) return;
  *x = static_cast<int>(fx + 0.5f);
  *y = static_cast<int>(fy + 0.5f);
}

bool PHOPT_DESIGN::has_lutram(int lab) const {
  if (!m_lab_mgr) return false;
  std::vector<CDB_ATOM_NODE*> slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  for (const CDB_ATOM_NODE* a : slots)
    if (a && a->is_lutram()) return true;
  return false;
}

void PHOPT_DESIGN::mark_ale_dirty(const std::pair<int, int>& lab_ale) {
  // The mark is passed on in the post-quench strategy alone; in other strategies the call does
  // nothing. The pair holds the LAB first and the ALE second.
  if (m_strategy == PHOPT_STRATEGY_POST_QUENCH && m_lab_mgr) m_lab_mgr->mark_ale_dirty(lab_ale.first, lab_ale.second);
}

CDB_ATOM_NODE* PHOPT_DESIGN::get_partner_lut(const CDB_ATOM_NODE* atom) const {
  if (!atom->is_lcell_comb()) return nullptr;
  int ale = -1, frag = -1;
  const int lab = GetAtomClusterID(atom, &ale, &frag);
  if (lab < 0 || ale < 0) return nullptr;
  // LUTs sit at the first fragment of each half of an ALE. With 6 fragments the half is 3, so
  // fragment 0 pairs with 3 and 3 with 0; a LUT reported at another fragment has no partner.
  const int h = m_lab_mgr->frag_per_ale() / 2;
  if (frag != 0 && frag != h) return nullptr;
  return slot_atom(m_lab_mgr, lab, ale, frag == 0 ? h : 0);
}

CDB_ATOM_NODE* PHOPT_DESIGN::get_partner_ff(const CDB_ATOM_NODE* atom) const {
  if (!atom->is_ff()) return nullptr;
  int ale = -1, frag = -1;
  const int lab = GetAtomClusterID(atom, &ale, &frag);
  if (lab < 0 || ale < 0) return nullptr;
  const int h = m_lab_mgr->frag_per_ale() / 2;
  // Position within the half, 0 being the LUT position. For fragment 5 of 6 this is 5 % 3 = 2, the
  // half starts at 5 - 2 = 3, and the partner is 3 + 1 = 4.
  const int in_half = frag % h;
  // A negative fragment leaves a remainder that need not be 0, so it is rejected by its own test.
  if (frag < 0 || in_half == 0) return nullptr;
  // The two register positions of a half pair with each other: 1 with 2, 4 with 5.
  const int partner = frag - in_half + (in_half == 1 ? 2 : 1);
  return slot_atom(m_lab_mgr, lab, ale, partner);
}

// Unlike get_partner_lut this takes a register as well as a LUT: it looks at the LUT position of
// the half the atom is not in.
CDB_ATOM_NODE* PHOPT_DESIGN::get_other_lut(const CDB_ATOM_NODE* atom) const {
  int ale = -1, frag = -1;
  const int lab = GetAtomClusterID(atom, &ale, &frag);
  if (lab < 0 || ale < 0 || frag < 0) return nullptr;
  const int fpa = m_lab_mgr->frag_per_ale();
  const int h = fpa / 2;
  // Step back to the start of the atom's half, move on by one half and wrap within the ALE. With 6
  // fragments, 4 goes to 3, then 6, then 0, while 2 goes to 0 and then 3.
  return slot_atom(m_lab_mgr, lab, ale, ((frag - frag % h) + h) % fpa);
}

void PHOPT_DESIGN::get_ff_ale_frags(const CDB_ATOM_OTERM* lut_out, int lut_frag, int* ff1, int* ff2) const {
  PHOPT_ASSERT((lut_frag == 0) || (lut_frag == 3));
  // Outside the two families tested here a LUT has both register positions of its half: 1 and 2
  // for fragment 0, 4 and 5 for fragment 3.
  const int family = get_internal_family_enum();
  if (family != 25 && family != 45) {
    *ff1 = lut_frag + 1;
    if (ff2) *ff2 = lut_frag + 2;
    return;
  }
  const CDB_ATOM_NODE* lut = lut_out->get_my_node();
  PHOPT_ASSERT(lut->is_lcell_comb());
  // In these families one position serves each LUT output. With fewer than 6 connected data ports
  // a sum output takes the first register of the half and other outputs the second, so fragment 3
  // gives 4 or 5. With 6 or more, the position is 4 whichever half the LUT was given in.
  if (num_connected_data_ports(lut) < 6)
    *ff1 = lut_out->is_used_as(DB_SUM_OUT) ? lut_frag + 1 : lut_frag + 2;
  else
    *ff1 = 4;
  // With a single position available the second output repeats the first, so callers trying both
  // must expect a duplicate.
  if (ff2) *ff2 = *ff1;
}

void PHOPT_DESIGN::get_ff_lab_slots(const CDB_ATOM_OTERM* lut_out, int lut_slot, int* ff1, int* ff2) const {
  // Without a LAB manager there are no LAB slots.
  if (!m_lab_mgr) {
    *ff1 = -1;
    if (ff2) *ff2 = -1;
    return;
  }
  const int frag_per_ale = m_lab_mgr->frag_per_ale();
  // The range is checked before any arithmetic, since a slot outside the LAB would yield plausible
  // register slots of some other ALE.
  if (!((lut_slot >= 0) && (lut_slot < (int)m_lab_mgr->num_bles_per_lab())))
    PHOPT_INTERNAL_ERROR("(lut_slot >= 0) && (lut_slot < (int)m_lab_mgr->num_bles_per_lab())");
  PHOPT_ASSERT((lut_slot % (frag_per_ale / 2)) == 0);
  // First slot of the ALE. With 6 fragments, slot 15 has base 12 and fragment 3; a family with two
  // positions per half then gives register slots 12 + 4 = 16 and 12 + 5 = 17.
  const int base = (lut_slot / frag_per_ale) * frag_per_ale;
  int f1 = -1, f2 = -1;
  // The second fragment is requested just when the caller wants it, as f2 would otherwise stay -1.
  get_ff_ale_frags(lut_out, lut_slot % frag_per_ale, &f1, ff2 ? &f2 : nullptr);
  *ff1 = base + f1;
  if (ff2) *ff2 = base + f2;
}

// The result is 0 or 1, not a running count. A missing register or LUT gives 0, but atoms of the
// wrong type fail the assertion.
int PHOPT_DESIGN::numLutFFDedicatedConnections(const LBLK_LAB& lab, const CDB_ATOM_NODE* flop, const CDB_ATOM_NODE* lut) {
  if (!flop || !lut) return 0;
  PHOPT_ASSERT(flop->is_ff() && lut->is_lcell_comb());
  for (int i = 0; i < lab.get_num_ales(); ++i) {
    for (const CDB_ATOM_ITERM* t : lab.get_ale(i).get_dedicated_connections()) {
      // The first dedicated connection that ends at the register decides. If another atom drives
      // it the answer is 0 at once, and later connections are not looked at.
      if (t->get_my_node() != flop) continue;
      const CDB_ATOM_OTERM* src = t->get_source();
      return src && src->get_my_node() == lut ? 1 : 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- locations

namespace {
bool atom_location(const DYGR_PLACE_INFO* place_info, const CDB_ATOM_NODE* atom, int* x, int* y) {
  if (!atom) return false;
  // The atom's own placement coordinates take precedence; its location index is the fallback and
  // needs place information to be turned into a cell.
  if (atom->get_eplace_location(x, y)) return true;
  const unsigned gid = atom->get_location_index();
  if (gid == DEV_ILLEGAL_GLOBAL_ID || !place_info) return false;
  const DYGR_PLACE_BLOCK block = place_info->get_place_block(gid);
  // A negative block coordinate means the id has no usable cell, so the block is not copied to the
  // outputs.
  if (block.x < 0 || block.y < 0) return false;
  *x = block.x;
  *y = block.y;
  return true;
}
}  // namespace

bool PHOPT_DESIGN::get_iterm_location(const CDB_ATOM_ITERM* iterm, int* x, int* y) const {
  float fx = 0, fy = 0;
  // The facade knows the position of the single terminal; the atom's location stands in when there
  // is no facade or it has no answer. Facade values are truncated here, not rounded as in
  // get_lab_location, so 11.7 becomes 11.
  if (m_placer_facade && m_placer_facade->get_iterm_location(iterm, &fx, &fy)) {
    *x = static_cast<int>(fx);
    *y = static_cast<int>(fy);
    return true;
  }
  return atom_location(m_place_info, iterm->get_my_node(), x, y);
}

bool PHOPT_DESIGN::get_oterm_location(const CDB_ATOM_OTERM* oterm, int* x, int* y) const {
  float fx = 0, fy = 0;
  if (m_placer_facade && m_placer_facade->get_oterm_location(oterm, &fx, &fy)) {
    *x = static_cast<int>(fx);
    *y = static_cast<int>(fy);
    return true;
  }
  return atom_location(m_place_info, oterm->get_my_node(), x, y);
}

bool PHOPT_DESIGN::GetPeripheryItermLocation(const CDB_ATOM_ITERM* iterm, float* x, float* y) const {
  // The flag is tested in place of the pointer, so it may be true only while m_placer_facade is
  // set. There is no fallback to the atom's location, and the coordinates stay unrounded.
  return m_has_placer_facade && m_placer_facade->get_iterm_location(iterm, x, y);
}

bool PHOPT_DESIGN::GetPeripheryOtermLocation(const CDB_ATOM_OTERM* oterm, float* x, float* y) const {
  return m_has_placer_facade && m_placer_facade->get_oterm_location(oterm, x, y);
}

void PHOPT_DESIGN::MapGidToLocation(unsigned gid, int* x, int* y) const {
  *x = *y = -1;
  // The illegal id is compared as passed in, before the route bit is cleared. In this case and
  // without place information the location stays -1, -1.
  if (gid == DEV_ILLEGAL_GLOBAL_ID || !m_place_info) return;
  const DYGR_PLACE_BLOCK block = m_place_info->get_place_block(gid & ~DYGR_ROUTE_GID_BIT);
  *x = block.x;
  *y = block.y;
}

// ---------------------------------------------------------------- constraints, partitions, boundary ports

bool PHOPT_DESIGN::get_atom_location_constraint(const CDB_ATOM_NODE* atom, int* xmin, int* ymin, int* xmax,
                                                int* ymax) const {
  *xmin = *ymin = *xmax = *ymax = -1;
  // A missing fitter design is treated like an atom without a constraint. The outputs are already
  // -1 by then, so they are defined on each failing path.
  const FMAIN_LOCATION_CONSTRAINT* c = m_fitcc_design ? m_fitcc_design->get_atom_location_constraint(atom->get_id()) : nullptr;
  if (!c) return false;
  const FMAIN_LOCKED_CONSTRAINT& locked = c->get_locked_constraint();
  // A locked box wins over a floating constraint when an atom has both.
  if (locked.has_constraint()) {
    *xmin = locked.get_xmin();
    *ymin = locked.get_ymin();
    *xmax = locked.get_xmax();
    *ymax = locked.get_ymax();
    return true;
  }
  const FMAIN_FLOATING_CONSTRAINT& floating = c->get_floating_constraint();
  if (!floating.has_constraint()) return false;
  const FMAIN_DERVO_REGION_LIST* regions = m_fitcc_env->get_dervo_region_list();
  const int id = floating.get_fencel_id();
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  // A region gives a box only if it exists, has a fixed position and both corners are known. The
  // corners go into locals so that an origin without a second corner leaves the outputs at -1.
  if (!regions->has_region(id) || regions->is_floating(id) || !regions->get_origin(id, &x0, &y0) ||
      !regions->get_second_corner(id, &x1, &y1))
    return false;
  *xmin = x0;
  *ymin = y0;
  *xmax = x1;
  *ymax = y1;
  return true;
}

int PHOPT_DESIGN::get_fencel_id(const CDB_ATOM_NODE* atom) const {
  const FMAIN_LOCATION_CONSTRAINT* c = m_fitcc_design ? m_fitcc_design->get_atom_location_constraint(atom->get_id()) : nullptr;
  // The id is returned without looking at the region, so it can be valid where
  // get_atom_location_constraint finds no box. A locked constraint on the same atom is not
  // considered.
  if (!c || !c->get_floating_constraint().has_constraint()) return -1;
  return c->get_floating_constraint().get_fencel_id();
}

int PHOPT_DESIGN::get_partition_id(const CDB_ATOM_NODE* atom) const {
  // The environment must be set, as it is not tested; the port manager is optional, and without it
  // the partition is -1.
  const FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager();
  return bpm ? bpm->get_partition_id(atom->get_id()) : -1;
}

void PHOPT_DESIGN::set_partition_id(const CDB_ATOM_NODE* atom, int partition) {
  // Without a port manager the value is dropped silently, and get_partition_id goes on returning
  // -1.
  if (FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager()) bpm->set_partition_id(atom->get_id(), partition);
}

int PHOPT_DESIGN::get_boundary_port_id(const CDB_ATOM_ITERM* iterm) const {
  const FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager();
  return bpm ? bpm->get_boundary_port_id(iterm) : -1;
}

int PHOPT_DESIGN::get_boundary_port_id(const CDB_ATOM_OTERM* oterm) const {
  const FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager();
  return bpm ? bpm->get_boundary_port_id(oterm) : -1;
}

void PHOPT_DESIGN::check_bp_info() {
  if (FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager()) bpm->check_bp_info(0);
}

void PHOPT_DESIGN::set_boundary_port_id(const CDB_ATOM_ITERM* iterm, int id) {
  if (FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager()) bpm->set_boundary_port_id(iterm, id);
}

void PHOPT_DESIGN::set_boundary_port_id(const CDB_ATOM_OTERM* oterm, int id) {
  if (FITCC_BOUNDARY_PORT_MANAGER* bpm = m_fitcc_env->get_boundary_port_manager()) bpm->set_boundary_port_id(oterm, id);
}

// ---------------------------------------------------------------- user assignments

int PHOPT_DESIGN::get_max_fanout(const CDB_ATOM_OTERM* oterm, bool use_atom) const {
  // Both names currently refer to the same instance, because output_instance returns that of the
  // atom. The lookups below still go from output to atom, an order that matters once outputs have
  // names of their own.
  const HDB_INSTANCE_NAME& out_inst = output_instance(oterm);
  const HDB_INSTANCE_NAME& atom_inst = oterm->get_my_node()->get_instance_name();
  // The ignore option is read first because it overrides any maximum. Its 0 is the same value as
  // "no maximum assigned", and callers treat both as no limit.
  if (const auto* off = option(out_inst, PHOPT_OPTION_IGNORE_MAX_FANOUT); off && off->get_bool_value()) return 0;
  if (use_atom) {
    if (const auto* off = option(atom_inst, PHOPT_OPTION_IGNORE_MAX_FANOUT); off && off->get_bool_value()) return 0;
    if (const auto* m = option(out_inst, PHOPT_OPTION_MAX_FANOUT)) return static_cast<int>(m->get_int_value());
    const auto* m = option(atom_inst, PHOPT_OPTION_MAX_FANOUT);
    return m ? static_cast<int>(m->get_int_value()) : 0;
  }
  const auto* m = option(out_inst, PHOPT_OPTION_MAX_FANOUT);
  return m ? static_cast<int>(m->get_int_value()) : 0;
}

// The fanout rule is tried first, and when it asks for copies the register duplicate assignment is
// not consulted. The reason is written only along with a nonzero result, so the caller should pass
// an empty string.
int PHOPT_DESIGN::get_num_user_duplicates_to_create(const CDB_ATOM_OTERM* oterm, bool use_max_fanout,
                                                    std::string* reason) const {
  if (use_max_fanout) {
    // A maximum fanout of 0 or below sets no rule (a negative one would ask for a negative count).
    const int m = get_max_fanout(oterm, true);
    if (m > 0) {
      std::set<const CDB_ATOM_NODE*> nodes;
      // The set counts load atoms, not inputs: an atom reading the output on three inputs counts
      // once.
      for (const CDB_ATOM_ITERM* load : oterm->get_raw_fanout()) nodes.insert(load->get_my_node());
      const int n = static_cast<int>(nodes.size());
      // A fanout equal to the maximum is within the rule and falls through to the register
      // assignment.
      if (n > m) {
        if (reason)
          *reason = msg_format("%s %s (%d)", RDB_DUP_REASON_USER_ASSIGNMENT,
                               acf_get_variable_ui_name_string(PHOPT_OPTION_MAX_FANOUT), m);
        // Division rounded up: 10 load atoms with a maximum of 4 give (10 + 3) / 4 = 3.
        return (n + m - 1) / m;
      }
    }
  }
  const CDB_ATOM_NODE* atom = oterm->get_my_node();
  // The explicit duplicate count applies to registers; other atoms can get a count from the fanout
  // rule above alone.
  if (!atom->is_ff()) return 0;
  const HDB_DERIVED_OPTION* dup = option(output_instance(oterm), PHOPT_OPTION_DUPLICATE_REGISTER);
  if (!dup) dup = option(atom->get_instance_name(), PHOPT_OPTION_DUPLICATE_REGISTER);
  const int count = dup ? static_cast<int>(dup->get_int_value()) : 0;
  if (count != 0 && reason)
    *reason = msg_format("%s %s (%d)", RDB_DUP_REASON_USER_ASSIGNMENT,
                         acf_get_variable_ui_name_string(PHOPT_OPTION_DUPLICATE_REGISTER), count);
  return count;
}

// Host assignment flag bit of assignments the optimiser made.
constexpr int HDB_ASSIGNMENT_FLAG_PHOPT = 5;

void PHOPT_DESIGN::phopt_attach_hdb_string_assignment_to_iname(const HDB_INSTANCE_NAME* instance, int section,
                                                              int variable, const std::string& value) const {
  const std::string path = instance->get_short_hpath();
  HDB_STRING_ASSIGNMENT* asgn = HDB_ASSIGNMENTS::add(section, variable, value, path);
  // The assertion must precede the flag update, which dereferences the new assignment.
  PHOPT_ASSERT(asgn != NULL);
  // The bit is or-ed in so that flags set by the host when adding the assignment survive.
  asgn->flags |= 1 << HDB_ASSIGNMENT_FLAG_PHOPT;
  phopt_msg_debug(3, "Added string assignment on %s", path.c_str());
}

// ---------------------------------------------------------------- route preservation

void PHOPT_DESIGN::veto_route_preservation(const CDB_ATOM_NODE* atom) const {
  // Outside a place-fixup recompile there are no routes to veto here, so the call is a no-op.
  if (!m_recompile_place_fixup) return;
  const unsigned loc = atom->get_location_index();
  if (loc != DEV_ILLEGAL_GLOBAL_ID && RAPID_RECOMPILE_OP::is_candidate_for_routing_preservation(loc))
    RAPID_RECOMPILE_OP::set_veto_routing_preservation(loc);
}

void PHOPT_DESIGN::veto_fanin_route_preservation(const CDB_ATOM_NODE* atom) const {
  if (!m_recompile_place_fixup) return;
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    const CDB_ATOM_OTERM* src = i->get_source();
    if (!src) continue;
    const CDB_ATOM_NODE* driver = src->get_my_node();
    // The id test is not redundant: lab_is_modifiable is true for an atom in no LAB, and such a
    // driver must not be vetoed here.
    const bool in_modifiable_lab = GetAtomClusterID(driver, nullptr, nullptr) >= 0 && lab_is_modifiable(driver);
    if ((driver->is_ff() || driver->is_lcell_comb()) && in_modifiable_lab) veto_route_preservation(driver);
  }
}
