/*
 * Looks for slots in a LAB for a LUT, a flip-flop or a pair of them, on slot vectors indexed by
 * ALE * 6 + offset, where offsets 0 and 3 hold LUTs and the rest registers. The slot packing first
 * adds the atoms with all others fixed; if that fails, it keeps the LUTs, lets one or two make
 * room, and places the registers again. An attempt shares m_slots, m_lab_id and the failure flags,
 * so it must run between init and cleanup and cannot be nested. Packing into a slot vector leaves
 * its implementation to the caller, while packing a flip-flop near its driver edits the netlist
 * itself, under a change-tree marker.
 */
#include "phopt_packer.h"

#include <algorithm>
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "lblk_lab.h"
#include "lblk_opts.h"
#include "lblk_tx_on_atoms.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_tdb_api.h"

// Copies the current values into a struct, so a packer keeps the settings it was built with when
// those variables change later.
PHOPT_PACKER_SETTINGS PHOPT_PACKER_SETTINGS::load_time() {
  PHOPT_PACKER_SETTINGS s;
  s.allow_carry_repack = s_phopt_packer_allow_carry_repack;
  s.allow_slm_repack = s_phopt_packer_allow_slm_repack;
  s.check_feasible = s_phopt_packer_check_feasible;
  s.a2c_lab_check = s_phopt_packer_a2c_lab_check;
  s.pr_lab_check = s_phopt_packer_pr_lab_check;
  s.use_repack = s_phopt_packer_use_repack;
  return s;
}

PHOPT_PACKER::PHOPT_PACKER() : PHOPT_PACKER(PHOPT_PACKER_SETTINGS::load_time()) {}

// The settings are copied, so the override for placement fixup below does not reach the caller's
// struct. The design singleton must exist before a packer is built.
PHOPT_PACKER::PHOPT_PACKER(const PHOPT_PACKER_SETTINGS& settings) : m_settings(settings) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_ASSERT(design != nullptr);
  m_tdb_api = design->get_tdb_api();
  m_lab_mgr = design->get_lab_mgr();
  m_max_lut_inputs = design->get_lut_max_data_ports();
  if (design->is_recompile_place_fixup()) m_settings.use_repack = 0;
  // Without a LAB manager (post-route) there is no LAB geometry: the size checks below refuse.
  if (m_lab_mgr) {
    m_bles_per_lab = m_lab_mgr->num_bles_per_lab();
    m_ales_per_lab = m_lab_mgr->num_ales_per_lab();
    m_frag_per_ale = m_lab_mgr->frag_per_ale();
  }
  // Without a LAB manager these tests apply to the members' initial values, so they must hold then
  // too. The slot arithmetic below depends on them.
  PHOPT_ASSERT(m_bles_per_lab == 60);
  PHOPT_ASSERT(m_ales_per_lab == 10);
  PHOPT_ASSERT(m_frag_per_ale == 6);
  // 6 / 2 = 3: one half ALE is a LUT position followed by two register positions, such as slots
  // 12, 13 and 14.
  m_half_ale_size = m_frag_per_ale / 2;
}

// ---------------------------------------------------------------- state

void PHOPT_PACKER::init(int lab) {
  // Each attempt must start from the state that cleanup leaves. A return between init and cleanup
  // would trip these asserts on the next attempt.
  PHOPT_ASSERT(m_slot == 0);
  PHOPT_ASSERT(m_lab_id == -1);
  PHOPT_ASSERT(m_fail == false);
  PHOPT_ASSERT(m_too_many_lab_lines == false);
  PHOPT_ASSERT(m_slots.empty());
  PHOPT_ASSERT(m_remaining.empty());
  m_lab_id = lab;
  m_slots.assign(static_cast<size_t>(m_bles_per_lab), nullptr);
}

// Also clears the lab-line flag and the slots, so results must be copied out before this call, as
// add_one_atom does.
void PHOPT_PACKER::cleanup() {
  m_fail = false;
  m_too_many_lab_lines = false;
  m_slots.clear();
  m_remaining.clear();
  m_lab_id = -1;
  m_slot = 0;
}

