// Convex-hull flop placement: moves flip-flops to the early-placement location their pins pull them
// to, each pin weighted by how critical its connection is. Appended to the phase-1 list at placer
// stage 1; it works only while "phopt_convex_hull_placement" is on (read at every run). Retiming
// places the flip-flops it creates with phopt_convex_hull_place_atom; the cluster generator seeds
// hulls with phopt_convex_hull_init. Moves change only the early-placement location (tracked edits).
#pragma once

#include "amm_callback_interface.h"
#include "futil_convex_hull.h"
#include "phopt_algorithm_base.h"

class CDB_ATOM_NODE;

// What to do with a flip-flop's packed partner.
enum PHOPT_PACKED_ACTION_ENUM {
  PHOPT_PACKED_ACTION_MOVE = 0,   // move the partner with the flip-flop
  PHOPT_PACKED_ACTION_BREAK = 1,  // move the flip-flop alone
  PHOPT_PACKED_ACTION_SKIP = 2,   // skip packed flip-flops
};

class PHOPT_CONVEX_HULL : public PHOPT_ALGORITHM_BASE, public AMM_CALLBACK_INTERFACE {
 public:
  PHOPT_CONVEX_HULL(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_CONVEX_HULL() noexcept override;
  int type() const override { return PHOPT_ALGO_CONVEX_HULL; }
  // Places every flip-flop when "phopt_convex_hull_placement" is on; always true.
  bool Run() override;
};

// The pass over the design's flip-flops in netlist order.
void phopt_convex_hull_placement();
// Places one atom (and, under action 0, its packed partner) at its hull's centroid.
void phopt_convex_hull_place_atom(CDB_ATOM_NODE* atom, PHOPT_PACKED_ACTION_ENUM action);
// Seeds the hull for the atom and its partner; the partner that must move along (action 0 only).
CDB_ATOM_NODE* phopt_convex_hull_init(FUTIL_CONVEX_HULL& hull, CDB_ATOM_NODE* atom, PHOPT_PACKED_ACTION_ENUM action);
// Seeds the hull with the pins of one atom; connections to `other` count (pulling 200 more) only
// with with_other.
void phopt_convex_hull_init(FUTIL_CONVEX_HULL& hull, CDB_ATOM_NODE* atom, CDB_ATOM_NODE* other, bool with_other);
// The packed partner: a flip-flop's data-input LUT at the same location, or for a LUT the last
// flip-flop at its location that its outputs feed through a data input; null otherwise.
CDB_ATOM_NODE* phopt_get_packed_atom(CDB_ATOM_NODE* atom);
