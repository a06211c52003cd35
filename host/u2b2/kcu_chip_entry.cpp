/*
 * Looks up the fitter environment and the timing accessories on each call and stores nothing, so a
 * pointer fetched earlier may be out of date.
 */
#include "kcu_chip_entry.h"

#include "fitcc_env.h"
#include "tdb_atom_timing_source.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

CDB_ATOM_NETLIST* KCU_CHIP_ENTRY::get_atom_netlist() const { return FITCC_ENV::get()->get_atom_netlist(); }

TDC_INCR* KCU_CHIP_ENTRY::get_timer() const { return tdc_get_accessories()->get_timer(); }

TDB_ATOM_TIMING_SOURCE* KCU_CHIP_ENTRY::get_timing_source() const {
  // The result is null too when the source is of another type.
  TDC_INCR* timer = get_timer();
  return timer ? dynamic_cast<TDB_ATOM_TIMING_SOURCE*>(timer->get_source()) : nullptr;
}

KCU_CHIP_ENTRY* kcu_get_chip_entry(const CMP_FACADE*) {
  static KCU_CHIP_ENTRY s_entry;  // stateless: every answer is looked up when asked
  return &s_entry;
}
