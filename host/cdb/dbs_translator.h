// Debug names of host enumerations.
#pragma once

#include "cdb_atom_types.h"

class DBS_TRANSLATOR {
 public:
  static const char* get_debug_string_name(CDB_ATOM_BASIC_TYPE type) { return cdb_basic_type_name(type); }
};
