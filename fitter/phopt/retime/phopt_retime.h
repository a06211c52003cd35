// Register retiming of one clock domain or of all: forward and backward register moves across LUTs
// and carry chains. Built per domain by the strategies of phases 1 and 16 and over all domains by
// the phase-1 list without interleaving and by the dispatcher's late retiming. Its success rate
// (moves that succeeded over moves tried) tells later passes of its domain whether to go on.
#pragma once

#include <memory>

#include "phopt_algorithm_base.h"
#include "phopt_rtm_device.h"

class CDB_ATOM_NODE;

class PHOPT_RETIME : public PHOPT_ALGORITHM_BASE {
 public:
  // Device rules by internal family: 25 and 45 PHOPT_RTM_DEVICE_OSL, 15 and 47 PHOPT_RTM_DEVICE_VRK.
  // Any other family gets no device object: the pass is disabled there (Run prints
  // "PHOPT Retime disabled."), so that the strategies of phases 1 and 16 still build.
  PHOPT_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_RETIME() override;
  int type() const override { return PHOPT_ALGO_RETIME; }
  // Moves succeeded / moves tried; 0.0 when none was tried.
  float SuccessRate() const override;
  // Gated by phase: 8 needs the late-retiming switch, 16 "phopt_run_pre_apl_retime", 1
  // "phopt_run_early_retime" and bit (stage - 1) of "phopt_early_retime_run_mask" for the placer
  // stage; otherwise "PHOPT Retime disabled." on the "Retime" channel. Then the look-back rule.
  // Always true.
  bool Run() override;

  int get_crit_range() const { return m_crit_range; }
  void set_crit_range(int range) { m_crit_range = range; }
  int get_flop_range() const { return m_flop_range; }
  void set_flop_range(int range) { m_flop_range = range; }
  bool get_late_retime() const { return m_late_retime; }
  int get_moves_tried() const { return m_moves_tried; }
  int get_moves_succeeded() const { return m_moves_succeeded; }

  // Which rule set a family uses: 1 for 25 and 45, 2 for 15 and 47, 0 when unsupported.
  static int device_rules_of(int family);
  // The device rules of the family, null when the family is not supported.
  static std::unique_ptr<PHOPT_RTM_DEVICE> CreateDevice(int family);
  const PHOPT_RTM_DEVICE* get_device() const { return m_device.get(); }

  // The eight data inputs of a LUT (A..H) with their drivers, state MUTABLE where driven and
  // DONT_CARE elsewhere; sets the mode and the incoming carry and share states from the carry and
  // share inputs (a tie sets the state, a driven one leaves it, an open one makes it DONT_CARE).
  static void GetLUTInputs(const CDB_ATOM_NODE* lut, MASK_INPUT* inputs, PIN_STATE* carry, PIN_STATE* share,
                           LUT_MODE* mode);
  // Normal mode: the row of inputs A..F (retiming form) must read 0.
  static bool NormalModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs);

 private:
  bool gate_open() const;

  std::unique_ptr<PHOPT_RTM_DEVICE> m_device;
  int m_crit_range;
  int m_flop_range;
  bool m_late_retime;
  int m_moves_tried;
  int m_moves_succeeded;
};
