// A canonical text of the design as the optimiser edits it: atoms (kind, name, mask, flag bits,
// parameters, locations, LAB slot), terminals and connections (loads in fanout order), timing edges with
// their four delays, and per-node timing values with the worst-slack map. Two states of the same
// design give equal texts exactly when an edit sequence left nothing behind. Atoms are numbered by
// list position and timing nodes named by atom and port, so separately built designs compare.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;
class PHOPT_LABMGR_INTERFACE;
class TDC_INCR;

// timer may be null (netlist only); labmgr may be null.
std::string amu_fingerprint(const CDB_ATOM_NETLIST& netlist, const PHOPT_LABMGR_INTERFACE* labmgr,
                            const TDC_INCR* timer);

// The lines only one of two fingerprints holds ("- " first only, "+ " second only); empty when equal.
std::string amu_fingerprint_diff(const std::string& first, const std::string& second);
