// Broken invariants of memory inference: reported to the host under the module code "INFER" with
// the source file and line; the report does not return.
#pragma once

#include "msg_internal_error.h"

#define INFER_INTERNAL_ERROR(text) \
  MSG_INTERNAL_ERROR::report((text), "INFER", __FILE_NAME__, __LINE__)

// Reports the condition's own text when it does not hold.
#define INFER_ASSERT(condition)                         \
  do {                                                  \
    if (!(condition)) INFER_INTERNAL_ERROR(#condition); \
  } while (0)
