/*
 * Holds the fitter's per-atom bookkeeping in containers keyed by atom id: which atoms belong to
 * the design, their location constraints, and the partition and boundary port ids. Lookups report
 * a missing entry as null or -1 and insert nothing. Membership and constraints are independent, so
 * each has to be updated by its own call.
 */
#include "fitcc_design.h"

#include "cdb_atom_node.h"

void FITCC_DESIGN::insert_atom(CDB_ATOM_NODE* atom, bool) { m_atoms.insert(atom->get_id()); }
// Only the membership goes; a location constraint stored under this id stays until
// clear_atom_constraints.
void FITCC_DESIGN::delete_atom_no_free(CDB_ATOM_NODE* atom, bool) { m_atoms.erase(atom->get_id()); }
bool FITCC_DESIGN::has_atom(const CDB_ATOM_NODE* atom) const { return m_atoms.count(atom->get_id()) != 0; }

const FMAIN_LOCATION_CONSTRAINT* FITCC_DESIGN::get_atom_location_constraint(unsigned atom_id) const {
  auto it = m_constraints.find(atom_id);
  return it == m_constraints.end() ? nullptr : &it->second;
}
const FMAIN_LOCATION_CONSTRAINT* FITCC_DESIGN::get_atom_location_constraint(const CDB_ATOM_NODE* atom) const {
  return get_atom_location_constraint(atom->get_id());
}
bool FITCC_DESIGN::may_add_atom_location_constraint(const CDB_ATOM_NODE* atom) const {
  return !is_locked(atom);
}
// Replaces any constraint the atom already has, without asking may_add_atom_location_constraint;
// that check is left to the caller.
void FITCC_DESIGN::add_atom_location_constraint(unsigned atom_id, const FMAIN_LOCATION_CONSTRAINT& c) {
  m_constraints[atom_id] = c;
}
void FITCC_DESIGN::clear_atom_constraints(const CDB_ATOM_NODE* atom) { m_constraints.erase(atom->get_id()); }
void FITCC_DESIGN::copy_atom_location_constraints(const CDB_ATOM_NODE* ref, const CDB_ATOM_NODE* atom, bool, bool) {
  // A reference atom without a constraint leaves the target's own one in place. The pointer stays
  // valid if the subscript inserts a new entry, as map insertion does not move existing elements.
  if (const FMAIN_LOCATION_CONSTRAINT* c = get_atom_location_constraint(ref)) m_constraints[atom->get_id()] = *c;
}
bool FITCC_DESIGN::is_locked(const CDB_ATOM_NODE* atom) const {
  const FMAIN_LOCATION_CONSTRAINT* c = get_atom_location_constraint(atom);
  if (!c || !c->get_locked_constraint().has_constraint()) return false;
  const FMAIN_LOCKED_CONSTRAINT& l = c->get_locked_constraint();
  // Locked means the region has shrunk to one cell: x 5..5 with y 7..7 is locked, x 5..6 with y
  // 7..7 is not.
  return l.get_xmin() == l.get_xmax() && l.get_ymin() == l.get_ymax();
}

int FITCC_BOUNDARY_PORT_MANAGER::get_partition_id(unsigned atom_id) const {
  auto it = m_partitions.find(atom_id);
  return it == m_partitions.end() ? -1 : it->second;
}
void FITCC_BOUNDARY_PORT_MANAGER::set_partition_id(unsigned atom_id, int partition) { m_partitions[atom_id] = partition; }
namespace {
// The second element is 0 for inputs and 1 for outputs, so an input and an output of one atom with
// equal port type and index keep separate ids.
std::tuple<unsigned, int, int, int> key(const CDB_ATOM_ITERM* t) {
  return {t->get_my_node()->get_id(), 0, t->get_port_type(), t->get_port_index()};
}
std::tuple<unsigned, int, int, int> key(const CDB_ATOM_OTERM* t) {
  return {t->get_my_node()->get_id(), 1, t->get_port_type(), t->get_port_index()};
}
}  // namespace

int FITCC_BOUNDARY_PORT_MANAGER::get_boundary_port_id(const CDB_ATOM_ITERM* iterm) const {
  auto it = m_port_ids.find(key(iterm));
  return it == m_port_ids.end() ? -1 : it->second;
}
int FITCC_BOUNDARY_PORT_MANAGER::get_boundary_port_id(const CDB_ATOM_OTERM* oterm) const {
  auto it = m_port_ids.find(key(oterm));
  return it == m_port_ids.end() ? -1 : it->second;
}
void FITCC_BOUNDARY_PORT_MANAGER::set_boundary_port_id(const CDB_ATOM_ITERM* iterm, int id) { m_port_ids[key(iterm)] = id; }
void FITCC_BOUNDARY_PORT_MANAGER::set_boundary_port_id(const CDB_ATOM_OTERM* oterm, int id) { m_port_ids[key(oterm)] = id; }

bool FITCC_BOUNDARY_PORT_MANAGER::check_bp_info(int /*verbosity*/) {
  ++m_checks;
  // Each non-negative port id needs a partition entry for its atom; negative ids are skipped, and
  // an empty table passes.
  for (const auto& [k, id] : m_port_ids)
    if (id >= 0 && !m_partitions.count(std::get<0>(k))) return false;
  return true;
}