// A slot out of range only marks the attempt as failed, but an occupied one is an internal error.
// Code that replaces an atom must therefore empty its slot first.
void PHOPT_PACKER::assign_slot(CDB_ATOM_NODE* atom, int slot, int remaining_index) {
  if (slot < 0 || slot >= m_bles_per_lab) {
    m_fail = true;
    return;
  }
  if (m_slots[static_cast<size_t>(slot)]) PHOPT_INTERNAL_ERROR("m_slots[slot] == 0");
  m_slots[static_cast<size_t>(slot)] = atom;
  // An index of -1 means that the atom does not come from m_remaining.
  if (remaining_index != -1 && !m_remaining.empty() && remaining_index < static_cast<int>(m_remaining.size()))
    m_remaining[static_cast<size_t>(remaining_index)] = nullptr;
}

// Gives the other LUT position of the same ALE: 12 gives 15 and 15 gives 12. A register slot such
// as 13 has no sibling and trips the assert.
int PHOPT_PACKER::get_sibling_lut_slot(int slot) const {
  int sibling_slot = -1;
  if (slot >= 0) {
    const int frag = slot % m_frag_per_ale;
    if (frag == 0) sibling_slot = slot + m_half_ale_size;
    if (frag == m_half_ale_size) sibling_slot = slot - m_half_ale_size;
  }
  PHOPT_ASSERT(sibling_slot != -1);
  return sibling_slot;
}

// ---------------------------------------------------------------- atom tests

CDB_ATOM_NODE* PHOPT_PACKER::flop_get_paired_lut(CDB_ATOM_NODE* ff) const {
  // A pair exists only when the flip-flop's data input is the sole load of a LUT output. With a
  // second load on that output the result is null.
  PHOPT_ASSERT(ff->is_ff());
  const CDB_ATOM_ITERM* d = ff->get_input_term_by_type(DB_FF_DATA);
  const CDB_ATOM_OTERM* src = d ? d->get_source() : nullptr;
  if (!src || src->get_fanout_count() > 1) return nullptr;
  CDB_ATOM_NODE* lut = src->get_my_node();
  return lut->is_lcell_comb() ? lut : nullptr;
}

bool PHOPT_PACKER::check_half_ale(CDB_ATOM_NODE* a1, CDB_ATOM_NODE* a2, CDB_ATOM_NODE** lut, CDB_ATOM_NODE** ff,
                                  bool* paired) const {
  *lut = *ff = nullptr;
  *paired = false;
  // A second atom must be a LUT, and the first, if present, is then its flip-flop. The two count
  // as paired only if this LUT feeds nothing but that flip-flop; otherwise they may be placed
  // apart.
  if (a2) {
    CDB_ATOM_NODE* atom2 = a2;
    PHOPT_ASSERT(atom2->is_lcell_comb());
    *lut = a2;
    *ff = a1;
    *paired = a1 && a2 == flop_get_paired_lut(a1);
  } else if (a1 && a1->is_lcell_comb()) {
    *lut = a1;
  } else if (a1 && a1->is_ff()) {
    *ff = a1;
  }
  return *lut || *ff;
}

// Steps by half ALEs, so only atoms at LUT positions are tested, unlike has_a2c_atom, which looks
// at every slot.
bool PHOPT_PACKER::has_pr_created_atom(const SLOTS& atoms) const {
  for (size_t s = 0; s < atoms.size(); s += static_cast<size_t>(m_half_ale_size))
    if (atoms[s] && PHOPT_DESIGN::is_pr_created_atom(atoms[s])) return true;
  return false;
}

bool PHOPT_PACKER::has_a2c_atom(const SLOTS& atoms) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  for (const CDB_ATOM_NODE* a : atoms)
    if (a && design->has_a2c_port_map(a)) return true;
  return false;
}

// Tests just the first slot of each ALE, so the vector must cover the whole LAB.
bool PHOPT_PACKER::has_slm(const SLOTS& atoms) const {
  PHOPT_ASSERT((int)atoms.size() == m_bles_per_lab);
  for (int ale = 0; ale < m_ales_per_lab; ++ale) {
    const CDB_ATOM_NODE* a = atoms[static_cast<size_t>(ale * m_frag_per_ale)];
    if (a && m_lab_mgr->lut_is_slm(a)) return true;
  }
  return false;
}

