/*
 * Converts between an edge's four rise and fall bounds and the eight-slot array by walking one
 * transition table both ways, so slots i and 4 + i belong to the same transition.
 */
#include "phopt_tdb_cell_delay.h"

#include "tdb_types.h"

namespace {
constexpr TDB_DELAY_EDGE k_transitions[4] = {TDB_DELAY_EDGE_RISE, TDB_DELAY_EDGE_RISE_ALT, TDB_DELAY_EDGE_FALL,
                                             TDB_DELAY_EDGE_FALL_ALT};
}  // namespace

PHOPT_TDB_CELL_DELAY phopt_read_cell_delay(const TDB_EDGE* edge) {
  // get_4_delays order: max rise, min rise, max fall, min fall.
  int q[4];
  edge->get_4_delays(q);
  PHOPT_TDB_CELL_DELAY out;
  for (int i = 0; i < 4; ++i) {
    const bool rise = k_transitions[i] == TDB_DELAY_EDGE_RISE || k_transitions[i] == TDB_DELAY_EDGE_RISE_ALT;
    // With q = {9, 4, 8, 3} the array becomes {4, 4, 3, 3, 9, 9, 8, 8}.
    out.delays[i] = rise ? q[1] : q[3];
    out.delays[4 + i] = rise ? q[0] : q[2];
  }
  return out;
}

void phopt_write_cell_delay(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) {
  for (int i = 0; i < 4; ++i) {
    edge->set_delay(k_transitions[i], TDB_MAX, delay.delays[4 + i]);
    edge->set_delay(k_transitions[i], TDB_MIN, delay.delays[i]);
  }
}
