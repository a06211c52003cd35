/*
 * Answers the engine's two calls, driver offer and solution request, for three generators.
 * PHOPT_MDUP and PHOPT_BDUP give fixed answers, while PHOPT_RDUP passes both calls to the
 * generator in m_mdup and so follows whatever that one does.
 */
#include "phopt_trick_generators.h"

#include "phopt_assert.h"
#include "phopt_host_info.h"

// Until the techniques are attached, every generator declines its drivers and makes no solutions.

PHOPT_APPLY_DRIVER* PHOPT_MDUP::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
// The list is left as received, so entries already in it stay.
void PHOPT_MDUP::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

PHOPT_APPLY_DRIVER* PHOPT_RDUP::visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) {
  return m_mdup->visit_driver(apply, oterm, iterm);
}
void PHOPT_RDUP::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                    std::vector<PHOPT_APPLY_SOLN*>& solns) {
  // The driver goes to the same object that answered the offer, which keeps the two calls matched.
  m_mdup->generate_solutions(apply, driver, solns);
}

PHOPT_APPLY_DRIVER* PHOPT_BDUP::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
void PHOPT_BDUP::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

