// The host's current parameter interface: boolean and enumerated cell data of atoms by number.
#pragma once

class CDB_ATOM_NODE;

enum CGA_BOOL_DATA_ENUM : int {
  CGA_BOOL_BYPASS_REGISTER = 5,
  CGA_BOOL_TIE_HIGH = 45,
  CGA_BOOL_POWER_UP_DONT_CARE = 239
};

enum CGA_ENUM_DATA_ENUM : int {
  CGA_ENUM_PULSE_WIDTH = 72,
  CGA_ENUM_DATA_120 = 120,
  CGA_ENUM_DSP_PIPELINE_CLOCK_A = 179,
  CGA_ENUM_DSP_PIPELINE_CLOCK_B = 180
};

class CGA_INTERFACE {
 public:
  // False when the atom has no value for the number.
  bool get_bool_data(const CDB_ATOM_NODE* atom, int id, bool* out) const;
  bool get_enum_data(const CDB_ATOM_NODE* atom, int id, int* out) const;
  void set_bool_data(CDB_ATOM_NODE* atom, int id, bool value) const;
  void set_enum_data(CDB_ATOM_NODE* atom, int id, int value) const;
  // A data item written as a plain number (the enumerated space).
  void set_data_item(CDB_ATOM_NODE* atom, int id, int value) const { set_enum_data(atom, id, value); }
};

CGA_INTERFACE* cga_current_interface();
// Boolean cell data with a default when unset.
bool cut_cga_get_bool_data(const CDB_ATOM_NODE* atom, int id, bool dflt);
// A flip-flop whose bypass data (5) is set and whose data input a routing register drives (the
// register that took its place) passes its data input straight to its output: timing, BLIF writing
// and simulation treat it as a wire from DATA to Q. Elsewhere the bit changes nothing.
bool cga_is_bypassed_register(const CDB_ATOM_NODE* atom);
// A flip-flop whose data input a routing register (kind 401) drives.
bool cga_is_fed_by_routing_register(const CDB_ATOM_NODE* atom);
