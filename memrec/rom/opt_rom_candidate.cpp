/*
 * Turns an accepted ROM, held as a group of one-bit slices, into a memory component and supplies
 * the sizes by which memory blocks are compared. convert_to_component first checks that the
 * registers to be absorbed still exist; do_conversion then settles the block type, obtains the MIF
 * file name and has the component built. Only after that succeeds are the address inputs
 * invalidated and the inferencer's count raised. The MIF number and the count of created blocks
 * live in the inferencer, which must therefore outlive the candidate.
 */
#include "opt_rom_candidate.h"

#include "cdb_sgate_component.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "opt_rom_component_support.h"
#include "opt_rom_inference.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "sutil_sgate_util.h"

namespace {

// The gate owning the output exists, is a loaded register and its first output has loads.
bool register_still_in_netlist(const CDB_SGATE_NODE* gate) {
  if (gate == nullptr) return false;
  // The three conditions are evaluated up front so that the debug lines can show which of them
  // failed.
  const bool has_fanout = gate->has_fanout();
  const bool is_dff = infer_is_a_dff(const_cast<CDB_SGATE_NODE*>(gate));
  const bool oterm_has_fanout = gate->get_oterm(0) != nullptr && gate->get_oterm(0)->has_fanout();
  if (has_fanout && is_dff && oterm_has_fanout) return true;
  infer_msg_debug("Has fanout: %d Is dff: %d oterm has fanout:%d", has_fanout, is_dff, oterm_has_fanout);
  infer_msg_debug("Its type is %s", gate->get_type_name());
  infer_msg_debug("Its name is %s", gate->get_string_hpath().c_str());
  return false;
}


}  // namespace

OPT_ROM_CANDIDATE::OPT_ROM_CANDIDATE(OPT_ROM_SLICE_VEC* group, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                                     CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                                     CDB_SGATE_HIERARCHY* hierarchy, OPT_ROM_INFERENCE* rom_inference)
    : OPT_RAM_BLOCK_CANDIDATE(elab_info, facade, netlist, family_info, hierarchy),
      m_netlist_id(netlist != nullptr ? netlist->get_id() : 0),
      m_potential_candidate((*group)[0]),
      m_rom_slice_vec(group),
      m_rom_inference(rom_inference) {}

// The main slice is element 0 of this group, so m_potential_candidate becomes invalid here too and
// needs no delete of its own.
OPT_ROM_CANDIDATE::~OPT_ROM_CANDIDATE() { opt_destroy_rom_slice_vec(m_rom_slice_vec); }

const char* OPT_ROM_CANDIDATE::get_string_name() const {
  return m_potential_candidate->get_name_node()->get_string_name();
}

std::string OPT_ROM_CANDIDATE::get_hier_name() const { return m_potential_candidate->get_name_node()->get_string_hpath(); }

bool OPT_ROM_CANDIDATE::has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const {
  return ram != nullptr && m_potential_candidate->m_ram == ram;
}

// Counts by bits alone and ignores the block width, rounding up: 5000 bits in blocks of 4096 give
// (5000 + 4095) / 4096 = 2. A block size of zero or less gives 0 instead of a division by zero.
int OPT_ROM_CANDIDATE::get_n_blocks_used(int block_bits, int) const {
  if (block_bits <= 0) return 0;
  return (get_n_bits() + block_bits - 1) / block_bits;
}

// Returns the filled share of the blocks taken and sets both output arguments even when it returns
// 0. For 5000 bits in blocks of 4096 it gives 2 blocks, 1250 registers and 5000 / 8192, about
// 0.61.
double OPT_ROM_CANDIDATE::get_min_memory_utilization(int block_bits, int block_width, int& blocks,
                                                     int& registers) const {
  blocks = get_n_blocks_used(block_bits, block_width);
  registers = get_n_bits() / 4;
  if (blocks <= 0) return 0.0;
  return static_cast<double>(get_n_bits()) / (static_cast<double>(block_bits) * blocks);
}

bool OPT_ROM_CANDIDATE::is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const {
  const bool mine = is_timing_critical(), theirs = other->is_timing_critical();
  if (mine && theirs) INFER_INTERNAL_ERROR("RAM timing critical comparison not ready yet");
  if (mine != theirs) return mine;
  // With neither side timing critical, the ROM with fewer bits ranks as the more critical one;
  // equal sizes give false both ways.
  return get_n_bits() < other->get_n_bits();
}

