// What both retiming passes share: five settings, the reference WNS map of the last iteration and
// the move counters. T is what a move is anchored on: a LUT atom for the placed-netlist pass, a
// routing slot for the post-route pass.
#pragma once

#include "cfg.h"
#include "phopt_tdb_api.h"

template <typename T>
class PHOPT_RETIME_BASE {
 public:
  PHOPT_RETIME_BASE()
      : m_cost_check(cfg_is_on("phopt_rtm_cost_check", false)),
        m_disable_demux(cfg_is_on("phopt_rtm_disable_demux", false)),
        m_dump_verilog(cfg_is_on("phopt_rtm_dump_verilog", false)),
        m_fanout_threshold(cfg_get_int_value("phopt_retime_fanout_threshold", 100)),
        m_limited_moves(cfg_get_int_value("phopt_rtm_limited_moves", 0)) {}
  virtual ~PHOPT_RETIME_BASE() { m_wns_map.clear(); }
  PHOPT_RETIME_BASE(const PHOPT_RETIME_BASE&) = delete;
  PHOPT_RETIME_BASE& operator=(const PHOPT_RETIME_BASE&) = delete;

  // A kept move (direction true = forward) and a move abandoned before its end; nothing here.
  virtual void SetRetimedLUT(T, bool) {}
  virtual void SetFailedMove(T, bool) {}

  void ResetCounters() {
    m_non_crit_accepts = m_moves_succeeded = m_fwd_wire_moves = m_bwd_wire_moves = 0;
    m_fmax_moves = m_moves_tried = m_flops_added = m_luts_added = 0;
  }

  bool m_cost_check;
  bool m_disable_demux;
  bool m_dump_verilog;
  int m_fanout_threshold;
  int m_limited_moves;
  PHOPT_WNS_MAP m_wns_map;
  unsigned m_non_crit_accepts = 0;
  unsigned m_moves_succeeded = 0;
  unsigned m_fwd_wire_moves = 0;
  unsigned m_bwd_wire_moves = 0;
  unsigned m_fmax_moves = 0;
  unsigned m_moves_tried = 0;
  unsigned m_flops_added = 0;
  unsigned m_luts_added = 0;
};
