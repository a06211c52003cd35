// Consistency check of an atom netlist and its child netlists: every connected input with a
// driver is in that driver's fanout list exactly once and on the same level, every fanout entry
// names its driver as source, boundary pairings point back at each other, drivers' boundary-load
// counts match, atoms know their netlist and list place, and the live count matches the list.
// Returns one line per problem found (empty when consistent).
#pragma once

#include <string>
#include <vector>

class CDB_ATOM_NETLIST;

std::vector<std::string> cdb_check_netlist(const CDB_ATOM_NETLIST& netlist);
