// The synthesis gate netlist: owns its gates, keeps them in a bunched list of 100 slots (a removed
// gate leaves an empty slot, so walks stay valid while gates are added or removed; gates added during
// a walk are visited when the walk reaches their slot), and gives each gate a unique id in order of
// addition. It also owns the design's instance names.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_node.h"
#include "ktl_bunched_list.h"

using CDB_SGATE_NODE_LIST = KTL_BUNCHED_LIST<CDB_SGATE_NODE*, 100>;
using CDB_SGATE_NODE_ITERATOR = KTL_BUNCHED_LIST_CONST_ITERATOR<CDB_SGATE_NODE*, 100>;

// Constraints on register outputs that keep registers apart (e.g. synchronizer chains). The
// synthesis timing service fills it; tests set it directly.
class CDB_SGATE_COMPATIBLE_REGISTERS {
 public:
  void set_constraint(const CDB_SGATE_OTERM* oterm, bool is_synchronizer) { m_constraints[oterm] = is_synchronizer; }
  // True when the output has a constraint; with `ignore_synchronizers`, synchronizer constraints do
  // not count.
  bool oterm_has_constraint(const CDB_SGATE_OTERM* oterm, bool ignore_synchronizers) const {
    auto i = m_constraints.find(oterm);
    return i != m_constraints.end() && !(ignore_synchronizers && i->second);
  }

 private:
  std::map<const CDB_SGATE_OTERM*, bool> m_constraints;  // looked up only, never walked
};

class CDB_SGATE_NETLIST {
 public:
  explicit CDB_SGATE_NETLIST(int netlist_id = 0, std::string name = "top");
  ~CDB_SGATE_NETLIST();
  CDB_SGATE_NETLIST(const CDB_SGATE_NETLIST&) = delete;
  CDB_SGATE_NETLIST& operator=(const CDB_SGATE_NETLIST&) = delete;

  int get_id() const { return m_id; }
  const std::string& get_name() const { return m_name; }

  // Adds a gate; with `take_ownership` the netlist deletes it (always the case in this host: the
  // flag is accepted for the host's signature, and a gate added without it is still owned).
  // Returns the gate's id. Adding a gate twice or a gate of another netlist is an internal error.
  int add_node(CDB_SGATE_NODE* node, bool take_ownership = true);
  // Disconnects the gate (its loads become unconnected) and deletes it.
  void delete_node(CDB_SGATE_NODE* node);

  const CDB_SGATE_NODE_LIST& get_node_list() const { return m_nodes; }
  CDB_SGATE_NODE_ITERATOR get_node_iterator() const { return CDB_SGATE_NODE_ITERATOR(m_nodes); }
  int get_node_count() const { return m_nodes.count(); }
  // Gates in list order (a snapshot).
  std::vector<CDB_SGATE_NODE*> get_nodes() const;
  CDB_SGATE_NODE* find_node(int id) const;

  // Drops inputs whose source gate is gone and ties unconnected register controls to their idle
  // values; call once after building or reading.
  void prepare_for_use();
  // Removes every gate no output pin, component or preserved gate depends on: repeatedly deletes
  // gates whose outputs have no load, except I/O pins, components, user atoms and preserved gates.
  // With `keep_registers`, registers are kept too. Returns the number of gates removed.
  int sweep(bool keep_registers = false);
  // The same removal started from the given gates only (ids), following their drivers.
  int delete_unloaded_gates(const std::vector<int>& start_ids, bool keep_registers);

  HDB_SGATE_NAME_TABLE& get_name_table() { return m_names; }
  // Numbers for names of created gates (0, 1, 2, ... per netlist).
  int next_name_number() { return m_name_number++; }
  CDB_SGATE_HIERARCHY* get_hierarchy() { return &m_hierarchy; }

  // The compatible-register information, or null.
  CDB_SGATE_COMPATIBLE_REGISTERS* get_compatible_registers() const { return m_compatible.get(); }
  void set_compatible_registers(std::unique_ptr<CDB_SGATE_COMPATIBLE_REGISTERS> info) { m_compatible = std::move(info); }

  static bool formal_verification_is_on();
  static void set_formal_verification_on(bool on);

 private:
  int m_id;
  std::string m_name;
  CDB_SGATE_NODE_LIST m_nodes;
  std::vector<int> m_slot_of_id;  // slot by node id, -1 once deleted
  HDB_SGATE_NAME_TABLE m_names;
  int m_name_number = 0;
  CDB_SGATE_HIERARCHY m_hierarchy;
  std::unique_ptr<CDB_SGATE_COMPATIBLE_REGISTERS> m_compatible;
};

// Whether sweep (and the orphaned-logic helpers) may remove a gate that has no load: not I/O pins,
// components, user atoms or preserved gates; with `keep_registers` not registers either.
bool cdb_sgate_sweep_may_remove(const CDB_SGATE_NODE* node, bool keep_registers);

// True when synthesis runs several partitions in parallel (a setting of the run; false by default).
bool cdb_sgate_synthesis_is_running_in_parallel();
void cdb_sgate_set_synthesis_running_in_parallel(bool on);
