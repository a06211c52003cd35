// Rapid-recompile state of the compile: whether it is a place-fixup recompile, which locations keep
// their previous routing (candidates) and which of those were vetoed, and the previous compile's
// A2C directives. Reset between tests.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cdb_atom_logical_port.h"

// The previous compile's A2C directives: per logical input port, its directive texts (a list that
// may be empty).
using RAPID_RECOMPILE_A2C_DIRECTIVES = std::map<CDB_ATOM_LOGICAL_PORT, std::vector<std::string>>;

class RAPID_RECOMPILE_OP {
 public:
  static bool is_recompile_place_fixup_phopt();
  static void set_recompile_place_fixup(bool on);
  static bool is_candidate_for_routing_preservation(unsigned loc);
  static void add_routing_preservation_candidate(unsigned loc);
  static void set_veto_routing_preservation(unsigned loc);
  static bool is_routing_preservation_vetoed(unsigned loc);
  // Vetoed locations in ascending order.
  static std::set<unsigned> get_vetoed_locations();
  // The previous compile's A2C directives; null when the compile has none.
  static const RAPID_RECOMPILE_A2C_DIRECTIVES* get_previous_a2c_directives();
  // Host and test control: the directives the previous compile left (null: none).
  static void set_previous_a2c_directives(std::unique_ptr<RAPID_RECOMPILE_A2C_DIRECTIVES> directives);
  static void clear();
};
