/*
 * Splits placed drivers that have too many or too widely spread loads into several copies, each
 * serving a cluster of nearby loads. Run chooses fanout limits by placer stage and makes up to
 * three sweeps; every round of a sweep refreshes timing, collects and orders the candidates and
 * splits them one after another. The candidate manager is shared by the sweeps and links copies to
 * their parents, so that user requirements already met are not met twice. The margin map has to be
 * refreshed before candidates are collected, because the eligibility test reads it.
 */
#include "phopt_qdup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "fitcc_atom_mod_drc.h"
#include "fmain_placer_facade.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_dup_util.h"
#include "phopt_msg.h"
#include "rdb_dup_texts.h"
#include "tdc_incr.h"

namespace {

constexpr int OTERM_COMBOUT = 9;
constexpr int OTERM_REGOUT = 10;
// Modification rule the user's duplicate requirement overrides.
constexpr unsigned long long IGNORE_USER_DUP_RULE = 0x20000ull;

// Negative coordinates mark an unplaced atom; 0 is a valid position.
bool has_location(const CDB_ATOM_NODE* atom) { return atom->get_eplace_x() >= 0.0f && atom->get_eplace_y() >= 0.0f; }

// Global-signal types 0 (none) and 3 are routed as ordinary signals.
bool ordinary_signal(const CDB_ATOM_ITERM* iterm) {
  const int g = iterm->get_global_signal_type();
  return g == 0 || g == 3;
}

// Number of distinct atoms among the direct loads.
int fanout_node_count(const CDB_ATOM_OTERM* oterm) {
  // An atom fed on several inputs counts once: two loads on A and one on B give 2. Only direct
  // loads are looked at, so a boundary atom counts as one however many loads lie behind it.
  std::set<unsigned> ids;
  for (const CDB_ATOM_ITERM* load : oterm->get_raw_fanout())
    if (load->get_my_node()) ids.insert(load->get_my_node()->get_id());
  return static_cast<int>(ids.size());
}

std::string oterm_name(const CDB_ATOM_OTERM* oterm) { return PHOPT_DESIGN::Get()->get_name(oterm); }

// The box is taken by value, so adding the driver's point does not alter the caller's sink box.
float half_perim_with(PHOPT_BBOX box, float x, float y) {
  box.add_point(x, y);
  return box.half_perim();
}

}  // namespace

// Drivers with the larger half perimeter sort first, so 30 comes before 12. The atom id breaks
// ties and keeps the order the same from run to run.
bool PHOPT_QDUP_DRIVER::operator<(const PHOPT_QDUP_DRIVER& other) const {
  const float a = (m_bbox.urx() - m_bbox.llx()) + (m_bbox.ury() - m_bbox.lly());
  const float b = (other.m_bbox.urx() - other.m_bbox.llx()) + (other.m_bbox.ury() - other.m_bbox.lly());
  if (a != b) return a > b;
  return m_oterm->get_my_node()->get_id() < other.m_oterm->get_my_node()->get_id();
}

