/*
 * Builds fitter messages: each constructor sets its message id and then fills the format text,
 * leaving the posting to the caller.
 */
#include "fitapi_msgs_common.h"

namespace FITAPI_MSGS_COMMON {

FITAPI_PHOPT_START::FITAPI_PHOPT_START() {
  set_id(FITAPI_PHOPT_START_ID);
  fill_args("Physical synthesis optimization started");
}

FITAPI_PHOPT_END::FITAPI_PHOPT_END(int elapsed_seconds) {
  set_id(FITAPI_PHOPT_END_ID);
  // The placeholder takes the first argument as a decimal integer, so 12 reads "ended after 12
  // seconds".
  fill_args("Physical synthesis optimization ended after %1!d! seconds", elapsed_seconds);
}

FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT::FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT(const char* hpath) {
  set_id(FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT_ID);
  fill_args("Atom %1!s! has no legal early placement; physical synthesis optimization skips this phase",
            hpath ? hpath : "");
}

FITAPI_PHOPT_RTM_DISABLED_FOR_PR::FITAPI_PHOPT_RTM_DISABLED_FOR_PR() {
  set_id(FITAPI_PHOPT_RTM_DISABLED_FOR_PR_ID);
  fill_args("Register retiming is disabled for the atoms of partial reconfiguration partitions");
}

}  // namespace FITAPI_MSGS_COMMON
