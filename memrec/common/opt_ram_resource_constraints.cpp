/*
 * Answers how many blocks and registers the design may use, and whether the device can be used for
 * the choice at all. A limited count starts from the chosen device, is lowered to what a companion
 * device offers if there is one, and is lowered again by a limit the user has set. Counts that
 * cannot be found are mostly given as -1, and so is a limit that is not set. The free functions at
 * the end check the family and device, replace an automatic device with a real one, and read the
 * two options that switch the choice and the timing step.
 */
#include "opt_ram_resource_constraints.h"

#include <algorithm>

#include "cfg.h"
#include "hdb_namespace.h"
#include "idu_partition_manager.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"

namespace {

// Families whose LABs hold 20 registers and half a LUMTAB block.
bool is_twenty_register_family(DEV_FAMILY_ENUM f) {
  switch (f) {
    case 7: case 8: case 9: case 15: case 25: case 45: case 47: case 50: case 56: case 59: case 60:
      return true;
    default:
      return false;
  }
}

// Used as the count for stampel families. It is large enough that the minimum in limited() is
// normally settled by a companion device or a user limit.
constexpr int STAMPEL_COUNT = 1000000;

// One kind of memory is enough, so a device with nothing but LUTRAM cells passes.
bool has_any_ram(const SUTIL_DEVICE* device) {
  return device->has_resource(DEV_ELEMENT_SMALL_RAM_BLOCKS) || device->has_resource(DEV_ELEMENT_MEDIUM_RAM_BLOCKS) ||
         device->has_resource(DEV_ELEMENT_LARGE_RAM_BLOCKS) || device->has_resource(DEV_ELEMENT_LUTRAM_CELLS);
}

bool has_memory_capability(const RTL_FAMILY_INFO* info) {
  return info->has_memory_capability_1() || info->has_memory_capability_2();
}

// An option that is not set counts as off, the same as one set to false. A missing default section
// is an internal error, not an "off".
bool default_section_option_off(CMP_FACADE* facade, int option) {
  HDB_SECTION* section = HDB_SECTION::find_section(facade, HDB_SECTION::DEFAULT_SECTION_TYPE, "");
  if (section == nullptr) INFER_INTERNAL_ERROR("default_section");
  const HDB_SGATE_OPTION* o = section->get_single_option(option);
  return o == nullptr || !o->get_bool_value();
}

}  // namespace

// The four pointers are borrowed and must outlive this object; family_info is read at once and
// must not be null.
OPT_RAM_RESOURCE_CONSTRAINTS::OPT_RAM_RESOURCE_CONSTRAINTS(SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info,
                                                           CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy)
    : m_device(device),
      m_family_info(family_info),
      m_facade(facade),
      m_hierarchy(hierarchy),
      m_family(family_info->get_family()),
      m_companion_family(family_info->get_family()) {
  set_companion_device_if_any();
}

// The companion device is the one object owned here.
OPT_RAM_RESOURCE_CONSTRAINTS::~OPT_RAM_RESOURCE_CONSTRAINTS() { delete m_companion_device; }

// Looks for a second device the design must also fit. The first companion family with migration
// enabled wins, so for family 36 family 59 is tried before 7. The search stops there even if no
// device comes back, and the limits then rest on the main device alone.
void OPT_RAM_RESOURCE_CONSTRAINTS::set_companion_device_if_any() {
  std::vector<DEV_FAMILY_ENUM> companions;
  switch (m_family) {
    case 35: companions = {60}; break;
    case 60: companions = {35}; break;
    case 59: companions = {36}; break;
    case 7: companions = {36}; break;
    case 36: companions = {59, 7}; break;
    case 6: companions = {34}; break;
    case 34: companions = {6}; break;
    default: break;
  }
  for (DEV_FAMILY_ENUM companion : companions) {
    if (!sutil_stampel_migration_enabled(m_facade, companion)) continue;
    m_companion_family = companion;
    delete m_companion_device;
    m_companion_device = sutil_get_companion_device_for_stampel(m_facade);
    if (m_companion_device != nullptr) infer_msg_debug(" Has companion device");
    return;
  }
}

