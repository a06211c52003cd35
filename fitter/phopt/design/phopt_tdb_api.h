// The optimiser's one door to timing. The design model creates exactly one for a phase call and
// deletes it at the end; it owns the host incremental timer and the objects that keep timing in step
// with netlist edits (delay annotation, tracker, the "seen" and "Timing Dont-touch" attributes), and
// answers the timing questions of the passes: the per-clock-domain worst-slack map, the costs taken
// from it, the maximum-frequency reports and the timing dont-touch marks.
#pragma once

#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "phopt.h"
#include "tdc_incr_types.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class FITCC_ENV;
class PHOPT_ANNO;
class PHOPT_TRACKER;
class TDB_NETLIST;
class TDB_NODE;
class TDC_INCR;

using PHOPT_WNS_MAP = std::map<TDC_INCR_WNS_DOMAIN, TDC_INCR_DOMAIN_VALUES>;

class PHOPT_TDB_API {
 public:
  // Why an atom may not be touched for timing reasons: 1 it has a timing node next to a flagged
  // edge or node, 2 a node with a maximum-skew requirement, 3 a node failing the timer's node test.
  enum TIMING_DONT_TOUCH_REASON { TDT_NONE = 0, TDT_FLAGGED = 1, TDT_MAX_SKEW = 2, TDT_NODE_TEST = 3 };

  PHOPT_TDB_API(FITCC_ENV* env, CDB_ATOM_NETLIST* netlist, PHOPT_STRATEGY_TYPE phase);
  ~PHOPT_TDB_API();
  PHOPT_TDB_API(const PHOPT_TDB_API&) = delete;
  PHOPT_TDB_API& operator=(const PHOPT_TDB_API&) = delete;

  // ---- domains and costs ----
  // Brings timing up to date, then the timer's WNS map: the snapshot callers keep before a trial.
  PHOPT_WNS_MAP get_wns_map();
  void get_wns_domains(std::vector<TDC_INCR_WNS_DOMAIN>& out) const;
  // Sum of the domain worst slacks below 0 (0 or negative; larger is better).
  static int get_wns_cost(const PHOPT_WNS_MAP& map);
  // The same over the real worst slacks.
  static int get_real_wns_sum(const PHOPT_WNS_MAP& map);
  // Same domains with equal worst slacks (real worst slacks are not compared); sizes must match.
  static bool compare_wns_map(const PHOPT_WNS_MAP& a, const PHOPT_WNS_MAP& b);
  int get_node_wns_cost(const TDB_NODE* node) const;
  int get_node_real_wns_sum(const TDB_NODE* node, bool flag) const;
  int get_wns_cost(const CDB_ATOM_ITERM* iterm) const;
  int get_wns_cost(const CDB_ATOM_OTERM* oterm) const;
  int get_real_wns_sum(const CDB_ATOM_ITERM* iterm, bool flag) const;
  int get_real_wns_sum(const CDB_ATOM_OTERM* oterm, bool flag) const;

  // ---- timing nodes of terminals (null when the terminal has none) ----
  TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const;
  TDB_NODE* get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;

  // ---- frequency reports ----
  // Unless "phopt_no_show_fmax": refreshes the host's timing reports and reports the maximum
  // frequencies under the title ("PHOPT" when null).
  void show_fmax(const char* title);
  // Only with the debug channel "PHOPT" on and "report_fmax_per_phase": show_fmax, then with
  // "phopt_fmax_show_crit_path" the critical path under the title "PHOPT".
  void show_fmax_crit_path(const char* title);

  // ---- timing update ----
  // Applies what the edits left pending and brings the timer up to date.
  void update_timing_graph();

  // ---- timing dont-touch ----
  // Marks the atoms that sit on timing the optimiser must leave alone; run once at construction.
  void collect_timing_dont_touch_atoms(CDB_ATOM_NETLIST* netlist);
  TIMING_DONT_TOUCH_REASON is_node_dont_touch(const std::unordered_set<int>& flagged, int node_id) const;
  // The atom's reason, TDT_NONE when it has none.
  TIMING_DONT_TOUCH_REASON get_timing_dont_touch_reason(const CDB_ATOM_NODE* atom) const;
  const AMM_ATOM_ATTR_SPARSE<TIMING_DONT_TOUCH_REASON>* get_dont_touch_attr() const { return m_dont_touch_attr; }

  // ---- changed flip-flops ----
  void track_changed_flops(bool on);
  void reset_changed_flops();
  const std::map<int, CDB_ATOM_NODE*>& get_changed_flops() const;

  // ---- what the facade holds ----
  PHOPT_ANNO* get_anno() const { return m_anno; }
  TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }
  TDC_INCR* get_tdc_incr() const { return m_tdc_incr; }
  PHOPT_TRACKER* get_tracker() const { return m_tracker; }
  const AMM_ATOM_ATTR_SPARSE<int>* get_seen_attr() const { return m_seen_attr; }
  bool is_taint_mode() const { return m_use_tdc_taint; }
  bool is_post_route() const { return m_post_route; }
  bool report_fmax_per_phase() const { return m_report_fmax_per_phase; }
  bool no_show_fmax() const { return m_no_show_fmax; }
  bool disable_incr_timing_for_taint() const { return m_disable_incr_timing_for_taint; }
  bool use_enhanced_u2b2_incr_mode() const { return m_use_enhanced_u2b2_incr_mode; }
  bool slm_present() const { return m_slm_present; }

 private:
  struct AtomCmp {
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  };
  // One output terminal per atom: ordered by the id of the owning atom.
  struct OtermCmp {
    bool operator()(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const;
  };

  PHOPT_ANNO* m_anno = nullptr;  // owned; null in phase 32
  TDB_NETLIST* m_tdb_netlist = nullptr;
  TDC_INCR* m_tdc_incr = nullptr;  // owned
  AMM_ATOM_ATTR_SPARSE<int>* m_seen_attr = nullptr;  // owned or null
  PHOPT_TRACKER* m_tracker = nullptr;  // owned
  std::map<int, CDB_ATOM_NODE*> m_changed_flops;
  AMM_ATOM_ATTR_SPARSE<TIMING_DONT_TOUCH_REASON>* m_dont_touch_attr = nullptr;  // owned
  std::vector<int> m_comb_max_delays;
  std::set<CDB_ATOM_NODE*, AtomCmp> m_new_atoms;
  std::set<CDB_ATOM_OTERM*, OtermCmp> m_modified_nets;
  std::set<unsigned> m_deleted_atom_ids;
  std::set<unsigned> m_changed_location_ids;
  bool m_track_changed_flops = false;
  bool m_slm_present = false;
  bool m_report_fmax_per_phase = false;
  bool m_no_show_fmax = false;
  bool m_use_tdc_taint = false;
  bool m_disable_incr_timing_for_taint = false;
  bool m_post_route = false;
  bool m_use_enhanced_u2b2_incr_mode = false;
  bool m_owns_accessories_timer = false;
};

// Debugger entry: the frequency report of the design model's facade under the title "debug".
void phopt_show_fmax();
