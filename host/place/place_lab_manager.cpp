/*
 * Keeps the answer to which atom sits where in two stores that must agree: each LAB's slots and
 * unslotted list, and a flat table indexed by atom id. Atoms enter and leave through
 * add_atom_to_lab and remove_atom_from_lab, which update both stores, write the atom's location
 * index and drop the LAB's cached checker model. get_ale_view builds that model again on demand
 * through check_lab, so a view follows the slots without being patched. Netlist callbacks use the
 * same paths and also drop entries keyed by atom or terminal pointer, which would otherwise
 * outlive their objects.
 */
#include "place_lab_manager.h"

#include <algorithm>
#include <cmath>

#include "dev_device.h"
#include "lblk_cdb_describer.h"
#include "place_route_db.h"

HOST_LAB_MANAGER::HOST_LAB_MANAGER(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {
  if (m_netlist) m_netlist->get_root()->add_listener(this);
}

HOST_LAB_MANAGER::~HOST_LAB_MANAGER() {
  // The pointer is null here when netlist_deleting ran first, so a netlist that died earlier is
  // not touched.
  if (m_netlist) m_netlist->get_root()->remove_listener(this);
}

void HOST_LAB_MANAGER::reserve(size_t labs, size_t atoms) {
  m_labs.reserve(m_labs.size() + labs);
  m_where.reserve(m_where.size() + atoms);
}

// The pointer leads into m_where, so it holds only until where_for next grows that vector. An
// entry with lab -1 counts as absent, since the table also has gaps for ids never placed.
const HOST_LAB_MANAGER::WHERE* HOST_LAB_MANAGER::where_of(const CDB_ATOM_NODE* atom) const {
  const unsigned id = atom->get_id();
  if (id < m_where_base || id - m_where_base >= m_where.size()) return nullptr;
  const WHERE& w = m_where[id - m_where_base];
  return w.lab < 0 ? nullptr : &w;
}

// Makes room at either end of the table as needed. The reference is good until the next call that
// grows the table.
HOST_LAB_MANAGER::WHERE& HOST_LAB_MANAGER::where_for(const CDB_ATOM_NODE* atom) {
  const unsigned id = atom->get_id();
  // The first atom sets the base, so a netlist whose ids start high wastes no space below them.
  if (m_where.empty()) m_where_base = id;
  if (id < m_where_base) {
    // Grow at the front by at least the present size, so that filling in falling id order stays
    // linear.
    const unsigned need = m_where_base - id;
    // Capping at m_where_base keeps the base from passing below zero. With base 100, 10 entries
    // and id 95, need is 5 and grow is min(100, max(5, 10)) = 10, so the base becomes 90 and the
    // atom lands at index 5.
    const unsigned grow = std::min(m_where_base, std::max(need, static_cast<unsigned>(m_where.size())));
    m_where.insert(m_where.begin(), grow, WHERE{});
    m_where_base -= grow;
  }
  const size_t at = id - m_where_base;
  if (at >= m_where.size()) m_where.resize(at + 1);
  return m_where[at];
}

// An atom without a slot must really be in the unslotted list, because the result of find is
// erased unchecked. The table entry is left to the caller, which overwrites or resets it.
void HOST_LAB_MANAGER::leave(const WHERE& w, CDB_ATOM_NODE* atom) {
  LAB& l = m_labs[static_cast<size_t>(w.lab)];
  if (w.slot >= 0)
    l.slots[static_cast<size_t>(w.slot)] = nullptr;
  else
    l.unslotted.erase(std::find(l.unslotted.begin(), l.unslotted.end(), atom));
  invalidate(w.lab);
}

int HOST_LAB_MANAGER::add_lab(int x, int y) {
  LAB l;
  l.x = x, l.y = y;
  m_labs.push_back(l);
  const int id = static_cast<int>(m_labs.size()) - 1;
  // A LAB without a location stays out of the cell index, so fetch_lab_id_at_location cannot
  // return it until set_lab_location gives it a cell.
  if (x >= 0 && y >= 0) m_lab_at_cell[{x, y}] = id;
  return id;
}

// The atoms' location indices are reset first, while the LABs still list them; after the clear
// there would be no way to reach them.
void HOST_LAB_MANAGER::create_lab_database(int n) {
  for (LAB& l : m_labs) {
    for (CDB_ATOM_NODE* a : l.slots)
      if (a) a->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
    for (CDB_ATOM_NODE* a : l.unslotted) a->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
  }
  m_where.clear();
  m_where_base = 0;
  m_labs.clear();
  m_lab_at_cell.clear();
  m_views.clear();
  m_dirty.clear();
  for (int i = 0; i < n; ++i) add_lab(-1, -1);
}

// An atom without a slot yields its LAB but -1 for ale and frag, and an atom in no LAB yields -1
// for all three. Either out pointer may be null.
int HOST_LAB_MANAGER::get_lab(const CDB_ATOM_NODE* atom, int* ale, int* frag) const {
  const WHERE* w = where_of(atom);
  const int slot = w ? w->slot : -1;
  if (ale) *ale = slot < 0 ? -1 : slot / LBLK_FRAGS_PER_ALE;
  if (frag) *frag = slot < 0 ? -1 : slot % LBLK_FRAGS_PER_ALE;
  return w ? w->lab : -1;
}

// The index is legal only with a slot, a located LAB and a current device; in every other case the
// atom gets the illegal id, so no earlier place lingers on it.
void HOST_LAB_MANAGER::update_location_index(CDB_ATOM_NODE* atom, int lab, int slot) const {
  unsigned gid = DEV_ILLEGAL_GLOBAL_ID;
  if (lab >= 0 && slot >= 0 && m_labs[static_cast<size_t>(lab)].x >= 0)
    if (DEV_DEVICE* dev = DMGR_UTILITY::get_current_device())
      gid = dev->get_die_info()->get_place_info()->get_global_id(0, m_labs[static_cast<size_t>(lab)].x,
                                                                  m_labs[static_cast<size_t>(lab)].y, slot);
  atom->set_location_index(gid);
}

void HOST_LAB_MANAGER::invalidate(int lab) { m_views.erase(lab); }

// All refusals come before the atom leaves its present place, so a false return changes nothing. A
// negative ale or frag puts the atom on the unslotted list. Adding it again where it already sits
// works too, since it is taken out first and then put back.
bool HOST_LAB_MANAGER::add_atom_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag) {
  if (!atom || !is_real_lab(lab)) return false;
  const bool slotted = ale >= 0 && frag >= 0;
  const int slot = slotted ? ale * LBLK_FRAGS_PER_ALE + frag : -1;
  // This must precede the slot lookup below, which indexes the array with no check of its own.
  if (slotted && (ale >= LBLK_ALES_PER_LAB || frag >= LBLK_FRAGS_PER_ALE)) return false;
  if (slotted && m_labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(slot)] &&
      m_labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(slot)] != atom)
    return false;
  // One lookup: a new entry, or the atom's present place, which it leaves.
  WHERE& where = where_for(atom);
  // leave does not resize the table, so the reference taken above stays valid until the new place
  // is written to it.
  if (where.lab >= 0) leave(where, atom);
  LAB& l = m_labs[static_cast<size_t>(lab)];
  if (slotted)
    l.slots[static_cast<size_t>(slot)] = atom;
  else
    l.unslotted.push_back(atom);
  where = {lab, slot};
  update_location_index(atom, lab, slot);
  invalidate(lab);
  return true;
}