PHOPT_QDUP::PHOPT_QDUP(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow QDUP"),
      m_skip_margin(cfg_get_int_value("phopt_qdup_skip_margin", 10000)),
      m_cdup_skip_margin(cfg_get_int_value("phopt_cdup_skip_margin", 1000)),
      m_trigger_dist(cfg_get_int_value("phopt_qdup_trigger_dist", 0)),
      m_cluster_dist(cfg_get_int_value("phopt_qdup_cluster_dist", 0)),
      m_slide_dist(cfg_get_int_value("phopt_qdup_slide_dist", 0)),
      // Iterations are bounded like the domain iterations: a bad value is an error naming it.
      m_iter(cfg_get_int_in_range("phopt_qdup_iter", 1, 0, 1000)),
      m_only_comb(cfg_is_on("phopt_qdup_only_comb", false)),
      m_only_ff(cfg_is_on("phopt_qdup_only_ff", false)),
      m_early_hff_dup(cfg_is_on("phopt_early_hff_dup", false)),
      m_tdb_api(PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr),
      m_verbosity(cfg_get_int_value("phopt_qdup_verbosity", 0)),
      m_cluster_method(cfg_get_int_value("phopt_qdup_cluster_method", 0)),
      m_report_fmax(cfg_is_on("report_fmax_per_phase", false)) {}

PHOPT_QDUP::~PHOPT_QDUP() = default;

// ---------------------------------------------------------------- the pass

bool PHOPT_QDUP::Run() {
  // A pass built before the phase's design model takes its timing facade when it runs.
  if (!m_tdb_api && PHOPT_DESIGN::Get()) m_tdb_api = PHOPT_DESIGN::Get()->get_tdb_api();
  // A pass that is switched off or has no timing facade returns true, just like one that ran.
  if (!m_early_hff_dup || !m_tdb_api) return true;
  const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
  // Without a placer facade the stage is taken as 0, which selects the first set of limits.
  const int stage = facade ? facade->get_placer_stage() : 0;
  // The combinational limit stays 0 before stage 2, and that skips the third sweep below.
  int flop_limit, comb_limit = 0;
  bool user_max_fanout, user_dup;
  if (stage < 2) {
    flop_limit = cfg_get_int_value("phopt_flop_dup_max_fanout", 1000);
    user_max_fanout = cfg_is_on("phopt_qdup_maxfan", false);
    user_dup = cfg_is_on("phopt_qdup_user_dup", true);
  } else {
    flop_limit = cfg_get_int_value("phopt_pre_flop_dup_max_fanout", 300);
    comb_limit = cfg_get_int_value("phopt_pre_comb_dup_max_fanout", 0);
    user_max_fanout = cfg_is_on("phopt_pre_qdup_maxfan", false);
    user_dup = cfg_is_on("phopt_pre_qdup_user_dup", true);
  }
  if (m_report_fmax && m_tdb_api) m_tdb_api->show_fmax("Before high fanout flop dup");
  // Twice the limit (and the user's requirements) first, so the widest nets are split first.
  const long long twice = 2LL * flop_limit;
  // A limit of 1000 gives sweeps at 2000 and then 1000. The doubling is done in 64 bits and
  // clamped, so a limit of 2000000000 becomes 2147483647 instead of wrapping to a negative value,
  // which would select distance mode.
  run_early_qdup(static_cast<int>(std::clamp<long long>(twice, INT32_MIN, INT32_MAX)), false, user_max_fanout, user_dup);
  // The later sweeps do not ask for user requirements, so these are taken up in the first sweep
  // only.
  run_early_qdup(flop_limit, false, false, false);
  if (comb_limit != 0) run_early_qdup(comb_limit, true, false, false);
  m_candidate_manager.report();
  if (m_report_fmax && m_tdb_api) m_tdb_api->show_fmax("After high fanout flop dup");
  return true;
}

// A max_fanout below 1 selects distance mode, where the extent of the load box decides instead of
// the fanout. The result tells whether any copy was added over all rounds.
bool PHOPT_QDUP::run_early_qdup(int max_fanout, bool comb_only, bool user_max_fanout, bool user_dup) {
  // Distance mode needs a positive trigger distance, and asking for only combinational atoms and
  // only flip-flops at once would leave nothing to collect.
  if (max_fanout < 1) {
    if (m_trigger_dist < 1 || (m_only_comb && m_only_ff)) return false;
  } else if (!comb_only) {
    // The assignment outlives the sweep. Each fanout sweep sets both flags anew, so neither the
    // configured values nor those of the previous sweep affect it.
    m_only_comb = false;
    m_only_ff = true;
  }
  if (comb_only) {
    m_only_comb = true;
    m_only_ff = false;
  }
  const char* only = m_only_comb ? ", only = comb" : m_only_ff ? ", only = ff" : "";
  phopt_msg_debug("QDUP tdist=%d cdist=%d iter=%d", m_trigger_dist, m_cluster_dist, m_iter);
  if (m_slide_half)
    phopt_msg_debug("QDUP slide: half%s", only);
  else
    phopt_msg_debug("QDUP sdist=%d sbbox=%d%s", m_slide_dist, m_slide_bbox, only);
  if (!m_tdb_api) return false;  // no design model
  int total = 0;
  for (int i = 1; i <= m_iter; ++i) {
    // The graph is updated before the margin map is read, and again in each round, because the
    // copies and moves of the previous round have changed the timing.
    m_tdb_api->update_timing_graph();
    m_wns_map = m_tdb_api->get_wns_map();
    std::vector<PHOPT_QDUP_DRIVER> drivers;
    if (!get_qdup_oterms(drivers, max_fanout, user_max_fanout, user_dup)) break;
    // run_qdup raises this counter, so it is cleared for each round and added to the total
    // afterwards.
    m_added = 0;
    phopt_msg_debug("QDUP i=%d  Found %d candidates", i, static_cast<int>(drivers.size()));
    bool any = false;
    // The compound assignment does not short-circuit, so every driver is processed even after one
    // has been split.
    for (const PHOPT_QDUP_DRIVER& d : drivers) any |= run_qdup(d);
    phopt_msg_debug("QDUP i=%d  Added %d duplicates", i, m_added);
    total += m_added;
    if (!any) break;
  }
  phopt_msg_debug("QDUP Added %d duplicates", total);
  return total > 0;
}

// ---------------------------------------------------------------- collection

bool PHOPT_QDUP::get_qdup_oterms(std::vector<PHOPT_QDUP_DRIVER>& drivers, int max_fanout, bool user_max_fanout,
                                 bool user_dup) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  std::vector<PHOPT_QDUP_DRIVER> user_drivers;
  std::vector<CDB_ATOM_NODE*> atoms;
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) atoms.push_back(atom);
  const bool distance_mode = max_fanout < 1;
  for (CDB_ATOM_NODE* atom : atoms) {
    const bool ff = atom->is_ff(), comb = atom->is_lcell_comb();
    if (!ff && !comb) continue;
    if (m_only_comb && !comb) continue;
    if (m_only_ff && !ff) continue;
    // Atoms for which no single output is returned are skipped, since a candidate is identified by
    // its one oterm.
    CDB_ATOM_OTERM* oterm = PHOPT_DESIGN::single_oterm(atom);
    if (!oterm) continue;
    std::string reason;
    int n = 0;
    PHOPT_BBOX box;
    // This default reason stands unless ok_qdup supplies a more specific one; many of its failures
    // only write a debug line.
    const char* refusal = RDB_DUP_REJECTED_INVALID_TARGET;
    bool accepted = false;
    if (distance_mode) {
      // In distance mode a refused driver is passed over without an entry in the candidate
      // manager; in fanout mode a refusal is recorded.
      if (!ok_qdup(oterm, 0, nullptr) || !PHOPT_DUP_UTIL::get_fanout_bbox(oterm, &box)) continue;
      // One long side is enough: with a trigger of 20, a box of 25 by 3 qualifies, while one of
      // exactly 20 by 20 does not.
      if (!(box.xdist() > static_cast<float>(m_trigger_dist) || box.ydist() > static_cast<float>(m_trigger_dist)))
        continue;
      reason = RDB_DUP_REASON_DISTANCE;
      accepted = true;
    } else {
      std::string user_text = RDB_DUP_REASON_USER_ASSIGNMENT;
      if (user_dup) {
        n = design->get_num_user_duplicates_to_create(oterm, user_max_fanout, &user_text);
        CDB_ATOM_OTERM* root = m_candidate_manager.get_parent_of_oterm(oterm);
        const PHOPT_QDUP_CANDIDATE_MANAGER::PHOPT_QDUP_CANDIDATE* rec = m_candidate_manager.find(root);
        // Copies already logged under the root parent count towards the requirement: 5 requested
        // and 2 created leaves 3. The lower bound of 0 covers a family that already has more than
        // requested.
        if (rec && rec->get_num_dups_created() != 0) n = std::max(0, n - rec->get_num_dups_created());
      }
      // A user requirement takes precedence over the fanout test. Without one the fanout has to
      // exceed the limit, so exactly 1000 load atoms at a limit of 1000 do not qualify, and copies
      // made for a user requirement are not split again for fanout.
      if (n != 0)
        reason = user_text;
      else if (fanout_node_count(oterm) > max_fanout && !m_candidate_manager.is_user_dup_child(oterm))
        reason = RDB_DUP_REASON_HIGH_FANOUT;
      else
        continue;
      accepted = ok_qdup(oterm, n, &refusal);
      if (accepted && !PHOPT_DUP_UTIL::get_fanout_bbox(oterm, &box)) continue;
    }
    if (accepted && box.num_points() < 1) {
      accepted = false;
      if (m_verbosity) phopt_msg_debug("QDUP: candidate failure - %s has invalid bbox", oterm_name(oterm).c_str());
    }
    // The candidate is entered first, then its constraint and then its verdict, because the later
    // calls refer to the entry by the same oterm and a failure there is treated as an internal
    // error.
    m_candidate_manager.push_candidate(oterm, reason);
    if (n != 0 && !m_candidate_manager.set_user_dup_constraint(oterm, n))
      PHOPT_INTERNAL_ERROR("m_candidate_manager.set_user_dup_constraint(oterm, num_user_dups)");
    if (accepted) {
      if (!m_candidate_manager.set_candidate_accepted(oterm))
        PHOPT_INTERNAL_ERROR("m_candidate_manager.set_candidate_accepted(oterm)");
      (n != 0 ? user_drivers : drivers).push_back({oterm, box});
    } else if (!m_candidate_manager.set_candidate_rejected(oterm, refusal)) {
      PHOPT_INTERNAL_ERROR("m_candidate_manager.set_candidate_rejected(oterm, rejected_reason_str)");
    }
    if (n != 0)
      phopt_msg_debug("QDUP: User Duplicate Constraint %d is %s%s on %s", n, accepted ? "ACCEPTED" : "REJECTED: ",
                      accepted ? "" : refusal, atom->get_name().c_str());
  }
  // Ordinary drivers go widest first; user-required ones are appended after them in dependency
  // order and are not sorted by size.
  std::sort(drivers.begin(), drivers.end());
  if (!user_drivers.empty()) order_user_dup_drivers(user_drivers, &drivers);
  return !drivers.empty();
}

