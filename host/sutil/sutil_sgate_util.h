// Synthesis utilities on the gate netlist (sutil_ helpers): copying a fanin, removing orphaned
// logic, pushing an inversion through a register, naming created gates.
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"

// `to` takes what `from` carries: its source (or its constant, or nothing when `from` is unconnected
// or null) and its inverted flag, so `to` sees exactly the value `from` sees.
void sutil_copy_fanin(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to);

// When `oterm` has no load: deletes its gate if none of the gate's outputs has a load, then every
// gate that drove it and is left without loads, and so on. I/O pins, components, user atoms and
// preserved gates stay. Returns the number of gates deleted.
int sutil_kill_orphaned_gates(CDB_SGATE_OTERM* oterm);

// Pushes an inversion through a register: its data input flips, its power-up value flips, and every
// load of its output flips, so the design's behaviour is unchanged. A register marked to power up
// high loses that mark and gets the inverted-power-up mark. Clear and preset swap roles, so a
// register with a connected clear or preset is refused (false, nothing changes).
bool sutil_not_gate_push(CDB_SGATE_DFF* dff);

// Inputs whose registers must be rebuilt by a later step; this host records them.
void sutil_invalidate_d_iterm_for_llis(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* iterm);
void sutil_invalidate_d_iterm_vec_for_llis(CDB_SGATE_NETLIST* netlist, const std::vector<CDB_SGATE_ITERM*>& v);
// What was recorded (node id and input index of each call's inputs), for tests.
std::vector<std::pair<int, int>> sutil_invalidated_d_iterms();

bool sutil_is_a_two_and(const CDB_SGATE_NODE* node);
CDB_SGATE_ITERM* sutil_get_dff_data(const CDB_SGATE_NODE* node);    // slot 0
CDB_SGATE_ITERM* sutil_get_dff_enable(const CDB_SGATE_NODE* node);  // slot 4

// Names a created gate after a source: the gate gets the text "<source path>~<base>_<n>" (n counts
// per netlist, so names are unique) and an instance name beside the source's instance name.
// The "real or temp" form is for registers and latches, the synthesized form for other gates; both
// name the same way here.
void sutil_create_real_or_temp_name(CDB_SGATE_NODE* gate, const HDB_INSTANCE_NAME* source, const char* base);
void sutil_create_real_or_temp_name(CDB_SGATE_NODE* gate, const CDB_SGATE_NODE* source, const char* base);
void sutil_create_synthesized_name(CDB_SGATE_NODE* gate, const CDB_SGATE_NODE* name_node, const char* base);
void sutil_create_synthesized_name(CDB_SGATE_NODE* gate, const HDB_INSTANCE_NAME* name_node, const char* base);
