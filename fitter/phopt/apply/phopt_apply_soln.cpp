/*
 * Ranks solutions for trial: margin/area pairs 50/0, 80/2 and 80/1 are tried as 80/1, 80/2, 50/0.
 */
#include "phopt_apply_soln.h"

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"

bool phopt_cmp_solns(PHOPT_APPLY_SOLN* a, PHOPT_APPLY_SOLN* b) {
  const int ma = a->get_margin(), mb = b->get_margin();
  if (ma != mb) return ma > mb;
  const int aa = a->get_area(), ab = b->get_area();
  if (aa != ab) return aa < ab;
  return a->m_oterm->get_my_node()->get_id() < b->m_oterm->get_my_node()->get_id();
}