// Tests whether a driver may be split. A non-zero num_user_dups relaxes the don't-touch and
// location-constraint tests. rejected_reason is written only for some refusals, so the caller has
// to preset it. With verbosity on, a driver that fails on margin is still examined to the end so
// that its statistics can be printed.
bool PHOPT_QDUP::ok_qdup(CDB_ATOM_OTERM* oterm, int num_user_dups, const char** rejected_reason) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const std::string name = oterm_name(oterm);
  auto failure = [&](const char* what) {
    if (m_verbosity) phopt_msg_debug("QDUP: ok_qdup failure - %s %s", name.c_str(), what);
    return false;
  };
  // The override extends to copies that came from a user requirement, not just to the driver that
  // carries it.
  const unsigned long long ignore =
      (num_user_dups != 0 || m_candidate_manager.is_user_dup_child(oterm)) ? IGNORE_USER_DUP_RULE : 0ull;
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  if (!atom) return failure("has no node");
  const int port = oterm->get_port_type();
  if (port != OTERM_COMBOUT && port != OTERM_REGOUT) return failure("is non-duplicable");
  if (PHOPT_DESIGN::is_in_arithmetic_mode(atom)) return failure("is lcell part of a chain");
  if (!has_location(atom)) return failure("has invalid location");
  if (atom->is_lcell_comb() && !design->has_connected_data_port(atom)) return failure("is lcell w/o a data port");
  const char* dt_reason = nullptr;
  if (design->is_atom_dont_touch(atom, AMM_OP_DUPLICATE, true, true, true, &ignore, &dt_reason)) {
    if (rejected_reason && dt_reason) *rejected_reason = dt_reason;
    return false;
  }
  if (PHOPT_DESIGN::drives_oe_of_io(oterm)) return failure("drives oe of io");
  if (design->drives_routing_choke_point(oterm)) return failure("drives routing choke point");
  // A location constraint stops an automatic split only; an explicit user requirement goes ahead
  // in spite of it.
  if (num_user_dups == 0 && has_location_constraint(atom)) {
    if (rejected_reason) *rejected_reason = RDB_DUP_REJECTED_LOCATION_CONSTRAINT;
    return false;
  }
  const TDB_NODE* node = m_tdb_api->get_tdb_node_from_oterm(oterm);
  if (!node) return failure("has no tdb node");
  if (m_tdb_api->is_node_in_clock_network(node)) return failure("is in the clock network");
  bool result = true;
  const int margin = m_tdb_api->get_node_min_margin(node, m_wns_map);
  // A driver with margin to spare is not worth copying, and the two atom kinds have separate
  // limits. With the defaults, a margin of 1500 skips a combinational atom (limit 1000) but not a
  // flip-flop (limit 10000).
  if (margin > (atom->is_lcell_comb() ? m_cdup_skip_margin : m_skip_margin)) {
    if (rejected_reason) *rejected_reason = RDB_DUP_REJECTED_MARGIN;
    if (!m_verbosity) return false;
    result = false;
  }
  int loads = 0, min_slack = 0, max_slack = 0;
  float min_dist = 0.0f, max_dist = 0.0f;
  bool global = false;
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    const CDB_ATOM_NODE* la = load ? load->get_my_node() : nullptr;
    // One unplaced load refuses the whole driver, because the box and the clusters are computed
    // from load coordinates.
    if (!la || !has_location(la)) return failure("has invalid iterms");
    // Every load is tested for a global signal, so the answer does not depend on load order.
    if (!ordinary_signal(load)) global = true;
    if (m_verbosity) {
      const int s = m_tdb_api->get_min_slack(load);
      const float d = std::fabs(la->get_eplace_x() - atom->get_eplace_x()) + std::fabs(la->get_eplace_y() - atom->get_eplace_y());
      if (loads == 0) {
        min_slack = max_slack = s;
        min_dist = max_dist = d;
      } else {
        min_slack = std::min(min_slack, s);
        max_slack = std::max(max_slack, s);
        min_dist = std::min(min_dist, d);
        max_dist = std::max(max_dist, d);
      }
    }
    ++loads;
  }
  if (loads == 0) return failure("has invalid iterms");
  // Only the result is cleared here, so the statistics below still appear. If the margin test
  // failed as well, this reason replaces the earlier one.
  if (global) {
    if (rejected_reason) *rejected_reason = RDB_DUP_REJECTED_DRIVES_GLOBAL;
    result = false;
  }
  if (m_verbosity) {
    PHOPT_BBOX box;
    float density = -1.0f;
    if (PHOPT_DUP_UTIL::get_fanout_bbox(oterm, &box)) density = box.num_points() / (box.xdist() * box.ydist());
    phopt_msg_debug("Fanout=%d iterms=%d min_slack=%d max_slack=%d margin=%d density=%f min_dist=%0.f max_dist=%.0f (%s) -- %s",
                    fanout_node_count(oterm), loads, min_slack, max_slack, margin, density, min_dist, max_dist,
                    result ? "passed" : "skipped", atom->get_name().c_str());
  }
  return result;
}

