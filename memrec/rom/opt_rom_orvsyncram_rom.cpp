// A ROM group converted by the inferencer itself into the synchronous memory component in ROM mode,
// the block type taken from the main slice alone. The driver converts through ROM candidates; this
// is the direct path for a group its caller has settled.
#include "infer_internal_error.h"
#include "opt_rom_component_support.h"
#include "opt_rom_inference.h"

bool OPT_ROM_INFERENCE::create_orvsyncram_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) {
  if (!main->has_read_address_regs()) INFER_INTERNAL_ERROR("main_data_ptr->has_read_address_regs()");
  // Block type (the main slice's code alone; the LUT-memory code gives no LUT memory here) and MIF
  // file are settled before anything is created, so that a refused conversion leaves the netlist
  // untouched.
  const char* block_type = opt_rom_block_type_text(main->get_ram_block_type(), "AUTO");
  if (!settle_mif_file(main, group)) return false;
  opt_rom_create_orvsyncram({m_elaborate_info, m_facade, m_netlist, m_family_info, m_hierarchy, m_msg_list}, group,
                            block_type, m_mif_file_name);
  return true;
}
