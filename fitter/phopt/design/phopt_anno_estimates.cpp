// Interconnect delay estimates: the table model, the fixed-delay table, then the host's
// delay-estimation model fed through PHOPT_DEM_CALLBACKS.
#include <algorithm>
#include <climits>
#include <cmath>

#include "cdb_atom_node.h"
#include "cfg.h"
#include "lblk_lab.h"
#include "fmain_placer_facade.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_tdb_api.h"
#include "pti_dem_misc.h"
#include "tdb_types.h"

namespace {
constexpr int PORT_LUT_OUT = 9;
constexpr int PORT_FF_DATA = 20;
constexpr int PORT_SDATA = 32;

bool comb_or_ff(const CDB_ATOM_NODE* a) { return a->is_lcell_comb() || a->is_ff(); }

// Converts seconds to whole picoseconds, rounding to nearest: 3.5e-10 gives 350.
int ps(float seconds) { return static_cast<int>(std::lround(seconds * 1e12f)); }
}  // namespace

// After placement, the ALE that holds the load knows which register inputs its own LUT feeds
// directly, and whether a register data input that is not one of them would have to come in
// through the synchronous-data port.
void PHOPT_ANNO::ask_ale_view(const PHOPT_DELAY_HINT& hint, const CDB_ATOM_NODE* src, const CDB_ATOM_NODE* dst,
                              PHOPT_DEM_CALLBACKS& cb) const {
  // On this and the other early returns, cb keeps what the caller put in it.
  if (hint.dst_lab < 0 || hint.dst_ale < 0 || hint.src_ale < 0 || hint.src_lab < 0) return;
  CDB_ATOM_ITERM* iterm = hint.iterm;
  const bool ff_data = m_family == 47 && dst->is_ff() && iterm->get_any_usage_as() == PORT_FF_DATA;
  const bool lut_ff = (dst->is_ff() && src->is_lcell_comb()) || (dst->is_lcell_comb() && src->is_ff());
  const bool same_ale = hint.src_lab == hint.dst_lab && hint.src_ale == hint.dst_ale;
  if (!ff_data && !(lut_ff && same_ale)) return;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_LABMGR_INTERFACE* mgr = design ? design->get_lab_mgr() : nullptr;
  if (!mgr) return;
  // The refresh has to come before the lookup, so that the ALE is not read from a stale view.
  if (mgr->views_need_refresh()) mgr->refresh_views();
  const LBLK_ALE* ale = mgr->get_ale_view(hint.dst_lab, hint.dst_ale);
  if (!ale || !ale->is_legal()) return;
  const std::vector<CDB_ATOM_ITERM*>& dedicated = ale->get_dedicated_connections();
  // From here the view's answer replaces the caller's register-packing answer, even when it is
  // false.
  cb.m_dedicated = std::find(dedicated.begin(), dedicated.end(), iterm) != dedicated.end();
  if (cb.m_dedicated || !ff_data) return;
  if (!ale->can_ff_use_wirelut(iterm)) {
    cb.m_iport = static_cast<DB_INPUT_PORT_TYPE>(PORT_SDATA);
    return;
  }
  // A synchronous-data input that already has a driver is taken, so the data input keeps its saved
  // pin.
  const CDB_ATOM_ITERM* sdata = dst->get_input_term_by_type(PORT_SDATA);
  if (sdata && sdata->get_source(CDB_TRAVERSE::HIERARCHICAL)) return;
  if (cfg_is_on("route_prefer_sdata_promotion", false) ||
      (design->get_other_lut(dst) && !design->get_partner_ff(dst)))
    cb.m_iport = static_cast<DB_INPUT_PORT_TYPE>(PORT_SDATA);
}

