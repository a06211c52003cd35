/*
 * Gives access to numbered cell data of atoms and recognises flip-flops that a routing register
 * feeds. The getters accept a null atom and return false, while the setters need a real one.
 */
#include "cga_interface.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, int id, bool* out) const {
  return atom && atom->get_bool_data(id, out);
}
bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, int id, int* out) const {
  return atom && atom->get_enum_data(id, out);
}
void CGA_INTERFACE::set_bool_data(CDB_ATOM_NODE* atom, int id, bool value) const { atom->set_bool_data(id, value); }
void CGA_INTERFACE::set_enum_data(CDB_ATOM_NODE* atom, int id, int value) const { atom->set_enum_data(id, value); }

CGA_INTERFACE* cga_current_interface() {
  // One shared object without state of its own; callers must not delete it.
  static CGA_INTERFACE s_interface;
  return &s_interface;
}

bool cut_cga_get_bool_data(const CDB_ATOM_NODE* atom, int id, bool dflt) {
  bool v = dflt;
  // The default is returned whenever the read fails, whatever the call left in v.
  return atom && atom->get_bool_data(id, &v) ? v : dflt;
}

bool cga_is_fed_by_routing_register(const CDB_ATOM_NODE* atom) {
  if (!atom || !atom->is_ff()) return false;
  // A missing data terminal or an undriven input leaves driver null and ends in false.
  const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_FF_DATA);
  const CDB_ATOM_OTERM* src = data ? data->get_source() : nullptr;
  const CDB_ATOM_NODE* driver = src ? src->get_my_node() : nullptr;
  return driver && driver->is_ff() && driver->get_phys_impl() == DEV_PHYS_IMPL_TARV_FF;
}

bool cga_is_bypassed_register(const CDB_ATOM_NODE* atom) {
  return atom && atom->is_ff() && cut_cga_get_bool_data(atom, CGA_BOOL_BYPASS_REGISTER, false) &&
         cga_is_fed_by_routing_register(atom);
}
