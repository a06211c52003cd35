// The transaction of one retiming move. It collects the flops the move involves (grouped by the
// output the move acts on), snapshots timing under a change-tree marker before the move and after
// each stage, judges each snapshot against the last accepted one, and on destruction keeps the
// netlist at the last accepted snapshot (undoing everything after it), tells the owning pass the
// outcome and updates its counters. T is the move's anchor: a LUT atom or a routing slot.
#pragma once

#include <climits>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "phopt_retime_base.h"
#include "phopt_rtm_flop.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_CTREE_MARKER;
class PHOPT_VERILOG;
template <typename T>
class PHOPT_RTM_STATE;

// Flop records by ascending atom id.
struct PHOPT_RTM_FLOP_PTR_ID_CMP {
  bool operator()(const PHOPT_RTM_FLOP* a, const PHOPT_RTM_FLOP* b) const;
};

// One timing snapshot, taken with its own marker; destroying it frees the marker.
class PHOPT_RTM_STATE_COST {
 public:
  // from_flops: the worst flop margin from the records, else from the atoms the move created.
  template <typename T>
  PHOPT_RTM_STATE_COST(const PHOPT_RTM_STATE<T>& state, bool from_flops);
  ~PHOPT_RTM_STATE_COST();
  PHOPT_RTM_STATE_COST(const PHOPT_RTM_STATE_COST&) = delete;
  PHOPT_RTM_STATE_COST& operator=(const PHOPT_RTM_STATE_COST&) = delete;

  // Back to this snapshot's netlist.
  void Implement() const;
  // The acceptance rule: a better WNS cost, or the same cost with neither margin worse.
  bool IsAcceptedAgainst(const PHOPT_RTM_STATE_COST& last) const;

  PHOPT_CTREE_MARKER* m_marker = nullptr;
  int m_flop_margin = INT_MAX;
  int m_lut_margin = INT_MAX;
  int m_wns_cost = 0;
};

template <typename T>
class PHOPT_RTM_STATE {
 public:
  PHOPT_RTM_STATE(T lut, PHOPT_RETIME_BASE<T>* retime, bool forward);
  ~PHOPT_RTM_STATE() noexcept(false);
  PHOPT_RTM_STATE(const PHOPT_RTM_STATE&) = delete;
  PHOPT_RTM_STATE& operator=(const PHOPT_RTM_STATE&) = delete;

  // A null or expired flop only records the key (which must be new).
  void AddFlop(CDB_ATOM_OTERM* key, PHOPT_RTM_FLOP* flop);
  // Every key's node and every flop atom in one partition.
  bool CheckPartition() const;
  const std::vector<PHOPT_RTM_FLOP*>& rtm_flops(CDB_ATOM_OTERM* key) const;
  void BuildUniqueFlops();
  // The first snapshot (from the flop records); with dump, the Verilog of the atoms around the move.
  void BeginOperation(bool dump, unsigned dump_index);
  // Drops repeated flops of each key, keeping first occurrences in order.
  void UniquifyDriverFlops();
  // A snapshot kept when accepted; *wns_changed tells whether the WNS cost differs from the last
  // accepted one.
  bool SaveCost(bool* wns_changed = nullptr);
  bool IsCostImproved() const;
  void Finalize();

  // ---- recording ----
  void AddNewFlop(CDB_ATOM_NODE* ff);
  void AddReusedFlopInput(CDB_ATOM_ITERM* iterm);
  void AddReusedFlop(CDB_ATOM_NODE* ff) { m_reused_flops.insert(ff); }
  void AddChangedLut(CDB_ATOM_NODE* lut) { m_changed_luts.push_back(lut); }
  const PHOPT_RTM_STATE_COST& first_cost() const;
  const std::set<PHOPT_RTM_FLOP*, PHOPT_RTM_FLOP_PTR_ID_CMP>& unique_flops() const;
  bool power_up_dont_care() const;

  const std::unordered_map<CDB_ATOM_OTERM*, std::vector<PHOPT_RTM_FLOP*>>& get_rtm_flops() const { return m_rtm_flops; }
  const std::vector<CDB_ATOM_ITERM*>& reused_flop_inputs() const { return m_reused_flop_inputs; }
  const std::vector<CDB_ATOM_NODE*>& changed_luts() const { return m_changed_luts; }
  const std::vector<CDB_ATOM_NODE*>& new_flops() const { return m_new_flops; }
  size_t saved_cost_count() const { return m_saved_costs.size(); }
  const PHOPT_RTM_STATE_COST& last_cost() const { return *m_saved_costs.back(); }
  PHOPT_RETIME_BASE<T>* retime() const { return m_retime; }
  bool operation_succeeded() const { return m_operation_succeeded; }
  bool get_forward() const { return m_forward; }
  bool cost_changed() const { return m_cost_changed; }
  unsigned get_domain() const { return m_domain; }

 private:
  friend class PHOPT_RTM_STATE_COST;
  std::shared_ptr<PHOPT_RTM_STATE_COST> MakeCost() const;
  std::vector<CDB_ATOM_NODE*> DumpAtoms() const;

  std::unordered_map<CDB_ATOM_OTERM*, std::vector<PHOPT_RTM_FLOP*>> m_rtm_flops;
  std::vector<std::shared_ptr<PHOPT_RTM_STATE_COST>> m_saved_costs;
  std::vector<CDB_ATOM_ITERM*> m_reused_flop_inputs;
  std::set<PHOPT_RTM_FLOP*, PHOPT_RTM_FLOP_PTR_ID_CMP> m_unique_flops;
  std::unordered_set<CDB_ATOM_NODE*> m_reused_flops;
  std::vector<CDB_ATOM_NODE*> m_changed_luts;
  std::vector<CDB_ATOM_NODE*> m_new_flops;
  T m_lut;
  PHOPT_RETIME_BASE<T>* m_retime;
  std::unique_ptr<PHOPT_VERILOG> m_vl;
  bool m_forward;
  bool m_operation_succeeded = false;
  bool m_cost_changed = false;
  bool m_finalized = false;
  bool m_uniquified = false;
  bool m_unique_flops_built = false;
  bool m_power_up_dont_care = false;
  unsigned m_domain = 4294967295u;
};
