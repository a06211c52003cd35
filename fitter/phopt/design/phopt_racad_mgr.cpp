/*
 * Puts computed clock skews on the register clock edges of the timing netlist for a stretch of
 * work and takes them off again. Callers use static entries that share one manager and one applied
 * flag: Init, then apply_racad and remove_racad in pairs, then Delete. Applying saves the original
 * delays by edge id, lets the host's utility compute skews, copies them and writes them again once
 * the utility has finished. Meanwhile netlist callbacks keep the saved map in step with deleted
 * and duplicated edges, so that removal can write the originals back.
 */
#include "phopt_racad_mgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "cdb_atom_node.h"
#include "cfg.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"
#include "rtm_utility.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {

PHOPT_RACAD_MGR* s_phopt_racad_mgr_instance = nullptr;

PHOPT_TDB_API* design_tdb_api() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return design ? design->get_tdb_api() : nullptr;
}

// Timing brought up to date through the design's facade; without a design, the host's timer.
void update_timing() {
  if (PHOPT_TDB_API* tdb = design_tdb_api()) tdb->full_update_timing(false);
  else tdc_get_accessories()->update();
}

void show_fmax_crit_path(const char* title) {
  if (PHOPT_TDB_API* tdb = design_tdb_api()) tdb->show_fmax_crit_path(title);
}

PHOPT_TDB_4_DELAY read_delays(const TDB_EDGE* edge) {
  int d[4];
  edge->get_4_delays(d);
  return PHOPT_TDB_4_DELAY{d[TDB_MAX_RISE], d[TDB_MIN_RISE], d[TDB_MAX_FALL], d[TDB_MIN_FALL]};
}

}  // namespace

// Becomes true after apply_racad even when the manager had no utility to work with; the flop
// entries then find no timing netlist and report a skew of 0.
bool PHOPT_RACAD_MGR::s_racad_is_enabled = false;

// ---------------------------------------------------------------- singleton and static entries

void PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_TYPE type) {
  // A call while a manager exists changes nothing, whatever type it passes.
  if (!s_phopt_racad_mgr_instance) s_phopt_racad_mgr_instance = new PHOPT_RACAD_MGR(type);
}

PHOPT_RACAD_MGR* PHOPT_RACAD_MGR::Get() { return s_phopt_racad_mgr_instance; }

void PHOPT_RACAD_MGR::Delete() {
  PHOPT_RACAD_MGR* mgr = s_phopt_racad_mgr_instance;
  // Cleared before the destructor runs, so a static entry reached during destruction finds no
  // manager instead of a half-destroyed one.
  s_phopt_racad_mgr_instance = nullptr;
  try {
    delete mgr;
  } catch (...) {
    std::terminate();
  }
}

void PHOPT_RACAD_MGR::apply_racad(bool pre) {
  // A second apply without a remove must do nothing: it would save the computed skews as if they
  // were the originals.
  if (!s_phopt_racad_mgr_instance || s_racad_is_enabled) return;
  s_phopt_racad_mgr_instance->apply_racad_skews(pre);
  s_racad_is_enabled = true;
}

void PHOPT_RACAD_MGR::remove_racad() {
  if (!s_phopt_racad_mgr_instance || !s_racad_is_enabled) return;
  s_phopt_racad_mgr_instance->remove_racad_skews();
  s_racad_is_enabled = false;
}

int PHOPT_RACAD_MGR::get_flop_racad_skew(CDB_ATOM_NODE* flop) {
  // Outside the applied stretch the answer is 0, even if the clock edge carries a delay of its
  // own.
  if (!s_phopt_racad_mgr_instance || !s_racad_is_enabled) return 0;
  return s_phopt_racad_mgr_instance->get_flop_skew(flop);
}

void PHOPT_RACAD_MGR::set_flop_racad_skew(CDB_ATOM_NODE* flop, int skew, CDB_ATOM_NODE* ref) {
  if (!s_phopt_racad_mgr_instance || !s_racad_is_enabled) return;
  s_phopt_racad_mgr_instance->set_flop_skew(flop, skew, ref);
}

