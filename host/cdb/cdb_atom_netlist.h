// The placed atom netlist. It owns its atoms; black boxes own their child netlists.
//
// Node order: the atom list holds atoms in creation order. Deleting an atom empties its entry (a
// hole the walks skip); holes are squeezed out when they are more than half the list and no walk is
// open. New atoms are always appended, so ids grow along the list.
//
// Deletion: listeners hear of every created atom and of every atom about to be deleted, before its
// terminals are disconnected and before its memory goes. While any atom or fanout walk is open the
// memory of deleted atoms is kept (the atom reads is_deleted()) and freed when the last walk ends, so
// a walk never reads freed memory.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_kinds.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_types.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_RANGE;

// Told of atom creation and deletion in a netlist tree (listeners sit on the root netlist).
class CDB_ATOM_NETLIST_LISTENER {
 public:
  virtual ~CDB_ATOM_NETLIST_LISTENER() = default;
  virtual void atom_created(CDB_ATOM_NODE* atom) = 0;
  virtual void atom_deleting(CDB_ATOM_NODE* atom) = 0;
  // The root netlist is going (after its atoms were deleted); the listener must forget it.
  virtual void netlist_deleting(CDB_ATOM_NETLIST*) {}
  // An input terminal was connected, tied, disconnected or moved to another driver (after the
  // change; old_source is the driver it had before, null when none).
  virtual void iterm_changed(CDB_ATOM_ITERM*, CDB_ATOM_OTERM* /*old_source*/) {}
  // A single terminal is about to be deleted (not told for the terminals of a deleted atom).
  virtual void iterm_deleting(CDB_ATOM_ITERM*) {}
  virtual void oterm_deleting(CDB_ATOM_OTERM*) {}
};

class CDB_ATOM_NETLIST {
 public:
  explicit CDB_ATOM_NETLIST(std::string name = "top");
  ~CDB_ATOM_NETLIST();  // deletes every atom (listeners are told)
  CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
  CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

  const std::string& get_name() const { return m_name; }
  void set_name(const std::string& name) { m_name = name; }
  // The black box holding this netlist, null for a root netlist.
  CDB_ATOM_NODE* get_parent_atom() const { return m_parent_atom; }
  CDB_ATOM_NETLIST* get_parent_netlist() const;
  CDB_ATOM_NETLIST* get_root();

  // ---- atoms ----
  // Creates an atom of that kind with the terminals its kind always has: LUT COMBOUT, flip-flop Q,
  // input pin DATAOUT, LUT-RAM output; inputs are added when connected. Named by its hierarchical
  // path; duplicate names are allowed.
  CDB_ATOM_NODE* create_atom(CDB_ATOM_BASIC_TYPE type, const std::string& name);
  // Disconnects every terminal (its loads too) and deletes the atom, its terminals and its child
  // netlist; listeners are told first.
  void delete_atom(CDB_ATOM_NODE* atom);

  // Deferred deletion: flagged atoms stay until delete_flagged_nodes, which deletes every flagged
  // atom of this netlist and its child netlists, in list order; returns how many went.
  void flag_for_deletion(CDB_ATOM_NODE* atom) { atom->m_flagged = true; }
  size_t delete_flagged_nodes();

  size_t get_atom_count() const { return m_live_count; }  // this level
  size_t get_hier_atom_count() const;                     // with child netlists, boxes included
  bool empty() const { return m_live_count == 0; }
  // The raw atom list: entries in order, null for holes.
  size_t get_atom_list_size() const { return m_atoms.size(); }
  CDB_ATOM_NODE* get_atom_list_entry(size_t pos) const { return m_atoms[pos]; }
  // Atoms of this level in list order (no holes).
  std::vector<CDB_ATOM_NODE*> get_atoms() const;
  // Walk in list order; HIERARCHICAL descends into child netlists (cdb_atom_netlist_sys.h).
  CDB_ATOM_RANGE nodes(CDB_TRAVERSE mode = CDB_TRAVERSE::LOCAL);

  CDB_ATOM_NODE* find_atom_by_id(unsigned id) const;  // this level
  CDB_ATOM_NODE* find_atom_by_name(const std::string& hpath) const;  // first in list order

  // ---- connections (both terminals on this netlist level) ----
  // Connects iterm to oterm, replacing its former connection.
  void connect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
  // Ties iterm to constant 1 or 0.
  void tie(CDB_ATOM_ITERM* iterm, bool value);
  // Removes iterm's connection (flags: connected and inverted cleared).
  void disconnect(CDB_ATOM_ITERM* iterm);
  // Moves every load of from to to, in fanout order.
  void move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  // Moves a connected load to position (clamped to the last) in its driver's fanout list, keeping
  // the others' order: undo puts a load back where it stood. Not an edit: no listener is told.
  void set_load_position(CDB_ATOM_ITERM* iterm, size_t position);
  // Where the load stands in its driver's fanout list; internal error when it has no driver.
  static size_t get_load_position(const CDB_ATOM_ITERM* iterm);

  // ---- hierarchy ----
  // Gives a black box an empty child netlist (returns the existing one when it has one).
  CDB_ATOM_NETLIST* create_child_netlist(CDB_ATOM_NODE* box);
  // Adds an input to a box: an input terminal DB_DATAIN[i] on the box and an input-side boundary
  // atom in its child with output DB_DATAOUT, paired. Returns the boundary atom.
  CDB_ATOM_NODE* add_box_input(CDB_ATOM_NODE* box, const std::string& name);
  // Adds an output: an output DB_DATAOUT[j] on the box and an output-side boundary atom in the child
  // with input DB_DATAIN, paired. Returns the boundary atom.
  CDB_ATOM_NODE* add_box_output(CDB_ATOM_NODE* box, const std::string& name);

  // ---- listeners (on the root) ----
  void add_listener(CDB_ATOM_NETLIST_LISTENER* l);
  void remove_listener(CDB_ATOM_NETLIST_LISTENER* l);

  bool is_modifiable() const { return m_modifiable; }
  void set_modifiable(bool on) { m_modifiable = on; }

  // Created-from map: a new output's instance name -> the name it was made from.
  void add_new_atom_to_created_from_map(const std::string& new_name, const std::string& old_name);
  const std::map<std::string, std::string>& get_created_from_map() const { return m_created_from; }

  // Open walks (atom and fanout iterators) across the process; deleted atoms are freed when it is 0.
  static void walk_opened();
  static void walk_closed();

 private:
  void notify_created(CDB_ATOM_NODE* atom);
  void notify_deleting(CDB_ATOM_NODE* atom);
  void notify_iterm_changed(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* old_source);
  void notify_terminal_deleting(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
  void compact_if_worth_it();
  void free_atom(CDB_ATOM_NODE* atom);
  void unlink_iterm(CDB_ATOM_ITERM* iterm);
  // Pairs terminals across a hierarchy boundary, keeping the drivers' boundary-load counts.
  void pair(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
  void unpair(CDB_ATOM_ITERM* iterm);
  void unpair(CDB_ATOM_OTERM* oterm);
  friend class CDB_ATOM_NODE;

  std::string m_name;
  CDB_ATOM_NODE* m_parent_atom = nullptr;
  std::vector<CDB_ATOM_NODE*> m_atoms;
  size_t m_live_count = 0;
  std::vector<CDB_ATOM_NETLIST_LISTENER*> m_listeners;
  std::map<std::string, std::string> m_created_from;
  bool m_modifiable = true;
};

// The walks (nodes(), fanout()) come with the netlist.
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_oterm_sys.h"
