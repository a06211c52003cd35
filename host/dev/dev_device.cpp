/*
 * Bundles a grid with the die information and clock sectors built from it, and holds the one
 * current device of the process. The current device is made on first request and can be replaced
 * or dropped, which destroys the old one, so pointers obtained from it last only until then. The
 * routing-register tests at the end work on any die information passed in.
 */
#include "dev_device.h"

#include <mutex>

#include "cfg.h"
#include "host_test.h"

std::unique_ptr<DEV_DEVICE> DEV_DEVICE::create(int family, int device_enum) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(family, device_enum);
  if (!dev) return nullptr;
  return std::unique_ptr<DEV_DEVICE>(new DEV_DEVICE(std::move(dev)));
}

// The grid has to be the first member: the other two are built from its raw pointer, and it is
// destroyed after them.
DEV_DEVICE::DEV_DEVICE(std::unique_ptr<FITCC_DEVICE> dev)
    : m_fitcc(std::move(dev)),
      m_die(std::make_unique<DYGR_DIE_INFO>(m_fitcc.get())),
      m_clk(std::make_unique<CLK::BLOCK_DB>(m_fitcc.get())) {}

namespace {

// All access to the holder goes through here, so the reset hook is registered, once, before a
// device can exist.
std::unique_ptr<DEV_DEVICE>& current() {
  static std::unique_ptr<DEV_DEVICE> s_current;
  static std::once_flag s_hook;
  std::call_once(s_hook, [] { host_test::add_reset_hook(&DMGR_UTILITY::clear_current_device); });
  return s_current;
}

}  // namespace

DEV_DEVICE* DMGR_UTILITY::get_current_device() {
  std::unique_ptr<DEV_DEVICE>& c = current();
  // A failed creation leaves the holder empty, so the next call reads the settings and tries
  // again.
  if (!c) c = DEV_DEVICE::create(cfg_get_int_value("host_device_family", 25), cfg_get_int_value("host_device", 0));
  return c.get();
}

bool DMGR_UTILITY::set_current_device(int family, int device_enum) {
  // Builds the new device before touching the holder, which keeps the old one in place on failure.
  std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(family, device_enum);
  if (!d) return false;
  current() = std::move(d);
  return true;
}

void DMGR_UTILITY::clear_current_device() { current().reset(); }

bool CUT_DEV_TARV_UTIL::is_rfpar_enabled(const void*, const CDB_ATOM_NETLIST* netlist) {
  return netlist && cfg_is_on("host_rfpar_enabled", false);
}

bool CUT_DEV_TARV_UTIL::is_tarv_gid(const DYGR_DIE_INFO* die, unsigned gid) {
  return die && die->get_route_info()->get_route_element(gid).element == DYGR_ELEMENT_ROUTE_REGISTER;
}

bool CUT_DEV_TARV_UTIL::is_tarv_lab_gid(const DYGR_DIE_INFO* die, unsigned gid) {
  if (!is_tarv_gid(die, gid)) return false;
  // Finds the cell of the routing slot, then asks what its place slot 0 is. Slot 0 is a LUT
  // position in a LAB cell and a block in a DSP or memory cell, so this one test tells them apart.
  DYGR_ROUTE_ELEMENT e = die->get_route_info()->get_route_element(gid);
  return die->get_place_info()->get_place_block(die->get_place_info()->get_global_id(0, e.x, e.y, 0)).element ==
             DYGR_ELEMENT_LUT_POSITION;
}
