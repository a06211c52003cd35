/*
 * Chooses, once at construction, where delay estimates come from and how deltas and rise/fall
 * values are handled, based on the strategy, device family and configuration. The early-placement
 * strategy gets an owned table model and nothing else; the others normally borrow the PTI_DEM
 * instance.
 */
#include "phopt_anno.h"

#include "cfg.h"
#include "phopt_assert.h"
#include "phopt_host_info.h"
#include "pti_dem.h"

bool PHOPT_ANNO::s_unplaced_at_origin = false;

PHOPT_ANNO::PHOPT_ANNO(CMP_FACADE* cmp, TDB_NETLIST* netlist, PHOPT_STRATEGY_TYPE strategy)
    : m_tdb_netlist(netlist) {
  m_use_curr_anno = cfg_is_on("phopt_use_current_anno", true);
  m_show_anno = cfg_is_on("phopt_show_anno", false);
  m_family = phopt_host_family();
  const bool osl_family = m_family == 45 || m_family == 25;

  if (strategy == PHOPT_STRATEGY_POST_QUENCH) {
    m_preserve_tarv = osl_family;
    m_anno_4_delays = cfg_is_on("phopt_anno_4_delays", m_family != 47);
  } else if (strategy == PHOPT_STRATEGY_POST_APL_BLE && osl_family) {
    m_preserve_tarv = cfg_is_on("phopt_anno_pre_apl_preserve_tarv", false);
  } else if (strategy == PHOPT_STRATEGY_PRE_APL_BLE) {
    m_tambre = true;
    m_use_curr_anno = false;
    init_tambre_timing_model();
    // Returning here leaves m_pti_dem null, so estimates under this strategy must take the
    // m_tambre branch of get_ic_delay.
    return;
  }

  if (cfg_is_on("phopt_pti_dem", true)) {
    m_pti_dem = PTI_DEM::get_instance(cmp, 0);
    PHOPT_ASSERT(m_pti_dem);
    // This overrides the configured value: with the model on, deltas are kept only in a place
    // fix-up recompile.
    m_use_curr_anno = false;
    if (phopt_host_is_recompile_place_fixup()) {
      m_max_intra_lab = cfg_get_int_value("phopt_max_intra_lab", 800);
      m_anno_use_min_delta = cfg_is_on("phopt_anno_use_min_delta", true);
      m_anno_4_delays = false;
      m_use_curr_anno = true;
      m_anno_rf = true;
    }
  }
}

PHOPT_ANNO::~PHOPT_ANNO() { delete m_timing_model; }

void PHOPT_ANNO::init_tambre_timing_model() {
  m_tambre_lut_input = cfg_get_int_value("phopt_tambre_lut_input", -1);
  // A second table would overwrite the only pointer the destructor deletes.
  PHOPT_ASSERT(!m_timing_model);
  m_timing_model = new CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>();
  m_timing_model->init(m_family, phopt_host_device_enum(), false, false, false);
}
