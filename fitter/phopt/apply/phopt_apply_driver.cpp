/*
 * Orders drivers by their virtual rank, so a derived driver can change the sweep order; the atom
 * id settles equal ranks.
 */
#include "phopt_apply_driver.h"

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"

namespace {
unsigned driver_atom_id(const CDB_ATOM_OTERM* oterm) { return oterm->get_my_node()->get_id(); }
}  // namespace

bool phopt_cmp_drivers(PHOPT_APPLY_DRIVER* a, PHOPT_APPLY_DRIVER* b) {
  const int ra = a->get_rank(), rb = b->get_rank();
  if (ra != rb) return ra < rb;
  return driver_atom_id(a->m_oterm) < driver_atom_id(b->m_oterm);
}
