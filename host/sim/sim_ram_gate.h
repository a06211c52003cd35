// The cycle evaluator's model of a RAM gate (kinds 45 and 46) as the gate netlist defines them:
// port A and, when present, port B each have a write side (data, write enable, byte enables, write
// address, write clock) and a read side (read address, read clock, read clock enable, read clear,
// data out). Synchronous gate: a write takes place at a rising write clock when the write enable is
// 1; a read side whose read clock has a source is registered (loads at a rising read clock when the
// read enable is 1, cleared while the read clear is 1), otherwise it reads combinationally. A
// registered read of bits written at the same edge follows the gate's read-during-write behaviour
// of that pair (old or delayed new data: the old bits; new data: the new bits; don't care: X).
// Asynchronous gate: writes while the write enable is 1 and reads combinationally. Content: the
// gate's MIF file, else 0 with the clear-content flag, else X. Write clears have no behaviour.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cdb_sgate_ram.h"
#include "sim_circuit.h"

using SIM_ITERM_REF = std::function<SIM_REF(const CDB_SGATE_ITERM*)>;
using SIM_OTERM_NET = std::function<int(const CDB_SGATE_OTERM*)>;

// Null with *error when the gate's geometry does not add up or its MIF cannot be read.
std::unique_ptr<SIM_BLOCK> sim_make_ram_gate_model(const CDB_SGATE_RAM_BASE& gate, const SIM_ITERM_REF& ref_of,
                                                   const SIM_OTERM_NET& net_of, std::string* error);
