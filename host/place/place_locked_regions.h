// Locked regions of atoms (FMAIN_LOCKED_CONSTRAINT, as the optimiser adds them through
// FITCC_DESIGN::add_atom_location_constraint) in a placement. Host design choice: the placer's
// stages do not see them; before a placement is installed, each LAB atom whose cell lies outside
// its locked rectangle leaves its LAB (a LAB left empty is dropped) and gets a LAB of its own at
// the free LAB cell of the rectangle nearest the rectangle's centre (row, then column, on ties),
// in the first slot the LAB checker accepts it in (when the placement's problem has the atoms'
// descriptors). Before clustering (early placement) its early
// coordinates are clamped into the rectangle. An atom whose rectangle has no free LAB cell, and
// LUT-RAM atoms, stay where they were.
#pragma once

#include "fitcc_device.h"
#include "lblk_opts.h"
#include "place_netlist_problem.h"
#include "place_result.h"

// The atoms moved into their rectangles.
size_t place_honour_locked_regions(const PLACE_NETLIST_PROBLEM& np, const FITCC_DEVICE& grid, const LBLK_OPTS& opts,
                                   bool early, PLACE_RESULT* r);