// Tries the sources in order: zero for an undriven input, the table model, the fixed-delay table,
// then the estimation model. The return value is a single delay, while out holds the four delays
// in the form the current mode needs. No delta is added here; callers do that.
int PHOPT_ANNO::get_ic_delay(const PHOPT_DELAY_HINT& delay_hint, PHOPT_TDB_4_DELAY& out) const {
  PHOPT_ASSERT(delay_hint.iterm);
  CDB_ATOM_ITERM* iterm = delay_hint.iterm;
  CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
  if (!driver) {
    out = PHOPT_TDB_4_DELAY();
    return 0;
  }
  // This must precede the coordinate assertion, because locate() succeeds in this mode without
  // filling in any coordinates.
  if (m_tambre) {
    const int d = get_tambre_delay(iterm);
    out = PHOPT_TDB_4_DELAY{d, d, d, d};
    return d;
  }
  int x1 = delay_hint.x1, y1 = delay_hint.y1, x2 = delay_hint.x2, y2 = delay_hint.y2;
  if (unplaced_at_origin()) {
    for (int* c : {&x1, &y1, &x2, &y2})
      if (*c == -1) *c = 0;
  }
  PHOPT_ASSERT(x1 != -1 && y1 != -1 && x2 != -1 && y2 != -1);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // A known LAB overrides the hint's coordinates. It does so after the assertion, so a hint needs
  // coordinates even when it names both LABs.
  if (design && delay_hint.src_lab != -1) design->get_lab_location(delay_hint.src_lab, &x1, &y1);
  if (design && delay_hint.dst_lab != -1) design->get_lab_location(delay_hint.dst_lab, &x2, &y2);
  if (!m_fdi.empty()) {
    // The match is exact and directional: an entry for (1,2) to (3,4) does not answer (3,4) to
    // (1,2).
    auto it = m_fdi.find(FDI_KEY(x1, y1, x2, y2));
    if (it != m_fdi.end()) {
      const int v = it->second;
      out = PHOPT_TDB_4_DELAY{v, v, v, v};
      return v;
    }
  }
  // Without the model every connection must be in the fixed-delay table: a missing one is a broken
  // invariant, never a call through a null model.
  PHOPT_ASSERT(m_pti_dem);

  PHOPT_DEM_CALLBACKS cb;
  cb.m_x1 = static_cast<short>(x1), cb.m_x2 = static_cast<short>(x2);
  cb.m_y1 = static_cast<short>(y1), cb.m_y2 = static_cast<short>(y2);
  CDB_ATOM_NODE* src = driver->get_my_node();
  CDB_ATOM_NODE* dst = iterm->get_my_node();
  const int strategy = design ? static_cast<int>(design->get_strategy()) : 0;
  if (strategy != PHOPT_STRATEGY_POST_QUENCH) {
    cb.m_iport = static_cast<DB_INPUT_PORT_TYPE>(PTI_DEM_MISC::get_rotated_lut_input(iterm, m_family));
    // Before quench there is no ALE view to ask, so a LUT output driving a register data input
    // counts as dedicated when both atoms share an early-placement location.
    if (strategy == PHOPT_STRATEGY_POST_APL_BLE && src->get_eplace_x() == dst->get_eplace_x() &&
        src->get_eplace_y() == dst->get_eplace_y() && driver->get_any_usage_as() == PORT_LUT_OUT)
      cb.m_dedicated = iterm->get_any_usage_as() == PORT_FF_DATA;
    cb.m_same_cluster = comb_or_ff(src) && comb_or_ff(dst) ? -1 : 0;
  } else {
    cb.m_iport = static_cast<DB_INPUT_PORT_TYPE>(PTI_DEM_MISC::get_saved_pin_rotation(iterm));
    cb.m_dedicated = !delay_hint.skip_regpack && PHOPT_TDB_API::is_regpack_connection(iterm, true);
    // This runs after the two assignments above because it may override the pin and the dedicated
    // flag they set.
    ask_ale_view(delay_hint, src, dst, cb);
    cb.m_same_cluster = -1;
  }
  PTI_DEM_RESULT r;
  // On failure the result is reset, so nothing half-written reaches the conversions below.
  if (!m_pti_dem->get_connection_delay(&r, iterm, cb)) r = PTI_DEM_RESULT();
  // The mean of the two maximum delays, in picoseconds: rise 100 and fall 140 give 120.
  const int result = static_cast<int>(std::lround((r.max_rise + r.max_fall) * 0.5f * 1e12f));
  // The rise/fall mode is tested first and copies each maximum into its minimum. The last branch
  // makes all four equal, which annotate_edge asserts when neither mode is on.
  if (m_anno_rf) {
    out.max_rise = out.min_rise = ps(r.max_rise);
    out.max_fall = out.min_fall = ps(r.max_fall);
  } else if (m_anno_4_delays) {
    // The initialiser order is max rise, min rise, max fall, min fall, which differs from the
    // parameter order of annotate_edge.
    out = PHOPT_TDB_4_DELAY{ps(r.max_rise), ps(r.min_rise), ps(r.max_fall), ps(r.min_fall)};
  } else {
    out = PHOPT_TDB_4_DELAY{result, result, result, result};
  }
  return result;
}