void PHOPT_RACAD_MGR::show_flop_racad_skew(CDB_ATOM_NODE* flop) {
  if (s_phopt_racad_mgr_instance) s_phopt_racad_mgr_instance->show_flop_skew(flop);
}

int PHOPT_RACAD_MGR::get_clock_skew_delay(PHOPT_TDB_4_DELAY d) {
  const int hi = std::max({d.max_rise, d.min_rise, d.max_fall, d.min_fall});
  const int lo = std::min({d.max_rise, d.min_rise, d.max_fall, d.min_fall});
  // Delays on both sides of zero have no common direction and count as no skew: 30 and -10 give 0.
  // Otherwise the value farthest from zero wins: 120, 80, 110, 70 give 120, and -120, -80, -110,
  // -70 give -120.
  if (hi > 0 && lo < 0) return 0;
  // Widened before taking the magnitude, because the magnitude of the smallest int does not fit in
  // an int.
  return std::llabs(static_cast<long long>(hi)) > std::llabs(static_cast<long long>(lo)) ? hi : lo;
}

// ---------------------------------------------------------------- life cycle

PHOPT_RACAD_MGR::PHOPT_RACAD_MGR(PHOPT_STRATEGY_TYPE)
    : m_tdb_netlist(nullptr),
      m_racad_available(false),
      m_disengage_incremental(cfg_is_on("phopt_racad_disengage_incremental", false)),
      m_debug(cfg_is_on("phopt_racad_debug", false)) {
  TDC_ACCESSORIES* tdc = tdc_get_accessories();
  // Without a host utility the netlist pointer stays null and the manager stays unavailable, so
  // applying and removing return at once.
  if (!tdc->get_rtm_utility()) return;
  m_tdb_netlist = tdc->get_tdb_netlist();
  PHOPT_ASSERT(m_tdb_netlist);
  // The manager runs the utility itself while it applies skews; the host gets it back at the end.
  tdc->delete_rtm_utility();
  m_racad_available = true;
}

// Skews still applied at destruction (a pass left by an error between apply and remove) would
// leave the host timing netlist with the computed skews for good and the applied flag set for the
// next phase's manager, which would then never apply its own: the original delays go back onto
// the live edges (timing follows at the next update) and the flag is cleared.
PHOPT_RACAD_MGR::~PHOPT_RACAD_MGR() noexcept(false) {
  if (s_racad_is_enabled) {
    // Edges that have disappeared are skipped here, whereas a normal removal reports them as an
    // internal error.
    if (m_racad_available) phopt_msg_debug("Set %d %s clock skews\n", write_skews(m_saved_skews, false), "orig");
    s_racad_is_enabled = false;
  }
  if (m_racad_available) tdc_get_accessories()->create_rtm_utility();
}

// ---------------------------------------------------------------- apply and remove

void PHOPT_RACAD_MGR::apply_racad_skews(bool pre) {
  if (!m_racad_available) return;
  TDC_ACCESSORIES* tdc = tdc_get_accessories();
  PHOPT_ASSERT(!tdc->get_rtm_utility());
  // Observing starts before the first save, so an edge deleted from then on also leaves the saved
  // map.
  attach_or_detach_tdb_observers(true);
  save_clock_skews(m_saved_skews, "orig");
  update_timing();
  enable_incr_timing(false);

  RTM_UTILITY* rtm = tdc->create_rtm_utility();
  if (pre) rtm->prepare();
  rtm->compute_clock_skews();
  PHOPT_SKEW_MAP racad;
  // The results exist only as delays on the live edges, so they must be copied before finish.
  save_clock_skews(racad, "racad");
  rtm->finish(1, 0);
  tdc->delete_rtm_utility();

  // The utility put the old delays back; the computed skews go on again for the stretch of work.
  restore_clock_skews(racad, "racad");
  enable_incr_timing(true);
  if (m_debug) show_fmax_crit_path("After apply RACAD");
}

