// Rapid-recompile state of the compile: whether it is a place-fixup recompile, which locations keep
// their previous routing (candidates) and which of those were vetoed. Reset between tests.
#pragma once

#include <set>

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
  static void clear();
};
