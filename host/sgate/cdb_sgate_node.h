// The common part of every gate of the synthesis gate netlist: kind, id, name, instance name, and the
// input and output terminals it owns. Ordered input slots (registers, multiplexers, latches) point at
// terminals the node owns.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cdb_sgate_terms.h"
#include "cdb_sgate_types.h"
#include "hdb_sgate_instance_name.h"

class CDB_SGATE_NETLIST;

class CDB_SGATE_NODE {
 public:
  CDB_SGATE_NODE(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* instance_name, std::string name);
  // Disconnects and deletes its terminals: its loads become unconnected.
  virtual ~CDB_SGATE_NODE();
  CDB_SGATE_NODE(const CDB_SGATE_NODE&) = delete;
  CDB_SGATE_NODE& operator=(const CDB_SGATE_NODE&) = delete;

  CDB_SGATE_TYPE get_sgate_type() const { return m_type; }
  const char* get_type_name() const { return cdb_sgate_type_name(m_type); }
  // Id given by the netlist when the node is added (creation order, unique per netlist); -1 before.
  int get_id() const { return m_id; }
  CDB_SGATE_NETLIST* get_netlist() const { return m_netlist; }

  // Own name text (may be empty).
  const std::string& get_name() const { return m_name; }
  const char* get_string_name() const { return m_name.c_str(); }
  void set_name(const std::string& name) { m_name = name; }
  HDB_INSTANCE_NAME* get_instance_name() const { return m_instance_name; }
  void set_instance_name(HDB_INSTANCE_NAME* name) { m_instance_name = name; }
  // The instance name's hierarchy path, else the own name.
  std::string get_string_hpath() const;

  // Inputs, in creation order. The node owns them.
  CDB_SGATE_ITERM* create_input_term(DB_INPUT_PORT_TYPE type, int index = 0);
  const std::vector<CDB_SGATE_ITERM*>& get_iterms() const { return m_iterm_views; }
  int get_iterm_count() const { return static_cast<int>(m_iterm_views.size()); }
  CDB_SGATE_ITERM* get_iterm(int i) const { return m_iterm_views[i]; }
  // The first input of that type and index, or null.
  CDB_SGATE_ITERM* get_iterm_by_type(DB_INPUT_PORT_TYPE type, int index = 0) const;
  // Checks that a terminal made with the CDB_SGATE_ITERM constructor is this node's (it already is:
  // the constructor gives it to its node) and returns it.
  CDB_SGATE_ITERM* insert_unordered_fanin_term(CDB_SGATE_ITERM* iterm);
  // Deletes an input the node owns (leaving its source).
  void delete_input_term(CDB_SGATE_ITERM* iterm);

  // Ordered slots. The slot vector grows as needed; empty slots are null.
  void set_ordered_input_term(int slot, CDB_SGATE_ITERM* iterm);
  CDB_SGATE_ITERM* get_ordered_input_term(int slot) const;
  int get_ordered_input_count() const { return static_cast<int>(m_ordered.size()); }

  // Outputs, in creation order. The node owns them.
  CDB_SGATE_OTERM* create_output_term(DB_OUTPUT_PORT_TYPE type, int index = 0);
  const std::vector<CDB_SGATE_OTERM*>& get_oterms() const { return m_oterm_views; }
  int get_oterm_count() const { return static_cast<int>(m_oterm_views.size()); }
  CDB_SGATE_OTERM* get_oterm(int i) const { return i < get_oterm_count() ? m_oterm_views[i] : nullptr; }
  CDB_SGATE_OTERM* get_oterm_by_type(DB_OUTPUT_PORT_TYPE type, int index = 0) const;
  CDB_SGATE_OTERM* insert_unordered_fanout_term(CDB_SGATE_OTERM* oterm);

  // Some output has a load.
  bool has_fanout() const;

  // A mark that keeps the gate through sweep and out of inference (e.g. a preserve attribute).
  bool is_preserved() const { return m_preserved; }
  void set_preserved(bool on) { m_preserved = on; }
  // A per-gate mark for passes that tag RAM gates.
  bool is_marked_as_ram() const { return m_marked_as_ram; }
  void set_marked_as_ram(bool on) { m_marked_as_ram = on; }

  // A mark for registers left without purpose by a conversion (sweep removes them when unloaded).
  bool is_marked_orphaned() const { return m_marked_orphaned; }
  void set_marked_orphaned(bool on) { m_marked_orphaned = on; }

  // An output a pass may ask a gate for (null unless set, e.g. by a test).
  virtual CDB_SGATE_OTERM* get_special_oterm() const { return m_special_oterm; }
  void set_special_oterm(CDB_SGATE_OTERM* ot) { m_special_oterm = ot; }

 private:
  friend class CDB_SGATE_NETLIST;
  friend class CDB_SGATE_ITERM;
  friend class CDB_SGATE_OTERM;
  void adopt_iterm(CDB_SGATE_ITERM* iterm);
  void adopt_oterm(CDB_SGATE_OTERM* oterm);
  CDB_SGATE_TYPE m_type;
  int m_id = -1;
  CDB_SGATE_NETLIST* m_netlist = nullptr;
  int m_slot = -1;
  std::string m_name;
  HDB_INSTANCE_NAME* m_instance_name;
  // The node owns the terminals its two lists hold (deleted in its destructor).
  std::vector<CDB_SGATE_ITERM*> m_iterm_views;
  std::vector<CDB_SGATE_ITERM*> m_ordered;
  // Inputs by (type, index) in creation order, kept only from s_index_from inputs on: a small gate's
  // lookup scans its list (most gates have two to four inputs; the map would cost more than the gate).
  static constexpr size_t s_index_from = 16;
  using ITERM_INDEX = std::multimap<std::pair<int, int>, CDB_SGATE_ITERM*>;
  std::unique_ptr<ITERM_INDEX> m_iterm_index;
  std::vector<CDB_SGATE_OTERM*> m_oterm_views;
  CDB_SGATE_OTERM* m_special_oterm = nullptr;
  bool m_preserved = false;
  bool m_marked_as_ram = false;
  bool m_marked_orphaned = false;
};
