/*
 * Keeps one fitter environment for the process and holds its netlist, atom-modification utility
 * and design in step. get() builds the environment on demand and reset() drops it. Installing a
 * netlist rebinds the utility and starts an empty design. Both timing runs adjust the default
 * U2B2_DIRECTOR arguments and return what its work() reports.
 */
#include "fitcc_env.h"

#include "fitcc_atom_mod_drc.h"
#include "fitcc_design.h"
#include "host_test.h"
#include "kcu_chip_entry.h"
#include "rdb_report.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "u2b2_director.h"

namespace {
std::unique_ptr<FITCC_ENV>& env_slot() {
  static std::unique_ptr<FITCC_ENV> s_env;
  return s_env;
}
}  // namespace

FITCC_ENV* FITCC_ENV::get() {
  auto& slot = env_slot();
  if (!slot) {
    // Kept apart from the slot, so that a get() after a reset() builds a new environment without
    // adding the hook a second time.
    static bool s_hooked = false;
    if (!s_hooked) {
      s_hooked = true;
      host_test::add_reset_hook(&FITCC_ENV::reset);
    }
    slot.reset(new FITCC_ENV());
  }
  return slot.get();
}

void FITCC_ENV::reset() { env_slot().reset(); }

FITCC_ENV::FITCC_ENV()
    : m_netlist(std::make_unique<CDB_ATOM_NETLIST>()),
      m_amu(std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get())),
      m_design(std::make_unique<FITCC_DESIGN>()),
      m_dup_util(std::make_unique<FITCC_ATOM_DUP_UTIL>()) {}

FITCC_ENV::~FITCC_ENV() {
  // The netlist goes first so that its atoms' deletion still reaches the utility's observers.
  m_netlist.reset();
  // m_amu is destroyed after this body, so it must not keep a pointer to the deleted netlist.
  m_amu->set_netlist(nullptr);
}

FITCC_CMP* FITCC_ENV::get_cmp() {
  if (!m_cmp) m_cmp = std::make_unique<FITCC_CMP>();
  return m_cmp.get();
}

FITCC_CMP::FITCC_CMP() : m_report(std::make_unique<RDB_REPORT>("Fitter")) {}
FITCC_CMP::~FITCC_CMP() = default;

void FITCC_ENV::set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> netlist) {
  m_netlist.reset();  // the utility forgets it as it goes
  m_netlist = netlist ? std::move(netlist) : std::make_unique<CDB_ATOM_NETLIST>();
  m_amu->set_netlist(m_netlist.get());
  // Constraints are kept by atom id; a kept design would apply the old ones to new atoms with the
  // same ids.
  m_design = std::make_unique<FITCC_DESIGN>();
}

void FITCC_ENV::enable_boundary_port_manager(bool on) {
  // Enabling twice keeps the existing manager and its ids; disabling deletes both.
  if (on && !m_bpm) m_bpm = std::make_unique<FITCC_BOUNDARY_PORT_MANAGER>();
  if (!on) m_bpm.reset();
}

bool FITCC_ENV::run_u2b2(TDC_ATOM_NETLIST_TAINT_MANAGER* taint) {
  if (!taint) return false;
  U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
  args.m_rerun_for_atoms = true;
  args.m_atom_ids = taint->get_tainted_atom_ids();
  return U2B2_DIRECTOR().work(kcu_get_chip_entry(nullptr), args);
}

bool FITCC_ENV::run_u2b2_postplace_incremental(const std::set<unsigned>& location_ids,
                                               const std::set<unsigned>& deleted_ids) {
  U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
  args.m_postplace_incremental = true;
  args.m_location_ids = location_ids;
  args.m_deleted_ids = deleted_ids;
  return U2B2_DIRECTOR().work(kcu_get_chip_entry(nullptr), args);
}
