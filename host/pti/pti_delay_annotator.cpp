/*
 * Passes the three lists on to the timing source of the design's chip entry; without such a source
 * nothing is rebuilt. The last parameter is unnamed because it has no effect.
 */
#include "pti_delay_annotator.h"

#include "kcu_chip_entry.h"
#include "tdb_atom_timing_source.h"

bool PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& new_atoms,
                                                    const std::vector<unsigned>& deleted_ids,
                                                    const std::vector<CDB_ATOM_OTERM*>& modified_oterms, int) {
  TDB_ATOM_TIMING_SOURCE* source = kcu_get_chip_entry(m_cmp)->get_timing_source();
  if (!source) return false;
  source->rebuild_netlist_for_atoms(new_atoms, deleted_ids, modified_oterms);
  return true;
}
