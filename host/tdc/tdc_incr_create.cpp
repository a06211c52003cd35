#include "msg_internal_error.h"
#include "tdc_incr.h"

// Timing of an atom netlist needs the timing source built from it; until the atom netlist's
// builder is linked in, asking for one is a broken invariant rather than a silent empty timer.
TDC_INCR* TDC_INCR::create_tdc_incr(CDB_ATOM_NETLIST* netlist, TDB_NETLIST*, CMP_FACADE*) {
  (void)netlist;
  MSG_INTERNAL_ERROR::report("atom-netlist timing source", "TDC", __FILE__, __LINE__);
}