// Without a timing API the answer is false, so the repack is not refused on this ground.
bool PHOPT_PACKER::has_clock_path(const CDB_ATOM_NODE* atom) const { return m_tdb_api && m_tdb_api->any_oterm_is_clock(atom); }

// ---------------------------------------------------------------- checker calls

void PHOPT_PACKER::fill_options(LBLK_OPTS* opts) const {
  *opts = LBLK_OPTS();
  opts->m_mode = 2;
  m_lab_mgr->fill_lab_check_options(opts);
}

// The vector index is handed over as the slot number, so the vector must be in slot order with
// nulls for free slots.
void PHOPT_PACKER::add_fixed(LBLK_TX_ON_ATOMS& tx, const SLOTS& atoms) {
  for (size_t s = 0; s < atoms.size(); ++s)
    if (atoms[s]) tx.add_fixed(static_cast<int>(s), atoms[s]);
}

// An early filter: present atoms are fixed and new ones unplaced in a local model, so m_slots is
// not touched. Setting 0 skips the test and answers true.
bool PHOPT_PACKER::check_feasible(const SLOTS& atoms, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) const {
  if (m_settings.check_feasible == 0) return true;
  LBLK_TX_ON_ATOMS tx;
  add_fixed(tx, atoms);
  if (a) tx.add_unplaced(a);
  if (b) tx.add_unplaced(b);
  LBLK_OPTS opts;
  fill_options(&opts);
  // Must follow fill_options, which resets the options and puts 2 here.
  opts.m_mode = 4;
  LBLK_LAB model;
  return model.check_only(tx, opts);
}

// Checks m_slots as a complete placement. A lab-line failure also sets m_fail, so later calls in
// the same attempt return false without running the checker.
bool PHOPT_PACKER::check_legal() {
  if (m_fail) return false;
  LBLK_TX_ON_ATOMS tx;
  add_fixed(tx, m_slots);
  LBLK_LAB model;
  if (PHOPT_DESIGN::Get()->apply_tx_to_lab(model, tx, m_lab_id)) return true;
  if (model.has_reason(LBLK_REASON_LAB_LINES)) {
    m_too_many_lab_lines = true;
    m_fail = true;
  }
  return false;
}

// Tries one slot and leaves m_slots unchanged on failure. The refusals look at the ALE around the
// slot: for slot 16 the base is 12, so slots 12 and 15 are tested for PR atoms and 12 to 17 for
// a2c atoms.
bool PHOPT_PACKER::try_slot(CDB_ATOM_NODE* atom, int slot, int remaining_index) {
  if (slot < 0 || slot >= m_bles_per_lab) return false;
  const int base = (slot / m_frag_per_ale) * m_frag_per_ale;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // With setting 1 the ALE test is skipped, and pack3 refuses the whole LAB instead.
  if (m_settings.pr_lab_check != 1)
    for (int s : {base, base + m_half_ale_size})
      if (m_slots[static_cast<size_t>(s)] && PHOPT_DESIGN::is_pr_created_atom(m_slots[static_cast<size_t>(s)])) return false;
  if (m_settings.a2c_lab_check != 1)
    for (int s = base; s < base + m_frag_per_ale; ++s)
      if (m_slots[static_cast<size_t>(s)] && design->has_a2c_port_map(m_slots[static_cast<size_t>(s)])) return false;
  if (m_slots[static_cast<size_t>(slot)]) return false;
  // The checker reads m_slots, so the atom is put in for the test. It must come out again before
  // assign_slot, which raises an error on an occupied slot.
  m_slots[static_cast<size_t>(slot)] = atom;
  const bool legal = check_legal();
  m_slots[static_cast<size_t>(slot)] = nullptr;
  if (!legal) return false;
  assign_slot(atom, slot, remaining_index);
  return true;
}

