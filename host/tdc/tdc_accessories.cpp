/*
 * Owns the single accessories object and turns the current timer's results into text reports. Both
 * report methods build their text from the timer's analysis, hand it to publish, which stores it
 * and can echo it, and return it as well; without a timer only the title line remains. A timing
 * analysis can be parked by keep_analysis and reclaimed by take_analysis while netlist and
 * constraints still match. The timer is only borrowed, so whoever sets it must keep it alive until
 * it is replaced.
 */
#include "tdc_accessories.h"

#include <algorithm>
#include <memory>

#include "cfg.h"
#include "host_test.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "rtm_utility.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"
#include "tdc_setup_analysis.h"
#include "tdc_timing_constraints.h"

namespace {

std::unique_ptr<TDC_ACCESSORIES> s_accessories;

void reset_accessories() { TDC_ACCESSORIES::Delete(); }

}  // namespace

TDC_ACCESSORIES* TDC_ACCESSORIES::Get() {
  if (!s_accessories) {
    // The pointer is set only after the constructor returns. Code reached from the constructor,
    // such as RTM_UTILITY's own, must use the pointer it is given, since calling Get there would
    // start a second creation.
    s_accessories = std::make_unique<TDC_ACCESSORIES>();
    host_test::add_reset_hook(&reset_accessories);
  }
  return s_accessories.get();
}

void TDC_ACCESSORIES::Delete() { s_accessories.reset(); }

bool TDC_ACCESSORIES::is_created() { return s_accessories != nullptr; }

TDC_ACCESSORIES::TDC_ACCESSORIES() {
  if (cfg_is_on("tdc_rtm_utility", false)) create_rtm_utility();
}
// The kept analysis goes before the timing netlist it may still observe.
TDC_ACCESSORIES::~TDC_ACCESSORIES() { m_kept_analysis.reset(); }

void TDC_ACCESSORIES::keep_analysis(std::unique_ptr<TDC_SETUP_ANALYSIS> analysis, const TDC_TIMING_CONSTRAINTS& constraints) {
  // The old analysis goes first because it is bound to the constraints copy that is replaced
  // below.
  m_kept_analysis.reset();
  // A rejected analysis is destroyed on return, since this call took ownership of it.
  if (!analysis || !analysis->get_netlist() || analysis->get_netlist() != m_tdb_netlist) return;
  m_kept_constraints = std::make_unique<TDC_TIMING_CONSTRAINTS>(constraints);
  // Until taken back it points at the copy, so nothing it holds dangles.
  analysis->rebind_constraints(m_kept_constraints.get());
  m_kept_analysis = std::move(analysis);
}

std::unique_ptr<TDC_SETUP_ANALYSIS> TDC_ACCESSORIES::take_analysis(const TDB_NETLIST* netlist,
                                                                   const TDC_TIMING_CONSTRAINTS* constraints) {
  // Both are moved out before the checks, so a failed take also empties the store. The copy needs
  // no null test: keep_analysis stores an analysis only after making its constraints copy.
  std::unique_ptr<TDC_SETUP_ANALYSIS> a = std::move(m_kept_analysis);
  std::unique_ptr<TDC_TIMING_CONSTRAINTS> c = std::move(m_kept_constraints);
  if (!a || !netlist || !constraints || a->get_netlist() != netlist || !c->same_as(*constraints)) return nullptr;
  // Must happen before returning, because the copy the analysis was bound to dies with this call.
  a->rebind_constraints(constraints);
  return a;
}

TDB_NETLIST* TDC_ACCESSORIES::create_tdb_netlist() {
  // A second call destroys the netlist made by the first, so pointers to that one go stale.
  m_owned_tdb = std::make_unique<TDB_NETLIST>();
  m_tdb_netlist = m_owned_tdb.get();
  return m_tdb_netlist;
}

RTM_UTILITY* TDC_ACCESSORIES::create_rtm_utility() {
  m_rtm_utility = std::make_unique<RTM_UTILITY>(this);
  return m_rtm_utility.get();
}

void TDC_ACCESSORIES::delete_rtm_utility() { m_rtm_utility.reset(); }

void TDC_ACCESSORIES::set_timer(TDC_INCR* timer) {
  // Reads the outgoing timer, which must therefore still be alive here. Setting the same timer
  // again, or the first one, leaves the saved domains as they are.
  if (m_timer && m_timer != timer) {
    m_last_domains.clear();
    if (const TDC_TIMING_CONSTRAINTS* tc = m_timer->get_analysis().get_constraints())
      for (int c = 0; c < tc->get_clock_count(); ++c) m_last_domains.emplace_back(tc->get_clock(c).m_id, tc->get_clock(c).m_name);
  }
  m_timer = timer;
}

void TDC_ACCESSORIES::update() {
  if (m_timer) m_timer->update();
}

