// The register the RAM-to-logic conversion builds for a stored bit or a read bit: nine ordered
// inputs, data unconnected, clock and clear taken from the given inputs (clear tied to 0 when
// absent), clock enable from the given input (tied to 1 when absent), the rest idle.
#pragma once

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"

// A new input of `node` placed at its ordered slot.
CDB_SGATE_ITERM* opt_ram_add_ordered_input(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, int slot);
// `to` takes the signal of `from`, or the idle constant (1 with `idle_vcc`, else 0) when `from` is
// absent or unconnected.
void opt_ram_copy_or_tie(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to, bool idle_vcc);
// Named "dff" after `name_node` and added to the netlist.
CDB_SGATE_DFF* opt_ram_create_logic_register(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* name_node,
                                             const CDB_SGATE_ITERM* clock, const CDB_SGATE_ITERM* clear,
                                             const CDB_SGATE_ITERM* enable);
