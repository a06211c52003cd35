#include "phopt_u2b2_update.h"

#include "kcu_chip_entry.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "tdb_atom_timing_source.h"
#include "tdc_incr.h"
#include "u2b2_director.h"

void phopt_run_u2b2_for_atoms(const std::set<unsigned>& atom_ids) {
  if (atom_ids.empty()) return;
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  TDC_INCR* timer = tdb ? tdb->get_tdc_incr() : nullptr;
  const bool taint = tdb && tdb->is_taint_mode();
  const bool was_incremental = timer && timer->is_incremental_mode();
  if (!taint && timer) timer->set_incremental_mode(false);
  U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
  args.m_rerun_for_atoms = true;
  args.m_atom_ids = atom_ids;
  KCU_CHIP_ENTRY* chip = kcu_get_chip_entry(nullptr);
  U2B2_DIRECTOR().work(chip, args);
  // The re-run gives the atoms the host's delays; the optimiser's own estimates go back on their
  // edges, as after any other rebuild of their timing, so re-timing an unchanged atom changes nothing.
  TDB_ATOM_TIMING_SOURCE* source = chip->get_timing_source();
  if (tdb && source)
    for (unsigned id : atom_ids)
      if (CDB_ATOM_NODE* atom = source->get_atom(id); atom && !atom->is_deleted()) tdb->annotate_edge_delays(atom);
  if (tdb) tdb->update_timing_graph();
  if (!taint && timer && was_incremental) timer->set_incremental_mode(true);
}
