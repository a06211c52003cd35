// The host's timing accessories: where the timing netlist and the timer of the design live, the
// maximum-frequency and critical-path reports, and the static-timing command entry. Commands are
// recorded and never run: a command text is data, not something to execute.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TDB_NETLIST;
class TDC_INCR;
class TDC_SETUP_ANALYSIS;
class TDC_TIMING_CONSTRAINTS;
class CDB_ATOM_OTERM;
class RTM_UTILITY;

class TDC_ACCESSORIES {
 public:
  // Host-owned, created on first use; reset between tests.
  static TDC_ACCESSORIES* Get();
  static void Delete();
  // True while the accessories exist (Get would not create them).
  static bool is_created();

  TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }
  // Uses a timing netlist owned elsewhere.
  void set_tdb_netlist(TDB_NETLIST* netlist) { m_tdb_netlist = netlist; }
  // Makes an empty timing netlist owned here the design's one (a timer created over it builds it
  // from the atom netlist); returns it.
  TDB_NETLIST* create_tdb_netlist();
  // The timer whose results the reports show (not owned). Replacing a timer keeps its clock domains
  // (id, name), so the clock utility still names them after that timer is gone.
  void set_timer(TDC_INCR* timer);
  TDC_INCR* get_timer() const { return m_timer; }
  const std::vector<std::pair<int, std::string>>& get_last_clock_domains() const { return m_last_domains; }

  // Brings the timer up to date.
  void update();

  // Timing kept between timers of the design's timing netlist: a host timer going away leaves its
  // analysis here (with a copy of its constraints); the next one created over the same netlist with
  // equal constraints takes it back, so it times only what changed in between (nothing: no work).
  // The analysis keeps following the netlist's edits meanwhile; one for another or a deleted
  // netlist, or with other constraints, is dropped.
  void keep_analysis(std::unique_ptr<TDC_SETUP_ANALYSIS> analysis, const TDC_TIMING_CONSTRAINTS& constraints);
  std::unique_ptr<TDC_SETUP_ANALYSIS> take_analysis(const TDB_NETLIST* netlist, const TDC_TIMING_CONSTRAINTS* constraints);
  // "Fmax (<title>)" then per single-clock domain "  <clock>: <f> MHz (period <p>, worst slack
  // <s>)"; a domain with no positive path delay reports "unlimited". The flag asks for the report
  // lines also on the debug channel "TDC".
  std::string report_fmax(const char* title, bool flag);
  // The clocks of the last Fmax report, as data: name, period and worst slack (ps), in its order.
  struct FMAX_CLOCK {
    std::string m_name;
    int m_period = 0;
    int m_worst_slack = 0;
  };
  const std::vector<FMAX_CLOCK>& get_last_fmax_clocks() const { return m_last_fmax_clocks; }
  // "Critical path (<title>)" then the nodes of the worst path, start point first, each
  // "  node <id> <name> arrival <t>", and "  slack <s> in domain <l>-<c>".
  std::string report_critical_path(const char* title, bool flag);
  const std::vector<std::string>& get_reports() const { return m_reports; }

  // The design's retiming utility (rtm_utility.h), null when there is none. The accessories start
  // without one, unless the setting "tdc_rtm_utility" (default off) is on when they are created;
  // create replaces any existing one.
  RTM_UTILITY* get_rtm_utility() const { return m_rtm_utility.get(); }
  RTM_UTILITY* create_rtm_utility();
  void delete_rtm_utility();

  // True when the terminals' timing nodes share a domain, or neither has one (false when either
  // terminal has no node or no timer is set).
  bool nodes_are_part_of_same_subdomain(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const;

  // Records the command text; never executes it.
  virtual void run_sta_tcl_cmd(const std::string& command) const;
  std::vector<std::string> get_sta_commands() const;

  TDC_ACCESSORIES();
  virtual ~TDC_ACCESSORIES();

 private:
  void publish(const std::string& text, bool flag);

  std::unique_ptr<TDB_NETLIST> m_owned_tdb;
  std::unique_ptr<RTM_UTILITY> m_rtm_utility;
  std::unique_ptr<TDC_SETUP_ANALYSIS> m_kept_analysis;
  std::unique_ptr<TDC_TIMING_CONSTRAINTS> m_kept_constraints;
  TDB_NETLIST* m_tdb_netlist = nullptr;
  TDC_INCR* m_timer = nullptr;
  std::vector<std::pair<int, std::string>> m_last_domains;
  std::vector<std::string> m_reports;
  std::vector<FMAX_CLOCK> m_last_fmax_clocks;
  mutable std::mutex m_lock;
  mutable std::vector<std::string> m_commands;
};

inline TDC_ACCESSORIES* tdc_get_accessories() { return TDC_ACCESSORIES::Get(); }
