/*
 * Carries one retiming move as a transaction on the change tree. Flops are first added under their
 * output key, then the unique set is built and a baseline snapshot is saved; from there on no flop
 * can be added. Each later snapshot joins the saved list only when it is accepted against the last
 * one there, and finalizing reads success from the length of that list. The destructor does the
 * actual commit or undo by going to the last saved marker, then reports to the owning pass, so a
 * caller can abandon a move simply by returning.
 */
#include "phopt_rtm_state.h"

#include <algorithm>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cga_interface.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_rtm_msg.h"
#include "phopt_verilog.h"

namespace {
PHOPT_TDB_API* state_tdb() { return PHOPT_DESIGN::Get()->get_tdb_api(); }
PHOPT_CTREE* state_tree() { return PHOPT_AMU::Get()->ctree(); }
struct ATOM_ID_LT {
  bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const { return a->get_id() < b->get_id(); }
};
}  // namespace

// The unique flop set is ordered by this, so walks over it do not depend on addresses, and two
// records with the same atom id would count as one.
bool PHOPT_RTM_FLOP_PTR_ID_CMP::operator()(const PHOPT_RTM_FLOP* a, const PHOPT_RTM_FLOP* b) const {
  return a->get_node()->get_id() < b->get_node()->get_id();
}

template <typename T>
PHOPT_RTM_STATE_COST::PHOPT_RTM_STATE_COST(const PHOPT_RTM_STATE<T>& state, bool from_flops) {
  if (!state.m_unique_flops_built) PHOPT_INTERNAL_ERROR("state.m_unique_flops_built");
  // The marker is taken before anything is measured, so the numbers below belong to the netlist
  // that Implement returns to.
  m_marker = state_tree()->get_marker();
  PHOPT_TDB_API* tdb = state_tdb();
  tdb->update_timing_graph();
  m_wns_cost = PHOPT_TDB_API::get_wns_cost(tdb->get_wns_map());
  // Margins are measured against the pass's stored map, not the current one, so that snapshots of
  // one move share a reference and can be compared.
  const PHOPT_WNS_MAP& ref = state.m_retime->m_wns_map;
  if (from_flops) {
    for (const PHOPT_RTM_FLOP* f : state.m_unique_flops)
      m_flop_margin = std::min(m_flop_margin, std::min(f->get_in_margin(), f->get_out_margin()));
  } else {
    const PHOPT_AMU* amu = PHOPT_AMU::Get();
    // A created flop may have been deleted again by a later step, and then has no margin to read.
    for (const CDB_ATOM_NODE* ff : state.m_new_flops)
      if (!amu->is_deleted(ff)) m_flop_margin = std::min(m_flop_margin, tdb->get_atom_min_margin(ff, ref));
  }
  // The margin is that of the key outputs themselves. A key without a timing node is passed over,
  // and with none at all the margin stays INT_MAX.
  for (const auto& [key, flops] : state.m_rtm_flops)
    if (const TDB_NODE* node = tdb->get_tdb_node_from_oterm(key))
      m_lut_margin = std::min(m_lut_margin, tdb->get_node_min_margin(node, ref));
}

PHOPT_RTM_STATE_COST::~PHOPT_RTM_STATE_COST() {
  if (m_marker) state_tree()->free_marker(m_marker);
}

void PHOPT_RTM_STATE_COST::Implement() const { state_tree()->goto_marker(m_marker); }

bool PHOPT_RTM_STATE_COST::IsAcceptedAgainst(const PHOPT_RTM_STATE_COST& last) const {
  // A cost of -120 against -150 is accepted whatever the margins do. At equal cost, margins of 40
  // and 10 going to 40 and 15 are accepted, while 45 and 9 are not, because one of them fell.
  if (m_wns_cost != last.m_wns_cost) return m_wns_cost > last.m_wns_cost;
  return m_flop_margin >= last.m_flop_margin && m_lut_margin >= last.m_lut_margin;
}

template <typename T>
PHOPT_RTM_STATE<T>::PHOPT_RTM_STATE(T lut, PHOPT_RETIME_BASE<T>* retime, bool forward)
    : m_lut(lut), m_retime(retime), m_forward(forward) {
  m_rtm_flops.max_load_factor(1.0f);
  m_reused_flops.max_load_factor(1.0f);
}