// Any one of three restrictions counts: a location rectangle, a fence or a region polygon. The
// corner values are fetched only because the call returns them.
bool PHOPT_QDUP::has_location_constraint(const CDB_ATOM_NODE* atom) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  int x0, y0, x1, y1;
  return design->get_atom_location_constraint(atom, &x0, &y0, &x1, &y1) || design->get_fencel_id(atom) >= 0 ||
         PHOPT_DUP_UTIL::get_region_polygon(atom) != nullptr;
}

// Appends the user-required drivers so that a driver comes after the user-required drivers it
// feeds. If A feeds B and B feeds C, the order is C, B, A. Copying B adds loads to the nets
// feeding B, so A is split once those loads exist.
void PHOPT_QDUP::order_user_dup_drivers(const std::vector<PHOPT_QDUP_DRIVER>& user_drivers,
                                        std::vector<PHOPT_QDUP_DRIVER>* ordered) {
  using KEY = PHOPT_QDUP_CANDIDATE_MANAGER::KEY;
  std::map<KEY, std::vector<CDB_ATOM_OTERM*>> adjacency;
  // Holds the outputs fed by another user-required driver; the walk starts only at outputs that
  // are not in this set.
  std::set<KEY> driven;
  std::map<KEY, size_t> position;
  for (size_t p = 0; p < user_drivers.size(); ++p) {
    CDB_ATOM_OTERM* d = user_drivers[p].m_oterm;
    std::vector<CDB_ATOM_OTERM*>& adj = adjacency[PHOPT_QDUP_CANDIDATE_MANAGER::key_of(d)];
    for (CDB_ATOM_ITERM* load : d->get_raw_fanout()) {
      const CDB_ATOM_NODE* la = load->get_my_node();
      if (!la || !(la->is_ff() || la->is_lcell_comb())) continue;
      CDB_ATOM_OTERM* o = PHOPT_DESIGN::single_oterm(la);
      if (!o) continue;
      // Only loads that carry a user requirement and have a record under their parent become
      // edges; other fanout has no bearing on the order.
      if (m_candidate_manager.get_user_dup_constraint(o) == 0) continue;
      const PHOPT_QDUP_CANDIDATE_MANAGER::PHOPT_QDUP_CANDIDATE* rec =
          m_candidate_manager.find(m_candidate_manager.get_parent_of_oterm(o));
      if (!rec) continue;
      adj.push_back(o);
      driven.insert(PHOPT_QDUP_CANDIDATE_MANAGER::key_of(o));
    }
    position[PHOPT_QDUP_CANDIDATE_MANAGER::key_of(d)] = p;
  }
  // Post-order walk with an explicit stack: (oterm, next adjacency index).
  std::set<KEY> visited;
  std::vector<CDB_ATOM_OTERM*> order;
  for (const PHOPT_QDUP_DRIVER& d : user_drivers) {
    const KEY start = PHOPT_QDUP_CANDIDATE_MANAGER::key_of(d.m_oterm);
    if (driven.count(start) || visited.count(start)) continue;
    std::vector<std::pair<CDB_ATOM_OTERM*, size_t>> stack{{d.m_oterm, 0}};
    visited.insert(start);
    while (!stack.empty()) {
      auto& [o, next] = stack.back();
      auto adj = adjacency.find(PHOPT_QDUP_CANDIDATE_MANAGER::key_of(o));
      if (adj != adjacency.end() && next < adj->second.size()) {
        // The index is advanced before the push because o and next refer to the top stack entry,
        // and push_back may reallocate the stack and leave them dangling. The continue then binds
        // them afresh.
        CDB_ATOM_OTERM* child = adj->second[next++];
        // An output is marked when it is pushed, so one fed by two drivers is walked once and a
        // loop cannot run forever.
        if (visited.insert(PHOPT_QDUP_CANDIDATE_MANAGER::key_of(child)).second) stack.push_back({child, 0});
        continue;
      }
      order.push_back(o);
      stack.pop_back();
    }
  }
  for (CDB_ATOM_OTERM* o : order) {
    // The walk can reach an output that has a requirement but is not among the accepted drivers;
    // it has no position and is dropped.
    auto p = position.find(PHOPT_QDUP_CANDIDATE_MANAGER::key_of(o));
    if (p != position.end()) ordered->push_back(user_drivers[p->second]);
  }
}

