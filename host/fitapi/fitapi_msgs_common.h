// Fitter messages the optimiser posts around a phase: start, end with the elapsed seconds, and the
// atom without a legal early placement that stops the post-APL-BLE phase. Build one and post() it.
#pragma once

#include "msg_post.h"

namespace FITAPI_MSGS_COMMON {

// Message ids of the stand-in (our own numbering).
constexpr unsigned FITAPI_PHOPT_START_ID = 170101;
constexpr unsigned FITAPI_PHOPT_END_ID = 170102;
constexpr unsigned FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT_ID = 170103;
constexpr unsigned FITAPI_PHOPT_RTM_DISABLED_FOR_PR_ID = 170104;

class FITAPI_PHOPT_START : public MSG_I {
 public:
  FITAPI_PHOPT_START();
};

class FITAPI_PHOPT_END : public MSG_I {
 public:
  explicit FITAPI_PHOPT_END(int elapsed_seconds);
};

// A warning naming the atom by its full hierarchical path.
class FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT : public MSG_W {
 public:
  explicit FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT(const char* hpath);
};

// Register retiming leaves the atoms of partial-reconfiguration partitions alone.
class FITAPI_PHOPT_RTM_DISABLED_FOR_PR : public MSG_W {
 public:
  FITAPI_PHOPT_RTM_DISABLED_FOR_PR();
};

}  // namespace FITAPI_MSGS_COMMON
