/*
 * Hands out one process-wide framework, built on first use, whose flag decides whether callers
 * reach the facade; the netlist itself comes from the fitter environment.
 */
#include "kcu_framework.h"

#include "fitcc_env.h"

CDB_ATOM_NETLIST* CDB_CHIP_DB_ENTRY::get_atom_netlist() const {
  FITCC_ENV* env = FITCC_ENV::get();
  return env ? env->get_atom_netlist() : nullptr;
}

KCU_FRAMEWORK* KCU_FRAMEWORK::get_kcu_instance() {
  static KCU_FRAMEWORK s_instance;
  return &s_instance;
}

KCU_FACADE* KCU_FRAMEWORK::get_facade() { return m_facade_present ? &m_facade : nullptr; }

void KCU_FRAMEWORK::set_facade_present(bool on) { get_kcu_instance()->m_facade_present = on; }
