#include "fitcc_env.h"

#include "fitcc_atom_mod_drc.h"
#include "fitcc_design.h"
#include "host_test.h"

namespace {
std::unique_ptr<FITCC_ENV>& env_slot() {
  static std::unique_ptr<FITCC_ENV> s_env;
  return s_env;
}
}  // namespace

FITCC_ENV* FITCC_ENV::get() {
  auto& slot = env_slot();
  if (!slot) {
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
  m_amu->set_netlist(nullptr);
}

void FITCC_ENV::set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> netlist) {
  m_netlist.reset();  // the utility forgets it as it goes
  m_netlist = netlist ? std::move(netlist) : std::make_unique<CDB_ATOM_NETLIST>();
  m_amu->set_netlist(m_netlist.get());
  m_design = std::make_unique<FITCC_DESIGN>();
}

void FITCC_ENV::enable_boundary_port_manager(bool on) {
  if (on && !m_bpm) m_bpm = std::make_unique<FITCC_BOUNDARY_PORT_MANAGER>();
  if (!on) m_bpm.reset();
}