bool HOST_LAB_MANAGER::remove_atom_from_lab(CDB_ATOM_NODE* atom) {
  const WHERE* found = where_of(atom);
  if (!found) return false;
  leave(*found, atom);
  // Reset only after leave, which still reads the LAB and slot through the same entry.
  m_where[atom->get_id() - m_where_base] = WHERE{};
  if (!atom->is_deleted()) atom->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
  return true;
}

void HOST_LAB_MANAGER::atom_deleting(CDB_ATOM_NODE* atom) {
  remove_atom_from_lab(atom);
  // These stores are keyed by address, so an entry left behind could be taken for that of a later
  // object at the same address.
  m_vetoed.erase(atom);
  m_slm_saved.erase(atom);
  for (CDB_ATOM_ITERM* t : atom->iterms()) {
    m_a2c.erase(t);
    PLACE_ROUTE_DB::get()->forget_load(t);
  }
  for (CDB_ATOM_OTERM* o : atom->oterms()) PLACE_ROUTE_DB::get()->forget_driver(o);
}

void HOST_LAB_MANAGER::iterm_changed(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM*) {
  const int lab = get_lab(iterm->get_my_node(), nullptr, nullptr);
  if (lab >= 0) invalidate(lab);
}

void HOST_LAB_MANAGER::iterm_deleting(CDB_ATOM_ITERM* iterm) {
  m_a2c.erase(iterm);
  PLACE_ROUTE_DB::get()->forget_load(iterm);
  // The null driver is harmless, as iterm_changed looks only at the terminal's own node.
  iterm_changed(iterm, nullptr);
}

void HOST_LAB_MANAGER::oterm_deleting(CDB_ATOM_OTERM* oterm) { PLACE_ROUTE_DB::get()->forget_driver(oterm); }

void HOST_LAB_MANAGER::netlist_deleting(CDB_ATOM_NETLIST*) {
  m_netlist = nullptr;
  PLACE_ROUTE_DB::get()->clear();
}

