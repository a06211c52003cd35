// A LAB transaction: atoms fixed at slots, half-ALE groups (a LUT and the registers of its first
// and second register positions, null where there is none) and atoms the checker places anywhere.
#pragma once

#include <array>
#include <map>
#include <vector>

class CDB_ATOM_NODE;

class LBLK_TX_ON_ATOMS {
 public:
  LBLK_TX_ON_ATOMS() = default;

  void add_fixed(int slot, CDB_ATOM_NODE* atom) { m_fixed[slot] = atom; }
  void add_unplaced(CDB_ATOM_NODE* atom) { m_unplaced.push_back(atom); }
  // One group of three pointers in this order (nulls included): the LUT, the register of the first
  // register position of its half, the register of the second.
  void add_half_ale(CDB_ATOM_NODE* a, CDB_ATOM_NODE* b, CDB_ATOM_NODE* c) { m_half_ales.push_back({a, b, c}); }

  const std::map<int, CDB_ATOM_NODE*>& fixed() const { return m_fixed; }
  const std::vector<CDB_ATOM_NODE*>& unplaced() const { return m_unplaced; }
  const std::vector<std::array<CDB_ATOM_NODE*, 3>>& half_ales() const { return m_half_ales; }
  bool empty() const { return m_fixed.empty() && m_unplaced.empty() && m_half_ales.empty(); }

 private:
  std::map<int, CDB_ATOM_NODE*> m_fixed;
  std::vector<CDB_ATOM_NODE*> m_unplaced;
  std::vector<std::array<CDB_ATOM_NODE*, 3>> m_half_ales;
};
