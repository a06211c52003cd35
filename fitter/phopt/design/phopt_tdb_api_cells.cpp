// Cell delays of the device's delay model and the annotation pass-throughs of the timing facade.
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "fdi_timing_model.h"
#include "fmain_placer_facade.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_tdb_api.h"
#include "phopt_tdb_cell_delay.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"

namespace {
constexpr float PS_PER_SECOND = 999999995904.0f;  // 1e12 in single precision

// The cast truncates toward zero, so 1.9 ps becomes 1 and anything under a full picosecond becomes
// 0.
int to_ps(float seconds) { return static_cast<int>(seconds * PS_PER_SECOND); }
}  // namespace

// After routing the loaded cell-delay model answers, before it the placement facade; a source that
// is missing or has no such delay leaves all eight delays 0.
void PHOPT_TDB_API::get_fdi_cell_delay(int type, int subtype, PHOPT_TDB_CELL_DELAY& out, bool swap) const {
  float v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool found = false;
  if (m_post_route) {
    // The model gives its maximum group first: the groups change places.
    float m[8];
    // The null test comes first, so a missing model leaves found false without a call, and m is
    // read only after a successful one.
    found = m_fdi_timing_model && m_fdi_timing_model->get_cell_delays(type, subtype, m);
    // Afterwards v holds the minimum group in 0 to 3 and the maximum group in 4 to 7.
    // annotate_cell_edge depends on that layout when it writes entries 4 to 7 as TDB_MAX.
    if (found)
      for (int i = 0; i < 4; ++i) v[i] = m[4 + i], v[4 + i] = m[i];
  } else {
    const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
    found = facade && facade->get_cell_delays(type, subtype, v);
  }
  // The facade is handed v itself, so values written before a failed lookup would otherwise stay
  // in the result.
  if (!found)
    for (float& x : v) x = 0;
  // Each group of four is converted and reordered on its own, so minimum and maximum values never
  // mix. A group of 10, 20, 30, 40 ps comes out as 10, 30, 20, 40, and with swap as the reverse,
  // 40, 20, 30, 10.
  for (int g = 0; g < 2; ++g) {
    const int a = to_ps(v[4 * g]), b = to_ps(v[4 * g + 1]), c = to_ps(v[4 * g + 2]), d = to_ps(v[4 * g + 3]);
    int* f = out.delays + 4 * g;
    if (swap)
      f[0] = d, f[1] = b, f[2] = c, f[3] = a;
    else
      f[0] = a, f[1] = c, f[2] = b, f[3] = d;
  }
}

// Filled on the first call and returned by reference. A list that already has entries is returned
// as it stands, so a later change of m_post_route does not show up here unless the member is
// emptied first.
const std::vector<int>& PHOPT_TDB_API::get_comb_max_delays() {
  if (!m_comb_max_delays.empty()) return m_comb_max_delays;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const int inputs = design ? design->get_lut_max_data_ports() : 6;
  for (int i = 0; i < inputs; ++i) {
    PHOPT_TDB_CELL_DELAY d;
    // The input index serves as the delay type, with subtype 1, so entry i of the list belongs to
    // data input i.
    get_fdi_cell_delay(i, 1, d, false);
    // The maximum runs over both groups, starting from a real entry instead of an assumed floor.
    // If no delay was found, all eight are 0 and the entry is 0.
    int m = d.delays[0];
    for (int v : d.delays) m = std::max(m, v);
    m_comb_max_delays.push_back(m);
  }
  return m_comb_max_delays;
}

// Expects the layout get_fdi_cell_delay produces: index i of the transition list goes with
// delays[i] for the minimum and delays[4 + i] for the maximum. Changing the order in one place
// means changing it in the other.
void PHOPT_TDB_API::annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) {
  const TDB_DELAY_EDGE transitions[4] = {TDB_DELAY_EDGE_RISE, TDB_DELAY_EDGE_RISE_ALT, TDB_DELAY_EDGE_FALL,
                                         TDB_DELAY_EDGE_FALL_ALT};
  for (int i = 0; i < 4; ++i) {
    edge->set_delay(transitions[i], TDB_MAX, delay.delays[4 + i]);
    edge->set_delay(transitions[i], TDB_MIN, delay.delays[i]);
  }
  // The timer is notified once, after all eight values are on the edge, so it has no reason to
  // work from a half-written set.
  m_tdc_incr->edge_dst_node_changed(edge);
}

// Without an annotator the annotation calls do nothing, so callers need no test of their own.
void PHOPT_TDB_API::annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm, bool no_notify) {
  if (m_anno) m_anno->annotate_input_edge_delays(atom, iterm, no_notify);
}

