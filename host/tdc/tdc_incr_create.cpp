#include "msg_internal_error.h"
#include "tdc_accessories.h"
#include "tdb_atom_timing_source.h"
#include "tdc_incr.h"

// Timing of an atom netlist: built into the given timing netlist when it is empty, or taken from it
// when the host built it before; without one, the timer's source owns a new one. Over the design's
// timing netlist (the accessories') the timer takes back the analysis a timer before it left there
// when the constraints are the same, and leaves its own there when it goes.
TDC_INCR* TDC_INCR::create_tdc_incr(CDB_ATOM_NETLIST* netlist, TDB_NETLIST* tdb_netlist, CMP_FACADE*) {
  if (!netlist) MSG_INTERNAL_ERROR::report("netlist", "TDC", __FILE__, __LINE__);
  // The host hands over a timer that has timed the design: its domain list and slacks answer at once.
  TDC_INCR* timer = create_tdc_incr(std::make_unique<TDB_ATOM_TIMING_SOURCE>(netlist, tdb_netlist));
  TDC_ACCESSORIES* accessories = tdc_get_accessories();
  if (tdb_netlist && tdb_netlist == accessories->get_tdb_netlist()) {
    timer->m_keep_analysis = true;
    if (auto kept = accessories->take_analysis(tdb_netlist, timer->m_source->get_constraints()))
      timer->m_analysis = std::move(kept);
  }
  timer->update();
  return timer;
}
