// The host's place database: which atom of the fitter environment's netlist holds which global
// location id. update() rebuilds it from the atoms' location indices; place_atom() puts an atom at
// a free block of a kind that can hold it.
#pragma once

#include <unordered_map>
#include <vector>

class CDB_ATOM_NODE;

class PLACE_DB {
 public:
  // Created on first use, kept for the process (cleared between tests).
  static PLACE_DB* get();
  void update(bool full);
  int num_updates() const { return m_updates; }
  // Places the atom at gid (second_gid is not used by this device); false when gid is no block,
  // the block cannot hold the atom's kind, or another atom holds it.
  bool place_atom(CDB_ATOM_NODE* atom, unsigned gid, unsigned second_gid, bool check);
  // Id of the atom holding gid, 0 when none (ids, not pointers: atoms may go between updates).
  unsigned atom_id_at(unsigned gid) const;
  void clear();

 private:
  // gid -> atom id (0: none), only looked up, never walked. Host choice: the device's placement
  // gids are dense (cell * 64 + slot), so they go to an array over the current device's grid,
  // refilled in one pass per update (which every optimiser phase makes); routing-register slots
  // (few hold an atom) and gids beyond the grid (no device, a device changed since) go to a hash
  // table.
  unsigned& entry(unsigned gid);
  std::vector<unsigned> m_place_at;
  std::unordered_map<unsigned, unsigned> m_other;
  int m_updates = 0;
};
