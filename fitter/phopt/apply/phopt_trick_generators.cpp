#include "phopt_trick_generators.h"

#include "phopt_assert.h"
#include "phopt_host_info.h"

// Until the techniques are attached, every generator declines its drivers and makes no solutions.

PHOPT_APPLY_DRIVER* PHOPT_MDUP::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
void PHOPT_MDUP::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

PHOPT_APPLY_DRIVER* PHOPT_RDUP::visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) {
  return m_mdup->visit_driver(apply, oterm, iterm);
}
void PHOPT_RDUP::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                    std::vector<PHOPT_APPLY_SOLN*>& solns) {
  m_mdup->generate_solutions(apply, driver, solns);
}

PHOPT_APPLY_DRIVER* PHOPT_BDUP::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
void PHOPT_BDUP::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

bool PHOPT_RES::supported_family(int family) {
  return family == 8 || family == 15 || family == 25 || family == 45 || family == 47 || family == 56;
}

PHOPT_RES::PHOPT_RES(int max_luts, bool area) : m_max_luts(max_luts), m_area(area) {
  if (!supported_family(phopt_host_family())) PHOPT_INTERNAL_ERROR("supported_family()");
}
PHOPT_APPLY_DRIVER* PHOPT_RES::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
void PHOPT_RES::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