bool PHOPT_PACKER::add_one_lut_ff_core(const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff,
                                       const SLOTS* floating, int lab, bool as_half_ale, bool ff_second,
                                       bool need_dedicated) {
  // The transaction is built before m_slots changes: `atoms` may be m_slots itself.
  LBLK_TX_ON_ATOMS tx;
  add_fixed(tx, atoms);
  // A half ALE keeps LUT and flip-flop together, with ff_second choosing between the two register
  // places. Otherwise the checker may place them independently.
  if (as_half_ale) {
    tx.add_half_ale(lut, ff_second ? nullptr : ff, ff_second ? ff : nullptr);
  } else {
    if (lut) tx.add_unplaced(lut);
    if (ff) tx.add_unplaced(ff);
  }
  if (floating)
    for (CDB_ATOM_NODE* a : *floating)
      if (a) tx.add_unplaced(a);
  LBLK_OPTS opts;
  fill_options(&opts);
  opts.m_prefer_dedicated = true;
  LBLK_LAB model;
  if (!model.apply(tx, opts)) {
    // Only the flag for the caller is set, not m_fail, so further tries in this attempt still run.
    if (model.has_reason(LBLK_REASON_LAB_LINES)) m_too_many_lab_lines = true;
    return false;
  }
  if (need_dedicated && PHOPT_DESIGN::numLutFFDedicatedConnections(model, ff, lut) == 0) return false;
  // With lab -1 only the model is checked: no slot is written and the LAB-specific check is left
  // out.
  if (lab == -1) return true;
  if (!m_lab_mgr->lchip_check(lab, model)) return false;
  // Without a floating list only the new atoms are written, so m_slots must already hold the fixed
  // ones.
  if (!floating) {
    for (CDB_ATOM_NODE* a : {lut, ff})
      if (a) assign_slot(a, model.get_slot_of(a), -1);
    return true;
  }
  // With floating atoms the whole model is read back. Each slot is emptied first because the fixed
  // atoms are already in m_slots and assign_slot refuses occupied slots.
  for (int s = 0; s < m_bles_per_lab; ++s) {
    CDB_ATOM_NODE* a = model.get_atom(s);
    if (!a) continue;
    m_slots[static_cast<size_t>(s)] = nullptr;
    assign_slot(a, s, -1);
  }
  return true;
}

// ---------------------------------------------------------------- direct addition

bool PHOPT_PACKER::pack_lut_ff_pair(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff,
                                    bool allow_split) {
  // Goes from the strictest form to the loosest: second register place with a dedicated
  // connection, then first place without that demand, then apart if allow_split is set. Both
  // add_one_atom and pack_lab_flops pass false, so a pair that fits no half ALE fails there.
  PHOPT_ASSERT(lut && ff && lut->is_lcell_comb() && ff->is_ff());
  if (add_one_lut_ff_core(atoms, lut, ff, nullptr, lab, true, true, true)) return true;
  if (add_one_lut_ff_core(atoms, lut, ff, nullptr, lab, true, false, false)) return true;
  return allow_split && add_one_lut_ff_core(atoms, lut, ff, nullptr, lab, false, false, false);
}

bool PHOPT_PACKER::add_one_atom(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff, SLOTS* out_slots,
                                bool paired, bool* too_many) {
  // The present atoms are copied in because the core writes only the new ones. On failure
  // out_slots stays as it was, while too_many is still reported.
  init(lab);
  for (size_t s = 0; s < atoms.size() && s < m_slots.size(); ++s) m_slots[s] = atoms[s];
  const bool ok = paired ? pack_lut_ff_pair(lab, atoms, lut, ff, false)
                         : add_one_lut_ff_core(atoms, lut, ff, nullptr, lab, false, false, false);
  if (ok && out_slots) *out_slots = m_slots;
  if (too_many) *too_many = m_too_many_lab_lines;
  cleanup();
  return ok;
}

// ---------------------------------------------------------------- repack

