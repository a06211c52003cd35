// Helpers the memory conversions call around a new component: isolating the logic a component
// replaced, marking and reporting the registers it absorbed, and listing its parameters in a
// message.
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_component.h"
#include "msg_post.h"

class CMP_FACADE;

// After the loads of `old` moved away: walks back from its gate through every gate left without a
// load (I/O pins, components and preserved gates stop the walk), disconnecting its inputs, so that
// the gates behind it lose their loads in turn; registers met are appended to `dffs` (walk order:
// the gate first, then its inputs' drivers in input order). Gates are left in the netlist for sweep.
void opt_isolate_orphaned_gates_and_record_dffs(CDB_SGATE_OTERM* old, std::vector<CDB_SGATE_NODE*>& dffs);
// Marks the registers as absorbed into a component (opt_is_marked_orphaned_dff tells).
void opt_mark_orphaned_dffs(const std::vector<CDB_SGATE_NODE*>& dffs);
bool opt_is_marked_orphaned_dff(const CDB_SGATE_NODE* dff);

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
