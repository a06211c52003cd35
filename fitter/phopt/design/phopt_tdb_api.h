// The optimiser's one door to timing. The design model creates exactly one for a phase call and
// deletes it at the end; it owns the host incremental timer and the objects that keep timing in step
// with netlist edits (delay annotation, tracker, the "seen" and "Timing Dont-touch" attributes), and
// answers the timing questions of the passes: the per-clock-domain worst-slack map, the costs taken
// from it, the maximum-frequency reports and the timing dont-touch marks.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <cstdint>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "cdb_atom_types.h"
#include "phopt.h"
#include "phopt_delay_hint.h"
#include "tdc_incr_types.h"

class FDI_TIMING_MODEL;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class FITCC_ENV;
class PHOPT_ANNO;
class PHOPT_TRACKER;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
class TDC_INCR;
struct PHOPT_TDB_CELL_DELAY;

using PHOPT_WNS_MAP = std::map<TDC_INCR_WNS_DOMAIN, TDC_INCR_DOMAIN_VALUES>;

class PHOPT_TDB_API {
 public:
  struct AtomCmp {
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  };
  // One output terminal per atom: ordered by the id of the owning atom.
  struct OtermCmp {
    bool operator()(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const;
  };

  // Why an atom may not be touched for timing reasons: 1 it has a timing node next to a flagged
  // edge or node, 2 a node with a maximum-skew requirement, 3 a node failing the timer's node test.
  enum TIMING_DONT_TOUCH_REASON { TDT_NONE = 0, TDT_FLAGGED = 1, TDT_MAX_SKEW = 2, TDT_NODE_TEST = 3 };

  // Without dont_touch the timing dont-touch marks stay empty (a facade that only reports timing).
  PHOPT_TDB_API(FITCC_ENV* env, CDB_ATOM_NETLIST* netlist, PHOPT_STRATEGY_TYPE phase, bool dont_touch = true);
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

  // ---- timing update (taint mode and direct mode; phopt_tdb_api_edits.cpp) ----
  // Applies what the edits left pending (nothing when only changed location ids wait).
  void update_timing_graph();
  void full_update_timing(bool full);
  void increm_update_timing();
  void run_full_u2b2(AMM_ATOM_ATTR_SPARSE<int>* seen);
  void set_preserve_tainting(bool on);
  bool is_zm2_enabled() const;
  void update_clock_network();
  bool check_slack() const;
  void nodes_update_slack(const std::vector<TDB_NODE*>& nodes);
  static void run_sta_tcl_cmd(const std::string& command);

  // ---- change notices (taint mode) ----
  void notify_add_atom(CDB_ATOM_NODE* node);
  void notify_delete_atom(CDB_ATOM_NODE* node);
  void notify_modified_net(CDB_ATOM_OTERM* oterm);
  void add_changed_location_id(unsigned id) { m_changed_location_ids.insert(id); }
  const std::set<CDB_ATOM_NODE*, AtomCmp>& get_new_atoms() const { return m_new_atoms; }
  const std::set<unsigned>& get_deleted_atom_ids() const { return m_deleted_atom_ids; }
  std::vector<CDB_ATOM_OTERM*> get_modified_nets() const { return {m_modified_nets.begin(), m_modified_nets.end()}; }
  const std::set<unsigned>& get_changed_location_ids() const { return m_changed_location_ids; }

  // ---- timing-graph edits (direct mode) ----
  void connect(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm);
  void connect(TDB_NODE* node, CDB_ATOM_ITERM* iterm);
  void connect(CDB_ATOM_OTERM* new_oterm, TDB_NODE* node, CDB_ATOM_ITERM* iterm);
  void disconnect(CDB_ATOM_ITERM* iterm);
  void disconnect_alt(CDB_ATOM_ITERM* iterm);
  void move_load(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm);
  void move_tdb_load(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm);
  void move_nodes(CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& nodes);
  void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  void delete_atom(CDB_ATOM_NODE* atom);
  void delete_iterm(CDB_ATOM_ITERM* iterm);
  void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to);
  void install_timing_graph(CDB_ATOM_OTERM* oterm);

