#include "phopt_trick_generators.h"

#include "phopt_assert.h"
#include "phopt_host_info.h"

// Until resynthesis and rolling are attached, their generators decline every driver.

bool PHOPT_RES::supported_family(int family) {
  return family == 8 || family == 15 || family == 25 || family == 45 || family == 47 || family == 56;
}

PHOPT_RES::PHOPT_RES(int max_luts, bool area) : m_max_luts(max_luts), m_area(area) {
  if (!supported_family(phopt_host_family())) PHOPT_INTERNAL_ERROR("supported_family()");
}
PHOPT_APPLY_DRIVER* PHOPT_RES::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) { return nullptr; }
void PHOPT_RES::generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>&) {}

