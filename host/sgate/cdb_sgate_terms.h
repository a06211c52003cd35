// Input and output terminals of the synthesis gate netlist.
//
// Constant semantics: an input that is connected but has no source is tied to a constant, 0 when its
// inverted flag is set and 1 otherwise (set_gnd and set_vcc make exactly that). An input that is not
// connected (neither itself nor through its parent input) carries no value. An input with a source
// sees the source's value, complemented when its inverted flag is set.
#pragma once

#include <vector>

#include "cdb_sgate_types.h"

class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;

class CDB_SGATE_ITERM {
 public:
  // A new terminal belongs to `node`, which owns and deletes it (never delete a terminal; use
  // CDB_SGATE_NODE::delete_input_term). create_input_term is the usual way to make one.
  CDB_SGATE_ITERM(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, int index);
  ~CDB_SGATE_ITERM();
  CDB_SGATE_ITERM(const CDB_SGATE_ITERM&) = delete;
  CDB_SGATE_ITERM& operator=(const CDB_SGATE_ITERM&) = delete;

  CDB_SGATE_NODE* get_my_node() const { return m_node; }
  DB_INPUT_PORT_TYPE get_port_type() const { return m_type; }
  int get_index() const { return m_index; }

  CDB_SGATE_OTERM* get_source() const { return m_source; }
  bool has_source() const { return m_source != nullptr; }
  // Own connected flag (see cdb_is_parent_connected for the parent's).
  bool is_connected() const { return m_connected; }
  CDB_SGATE_ITERM* get_parent_input() const { return m_parent; }
  void set_parent_input(CDB_SGATE_ITERM* parent) { m_parent = parent; }

  bool is_inverted() const { return m_inverted; }
  void invert() { m_inverted = !m_inverted; }
  void clear_invert() { m_inverted = false; }
  void set_inverted(bool inverted) { m_inverted = inverted; }

  // Tied to a constant: connected (itself or through the parent) without a source.
  bool is_vcc_or_gnd() const;
  bool is_vcc() const { return is_vcc_or_gnd() && !m_inverted; }
  bool is_gnd() const { return is_vcc_or_gnd() && m_inverted; }
  void set_vcc();
  void set_gnd();
  // Becomes a load of `source` (leaving any previous source); the inverted flag is kept.
  void connect(CDB_SGATE_OTERM* source);
  // Leaves its source and becomes unconnected (no value at all).
  void disconnect();

 private:
  friend class CDB_SGATE_OTERM;
  CDB_SGATE_NODE* m_node;
  DB_INPUT_PORT_TYPE m_type;
  int m_index;
  CDB_SGATE_OTERM* m_source = nullptr;
  CDB_SGATE_ITERM* m_parent = nullptr;
  bool m_connected = false;
  bool m_inverted = false;
};

// True when the input has a parent input and that parent is connected.
bool cdb_is_parent_connected(const CDB_SGATE_ITERM* iterm);
inline bool cdb_is_connected(const CDB_SGATE_ITERM* iterm) {
  return iterm != nullptr && iterm->get_parent_input() != nullptr && cdb_is_parent_connected(iterm);
}
// Connected in the wider sense: its own flag or its parent's.
inline bool cdb_iterm_is_connected(const CDB_SGATE_ITERM* iterm) {
  return iterm != nullptr && (iterm->is_connected() || cdb_is_parent_connected(iterm));
}

class CDB_SGATE_OTERM {
 public:
  // A new terminal belongs to `node`, which owns and deletes it.
  CDB_SGATE_OTERM(CDB_SGATE_NODE* node, DB_OUTPUT_PORT_TYPE type, int index);
  // Leaves every load unconnected.
  ~CDB_SGATE_OTERM();
  CDB_SGATE_OTERM(const CDB_SGATE_OTERM&) = delete;
  CDB_SGATE_OTERM& operator=(const CDB_SGATE_OTERM&) = delete;

  CDB_SGATE_NODE* get_my_node() const { return m_node; }
  DB_OUTPUT_PORT_TYPE get_port_type() const { return m_type; }
  int get_index() const { return m_index; }

  // Loads in the order they were attached.
  const std::vector<CDB_SGATE_ITERM*>& get_fanouts() const { return m_fanouts; }
  int get_fanout_count() const { return static_cast<int>(m_fanouts.size()); }
  CDB_SGATE_ITERM* get_fanout(int i) const { return m_fanouts[i]; }
  bool has_fanout() const { return !m_fanouts.empty(); }
  bool has_fanout_exactly(int n) const { return get_fanout_count() == n; }

  // Makes `iterm` a load of this output (appended last), leaving its previous source; its inverted
  // flag is kept.
  void insert_fanout(CDB_SGATE_ITERM* iterm);
  void insert_unordered_fanout_term(CDB_SGATE_ITERM* iterm) { insert_fanout(iterm); }
  void remove_fanout(CDB_SGATE_ITERM* iterm);
  // Leaves every load unconnected at once.
  void remove_all_fanouts();
  // Leaves unconnected, in one pass, every load of a gate `gone` says goes (indexed by gate id);
  // the others keep their order.
  void remove_fanouts_of_gates(const std::vector<char>& gone);
  // Takes over every load of `old` in its order, each keeping its inverted flag.
  void adopt_fanouts(CDB_SGATE_OTERM* old, bool unused = false);

  // Scratch fields for recognition passes (-1 until set).
  int get_scratch_index() const { return m_scratch_index; }
  void set_scratch_index(int v) { m_scratch_index = v; }
  int get_scratch_mark() const { return m_scratch_mark; }
  void set_scratch_mark(int v) { m_scratch_mark = v; }

 private:
  friend class CDB_SGATE_ITERM;
  void erase_fanout(CDB_SGATE_ITERM* iterm);
  CDB_SGATE_NODE* m_node;
  DB_OUTPUT_PORT_TYPE m_type;
  int m_index;
  std::vector<CDB_SGATE_ITERM*> m_fanouts;
  int m_scratch_index = -1;
  int m_scratch_mark = -1;
};
