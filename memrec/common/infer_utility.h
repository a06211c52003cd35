// RAM utilities the RAM and ROM inferencers share: the memory style a user asked for on a gate and
// its block-type code, the secondary signals of a register group, a synchronous RAM gate's
// terminals of one port, pulling a RAM gate's read-address registers out of the gate, the host's
// RAM clean-up steps run before inference, two register tests and the LUT-RAM true-dual-port
// warning.
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "msg_post.h"
#include "sutil_device_description.h"

// The ramstyle in force for a gate: option 579 on its instance name (or the hierarchy's when the
// gate has none); for a multiplexer operator without one, the style of the register its single
// output feeds, else of the register that drives its first data input; else automatic (52).
ACF_ENUM_VALUE_ENUM get_ramstyle(CDB_SGATE_NODE* node, CDB_SGATE_HIERARCHY* hierarchy);

// Block-type code of a ramstyle: logic 4, VASK 1, DROBE 2, FENNIK 6, GARLO 9, HOLMET 8, JASPEK 7,
// LUMTAB 5, KORBAN 3; any other value (automatic included) 0.
int get_ram_type(ACF_ENUM_VALUE_ENUM ramstyle);

// The two inputs carry the same value: the same source read with the same inversion, or the same
// constant; two absent inputs count as the same.
bool infer_iterms_same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b);

// The secondary signals a group of registers shares (the write or the read side of a RAM). Owns
// nothing; a pointer is null where the group has no such signal.
struct RAM_SECONDARY_SIGNALS {
  CDB_SGATE_ITERM* m_clock = nullptr;
  CDB_SGATE_ITERM* m_clock_enable = nullptr;
  CDB_SGATE_ITERM* m_clear = nullptr;

  // Clock, then clock enable, then clear compared by source and inversion; the first pair that
  // differs decides.
  bool operator==(const RAM_SECONDARY_SIGNALS& other) const;
  bool operator!=(const RAM_SECONDARY_SIGNALS& other) const;
};

// Appends the gate's terminals of the port type with indexes 0 .. count-1 in index order (null for
// one the gate lacks).
void opt_get_iterms_from_sync_ram_input_port(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                             DB_INPUT_PORT_TYPE port, unsigned count,
                                             std::vector<CDB_SGATE_ITERM*>* out);

// One new register per read-address bit of the port (38 for port A, 105 for port B), clocked,
// enabled and cleared like the port's read side (enable VCC and clear GND where the gate has none);
// appends each register's output to `out` in bit order.
void opt_create_read_address_dffs(const CDB_SGATE_SYNCHRONOUS_RAM* ram, CDB_SGATE_NETLIST* netlist,
                                  std::vector<CDB_SGATE_OTERM*>* out,
                                  DB_INPUT_PORT_TYPE read_address_port);

// Moves the read-address registers out of the gate: each read-address input is fed by a new
// register and the port's read clock, enable and clear are tied to GND, VCC and GND. `out` receives
// port A's register outputs first, then port B's when the gate has port B.
void opt_extract_read_address_dffs_from_sync_ram(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                                 CDB_SGATE_NETLIST* netlist,
                                                 std::vector<CDB_SGATE_OTERM*>* out);

// The host's RAM clean-up steps run before inference (setting "infer_pre_optimize_rams", default
// on, read once per process), inside the profile bin "Optimize RAMs Before Inference".
void opt_pre_optimize_ram_nodes(CDB_SGATE_NETLIST* netlist, int family);

bool infer_is_a_dff(CDB_SGATE_NODE* node);
// An explicit power-up value of 1: power-up bit 2 set, bit 1 clear, bit 0 set.
bool infer_is_power_up_one(CDB_SGATE_NODE* node);

// Returns its first argument; when it is true, posts warning 20219 (a true dual-port memory cannot
// be LUT RAM) for the node.
bool warn_lutram_tdp(bool is_true_dual_port, CDB_SGATE_NODE* node);

// Attaches the instance name's source location (when it has one) to the message, as the callers
// that post a message about one gate do: "<source file>:<line>".
void infer_attach_location(MSG_POST* msg, CDB_SGATE_NODE* node);
// The short hierarchical path of the gate's instance name; empty without a gate or instance name.
std::string infer_short_hpath(const CDB_SGATE_NODE* node);