template <typename T>
void PHOPT_RTM_STATE<T>::AddFlop(CDB_ATOM_OTERM* key, PHOPT_RTM_FLOP* flop) {
  if (m_finalized || m_uniquified || m_unique_flops_built)
    PHOPT_INTERNAL_ERROR("!m_finalized && !m_uniquified && !m_unique_flops_built");
  if (PHOPT_RTM_FLOP::IsExpired(flop)) {
    // An entry with an empty list still makes the key count for the partition check, the margin of
    // the key outputs and the dump.
    const auto iter = m_rtm_flops.emplace(key, std::vector<PHOPT_RTM_FLOP*>());
    PHOPT_ASSERT(iter.second);
    return;
  }
  m_rtm_flops[key].push_back(flop);
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // The largest unsigned value means no domain yet, so the first flop that yields another value
  // fixes the domain of the move, and only when c-cycle reporting is on.
  if (m_domain == 4294967295u && design->ccycle_report()) m_domain = static_cast<unsigned>(flop->get_domain_id());
}

template <typename T>
bool PHOPT_RTM_STATE<T>::CheckPartition() const {
  if (m_rtm_flops.empty()) return true;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  bool first = true;
  int partition = -1;
  // The first atom seen sets the partition and the others must match it, so the unordered walk
  // over the map does not affect the answer.
  auto same = [&](const CDB_ATOM_NODE* atom) {
    const int p = design->get_partition_id(atom);
    if (first) {
      first = false;
      partition = p;
      return true;
    }
    return p == partition;
  };
  for (const auto& [key, flops] : m_rtm_flops) {
    if (!same(key->get_my_node())) return false;
    for (const PHOPT_RTM_FLOP* f : flops)
      if (!same(f->get_node())) return false;
  }
  return true;
}

template <typename T>
const std::vector<PHOPT_RTM_FLOP*>& PHOPT_RTM_STATE<T>::rtm_flops(CDB_ATOM_OTERM* key) const {
  const auto iter = m_rtm_flops.find(key);
  PHOPT_ASSERT(iter != m_rtm_flops.end());
  return iter->second;
}

template <typename T>
void PHOPT_RTM_STATE<T>::BuildUniqueFlops() {
  if (m_unique_flops_built) return;
  for (const auto& [key, flops] : m_rtm_flops) m_unique_flops.insert(flops.begin(), flops.end());
  m_unique_flops_built = true;
  // Starts true and one flop that cares about its power-up value turns it off; a move without
  // flops therefore counts as don't care.
  m_power_up_dont_care = true;
  const CGA_INTERFACE* cga = cga_current_interface();
  for (const PHOPT_RTM_FLOP* f : m_unique_flops) {
    if (!f->IsPowerUpDontCare(cga)) {
      m_power_up_dont_care = false;
      break;
    }
  }
}

template <typename T>
std::shared_ptr<PHOPT_RTM_STATE_COST> PHOPT_RTM_STATE<T>::MakeCost() const {
  // An empty list means this is the baseline, when no new flops exist yet, so the margins come
  // from the records. Later snapshots read the flops the move created.
  return std::make_shared<PHOPT_RTM_STATE_COST>(*this, m_saved_costs.empty());
}

template <typename T>
std::vector<CDB_ATOM_NODE*> PHOPT_RTM_STATE<T>::DumpAtoms() const {
  std::set<CDB_ATOM_NODE*, ATOM_ID_LT> atoms;
  for (const auto& [key, flops] : m_rtm_flops) {
    atoms.insert(key->get_my_node());
    for (const PHOPT_RTM_FLOP* f : flops) {
      atoms.insert(f->get_node());
      const bool controlled = f->get_pin(PHOPT_RTM_FLOP::SYNCH_DATA) || f->get_pin(PHOPT_RTM_FLOP::SYNCH_CLEAR) ||
                              f->get_pin(PHOPT_RTM_FLOP::SYNCH_LOAD) || f->get_pin(PHOPT_RTM_FLOP::ENABLE);
      const CDB_ATOM_ITERM* data = f->get_pin(PHOPT_RTM_FLOP::DATA);
      const CDB_ATOM_OTERM* src = controlled && data ? data->get_source() : nullptr;
      // A LUT that feeds just this controlled flop is dumped along with it.
      if (src && src->get_my_node()->is_lcell_comb() && src->get_fanout_count() == 1) atoms.insert(src->get_my_node());
    }
  }
  return std::vector<CDB_ATOM_NODE*>(atoms.begin(), atoms.end());
}

