// The frame of one generator run of the apply engine: for its lifetime the engine borrows the
// generator and points to a fresh, empty marked set (the atom attribute "marked"), which the run
// owns. When the run ends, on every exit, the engine's bump blacklist is deleted, the generator and
// the marked set are dropped and the set is deleted. Runs do not nest on one engine.
#pragma once

#include <memory>

#include "amm_atom_attr_sparse.h"

class PHOPT_APPLY;
class PHOPT_SOLN_GENERATOR;

class PHOPT_APPLY_RUN {
 public:
  PHOPT_APPLY_RUN(PHOPT_APPLY& apply, PHOPT_SOLN_GENERATOR* gen);
  ~PHOPT_APPLY_RUN() noexcept(false);
  PHOPT_APPLY_RUN(const PHOPT_APPLY_RUN&) = delete;
  PHOPT_APPLY_RUN& operator=(const PHOPT_APPLY_RUN&) = delete;

  AMM_ATOM_ATTR_SPARSE<int>* get_marked() const { return m_marked.get(); }

 private:
  PHOPT_APPLY& m_apply;
  std::unique_ptr<AMM_ATOM_ATTR_SPARSE<int>> m_marked;
};
