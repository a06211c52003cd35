#include "phopt_amu_upkeep.h"

#include "cdb_atom_node.h"
#include "phopt.h"

void PHOPT_AMU_UPKEEP::set_atom_location(CDB_ATOM_NODE* atom, int x, int y, bool force) {
  // Before the placement of basic logic elements (phase 16) the placer owns the locations: the
  // atom keeps its own and only its edge delays are annotated again.
  if (get_strategy() != PHOPT_STRATEGY_PRE_APL_BLE) {
    int cx = 0, cy = 0;
    if (!force && atom->get_eplace_location(&cx, &cy) && cx == x && cy == y) return;
    atom->set_eplace_location(static_cast<float>(x), static_cast<float>(y));
    placement_changed(atom);
  }
  annotate_edge_delays(atom);
}
