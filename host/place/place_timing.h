// The placer's own timing estimate: a static timing analysis of the placement problem with the
// table timing model's figures (csu_table_timing_model.h), cheap enough to repeat during annealing.
// Simplified where the placer does not know the answer: one clock for every register (a single
// worst delay), a LUT's data inputs on the physical pins of their order (before any rotation),
// the family's speed left out (criticality is a ratio), RAM, DSP and LUT-RAM blocks timed as registers, global
// nets untimed, and a combinational loop broken at the LUT the sort reaches last.
// Delay of a connection: dedicated (LUT into the data input of a register in the same LAB) 0,
// inside one LAB 100, between cells 192 + 31.5 d, plus 42 from an input pad and 14 into an output pad.
// Criticality of a connection: 1 - slack / worst delay, within [0, 1].
#pragma once

#include <span>
#include <vector>

#include "place_problem.h"

class PLACE_TIMING {
 public:
  explicit PLACE_TIMING(const PLACE_PROBLEM& problem);
  // Connections: each net's loads in the net's order, nets in problem order; connection_start(k)
  // is the index of net k's first load (its i-th load, i >= 1, is connection_start(k) + i - 1).
  int connection_start(size_t net) const { return m_conn_start[net]; }
  size_t connections() const { return m_from.size(); }
  // Times the placement (atom cells and LABs, -1 for an atom outside any LAB): the worst delay and
  // every connection's criticality.
  void analyse(std::span<const int> x, std::span<const int> y, std::span<const int> lab);
  double worst_delay_ps() const { return m_worst; }
  float criticality(size_t connection) const { return m_crit[connection]; }

 private:
  enum : unsigned char { COMB, REG, IN_PIN, OUT_PIN };
  int edge_delay(size_t e, std::span<const int> x, std::span<const int> y, std::span<const int> lab) const;

  std::vector<unsigned char> m_kind;  // per atom
  std::vector<int> m_conn_start;      // per net, and one past the last
  std::vector<int> m_from, m_to;      // per connection: driver and load atom
  std::vector<unsigned char> m_flags; // per connection: dedicated candidate (1), from an input pad (2), into an output pad (4), untimed (8)
  std::vector<int> m_pin;             // per connection: the load's own delay (LUT pin to output, register setup)
  std::vector<int> m_order;           // LUTs in topological order
  std::vector<int> m_in_start, m_in;  // per atom the connections into it
  std::vector<int> m_out_start, m_out;  // per atom the connections out of it
  std::vector<float> m_arr, m_req, m_crit;
  double m_worst = 0;
};
