// Register retiming of one clock domain or of all: forward and backward register moves across LUTs
// and carry chains. Built per domain by the strategies of phases 1 and 16 and over all domains by
// the phase-1 list without interleaving and by the dispatcher's late retiming. Its success rate
// (moves that succeeded over moves tried) tells later passes of its domain whether to go on.
//
// This is the pass object the moves share: its settings, the device rules of the family, the flop
// manager, the atom observers that keep the flop records in step with the netlist, the per-LUT move
// records and the slack-continuity check. Init and UnInit bracket every run.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "cdb_atom_types.h"
#include "amm_callback_interface.h"
#include "phopt_algorithm_base.h"
#include "phopt_retime_base.h"
#include "phopt_rtm_device.h"
#include "phopt_rtm_flop_mgr.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class PHOPT_CTREE_MARKER;
class TDB_NODE;
template <typename T>
class PHOPT_RTM_STATE;

// The last try of a LUT in one direction. A missing record reads as the defaults.
struct RTM_LUT_INFO {
  int slack = INT_MAX;
  int gain = INT_MAX;
  bool direction = false;  // true = forward
  bool failed = false;
  bool failed_move() const { return failed; }
};

template <>
struct AMM_ATTR_VALUE_TRAITS<RTM_LUT_INFO> {
  static RTM_LUT_INFO initial() { return RTM_LUT_INFO(); }
  // "Move Failed!" for a failed move, else "{ slack, gain, direction }"; an empty line follows.
  static void dump(std::ostream& os, const RTM_LUT_INFO& v) {
    if (v.failed)
      os << "Move Failed!";
    else
      os << "{ " << v.slack << ", " << v.gain << ", " << (v.direction ? 1 : 0) << " }";
    os << "\n\n";
  }
};

