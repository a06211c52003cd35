// Per-clock-sector duplication of the emulation write-back flip-flop: a pass of no particular
// domain that the strategy puts first in every list. With "phopt_emulation_flow" on, in the first
// phase it gives every clock sector a copy of the master write-back register (the one with loads),
// locked to the sector's clock region and fed like the master; in the post-quench phase it checks
// that every sector has its copy and moves each load of the master to the copy of the load's
// sector. It edits without trials or timing decisions.
//
// Host choice: loads in a sector that has no copy (a sector whose clock-region centre is (0, 0))
// stay on the master; only the master's own netlist level is reconnected.
#pragma once

#include <map>
#include <utility>

#include "phopt_algorithm_base.h"

class CDB_ATOM_NODE;
namespace CLK {
class BLOCK_DB;
}

class PHOPT_SDUP : public PHOPT_ALGORITHM_BASE {
 public:
  explicit PHOPT_SDUP(PHOPT_STRATEGY* strategy);
  ~PHOPT_SDUP() override;
  int type() const override { return PHOPT_ALGO_SDUP; }
  // Always true.
  bool Run() override;

  // Finds the master and the copies of earlier runs (by option 612); a copy in the master's own
  // sector is deleted.
  void PopulateEmulationFlops();
  void CreateEmulationFlopsAndConstrainPerSector();
  bool VerifySectorFlopLocationConstraint();
  bool RedistributeEmulationFlopFanouts();
  void VerifySectorWiseFanoutDistribution();

  CDB_ATOM_NODE* get_writeback_flop() const { return m_writeback_flop; }
  const std::map<std::pair<int, int>, CDB_ATOM_NODE*>& get_sector_map() const { return m_sector_map; }

 private:
  std::map<std::pair<int, int>, CDB_ATOM_NODE*> m_sector_map;
  CLK::BLOCK_DB* m_clk_db;
  CDB_ATOM_NODE* m_writeback_flop = nullptr;
};