// ---------------------------------------------------------------- splitting one driver

int PHOPT_QDUP::get_num_clusters(const PHOPT_QDUP_DRIVER& driver) {
  // The number of distinct load atoms caps the count, since more clusters than atoms would leave
  // some empty: the default of 4 with 3 load atoms gives 3.
  const int user = m_candidate_manager.get_user_dup_constraint(driver.m_oterm);
  const int c = user != 0 ? user : 4;
  return std::max(0, std::min(fanout_node_count(driver.m_oterm), c));
}

bool PHOPT_QDUP::cluster_fanout_wrapper(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters) {
  clusters.clear();
  const int k = get_num_clusters(driver);
  if (k == 0) return false;
  if (k == 1) {
    clusters.emplace_back(driver.m_oterm->get_raw_fanout().begin(), driver.m_oterm->get_raw_fanout().end());
    return true;
  }
  switch (m_cluster_method) {
    case 0:
      // Method 0 uses the quadrant split only for the default of four clusters. A user count, or a
      // fanout too small for four, goes to the k-means variant, which can produce any number.
      if (k == 4 && m_candidate_manager.get_user_dup_constraint(driver.m_oterm) < 1) return cluster_fanout(driver, clusters);
      return k_cluster_fanout(driver, clusters, k, PHOPT_KCLUSTER::KMEANS_BIPART);
    case 1:
    case 2:
    case 3:
      return k_cluster_fanout(driver, clusters, k, static_cast<PHOPT_KCLUSTER::METHOD>(m_cluster_method));
    default:
      // Unknown method numbers fall back to the quadrant split.
      return cluster_fanout(driver, clusters);
  }
}

