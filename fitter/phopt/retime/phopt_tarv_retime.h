// Post-route retiming: moves plain flip-flops backwards into register slots of the routing fabric.
// The phase-32 strategy builds one per clock domain. For each critical flop (its input side more
// critical than its output side) the nearest register-capable routing element on the route into its
// DATA input is a candidate slot; a move puts one new routing register into the slot in place of
// every flop the slot feeds (those become bypassed, or, when they are routing registers themselves,
// go). Each move runs in a move transaction and stays only when timing does not get worse. No LAB
// legalisation, no demultiplexing, no LUT rewriting.
#pragma once

#include <set>
#include <vector>

#include "amm_callback_interface.h"
#include "phopt_algorithm_base.h"
#include "phopt_re_manager.h"
#include "phopt_retime_base.h"
#include "phopt_rtm_flop_mgr.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_TDB_API;
template <typename T>
class PHOPT_RTM_STATE;

class PHOPT_TARV_RETIME : public PHOPT_ALGORITHM_BASE,
                          public AMM_CALLBACK_INTERFACE,
                          public PHOPT_RETIME_BASE<unsigned int> {
 public:
  // One candidate move: a routing slot and the most critical flop below it.
  struct RTM_PAIR {
    const PHOPT_RE_SRC* src = nullptr;
    PHOPT_RTM_FLOP* flop = nullptr;
    int slack = 0;
    int gain = 0;
    bool forward = false;
    bool flagged = false;
    // Flagged last, then by slack ascending, gain descending, then the slot's first gid.
    bool operator<(const RTM_PAIR& other) const;
  };

  PHOPT_TARV_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_TARV_RETIME() noexcept override;
  int type() const override { return PHOPT_ALGO_TARV_RETIME; }
  // Moves succeeded / moves tried; 0 when none was tried.
  float SuccessRate() const override;
  // The pass, in the profile bin "Post Route Tarv Retime"; always true.
  bool Run() override;

  // The flop records follow the moves: created flops are refreshed into records, deleted ones
  // expire (a deleted routing register must not leave a live record behind).
  void create_atom_callback(CDB_ATOM_NODE* atom) override;
  void delete_atom_callback(CDB_ATOM_NODE* atom) override;

  void Init();
  void UnInit();
  void attach_or_detach_observers(bool on);
  // Fills `pairs` from the flops after the one examined last, until one flop yields pairs. Returns
  // false when the list was rebuilt after an iteration without success: the whole unchanged list
  // was scanned without a kept move, so the pass is done.
  bool RefreshFlops(std::vector<RTM_PAIR>& pairs, std::vector<PHOPT_RTM_FLOP*>& flops, bool wns_changed,
                    bool last_succeeded);
  // The nearest routing slot upstream of the flop's DATA input (none when there is none).
  void GetFaninNode(PHOPT_RTM_FLOP* flop, std::vector<const PHOPT_RE_SRC*>& out);
  void ProcessNode(const PHOPT_RE_SRC* slot, bool stop, std::set<unsigned>& examined, std::vector<RTM_PAIR>& pairs);
  bool CanPopulateClock(const PHOPT_RE_SRC* slot, const PHOPT_RTM_FLOP* flop) const;
  bool BackwardRetimeSlot(const PHOPT_RE_SRC* slot, PHOPT_RTM_FLOP* flop);
  bool CollectFanoutFlops(const PHOPT_RE_SRC* slot, CDB_ATOM_OTERM* key, PHOPT_RTM_STATE<unsigned int>& state,
                          bool* demux);
  bool MoveBack(PHOPT_RTM_FLOP* flop, PHOPT_RTM_STATE<unsigned int>& state, const PHOPT_RE_SRC* slot);
  // A routing register "<element name>_RTM" clocked and powering up like ref, placed in the slot
  // of gid.
  CDB_ATOM_NODE* CreateTarvFF(CDB_ATOM_NODE* ref, unsigned gid);
  // A plain flop is bypassed; a routing register hands its loads to its driver and goes.
  void DeleteAtomFF(CDB_ATOM_NODE* ff);

  PHOPT_RTM_FLOP_MGR* get_flop_mgr() const { return m_flop_mgr.get(); }
  PHOPT_RE_MANAGER& get_re_mgr() { return m_re_mgr; }
  unsigned get_moves_tried() const { return m_moves_tried; }
  unsigned get_moves_succeeded() const { return m_moves_succeeded; }
  unsigned get_iteration() const { return m_iteration; }

 private:
  std::unique_ptr<PHOPT_RTM_FLOP_MGR> m_flop_mgr;
  PHOPT_RE_MANAGER m_re_mgr;
  PHOPT_TDB_API* m_tdb;
  int m_msg_level;
  int m_max_non_crit_accepts;
  int m_max_queue_size;
  int m_crit_range;
  bool m_observers_attached = false;
  unsigned m_iteration = 0;
  int m_flop_range;
  int m_next_flop = 0;
};