void TDC_ACCESSORIES::publish(const std::string& text, bool flag) {
  m_reports.push_back(text);
  if (!flag) return;
  size_t start = 0;
  // Sends each line as its own message without the newline: "a\nb" gives "a" and "b", and a
  // trailing newline adds no empty message.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    msg_local_debug("TDC", 0, "%s", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

std::string TDC_ACCESSORIES::report_fmax(const char* title, bool flag) {
  std::string text = msg_format("Fmax (%s)", title ? title : "");
  m_last_fmax_clocks.clear();
  if (m_timer) {
    const TDC_TIMING_CONSTRAINTS& tc = *m_timer->get_analysis().get_constraints();
    for (const auto& [d, v] : m_timer->get_wns_map()) {
      // Only domains launched and captured by the same clock count, and negative ids name no clock
      // to look up.
      if (d.m_launch != d.m_capture || d.m_launch < 0 || !tc.has_setup_relation(d.m_launch, d.m_capture)) continue;
      int period = tc.get_setup_relation(d.m_launch, d.m_capture);
      // The slack is what the path leaves of the period: period 10000 and slack -2500 give 12500
      // ps, reported as 1e6 / 12500 = 80.00 MHz. The subtraction is 64-bit because a large
      // negative slack could overflow an int.
      long long path = static_cast<long long>(period) - v.m_worst_slack;
      const std::string& name = tc.get_clock(d.m_launch).m_name;
      m_last_fmax_clocks.push_back({name, period, v.m_worst_slack});
      // Slack equal to the period gives a path of 0, which would otherwise be a division by zero.
      if (path <= 0)
        text += msg_format("\n  %s: unlimited (period %d, worst slack %d)", name.c_str(), period, v.m_worst_slack);
      else
        text += msg_format("\n  %s: %.2f MHz (period %d, worst slack %d)", name.c_str(), 1e6 / static_cast<double>(path),
                           period, v.m_worst_slack);
    }
  }
  publish(text, flag);
  return text;
}

std::string TDC_ACCESSORIES::report_critical_path(const char* title, bool flag) {
  std::string text = msg_format("Critical path (%s)", title ? title : "");
  if (m_timer) {
    const TDC_SETUP_ANALYSIS& sta = m_timer->get_analysis();
    const TDB_NETLIST* nl = sta.get_netlist();
    auto wns = sta.get_wns_map();
    auto worst = wns.end();
    // The strict comparison keeps the first domain in map order when several share the worst
    // slack.
    for (auto it = wns.begin(); it != wns.end(); ++it)
      if (worst == wns.end() || it->second.m_worst_slack < worst->second.m_worst_slack) worst = it;
    uint32_t end = 0;
    if (worst != wns.end() && sta.get_worst_endpoint(worst->first, &end)) {
      int launch = worst->first.m_launch;
      // A node can have arrivals from several launch clocks; only the one of the worst domain's
      // launch clock is followed. Returns false, leaving t untouched, when there is none.
      auto arrival = [&](uint32_t id, int* t) {
        for (const auto& a : sta.get_arrivals(id))
          if (a.m_launch == launch) { *t = a.m_time; return true; }
        return false;
      };
      // Walk back along the fanin that sets each arrival, to the launching keeper or input.
      std::vector<std::pair<uint32_t, int>> path;
      uint32_t u = end;
      int t = 0;
      while (arrival(u, &t)) {
        path.push_back({u, t});
        const TDB_NODE* n = nl->get_node(u);
        if (n->is_keeper()) break;
        uint32_t next = TDB_INVALID_ID;
        for (auto it = n->begin_fanin_edges(); !it.at_end() && next == TDB_INVALID_ID; ++it) {
          int ts = 0;
          // The fanin that set the arrival is the one whose own arrival plus edge delay equals it
          // exactly: 1200 + 300 matches 1500. The first match wins a tie, and clock network
          // sources are passed over to stay on the data path.
          if (!sta.is_clock_network((*it)->get_src_id()) && arrival((*it)->get_src_id(), &ts) &&
              static_cast<long long>(ts) + (*it)->get_max_delay() == t)
            next = (*it)->get_src_id();
        }
        // No fanin explains this arrival, so the path starts here.
        if (next == TDB_INVALID_ID) break;
        u = next;
      }
      std::reverse(path.begin(), path.end());
      for (const auto& [id, at] : path)
        text += msg_format("\n  node %u %s arrival %d", id, nl->get_node(id)->get_string_name().c_str(), at);
      text += msg_format("\n  slack %d in domain %d-%d", worst->second.m_worst_slack, worst->first.m_launch,
                         worst->first.m_capture);
    }
  }
  publish(text, flag);
  return text;
}

bool TDC_ACCESSORIES::nodes_are_part_of_same_subdomain(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const {
  if (!m_timer) return false;
  const TDB_NODE* na = m_timer->get_source()->get_node(a);
  const TDB_NODE* nb = m_timer->get_source()->get_node(b);
  if (!na || !nb) return false;
  TDC_INCR::WNS_MAP va, vb;
  m_timer->get_node_domain_values(na, va, true);
  m_timer->get_node_domain_values(nb, vb, true);
  // Two nodes without domains count as matching, but if just one has none the search below finds
  // nothing and the answer is false.
  if (va.empty() && vb.empty()) return true;
  for (const auto& entry : va)
    if (vb.count(entry.first)) return true;
  return false;
}

void TDC_ACCESSORIES::run_sta_tcl_cmd(const std::string& command) const {
  std::lock_guard<std::mutex> guard(m_lock);
  m_commands.push_back(command);
}

std::vector<std::string> TDC_ACCESSORIES::get_sta_commands() const {
  // The copy is made under the lock, so the caller can read it while other threads add commands.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commands;
}
