/*
 * Works out what a family number supports, computing the default row on demand instead of storing
 * it. A row lookup tries the override map under a mutex, then falls back to default_row.
 * RTL_FAMILY_INFO takes its row in the constructor, so its queries need no lock.
 */
#include "rtl_family_info.h"

#include <map>
#include <mutex>

#include "host_test.h"
#include "msg_format.h"

namespace {

RTL_FAMILY_CAPS default_row(DEV_FAMILY_ENUM family) {
  static const int known[] = {3, 6, 7, 8, 9, 14, 15, 17, 18, 25, 34, 35, 36, 45, 47, 50, 52, 56, 58, 59, 60, 61, 65};
  RTL_FAMILY_CAPS c;
  c.debug_name = msg_format("family_%d", family);
  bool listed = false;
  for (int k : known) listed = listed || k == family;
  // An unlisted number keeps the struct's initial values apart from debug_name: family 10 is named
  // "family_10" and stays unknown.
  if (!listed) return c;
  c.known = true;
  c.stampel = family >= 34 && family <= 36;
  // Set early because many fields below derive from it: family 25 gets sync_block_ram_2 and needs
  // no single-port pass-through, family 34 the reverse.
  c.is_28nm_or_newer = family == 25 || family == 45 || family == 47 || family >= 50;
  c.sync_block_ram_1 = true;
  c.sync_block_ram_2 = c.is_28nm_or_newer;
  c.memory_capability_1 = c.memory_capability_2 = true;
  c.rom_inference_1 = c.rom_inference_2 = true;
  c.korban_blocks = family == 7 || family == 36 || family == 59;
  c.max_ram_bits = c.max_rom_bits = 0;
  c.new_data_with_nbe_read = true;
  c.new_data_with_nbe_read_tdp = c.is_28nm_or_newer;
  c.read_enable = c.is_28nm_or_newer;
  c.read_address_register_flag = true;
  c.read_address_clear_1 = c.is_28nm_or_newer;
  c.read_address_clear_2 = false;
  c.single_port_old_data = true;
  c.single_port_new_data = true;
  c.large_block_old_data = true;
  c.power_up_uninitialized = c.is_28nm_or_newer;
  c.force_to_zero = false;
  c.holmet_addr_reg_power_up = '0';
  c.rce_becomes_address_stall = false;
  c.single_port_pass_through_needed = !c.is_28nm_or_newer;
  c.tdp_mixed_ports_old_data = true;
  c.tdp_same_port_old_data = c.is_28nm_or_newer;
  c.tdp_mixed_width = true;
  c.tdp_dual_clock = true;
  c.tdp_addressing = true;
  c.quad_port = family >= 58;
  c.orvshift_taps = true;
  c.orvshift_max_taps = 0;
  c.orvshift_min_tap_distance = 3;
  c.orvshift_max_width = 0;
  c.orvshift_max_bits = 0;
  c.shift_register_clears = false;
  c.dont_care_power_up = c.is_28nm_or_newer;
  c.uninitialized_power_up = c.is_28nm_or_newer;
  // Family 3: an older family without synchronous block RAM; its ROMs become lpm_rom components
  // and it keeps no RAM or shift register in memory hardware.
  if (family == 3) {
    // This must follow the general assignments, which switch these flags on. With both RAM flags
    // clear can_infer_ram fails at any size, while the ROM flags stay set.
    c.sync_block_ram_1 = c.sync_block_ram_2 = false;
    c.orvshift_taps = false;
  }
  return c;
}

std::mutex s_lock;
std::map<DEV_FAMILY_ENUM, RTL_FAMILY_CAPS> s_overrides;

void reset_overrides() {
  std::lock_guard<std::mutex> g(s_lock);
  s_overrides.clear();
}

// A product equal to the limit passes: with a limit of 4096, 512 x 8 fits and 513 x 8 does not.
bool within(long limit, long depth, long width) { return limit == 0 || depth * width <= limit; }

}  // namespace

RTL_FAMILY_CAPS rtl_family_info_row(DEV_FAMILY_ENUM family) {
  {
    std::lock_guard<std::mutex> g(s_lock);
    auto i = s_overrides.find(family);
    // The row is copied out while the lock is held, so a later override or reset cannot change
    // what the caller got.
    if (i != s_overrides.end()) return i->second;
  }
  return default_row(family);
}

void rtl_family_info_set_row(DEV_FAMILY_ENUM family, const RTL_FAMILY_CAPS& caps) {
  // The static's initialiser runs once, so the reset hook is added with the first override and not
  // again.
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_overrides);
    return true;
  }();
  (void)hooked;
  std::lock_guard<std::mutex> g(s_lock);
  // The whole row is replaced; to change one field, start from the row that rtl_family_info_row
  // returns.
  s_overrides[family] = caps;
}

RTL_FAMILY_INFO::RTL_FAMILY_INFO(DEV_FAMILY_ENUM family) : m_family(family), m_caps(rtl_family_info_row(family)) {}

bool RTL_FAMILY_INFO::can_infer_ram(long depth, long width) const {
  // The width needs its own test, because within accepts any product when the limit is 0.
  return (m_caps.sync_block_ram_1 || m_caps.sync_block_ram_2) && depth >= m_caps.min_ram_depth && width > 0 &&
         within(m_caps.max_ram_bits, depth, width);
}

bool RTL_FAMILY_INFO::can_infer_rom(long depth, long width) const {
  return (m_caps.rom_inference_1 || m_caps.rom_inference_2) && depth >= m_caps.min_rom_depth && width > 0 &&
         within(m_caps.max_rom_bits, depth, width);
}

bool RTL_FAMILY_INFO::can_use_orvshift_taps(bool any_size, int taps, int tap_distance, int width) const {
  // These conditions hold even with any_size: at a minimum distance of 3, taps 2 apart are
  // refused.
  if (!m_caps.orvshift_taps || taps <= 0 || width <= 0 || tap_distance < m_caps.orvshift_min_tap_distance) return false;
  if (any_size) return true;
  if (m_caps.orvshift_max_taps != 0 && taps > m_caps.orvshift_max_taps) return false;
  if (m_caps.orvshift_max_width != 0 && width > m_caps.orvshift_max_width) return false;
  // The limit is on total bits: 4 taps, 8 apart and 2 wide, need 64.
  return within(m_caps.orvshift_max_bits, static_cast<long>(taps) * tap_distance, width);
}
