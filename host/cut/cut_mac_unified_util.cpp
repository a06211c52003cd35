/*
 * Reads and writes the register clocks and mode settings that a MAC atom keeps as enumerated and
 * boolean cell data. The getters share two helpers that turn a null atom or unset data into 0 or
 * false, so a caller cannot tell unset data from a stored 0. The setters write straight to the
 * atom and need a non-null one.
 */
#include "cut_mac_unified_util.h"

#include "cdb_atom_node.h"

namespace {
int enum_of(const CDB_ATOM_NODE* mac, int id) {
  int v = 0;
  return mac && mac->get_enum_data(id, &v) ? v : 0;
}
bool bool_of(const CDB_ATOM_NODE* mac, int id) {
  bool v = false;
  return mac && mac->get_bool_data(id, &v) && v;
}
}  // namespace

const std::vector<int>& CUT_MAC_UNIFIED_UTIL::input_ports() {
  static const std::vector<int> s_ports = {408, 409, 3043, 410, 411, 3364, 3045, 3048, 3198, 3047};
  return s_ports;
}

const std::vector<int>& CUT_MAC_UNIFIED_UTIL::output_ports() {
  static const std::vector<int> s_ports = {363, 364};
  return s_ports;
}

// Stages 1 and 2 ignore the port, since one clock serves the whole pipeline stage; stage 0 has one
// id per port, so port 408 reads id 10408. Another stage reads as 0, the same as not registered.
int CUT_MAC_UNIFIED_UTIL::get_input_port_clock(const CDB_ATOM_NODE* mac, int port, int stage) const {
  switch (stage) {
    case 0: return enum_of(mac, INPUT_REGISTER_BASE + port);
    case 1: return enum_of(mac, STAGE1_CLOCK);
    case 2: return enum_of(mac, STAGE2_CLOCK);
    default: return 0;
  }
}

// Setting stage 1 or 2 through one port changes what the getter returns for every port. A stage
// outside 0 to 2 writes nothing and gives no sign of it.
void CUT_MAC_UNIFIED_UTIL::set_input_port_clock(CDB_ATOM_NODE* mac, int port, int clock, int stage) const {
  if (stage == 0)
    mac->set_enum_data(INPUT_REGISTER_BASE + port, clock);
  else if (stage == 1 || stage == 2)
    mac->set_enum_data(stage == 1 ? STAGE1_CLOCK : STAGE2_CLOCK, clock);
}

int CUT_MAC_UNIFIED_UTIL::get_output_port_clock(const CDB_ATOM_NODE* mac, int port) const {
  return enum_of(mac, OUTPUT_REGISTER_BASE + port);
}

void CUT_MAC_UNIFIED_UTIL::set_output_port_clock(CDB_ATOM_NODE* mac, int port, int clock) const {
  mac->set_enum_data(OUTPUT_REGISTER_BASE + port, clock);
}

int CUT_MAC_UNIFIED_UTIL::get_basic_mode(const CDB_ATOM_NODE* mac) const { return enum_of(mac, BASIC_MODE); }
int CUT_MAC_UNIFIED_UTIL::get_clear_type(const CDB_ATOM_NODE* mac) const { return enum_of(mac, CLEAR_TYPE); }
bool CUT_MAC_UNIFIED_UTIL::is_chainout_adder_used(const CDB_ATOM_NODE* mac) const {
  return bool_of(mac, CHAINOUT_ADDER_USED);
}
bool CUT_MAC_UNIFIED_UTIL::is_chainout_accum_used(const CDB_ATOM_NODE* mac) const {
  return bool_of(mac, CHAINOUT_ACCUM_USED);
}
