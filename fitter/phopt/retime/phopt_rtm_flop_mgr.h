// The flop manager of a retiming pass: owns the retimable-flop records, collects the flip-flops of
// the pass's domain, follows the netlist changes of the moves (new, deleted and demultiplexed
// flops, and flops whose timing changed), recomputes costs only where needed, and keeps the
// candidate list sorted most critical first. Cost computation and the domain test run in parallel
// loops; every order is by the record order, which ends on the atom id, so the lists are the same
// on any thread count.
//
// Records stay alive while any list may refer to them: expired records are freed only when the
// candidate list is rebuilt (the caller's list is emptied then), and the sweep drops them from the
// kept list first. Parked atoms (deleted under an open marker) count as expired.
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "phopt_multithreading.h"
#include "phopt_rtm_flop.h"
#include "phopt_tdb_api.h"

class PHOPT_RTM_FLOP_MGR : public PHOPT_MULTITHREADING {
 public:
  // Orders live records by atom id, so that every walk of a set is the same run after run.
  struct FLOP_BY_ID {
    bool operator()(const PHOPT_RTM_FLOP* a, const PHOPT_RTM_FLOP* b) const;
  };

  PHOPT_RTM_FLOP_MGR(TDC_INCR_WNS_DOMAIN domain, MSG_D_LEVEL msg_level, int min_lut_delay);
  ~PHOPT_RTM_FLOP_MGR() override;

  void Init();
  void UnInit();
  // A new record, or null when the flop is not retimable.
  PHOPT_RTM_FLOP* CreateFlop(CDB_ATOM_NODE* ff);
  // Negative ranges and sizes count as 0.
  void CollectFlops(int flop_range, int max_queue_size, int min_queue_size);
  PHOPT_RTM_FLOP* GetFlop(const CDB_ATOM_NODE* atom) const;
  // True when `list` was rebuilt (the caller starts again from its head).
  bool GetRetimeFlops(std::vector<PHOPT_RTM_FLOP*>& list, const PHOPT_WNS_MAP& wns_map, int next, bool wns_changed,
                      bool last_succeeded, int crit_range);
  void GetFlopList(std::vector<PHOPT_RTM_FLOP*>& list, const PHOPT_WNS_MAP& wns_map, bool all, int crit_range);
  void RtmParallelComputeCost(PHOPT_RTM_FLOP* flop, const PHOPT_WNS_MAP& wns_map, bool all);
  // A null `changed` is a full sort.
  void RtmIncrementSortFlops(std::vector<PHOPT_RTM_FLOP*>& list, std::vector<PHOPT_RTM_FLOP*>* changed,
                             int crit_range);
  void GetChangedFlops(const std::map<int, CDB_ATOM_NODE*>* changed, std::set<PHOPT_RTM_FLOP*, FLOP_BY_ID>& out,
                       bool output_side);
  PHOPT_RTM_FLOP* RemoveModifiedAtom(CDB_ATOM_NODE* atom);
  void SweepAndDeleteRTMFlops();
  // False when the file cannot be written.
  bool DumpFlops(const std::string& file_name) const;

  // For the pass's callbacks and the demultiplexing steps.
  void AddChangedAtom(CDB_ATOM_NODE* atom);
  void EraseChangedAtom(const CDB_ATOM_NODE* atom);
  // The record of a deleted flop gets its expired mark.
  void ExpireFlop(CDB_ATOM_NODE* atom);

  bool is_tracking() const { return m_tracking; }
  bool is_eligible(const PHOPT_RTM_FLOP* flop, int crit_range) const;
  int get_list_size() const { return m_list_size; }
  unsigned get_queue_size() const { return m_queue_size; }
  size_t get_slot_count() const { return m_flops.size(); }
  size_t get_expired_count() const { return m_expired_flops.size(); }
  const std::list<PHOPT_RTM_FLOP*>& get_flop_list() const { return m_flop_list; }
  const std::vector<PHOPT_RTM_FLOP*>& get_flops() const { return m_flops; }

 private:
  // Expired, or its atom parked by a tracked deletion.
  bool is_gone(const PHOPT_RTM_FLOP* flop) const;

  // By atom id: an expired record's atom may be gone, so its key must not need the atom.
  std::map<unsigned, PHOPT_RTM_FLOP*> m_flop_map;
  std::map<unsigned, CDB_ATOM_NODE*> m_changed_atoms;
  std::vector<PHOPT_RTM_FLOP*> m_flops;
  std::vector<unsigned> m_free_slots;
  std::vector<PHOPT_RTM_FLOP*> m_expired_flops;
  std::list<PHOPT_RTM_FLOP*> m_flop_list;
  PHOPT_TDB_API* m_tdb_api;
  MSG_D_LEVEL m_msg_level;
  int m_min_lut_delay;
  TDC_INCR_WNS_DOMAIN m_domain;
  bool m_tracking = false;
  unsigned m_free_threshold;
  int m_list_size = 0;
  unsigned m_queue_size = 0;
};
