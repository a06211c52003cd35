/*
 * Lends the engine a generator and an empty marked set, then takes both back.
 */
#include "phopt_apply_run.h"

#include "phopt_apply.h"
#include "phopt_assert.h"

PHOPT_APPLY_RUN::PHOPT_APPLY_RUN(PHOPT_APPLY& apply, PHOPT_SOLN_GENERATOR* gen) : m_apply(apply) {
  PHOPT_ASSERT(!apply.m_gen && !apply.m_marked);
  m_marked = std::make_unique<AMM_ATOM_ATTR_SPARSE<int>>("marked", apply.m_amu);
  apply.m_gen = gen;
  apply.m_marked = m_marked.get();
}

PHOPT_APPLY_RUN::~PHOPT_APPLY_RUN() noexcept(false) {
  m_apply.clear_bump_blacklist();
  // Clearing the pointers lets the next run pass its constructor's assertion.
  m_apply.m_gen = nullptr;
  m_apply.m_marked = nullptr;
  m_marked.reset();
}