void PHOPT_RACAD_MGR::remove_racad_skews() {
  if (!m_racad_available) return;
  enable_incr_timing(false);
  restore_clock_skews(m_saved_skews, "orig");
  enable_incr_timing(true);
  // Detached only after the restore, so that edges deleted up to then are dropped from the map and
  // not looked up in vain.
  attach_or_detach_tdb_observers(false);
  m_saved_skews.clear();
  if (m_debug) show_fmax_crit_path("After remove RACAD");
}

void PHOPT_RACAD_MGR::save_clock_skews(PHOPT_SKEW_MAP& skews, const char*) {
  // Node ids may have gaps, hence the null test. An id already in the map is overwritten, so a
  // second save into the same map replaces its delays.
  for (uint32_t id = 0; id < m_tdb_netlist->get_node_count(); ++id) {
    const TDB_NODE* node = m_tdb_netlist->get_node(id);
    if (!node || !node->is_keeper()) continue;
    for (auto it = node->begin_clock_edges(); !it.at_end(); ++it)
      skews[static_cast<int>((*it)->get_id())] = read_delays(*it);
  }
}

int PHOPT_RACAD_MGR::write_skews(const PHOPT_SKEW_MAP& skews, bool missing_is_error) {
  int count = 0;
  for (const auto& [id, delays] : skews) {
    TDB_EDGE* edge = id < 0 ? nullptr : m_tdb_netlist->get_edge(static_cast<uint32_t>(id));
    if (!edge) {
      if (missing_is_error) PHOPT_INTERNAL_ERROR("edge");
      continue;
    }
    // Edges that already hold the wanted delays are left alone, and the returned count covers
    // changed edges only: 500 entries of which 40 differ give 40.
    if (read_delays(edge) == delays) continue;
    set_edge_delays(edge, delays);
    ++count;
  }
  return count;
}

void PHOPT_RACAD_MGR::restore_clock_skews(const PHOPT_SKEW_MAP& skews, const char* label) {
  const int count = write_skews(skews, true);
  phopt_msg_debug("Set %d %s clock skews\n", count, label);
  // Written delays do not reach the timing results until this update, which therefore follows the
  // whole batch.
  update_timing();
}

// ---------------------------------------------------------------- flops

void PHOPT_RACAD_MGR::get_clock_edge(CDB_ATOM_NODE* flop, std::vector<TDB_EDGE*>& edges) {
  // Unavailable: there is no timing netlist to look in.
  if (!m_tdb_netlist) return;
  PHOPT_ASSERT(flop->is_ff());
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(flop->get_id());
  if (!cell) return;
  // Uses the same keeper test as save_clock_skews, so the edges found here are the kind that the
  // saved map holds. Edges are appended; the caller's vector is not cleared.
  for (uint32_t id : cell->get_nodes()) {
    const TDB_NODE* node = m_tdb_netlist->get_node(id);
    if (!node || !node->is_keeper()) continue;
    for (auto it = node->begin_clock_edges(); !it.at_end(); ++it) edges.push_back(*it);
  }
}

int PHOPT_RACAD_MGR::get_flop_skew(CDB_ATOM_NODE* flop) {
  std::vector<TDB_EDGE*> clk_edges;
  get_clock_edge(flop, clk_edges);
  if (clk_edges.empty()) return 0;
  // One number can describe the register only if it has a single clock edge; a register with none
  // has already returned 0.
  PHOPT_ASSERT(clk_edges.size() == 1);
  return get_clock_skew_delay(read_delays(clk_edges[0]));
}

