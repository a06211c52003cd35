// The fitter's view of the design beyond the netlist: the atoms it has been told of and their
// location constraints, by atom id.
#pragma once

#include <map>
#include <set>
#include <tuple>

#include "fmain_location_constraint.h"

class CDB_ATOM_NODE;

class FITCC_DESIGN {
 public:
  // Tells the fitter of a new atom / of an atom removed without freeing it.
  void insert_atom(CDB_ATOM_NODE* atom, bool flag = false);
  void delete_atom_no_free(CDB_ATOM_NODE* atom, bool flag = false);
  bool has_atom(const CDB_ATOM_NODE* atom) const;

  // Null when the atom has no constraint.
  const FMAIN_LOCATION_CONSTRAINT* get_atom_location_constraint(const CDB_ATOM_NODE* atom) const;
  const FMAIN_LOCATION_CONSTRAINT* get_atom_location_constraint(unsigned atom_id) const;
  bool may_add_atom_location_constraint(const CDB_ATOM_NODE* atom) const;
  // Host choice: an atom keeps one constraint; adding replaces the one it had.
  void add_atom_location_constraint(unsigned atom_id, const FMAIN_LOCATION_CONSTRAINT& c);
  void clear_atom_constraints(const CDB_ATOM_NODE* atom);
  // Copies ref's constraint to atom (nothing when ref has none).
  void copy_atom_location_constraints(const CDB_ATOM_NODE* ref, const CDB_ATOM_NODE* atom, bool, bool);
  // Locked: the atom may not move (a locked constraint of a single point).
  bool is_locked(const CDB_ATOM_NODE* atom) const;

 private:
  std::set<unsigned> m_atoms;
  std::map<unsigned, FMAIN_LOCATION_CONSTRAINT> m_constraints;
};

// Partition ids of atoms and boundary-port ids of terminals, for designs with partitions. Keyed by
// atom id and the terminal's port type and index (stable, never an address).
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class FITCC_BOUNDARY_PORT_MANAGER {
 public:
  int get_partition_id(unsigned atom_id) const;  // -1 when none
  void set_partition_id(unsigned atom_id, int partition);
  int get_boundary_port_id(const CDB_ATOM_ITERM* iterm) const;  // -1 when none
  int get_boundary_port_id(const CDB_ATOM_OTERM* oterm) const;
  void set_boundary_port_id(const CDB_ATOM_ITERM* iterm, int id);
  void set_boundary_port_id(const CDB_ATOM_OTERM* oterm, int id);
  // Checks the boundary-port information. Host choice: consistent when every terminal with a
  // boundary-port id belongs to an atom with a partition id; the argument is a verbosity the
  // stand-in ignores. Counts its calls (check_count, for tests).
  bool check_bp_info(int verbosity);
  int check_count() const { return m_checks; }

 private:
  int m_checks = 0;
  std::map<unsigned, int> m_partitions;
  // (atom id, 0 input / 1 output, port type, port index) -> id
  std::map<std::tuple<unsigned, int, int, int>, int> m_port_ids;
};