// A null device means the main one; -1 says that there is no device to ask.
int OPT_RAM_RESOURCE_CONSTRAINTS::count(SUTIL_DEVICE* device, DEV_ELEMENT_ENUM element) const {
  SUTIL_DEVICE* d = device != nullptr ? device : m_device;
  return d != nullptr ? d->get_resource_count(element) : -1;
}

// Falls back step by step. A positive flip-flop count is used as it is. If the count is unknown
// (-1), a positive LE flip-flop count replaces it. After that, families 61 and 65 use their LE
// count and others give -1. A count of 0 skips the LE flip-flop step, so family 61 with 0 goes
// straight to its LEs.
int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_ffs(SUTIL_DEVICE* device, DEV_FAMILY_ENUM family) const {
  if (is_stampel_family(family)) return STAMPEL_COUNT;
  const int r = count(device, DEV_ELEMENT_FFS);
  if (r > 0) return r;
  const bool le_family = family == 61 || family == 65;
  if (r == -1) {
    const int le_ffs = count(device, DEV_ELEMENT_LE_FFS);
    if (le_ffs > 0) return le_ffs;
  }
  return le_family ? count(device, DEV_ELEMENT_LES) : -1;
}

// The device query receives the family too, because the companion belongs to another one, and
// from_limit turns the user's limit into the unit being counted. With 200 on the device, 150 on
// the companion and a limit of 120, the result is 120. A limit of 0 is a real limit and gives at
// most 0; a negative one means none. An unknown count of -1 from either device wins the minimum
// and stays -1.
template <typename ON_DEVICE, typename FROM_LIMIT>
int OPT_RAM_RESOURCE_CONSTRAINTS::limited(ON_DEVICE on_device, int limit_option, FROM_LIMIT from_limit) const {
  int n = on_device(m_device, m_family);
  if (m_companion_device != nullptr) n = std::min(n, on_device(m_companion_device, m_companion_family));
  const int limit = get_user_restrictions_if_any(limit_option);
  if (limit >= 0) n = std::min(n, from_limit(limit));
  return n;
}

// The user's limit is given in LABs, so it is converted to registers before the comparison.
int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_regs() const {
  return limited([this](SUTIL_DEVICE* d, DEV_FAMILY_ENUM f) { return get_device_ffs(d, f); },
                 OPT_RAM_OPTION_LAB_LIMIT, [this](int labs) { return nlabs_to_ndffs(labs); });
}

// The limits for RAM are already in blocks and need no conversion.
int OPT_RAM_RESOURCE_CONSTRAINTS::limited_blocks(DEV_ELEMENT_ENUM element, int limit_option) const {
  return limited([this, element](SUTIL_DEVICE* d, DEV_FAMILY_ENUM) { return count(d, element); }, limit_option,
                 [](int limit) { return limit; });
}

int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_small_rams() const {
  return limited_blocks(DEV_ELEMENT_SMALL_RAM_BLOCKS, OPT_RAM_OPTION_SMALL_RAM_LIMIT);
}
int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_medium_rams() const {
  return limited_blocks(DEV_ELEMENT_MEDIUM_RAM_BLOCKS, OPT_RAM_OPTION_MEDIUM_RAM_LIMIT);
}
int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_large_rams() const {
  return limited_blocks(DEV_ELEMENT_LARGE_RAM_BLOCKS, OPT_RAM_OPTION_LARGE_RAM_LIMIT);
}

// A known lumtab count is returned even when it is 0. Otherwise 20 LUTRAM cells make one lumtab:
// 6400 cells give 320, while 19 give 0 and fall through to the last line. Unlike the flip-flop
// count, this does not report -1.
int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_lumtabs_stable(SUTIL_DEVICE* device, DEV_FAMILY_ENUM family) const {
  const int lumtabs = count(device, DEV_ELEMENT_LUMTAB_BLOCKS);
  if (lumtabs != -1) return lumtabs;
  const int cells = count(device, DEV_ELEMENT_LUTRAM_CELLS);
  if (cells != -1 && cells / 20 != 0) return cells / 20;
  return is_stampel_family(family) ? STAMPEL_COUNT : 0;
}