bool PHOPT_PACKER::pack_atom_sanity_check(const SLOTS& atoms, CDB_ATOM_NODE* lut) const {
  // A repack may shift atoms that were already in the LAB, so a single atom that must stay put
  // rules it out for the whole LAB.
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (m_settings.use_repack == 0) return false;
  if (m_settings.allow_carry_repack == 0)
    for (const CDB_ATOM_NODE* a : atoms)
      if (a && PHOPT_DESIGN::is_in_arithmetic_mode(a)) return false;
  for (const CDB_ATOM_NODE* a : atoms)
    if (a && has_clock_path(a)) return false;
  for (CDB_ATOM_NODE* a : atoms)
    if (a && !design->ok_move(a, true, true)) return false;
  if (has_pr_created_atom(atoms)) return false;
  if (has_a2c_atom(atoms)) return false;
  if (m_settings.allow_slm_repack == 0 && has_slm(atoms)) return false;
  // The register repack needs a LUT at every occupied LUT position (a LUT-RAM is none).
  for (size_t s = 0; s < atoms.size(); s += static_cast<size_t>(m_half_ale_size))
    if (atoms[s] && !atoms[s]->is_lcell_comb()) return false;
  // A null LUT means that only a flip-flop is being added, which needs no further test.
  if (!lut) return true;
  const int family = design->get_internal_family_enum();
  if (family == 25 || family == 45) return lut->get_output_term_by_type(DB_COMB_OUT) != nullptr;
  return true;
}

bool PHOPT_PACKER::pack_one_atom(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff,
                                 SLOTS* out_slots) {
  if (!pack_atom_sanity_check(atoms, lut)) return false;
  // The old slots are recorded before the registers are taken out, so that pack_lab_flops can put
  // unaffected registers back where they were.
  std::map<CDB_ATOM_NODE*, int> start;
  for (size_t s = 0; s < atoms.size(); ++s)
    if (atoms[s]) start[atoms[s]] = static_cast<int>(s);
  init(lab);
  // Only LUT positions are carried over. All registers lose their slots, which gives the LUT step
  // more freedom.
  for (int s = 0; s < m_bles_per_lab; s += m_half_ale_size)
    if (atoms[static_cast<size_t>(s)]) assign_slot(atoms[static_cast<size_t>(s)], s, -1);
  // When only a flip-flop is added, this step is skipped and pack_ale_lut is asked to move a LUT
  // to make room.
  bool placed = lut && add_one_lut_ff_core(m_slots, lut, nullptr, nullptr, lab, false, false, false);
  if (!placed) placed = pack_ale_lut(lab, lut);
  const bool ok = placed && pack_lab_flops(lab, atoms, ff, start);
  if (ok && out_slots) *out_slots = m_slots;
  cleanup();
  return ok;
}

// Looks for a 5-input LUT with a nearly empty ALE and a second 5-input LUT that shares inputs with
// it. The second gives its slot to the new LUT and is placed again by the checker, which may put
// it beside the first.
bool PHOPT_PACKER::pack_ale_lut(int lab, CDB_ATOM_NODE* lut) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  std::vector<int> list;
  find_lut5_small_sibling(m_slots, list, 0);
  if (list.empty()) return false;
  const int lut_inputs = lut ? design->num_connected_data_ports(lut) : 0;
  // The limit bounds the inputs of the LUT that will be the new one's neighbour: 4 inputs beside
  // at most 4, or 5 beside at most 3, both 8 in total.
  const int limit = !lut ? 4 : (lut_inputs < 5 ? 4 : 3);
  for (int s : list) {
    const int b = find_best_share_lut(m_slots, m_slots[static_cast<size_t>(s)], limit, nullptr);
    if (b == -1) continue;
    CDB_ATOM_NODE* old = m_slots[static_cast<size_t>(b)];
    const int sibling = get_sibling_lut_slot(b);
    CDB_ATOM_NODE* taken = nullptr;
    m_slots[static_cast<size_t>(b)] = lut;
    // A LUT with more than 5 inputs gets the ALE's other LUT position emptied as well, so the
    // neighbour is moved out too.
    if (lut_inputs > 5) {
      taken = m_slots[static_cast<size_t>(sibling)];
      m_slots[static_cast<size_t>(sibling)] = nullptr;
    }
    // The neighbour goes in through the flip-flop parameter though it is a LUT. This works
    // because, without as_half_ale, both atoms are simply added as unplaced.
    if (add_one_lut_ff_core(m_slots, old, taken, nullptr, lab, false, false, false)) return true;
    // A failed try restores both slots, so the next candidate starts from the same LAB.
    m_slots[static_cast<size_t>(b)] = old;
    if (lut_inputs > 5) m_slots[static_cast<size_t>(sibling)] = taken;
  }
  return false;
}

