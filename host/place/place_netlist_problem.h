// The placer's problem made from an atom netlist: pins, DSP and RAM blocks and LAB atoms (LUTs,
// flip-flops, LUT-RAM) in hierarchical netlist order; black boxes and boundary atoms are not
// placed. A net is an output terminal with its loads among those atoms; nets reaching a clock input
// are global. Carry outputs feeding carry inputs chain LUTs.
#pragma once

#include <vector>

#include "cdb_atom_netlist.h"
#include "place_problem.h"

struct PLACE_NETLIST_PROBLEM {
  PLACE_PROBLEM problem;
  std::vector<CDB_ATOM_NODE*> atoms;        // problem atom index -> atom
  std::vector<CDB_ATOM_OTERM*> net_driver;  // problem net index -> driving terminal
  // problem net index -> (load atom index, load terminal) of every load terminal
  std::vector<std::vector<std::pair<int, CDB_ATOM_ITERM*>>> net_loads;
};

void place_build_problem(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out);
// The same without descriptors, carry chains and each atom's nets (atoms keep only their block
// kind): what routing and wire length need, at less cost.
void place_build_nets(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out);
