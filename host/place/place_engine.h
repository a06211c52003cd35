// The stand-in's placer. Stages, each leaving its state in the result:
//   1. early placement: pins spread around the I/O ring in atom order; the other atoms grouped by
//      connectivity, level by level (place_coarsen.h), and placed coarsest level first by rounds of
//      star-model averaging (each node moves to the weighted mean of the centres of its nets) each
//      followed by spreading to uniform density over a central region of LABs, every finer level
//      starting from its groups' places, so connected logic lands together at every scale;
//   2. clustering: seeds taken in early-placement order (row by row); a LAB grows by the
//      unclustered atom with the highest connectivity gain (shared nets weighted 1/(pins-1), carry
//      successors first, nearby atoms as fillers), each addition accepted only when the LAB checker
//      accepts the LAB; a LUT whose single load is a register joins with it as a half-ALE;
//   3. legalisation: each LAB, DSP and RAM block to the nearest free cell of its kind (LUT-RAM LABs
//      to LUT-RAM-capable cells);
//   4. refinement: simulated annealing of LAB, DSP, RAM and pin positions (swap or move within a
//      window, half-perimeter wire length of the non-global nets, nets of more than 300 blocks left
//      out of the cost), fixed seed; at most 150 temperatures, ending with a greedy round once
//      the placement is frozen (three temperatures with under 1 % of moves taken);
//   5. routes: every connection between different cells goes x first, then y, using wire
//      (net % 8) of every cell it enters, and offers that wire's routing register.
// Deterministic: the same problem, device and seed give the same result.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fitcc_device.h"
#include "lblk_opts.h"
#include "place_problem.h"
#include "place_result.h"

struct PLACE_OPTIONS {
  unsigned seed = 1;
  double effort = 1.0;       // annealing moves per temperature: effort x (blocks + min(blocks, 2000))
  bool anneal = true;
  bool route = true;
  // From this many blocks the annealing numbers them by tiles and draws the moved block from a
  // window sweeping them (cache-friendly on large designs); smaller designs draw from all blocks.
  int sweep_blocks = 20000;
  LBLK_OPTS lab_opts;        // limits of the LAB checker
  // place_netlist only: when >= 0, also the wire length of a random legal placement of the same
  // problem with this seed (PLACE_SUMMARY::random_wire_length), made alongside the placement.
  int random_baseline_seed = -1;
  // Timing-driven annealing: the share of the cost given to the criticality-weighted connection
  // delays (0: wire length only), and the exponent on criticality the weights ramp up to from 1
  // as the move window shrinks.
  double timing_tradeoff = 0.0;
  double criticality_exponent = 8.0;
};

class PLACE_ENGINE {
 public:
  PLACE_ENGINE(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, PLACE_OPTIONS options);
  // Runs every stage; false with error() set when the design does not fit the device.
  bool run(PLACE_RESULT* result);
  const std::string& error() const { return m_error; }

  bool early_place(PLACE_RESULT* r);
  // Takes early coordinates (and pins' pads) already in the result instead of computing them;
  // atoms without early coordinates go to the centre of the region. False when the design does
  // not fit.
  bool adopt_early(PLACE_RESULT* r);
  bool cluster(PLACE_RESULT* r);
  bool legalise(PLACE_RESULT* r);
  void refine(PLACE_RESULT* r);
  // The moves the last refine tried (proposals, taken or not, counting those off the device).
  long long refine_moves() const { return m_refine_moves; }
  // Re-places an edited design from an earlier placement `prev` of it: prev_of gives each atom's
  // index in `prev` (-1 for a new atom). An atom keeps its cell and slot when it was there before,
  // its early coordinates in `r` still name that cell, and (LAB atoms) the LAB checker still
  // accepts the atoms kept in its LAB; the others (new, moved, or from a LAB that no longer holds)
  // are clustered into new LABs at free cells near where they connect, pins on free pads, then
  // (with options.anneal) refined by a few greedy rounds of moves of only those among free cells
  // and each other. Nothing kept moves. `kept` tells how many atoms kept their place. False when
  // the design does not fit.
  bool place_incremental(const PLACE_RESULT& prev, const std::vector<int>& prev_of, PLACE_RESULT* r, size_t* kept);
  void route(PLACE_RESULT* r) const;
  // The route stage without keeping the routes: each connection in route order, net by net, as
  // (net, load atom, wires, register slots); the lists live until the call returns.
  using ROUTE_SINK =
      std::function<void(int net, int load, std::span<const uint32_t> wires, std::span<const uint32_t> registers)>;
  void route_each(const PLACE_RESULT& r, const ROUTE_SINK& sink) const;
  // A legal placement without regard to connectivity (see place_random_legal).
  bool random_legal(PLACE_RESULT* r);

 private:
  struct REGION {
    int x0, y0, x1, y1;
  };
  bool choose_region();
  // Clustering of the LAB atoms not marked in `fixed` (all when null) into new LABs.
  bool cluster_rest(PLACE_RESULT* r, const std::vector<char>* fixed);
  // Legalisation of the LABs from `first_lab` on and the DSP and RAM blocks not in `fixed`, on
  // cells not yet `used`.
  bool legalise_rest(PLACE_RESULT* r, size_t first_lab, std::vector<char>* used, const std::vector<char>* fixed);
  // The free pad nearest cell (ex, ey) for pin a (marked used); false when none is left.
  bool take_pad(const std::vector<std::pair<int, int>>& ring, std::vector<char>* pad_used, int ex, int ey, int a,
                PLACE_RESULT* r) const;
  void init_result(PLACE_RESULT* r) const;
  // The annealing of refine; with `fixed`, greedy moves of only the LABs from `first_free_lab` on
  // and the non-LAB atoms not marked, each to a free cell or swapped with another such block.
  void anneal(PLACE_RESULT* r, const std::vector<char>* fixed, size_t first_free_lab);
  bool nearest_free(DEV_CELL_KIND kind, bool lutram, float tx, float ty, std::vector<char>* used, int* ox,
                    int* oy) const;

  const PLACE_PROBLEM& m_p;
  const FITCC_DEVICE& m_dev;
  PLACE_OPTIONS m_opt;
  REGION m_region{0, 0, 0, 0};
  std::string m_error;
  long long m_refine_moves = 0;
};

// The kind of cell a block goes to.
DEV_CELL_KIND place_cell_kind(PLACE_BLOCK_KIND k);

// The I/O cells of the ring in perimeter order: bottom row, right column, top row, left column.
std::vector<std::pair<int, int>> place_ring_cells(const FITCC_DEVICE& dev);
// The mean of the places (place(b) gives x, y) of the kept atoms sharing a net with atom a, leaving
// out global nets and nets of more than 500 atoms; false when no kept atom shares one. A re-placed
// atom starts there, next to its neighbours.
bool place_kept_neighbour_mean(const PLACE_PROBLEM& p, size_t a, const std::vector<char>& kept,
                               const std::function<std::pair<double, double>(int b)>& place, double* x, double* y);

// Half-perimeter wire length of the non-global nets over the atoms' cells.
long long place_wire_length(const PLACE_PROBLEM& problem, const PLACE_RESULT& result);

// A legal placement without regard to connectivity: atoms packed first fit in a shuffled order,
// LABs, blocks and pins on shuffled free cells of the same region. For comparison.
bool place_random_legal(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, unsigned seed,
                        const LBLK_OPTS& lab_opts, PLACE_RESULT* result, std::string* error);
