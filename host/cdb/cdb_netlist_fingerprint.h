// A canonical text of a netlist, equal for two netlists exactly when they hold the same atoms (kind,
// name, mask, flag bits, parameters, power-up value, physical implementation, locations) with the
// same terminals and connections, in the same order. Atoms are numbered by their place in a
// depth-first walk of the list (child netlists after their box), not by id, so netlists built
// separately compare equal.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;

std::string cdb_netlist_fingerprint(const CDB_ATOM_NETLIST& netlist);
