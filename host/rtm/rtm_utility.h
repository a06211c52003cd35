// The host's retiming utility: computes a useful clock skew for every register of the timing
// netlist from the slacks of the design's timer and writes it onto the register clock edges, so that
// an analysis sees the registers as a retiming would leave them. The timing accessories own it
// (TDC_ACCESSORIES::create_rtm_utility); it reads the accessories' timing netlist and timer when
// its operations run.
//
// The computation (a host choice): for each clocked register r, in node-id order and all from the
// same timer results,
//   in(r)  = worst slack of the data r captures (the slacks of the sources of its data fanin edges,
//            in the domains whose capture clock is r's clock),
//   out(r) = worst slack of the data r launches (r's own node slack over all domains),
//   offset(r) = (out(r) - in(r)) / 2 (truncated toward zero), limited to +-"rtm_max_clock_skew"
//            (default 500 ps); 0 when r has no timed input or no timed output.
// Delaying r's clock by the offset balances its input and output slacks. Every clock edge of r with
// a non-zero offset then carries in all four delays its maximum delay plus the offset, so the
// edge's delay is r's whole clock skew. Registers are left alone when the timer has no results.
#pragma once

#include <array>
#include <cstdint>
#include <map>

class TDC_ACCESSORIES;

class RTM_UTILITY {
 public:
  explicit RTM_UTILITY(TDC_ACCESSORIES* owner);
  ~RTM_UTILITY() = default;
  RTM_UTILITY(const RTM_UTILITY&) = delete;
  RTM_UTILITY& operator=(const RTM_UTILITY&) = delete;

  // Brings the accessories' timer up to date with a full analysis, so the computation starts from
  // exact slacks; without it the computation reads the timer's last results.
  void prepare();
  // Computes the offsets and writes the skews onto the register clock edges (remembering the delays
  // they had); returns the number of registers skewed.
  int compute_clock_skews();
  // restore != 0: the register clock edges get back the delays they had before the computation
  // (edges deleted since are skipped). report != 0: "Skewed %d registers (largest offset %d)" on
  // the debug channel "RTM". Forgets the remembered delays either way.
  void finish(int restore, int report);

  // Offsets of the last computation, by keeper node id (registers with offset 0 are not listed).
  const std::map<uint32_t, int>& get_offsets() const { return m_offsets; }

 private:
  TDC_ACCESSORIES* m_owner;
  std::map<uint32_t, int> m_offsets;
  std::map<uint32_t, std::array<int, 4>> m_saved;  // clock edge id -> delays before the computation
};
