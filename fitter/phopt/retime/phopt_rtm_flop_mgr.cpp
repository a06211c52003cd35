/*
 * Turns the flip-flops of a netlist into cost records and hands the pass a list of them in record
 * order. CollectFlops builds the first records through CreateFlop and sets the queue size. Between
 * moves, changed atoms gather in m_changed_atoms and ExpireFlop marks the records of deleted ones;
 * GetRetimeFlops replays the changes, then GetFlopList chooses records, updates their timing,
 * costs them and passes them to RtmIncrementSortFlops. The stale marks link these steps:
 * GetChangedFlops sets them, costing reads them and the sort relies on them before clearing them.
 * Init switches change tracking on, and UnInit ends the use of all records.
 */
#include "phopt_rtm_flop_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <tbb/parallel_sort.h>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_rtm_msg.h"
#include "phopt_tracker.h"
#include "tdc_incr.h"

namespace {

// Compares the records themselves; sorting the bare pointers would give address order, which can
// differ between runs.
bool by_record_order(const PHOPT_RTM_FLOP* a, const PHOPT_RTM_FLOP* b) { return *a < *b; }

// Fewer flops than this are handled on the calling thread.
constexpr size_t k_min_parallel_flops = 512;

}  // namespace

// Reads the atom through both records, so a record whose atom may be gone must not enter such a
// set. Two records with the same id count as equal, and the set keeps the first.
bool PHOPT_RTM_FLOP_MGR::FLOP_BY_ID::operator()(const PHOPT_RTM_FLOP* a, const PHOPT_RTM_FLOP* b) const {
  return a->get_node()->get_id() < b->get_node()->get_id();
}

// A negative threshold setting becomes 0, so one replaced record is then enough to trigger the
// sweep at the next rebuild.
PHOPT_RTM_FLOP_MGR::PHOPT_RTM_FLOP_MGR(TDC_INCR_WNS_DOMAIN domain, MSG_D_LEVEL msg_level, int min_lut_delay)
    : m_tdb_api(PHOPT_DESIGN::Get()->get_tdb_api()),
      m_msg_level(msg_level),
      m_min_lut_delay(min_lut_delay),
      m_domain(domain),
      m_free_threshold(static_cast<unsigned>(std::max(0, cfg_get_int_value("phopt_flop_free_threshold", 1000)))) {}

// A record sits either in a slot or among the expired ones, since CreateFlop moves it across, so
// none is deleted twice.
PHOPT_RTM_FLOP_MGR::~PHOPT_RTM_FLOP_MGR() {
  for (PHOPT_RTM_FLOP* f : m_flops) delete f;
  for (PHOPT_RTM_FLOP* f : m_expired_flops) delete f;
}

void PHOPT_RTM_FLOP_MGR::Init() {
  if (m_tracking) return;
  m_tdb_api->track_changed_flops(true);
  m_tracking = true;
}

// Frees the records, so pointers taken earlier from GetFlop or a candidate list are dead
// afterwards. Clearing m_tracking lets a later Init switch tracking on again.
void PHOPT_RTM_FLOP_MGR::UnInit() {
  m_changed_atoms.clear();
  m_tdb_api->track_changed_flops(false);
  m_flop_map.clear();
  for (PHOPT_RTM_FLOP* f : m_flops) delete f;
  for (PHOPT_RTM_FLOP* f : m_expired_flops) delete f;
  m_flops.clear();
  m_expired_flops.clear();
  m_flop_list.clear();
  m_free_slots.clear();
  m_tracking = false;
}

bool PHOPT_RTM_FLOP_MGR::is_gone(const PHOPT_RTM_FLOP* flop) const {
  // The mark is tested first because an expired record's atom may no longer exist, and the second
  // test needs the atom.
  if (PHOPT_RTM_FLOP::IsExpired(flop)) return true;
  const PHOPT_AMU* amu = PHOPT_AMU::Get();
  return amu && amu->is_deleted(flop->get_node());
}

