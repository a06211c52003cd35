// Moves the pass offers but this library does not carry yet: backward and forward moves over carry
// chains. Each answers "no move", so the pass goes on with the next pair and the LUT is offered
// again only when it becomes more critical.
#include "phopt_retime.h"

// Placeholder until backward moves over carry chains are available.
bool PHOPT_RETIME::BackwardRetimeCC(CDB_ATOM_OTERM*, PHOPT_RTM_FLOP*) { return false; }

// Placeholder until forward moves over carry chains are available.
bool PHOPT_RETIME::ForwardRetimeCC(CDB_ATOM_OTERM*, PHOPT_RTM_FLOP*) { return false; }
