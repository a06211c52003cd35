// Output terminal of an atom, owned by its atom. Its raw fanout list holds the input terminals it
// drives on its own netlist level, in connection order (a removed load keeps the others' order).
#pragma once

#include <vector>

#include "cdb_atom_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
template <bool IS_CONST> class CDB_ATOM_FANOUT_ITERATOR;
class CDB_ATOM_FANOUT_RANGE;

class CDB_ATOM_OTERM {
 public:
  using RAW_FANOUT_ITERATOR = std::vector<CDB_ATOM_ITERM*>::const_iterator;

  CDB_ATOM_OTERM(const CDB_ATOM_OTERM&) = delete;
  CDB_ATOM_OTERM& operator=(const CDB_ATOM_OTERM&) = delete;

  CDB_ATOM_NODE* get_my_node() const { return m_node; }
  DB_OUTPUT_PORT_TYPE get_port_type() const { return m_port_type; }
  unsigned short get_port_index() const { return m_port_index; }
  bool is_used_as(int port) const { return port == m_port_type; }
  DB_OUTPUT_PORT_TYPE get_any_usage_as() const { return m_port_type; }
  std::string get_wysiwyg_port_name() const;

  RAW_FANOUT_ITERATOR begin_raw_iterm_fanout() const { return m_fanout.begin(); }
  RAW_FANOUT_ITERATOR end_raw_iterm_fanout() const { return m_fanout.end(); }
  const std::vector<CDB_ATOM_ITERM*>& get_raw_fanout() const { return m_fanout; }
  size_t get_raw_fanout_count() const { return m_fanout.size(); }

  // Loads in the given mode (HIERARCHICAL: leaf loads only, boundaries crossed); defined in
  // cdb_atom_oterm_sys.h.
  CDB_ATOM_FANOUT_RANGE fanout(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;
  bool has_fanout(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;
  bool has_fanout_greater_than(size_t n, CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;
  size_t get_fanout_count(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;
  bool has_fanout_exactly(size_t n, CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const {
    return get_fanout_count(mode) == n;
  }
  // Takes over every load of old (same netlist level), in old's fanout order; the netlist's
  // listeners hear of each move. Nothing happens when old is this terminal or null.
  void adopt_fanouts(CDB_ATOM_OTERM* old);
  // First load in the mode, null when none.
  CDB_ATOM_ITERM* get_first_fanout(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL) const;

  // Partner across a hierarchy boundary: for an output of a black box the output-side boundary
  // atom's input in its child netlist; for the output of an input-side boundary atom the black
  // box's input.
  CDB_ATOM_ITERM* get_hier_equivalent() const { return (m_extras & 1u) ? paired_iterm() : nullptr; }
  // Loads in the raw fanout list that are hierarchy boundary terminals; with none, a hierarchical
  // walk of the loads is the local walk.
  size_t get_boundary_load_count() const { return (m_extras & 2u) ? counted_boundary_loads() : 0; }

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_NETLIST;
  friend class CDB_ATOM_TERM_EXTRAS;
  CDB_ATOM_OTERM(CDB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port, unsigned short index)
      : m_node(node), m_port_type(port), m_port_index(index) {}
  ~CDB_ATOM_OTERM();
  CDB_ATOM_ITERM* paired_iterm() const;
  size_t counted_boundary_loads() const;
  // From a pool of terminal-sized blocks (cdb_atom_block_pool.h).
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // 40 bytes: the boundary partner and the count of boundary loads, which few terminals have, are
  // kept aside (cdb_atom_term_extras.h); m_extras says which of them this terminal has.
  CDB_ATOM_NODE* m_node;
  std::vector<CDB_ATOM_ITERM*> m_fanout;
  DB_OUTPUT_PORT_TYPE m_port_type;
  unsigned short m_port_index;
  unsigned char m_extras = 0;
};

CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm);
