/*
 * Supplies the default answer to a driver offer: a newly allocated, default-constructed driver,
 * whatever the arguments.
 */
#include "phopt_soln_generator.h"

#include "phopt_apply_driver.h"

PHOPT_APPLY_DRIVER* PHOPT_SOLN_GENERATOR::visit_driver(PHOPT_APPLY*, CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) {
  return new PHOPT_APPLY_DRIVER();
}
