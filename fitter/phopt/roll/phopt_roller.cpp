/*
 * Connects the rolling engine to its two users. In the apply loop, generate_solutions queues a
 * PHOPT_ROLL_SOLN that shares the roller's engine and the loop's slack map, and implement later
 * runs it, with an optional logic check. The LAB legaliser instead calls phopt_blegal_roll_lut,
 * which refreshes timing and rolls at once with an engine of its own.
 */
#include "phopt_roller.h"

#include <string>

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "fitcc_atom_mod_drc.h"
#include "fitcc_env.h"
#include "phopt_apply.h"
#include "phopt_amu.h"
#include "phopt_apply_driver.h"
#include "phopt_assert.h"
#include "phopt_blegal_services.h"
#include "phopt_design.h"
#include "phopt_load_settings.h"
#include "phopt_verify.h"

PHOPT_ROLLER::PHOPT_ROLLER() : m_roll(std::make_unique<PHOPT_ROLL2>(s_phopt_roll_verbose)), m_verify(s_phopt_roll_verify) {}

PHOPT_ROLLER::~PHOPT_ROLLER() = default;

bool PHOPT_ROLLER::ok_roll(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_lcell_comb(); }

void PHOPT_ROLLER::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                      std::vector<PHOPT_APPLY_SOLN*>& solns) {
  if (driver == nullptr || driver->m_oterm == nullptr || !ok_roll(driver->m_oterm->get_my_node())) return;
  // Without the editor's delay-estimation model no rotation can be saved: a solution would only fail.
  if (PHOPT_AMU::Get() == nullptr || !PHOPT_AMU::Get()->has_dem()) return;
  // The solution keeps bare pointers to the engine and the map, so both must outlive it.
  solns.push_back(new PHOPT_ROLL_SOLN(m_roll.get(), &apply->get_wns_map(), m_verify));
}

void PHOPT_ROLLER::do_roll(CDB_ATOM_NODE* atom) {
  if (!ok_roll(atom)) return;
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  // The graph must be brought up to date before the slack map is read, or inputs would be ranked
  // on old margins.
  tdb->update_timing_graph();
  const PHOPT_WNS_MAP wns = tdb->get_wns_map();
  PHOPT_ROLL2 roll(0);
  roll.do_roll(atom, wns);
}

bool PHOPT_ROLL_SOLN::implement() {
  CDB_ATOM_NODE* lut = m_oterm->get_my_node();
  AMM_ATOM_MOD_UTILITY* util = FITCC_ENV::get()->get_algorithm_independent_amu();
  CDB_ATOM_NODE* copy = nullptr;
  // A LUT that may not be touched for this operation skips the check, but is still rolled below.
  if (m_verify && !PHOPT_DESIGN::Get()->is_atom_dont_touch(lut, static_cast<e_AMM_ATOM_MOD_OPS>(7), true, true, true)) {
    copy = util != nullptr ? util->duplicate_atom(lut, lut->get_name() + "~ROLL_VERIFY") : nullptr;
    if (copy == nullptr) PHOPT_INTERNAL_ERROR("ok && tmp");
  }
  // The copy has to exist before this call, so that it holds the LUT as it was before rolling.
  const bool rolled = m_roll->do_roll(lut, *m_wns);
  if (copy != nullptr) {
    // Rolling moves no connection and changes no mask: the rolled LUT computes the copy's function.
    PHOPT_VERIFY verify(0);
    verify.init();
    verify.verify({copy}, {lut});
    verify.cleanup();
    // The copy serves only the comparison and leaves the netlist again, whether or not any input
    // moved.
    util->delete_atom(copy);
  }
  return rolled;
}

void phopt_blegal_roll_lut(CDB_ATOM_NODE* lut) { PHOPT_ROLLER::do_roll(lut); }