void PHOPT_RACAD_MGR::set_flop_skew(CDB_ATOM_NODE* flop, int skew, CDB_ATOM_NODE* ref) {
  std::vector<TDB_EDGE*> clk_edges;
  get_clock_edge(flop, clk_edges);
  if (clk_edges.empty()) return;
  PHOPT_ASSERT(clk_edges.size() == 1);
  // A register made after the skews were applied has no saved delays yet: it keeps the ones it
  // has now, so removing the skews does not leave this skew on it for good.
  m_saved_skews.emplace(static_cast<int>(clk_edges[0]->get_id()), read_delays(clk_edges[0]));
  // One value in all four places makes get_flop_skew read back what was set: 50 is stored as 50,
  // 50, 50, 50 and returns 50. Timing is not updated here, so that is left to the caller.
  set_edge_delays(clk_edges[0], PHOPT_TDB_4_DELAY{skew, skew, skew, skew});
  if (!ref) return;
  std::vector<TDB_EDGE*> org_clk_edges;
  get_clock_edge(ref, org_clk_edges);
  if (org_clk_edges.empty()) return;
  PHOPT_ASSERT(org_clk_edges.size() == 1);
  auto it = m_saved_skews.find(static_cast<int>(org_clk_edges[0]->get_id()));
  // With a reference register, removal gives this one the reference's original delays instead of
  // its own. If the reference had 20 before applying and the flop has 35 now, the flop goes back
  // to 20.
  if (it != m_saved_skews.end()) m_saved_skews[static_cast<int>(clk_edges[0]->get_id())] = it->second;
}

void PHOPT_RACAD_MGR::show_flop_skew(CDB_ATOM_NODE* flop) {
  std::vector<TDB_EDGE*> edges;
  get_clock_edge(flop, edges);
  for (const TDB_EDGE* edge : edges) {
    const TDB_NODE* src = edge->get_src_node();
    // Prints the maximum rise delay alone, so it can differ from get_flop_skew, which weighs all
    // four. It also works while no skews are applied.
    phopt_msg_debug("Clock %s: skew %d\n", src ? src->get_string_name().c_str() : "", edge->get_delay(TDB_MAX_RISE));
  }
}

void PHOPT_RACAD_MGR::set_edge_delays(TDB_EDGE* edge, const PHOPT_TDB_4_DELAY& d) {
  const int delays[4] = {d.max_rise, d.min_rise, d.max_fall, d.min_fall};
  edge->set_4_delays(delays);
}

void PHOPT_RACAD_MGR::enable_incr_timing(bool on) {
  // Does nothing unless the configuration asks for it, so incremental timing normally stays as it
  // was throughout.
  if (!m_disengage_incremental) return;
  PHOPT_TDB_API* tdb = design_tdb_api();
  if (tdb && tdb->get_tdc_incr()) tdb->get_tdc_incr()->set_incremental_mode(on);
}

void PHOPT_RACAD_MGR::attach_or_detach_tdb_observers(bool attach) {
  // Saved delays are keyed by edge id, so both kinds of deletion must be heard, or the restore
  // would report a missing edge; duplication must be heard so that the copy gets an entry too.
  m_tdb_netlist->attach_or_detach_observer(
      this, {TDB_CB_EDGE_DELETE, TDB_CB_DEPRECATED_EDGE_DELETE, TDB_CB_EDGE_MARKED_AS_DUPLICATE_ALT}, attach);
}

// ---------------------------------------------------------------- netlist events

void PHOPT_RACAD_MGR::tdb_callback_deprecated_edge_delete(TDB_EDGE* edge) {
  m_saved_skews.erase(static_cast<int>(edge->get_id()));
}

void PHOPT_RACAD_MGR::tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST*) {
  m_saved_skews.erase(static_cast<int>(edge->get_id()));
}

void PHOPT_RACAD_MGR::tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE* source_edge, TDB_EDGE* target_edge) {
  const TDB_NODE* src_dst = source_edge->get_dst_node();
  // The saved map covers clock edges into keepers only, so duplicates of other edges are ignored.
  if (!src_dst || !src_dst->is_keeper() || source_edge->deprecated_get_edge_fanin_type() != TDB_EDGE_FANIN_TYPE_CLOCK)
    return;
  const TDB_NODE* target_dst = target_edge->get_dst_node();
  if (!target_dst || !target_dst->is_keeper()) PHOPT_INTERNAL_ERROR("target_edge->get_dst_node()->is_keeper()");
  PHOPT_ASSERT(target_edge->deprecated_get_edge_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK);
  auto it = m_saved_skews.find(static_cast<int>(source_edge->get_id()));
  // The copy inherits the original delays of its source, so removing the skews restores both
  // edges. A source without an entry gives the copy none.
  if (it != m_saved_skews.end()) m_saved_skews[static_cast<int>(target_edge->get_id())] = it->second;
}
