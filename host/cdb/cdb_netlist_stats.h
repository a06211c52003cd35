// Statistics of a design: atoms by kind, nets (outputs with at least one load), distinct clock
// sources, primary inputs and outputs. Counted through the hierarchy (black boxes and their child
// netlists' atoms both count).
#pragma once

#include <map>
#include <string>

class CDB_ATOM_NETLIST;

struct CDB_NETLIST_STATS {
  std::map<std::string, size_t> atoms_by_kind;  // by cdb_basic_type_name
  size_t atoms = 0;
  size_t nets = 0;
  size_t clocks = 0;             // distinct drivers of flip-flop and LUT-RAM clock inputs
  size_t primary_inputs = 0;
  size_t primary_outputs = 0;
  size_t constant_ties = 0;      // input terminals tied to 0 or 1
  size_t connections = 0;        // connected input terminals with a driver

  static CDB_NETLIST_STATS compute(const CDB_ATOM_NETLIST& netlist);
};
