// Routing-register (tarv) placement of a chip: which routing-register slots hold a register and on
// which clock. Every routing-register slot of the device can be used once; the registers on the
// wires of one cell share that cell's clock lines, so they may use at most two distinct clocks
// (a clock and its inversion count as two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;

class LCHIP_TARV_MANAGER {
 public:
  static constexpr int CLOCKS_PER_CELL = 2;

  explicit LCHIP_TARV_MANAGER(CDB_CHIP_DB_ENTRY* chip = nullptr) : m_chip(chip) {}

  // Starts from an empty occupancy.
  void initialize(bool all, bool incremental);
  bool is_initialized() const { return m_initialized; }
  // Whether a register clocked by `clock` fits slot gid.
  bool can_place(unsigned gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_clock) const;
  // Occupies the slot; false (nothing changed) when it does not fit.
  bool place(unsigned gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_clock);
  bool unplace(unsigned gid);
  bool is_occupied(unsigned gid) const { return m_used.count(gid) != 0; }
  size_t num_placed() const { return m_used.size(); }
  // Routes the clocks of the placed registers; counts the calls.
  void commit_clock_routing() { ++m_commits; }
  int num_commits() const { return m_commits; }

 private:
  using CLOCK = std::pair<const CDB_ATOM_OTERM*, bool>;
  // The clocks used by the other registers of the slot's cell.
  std::vector<CLOCK> cell_clocks(unsigned gid, unsigned except) const;

  CDB_CHIP_DB_ENTRY* m_chip;
  bool m_initialized = false;
  std::map<unsigned, CLOCK> m_used;  // gid -> clock
  int m_commits = 0;
};
