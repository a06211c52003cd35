/*
 * Keeps one manager for the process and a static applied flag that outlives it: remove_racad has
 * to run before Delete, since without a manager it returns early and the flag would still be set
 * for the next one.
 */
#include "phopt_racad_mgr.h"

#include "cfg.h"

namespace {
PHOPT_RACAD_MGR* s_phopt_racad_mgr_instance = nullptr;
}

bool PHOPT_RACAD_MGR::s_racad_is_enabled = false;

void PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_TYPE type) {
  if (!s_phopt_racad_mgr_instance) s_phopt_racad_mgr_instance = new PHOPT_RACAD_MGR(type);
}

PHOPT_RACAD_MGR* PHOPT_RACAD_MGR::Get() { return s_phopt_racad_mgr_instance; }

void PHOPT_RACAD_MGR::Delete() {
  PHOPT_RACAD_MGR* mgr = s_phopt_racad_mgr_instance;
  // Cleared before the delete, so Get returns null while the destructor runs; a second Delete does
  // nothing.
  s_phopt_racad_mgr_instance = nullptr;
  delete mgr;
}

void PHOPT_RACAD_MGR::apply_racad(bool) {
  if (!s_phopt_racad_mgr_instance || s_racad_is_enabled) return;
  s_racad_is_enabled = true;
}

void PHOPT_RACAD_MGR::remove_racad() {
  if (!s_phopt_racad_mgr_instance || !s_racad_is_enabled) return;
  s_racad_is_enabled = false;
}

PHOPT_RACAD_MGR::PHOPT_RACAD_MGR(PHOPT_STRATEGY_TYPE type)
    : m_type(type),
      m_racad_available(false),
      m_disengage_incremental(cfg_is_on("phopt_racad_disengage_incremental", false)),
      m_debug(cfg_is_on("phopt_racad_debug", false)) {}

PHOPT_RACAD_MGR::~PHOPT_RACAD_MGR() = default;
