// The host's place database: which atom of the fitter environment's netlist holds which global
// location id. update() rebuilds it from the atoms' location indices; place_atom() puts an atom at
// a free block of a kind that can hold it.
#pragma once

#include <unordered_map>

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
  // gid -> atom id; only looked up, never walked, so a hash table (rebuilt in linear time per
  // update, which every optimiser phase makes) serves.
  std::unordered_map<unsigned, unsigned> m_at;
  int m_updates = 0;
};
