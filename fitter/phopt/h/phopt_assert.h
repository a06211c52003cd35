// Broken invariants of the optimiser: reported to the host with the module code "PHOPT", the
// condition's text, the source file and line. The report does not return.
#pragma once

#include "msg_internal_error.h"

#define PHOPT_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "PHOPT", __FILE__, __LINE__)
#define PHOPT_ASSERT(cond) \
  do {                     \
    if (!(cond)) PHOPT_INTERNAL_ERROR(#cond); \
  } while (0)
