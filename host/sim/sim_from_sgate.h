// Translation of a synthesis gate netlist into a circuit of the cycle evaluator. Each gate output is
// a net; input pins become primary inputs named by their pin text (clock inputs: pins that reach a
// register clock, a RAM gate clock or a component clock port directly or through buffers), output
// pins primary outputs. Gates: buffers, combinational gates, registers (nine slots, power-up from
// the power-up byte: explicit value, don't care = X, else 0), latches, two-input multiplexers,
// operators 9 and 11, RAM gates 45 and 46, and the memory components; any other gate kind or
// operator kind is refused.
#pragma once

#include <memory>
#include <string>

#include "cdb_sgate_netlist.h"
#include "sim_circuit.h"
#include "sim_compare.h"

// Null with *error naming the gate when a gate cannot be modelled.
std::unique_ptr<SIM_CIRCUIT> sim_translate_netlist(const CDB_SGATE_NETLIST& netlist, std::string* error);

// Random-stimulus comparison of two gate netlists with the same pins (sim_compare_random); a
// netlist that cannot be translated gives ports_match false with the reason in error.
SIM_COMPARE_RESULT sim_compare_netlists(const CDB_SGATE_NETLIST& first, const CDB_SGATE_NETLIST& second, int cycles,
                                        uint64_t seed, const SIM_STIMULUS_SHAPER& shaper = nullptr);
