// A MAC atom in the cycle evaluator: its register stages as registers of the circuit and each
// multiply-add unit as a combinational block, as cut_mac_function.h describes the block.
#pragma once

#include <functional>

#include "sim_circuit.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

struct SIM_MAC_NETS {
  // The circuit reference of an input terminal (null or open: unconnected).
  std::function<SIM_REF(const CDB_ATOM_ITERM*)> input;
  // The net of an output terminal.
  std::function<int(const CDB_ATOM_OTERM*)> output;
};

// Adds the atom's logic; the caller has checked CUT_MAC_FUNCTION::unmodelled_reason.
void sim_add_mac(SIM_CIRCUIT& circuit, const CDB_ATOM_NODE* mac, const SIM_MAC_NETS& nets);
