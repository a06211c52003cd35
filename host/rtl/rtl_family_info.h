// Family information: one row of capabilities per family number, from a table this host keeps.
// Tests change a row with rtl_family_info_set_row (host_test::reset restores the table); an
// RTL_FAMILY_INFO copies its row when made, so set the row before making the object.
//
// Rows: every family number the synthesis passes key on (6 7 8 9 14 15 17 18 25 34 35 36 45 47 50
// 52 56 58 59 60 61 65) has a row; other numbers get a row with every capability off. The values
// are this host's choices: 34-36 are structured-ASIC families, 25/45/47 and the families from 50
// on are 28 nm or newer, and every family has memory blocks and shift-register components.
#pragma once

#include <string>

#include "sutil_device_description.h"

struct RTL_FAMILY_CAPS {
  std::string debug_name;
  bool known = false;
  // The two synchronous block-RAM component flags (component type 7 is used when the second is set
  // and the first is clear).
  bool sync_block_ram_1 = false, sync_block_ram_2 = false;
  // The two memory-capability flags the device legality reads.
  bool memory_capability_1 = false, memory_capability_2 = false;
  // The two ROM-inference flags (the first is the LUT-RAM flag).
  bool rom_inference_1 = false, rom_inference_2 = false;
  bool korban_blocks = false;
  bool stampel = false;
  bool is_28nm_or_newer = false;
  // Size limits of RAM and ROM inference (depth x width bits; 0 = no limit) and minimum depth.
  long max_ram_bits = 0, max_rom_bits = 0;
  int min_ram_depth = 2, min_rom_depth = 2;
  bool new_data_with_nbe_read = false;  // with no byte enable read; the argument is the TDP case
  bool new_data_with_nbe_read_tdp = false;
  bool read_enable = false;
  bool read_address_register_flag = false;  // read by the read-address register choice
  bool read_address_clear_1 = false, read_address_clear_2 = false;
  bool single_port_old_data = false, single_port_new_data = false;
  bool large_block_old_data = false;
  bool power_up_uninitialized = false, force_to_zero = false;
  char holmet_addr_reg_power_up = '0';
  bool rce_becomes_address_stall = false;
  bool single_port_pass_through_needed = false;
  bool tdp_mixed_ports_old_data = false, tdp_same_port_old_data = false;
  bool tdp_mixed_width = false, tdp_dual_clock = false, tdp_addressing = false, quad_port = false;
  // Shift-register components: allowed, with limits (0 = none) on taps, tap distance and width.
  bool orvshift_taps = false;
  int orvshift_max_taps = 0, orvshift_min_tap_distance = 3, orvshift_max_width = 0;
  long orvshift_max_bits = 0;
  bool shift_register_clears = false;
  bool dont_care_power_up = false, uninitialized_power_up = false;
};

class RTL_FAMILY_INFO {
 public:
  explicit RTL_FAMILY_INFO(DEV_FAMILY_ENUM family);

  DEV_FAMILY_ENUM get_family() const { return m_family; }
  const char* get_debug_name() const { return m_caps.debug_name.c_str(); }
  const RTL_FAMILY_CAPS& get_caps() const { return m_caps; }

  bool has_sync_block_ram_1() const { return m_caps.sync_block_ram_1; }
  bool has_sync_block_ram_2() const { return m_caps.sync_block_ram_2; }
  bool has_memory_capability_1() const { return m_caps.memory_capability_1; }
  bool has_memory_capability_2() const { return m_caps.memory_capability_2; }
  bool can_infer_rom_1() const { return m_caps.rom_inference_1; }
  bool can_infer_rom_2() const { return m_caps.rom_inference_2; }
  bool has_korban_blocks() const { return m_caps.korban_blocks; }
  bool is_stampel_family() const { return m_caps.stampel; }
  bool is_28nm_or_newer() const { return m_caps.is_28nm_or_newer; }

  // At least the minimum depth and within the size limit.
  bool can_infer_ram(long depth, long width) const;
  bool can_infer_rom(long depth, long width) const;

  bool ram_can_do_new_data_with_nbe_read(bool true_dual_port) const {
    return true_dual_port ? m_caps.new_data_with_nbe_read_tdp : m_caps.new_data_with_nbe_read;
  }
  bool can_use_read_enable() const { return m_caps.read_enable; }
  bool read_address_register_flag() const { return m_caps.read_address_register_flag; }
  bool allows_read_address_clear_1() const { return m_caps.read_address_clear_1; }
  bool allows_read_address_clear_2() const { return m_caps.read_address_clear_2; }
  bool ram_can_do_single_port_old_data() const { return m_caps.single_port_old_data; }
  bool ram_can_do_single_port_new_data() const { return m_caps.single_port_new_data; }
  bool ram_can_do_large_block_old_data() const { return m_caps.large_block_old_data; }
  bool ram_power_up_uninitialized() const { return m_caps.power_up_uninitialized; }
  bool ram_force_to_zero() const { return m_caps.force_to_zero; }
  char ram_holmet_addr_reg_default_power_up_value() const { return m_caps.holmet_addr_reg_power_up; }
  bool ram_rce_becomes_address_stall() const { return m_caps.rce_becomes_address_stall; }
  bool ram_single_port_pass_through_needed() const { return m_caps.single_port_pass_through_needed; }
  bool ram_can_do_tdp_mixed_ports_old_data() const { return m_caps.tdp_mixed_ports_old_data; }
  bool ram_can_do_tdp_same_port_old_data() const { return m_caps.tdp_same_port_old_data; }
  bool ram_can_do_tdp_mixed_width() const { return m_caps.tdp_mixed_width; }
  bool ram_can_do_tdp_dual_clock() const { return m_caps.tdp_dual_clock; }
  bool ram_tdp_addressing_flag() const { return m_caps.tdp_addressing; }
  bool ram_can_do_quad_port() const { return m_caps.quad_port; }

  // A shift-register component of `taps` taps, `tap_distance` apart, `width` bits wide; with
  // `any_size` the size limits do not apply.
  bool can_use_orvshift_taps(bool any_size, int taps, int tap_distance, int width) const;
  bool allows_clears_on_shift_registers() const { return m_caps.shift_register_clears; }
  bool has_dont_care_power_up() const { return m_caps.dont_care_power_up; }
  bool has_uninitialized_power_up() const { return m_caps.uninitialized_power_up; }

 private:
  DEV_FAMILY_ENUM m_family;
  RTL_FAMILY_CAPS m_caps;
};

// The table row of a family (a copy), and its replacement for tests.
RTL_FAMILY_CAPS rtl_family_info_row(DEV_FAMILY_ENUM family);
void rtl_family_info_set_row(DEV_FAMILY_ENUM family, const RTL_FAMILY_CAPS& caps);
