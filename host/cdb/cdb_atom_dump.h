// Text dumps of atoms and atom netlists (the host's atom dumper writes these). One atom:
//   atom <id> <kind> "<name>" mask=<hex> loc=<gid> ep=<x>,<y>
//     in <port> flags=<hex> <- <driver id>.<port> | const 0 | const 1 | open
//     out <port> -> <load id>.<port> ...
//   followed by every registered attribute's dump for the atom.
#pragma once

#include <ostream>
#include <string>

class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;

void cdb_dump_atom(std::ostream& os, const CDB_ATOM_NODE* atom);
// Every atom, child netlists after their box; with attributes the registered attribute dumps too.
void cdb_dump_atom_netlist(std::ostream& os, const CDB_ATOM_NETLIST& netlist, bool with_attributes = true);
// The same into a file; false when it cannot be written.
bool cdb_dump_atom_netlist(const std::string& path, const CDB_ATOM_NETLIST& netlist, bool with_attributes = true);
