// The host incremental timer: the setup analysis of a timing netlist (tdc_setup_analysis.h; the
// definitions of domain key, slack, real slack and margin are in tdc_incr_types.h), kept in step
// with the netlist through edit notices, with the read queries the optimiser asks.
//
// Read queries only read results computed by the last update: they take no lock and may run from
// several threads at once while no edit, notice or update runs.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "tdc_incr_types.h"
#include "tdc_setup_analysis.h"
#include "tdc_timing_source.h"

class CDB_ATOM_NETLIST;
class CMP_FACADE;

class TDC_INCR {
 public:
  using WNS_MAP = std::map<TDC_INCR_WNS_DOMAIN, TDC_INCR_DOMAIN_VALUES>;

  // Timing of an atom netlist (TDB_ATOM_TIMING_SOURCE): built into the timing netlist when it is
  // empty, taken from it when the host built it before, a new one owned by the timer when null;
  // the caller owns the timer.
  static TDC_INCR* create_tdc_incr(CDB_ATOM_NETLIST* netlist, TDB_NETLIST* tdb_netlist, CMP_FACADE* cmp);
  // Timing over any source; the timer owns it.
  static TDC_INCR* create_tdc_incr(std::unique_ptr<TDC_TIMING_SOURCE> source);
  ~TDC_INCR();
  TDC_INCR(const TDC_INCR&) = delete;
  TDC_INCR& operator=(const TDC_INCR&) = delete;

  // Setting "tdc_zm2_enabled" (default on), read at creation: the stand-in's analyser is the one
  // the optimiser expects, so it answers enabled unless told otherwise.
  bool is_zm2_enabled() const { return m_zm2; }

  // The stand-in has one timing corner: there is nothing further to load.
  static void load_all_corners(TDB_NETLIST* tdb_netlist, CMP_FACADE* cmp, bool flag) {
    (void)tdb_netlist, (void)cmp, (void)flag;
  }

  // Brings timing up to date: incremental in incremental mode, else a full analysis.
  void update();
  void incremental_update() { update(); }
  // Updates so far (incremental and full), for cost accounting.
  uint64_t get_update_count() const { return m_updates; }
  uint64_t get_full_update_count() const { return m_full_updates; }
  // Off: updates are full analyses until it is switched on again.
  void set_incremental_mode(bool on);
  bool is_incremental_mode() const { return m_analysis->is_incremental(); }
  // Kept for the taint manager; timing follows the netlist's events either way.
  void set_preserve_tainting(bool on) { m_preserve_tainting = on; }
  bool get_preserve_tainting() const { return m_preserve_tainting; }

  // ---- read queries ----
  WNS_MAP get_wns_map() const { return m_analysis->get_wns_map(); }
  // The domains of the WNS map, in key order.
  void get_wns_domains(std::vector<TDC_INCR_WNS_DOMAIN>& out) const;
  // The node's (slack, real slack) per domain; the flag is accepted for the host's signature and
  // does not change the values.
  void get_node_domain_values(const TDB_NODE* node, WNS_MAP& out, bool flag) const;
  // Margin over the map (tdc_incr_types.h); flag true: slack against first values, false: real slack
  // against second values. INT_MAX for a null node or nothing to measure.
  int get_node_min_margin(const TDB_NODE* node, const WNS_MAP& map, bool flag) const;
  // Margin-0 nodes of the domain over the map (null or no-domain key: every domain), in id order.
  void get_min_margin_nodes(const TDC_INCR_WNS_DOMAIN* domain, const WNS_MAP& map, std::vector<TDB_NODE*>& out) const;
  void get_crit_range_nodes(int range, const WNS_MAP& map, std::vector<std::pair<TDB_NODE*, int>>& out) const;
  void get_timing_endpoints(std::vector<TDB_NODE*>& out) const;
  bool is_node_in_clock_network(const TDB_NODE* node) const;
  // A keeper whose clock edge carries a skew (a non-zero delay).
  bool node_has_max_skew(const TDB_NODE* node) const;
  bool has_domain(const TDB_NODE* node, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const;

  // Slack continuity: true when the incremental results equal a fresh full analysis.
  bool check_slack() const;
  // The clock network is re-derived by the next update (a full one).
  void update_clock_network() { m_analysis->request_full(); }
  // Re-times the nodes now.
  void nodes_update_slack(const std::vector<TDB_NODE*>& nodes);

  // ---- changed flip-flops: registers whose captured timing or clock changed in an update ----
  void track_changed_flops(bool on);
  bool is_tracking_changed_flops() const { return m_track_flops; }
  void reset_changed_flops();
  const std::map<int, CDB_ATOM_NODE*>& get_changed_flops() const { return m_changed_flops; }
  // Hands back a map taken aside (entries are added to the current ones).
  void set_changed_flops(const std::map<int, CDB_ATOM_NODE*>& flops);

  // ---- edit notices (forwarded to the timing source) ----
  void connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) { m_source->connect(driver, load); }
  void connect(TDB_NODE* driver, CDB_ATOM_ITERM* load) { m_source->connect(driver, load); }
  void disconnect(CDB_ATOM_ITERM* load) { m_source->disconnect(load); }
  void move_load(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) { m_source->move_load(driver, load); }
  void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) { m_source->dup_oterm(from, to); }
  void delete_atom(CDB_ATOM_NODE* atom) { m_source->delete_atom(atom); }
  void delete_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm) { m_source->delete_iterm(node, iterm); }
  void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) { m_source->inherit_iterm_delay(from, to); }
  // An edge's destination must be re-timed (its delays were rewritten in place).
  void edge_dst_node_changed(const TDB_EDGE* edge);

  TDB_NETLIST* get_tdb_netlist() const { return m_source->get_tdb_netlist(); }
  TDC_TIMING_SOURCE* get_source() const { return m_source.get(); }
  const TDC_SETUP_ANALYSIS& get_analysis() const { return *m_analysis; }

 private:
  explicit TDC_INCR(std::unique_ptr<TDC_TIMING_SOURCE> source);
  TDB_NODE* node_of(uint32_t id) const { return m_source->get_tdb_netlist()->get_node(id); }
  void collect_changed_flops();

  std::unique_ptr<TDC_TIMING_SOURCE> m_source;
  std::unique_ptr<TDC_SETUP_ANALYSIS> m_analysis;
  bool m_zm2 = true;
  bool m_preserve_tainting = false;
  bool m_track_flops = false;
  std::map<int, CDB_ATOM_NODE*> m_changed_flops;
  uint64_t m_updates = 0, m_full_updates = 0;
  bool m_keep_analysis = false;  // a host timer of the design's timing netlist (tdc_incr_create.cpp)
};
