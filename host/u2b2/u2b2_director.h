// The post-placement timing set-up (U2B2): re-times atoms of the design from the atom netlist as
// it stands (their timing cells and fanin and fanout connections, delays from the device model),
// for a set of atom ids or for atoms whose locations changed. It rebuilds the design's timing
// netlist; bringing the timer's values up to date is the caller's (TDC_INCR::update).
#pragma once

#include <set>
#include <vector>

class KCU_CHIP_ENTRY;
class CDB_ATOM_NODE;

struct U2B2_DIRECTOR_ARGS {
  // Re-time exactly the atoms in m_atom_ids (ids no longer in the netlist lose their timing).
  bool m_rerun_for_atoms = false;
  std::set<unsigned> m_atom_ids;
  // Re-time the atoms whose location index is in m_location_ids; drop the timing of m_deleted_ids.
  bool m_postplace_incremental = false;
  std::set<unsigned> m_location_ids;
  std::set<unsigned> m_deleted_ids;
  // Without either flag: the whole design is re-timed.
  static U2B2_DIRECTOR_ARGS get_default_args() { return U2B2_DIRECTOR_ARGS(); }
};

class U2B2_DIRECTOR {
 public:
  // False when the chip has no atom-netlist timing to work on.
  bool work(KCU_CHIP_ENTRY* chip, const U2B2_DIRECTOR_ARGS& args);
};

class U2B2_CONFIG_CREATOR_MODULE {
 public:
  // Makes the atom's placed cell (its location index on the current device) the location the
  // delay estimates see (its early-placement location). False, and nothing changes, when the
  // atom has no valid location.
  static bool set_single_atom_location(CDB_ATOM_NODE* atom);
};
