// Cell descriptions of the atom kinds as netlist writers see them: per cell type (the atom's basic
// type) an ordered port map, the cell's name, and whether the map carries default values.
//
// Host choice: one fixed map per basic type, the same in every family and for any map version. Input
// entries are kind 0, output entries kind 1; widths are the bits of the port. Output entries of
// flag bit 6 (0x40) are hidden. Only the pin maps carry explicit defaults (an output pin's enable
// defaults to on); the others leave unconnected inputs to the writer's built-in defaults. Cell names
// are the lower-case basic type names ("lcell_comb", "ff", "lutram" ...).
#pragma once

#include <cstdint>

struct CDB_WYSIWYG_PORT_MAP {
  int m_port_type;
  int m_kind;             // 0 input, 1 output
  unsigned short m_width;
  unsigned char m_flags;
  uint64_t m_defaults;    // bit k: default value of bit k (inputs)

  int get_port_type() const { return m_port_type; }
  int get_kind() const { return m_kind; }
  unsigned short get_width() const { return m_width; }
  unsigned char get_flags() const { return m_flags; }
  bool get_default_value(unsigned bit) const { return bit < 64 && ((m_defaults >> bit) & 1u); }
};

class WYS_INFO {
 public:
  // The port map of a cell type (null and size 0 for a type without one).
  static const CDB_WYSIWYG_PORT_MAP* get_port_map(int type, int version);
  static int get_port_map_size(int type, int version);
  static const char* get_wysiwyg_string_name(int type, int family);
  static bool has_explicit_default_values(int type, int version);
};