class PHOPT_RETIME : public PHOPT_ALGORITHM_BASE,
                     public AMM_CALLBACK_INTERFACE,
                     public PHOPT_RETIME_BASE<CDB_ATOM_NODE*> {
 public:
  // One queue entry: a LUT output (or the first cell of a carry chain) and a flop to move over it.
  struct RTM_PAIR {
    CDB_ATOM_OTERM* lut = nullptr;
    PHOPT_RTM_FLOP* flop = nullptr;
    int slack = INT_MAX;
    int gain = INT_MAX;
    bool forward = false;
    bool flagged = false;
    // Unflagged first, then the smaller slack, the larger gain, forward before backward, the
    // smaller anchor atom id: a strict order, so sorting gives the same queue on every run.
    bool operator<(const RTM_PAIR& other) const;
  };

  // Device rules by internal family: 25 and 45 PHOPT_RTM_DEVICE_OSL, 15 and 47 PHOPT_RTM_DEVICE_VRK.
  // Any other family gets no device object: the pass is disabled there (Run prints
  // "PHOPT Retime disabled."), so that the strategies of phases 1 and 16 still build.
  PHOPT_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_RETIME() noexcept override;
  int type() const override { return PHOPT_ALGO_RETIME; }
  // Moves succeeded / moves tried; 0.0 when none was tried.
  float SuccessRate() const override;
  // Gated by phase: 8 needs the late-retiming switch, 16 "phopt_run_pre_apl_retime", 1
  // "phopt_run_early_retime" and bit (stage - 1) of "phopt_early_retime_run_mask" for the placer
  // stage; otherwise, or without device rules, "PHOPT Retime disabled." at level 1 on the "Retime"
  // channel. Then the look-back rule. Always true.
  bool Run() override;

  // Run with the critical range replaced by crit_range and the flop range by
  // "phopt_retime_late_flop_range"; both restored afterwards.
  bool RunCritRange(int crit_range);
  // The pass's own clock is so far from its constraint that retiming would not help.
  bool SkipRtmForSlowFmaxDomain();
  // Phase 8: every single-output LUT and flop (routing registers excepted) sits in a LAB; internal
  // error "Atom: '<name>' is floating." otherwise.
  void check_atom_in_lab();

  // ---- candidate queue ----
  // Fills the queue with the pairs of the next flop of the candidate list that has any, sorted.
  void RefreshFlops(std::vector<RTM_PAIR>& queue, std::vector<PHOPT_RTM_FLOP*>& flops, bool wns_changed,
                    bool last_succeeded);
  // Appends at most one pair for the LUT output (or the carry chain through it).
  void ProcessNode(CDB_ATOM_OTERM* lut, bool forward, std::unordered_set<CDB_ATOM_OTERM*>& seen,
                   std::vector<RTM_PAIR>& queue);
  // "LUT: %d, Flop: %d, Cost: [%d : %d (%d) ]" per pair; the result of closing the file (0 when
  // written, EOF when it could not be opened or written).
  int DumpQueue(const char* file_name, const std::vector<RTM_PAIR>& queue) const;
  // The LUT (or sum) outputs of the flop's loads on its critical output path.
  void GetFanoutNodes(const PHOPT_RTM_FLOP& flop, std::vector<CDB_ATOM_OTERM*>& out);
  // The timing node of every load of oterm whose cell may be crossed, null for the others.
  void GetFanoutTdbNodesParallel(CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& out);
  TDB_NODE* GetItermTdbNode(const CDB_ATOM_ITERM* iterm) const;
  // The sum outputs of the carry chain through sum_out in chain order; empty when a neighbour in
  // the chain is no combinational cell.
  static std::vector<CDB_ATOM_OTERM*> GetChain(CDB_ATOM_OTERM* sum_out);
  int get_next_flop() const { return m_next_flop; }
  void set_next_flop(int next) { m_next_flop = next; }
  unsigned get_iteration() const { return m_iteration; }

  // ---- relocation along wires ----
  void RetimeFlopsAlongWire(bool phase1);
  void MoveFlopLocation(PHOPT_RTM_FLOP* flop, bool phase1);
  bool FlopMoveForward(const PHOPT_RTM_FLOP& flop, int delay, int x, int y, PHOPT_CTREE_MARKER** marker);
  bool FlopMoveBackward(const PHOPT_RTM_FLOP& flop, int delay, int x, int y);

  // Start and end of a run: observers, changed-flop tracking, the per-LUT records, the PR warning
  // (once per process) and the counters.
  void Init();
  void UnInit();

  // Atoms ordered by ascending id.
  struct NODE_ID_LT {
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  };
  // LUTs left with one connected data input by mask rewriting, with that input's port.
  using SINGLE_INPUT_MAP = std::map<CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE, NODE_ID_LT>;

  // ---- netlist utilities of the moves (all edits through the editing singleton) ----
  // A combinational cell that a register may cross: not extended mode unless allowed, not
  // arithmetic unless allowed, no inverter with check_inverter (unless initial states are ignored),
  // never dont-touch. The second form allows arithmetic mode.
  static bool IsRetimableComb(CDB_ATOM_NODE* node, bool allow_arith, bool allow_extended, bool check_inverter);
  static bool IsRetimableComb(CDB_ATOM_NODE* node, bool allow_extended, bool check_inverter) {
    return IsRetimableComb(node, true, allow_extended, check_inverter);
  }
  // In phase 16 with "phopt_rtm_check_lut_inputs": false when a driven input has an unconstrained
  // margin in the reference map.
  bool CheckLutInputs(CDB_ATOM_NODE* node) const;
  // Clears the load's delay delta when the driver is neither a LUT nor a flop: in phases 4 and 8
  // when the driver has no LAB, in phase 1 (with "phopt_rtm_early_reset_anno") when the maximum
  // rise delta lies outside -299..299 (never for RAM or LUT-RAM drivers).
  void ResetAnnoDelta(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load);
  // A chain a register may cross: carry chains allowed, the first carry input tied to a constant,
  // the last carry output and every cell's LUT output without fanout, every cell retimable.
  bool CheckChain(const std::vector<CDB_ATOM_OTERM*>& chain) const;
  // The input's driver also feeds another combinational cell.
  static bool IsSharedArithInput(const CDB_ATOM_ITERM* iterm);
  // Removes the map's buffers (loads moved to the buffer's driver, buffer deleted), in atom-id
  // order; "GobbleBuffers: Cleaned %d buffers." when any was removed. A LUT whose only input is
  // inverted or undriven is no buffer and stays.
  bool GobbleBuffers(const SINGLE_INPUT_MAP& nodes);
  // Loads of remove's register output go to keep's; remove is deleted.
  void MergeFlops(CDB_ATOM_NODE* keep, CDB_ATOM_NODE* remove);
  // Takes the flop out of its LAB (annotation recorded for undo) and deletes it.
  void DeleteAtomFF(CDB_ATOM_NODE* ff);
  // A flop with ref's drivers on every connected input but DATA: "LRTM" in phase 8, else "RTM".
  CDB_ATOM_NODE* CreateAtomFF(CDB_ATOM_NODE* ref);

  // Inverter LUTs "RTINV" in front of the terminals, one per driving output (ordered by driver atom
  // id, port type and index), placed by the driver.
  void InvertIterms(const std::vector<CDB_ATOM_ITERM*>& terms);

  // ---- forward moves (normal- and extended-mode LUTs) ----
  // Kept when timing improved; failures print "FwdFailed[...]" texts at the move level.
  bool ForwardRetimeComb(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop);
  // Forward over a whole carry chain (sum_out a sum output of it): the flops feeding every cell
  // are replaced by one new flop on each used sum output. Failures print "FwdFailedCC[...]" texts.
  bool ForwardRetimeCC(CDB_ATOM_OTERM* sum_out, PHOPT_RTM_FLOP* flop);
  // ---- backward moves over carry chains: the flops the chain drives move onto its inputs ----
  // Failures print "BwdFailedCC[...]" texts at the move level.
  bool BackwardRetimeCC(CDB_ATOM_OTERM* sum_out, PHOPT_RTM_FLOP* flop);
  bool CollectFaninFlops(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask,
                         PHOPT_RTM_FLOP* ref);
  // CollectFaninFlops for every cell of the chain, stopping at the first failure; false for an
  // empty chain.
  bool CollectFaninFlopsCC(const std::vector<CDB_ATOM_OTERM*>& chain, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                           unsigned* mask, PHOPT_RTM_FLOP* ref);
  // A sum output (carry-chain cell) needs carry and share: the power-up states along the chain,
  // read and updated cell by cell. A sum output without loads gets no new flop.
  bool MoveForward(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                   CDB_ATOM_NODE** new_flop, PIN_STATE* carry = nullptr, PIN_STATE* share = nullptr);
  // Keeps the power-up value of the LUT output (the fanin flops power up at 0): when the LUT reads
  // 1 with every input low, its mask is inverted and every load compensates. An arithmetic cell
  // keeps its mask and *invert_new_flop asks for an inverter in front of the new flop instead; its
  // outgoing carry and share states are written back through carry and share.
  bool AdjustMaskFwd(CDB_ATOM_NODE* lut, const std::vector<CDB_ATOM_ITERM*>& loads, bool* changed,
                     PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, PIN_STATE* carry = nullptr, PIN_STATE* share = nullptr,
                     bool* invert_new_flop = nullptr);
  // Folds the pins of `mask` (or, with mask 0, the control pin `driver` feeds) into a
  // demultiplexing LUT in front of DATA; *lut is that LUT or null. False when folding is switched
  // off, or with "phopt_rtm_freeze_lut_count" for a LUT that was not merged.
  bool DeMuxFlop(PHOPT_RTM_FLOP* flop, CDB_ATOM_OTERM* driver, unsigned mask, bool legalize, CDB_ATOM_NODE** lut,
                 bool* merged, PHOPT_RTM_STATE<CDB_ATOM_NODE*>* state);

  // ---- backward moves (normal- and extended-mode LUTs) ----
  using ITERM_SET = std::set<CDB_ATOM_ITERM*>;
  // Kept when timing improved; failures print "BwdFailed[...]" texts at the move level.
  bool BackwardRetimeComb(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop);
  // Records the flops loading lut_out and widens *mask by the pins they differ in (and, with
  // demultiplexing of everything, by their control pins); false when they cannot be merged.
  bool CollectFanoutFlops(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask,
                          PHOPT_RTM_FLOP* ref);
  // CollectFanoutFlops for every cell of the chain, stopping at the first failure; false for an
  // empty chain.
  bool CollectFanoutFlopsCC(const std::vector<CDB_ATOM_OTERM*>& chain, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                            unsigned* mask, PHOPT_RTM_FLOP* ref);
  // The edit: the fanout flop's loads read lut_out, every driven data input of the LUT reads a new
  // (or an equivalent existing) flop; the fanout flop is deleted. used_flops collects the flops.
  bool MoveBack(PHOPT_RTM_FLOP* fanout_flop, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, CDB_ATOM_OTERM* lut_out,
                bool create_inv, bool record_reuse, std::vector<CDB_ATOM_NODE*>* used_flops, PHOPT_RTM_FLOP* ref,
                PIN_STATE* carry, PIN_STATE* share);
  // Chooses which new flops store the complement so that the LUT still reads 0 at power-up, at
  // the lowest count of inverter LUTs; rewrites the masks. Inputs that need an inverter LUT go into
  // *invert (null: such inputs are never inverted).
  bool AdjustMaskBwd(CDB_ATOM_NODE* lut, PIN_STATE* carry, PIN_STATE* share, ITERM_SET* invert,
                     PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state);
  // Folds one flop (DeMuxFlop) and, when the folding LUT stays between driver (or the fallback)
  // and the flop, moves the flop back across it (the hop).
  bool DeMuxHop(CDB_ATOM_OTERM* driver, unsigned mask, PHOPT_RTM_FLOP* flop, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                CDB_ATOM_NODE** hop, bool* merged, CDB_ATOM_OTERM* fallback_driver);
  // Makes the flops on lut_out equal by folding their differing pins; the reference record after
  // folding, or null. *new_lut_out: the output standing in for lut_out when the folding merged it.
  PHOPT_RTM_FLOP* DemuxFanout(PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned mask, PHOPT_RTM_FLOP* ref,
                              CDB_ATOM_OTERM* lut_out, CDB_ATOM_OTERM** new_lut_out);
  // After a backward move: the LUT's LAB legalised (or scheduled) and the fanout's LABs checked.
  bool LegalizeBwdRetime(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* ref, const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                         bool improve_first);
  // The LABs of the loads of the outputs and of the changed LUTs, other than the first output's.
  bool CheckFanoutLegal(const std::vector<CDB_ATOM_OTERM*>& outputs, const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state);
  // Connects the one terminal to the flop's register output, kept only when the flop's LAB stays
  // legal (otherwise undone and the LAB scheduled).
  bool ExistingFlopConnectLegal(CDB_ATOM_NODE* flop, const std::vector<CDB_ATOM_ITERM*>& terms);
  // A flop modelled on `model` sampling data_src (connected like `like` when given) in front of
  // `loads`, which move to its register output (DATA is connected first, so data_src never stands
  // without loads in between).
  CDB_ATOM_NODE* NewFlopFor(CDB_ATOM_NODE* model, CDB_ATOM_ITERM* like, CDB_ATOM_OTERM* data_src,
                            const std::vector<CDB_ATOM_ITERM*>& loads);
  // The flops loading `out` other than ref's merge into ref; false when one is no flop equal to it.
  bool MergeFanoutFlops(CDB_ATOM_OTERM* out, PHOPT_RTM_FLOP* ref);
  // After a backward move that did not improve: the reused flops duplicated per load, most
  // critical margin group first, until a snapshot is accepted.
  bool DupExistingFlops(PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, bool skip_shared, bool* wns_changed);

  // ---- placement and LAB legalisation after a move ----
  void PlaceFlop(CDB_ATOM_OTERM* driver, CDB_ATOM_NODE* new_flop, CDB_ATOM_NODE* ref,
                 const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state);
  void ScheduleLegalizeLab(int lab);
  bool LegalizeDirtyLabs(const std::vector<CDB_ATOM_NODE*>& atoms);
  bool LegalizeFwdRetime(CDB_ATOM_NODE* lut, CDB_ATOM_NODE* new_flop, const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state);
  // At the end of a backward carry-chain move: when the cost has not improved, the flops of the
  // move whose margin is at most the first snapshot's flop margin are offered to the legaliser's
  // location improvement (used_flops, reused ones included, with "phopt_rtm_bwd_legalize_fix";
  // the new flops without it); then the scheduled LABs are legalised.
  bool LegalizeBwdDefer(const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, const std::vector<CDB_ATOM_NODE*>& used_flops);
  // Each pair of consecutive cells (0 and 1, 2 and 3, ...; an odd last cell is not tested) fits one
  // ALE at fragments 0 and 3 (host ALE checker); a chain of fewer than 2 cells, or a design
  // without LAB manager, passes.
  bool CheckCarryChainLegaliztion(const std::vector<CDB_ATOM_OTERM*>& chain);
  const std::map<int, int>& get_dirty_labs() const { return m_dirty_labs; }

  // ---- existing-flop reuse ----
  // A flip-flop sampling driver on DATA and equal to ref in its other pins, or null. Drivers with
  // more loads than "phopt_min_fanout_flopterm_caching" (not negative) are answered from the cache.
  CDB_ATOM_NODE* FindExistingFlop(CDB_ATOM_OTERM* driver, const PHOPT_RTM_FLOP& ref);
  void PushDriverToFlopIterms(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* data_term);
  // The cached DATA terminals of a driver (a deleted flop's entry reads null), or null.
  const std::vector<CDB_ATOM_ITERM*>* GetDriverToFlopIterms(CDB_ATOM_OTERM* driver) const;

  // ---- per-LUT records ----
  void SetRetimeLUTInfo(const RTM_PAIR& pair);
  bool GetRetimeLUTInfo(const CDB_ATOM_NODE* lut, bool direction, RTM_LUT_INFO* out) const;
  // Internal error "found && !prev_info.failed_move()" without a record or for one already failed.
  void SetFailedMove(CDB_ATOM_NODE* lut, bool direction) override;
  void SetRetimedLUT(CDB_ATOM_NODE* lut, bool direction) override;
  bool IsRetimedLUT(const CDB_ATOM_NODE* lut, bool* direction) const;
  bool IsChangedFlop(const CDB_ATOM_NODE* flop, const std::map<int, CDB_ATOM_NODE*>* changed) const;

  // ---- atom observers ----
  void create_atom_callback(CDB_ATOM_NODE* atom) override;
  void delete_atom_callback(CDB_ATOM_NODE* atom) override;
  void attach_or_detach_observers(bool attach);

  // With "phopt_check_slack_discontinuity": "Check-slack OK (try_cnt: %d)" or the discontinuity
  // text and an internal error.
  void check_slack();

  int get_crit_range() const { return m_crit_range; }
  void set_crit_range(int range) { m_crit_range = range; }
  int get_flop_range() const { return m_flop_range; }
  void set_flop_range(int range) { m_flop_range = range; }
  bool get_late_retime() const { return m_late_retime; }
  int get_moves_tried() const { return static_cast<int>(m_moves_tried); }
  int get_moves_succeeded() const { return static_cast<int>(m_moves_succeeded); }
  bool get_create_inv_luts() const { return m_create_inv_luts; }
  int get_max_non_crit_accepts() const { return m_max_non_crit_accepts; }
  int get_max_queue_size() const { return m_max_queue_size; }
  MSG_D_LEVEL get_msg_level() const { return m_msg_level; }
  bool observers_attached() const { return m_observers_attached; }
  PHOPT_RTM_FLOP_MGR* get_flop_mgr() const { return m_flop_mgr.get(); }
  static int get_min_lut_delay() { return s_min_lut_delay; }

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
  AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO>* info_attr(bool direction) const {
    return direction ? m_fwd_failure_info.get() : m_bwd_failure_info.get();
  }

  std::unique_ptr<PHOPT_RTM_FLOP_MGR> m_flop_mgr;
  // Flop-input cache of wide fanouts: driver output -> flop DATA terminals, and the atoms named.
  std::unordered_map<CDB_ATOM_OTERM*, std::vector<CDB_ATOM_ITERM*>> m_flop_input_cache;
  std::unordered_set<CDB_ATOM_NODE*> m_flop_input_cache_atoms;
  std::unique_ptr<AMM_ATOM_ATTR_SPARSE<bool>> m_retimed_luts;
  std::unique_ptr<AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO>> m_fwd_failure_info;
  std::unique_ptr<AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO>> m_bwd_failure_info;
  PHOPT_TDB_API* m_tdb_api;
  std::unique_ptr<PHOPT_RTM_DEVICE> m_device;
  std::map<int, int> m_dirty_labs;

  // Settings.
  int m_crit_range;
  int m_flop_range;
  bool m_convex_hull_place_flops;
  bool m_pre_apl_retime;
  bool m_early_retime;
  bool m_freeze_lut_count;
  bool m_disable_carry_chain;
  bool m_bypass_recover;
  bool m_demux_recover;
  bool m_fix_skip_ff;
  bool m_defer_legal;
  bool m_defer_bwd_legal;
  bool m_bwd_legalize_fix;
  bool m_check_lut_inputs;
  bool m_check_slack_discontinuity;
  bool m_early_reset_anno;
  bool m_dup_bwd_flops;
  bool m_late_retime;
  bool m_low_effort_post_apl_ble_retime;
  bool m_demux_all;
  bool m_retime_along_wire;
  bool m_create_inv_luts;
  bool m_debug_msg;
  int m_max_queue_size;
  int m_legal_max_moves;
  int m_wire_retime_distant;
  int m_flop_dup_max_fanout;
  int m_parallel_threshold_fanout;
  int m_min_fanout_flopterm_caching;
  int m_wire_retime_margin_diff;
  int m_early_retime_run_mask;
  int m_deep_critical_thre;
  int m_max_non_crit_accepts;

  bool m_observers_attached = false;
  MSG_D_LEVEL m_msg_level;
  unsigned m_iteration = 0;
  int m_next_flop = -1;

  static int s_min_lut_delay;
  static bool s_display_pr_warning;
};
