#include "phopt_u2b2_update.h"

#include "kcu_chip_entry.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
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
  U2B2_DIRECTOR().work(kcu_get_chip_entry(nullptr), args);
  if (tdb) tdb->update_timing_graph();
  if (!taint && timer && was_incremental) timer->set_incremental_mode(true);
}