PHOPT_RTM_FLOP* PHOPT_RTM_FLOP_MGR::CreateFlop(CDB_ATOM_NODE* ff) {
  auto* flop = new PHOPT_RTM_FLOP(ff);
  if (!flop->m_is_valid) {
    delete flop;
    return nullptr;
  }
  // Overwrites the entry of an expired record with the same id, so lookups find the new one. A
  // flop rejected above leaves the map as it was.
  m_flop_map[ff->get_id()] = flop;
  if (m_free_slots.empty()) {
    m_flops.push_back(flop);
    return flop;
  }
  const unsigned slot = m_free_slots.back();
  m_free_slots.pop_back();
  PHOPT_RTM_FLOP*& flop_ptr = m_flops.at(slot);
  // A free slot is null after a sweep; otherwise it holds an expired record that a list may still
  // name, so that record is set aside instead of deleted.
  if (flop_ptr) {
    if (!PHOPT_RTM_FLOP::IsExpired(flop_ptr)) PHOPT_INTERNAL_ERROR("PHOPT_RTM_FLOP::IsExpired(flop_ptr)");
    m_expired_flops.push_back(flop_ptr);
  }
  flop_ptr = flop;
  return flop;
}

void PHOPT_RTM_FLOP_MGR::CollectFlops(int flop_range, int max_queue_size, int min_queue_size) {
  std::vector<CDB_ATOM_NODE*> ffs;
  for (CDB_ATOM_NODE* atom : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (atom->is_ff()) ffs.push_back(atom);
  // An invalid domain applies no filter. Rejected flops are nulled in place, which keeps the order
  // and needs no resizing under the parallel tasks; the records are then created on one thread
  // because CreateFlop changes shared containers.
  if (m_domain.is_valid()) {
    if (get_thread_count() > 1) {
      // Each task writes only its own entry.
      PhoptParallelTask(
          [&](unsigned long i) {
            if (!m_tdb_api->ff_in_domain(ffs[i], &m_domain, false)) ffs[i] = nullptr;
          },
          ffs.size());
    } else {
      for (CDB_ATOM_NODE*& ff : ffs)
        if (!m_tdb_api->ff_in_domain(ff, &m_domain, false)) ff = nullptr;
    }
  }
  for (CDB_ATOM_NODE* ff : ffs)
    if (ff) CreateFlop(ff);
  const unsigned long long slots = m_flops.size();
  phopt_rtm_printf(1, "Collected %d retime-able flops.\n", static_cast<int>(slots));
  const unsigned long long range = static_cast<unsigned long long>(std::max(0, flop_range));
  // flop_range is a percentage of the slots, cut to a whole number. Range 10 with 2500 slots gives
  // 250, which a maximum of 200 lowers to 200. The minimum is applied last and wins over the
  // maximum, but not over the slot count: with 15 slots the result is 1, and a minimum of 20
  // raises it to 15.
  unsigned q = static_cast<unsigned>(static_cast<double>(range * slots) * 0.01);
  q = std::min(q, static_cast<unsigned>(std::max(0, max_queue_size)));
  const unsigned min_q = static_cast<unsigned>(std::max(0, min_queue_size));
  if (q < min_q) q = static_cast<unsigned>(std::min<unsigned long long>(min_q, slots));
  m_queue_size = q;
  phopt_rtm_printf(1, "Queue size set to %d.\n", static_cast<int>(q));
}

// May return an expired record, which stays mapped until it is replaced or swept, so the caller
// has to test the mark.
PHOPT_RTM_FLOP* PHOPT_RTM_FLOP_MGR::GetFlop(const CDB_ATOM_NODE* atom) const {
  if (!atom || !atom->is_ff()) return nullptr;
  auto it = m_flop_map.find(atom->get_id());
  return it == m_flop_map.end() ? nullptr : it->second;
}

// Keyed by id, so repeated changes to one atom lead to a single refresh.
void PHOPT_RTM_FLOP_MGR::AddChangedAtom(CDB_ATOM_NODE* atom) { m_changed_atoms[atom->get_id()] = atom; }

void PHOPT_RTM_FLOP_MGR::EraseChangedAtom(const CDB_ATOM_NODE* atom) { m_changed_atoms.erase(atom->get_id()); }

// Sets the mark and nothing else: the record keeps its slot, map entry and list places, so
// pointers held elsewhere stay usable until a sweep.
void PHOPT_RTM_FLOP_MGR::ExpireFlop(CDB_ATOM_NODE* atom) {
  auto it = m_flop_map.find(atom->get_id());
  if (it == m_flop_map.end()) return;
  PHOPT_RTM_FLOP* rtm_flop = it->second;
  PHOPT_ASSERT(rtm_flop);
  rtm_flop->m_expired = true;
}

// Drops the pending change first, so the next GetRetimeFlops does not touch the removed atom. The
// result is the record, now expired, or null if the atom has none.
PHOPT_RTM_FLOP* PHOPT_RTM_FLOP_MGR::RemoveModifiedAtom(CDB_ATOM_NODE* atom) {
  EraseChangedAtom(atom);
  ExpireFlop(atom);
  return GetFlop(atom);
}

bool PHOPT_RTM_FLOP_MGR::GetRetimeFlops(std::vector<PHOPT_RTM_FLOP*>& list, const PHOPT_WNS_MAP& wns_map, int next,
                                        bool wns_changed, bool last_succeeded, int crit_range) {
  if (last_succeeded && !m_changed_atoms.empty())
    phopt_rtm_printf(m_msg_level, "Found %u modified atoms\n", static_cast<unsigned>(m_changed_atoms.size()));
  // Brings the records in line with the netlist before a list is built: a live record is
  // refreshed, while an atom with no record or an expired one goes through CreateFlop. Atoms whose
  // deletion is parked are skipped.
  for (const auto& [id, atom] : m_changed_atoms) {
    if (PHOPT_AMU::Get() && PHOPT_AMU::Get()->is_deleted(atom)) continue;
    PHOPT_RTM_FLOP* flop = GetFlop(atom);
    if (flop && !PHOPT_RTM_FLOP::IsExpired(flop))
      flop->Refresh();
    else
      CreateFlop(atom);
  }
  m_changed_atoms.clear();
  bool rebuilt = false;
  // The index examined last is next. With m_list_size 10, index 9 was the final entry and forces a
  // rebuild, while 8 leaves one to try. An empty list is rebuilt even from the start value -1, as
  // -1 >= -1.
  if (last_succeeded || next >= m_list_size - 1) {
    // The caller's list is emptied here, so expired records can be freed now and not earlier.
    list.clear();
    // At the default threshold, 1000 set-aside records stay and 1001 start the sweep. Expired
    // records still in their slots are not counted here.
    if (m_expired_flops.size() > m_free_threshold) SweepAndDeleteRTMFlops();
    phopt_rtm_printf(3, "Refreshing cost for all flops in design.\n");
    GetFlopList(list, wns_map, wns_changed, crit_range);
    rebuilt = true;
  }
  m_tdb_api->reset_changed_flops();
  return rebuilt;
}

void PHOPT_RTM_FLOP_MGR::GetFlopList(std::vector<PHOPT_RTM_FLOP*>& list, const PHOPT_WNS_MAP& wns_map, bool all,
                                     int crit_range) {
  const std::map<int, CDB_ATOM_NODE*>* changed_req = nullptr;
  if (!m_tdb_api->get_tracker()->all_changed()) changed_req = m_tdb_api->get_changed_req_flops();
  const std::map<int, CDB_ATOM_NODE*>& changed = m_tdb_api->get_changed_flops();
  std::vector<PHOPT_RTM_FLOP*> chosen;
  if (all) {
    m_tdb_api->update_timing_graph();
    // The copy includes null and expired slots; RtmParallelComputeCost passes over them.
    chosen = m_flops;
  } else {
    // A flop can be reported on both sides; the set then holds it once, with both marks on the
    // record.
    std::set<PHOPT_RTM_FLOP*, FLOP_BY_ID> stale;
    GetChangedFlops(&changed, stale, false);
    GetChangedFlops(changed_req, stale, true);
    std::vector<TDB_NODE*> nodes;
    for (PHOPT_RTM_FLOP* f : stale) {
      // A stale output side needs the Q node, a stale input side the input pins other than the
      // clock. The nodes are gathered first and updated in one call, so costing starts after the
      // timing is current.
      if (f->m_out_stale)
        if (TDB_NODE* q = m_tdb_api->get_tdb_node_from_oterm(f->get_q())) nodes.push_back(q);
      if (!f->m_in_stale) continue;
      const TDB_NODE* cell = m_tdb_api->get_tdb_node_from_oterm(f->get_q());
      PHOPT_ASSERT(cell != nullptr);
      for (const CDB_ATOM_ITERM* t : f->get_node()->iterms()) {
        TDB_NODE* n = m_tdb_api->get_tdb_node_from_iterm(t);
        if (!n) continue;
        const PHOPT_RTM_FLOP::PIN_TYPE pin_type = PHOPT_RTM_FLOP::get_pin_type(t);
        PHOPT_ASSERT(pin_type < PHOPT_RTM_FLOP::MAX_INPUT_PINS);
        if (pin_type != PHOPT_RTM_FLOP::CLOCK) nodes.push_back(n);
      }
    }
    if (!nodes.empty()) m_tdb_api->nodes_update_slack(nodes);
    chosen.assign(stale.begin(), stale.end());
  }
  // A few flops are costed on this thread: starting the workers would cost more.
  if (get_thread_count() < 2 || chosen.size() < k_min_parallel_flops) {
    for (PHOPT_RTM_FLOP* f : chosen) RtmParallelComputeCost(f, wns_map, all);
  } else {
    PhoptParallelTask([&](unsigned long i) { RtmParallelComputeCost(chosen[i], wns_map, all); }, chosen.size());
  }
  RtmIncrementSortFlops(list, all ? nullptr : &chosen, crit_range);
}

// Can run on worker threads, so it sets flags on the given record alone. A full run costs both
// sides and clears the stale marks; an incremental run costs the marked sides and leaves the marks
// on, because RtmIncrementSortFlops needs them to find the record's old place.
void PHOPT_RTM_FLOP_MGR::RtmParallelComputeCost(PHOPT_RTM_FLOP* flop, const PHOPT_WNS_MAP& wns_map, bool all) {
  if (all) {
    if (!flop || PHOPT_RTM_FLOP::IsExpired(flop) || !flop->m_is_valid) return;
    // A flop whose output drives nothing has no output side to weigh; marked invalid, it drops out
    // of the sort that follows.
    if (!flop->get_q() || !flop->get_q()->has_fanout()) {
      flop->m_cost_computed = false;
      flop->m_is_valid = false;
      return;
    }
    if (flop->m_is_modified) PHOPT_INTERNAL_ERROR("!m_is_modified");
    flop->ComputeCostInt(wns_map, true, true, false);
    flop->m_cost_computed = true;
    flop->m_in_stale = false;
    flop->m_out_stale = false;
    return;
  }
  if (flop->m_is_modified) PHOPT_INTERNAL_ERROR("!m_is_modified");
  if (flop->m_in_stale || flop->m_out_stale) flop->ComputeCostInt(wns_map, flop->m_in_stale, flop->m_out_stale, false);
  flop->m_cost_computed = true;
}

void PHOPT_RTM_FLOP_MGR::GetChangedFlops(const std::map<int, CDB_ATOM_NODE*>* changed,
                                         std::set<PHOPT_RTM_FLOP*, FLOP_BY_ID>& out, bool output_side) {
  if (!changed) return;
  // By id only: the timer's list may still name an atom that an undone move created and deleted.
  for (const auto& [id, atom] : *changed) {
    auto it = m_flop_map.find(static_cast<unsigned>(id));
    PHOPT_RTM_FLOP* f = it == m_flop_map.end() ? nullptr : it->second;
    // Gone records must be dropped before the insert, because the set's comparison reads the atom.
    if (!f || is_gone(f) || !f->m_is_valid) continue;
    (output_side ? f->m_out_stale : f->m_in_stale) = true;
    out.insert(f);
  }
}

bool PHOPT_RTM_FLOP_MGR::is_eligible(const PHOPT_RTM_FLOP* flop, int crit_range) const {
  if (!flop || is_gone(flop) || !flop->m_is_valid) return false;
  const int in = flop->get_in_margin(), out = flop->get_out_margin();
  // The tighter side decides how critical the flop is, and a range below 1 switches this test off.
  if (crit_range >= 1 && std::min(in, out) > crit_range) return false;
  // The sides must differ by more than the minimum LUT delay: with in -300, out 100 and a minimum
  // of 200, the difference 400 passes, while exactly 200 fails. The widening is needed because the
  // difference of two int margins can overflow int.
  return std::llabs(static_cast<long long>(out) - in) > m_min_lut_delay;
}

void PHOPT_RTM_FLOP_MGR::RtmIncrementSortFlops(std::vector<PHOPT_RTM_FLOP*>& list,
                                               std::vector<PHOPT_RTM_FLOP*>* changed, int crit_range) {
  if (!changed) {
    // Rebuilt from nothing, since the scan below finds the reusable slots again and a leftover
    // index would be entered twice.
    m_free_slots.clear();
    const bool show = phopt_rtm_msg_enabled(3);
    // Each slot is classified on its own (in parallel for many), then gathered in slot order.
    enum : unsigned char { SKIP, FREE, LISTED, ELIGIBLE };
    // Bytes and not vector<bool>, whose neighbouring entries share storage, so tasks writing them
    // at once would collide.
    std::vector<unsigned char> kind(m_flops.size(), SKIP);
    auto classify = [&](unsigned long i) {
      const PHOPT_RTM_FLOP* f = m_flops[i];
      if (is_gone(f))
        // A parked atom's record is not reused until the deletion is final.
        kind[i] = PHOPT_RTM_FLOP::IsExpired(f) ? FREE : SKIP;
      else if (f->m_is_valid)
        kind[i] = is_eligible(f, crit_range) ? ELIGIBLE : LISTED;
    };
    const bool parallel = get_thread_count() > 1 && m_flops.size() >= k_min_parallel_flops;
    if (parallel)
      PhoptParallelTask(classify, m_flops.size());
    else
      for (unsigned long i = 0; i < m_flops.size(); ++i) classify(i);
    for (unsigned i = 0; i < m_flops.size(); ++i) {
      if (kind[i] == FREE) m_free_slots.push_back(i);
      // Relies on the enum order, in which SKIP and FREE lie below LISTED.
      if (kind[i] < LISTED) continue;
      PHOPT_RTM_FLOP* f = m_flops[i];
      if (show)
        phopt_rtm_printf(3, "Flop: %d, Cost: %s\n", static_cast<int>(f->get_node()->get_id()), f->CostStr().c_str());
      if (kind[i] == ELIGIBLE) list.push_back(f);
    }
    // Limits how far the list is visited: 5000 eligible flops with a queue size of 250 give 250,
    // while the list itself keeps all 5000.
    m_list_size = static_cast<int>(std::min<size_t>(list.size(), m_queue_size));
    // The whole list is sorted: the record order is total, so the order is the same on any thread
    // count, and the entries past the visited head are in a defined order too.
    if (parallel)
      tbb::parallel_sort(list.begin(), list.end(), by_record_order);
    else
      std::sort(list.begin(), list.end(), by_record_order);
    m_flop_list.assign(list.begin(), list.end());
    return;
  }
  std::vector<PHOPT_RTM_FLOP*> sorted;
  for (PHOPT_RTM_FLOP* f : *changed)
    if (f->m_is_valid && !is_gone(f)) sorted.push_back(f);
  tbb::parallel_sort(sorted.begin(), sorted.end(), by_record_order);
  size_t k = 0;
  // Merges the sorted changes into the kept list in one pass. If ranks 1, 4 and 7 are kept and the
  // record of rank 4 now ranks 6, its old place is erased and it is inserted before 7, giving 1,
  // 6, 7. Insertion into a std::list leaves the iterator valid.
  for (auto it = m_flop_list.begin(); it != m_flop_list.end();) {
    PHOPT_RTM_FLOP* f = *it;
    // Changed records carry a stale mark: they leave here and come back through the merge.
    if (is_gone(f) || !f->m_is_valid || f->m_in_stale || f->m_out_stale) {
      it = m_flop_list.erase(it);
      continue;
    }
    while (k < sorted.size() && *sorted[k] < *f) {
      m_flop_list.insert(it, sorted[k]);
      if (is_eligible(sorted[k], crit_range)) list.push_back(sorted[k]);
      ++k;
    }
    if (is_eligible(f, crit_range)) list.push_back(f);
    ++it;
  }
  for (; k < sorted.size(); ++k)
    if (is_eligible(sorted[k], crit_range)) list.push_back(sorted[k]);
  // The marks must last until the merge is over, as it uses them to tell outdated places from good
  // ones.
  for (PHOPT_RTM_FLOP* f : *changed) {
    f->m_in_stale = false;
    f->m_out_stale = false;
  }
  m_list_size = std::min(m_list_size, static_cast<int>(list.size()));
}

void PHOPT_RTM_FLOP_MGR::SweepAndDeleteRTMFlops() {
  // The filters at the end compare addresses against this set, so they need not look into a freed
  // record.
  std::set<const PHOPT_RTM_FLOP*> freed(m_expired_flops.begin(), m_expired_flops.end());
  for (PHOPT_RTM_FLOP*& f : m_flops)
    if (f && PHOPT_RTM_FLOP::IsExpired(f)) {
      freed.insert(f);
      delete f;
      // The slot stays as null instead of being erased, so the indices in m_free_slots keep their
      // meaning.
      f = nullptr;
    }
  for (PHOPT_RTM_FLOP* f : m_expired_flops) delete f;
  m_expired_flops.clear();
  // No list may keep a freed record, and no map entry may name one.
  m_flop_list.remove_if([&](const PHOPT_RTM_FLOP* f) { return freed.count(f) != 0; });
  // An id whose expired record was already replaced maps to the new record, so that entry
  // survives.
  for (auto it = m_flop_map.begin(); it != m_flop_map.end();)
    it = freed.count(it->second) ? m_flop_map.erase(it) : std::next(it);
}

bool PHOPT_RTM_FLOP_MGR::DumpFlops(const std::string& file_name) const {
  FILE* f = std::fopen(file_name.c_str(), "w");
  if (!f) return false;
  for (size_t i = 0; i < m_flops.size(); ++i) {
    const PHOPT_RTM_FLOP* r = m_flops[i];
    std::fprintf(f, "[%8d]: ", static_cast<int>(i));
    if (PHOPT_RTM_FLOP::IsExpired(r))
      std::fprintf(f, "NULL\n");
    else if (!r->m_is_valid)
      std::fprintf(f, "Invalid\n");
    else
      std::fprintf(f, "%10d %s \n", static_cast<int>(r->get_node()->get_id()), r->CostStr().c_str());
  }
  // Closing flushes the buffer, so a failed write may show up only here.
  return std::fclose(f) == 0;
}
