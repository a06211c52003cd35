#include "cga_interface.h"

#include "cdb_atom_node.h"

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, int id, bool* out) const {
  return atom && atom->get_bool_data(id, out);
}
bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, int id, int* out) const {
  return atom && atom->get_enum_data(id, out);
}
void CGA_INTERFACE::set_bool_data(CDB_ATOM_NODE* atom, int id, bool value) const { atom->set_bool_data(id, value); }
void CGA_INTERFACE::set_enum_data(CDB_ATOM_NODE* atom, int id, int value) const { atom->set_enum_data(id, value); }

CGA_INTERFACE* cga_current_interface() {
  static CGA_INTERFACE s_interface;
  return &s_interface;
}

bool cut_cga_get_bool_data(const CDB_ATOM_NODE* atom, int id, bool dflt) {
  bool v = dflt;
  return atom && atom->get_bool_data(id, &v) ? v : dflt;
}