void PHOPT_PACKER::find_lut5_small_sibling(const SLOTS& atoms, std::vector<int>& list, int first_slot) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  list.clear();
  for (int ale = 0; ale < m_ales_per_lab; ++ale) {
    for (int h = 0; h < m_frag_per_ale; h += m_half_ale_size) {
      const int s = ale * m_frag_per_ale + h;
      if (s < first_slot || s >= static_cast<int>(atoms.size())) continue;
      const CDB_ATOM_NODE* a = atoms[static_cast<size_t>(s)];
      // Lists a 5-input LUT whose sibling position is empty or holds a LUT without data inputs.
      // With 5 inputs at slot 12 and nothing at 15, slot 12 is listed.
      if (!a || !a->is_lcell_comb() || design->num_connected_data_ports(a) != 5) continue;
      const CDB_ATOM_NODE* sib = atoms[static_cast<size_t>(get_sibling_lut_slot(s))];
      if (sib && !(sib->is_lcell_comb() && design->num_connected_data_ports(sib) == 0)) continue;
      list.push_back(s);
      break;
    }
  }
}

// Returns the slot of another 5-input LUT that shares enough sources with the given one,
// preferring the smallest neighbour, or -1 if there is none.
int PHOPT_PACKER::find_best_share_lut(const SLOTS& atoms, CDB_ATOM_NODE* lut, int limit,
                                      CDB_ATOM_NODE* excluded) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!lut) return -1;
  const int inputs = design->num_connected_data_ports(lut);
  if (inputs != 4 && inputs != 5) return -1;
  auto data_sources = [this](const CDB_ATOM_NODE* a) {
    std::vector<const CDB_ATOM_OTERM*> out;
    for (int i = 0; i < m_max_lut_inputs; ++i)
      if (const CDB_ATOM_ITERM* t = a->get_input_term_by_type(cdb_lut_data_port(i)))
        if (const CDB_ATOM_OTERM* src = t->get_source()) out.push_back(src);
    return out;
  };
  const std::vector<const CDB_ATOM_OTERM*> mine = data_sources(lut);
  const std::set<const CDB_ATOM_OTERM*> collected(mine.begin(), mine.end());
  // Sharing must bring the two LUTs down to 8 distinct inputs: 5 + 5 - 2 = 8, or 4 + 5 - 1 = 8.
  const int needed = inputs == 5 ? 2 : 1;
  int best = -1;
  int best_size = m_max_lut_inputs;
  for (int s = 0; s < static_cast<int>(atoms.size()); s += m_half_ale_size) {
    CDB_ATOM_NODE* a = atoms[static_cast<size_t>(s)];
    if (!a || a == lut || a == excluded || design->num_connected_data_ports(a) != 5) continue;
    int shared = 0;
    for (const CDB_ATOM_OTERM* src : data_sources(a))
      if (collected.count(src)) ++shared;
    if (shared < needed) continue;
    const CDB_ATOM_NODE* sib = atoms[static_cast<size_t>(get_sibling_lut_slot(s))];
    const int size = sib ? design->num_connected_data_ports(sib) : 0;
    // The strict comparison keeps the lowest slot when neighbours are equally small. An empty
    // sibling counts as 0 and cannot be beaten.
    if (size > limit || size >= best_size) continue;
    best = s;
    best_size = size;
  }
  return best;
}

