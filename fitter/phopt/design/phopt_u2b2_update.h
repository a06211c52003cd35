// The final timing update of the passes that edit without undo (DSP register moves, shift-register
// conversion): the host's post-placement timing set-up re-times exactly the changed atoms (outside
// taint mode with incremental timing off around it), the optimiser's delay estimates are put back
// on their edges, then timing is brought up to date.
#pragma once

#include <set>

void phopt_run_u2b2_for_atoms(const std::set<unsigned>& atom_ids);
