/*
 * Filters drivers by the kind of atom on each side of the LUT and offers one solution for an
 * accepted driver. No timing or location is looked at here; that is left to the solution's
 * implement.
 */
#include "phopt_bdup.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_apply_driver.h"
#include "phopt_bdup_soln.h"

bool PHOPT_BDUP::ok_bdup(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) {
  if (!oterm || !critical) return false;
  const CDB_ATOM_NODE* atom = oterm->get_my_node();
  if (!atom || !atom->is_lcell_comb()) return false;
  for (CDB_ATOM_ITERM* input : atom->iterms()) {
    // A constant is no flip-flop; an input without any connection is left out.
    if (input->is_vcc_or_gnd()) return false;
    const CDB_ATOM_OTERM* src = input->get_source(CDB_TRAVERSE::LOCAL);
    // Skipping unconnected inputs means that a LUT with no connected input at all passes too.
    if (!src) continue;
    if (!src->get_my_node() || !src->get_my_node()->is_ff()) return false;
  }
  return true;
}

PHOPT_APPLY_DRIVER* PHOPT_BDUP::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) {
  return ok_bdup(oterm, critical) ? new PHOPT_APPLY_DRIVER() : nullptr;
}

void PHOPT_BDUP::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>& solns) {
  solns.push_back(new PHOPT_BDUP_SOLN());
}
