// Combinational loops of a timing netlist: cycles of timing arcs, where a data edge into a keeper
// (a register's data inputs) is not an arc, but a clock edge is (clock to output), so a register
// clocked through logic of its own output closes a loop too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tdb_netlist.h"

// True when the edge propagates timing (everything but a data edge into a keeper).
bool tdb_is_timing_arc(const TDB_NETLIST& netlist, const TDB_EDGE* edge);
// The nodes of one loop in arc order (empty when the graph has none); the loop found first from the
// lowest node id, so the answer is the same on every run.
std::vector<uint32_t> tdb_find_combinational_loop(const TDB_NETLIST& netlist);
// "a -> b -> c -> a" from the nodes' names, at most max_names of them.
std::string tdb_describe_loop(const TDB_NETLIST& netlist, const std::vector<uint32_t>& loop, size_t max_names = 12);

class CDB_ATOM_NETLIST;
// The first combinational loop of an atom netlist's timing, described as above; empty when there
// is none. Builds a throw-away timing netlist of the atoms.
std::string tdb_describe_atom_netlist_loop(CDB_ATOM_NETLIST* netlist);