// Sorts the direct loads into the four quadrants around the centre of their box. Fewer than two
// occupied quadrants give false, because there is nothing to split.
bool PHOPT_QDUP::cluster_fanout(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters) {
  PHOPT_BBOX box;
  if (!PHOPT_DUP_UTIL::get_fanout_bbox(driver.m_oterm, &box)) box = driver.m_bbox;
  const float cx = (box.urx() + box.llx()) * 0.5f, cy = (box.ury() + box.lly()) * 0.5f;
  CLUSTERS buckets(4);
  for (CDB_ATOM_ITERM* load : driver.m_oterm->get_raw_fanout()) {
    float x, y;
    if (!PHOPT_DUP_UTIL::get_iterm_loc(load, &x, &y)) continue;
    // Right of centre adds 2 and above centre adds 1. With the centre at (10,10), a load at (14,6)
    // goes to bucket 2 and one at (14,15) to bucket 3; a load exactly on a centre line falls to
    // the left or lower side.
    buckets[(x > cx ? 2 : 0) + (y > cy ? 1 : 0)].push_back(load);
  }
  clusters.clear();
  for (auto& b : buckets)
    if (!b.empty()) clusters.push_back(std::move(b));
  return clusters.size() >= 2;
}

// iterms and points are filled in step, so entry i of the assignment belongs to load i. A load
// without a location enters neither list and is therefore not handed to a copy.
bool PHOPT_QDUP::k_cluster_fanout(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters, unsigned k,
                                  PHOPT_KCLUSTER::METHOD method) {
  std::vector<CDB_ATOM_ITERM*> iterms;
  std::vector<std::pair<float, float>> points;
  for (CDB_ATOM_ITERM* load : driver.m_oterm->get_raw_fanout()) {
    float x, y;
    if (!PHOPT_DUP_UTIL::get_iterm_loc(load, &x, &y)) continue;
    iterms.push_back(load);
    points.emplace_back(x, y);
  }
  std::vector<unsigned> assignment;
  m_kcluster.run(method, points, assignment, k, -1);
  if (iterms.size() != assignment.size()) PHOPT_INTERNAL_ERROR("iterms.size() == clusters.size()");
  CLUSTERS buckets;
  for (size_t i = 0; i < iterms.size(); ++i) {
    // The buckets grow to the highest cluster number seen, so unused numbers leave empty buckets,
    // which are removed below.
    if (assignment[i] >= buckets.size()) buckets.resize(assignment[i] + 1);
    buckets[assignment[i]].push_back(iterms[i]);
  }
  clusters.clear();
  for (auto& b : buckets)
    if (!b.empty()) clusters.push_back(std::move(b));
  return clusters.size() >= 2;
}

