// Input terminal of an atom. It is owned by its atom; its source is an output terminal of an atom of
// the same netlist, or none. A connected terminal without a source is tied to a constant: logic 1,
// or logic 0 when the inverted bit is set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cdb_atom_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;

class CDB_ATOM_ITERM {
 public:
  CDB_ATOM_ITERM(const CDB_ATOM_ITERM&) = delete;
  CDB_ATOM_ITERM& operator=(const CDB_ATOM_ITERM&) = delete;

  CDB_ATOM_NODE* get_my_node() const { return m_node; }
  DB_INPUT_PORT_TYPE get_port_type() const { return m_port_type; }
  unsigned short get_port_index() const { return m_port_index; }

  unsigned char get_flags() const { return m_flags; }
  bool is_connected() const { return (m_flags & CDB_ITERM_FLAG_CONNECTED) != 0; }
  bool is_inverted() const { return (m_flags & CDB_ITERM_FLAG_INVERTED) != 0; }
  void set_inverted(bool on);
  // Bits 0-4 read as a signed 5-bit number (0: no global signal).
  int get_global_signal_type() const;
  void set_global_signal_type(int type);

  // The driver: mode LOCAL gives the source on this level; HIERARCHICAL follows hierarchy
  // boundaries to the leaf driver (null when a boundary on the way is undriven).
  CDB_ATOM_OTERM* get_source(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;
  bool is_logical_vcc() const { return is_connected() && !m_source && !is_inverted(); }
  bool is_logical_gnd() const { return is_connected() && !m_source && is_inverted(); }
  bool is_vcc_or_gnd() const { return is_connected() && !m_source; }

  // Usages: the port types this terminal is used as; the first is its own port type.
  bool is_used_as(int port) const;
  // The first usage, DB_MAX_INPUT_PORT_TYPE when none.
  DB_INPUT_PORT_TYPE get_any_usage_as() const;
  std::vector<DB_INPUT_PORT_TYPE> get_usages() const;
  void add_usage(DB_INPUT_PORT_TYPE port);

  // Port name ("DATAA", "CLK" ...), with "[index]" for a non-zero port index.
  std::string get_wysiwyg_port_name() const;

  // Internal error "is_modifiable()" when the atom or its netlist may not be edited.
  void check_is_modifiable_or_die() const;
  // Same, unless the setting "cdb_skip_atom_is_modifiable_check_in_header" (read once a process) is on.
  void check_is_modifiable_or_die_header() const;

  // Partner across a hierarchy boundary: for an input of a black box the boundary atom's output in
  // its child netlist; for the input of an output-side boundary atom the black box's output.
  CDB_ATOM_OTERM* get_hier_equivalent() const { return (m_extras & 1u) ? paired_oterm() : nullptr; }

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_NETLIST;
  friend class CDB_ATOM_TERM_EXTRAS;
  CDB_ATOM_ITERM(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned short index);
  ~CDB_ATOM_ITERM();
  CDB_ATOM_OTERM* paired_oterm() const;
  // From a pool of terminal-sized blocks (cdb_atom_block_pool.h).
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // 24 bytes: the boundary partner and usages beyond the own port type, which few terminals have,
  // are kept aside (cdb_atom_term_extras.h); m_extras says which of them this terminal has.
  CDB_ATOM_NODE* m_node;
  CDB_ATOM_OTERM* m_source = nullptr;
  DB_INPUT_PORT_TYPE m_port_type;
  unsigned short m_port_index;
  unsigned char m_flags = 0;
  unsigned char m_extras = 0;
};

// Free helpers of the host.
bool cdb_is_connected(const CDB_ATOM_ITERM* iterm);
// The output terminal on the other side of a hierarchy boundary, null for an ordinary terminal.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm);