int OPT_RAM_RESOURCE_CONSTRAINTS::get_device_lumtabs_stable() const {
  return limited([this](SUTIL_DEVICE* d, DEV_FAMILY_ENUM f) { return get_device_lumtabs_stable(d, f); },
                 OPT_RAM_OPTION_LAB_LIMIT, [this](int labs) { return nlabs_to_nlumtabs(labs); });
}

// Finds the instance whose options hold the limit, and returns -1 when there is no such place or
// no such option. A hierarchy that uses the namespace reads from the namespace root; otherwise its
// partition is looked up by its short path.
int OPT_RAM_RESOURCE_CONSTRAINTS::get_user_restrictions_if_any(int option) const {
  if (m_hierarchy == nullptr || m_hierarchy->get_instance_name() == nullptr) return -1;
  HDB_INSTANCE_NAME* name = nullptr;
  HDB_NAMESPACE* name_space = m_facade != nullptr ? m_facade->get_namespace() : nullptr;
  if (!m_hierarchy->uses_namespace()) {
    IDU_PARTITION_MANAGER* mgr = IDU_PARTITION_MANAGER::get_instance(1, false, false);
    if (mgr == nullptr) INFER_INTERNAL_ERROR("mgr");
    const IDU_PARTITION* partition = mgr->get_partition_for_short_hpath(m_hierarchy->get_short_hpath());
    HDB_NAMESPACE* rooted = name_space != nullptr ? name_space->get_rooted_at() : nullptr;
    if (rooted == nullptr) return -1;
    name = partition != nullptr ? rooted->find_in_descendants(partition->short_hpath, false, 1) : nullptr;
    // With no partition, or none found under the rooted namespace, the limit set on the root
    // applies.
    if (name == nullptr) name = rooted->get_root();
  } else {
    if (name_space == nullptr) return -1;
    name = name_space->get_root();
  }
  const HDB_SGATE_OPTION* o = get_single_option(name, option, true);
  return o != nullptr ? o->get_value() : -1;
}

// Ten LABs give 200 registers in a twenty-register family, 100 in family 61 and 160 elsewhere.
int OPT_RAM_RESOURCE_CONSTRAINTS::nlabs_to_ndffs(DEV_FAMILY_ENUM family, int labs) {
  if (is_twenty_register_family(family)) return labs * 20;
  return labs * (family == 61 ? 10 : 16);
}

// The half is cut down to a whole number: 7 LABs give 3 lumtabs in a twenty-register family and 7
// elsewhere.
int OPT_RAM_RESOURCE_CONSTRAINTS::nlabs_to_nlumtabs(DEV_FAMILY_ENUM family, int labs) {
  return is_twenty_register_family(family) ? static_cast<int>(labs * 0.5) : labs;
}

void OPT_RAM_RESOURCE_CONSTRAINTS::dump_constraints() const {
  infer_msg_debug("Device: The number of LEs in the device is %ld.", static_cast<long>(get_device_les()));
  infer_msg_debug("Device: The number of LE Combs in the device is %ld.", static_cast<long>(get_device_le_combs()));
  infer_msg_debug("Device: The number of LE FFs in the device is %ld.", static_cast<long>(get_device_le_ffs()));
  infer_msg_debug("Device: The number of FFs in the device is %ld.", static_cast<long>(get_device_ffs()));
  infer_msg_debug("Device: The number of small RAMs in the device is %ld.", static_cast<long>(get_device_small_rams()));
  infer_msg_debug("Device: The number of medium RAMs in the device is %ld.",
                  static_cast<long>(get_device_medium_rams()));
  infer_msg_debug("Device: The number of large RAMs in the device is %ld.", static_cast<long>(get_device_large_rams()));
  infer_msg_debug("Device: The number of LUMTABs in the device is %ld.",
                  static_cast<long>(get_device_lumtabs_stable()));
  infer_msg_debug("Device: The number of registers in the device is %ld.", static_cast<long>(get_device_regs()));
}