template <typename T>
void PHOPT_RTM_STATE<T>::BeginOperation(bool dump, unsigned dump_index) {
  // Must precede SaveCost, because a snapshot refuses a state whose unique flops are not built.
  BuildUniqueFlops();
  if (m_finalized || !m_saved_costs.empty()) PHOPT_INTERNAL_ERROR("!m_finalized && m_saved_costs.empty()");
  SaveCost(nullptr);
  if (!dump) return;
  const std::vector<CDB_ATOM_NODE*> atoms = DumpAtoms();
  if (atoms.empty()) return;
  PHOPT_ASSERT(m_vl == nullptr);
  m_vl = std::make_unique<PHOPT_VERILOG>(atoms, 2, static_cast<int>(dump_index));
  m_vl->write_verilog("orig", "rtm", &phopt_rtm_msg());
}

template <typename T>
void PHOPT_RTM_STATE<T>::UniquifyDriverFlops() {
  PHOPT_ASSERT(!m_uniquified);
  for (auto& [key, flops] : m_rtm_flops) {
    std::vector<PHOPT_RTM_FLOP*> kept;
    for (PHOPT_RTM_FLOP* f : flops)
      if (std::find(kept.begin(), kept.end(), f) == kept.end()) kept.push_back(f);
    flops.swap(kept);
  }
  m_uniquified = true;
}

template <typename T>
bool PHOPT_RTM_STATE<T>::SaveCost(bool* wns_changed) {
  PHOPT_ASSERT(!m_finalized);
  std::shared_ptr<PHOPT_RTM_STATE_COST> cost = MakeCost();
  // Set before the verdict, so the caller learns of a changed cost even when the snapshot is
  // rejected. The baseline leaves the flag untouched.
  if (wns_changed && !m_saved_costs.empty()) *wns_changed = cost->m_wns_cost != m_saved_costs.back()->m_wns_cost;
  // Rejection frees the new marker but does not touch the netlist; the undo waits for the
  // destructor.
  if (!m_saved_costs.empty() && !cost->IsAcceptedAgainst(*m_saved_costs.back())) return false;
  m_saved_costs.push_back(std::move(cost));
  return true;
}

template <typename T>
bool PHOPT_RTM_STATE<T>::IsCostImproved() const {
  PHOPT_ASSERT(!m_saved_costs.empty());
  const PHOPT_RTM_STATE_COST cost(*this, false);
  return cost.IsAcceptedAgainst(*m_saved_costs.back());
}

template <typename T>
void PHOPT_RTM_STATE<T>::Finalize() {
  PHOPT_ASSERT(!m_finalized);
  // The baseline is always the first entry, so success takes at least one accepted snapshot after
  // it.
  m_operation_succeeded = m_saved_costs.size() > 1;
  if (m_operation_succeeded) {
    const PHOPT_RTM_STATE_COST& first = *m_saved_costs.front();
    const PHOPT_RTM_STATE_COST& last = *m_saved_costs.back();
    if (first.m_wns_cost != last.m_wns_cost) {
      m_cost_changed = true;
      m_retime->m_non_crit_accepts = 0;
    } else if (first.m_lut_margin != 0) {
      ++m_retime->m_non_crit_accepts;
    } else {
      m_retime->m_non_crit_accepts = 0;
    }
  }
  m_finalized = true;
}

template <typename T>
void PHOPT_RTM_STATE<T>::AddNewFlop(CDB_ATOM_NODE* ff) {
  // A flop created before the baseline marker would not be undone by returning to it, hence the
  // demand for a saved cost.
  if (m_finalized || m_saved_costs.empty()) PHOPT_INTERNAL_ERROR("!m_finalized && !m_saved_costs.empty()");
  m_new_flops.push_back(ff);
}

template <typename T>
void PHOPT_RTM_STATE<T>::AddReusedFlopInput(CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(!m_finalized);
  m_reused_flop_inputs.push_back(iterm);
}

