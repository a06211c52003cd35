#include "msg_internal_error.h"
#include "tdb_atom_timing_source.h"
#include "tdc_incr.h"

// Timing of an atom netlist: built into the given timing netlist when it is empty, or taken from it
// when the host built it before; without one, the timer's source owns a new one.
TDC_INCR* TDC_INCR::create_tdc_incr(CDB_ATOM_NETLIST* netlist, TDB_NETLIST* tdb_netlist, CMP_FACADE*) {
  if (!netlist) MSG_INTERNAL_ERROR::report("netlist", "TDC", __FILE__, __LINE__);
  return create_tdc_incr(std::make_unique<TDB_ATOM_TIMING_SOURCE>(netlist, tdb_netlist));
}
