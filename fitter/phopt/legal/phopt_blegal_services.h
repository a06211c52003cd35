// What the LAB legaliser asks of the optimisation techniques built on it: the location evaluator's
// ranking of other LABs for an atom it bumps, and the roller's rotation of a LUT's inputs after the
// LUT got a new place. The legaliser declares them; the duplication and rolling code define them,
// so the legaliser never includes those techniques.
#pragma once

#include <map>
#include <vector>

#include "phopt_blegal.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// Candidate LABs for moving the atom whose critical output is `oterm`, from the location evaluator
// (moves only, LABs in `excluded` left out): with any_margin every LAB whose predicted margin is at
// least 0, otherwise those that beat the driver's present margin; with lut_oterm and ff_iterm the
// register-packed pair is evaluated moving together. Locations outside any LAB are no candidates;
// best predicted margin first, then recording order.
void phopt_blegal_move_candidates(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map, const std::map<int, int>* excluded,
                                  bool any_margin, CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm,
                                  std::vector<PHOPT_BLEGAL::CANDIDATE>& out);

// Rotates a LUT's inputs onto the pins its place serves best, quietly, on freshly updated timing.
void phopt_blegal_roll_lut(CDB_ATOM_NODE* lut);