// Returns the register's old slot only if its half ALE is undisturbed: slot free, same LUT as
// before, and the other register place empty or holding its old register. A newly added flip-flop
// has no old slot and gives -1.
int PHOPT_PACKER::flop_lut_in_orig_location(const SLOTS& atoms, const std::map<CDB_ATOM_NODE*, int>& start,
                                            CDB_ATOM_NODE* ff) const {
  auto it = start.find(ff);
  if (it == start.end()) return -1;
  const int s = it->second;
  if (s < 0 || s >= m_bles_per_lab || m_slots[static_cast<size_t>(s)]) return -1;
  // For slot 16 the LUT position is 15 and the other register place 17; for slot 17 the other
  // place is 16.
  const int h = s - s % m_half_ale_size;
  if (m_slots[static_cast<size_t>(h)] != atoms[static_cast<size_t>(h)]) return -1;
  const int other = s == h + 1 ? h + 2 : h + 1;
  CDB_ATOM_NODE* there = m_slots[static_cast<size_t>(other)];
  if (!there) return s;
  auto there_start = start.find(there);
  const bool unchanged = there == atoms[static_cast<size_t>(other)] && there_start != start.end() &&
                         there_start->second == other;
  return unchanged ? s : -1;
}

bool PHOPT_PACKER::pack_lab_flops(int lab, const SLOTS& atoms, CDB_ATOM_NODE* ff,
                                  const std::map<CDB_ATOM_NODE*, int>& start) {
  SLOTS flops;
  for (CDB_ATOM_NODE* a : atoms)
    if (a && a->is_ff()) flops.push_back(a);
  if (ff) flops.push_back(ff);
  std::set<CDB_ATOM_NODE*> luts;
  for (int s = 0; s < m_bles_per_lab; s += m_half_ale_size)
    if (CDB_ATOM_NODE* atom = m_slots[static_cast<size_t>(s)]) {
      PHOPT_ASSERT(atom->is_lcell_comb());
      luts.insert(atom);
    }
  size_t flop_packed = 0;
  SLOTS aside;
  // Registers paired with a LUT in this LAB go first, since they need a place in that LUT's half
  // ALE. The rest wait in aside.
  for (CDB_ATOM_NODE* reg : flops) {
    CDB_ATOM_NODE* lut = flop_get_paired_lut(reg);
    if (!lut || !luts.count(lut)) {
      aside.push_back(reg);
      continue;
    }
    const int orig = flop_lut_in_orig_location(atoms, start, reg);
    if (orig != -1) {
      assign_slot(reg, orig, -1);
      ++flop_packed;
      continue;
    }
    // The pair is added as unplaced, so the LUT must leave m_slots or it would be given to the
    // checker twice. It may end up in another slot; on failure it returns to this one.
    const auto pos = std::find(m_slots.begin(), m_slots.end(), lut);
    *pos = nullptr;
    if (pack_lut_ff_pair(lab, m_slots, lut, reg, false)) {
      ++flop_packed;
    } else {
      *pos = lut;
      aside.push_back(reg);
    }
  }
  SLOTS float_atoms;
  for (CDB_ATOM_NODE* reg : aside) {
    // The old slot is tested again because placing the pairs may have filled it or moved the LUT
    // of its half ALE.
    const int orig = flop_lut_in_orig_location(atoms, start, reg);
    if (orig != -1) {
      assign_slot(reg, orig, -1);
      ++flop_packed;
    } else {
      float_atoms.push_back(reg);
    }
  }
  PHOPT_ASSERT(flops.size() == flop_packed + float_atoms.size());
  // Runs even when no register is left floating: registers returned to their old slots were not
  // checked one by one, so this call checks the LAB as a whole.
  return add_one_lut_ff_core(m_slots, nullptr, nullptr, &float_atoms, lab, false, false, false);
}

// ---------------------------------------------------------------- entries

bool PHOPT_PACKER::pack3(int lab, const SLOTS& atoms, CDB_ATOM_NODE* a1, CDB_ATOM_NODE* a2, SLOTS* out_slots,
                         bool* too_many) {
  // Set before the early refusals, which do not reach the checker. Later the flag describes the
  // plain addition only; the repack does not change it.
  if (too_many) *too_many = false;
  if (m_settings.pr_lab_check == 1 && has_pr_created_atom(atoms)) return false;
  if (m_settings.a2c_lab_check == 1 && has_a2c_atom(atoms)) return false;
  if (!check_feasible(atoms, a1, a2)) return false;
  CDB_ATOM_NODE* lut = nullptr;
  CDB_ATOM_NODE* ff = nullptr;
  bool paired = false;
  if (!check_half_ale(a1, a2, &lut, &ff, &paired)) return false;
  // The plain addition comes first because it leaves all present atoms in their slots; the repack
  // may move them.
  if (add_one_atom(lab, atoms, lut, ff, out_slots, paired, too_many)) return true;
  return pack_one_atom(lab, atoms, lut, ff, out_slots);
}