template <typename T>
const PHOPT_RTM_STATE_COST& PHOPT_RTM_STATE<T>::first_cost() const {
  PHOPT_ASSERT(!m_saved_costs.empty());
  return *m_saved_costs.front();
}

template <typename T>
const std::set<PHOPT_RTM_FLOP*, PHOPT_RTM_FLOP_PTR_ID_CMP>& PHOPT_RTM_STATE<T>::unique_flops() const {
  PHOPT_ASSERT(m_unique_flops_built);
  return m_unique_flops;
}

template <typename T>
bool PHOPT_RTM_STATE<T>::power_up_dont_care() const {
  PHOPT_ASSERT(m_unique_flops_built);
  return m_power_up_dont_care;
}

namespace {
// The c-cycle count of the anchor goes up after a kept forward move; only a LUT anchor has one.
void count_ccycle(CDB_ATOM_NODE* lut, unsigned domain) {
  PHOPT_DESIGN::Get()->update_ccycle_cnt(lut, static_cast<int>(domain), 0, true);
}
void count_ccycle(unsigned, unsigned) {}
}  // namespace

template <typename T>
PHOPT_RTM_STATE<T>::~PHOPT_RTM_STATE() noexcept(false) {
  const CGA_INTERFACE* cga = cga_current_interface();
  if (m_operation_succeeded) {
    PHOPT_ASSERT(!m_operation_succeeded || m_finalized);
    PHOPT_ASSERT(m_unique_flops_built);
    if (m_power_up_dont_care) {
      for (CDB_ATOM_NODE* ff : m_new_flops) cga->set_bool_data(ff, CGA_BOOL_POWER_UP_DONT_CARE, true);
    } else {
      for (CDB_ATOM_NODE* ff : m_reused_flops) cga->set_bool_data(ff, CGA_BOOL_POWER_UP_DONT_CARE, false);
    }
  } else {
    // The move may have been dropped before BeginOperation, so the set is built here if needed to
    // clear the modified mark on its flops.
    BuildUniqueFlops();
    for (PHOPT_RTM_FLOP* f : m_unique_flops) f->m_is_modified = false;
  }
  if (!m_finalized) m_retime->SetFailedMove(m_lut, m_forward);
  if (!m_saved_costs.empty()) {
    // After success this drops whatever followed the last accepted snapshot; otherwise the
    // baseline is the sole entry and the netlist from before the move comes back.
    m_saved_costs.back()->Implement();
    if (m_operation_succeeded) {
      m_retime->SetRetimedLUT(m_lut, m_forward);
    } else if (m_retime->m_cost_check) {
      PHOPT_TDB_API* tdb = state_tdb();
      tdb->update_timing_graph();
      const PHOPT_WNS_MAP now = tdb->get_wns_map();
      // After an undo the timing must match the map the pass holds; a difference means that the
      // netlist was not fully restored.
      if (now.size() != m_retime->m_wns_map.size() || !PHOPT_TDB_API::compare_wns_map(now, m_retime->m_wns_map))
        PHOPT_INTERNAL_ERROR("WNS Cost Mismatch");
    }
  }
  if (m_vl) {
    if (m_operation_succeeded)
      m_vl->write_verilog("retimed", "rtm", &phopt_rtm_msg());
    else
      m_vl->delete_files();
    m_vl.reset();
  }
  if (m_operation_succeeded && m_forward && m_power_up_dont_care && m_domain != 4294967295u)
    count_ccycle(m_lut, m_domain);
  ++m_retime->m_moves_tried;
  if (m_operation_succeeded) {
    ++m_retime->m_moves_succeeded;
    if (m_cost_changed) ++m_retime->m_fmax_moves;
  }
  // Newest snapshot first: markers are freed in the reverse order they were taken.
  while (!m_saved_costs.empty()) m_saved_costs.pop_back();
}

// The member bodies live in this source file, so an anchor type other than these two needs its own
// instantiation here.
template class PHOPT_RTM_STATE<CDB_ATOM_NODE*>;
template class PHOPT_RTM_STATE<unsigned>;
template PHOPT_RTM_STATE_COST::PHOPT_RTM_STATE_COST(const PHOPT_RTM_STATE<CDB_ATOM_NODE*>&, bool);
template PHOPT_RTM_STATE_COST::PHOPT_RTM_STATE_COST(const PHOPT_RTM_STATE<unsigned>&, bool);