  // ---- node and edge lookup (phopt_tdb_api_margins.cpp) ----
  TDB_NODE* get_hookup_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;
  TDB_NODE* get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) const;
  void get_fanout_nodes(const CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& out) const;
  TDB_EDGE* get_input_ic_edge(const TDB_NODE* node) const;
  static TDB_EDGE* get_input_ic_edge_clk_ok(const TDB_NODE* node);
  static TDB_EDGE* get_fwd_cell_edge(const TDB_NODE* node);
  static TDB_EDGE* get_labout_edge(const TDB_NODE* node);
  static void get_fanout_ic_edges(const TDB_NODE* node, std::vector<TDB_EDGE*>& out);
  static void get_all_fanout_ic_edges(const TDB_NODE* node, std::vector<TDB_EDGE*>& out);

  // ---- margins (refuse while added atoms await a timing update) ----
  int get_node_min_margin(const TDB_NODE* node, const PHOPT_WNS_MAP& map, bool flag) const;
  int get_node_min_margin(const TDB_NODE* node, const PHOPT_WNS_MAP& map) const { return get_node_min_margin(node, map, true); }
  int get_min_margin(const CDB_ATOM_ITERM* iterm, const PHOPT_WNS_MAP& map) const;
  int get_min_margin(const CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map) const;
  int get_oterms_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const;
  int get_iterms_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const;
  int get_atom_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const;
  int get_ff_input_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const;

  // ---- slacks (no pending-atom check) ----
  int get_min_slack(const CDB_ATOM_ITERM* iterm) const;
  int get_min_slack(const CDB_ATOM_OTERM* oterm) const;
  int get_min_input_slack(const CDB_ATOM_NODE* atom) const;
  int get_min_output_slack(const CDB_ATOM_NODE* atom) const;
  int get_min_slack(const CDB_ATOM_NODE* atom) const;

  // ---- critical terminals (first of equal margins wins) ----
  CDB_ATOM_OTERM* get_critical_oterm(const CDB_ATOM_NODE* atom, TDB_NODE** node, const PHOPT_WNS_MAP& map) const;
  CDB_ATOM_ITERM* get_critical_iterm(const TDB_NODE* src, TDB_NODE** node, const PHOPT_WNS_MAP& map) const;
  CDB_ATOM_ITERM* get_critical_iterm(const CDB_ATOM_OTERM* oterm, TDB_NODE** node, const PHOPT_WNS_MAP& map) const;
  static TDB_NODE* get_critical_fanout(const TDB_NODE* node, std::map<TDB_NODE*, int>& marked);
  static TDB_NODE* get_critical_fanin(const TDB_NODE* node, std::map<TDB_NODE*, int>& marked);

  // ---- clock and domain tests ----
  bool is_node_in_clock_network(const TDB_NODE* node) const;
  bool node_has_max_skew(const TDB_NODE* node) const;
  bool is_driven_by_clock_network(const TDB_NODE* node) const;
  bool iterm_is_clock(const CDB_ATOM_ITERM* iterm) const;
  bool iterm_is_clock(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
  bool any_iterm_is_clock(const CDB_ATOM_NODE* atom) const;
  bool any_oterm_is_clock(const CDB_ATOM_NODE* atom) const;
  bool is_clock_path(const CDB_ATOM_NODE* atom) const;
  bool has_domain(const TDB_NODE* node, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const;
  bool ff_in_domain(const CDB_ATOM_NODE* atom, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const;

  // ---- register packing ----
  static bool is_regpack_connection(const CDB_ATOM_ITERM* iterm, bool allow_arith);
  static bool is_ff_regpacked(const CDB_ATOM_NODE* atom, CDB_ATOM_OTERM** lut_oterm, CDB_ATOM_ITERM** ff_iterm);
  static bool is_lut_regpacked(const CDB_ATOM_NODE* atom, CDB_ATOM_ITERM** ff_iterm, CDB_ATOM_OTERM** ff_oterm);
  static bool is_atom_regpacked(const CDB_ATOM_NODE* atom);

  // ---- annotated delays of a load ----
  int get_annotated_delay(const CDB_ATOM_ITERM* iterm) const;
  int get_annotated_min_delay(const CDB_ATOM_ITERM* iterm) const;

  // ---- node lists (bring timing up to date first) ----
  void get_timing_endpoints(std::vector<TDB_NODE*>& out);
  void get_min_margin_nodes(std::vector<TDB_NODE*>& out, const TDC_INCR_WNS_DOMAIN* domain);
  void get_crit_range_nodes(int range, std::vector<std::pair<TDB_NODE*, int>>& out);
  static bool nodes_are_part_of_same_subdomain(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b);

  // ---- cell delays and annotation pass-throughs (phopt_tdb_api_cells.cpp) ----
  void get_fdi_cell_delay(int type, int subtype, PHOPT_TDB_CELL_DELAY& out, bool swap) const;
  const std::vector<int>& get_comb_max_delays();
  void annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay);
  void annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm, bool no_notify);
  void annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>* loads);
  void annotate_edge_delays(CDB_ATOM_NODE* atom);
  int get_intra_lab_delay() const;
  int get_max_intra_lab_delay() const;
  void set_annotation_delta(TDB_NODE* node, int rise, int fall, bool flag);
  void set_annotation_delta(TDB_NODE* node, int v, bool flag);
  int get_annotation_delta(TDB_NODE* node, bool flag) const;
  int get_fdi_delay(const PHOPT_DELAY_HINT& hint) const;
  void get_fdi_delay_rf(const PHOPT_DELAY_HINT& hint, int& rise, int& fall) const;
  int get_fdi_delay2(const PHOPT_DELAY_HINT& hint, TDB_NODE* node) const;
  void set_fdi(int x1, int y1, int x2, int y2, int delay);
  void update_ale_delays(const std::pair<int, int>& lab_ale);

  // ---- timing dont-touch ----
  // Marks the atoms that sit on timing the optimiser must leave alone; run once at construction.
  void collect_timing_dont_touch_atoms(CDB_ATOM_NETLIST* netlist);
  TIMING_DONT_TOUCH_REASON is_node_dont_touch(const std::vector<uint8_t>& flagged, uint32_t node_id) const;
  // The atom's reason, TDT_NONE when it has none.
  TIMING_DONT_TOUCH_REASON get_timing_dont_touch_reason(const CDB_ATOM_NODE* atom) const;
  const AMM_ATOM_ATTR_SPARSE<TIMING_DONT_TOUCH_REASON>* get_dont_touch_attr() const { return m_dont_touch_attr; }

  // ---- changed flip-flops ----
  void track_changed_flops(bool on);
  void reset_changed_flops();
  const std::map<int, CDB_ATOM_NODE*>& get_changed_flops() const;
  // The flip-flops whose timing requirement may have changed since the last reset, by atom id:
  // those with an output in the fanin of a node the tracker saw change. Null while the changes are
  // unknown (tracking switched since the last reset): callers then treat every flip-flop as changed.
  const std::map<int, CDB_ATOM_NODE*>* get_changed_req_flops();

  // ---- graph walks (phopt_tracer.h) ----
  void get_post_dfs_nodes(std::vector<TDB_NODE*>& out, int cutoff, const PHOPT_WNS_MAP* map);
  void show_endpoint_depth_histogram();
  void get_dfs_nodes_acorss_flop(std::vector<CDB_ATOM_NODE*>& out, bool ff_only);

  // ---- debug views (phopt_timing_dump.cpp) ----
  // "phopt_dump_edge_delays_<n>.txt": per interconnect edge with a driven load, the driver and load
  // ids and locations, the interconnect estimate and the edge's max delay.
  void show_ic_graph();
  // Every edge with its max delay and margin (of the destination when an atom input, else of the
  // source; "INF" on the clock network or without one) from the timer's present WNS map.
  void show_graph();
  // "Path:" and, from the node backward through the nodes in path, each node's name and slacks.
  void show_path(TDB_NODE* node, std::map<TDB_NODE*, int>& path);
  // One "Domain: <launch>-<capture>  Slack: <s>" line per domain of the node.
  void show_node_slacks(TDB_NODE* node);

  // ---- what the facade holds ----
  PHOPT_ANNO* get_anno() const { return m_anno; }
  CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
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
  // Internal error "m_new_atoms.empty()" while added atoms await a timing update.
  void check_no_pending_atoms() const;
  int min_slack_of(const TDB_NODE* node) const;
  // The host's post-placement re-timing of the listed atoms (the timer's timing source).
  void rebuild_timing(const std::vector<CDB_ATOM_NODE*>& atoms, const std::vector<unsigned>& deleted,
                      const std::vector<CDB_ATOM_OTERM*>& modified);

  PHOPT_ANNO* m_anno = nullptr;  // owned; null in phase 32
  CDB_ATOM_NETLIST* m_atom_netlist = nullptr;  // the design the facade times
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
  // The loaded cell-delay model; only after routing.
  std::shared_ptr<FDI_TIMING_MODEL> m_fdi_timing_model;
  bool m_use_enhanced_u2b2_incr_mode = false;
  bool m_owns_accessories_timer = false;
};

// Debugger entry: the frequency report of the design model's facade under the title "debug".
void phopt_show_fmax();
// Debugger entry: the text as a static-timing command of the host timing accessories.
void phopt_run_sta_tcl_cmd(const char* command);