// An atom in no LAB can be held back only by its own veto.
bool HOST_LAB_MANAGER::veto_move(const CDB_ATOM_NODE* atom) const {
  if (m_vetoed.count(atom)) return true;
  const int lab = get_lab(atom, nullptr, nullptr);
  return lab >= 0 && !is_lab_modifiable(lab);
}

// The result has one entry per slot in every case, all null for an invalid index, so callers can
// index it by slot.
void HOST_LAB_MANAGER::get_lab_slots(int lab, std::vector<CDB_ATOM_NODE*>* slots) const {
  slots->assign(LBLK_SLOTS_PER_LAB, nullptr);
  if (is_real_lab(lab)) std::copy(m_labs[static_cast<size_t>(lab)].slots.begin(), m_labs[static_cast<size_t>(lab)].slots.end(), slots->begin());
}

void HOST_LAB_MANAGER::get_unslotted_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const {
  atoms->clear();
  if (is_real_lab(lab)) *atoms = m_labs[static_cast<size_t>(lab)].unslotted;
}

void HOST_LAB_MANAGER::get_lab_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const {
  atoms->clear();
  if (!is_real_lab(lab)) return;
  for (CDB_ATOM_NODE* a : m_labs[static_cast<size_t>(lab)].slots)
    if (a) atoms->push_back(a);
  for (CDB_ATOM_NODE* a : m_labs[static_cast<size_t>(lab)].unslotted) atoms->push_back(a);
}

void HOST_LAB_MANAGER::get_rfpar_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const {
  get_lab_atoms(lab, atoms);
  atoms->erase(std::remove_if(atoms->begin(), atoms->end(),
                              [](CDB_ATOM_NODE* a) { return !a->is_ff() || a->get_phys_impl() != DEV_PHYS_IMPL_TARV_FF; }),
               atoms->end());
}

bool HOST_LAB_MANAGER::is_lab_modifiable(int lab) const {
  return is_real_lab(lab) && m_labs[static_cast<size_t>(lab)].modifiable;
}

bool HOST_LAB_MANAGER::is_lutram_lab(int lab) const {
  if (!is_real_lab(lab)) return false;
  for (CDB_ATOM_NODE* a : m_labs[static_cast<size_t>(lab)].slots)
    if (a && a->is_lutram()) return true;
  return false;
}

bool HOST_LAB_MANAGER::get_lab_location(int lab, float* x, float* y) const {
  if (!is_real_lab(lab) || m_labs[static_cast<size_t>(lab)].x < 0) return false;
  *x = static_cast<float>(m_labs[static_cast<size_t>(lab)].x);
  *y = static_cast<float>(m_labs[static_cast<size_t>(lab)].y);
  return true;
}

// Coordinates round to the nearest cell, halves upward: 3.4 gives 3 and 3.5 gives 4.
// fetch_lab_id_at_location rounds the same way, so the two agree on the cell. Slotted atoms then
// get new location indices, as these are derived from the LAB's cell.
void HOST_LAB_MANAGER::set_lab_location(int lab, float x, float y) {
  if (!is_real_lab(lab)) return;
  LAB& l = m_labs[static_cast<size_t>(lab)];
  if (l.x >= 0) m_lab_at_cell.erase({l.x, l.y});
  l.x = static_cast<int>(std::floor(x + 0.5f));
  l.y = static_cast<int>(std::floor(y + 0.5f));
  m_lab_at_cell[{l.x, l.y}] = lab;
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (l.slots[static_cast<size_t>(s)]) update_location_index(l.slots[static_cast<size_t>(s)], lab, s);
}

int HOST_LAB_MANAGER::fetch_lab_id_at_location(float x, float y, float) const {
  auto it = m_lab_at_cell.find({static_cast<int>(std::floor(x + 0.5f)), static_cast<int>(std::floor(y + 0.5f))});
  return it == m_lab_at_cell.end() ? -1 : it->second;
}

bool HOST_LAB_MANAGER::lchip_check(int lab, const LBLK_LAB&) { return !m_refused.count(lab); }

// The cached view goes at once, while the dirty mark stays and keeps views_need_refresh true until
// refresh_views.
void HOST_LAB_MANAGER::mark_ale_dirty(int lab, int ale) {
  m_dirty.insert({lab, ale});
  invalidate(lab);
}

bool HOST_LAB_MANAGER::lut_is_slm(const CDB_ATOM_NODE* atom) const { return atom && atom->is_lutram(); }

std::vector<unsigned> HOST_LAB_MANAGER::delete_slm_data(CDB_ATOM_NODE* atom) {
  std::vector<unsigned> data;
  if (!lut_is_slm(atom)) return data;
  const unsigned long long m = atom->get_lutmask_value();
  // Low word first: a mask of 0x123456789ABCDEF0 becomes 0x9ABCDEF0, then 0x12345678. The atom's
  // own mask is only read.
  data = {static_cast<unsigned>(m & 0xFFFFFFFFu), static_cast<unsigned>(m >> 32)};
  m_slm_saved[atom] = data;
  ++m_slm_deletes;
  return data;
}

