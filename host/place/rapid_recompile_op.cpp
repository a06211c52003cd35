/*
 * Holds the recompile state in one process-wide STATE that the static methods read and write
 * through state(). The first access also registers clear as a test reset hook.
 */
#include "rapid_recompile_op.h"

#include <mutex>

#include "host_test.h"

namespace {

struct STATE {
  bool place_fixup = false;
  std::set<unsigned> candidates, vetoed;
  std::unique_ptr<RAPID_RECOMPILE_A2C_DIRECTIVES> a2c;
};

STATE& state() {
  static STATE s;
  static std::once_flag hook;
  // Registered once, however often state() runs; clear itself goes through state().
  std::call_once(hook, [] { host_test::add_reset_hook(&RAPID_RECOMPILE_OP::clear); });
  return s;
}

}  // namespace

bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_phopt() { return state().place_fixup; }
void RAPID_RECOMPILE_OP::set_recompile_place_fixup(bool on) { state().place_fixup = on; }
bool RAPID_RECOMPILE_OP::is_candidate_for_routing_preservation(unsigned loc) { return state().candidates.count(loc) != 0; }
void RAPID_RECOMPILE_OP::add_routing_preservation_candidate(unsigned loc) { state().candidates.insert(loc); }
// A veto leaves the candidate set alone, so a location can be in both and a caller has to ask both
// questions.
void RAPID_RECOMPILE_OP::set_veto_routing_preservation(unsigned loc) { state().vetoed.insert(loc); }
bool RAPID_RECOMPILE_OP::is_routing_preservation_vetoed(unsigned loc) { return state().vetoed.count(loc) != 0; }
std::set<unsigned> RAPID_RECOMPILE_OP::get_vetoed_locations() { return state().vetoed; }

// STATE keeps ownership: the pointer is good until the directives are next set or cleared.
const RAPID_RECOMPILE_A2C_DIRECTIVES* RAPID_RECOMPILE_OP::get_previous_a2c_directives() { return state().a2c.get(); }

void RAPID_RECOMPILE_OP::set_previous_a2c_directives(std::unique_ptr<RAPID_RECOMPILE_A2C_DIRECTIVES> directives) {
  state().a2c = std::move(directives);
}

void RAPID_RECOMPILE_OP::clear() {
  STATE& s = state();
  s.place_fixup = false;
  s.candidates.clear();
  s.vetoed.clear();
  s.a2c.reset();
}