// Splits one driver: it keeps cluster 0 and a copy is made for each further cluster, so four
// clusters give at most three copies.
bool PHOPT_QDUP::run_qdup(const PHOPT_QDUP_DRIVER& driver) {
  CLUSTERS clusters;
  if (!cluster_fanout_wrapper(driver, clusters)) return false;
  CDB_ATOM_OTERM* oterm = driver.m_oterm;
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  // The original position is saved because the driver itself is moved below. Every cluster's
  // location is derived from this saved point, and it is also where the driver returns if no copy
  // is made.
  const float x0 = atom->get_eplace_x(), y0 = atom->get_eplace_y();
  const bool ok = x0 >= 0.0f && y0 >= 0.0f;
  PHOPT_ASSERT(ok);
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // Node i serves cluster i; node 0 is the driver itself.
  std::vector<CDB_ATOM_NODE*> nodes;
  std::vector<size_t> served;
  nodes.push_back(atom);
  served.push_back(0);
  if (clusters.size() > 1) {
    float x, y;
    // The driver is placed first, so the spacing test in the loop compares the copies with its new
    // position and not its old one.
    get_driver_loc(clusters[0], x0, y0, &x, &y);
    amu->set_location(atom, -1, x, y, true);
    for (size_t i = 1; i < clusters.size(); ++i) {
      get_driver_loc(clusters[i], x0, y0, &x, &y);
      bool too_close = false;
      // A distance below 1 turns the spacing test off. With a distance of 5 and a node at (10,10),
      // a copy wanted at (12,12) is only 4 away and is not made; its loads then stay on the
      // original driver.
      if (m_cluster_dist >= 1) {
        for (const CDB_ATOM_NODE* n : nodes) {
          const float d = std::fabs(n->get_eplace_x() - x) + std::fabs(n->get_eplace_y() - y);
          if (d < static_cast<float>(m_cluster_dist)) too_close = true;
        }
      }
      if (too_close) continue;
      CDB_ATOM_OTERM* copy = amu->dup_oterm(oterm, clusters[i]);
      if (!copy || !copy->get_my_node()) continue;
      amu->set_location(copy->get_my_node(), -1, x, y, true);
      nodes.push_back(copy->get_my_node());
      // Skipped clusters make node and cluster numbers drift apart, so the pairing is recorded. If
      // cluster 2 is skipped, served holds 0, 1, 3 and the third node reports the loads of cluster
      // 3.
      served.push_back(i);
      // Logging ties the copy to its parent, which get_qdup_oterms needs later to subtract
      // existing copies from a user requirement.
      if (!m_candidate_manager.log_duplication(oterm, copy))
        PHOPT_INTERNAL_ERROR("m_candidate_manager.log_duplication(oterm, new_oterm)");
      ++m_added;
    }
    // Every copy was skipped or failed, so the driver goes back to its saved position and the
    // split counts as not done.
    if (nodes.size() == 1) {
      amu->set_location(atom, -1, x0, y0, true);
      return false;
    }
  }
  phopt_msg_debug("---");
  phopt_msg_debug("Orig Driver: %s", oterm_name(oterm).c_str());
  // These figures come from the box taken when the candidate was collected, together with the
  // saved position, so they describe the net before the split.
  phopt_msg_debug("Orig Loads: %d  sink_bbox: %.0f  net_bbox: %.0f  driver_loc: [%.0f,%.0f]", driver.m_bbox.num_points(),
                  driver.m_bbox.half_perim(), half_perim_with(driver.m_bbox, x0, y0), x0, y0);
  for (size_t n = 0; n < nodes.size(); ++n) {
    const std::vector<CDB_ATOM_ITERM*>& loads = clusters[served[n]];
    const PHOPT_BBOX box = PHOPT_DUP_UTIL::get_load_bbox(loads);
    const float x = nodes[n]->get_eplace_x(), y = nodes[n]->get_eplace_y();
    const bool placed = x >= 0.0f && y >= 0.0f;
    if (!placed) PHOPT_INTERNAL_ERROR("ok");
    phopt_msg_debug("cvec[%d]  Loads: %-5d  sink_bbox: %-5.0f  net_bbox: %-5.0f  driver_loc: [%.0f,%.0f]",
                    static_cast<int>(n), static_cast<int>(loads.size()), box.half_perim(), half_perim_with(box, x, y), x, y);
    if (m_verbosity)
      for (const CDB_ATOM_ITERM* load : loads) phopt_msg_debug("\t%s", load->get_my_node()->get_name().c_str());
  }
  return true;
}