void PHOPT_TDB_API::annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                                const std::vector<CDB_ATOM_ITERM*>* loads) {
  if (m_anno) m_anno->annotate_output_edge_delays(atom, oterm, loads);
}

void PHOPT_TDB_API::annotate_edge_delays(CDB_ATOM_NODE* atom) {
  if (m_anno) m_anno->annotate_edge_delays(atom);
}

// A result of 0 can also mean that there is no annotator.
int PHOPT_TDB_API::get_intra_lab_delay() const { return m_anno ? m_anno->get_intra_lab_delay() : 0; }
int PHOPT_TDB_API::get_max_intra_lab_delay() const { return m_anno ? m_anno->get_max_intra_lab_delay() : 0; }

// Deltas count only while the annotator reports use_curr_anno; otherwise the write is dropped and
// get_annotation_delta answers 0. The unnamed flag has no effect.
void PHOPT_TDB_API::set_annotation_delta(TDB_NODE* node, int rise, int fall, bool) {
  if (m_anno && m_anno->use_curr_anno()) m_anno->set_annotation_delta(node, rise, fall);
}

void PHOPT_TDB_API::set_annotation_delta(TDB_NODE* node, int v, bool) {
  if (m_anno && m_anno->use_curr_anno()) m_anno->set_annotation_delta(node, v);
}

int PHOPT_TDB_API::get_annotation_delta(TDB_NODE* node, bool) const {
  return m_anno && m_anno->use_curr_anno() ? m_anno->get_annotation_delta(node) : 0;
}

// Unlike the pass-throughs above, the interconnect queries require an annotator. The four-way
// result q is scratch here and only the returned delay is used.
int PHOPT_TDB_API::get_fdi_delay(const PHOPT_DELAY_HINT& hint) const {
  PHOPT_ASSERT(m_anno);
  PHOPT_TDB_4_DELAY q;
  return m_anno->get_ic_delay(hint, q);
}

void PHOPT_TDB_API::get_fdi_delay_rf(const PHOPT_DELAY_HINT& hint, int& rise, int& fall) const {
  PHOPT_ASSERT(m_anno);
  PHOPT_TDB_4_DELAY q;
  m_anno->get_ic_delay(hint, q);
  // Only the two maximum values of the four-way result are handed out; the single delay that
  // get_ic_delay returns is ignored.
  rise = q.max_rise;
  fall = q.max_fall;
}

int PHOPT_TDB_API::get_fdi_delay2(const PHOPT_DELAY_HINT& hint, TDB_NODE* node) const {
  PHOPT_ASSERT(m_anno);
  return m_anno->get_fdi_delay2(hint, node);
}

void PHOPT_TDB_API::set_fdi(int x1, int y1, int x2, int y2, int delay) {
  if (m_anno) m_anno->set_fdi(x1, y1, x2, y2, delay);
}

// Re-annotates the inputs of one ALE, given as LAB and ALE index, and only in the post-quench
// strategy. A negative index or a missing manager or annotator makes it a no-op.
void PHOPT_TDB_API::update_ale_delays(const std::pair<int, int>& lab_ale) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || design->get_strategy() != PHOPT_STRATEGY_POST_QUENCH || lab_ale.first < 0 || lab_ale.second < 0) return;
  PHOPT_LABMGR_INTERFACE* mgr = design->get_lab_mgr();
  if (!mgr || !m_anno) return;
  std::vector<CDB_ATOM_NODE*> slots;
  mgr->get_lab_slots(lab_ale.first, &slots);
  const int k = mgr->frag_per_ale();
  // ALE n owns the k consecutive slots from n * k: with k = 4, ALE 3 covers slots 12 to 15. The
  // size test stops the walk when the LAB returns a shorter list.
  for (int s = lab_ale.second * k; s < lab_ale.second * k + k && s < static_cast<int>(slots.size()); ++s) {
    CDB_ATOM_NODE* a = slots[s];
    if (!a) continue;
    for (CDB_ATOM_ITERM* t : a->iterms()) {
      const CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
      const CDB_ATOM_NODE* s_atom = src ? src->get_my_node() : nullptr;
      if (!s_atom) continue;
      const bool ff_data = a->is_ff() && t->get_any_usage_as() == DB_FF_DATA;
      // Chosen are the data inputs of a flip-flop whatever drives them, its other inputs when a
      // combinational cell drives them, and combinational inputs driven by a flip-flop. A
      // connection between two combinational cells keeps its delay. The final true is the
      // no_notify flag.
      if (ff_data || (a->is_ff() && s_atom->is_lcell_comb()) || (a->is_lcell_comb() && s_atom->is_ff()))
        m_anno->annotate_input_edge_delays(a, t, true);
    }
  }
}
