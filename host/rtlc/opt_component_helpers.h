// Helpers the memory conversions call around a new component: reporting the registers it absorbed
// and listing its parameters in a message (isolating the replaced logic and marking its registers
// are the netlist helpers' opt_isolate_orphaned_gates_and_record_dffs and opt_mark_orphaned_dffs).
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_component.h"
#include "msg_post.h"

class CMP_FACADE;

// The packed-registers report: one row per register (its hierarchy path, the component's path or
// name, the kind text such as "RAM", "ROM" or "SHIFT_TAPS") in the table
// OPT_PACKED_REGISTERS_TABLE of the "<current folder> Optimization Results" folder of the facade's
// report (none: nothing is written); without a facade, of the default report.
inline constexpr const char* OPT_PACKED_REGISTERS_TABLE = "Registers Packed into Memory Components";
void opt_update_packed_registers_report(CDB_SGATE_NODE* component, const std::vector<CDB_SGATE_NODE*>& dffs,
                                        const std::string& kind, CMP_FACADE* facade);

// Attaches one info sub-message per parameter, in the order they were set:
// "Parameter <NAME> set to <value>".
void opt_add_parameter_messages(MSG_POST* msg, CDB_SGATE_COMPONENT* component);
