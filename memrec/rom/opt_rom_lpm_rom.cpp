// A ROM group as an lpm_rom component, on families without synchronous block RAM.
#include "cdb_sgate_component.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_ram.h"
#include "opt_rom_component_support.h"
#include "opt_rom_inference.h"
#include "rtl_component_builder.h"

namespace {

constexpr int COMPONENT_LPM_ROM = 4;

}  // namespace

// A RAM gate keeps its own file: nothing is written and the count stays as it is. A gate with no
// file name gives an empty string and still counts as success, so a false result can come only
// from a multiplexer group.
bool OPT_ROM_INFERENCE::settle_mif_file(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) {
  if (main->m_ram != nullptr) {
    m_mif_file_name = main->m_ram->get_mif_file() != nullptr ? main->m_ram->get_mif_file() : "";
    return true;
  }
  const bool written = opt_rom_write_mif_file(group, m_hierarchy, m_mif_count, m_netlist_id, &m_mif_file_name);
  // Counted even after a failed write, so the next multiplexer group passes a different number to
  // the file writer.
  ++m_mif_count;
  return written;
}

bool OPT_ROM_INFERENCE::create_lpm_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) {
  // The MIF file is written first, so that a file that cannot be written leaves the ROM in logic.
  if (!settle_mif_file(main, group)) return false;
  CDB_SGATE_COMPONENT* component =
      rtl_create_component_instance(m_elaborate_info, m_facade, main->get_name_node(), COMPONENT_LPM_ROM, false);
  m_netlist->add_node(component, true);
  // Each slice is one data bit, so the group's size is the word width. Eight slices over ten
  // address bits give LPM_WIDTH 8, LPM_WIDTHAD 10 and LPM_NUMWORDS 1024.
  rtl_set_component_int_parameter(component, m_elaborate_info, "LPM_WIDTH", static_cast<long long>(group->size()));
  rtl_set_component_int_parameter(component, m_elaborate_info, "LPM_WIDTHAD", main->get_address_width());
  rtl_set_component_int_parameter(component, m_elaborate_info, "LPM_NUMWORDS", main->get_depth());
  // REGISTERED here and the inclock connection below rest on the same test, a non-null clock in
  // the main slice, so the two must change together. The output side pairs with outclock in the
  // same way.
  rtl_set_component_string_parameter(component, m_elaborate_info, "LPM_ADDRESS_CONTROL",
                                     main->has_read_address_regs() ? "REGISTERED" : "UNREGISTERED");
  rtl_set_component_string_parameter(component, m_elaborate_info, "LPM_OUTDATA",
                                     main->has_output_register() ? "REGISTERED" : "UNREGISTERED");
  rtl_set_component_string_parameter(component, m_elaborate_info, "LPM_FILE", m_mif_file_name);
  // This pointer starts out null in a new slice, so the address order must be settled before the
  // group gets here.
  const std::vector<CDB_SGATE_ITERM*>& address = *main->m_actual_address_iterm_vec;
  // Entry k drives address bit k, so the order of the vector decides which word is read.
  for (size_t k = 0; k < address.size(); ++k)
    rtl_connect_iterm_source_to_component(m_elaborate_info, address[k], component, "address", 1, 1,
                                          static_cast<int>(k));
  if (main->has_read_address_regs())
    rtl_connect_iterm_source_to_component(m_elaborate_info, main->m_address_register_signals.m_clock, component,
                                          "inclock", 0, 0, 0);
  if (main->has_output_register())
    rtl_connect_iterm_source_to_component(m_elaborate_info, main->m_output_register_signals.m_clock, component,
                                          "outclock", 0, 0, 0);
  opt_rom_move_outputs_to_component(m_elaborate_info, m_facade, group, main->has_output_register(), component, "q");
  opt_rom_add_inferred_info(true, component, m_facade, m_hierarchy, m_msg_list);
  return true;
}
