// One device of a family with everything the host knows about it: the grid, the die information
// (global ids, place and route information) and the clock sectors. The current device is a process
// singleton created on first use for the family of setting "host_device_family" (default 25) and
// the device of setting "host_device" (a device number of that family; 0, the default: the
// family's default device).
#pragma once

#include <memory>

#include "clk_block_db.h"
#include "dygr_die_info.h"
#include "fitcc_device.h"

class DEV_DEVICE {
 public:
  // Null (and a recorded host error) for an unknown family or device (0: the family's default).
  static std::unique_ptr<DEV_DEVICE> create(int family, int device_enum = 0);

  int get_family() const { return m_fitcc->get_family(); }
  int get_device_enum() const { return m_fitcc->get_family_info().device_enum; }
  FITCC_DEVICE* get_fitcc_device() const { return m_fitcc.get(); }
  DYGR_DIE_INFO* get_die_info() const { return m_die.get(); }
  CLK::BLOCK_DB* get_clock_block_db() const { return m_clk.get(); }

 private:
  explicit DEV_DEVICE(std::unique_ptr<FITCC_DEVICE> dev);
  std::unique_ptr<FITCC_DEVICE> m_fitcc;
  std::unique_ptr<DYGR_DIE_INFO> m_die;
  std::unique_ptr<CLK::BLOCK_DB> m_clk;
};

class DMGR_UTILITY {
 public:
  // The current device; null when the settings name an unknown family or device.
  static DEV_DEVICE* get_current_device();
  // Makes a device of the family current (0: its default device); false (current device
  // unchanged) for an unknown family or device.
  static bool set_current_device(int family, int device_enum = 0);
  // Forgets the current device (the next get creates it again from the setting).
  static void clear_current_device();
};

class CDB_ATOM_NETLIST;

// Routing-register (tarv) tests on global ids.
class CUT_DEV_TARV_UTIL {
 public:
  // Routing registers inside LABs (rfpar) are in use when setting "host_rfpar_enabled" is on
  // (default off) and there is a netlist; the compiler facade is not needed on this host.
  static bool is_rfpar_enabled(const void* cmp, const CDB_ATOM_NETLIST* netlist);
  // A routing gid naming a routing-register slot.
  static bool is_tarv_gid(const DYGR_DIE_INFO* die, unsigned gid);
  // A routing-register slot on the wires of a LAB cell.
  static bool is_tarv_lab_gid(const DYGR_DIE_INFO* die, unsigned gid);
};
