// The formal-verification black-box decision. Black boxes are chosen by hierarchy path
// ("top|a|b", "|" between levels); a hierarchy is treated as a black box when it or one of its
// ancestors is marked, and the answer names the marked hierarchy.
#pragma once

#include <string>
#include <vector>

#include "hdb_sgate_instance_name.h"

class SFV_BLACKBOX_DECISION {
 public:
  static void mark(const std::string& hierarchy_path);
  // True when the hierarchy lies in a marked one; *blackbox_path (when given) receives the
  // outermost marked hierarchy's path.
  static bool is_blackbox(const std::string& hierarchy_path, std::string* blackbox_path = nullptr);
  static std::vector<std::string> marked();
  static void clear();
};

// Whether an instance lies inside a formal-verification black box; *bb_name (when given) receives
// the instance name of the outermost marked hierarchy among the instance and its parents, or null
// when no instance name has that path.
bool sutil_is_hier_formal_verification_blackbox(const HDB_INSTANCE_NAME* instance, HDB_INSTANCE_NAME** bb_name);
