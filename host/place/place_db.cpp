/*
 * Keeps the reverse of the atoms' location indices, so the holder of a location is found without
 * walking the netlist. A full rebuild reads those indices, while a single placement changes the
 * atom's index and the map together. Reads and writes choose between array and hash table by the
 * same test, which must stay identical in both.
 */
#include "place_db.h"

#include <mutex>

#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "host_test.h"

PLACE_DB* PLACE_DB::get() {
  static PLACE_DB s_db;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { PLACE_DB::get()->clear(); }); });
  return &s_db;
}

void PLACE_DB::clear() {
  m_place_at.clear();
  m_other.clear();
  m_updates = 0;
}

// The table branch inserts a zero for a gid it lacks, so plain lookups go through atom_id_at(),
// which uses find().
unsigned& PLACE_DB::entry(unsigned gid) {
  return !(gid & DYGR_ROUTE_GID_BIT) && gid < m_place_at.size() ? m_place_at[gid] : m_other[gid];
}

void PLACE_DB::update(bool) {
  ++m_updates;
  const DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  const FITCC_DEVICE* grid = dev ? dev->get_fitcc_device() : nullptr;
  const size_t cells = grid ? static_cast<size_t>(grid->get_nx()) * static_cast<size_t>(grid->get_ny()) : 0;
  // Without a device the array is empty and every gid goes to the table. With 64 slots per cell, a
  // 10 by 10 grid covers gids 0 to 6399.
  m_place_at.assign(cells * DYGR_SLOTS_PER_CELL, 0);
  m_other.clear();
  CDB_ATOM_NETLIST* netlist = FITCC_ENV::get()->get_atom_netlist();
  // If two atoms carry the same index, the one visited last is recorded.
  for (CDB_ATOM_NODE* a : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->get_location_index() != DEV_ILLEGAL_GLOBAL_ID) entry(a->get_location_index()) = a->get_id();
}

unsigned PLACE_DB::atom_id_at(unsigned gid) const {
  if (!(gid & DYGR_ROUTE_GID_BIT) && gid < m_place_at.size()) return m_place_at[gid];
  auto it = m_other.find(gid);
  return it == m_other.end() ? 0 : it->second;
}

bool PLACE_DB::place_atom(CDB_ATOM_NODE* atom, unsigned gid, unsigned, bool check) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev || !atom) return false;
  if (gid == DEV_ILLEGAL_GLOBAL_ID) {  // takes the atom off its block
    // The entry is zeroed only if it still names this atom, so another holder's record survives.
    if (atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID && atom_id_at(atom->get_location_index()) == atom->get_id())
      entry(atom->get_location_index()) = 0;
    atom->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
    return true;
  }
  const DYGR_PLACE_BLOCK b = dev->get_die_info()->get_place_info()->get_place_block(gid);
  if (gid & DYGR_ROUTE_GID_BIT) {
    // A routing-register slot holds one routing-register flip-flop.
    const DYGR_ROUTE_ELEMENT e = dev->get_die_info()->get_route_info()->get_route_element(gid);
    if (e.element != DYGR_ELEMENT_ROUTE_REGISTER) return false;
    if (check && !(atom->is_ff() && atom->get_phys_impl() == DEV_PHYS_IMPL_TARV_FF)) return false;
  } else if (!b.is_valid()) {
    return false;
  } else if (check) {
    // Stays false for element kinds not listed, which refuses them.
    bool fits = false;
    switch (b.element) {
      case DYGR_ELEMENT_LUT_POSITION: fits = atom->is_lcell_comb() || atom->is_lutram(); break;
      case DYGR_ELEMENT_REG_POSITION: fits = atom->is_ff(); break;
      case DYGR_ELEMENT_IO_PAD: fits = atom->is_pin(); break;
      case DYGR_ELEMENT_DSP_BLOCK: fits = atom->is_mac(); break;
      case DYGR_ELEMENT_RAM_BLOCK: fits = atom->is_ram() && !atom->is_lutram(); break;
      default: break;
    }
    if (!fits) return false;
  }
  const unsigned holder = atom_id_at(gid);
  // Every refusal comes before the first write, so false leaves atom and map unchanged.
  if (holder && holder != atom->get_id()) return false;
  if (atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID) entry(atom->get_location_index()) = 0;
  atom->set_location_index(gid);
  // Written after the old entry is cleared, so re-placing an atom at its own gid keeps it
  // recorded.
  entry(gid) = atom->get_id();
  return true;
}