bool OPT_ROM_CANDIDATE::are_all_registers_in_netlist() const {
  const OPT_ROM_POTENTIAL_CANDIDATE* main = m_potential_candidate;
  // Unless the output registers were moved, each address input sits on the register the component
  // will absorb, so that gate must still be a loaded register. After a move the address gates are
  // not tested and the output registers are checked below instead.
  if (main->has_read_address_regs() && !main->moved_output_registers() && main->m_actual_address_iterm_vec != nullptr) {
    for (const CDB_SGATE_ITERM* address : *main->m_actual_address_iterm_vec) {
      const CDB_SGATE_NODE* gate = address != nullptr ? address->get_my_node() : nullptr;
      if (gate == nullptr) return false;
      if (!register_still_in_netlist(gate)) return false;
    }
  }
  if (main->has_output_register() || main->moved_output_registers()) {
    for (const OPT_ROM_POTENTIAL_CANDIDATE* slice : *m_rom_slice_vec) {
      // A slice without an output register has nothing that could have vanished, so it does not
      // block the conversion.
      if (slice->m_output_register_q == nullptr) continue;
      const CDB_SGATE_NODE* gate = slice->m_output_register_q->get_my_node();
      if (gate == nullptr) return false;
      if (!register_still_in_netlist(gate)) return false;
    }
  }
  return true;
}

// Time may pass between accepting the ROM and converting it, so the registers are checked again
// here. A refusal at either step leaves the created count alone.
void OPT_ROM_CANDIDATE::convert_to_component() {
  if (!are_all_registers_in_netlist()) return;
  if (!do_conversion()) return;
  sutil_invalidate_d_iterm_vec_for_llis(m_netlist, *m_potential_candidate->m_actual_address_iterm_vec);
  ++m_rom_inference->rom_blocks_created();
}

bool OPT_ROM_CANDIDATE::create_mif_file() {
  // A ROM made from a RAM gate reuses the file that gate names, possibly an empty name, so no file
  // is written and no MIF number is used up.
  if (m_potential_candidate->m_ram != nullptr) {
    const char* mif = m_potential_candidate->m_ram->get_mif_file();
    m_mif_file_name = mif != nullptr ? mif : "";
    return true;
  }
  const bool written = opt_rom_write_mif_file(m_rom_slice_vec, m_hierarchy, m_rom_inference->get_mif_count(),
                                              m_netlist_id, &m_mif_file_name);
  // The number advances even when writing failed, so the next ROM gets a different one.
  m_rom_inference->increment_mif_count();
  return written;
}

bool OPT_ROM_CANDIDATE::do_conversion() {
  OPT_ROM_POTENTIAL_CANDIDATE* main = m_potential_candidate;
  if (!main->has_read_address_regs()) INFER_INTERNAL_ERROR("m_potential_candidate->has_read_address_regs()");
  // The block type is settled and the MIF file written before anything is created, so that a
  // refused conversion leaves the netlist untouched.
  CDB_SGATE_NODE* name_node = main->get_name_node();
  const bool mux_name = name_node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
                        static_cast<CDB_SGATE_OPERATOR*>(name_node)->get_oper_type() == CDB_OPER_MUX;
  // A multiplexer gets its type from the style found on the name node; any other ROM uses the type
  // already stored in its main slice.
  const int code = mux_name ? get_ram_type(get_ramstyle(name_node, m_hierarchy)) : main->get_ram_block_type();
  // The LUT-memory code asks whether a true dual-port ROM must fall back (with its warning) only
  // when it is the code.
  const char* lutram = code == 5 && warn_lutram_tdp(is_true_dual_port(), name_node) ? "AUTO" : "LUMTAB";
  const char* block_type = opt_rom_block_type_text(code, lutram);
  if (!create_mif_file()) return false;

  opt_rom_create_orvsyncram({m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, m_messages},
                            m_rom_slice_vec, block_type, m_mif_file_name);
  if (cfg_is_on("opt_rom_inference_verbose", false))
    infer_msg_debug("ROM replaced (depth %d, width %d)", get_ram_depth(), get_data_width());
  return true;
}
