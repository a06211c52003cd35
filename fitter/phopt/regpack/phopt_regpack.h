// DSP pipeline-register moves ("Flow RegPack"), built by the phase-1 strategy over all domains and
// run at most once per loaded library, with "phopt_regpack" on and on families 25 and 45 only.
// For every DSP (MAC) block it first moves pipeline registers between stages so that the input
// (stage 0) and output (stage 3) registers are used first (a fixed table over which stages are
// registered); then, where the logic around a block is critical, it takes one pipeline stage (1 or
// 2) out of the block and rebuilds it as fabric flip-flops after the outputs ("REG_UNPACK",
// forward) or before the data inputs ("DSP_UNPACK", backward). Edits are direct (no undo); timing
// is brought up to date once at the end over the changed atoms. Texts go to the module channel at
// level 2.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "amm_callback_interface.h"
#include "phopt_algorithm_base.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CUT_MAC_UNIFIED_UTIL;

class PHOPT_REGPACK : public PHOPT_ALGORITHM_BASE, public AMM_CALLBACK_INTERFACE {
 public:
  explicit PHOPT_REGPACK(PHOPT_STRATEGY* strategy);
  ~PHOPT_REGPACK() noexcept override;
  int type() const override { return PHOPT_ALGO_REGPACK; }
  // Always true.
  bool Run() override;

  // ---- stage queries (stage 0 inputs, 1 and 2 pipeline, 3 outputs) ----
  bool all_registered(CDB_ATOM_NODE* m, unsigned short stage) const;
  bool all_not_registered(CDB_ATOM_NODE* m, unsigned short stage) const;
  bool is_input_port_connected(CDB_ATOM_NODE* m, int port) const;
  bool is_output_port_connected(CDB_ATOM_NODE* m, int port) const;
  bool is_input_connected_to_luts(CDB_ATOM_NODE* m) const;
  bool is_output_connected_to_luts(CDB_ATOM_NODE* m) const;
  bool has_input_inversion(CDB_ATOM_NODE* m) const;
  static bool same_source(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b);
  // Clock input index (0 to 2) of a pipeline stage, of a port's input register, of an output
  // register; internal error "Unexpected clock index" for a stage without clock.
  int get_clock_index(CDB_ATOM_NODE* m, unsigned short stage) const;
  int get_clock_index(CDB_ATOM_NODE* m, int port, unsigned short stage) const;
  int get_clock_index(CDB_ATOM_NODE* m, int port) const;
  // Minimum margins of the driven data inputs / the outputs with fanout; -1 when there is none.
  int get_min_input_margin(CDB_ATOM_NODE* m) const;
  int get_min_output_margin(CDB_ATOM_NODE* m) const;

  // ---- stage moves ----
  bool can_move_pipeline(CDB_ATOM_NODE* m, unsigned short from, unsigned short to);
  void move_pipeline(CDB_ATOM_NODE* m, unsigned short from, unsigned short to);
  // The moves of the stage table for one DSP (each still subject to can_move_pipeline).
  void move_stages(CDB_ATOM_NODE* m);

  // ---- unpacking ----
  bool can_unpack_registers(CDB_ATOM_NODE* m, unsigned short stage, bool forward, bool check_timing);
  bool unpack_registers(CDB_ATOM_NODE* m, unsigned short stage, bool forward);
  bool unpack_registers_forwards(CDB_ATOM_NODE* m, unsigned short stage) { return unpack_registers(m, stage, true); }
  bool unpack_registers_backwards(CDB_ATOM_NODE* m, unsigned short stage) { return unpack_registers(m, stage, false); }
  void insert_dffs_on_mac_inputs(CDB_ATOM_NODE* m);
  void insert_dffs_on_mac_input(CDB_ATOM_NODE* m, int port, CDB_ATOM_ITERM* enable);
  void insert_dff_on_iterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE* flop);
  void insert_dffs_on_mac_outputs(CDB_ATOM_NODE* m);
  void insert_dffs_on_wys_output(CDB_ATOM_NODE* m, int port, CDB_ATOM_ITERM* enable);
  void insert_dff_on_oterm(CDB_ATOM_OTERM* oterm, CDB_ATOM_NODE* flop);
  void run_full_u2b2();

  // For tests: the per-run state Run sets up (ports, thresholds, the DSP utility, the clock maps).
  void begin_run();
  void end_run();
  void read_clocks();
  const std::set<unsigned>& changed_atoms() const { return m_changed_atoms; }
  // For tests: one clock's achieved Tmin and constrained period (0: not set).
  void set_clock_values(int clock, int tmin, int period) {
    m_clock_tmin[clock] = tmin;
    m_clock_period[clock] = period;
  }
  static void reset_done_for_tests() { s_done = false; }

 private:
  void mark_changed(CDB_ATOM_NODE* atom);
  // Step 4 of the run: margins of each candidate, then two passes of forward and backward unpacking.
  void unpack_candidates(const std::vector<CDB_ATOM_NODE*>& candidates);
  CDB_ATOM_NODE* new_flop(CDB_ATOM_NODE* m, CDB_ATOM_ITERM* enable, const char* name);
  // The refusal chain's clock test: the stage's clock exists and is driven, and every other driven
  // clock input has the same driver.
  bool check_stage_clock(CDB_ATOM_NODE* m, unsigned short stage, const char* prefix);

  std::set<unsigned> m_changed_atoms;
  int m_loc_x = -1;
  int m_loc_y = -1;
  CDB_ATOM_ITERM* m_clk = nullptr;
  CDB_ATOM_ITERM* m_ena = nullptr;
  CDB_ATOM_ITERM* m_aclr = nullptr;
  CDB_ATOM_ITERM* m_sclr = nullptr;
  std::unique_ptr<CUT_MAC_UNIFIED_UTIL> m_mac_util;
  std::vector<int> m_input_ports;
  std::vector<int> m_output_ports;
  std::map<int, int> m_clock_tmin;
  std::map<int, int> m_clock_period;
  int m_input_threshold = 1000;
  int m_output_threshold = 1000;
  int m_fmax_threshold_2_level = 470;
  int m_fmax_threshold_3_level = 670;
  static bool s_done;
};
