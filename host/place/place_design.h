// Placement of an atom netlist on the current device, as the host programs use it.
//
// Stages (each installs its state in the netlist and the placement facade):
//   EARLY  (before clustering, phases 16 and 1): early-placement coordinates, no location index,
//          a facade at placer stage 1 whose LAB manager holds no LAB;
//   LEGAL  (after clustering and legalisation, phases 2, 4, 8): every LAB atom in a LAB slot,
//          every atom at a location index, early coordinates at its cell, facade at stage 2;
//   ROUTED (after routing, phase 32): LEGAL plus a route with routing-register slots for every
//          connection between cells (PLACE_ROUTE_DB).
// Early coordinates are cell coordinates: an atom at (x, y) rounds to cell (x, y).
//
// Placement file: one line per placed atom, "<x> <y> <slot> <kind> <atom name>" (slot: BLE slot of a
// LAB atom, pad of a pin, 0 for DSP and RAM blocks; kind: the atom's cell type name, since a pin and
// the LUT driving it may share a name; atoms sharing kind and name are matched in netlist order);
// '#' starts a comment. Reading checks every line
// (file:line errors), that every placeable atom is placed once, that each block holds what its kind
// allows and that the LAB checker accepts every LAB; nothing is installed unless all of it holds.
#pragma once

#include <string>

#include "cdb_atom_netlist.h"
#include "place_engine.h"

enum class PLACE_STAGE { EARLY = 1, LEGAL = 2, ROUTED = 3 };

struct PLACE_SUMMARY {
  size_t atoms = 0;               // atoms placed (pins, blocks and LAB atoms)
  size_t labs = 0;
  long long wire_length = 0;      // half-perimeter wire length of the non-global nets
  size_t routes = 0;              // connections with a route (ROUTED)
  size_t routing_registers = 0;   // routing-register slots on those routes
  // False when the install left every placed atom's early coordinates and location, and the
  // placer's stage, as they were (never for ROUTED, whose routes are new).
  bool state_changed = true;
  // With PLACE_OPTIONS::random_baseline_seed: what place_random_wire_length gives for that seed
  // (-1 with random_error set when it failed); -1 otherwise.
  long long random_wire_length = -1;
  std::string random_error;
};

// Options from the settings "host_place_seed" (default 1), "host_place_effort" (percent, 100),
// "host_place_timing_tradeoff" (percent, 50) and "host_place_criticality_exponent" (8).
PLACE_OPTIONS place_default_options();

// Places the netlist on the current device through `stage` and installs that state.
bool place_netlist(CDB_ATOM_NETLIST* netlist, const PLACE_OPTIONS& options, PLACE_STAGE stage,
                   PLACE_SUMMARY* summary, std::string* error);

// Moves the installed state on to a later stage, so that the host can run its phases in order on
// one design that the optimiser edits in between: to LEGAL from the atoms' present early
// coordinates (clustering, legalisation, refinement); to ROUTED from the atoms' present locations
// when every placeable atom has one (else through LEGAL first). EARLY places from scratch, except
// after an edit of a design whose early placement is kept: when at least 90 % of the atoms have
// the same kind and input drivers as then, those keep their early coordinates and the others go
// to the mean of the kept atoms they share nets with. An atom that keeps the early coordinates the
// kept legal placement started from counts as still at its kept cell below.
// To LEGAL after an edit of a design whose legal placement is kept (PLACE_MEMO): when at least 90 %
// of the atoms are still at their kept cells (same atom, early coordinates naming that cell, LAB
// still accepted by the checker), only the others are placed (clustered into new LABs on free
// cells next to the kept atoms they connect to, then a few greedy moves of only those among free
// cells and each other), and nothing kept moves.
bool place_netlist_continue(CDB_ATOM_NETLIST* netlist, const PLACE_OPTIONS& options, PLACE_STAGE stage,
                            PLACE_SUMMARY* summary, std::string* error);

// Wire length of a random legal placement of the netlist (nothing installed); -1 on failure.
long long place_random_wire_length(CDB_ATOM_NETLIST* netlist, unsigned seed, std::string* error);

// Wire length of the installed placement (atoms' location indices); atoms without one are skipped.
long long place_installed_wire_length(CDB_ATOM_NETLIST* netlist);

// Writes the installed placement; false (with the reason) when the file cannot be written or an
// atom has no location.
bool place_write_file(CDB_ATOM_NETLIST* netlist, const std::string& path, std::string* error);

// Reads a placement and installs it at stage LEGAL or ROUTED.
bool place_read_file(CDB_ATOM_NETLIST* netlist, const std::string& path, PLACE_STAGE stage, PLACE_SUMMARY* summary,
                     std::string* error);

// Applies a placement file of either layout and installs `stage`: a full placement (the layout
// above, its first entry line starting with a number) through place_read_file; otherwise an
// early-placement file ("<atom> <x> <y> [<subblock>]", PLACEMENT_FILE) whose coordinates the
// placer then continues from (place_netlist_continue).
bool place_apply_file(CDB_ATOM_NETLIST* netlist, const std::string& path, PLACE_STAGE stage, PLACE_SUMMARY* summary,
                      std::string* error);

// Whether every LAB of the installed placement passes the LAB checker.
bool place_all_labs_legal(std::string* first_failure);
