// What the target device offers memory inference: registers, small, medium and large memory blocks
// and LUMTAB blocks, each lowered by a companion (migration) device when the design must fit one
// too, and by the user's per-instance limits on the hierarchy. Also the tests of whether the device
// may be used for the resource-aware choice at all, and two per-instance switches.
#pragma once

#include "cdb_sgate_hierarchy.h"
#include "cmp_facade.h"
#include "rtl_family_info.h"
#include "sutil_device.h"

// Per-instance options read here.
enum : int {
  OPT_RAM_OPTION_SMALL_RAM_LIMIT = 517,
  OPT_RAM_OPTION_MEDIUM_RAM_LIMIT = 518,
  OPT_RAM_OPTION_LARGE_RAM_LIMIT = 519,
  OPT_RAM_OPTION_TIMING_DRIVEN_SYNTHESIS = 524,
  OPT_RAM_OPTION_RESOURCE_AWARE = 570,
  OPT_RAM_OPTION_LAB_LIMIT = 571,
};

class OPT_RAM_RESOURCE_CONSTRAINTS {
 public:
  OPT_RAM_RESOURCE_CONSTRAINTS(SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info, CMP_FACADE* facade,
                               CDB_SGATE_HIERARCHY* hierarchy);
  ~OPT_RAM_RESOURCE_CONSTRAINTS();
  OPT_RAM_RESOURCE_CONSTRAINTS(const OPT_RAM_RESOURCE_CONSTRAINTS&) = delete;
  OPT_RAM_RESOURCE_CONSTRAINTS& operator=(const OPT_RAM_RESOURCE_CONSTRAINTS&) = delete;

  // Takes the first companion family with migration enabled and asks the host for its device.
  void set_companion_device_if_any();
  SUTIL_DEVICE* get_companion_device() const { return m_companion_device; }
  DEV_FAMILY_ENUM get_companion_family() const { return m_companion_family; }

  // Registers, memory blocks and LUMTAB blocks available to inference (companion and user limits
  // applied).
  int get_device_regs() const;
  int get_device_small_rams() const;
  int get_device_medium_rams() const;
  int get_device_large_rams() const;
  int get_device_lumtabs_stable() const;
  // The user's integer option on the hierarchy's instance, or -1 when it is not set.
  int get_user_restrictions_if_any(int option) const;

  // Single counts on a device (the own device when null); -1 when the host has no count.
  int get_device_les(SUTIL_DEVICE* device = nullptr) const { return count(device, DEV_ELEMENT_LES); }
  int get_device_le_combs() const { return count(nullptr, DEV_ELEMENT_LE_COMBS); }
  int get_device_le_ffs(SUTIL_DEVICE* device = nullptr) const { return count(device, DEV_ELEMENT_LE_FFS); }
  int get_device_ffs() const { return count(nullptr, DEV_ELEMENT_FFS); }
  int get_device_small_rams(SUTIL_DEVICE* device) const { return count(device, DEV_ELEMENT_SMALL_RAM_BLOCKS); }
  int get_device_medium_rams(SUTIL_DEVICE* device) const { return count(device, DEV_ELEMENT_MEDIUM_RAM_BLOCKS); }
  int get_device_large_rams(SUTIL_DEVICE* device) const { return count(device, DEV_ELEMENT_LARGE_RAM_BLOCKS); }
  int get_device_lutrams(SUTIL_DEVICE* device = nullptr) const { return count(device, DEV_ELEMENT_LUTRAM_CELLS); }
  int get_device_lumtabs(SUTIL_DEVICE* device = nullptr) const { return count(device, DEV_ELEMENT_LUMTAB_BLOCKS); }
  int get_device_ffs(SUTIL_DEVICE* device, DEV_FAMILY_ENUM family) const;
  int get_device_lumtabs_stable(SUTIL_DEVICE* device, DEV_FAMILY_ENUM family) const;

  static int nlabs_to_ndffs(DEV_FAMILY_ENUM family, int labs);
  static int nlabs_to_nlumtabs(DEV_FAMILY_ENUM family, int labs);
  static bool is_stampel_family(DEV_FAMILY_ENUM family) { return family >= 34 && family <= 36; }
  int nlabs_to_ndffs(int labs) const { return nlabs_to_ndffs(m_family, labs); }
  int nlabs_to_nlumtabs(int labs) const { return nlabs_to_nlumtabs(m_family, labs); }

  // Nine debug lines: the plain device counts, then the limited block, LUMTAB and register counts.
  void dump_constraints() const;

 private:
  int count(SUTIL_DEVICE* device, DEV_ELEMENT_ENUM element) const;
  // The count on the own device, the smaller with the companion's, then with what the user's limit
  // option allows (when it is set).
  template <typename ON_DEVICE, typename FROM_LIMIT>
  int limited(ON_DEVICE on_device, int limit_option, FROM_LIMIT from_limit) const;
  int limited_blocks(DEV_ELEMENT_ENUM element, int limit_option) const;

  SUTIL_DEVICE* m_device;
  SUTIL_DEVICE* m_companion_device = nullptr;
  RTL_FAMILY_INFO* m_family_info;
  CMP_FACADE* m_facade;
  CDB_SGATE_HIERARCHY* m_hierarchy;
  DEV_FAMILY_ENUM m_family;
  DEV_FAMILY_ENUM m_companion_family;
};

// Large and medium blocks with all limits; small = LUMTAB blocks, or the device's small memory
// blocks (setting small_is_block_ram) when it has no LUMTAB blocks but small blocks.
void opt_ram_set_device_info_based_on_constraints(int& large, int& medium, int& small, bool& small_is_block_ram,
                                                  const OPT_RAM_RESOURCE_CONSTRAINTS* constraints);
// Device legality for the resource-aware choice.
bool opt_ram_device_is_legal_and_has_ram(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info);
bool opt_ram_check_and_set_device(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info);
bool opt_ram_is_device_legal(SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info);
bool opt_ram_legal_device_with_ram(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info,
                                   bool& verbose);
// True when the option is not set on the facade's default section, or set to false.
bool opt_ram_is_resource_aware_acf_var_off(CMP_FACADE* facade);
bool infer_timing_driven_synthesis_off(CMP_FACADE* facade);