// Either pointer may be null when the caller needs only one value. The delays come back without
// the node's delta.
void PHOPT_ANNO::get_fdi_delay(const PHOPT_DELAY_HINT& hint, int* max_rise, int* max_fall) const {
  PHOPT_TDB_4_DELAY q;
  get_ic_delay(hint, q);
  if (max_rise) *max_rise = q.max_rise;
  if (max_fall) *max_fall = q.max_fall;
}

// The sum is taken in 64 bits, so four large delays cannot overflow before the halving.
int PHOPT_ANNO::get_fdi_delay2(const PHOPT_DELAY_HINT& hint, TDB_NODE* node) const {
  PHOPT_TDB_4_DELAY q;
  const int d = get_ic_delay(hint, q);
  // This test must come before get_edge_delta, which asserts that current annotation is on.
  if (!node || !m_use_curr_anno) return d;
  PHOPT_TDB_4_DELAY delta;
  get_edge_delta(node, delta);
  // Averages the corrected maxima: rise 100 and fall 140 with deltas of 10 each sum to 260, giving
  // 130. The clamp then keeps INT_MIN and INT_MAX out of the result, as add_held does for
  // annotated delays.
  const long long sum = static_cast<long long>(q.max_rise) + delta.max_rise + q.max_fall + delta.max_fall;
  return static_cast<int>(std::clamp<long long>(sum / 2, -INT_MAX, INT_MAX - 1));
}

void PHOPT_ANNO::set_fdi(int x1, int y1, int x2, int y2, int delay) { m_fdi.emplace(FDI_KEY(x1, y1, x2, y2), delay); }

// A fixed-delay entry from (0,0) to (0,0) takes precedence over the placer's figure, which is
// converted from seconds. With neither available the delay is 0.
int PHOPT_ANNO::get_intra_lab_delay() const {
  auto it = m_fdi.find(FDI_KEY(0, 0, 0, 0));
  if (it != m_fdi.end()) return it->second;
  const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
  return facade ? static_cast<int>(std::lround(facade->get_intra_lab_delay() * 1e12)) : 0;
}

// Looks the delay up by atom type and port usage at both ends, so distance plays no part. A
// missing terminal, atom, driver or model gives 0.
int PHOPT_ANNO::get_tambre_delay(CDB_ATOM_ITERM* iterm) const {
  if (!iterm || !iterm->get_my_node() || !m_timing_model) return 0;
  const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
  if (!src || !src->get_my_node()) return 0;
  const CDB_ATOM_NODE* load = iterm->get_my_node();
  CSU_IC_KEY key{static_cast<int>(src->get_my_node()->get_type()), static_cast<int>(src->get_any_usage_as()),
                 static_cast<int>(load->get_type()), static_cast<int>(iterm->get_any_usage_as())};
  // A non-negative setting charges every LUT input in this usage range as one chosen input, so the
  // estimate no longer depends on the pin. With a setting of 3, usage 14 is looked up as 15; with
  // -1 it stays 14.
  if (m_tambre_lut_input >= 0 && load->is_lcell_comb() && key.load_usage >= 12 && key.load_usage <= 17)
    key.load_usage = 12 + m_tambre_lut_input;
  return m_timing_model->get_ic_delay(key);
}