// Places a driver at the average position of its loads and can then pull it back towards the
// original driver position. Every load needs a location and the list must not be empty, as the
// assertions demand.
void PHOPT_QDUP::get_driver_loc(const std::vector<CDB_ATOM_ITERM*>& loads, float driver_x, float driver_y, float* x,
                                float* y) {
  double sx = 0.0, sy = 0.0, cnt = 0.0;
  for (const CDB_ATOM_ITERM* load : loads) {
    float lx, ly;
    const bool ok = PHOPT_DUP_UTIL::get_iterm_loc(load, &lx, &ly);
    PHOPT_ASSERT(ok);
    sx += lx;
    sy += ly;
    cnt += 1.0;
  }
  PHOPT_ASSERT(cnt > 0.0);
  *x = static_cast<float>(sx / cnt);
  *y = static_cast<float>(sy / cnt);
  // Half mode takes the midpoint: an average of (20,8) and a driver at (10,0) give (15,4). It
  // takes precedence over sliding.
  if (m_slide_half) {
    *x = (*x + driver_x) * 0.5f;
    *y = (*y + driver_y) * 0.5f;
  } else if (m_slide_bbox > 0) {
    const float cx = *x, cy = *y;
    slide(loads, driver_x, driver_y, cx, cy, x, y);
  }
}

// Walks in whole cells from the average position towards the original driver, for as long as the
// box around the loads and the moving point keeps within the limits.
void PHOPT_QDUP::slide(const std::vector<CDB_ATOM_ITERM*>& loads, float driver_x, float driver_y, float start_x,
                       float start_y, float* x, float* y) {
  const PHOPT_BBOX box = PHOPT_DUP_UTIL::get_load_bbox(loads);
  int px = static_cast<int>(std::lround(start_x)), py = static_cast<int>(std::lround(start_y));
  const int dx = static_cast<int>(std::lround(driver_x)), dy = static_cast<int>(std::lround(driver_y));
  // Tests a trial position on a copy of the load box. The side limit applies only to the axis
  // being stepped, while the half-perimeter limit covers both; a limit of 0 or less is not tested.
  auto fits = [&](int tx, int ty, bool x_axis) {
    PHOPT_BBOX b = box;
    b.add_point(static_cast<float>(tx), static_cast<float>(ty));
    if (m_slide_dist > 0 && (x_axis ? b.xdist() : b.ydist()) > static_cast<float>(m_slide_dist)) return false;
    return !(m_slide_bbox > 0 && b.half_perim() > static_cast<float>(m_slide_bbox));
  };
  bool x_moving = true, y_moving = true, x_turn = true;
  while (px != dx && py != dy && (x_moving || y_moving)) {
    if (x_turn && x_moving) {
      const int nx = px + (dx > px ? 1 : -1);
      // A refused step stops that axis for good, while the other one may still advance.
      if (fits(nx, py, true)) px = nx; else x_moving = false;
    } else if (!x_turn && y_moving) {
      const int ny = py + (dy > py ? 1 : -1);
      if (fits(px, ny, false)) py = ny; else y_moving = false;
    }
    // Alternating the axes makes the path roughly diagonal, so one direction does not use up the
    // half-perimeter allowance before the other has moved.
    x_turn = !x_turn;
  }
  *x = static_cast<float>(px);
  *y = static_cast<float>(py);
}

// A limit of 0 or less switches its test off, and a box exactly at a limit passes: with max_side
// 10, a side of 10 is accepted and 11 is refused.
bool PHOPT_QDUP::ok_dist(const PHOPT_BBOX& box, int max_side, int max_half_perimeter) {
  if (max_side > 0 && (box.xdist() > static_cast<float>(max_side) || box.ydist() > static_cast<float>(max_side)))
    return false;
  return !(max_half_perimeter > 0 && box.xdist() + box.ydist() > static_cast<float>(max_half_perimeter));
}