bool PHOPT_PACKER::pack_ff_with_driver(CDB_ATOM_OTERM* driver, CDB_ATOM_NODE* ff, CDB_ATOM_NODE* ref) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  CDB_ATOM_NODE* lut = driver ? driver->get_my_node() : nullptr;
  if (!ff || !lut || !lut->is_lcell_comb()) return false;
  int ale = -1, frag = -1;
  const int lab = m_lab_mgr->get_lab(lut, &ale, &frag);
  // The driver must stand at a LUT position of a modifiable LAB, because the slot search starts
  // from its half ALE.
  if (lab < 0 || !m_lab_mgr->is_lab_modifiable(lab) || ale < 0 || frag < 0 || frag % m_half_ale_size != 0) return false;

  // A reference atom without a LAB has no LAB to keep legal.
  const int ref_lab = ref ? m_lab_mgr->get_lab(ref, nullptr, nullptr) : -1;
  // Refuses when the reference atom's LAB still holds another load of the driver besides the
  // flip-flop and the reference atom.
  if (ref_lab >= 0 && ref_lab != lab)
    for (const CDB_ATOM_ITERM* load : driver->get_raw_fanout()) {
      const CDB_ATOM_NODE* a = load->get_my_node();
      if (a != ff && a != ref && m_lab_mgr->get_lab(a, nullptr, nullptr) == ref_lab) return false;
    }

  SLOTS slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  if (!check_feasible(slots, ff, nullptr)) return false;

  init(lab);
  for (size_t s = 0; s < slots.size() && s < m_slots.size(); ++s) m_slots[s] = slots[s];
  const int lut_slot = m_frag_per_ale * ale + frag;
  int first = -1, second = -1;
  // The register places suggested for the driver's output are tried first, then the other half
  // ALEs in slot order until one is legal. An unset place of -1 is refused by try_slot.
  design->get_ff_lab_slots(driver, lut_slot, &first, &second);
  int slot = -1;
  if (try_slot(ff, first, -1))
    slot = first;
  else if (second != first && try_slot(ff, second, -1))
    slot = second;
  for (int h = 0; slot == -1 && h < m_bles_per_lab; h += m_half_ale_size) {
    if (h == lut_slot) continue;
    for (int r = h + 1; slot == -1 && r <= h + 2; ++r)
      if (try_slot(ff, r, -1)) slot = r;
  }
  // The search result is already in slot, so the packer state can be released before the netlist
  // is edited.
  cleanup();
  if (slot == -1) return false;

  PHOPT_AMU* amu = PHOPT_AMU::Get();
  PHOPT_ASSERT(amu != nullptr);
  PHOPT_CTREE* tree = amu->ctree();
  // Taken before the first edit, so that going back to it undoes both the slot and the location
  // change.
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  amu->add_atom_to_lab(ff, lab, slot / m_frag_per_ale, slot % m_frag_per_ale);
  // Without a LAB: set_location would make the flip-flop unslotted again.
  amu->set_location(ff, -1, lut->get_eplace_x(), lut->get_eplace_y(), false);
  bool ok = true;
  if (ref_lab >= 0) {
    SLOTS unslotted;
    m_lab_mgr->get_unslotted_atoms(ref_lab, &unslotted);
    // A reference LAB that still has unslotted atoms is not checked here. If it has none and is
    // illegal, the whole move is undone.
    if (unslotted.empty() && !design->check_legal(ref_lab, 0)) {
      tree->goto_marker(marker);
      ok = false;
    }
  }
  // The marker is freed on both paths; on success the edits stay in the netlist.
  tree->free_marker(marker);
  return ok;
}