// Lumtabs and small RAM blocks are alternatives and are not added up: the blocks are used only
// when there is no lumtab. The flag is set to true in that case but never cleared, so the caller
// has to start it as false.
void opt_ram_set_device_info_based_on_constraints(int& large, int& medium, int& small, bool& small_is_block_ram,
                                                  const OPT_RAM_RESOURCE_CONSTRAINTS* constraints) {
  large = constraints->get_device_large_rams();
  medium = constraints->get_device_medium_rams();
  small = constraints->get_device_lumtabs_stable();
  if (small < 1 && constraints->get_device_small_rams() > 0) {
    small = constraints->get_device_small_rams();
    small_is_block_ram = true;
  }
}

// Leaves the device as it is and does not ask whether it is automatic; that is left to
// opt_ram_check_and_set_device.
bool opt_ram_device_is_legal_and_has_ram(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info) {
  if (!sutil_device_resources_can_be_used(facade->get_family())) return false;
  if (!device->is_legal_family() || !has_memory_capability(family_info) || !device->is_device_info_legal())
    return false;
  if (!has_any_ram(device)) return false;
  infer_msg_debug("User selected family %s has RAMs", family_info->get_debug_name());
  return true;
}

// May change the device: an automatic one is swapped for the last one available to it, and what is
// read from the device afterwards describes that choice.
bool opt_ram_check_and_set_device(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info) {
  if (!sutil_device_resources_can_be_used(facade->get_family())) return false;
  if (!device->is_legal_family() || !has_memory_capability(family_info)) return false;
  if (device->is_auto_device()) {
    if (device->select_last_auto_device()) {
      infer_msg_debug("Device was AUTO; changing to %s", device->get_user_name().c_str());
      // Checked after the swap, because it is the new device's data that will be used.
      if (!device->is_device_info_legal()) return false;
    } else {
      infer_msg_debug("Failed to change device from AUTO");
      // Still automatic: never legal for the choice.
      return false;
    }
  } else if (!device->is_device_info_legal()) {
    return false;
  }
  // A device that is still automatic after the swap is refused here as well.
  if (device->is_auto_device() || !has_any_ram(device)) return false;
  infer_msg_debug("family has RAMs");
  return true;
}

// Tests without changing the device, so an automatic one is refused, not replaced. The messages
// are printed before the last test, so seeing them in the log does not mean that the answer was
// true.
bool opt_ram_is_device_legal(SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info) {
  if (!device->is_legal_family() || !has_memory_capability(family_info)) return false;
  infer_msg_debug(3, "User selected family %s", family_info->get_debug_name());
  if (!has_any_ram(device)) return false;
  infer_msg_debug(3, "family has RAMs");
  return device->is_device_info_legal() && !device->is_auto_device();
}

// The order of the tests matters: the read-only check must pass before the second one may alter
// the device. With the option off, the answer is false for every device.
bool opt_ram_legal_device_with_ram(CMP_FACADE* facade, SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info,
                                   bool& verbose) {
  if (cfg_is_on("opt_ram_get_largest_device_when_auto", true) &&
      opt_ram_device_is_legal_and_has_ram(facade, device, family_info) &&
      opt_ram_check_and_set_device(facade, device, family_info))
    return true;
  // The flag is more than a wish for messages: the selection passes its own switch here, and
  // clearing it stops the choice. If it is already false, the failure is silent.
  if (verbose) {
    infer_msg_debug("Will not choose candidates; family or device info may be illegal, or family may not have RAM");
    verbose = false;
  }
  return false;
}

bool opt_ram_is_resource_aware_acf_var_off(CMP_FACADE* facade) {
  return default_section_option_off(facade, OPT_RAM_OPTION_RESOURCE_AWARE);
}

// Timing-driven steps therefore need the option to be present and true.
bool infer_timing_driven_synthesis_off(CMP_FACADE* facade) {
  return default_section_option_off(facade, OPT_RAM_OPTION_TIMING_DRIVEN_SYNTHESIS);
}