void HOST_LAB_MANAGER::restore_slm_data(CDB_ATOM_NODE* atom, const std::vector<unsigned>& data) {
  if (!lut_is_slm(atom) || data.size() != 2) return;
  // delete_slm_data left the mask in the atom, so only the saved copy has to go.
  m_slm_saved.erase(atom);
}

void HOST_LAB_MANAGER::set_a2c_metadata(const CDB_ATOM_ITERM* iterm, bool on) {
  if (on)
    m_a2c.insert(iterm);
  else
    m_a2c.erase(iterm);
}

bool HOST_LAB_MANAGER::has_a2c_port_map(const CDB_ATOM_NODE* atom) const {
  for (CDB_ATOM_ITERM* t : atom->iterms())
    if (m_a2c.count(t)) return true;
  return false;
}

void HOST_LAB_MANAGER::fill_lab_check_options(LBLK_OPTS* opts) const {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  // Without a current device the input limit keeps the value the caller's options already had.
  if (dev) opts->m_max_lab_inputs = dev->get_fitcc_device()->get_family_info().lab_input_lines;
  opts->m_describer = LBLK_CDB_DESCRIBER::get();
}

// The index must be valid, as it is not checked here. Atoms without a slot are not shown to the
// checker, so they cannot make a LAB fail.
bool HOST_LAB_MANAGER::check_lab(int lab, LBLK_LAB* model) const {
  LBLK_TX_ON_ATOMS tx;
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (CDB_ATOM_NODE* a = m_labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(s)]) tx.add_fixed(s, a);
  LBLK_OPTS opts;
  fill_lab_check_options(&opts);
  return model->apply(tx, opts);
}

bool HOST_LAB_MANAGER::is_ble_netlist_legal() const {
  for (int lab = 0; lab < num_labs(); ++lab) {
    LBLK_LAB model;
    if (!check_lab(lab, &model)) return false;
  }
  return true;
}

void HOST_LAB_MANAGER::refresh_views() {
  m_views.clear();
  m_dirty.clear();
}

// The model is built on the first request after an invalidation and then shared by all ALEs of the
// LAB. Don't hold the pointer across a change to the LAB or a refresh_views, since both destroy
// the model.
const LBLK_ALE* HOST_LAB_MANAGER::get_ale_view(int lab, int ale) {
  if (!is_real_lab(lab) || ale < 0 || ale >= LBLK_ALES_PER_LAB) return nullptr;
  auto it = m_views.find(lab);
  if (it == m_views.end()) {
    auto model = std::make_unique<LBLK_LAB>();
    check_lab(lab, model.get());
    it = m_views.emplace(lab, std::move(model)).first;
  }
  return &it->second->get_ale(ale);
}

int HOST_LAB_MANAGER::get_lut_rotation_class(const CDB_ATOM_NODE* lut, bool* pair_limited) const {
  if (pair_limited) *pair_limited = false;
  if (!lut || !lut->is_lcell_comb() || lut->is_lutram() || lut->is_arithmetic()) return -1;
  int ale = -1, frag = -1;
  const int lab = get_lab(lut, &ale, &frag);
  // Fragments 0 and 3 are each other's siblings within an ALE. For a LUT at fragment 0 the slot
  // looked at is three further on, and for one at fragment 3 it is the ALE's first; anything in it
  // sets the flag.
  if (pair_limited && lab >= 0 && frag >= 0 && frag % 3 == 0) {
    const int sibling = ale * LBLK_FRAGS_PER_ALE + (frag == 0 ? 3 : 0);
    *pair_limited = m_labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(sibling)] != nullptr;
  }
  return 0;
}

// Class -1 from get_lut_rotation_class, or an input outside 0 to 5, gives an empty mask: no pin is
// allowed.
unsigned HOST_LAB_MANAGER::get_allowed_pin_mask(int logical_input, int rotation_class) const {
  return (rotation_class == 0 && logical_input >= 0 && logical_input < 6) ? 0x3Fu : 0u;
}

void HOST_LAB_MANAGER::set_lab_modifiable(int lab, bool on) {
  if (is_real_lab(lab)) m_labs[static_cast<size_t>(lab)].modifiable = on;
}

void HOST_LAB_MANAGER::set_move_veto(const CDB_ATOM_NODE* atom, bool on) {
  if (on)
    m_vetoed.insert(atom);
  else
    m_vetoed.erase(atom);
}

void HOST_LAB_MANAGER::set_lchip_refusal(int lab, bool refuse) {
  if (refuse)
    m_refused.insert(lab);
  else
    m_refused.erase(lab);
}
