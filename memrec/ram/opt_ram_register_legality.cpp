// Register legality of a RAM candidate before its conversion: the registers it means to absorb must
// still be in the netlist and shaped as at recognition; and its initial content as read through the
// host, which decides the power-up warnings and which address registers cannot keep their power-up.
#include "cdb_sgate_gates.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "ktl_bool_vector_sys.h"
#include "mif_synthesis_services.h"
#include "infer_ram_inference.h"
#include "opt_ram_candidate.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"

namespace {

// The power-up level of memory-block address registers of the run's family.
char family_address_register_power_up(RTL_FAMILY_INFO* family) {
  return family->ram_holmet_addr_reg_default_power_up_value();
}

const char* type_name(const CDB_SGATE_NODE* node) { return node ? node->get_type_name() : "none"; }
std::string path_of(const CDB_SGATE_NODE* node) { return node ? node->get_string_hpath() : std::string(); }

}  // namespace

// A register counts as present only if it still drives something. Both the node and its output 0
// are asked for fanout, so a null pointer, a gate of another type or a register left without loads
// gives false.
bool OPT_RAM_CANDIDATE::does_dff_still_exist(const CDB_SGATE_NODE* dff) const {
  if (dff == nullptr || !dff->has_fanout() || dff->get_sgate_type() != CDB_SGATE_DFF_ENUM) return false;
  const CDB_SGATE_OTERM* out = dff->get_oterm(0);
  return out != nullptr && out->has_fanout();
}

bool OPT_RAM_CANDIDATE::has_fanout_more_than_one(const CDB_SGATE_OTERM* out) const {
  // An output with no fanout passes this test as well as one with a single load. Counts of 0 and 1
  // give false, and 2 or more gives true.
  return out->get_fanout_count() != 1 && out->has_fanout();
}

// The accepted sources of read data are the candidate's own gate and, when the RAM was recognised
// from muxes, a mux that the inference accepts as such. The cast is there only because is_mux()
// takes a non-const node.
bool OPT_RAM_CANDIDATE::is_dout_driver_legal(const CDB_SGATE_NODE* node) const {
  if (node == m_name_node) return true;
  return OPT_RAM_INFERENCE::is_mux(const_cast<CDB_SGATE_NODE*>(node)) && is_from_muxes();
}

bool OPT_RAM_CANDIDATE::is_read_address_dff_legal(const CDB_SGATE_NODE* owner) const {
  if (owner == nullptr) return false;
  if (does_dff_still_exist(owner)) return true;
  if (owner->get_sgate_type() == CDB_SGATE_BUFFER_ENUM &&
      static_cast<const CDB_SGATE_BUFFER*>(owner)->get_buffer_type() == 10)
    return true;
  // Read-address registers held inside the RAM gate itself stay with it.
  if (owner == m_name_node && owner->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) return true;
  infer_msg_debug(
      "Read address driven by node %s of type %s;                 should have been a reg - RAM cannot be inferred",
      path_of(owner).c_str(), type_name(owner));
  return false;
}

bool OPT_RAM_CANDIDATE::is_read_address_register_legal(const ITERM_VEC& inputs) const {
  for (const CDB_SGATE_ITERM* in : inputs) {
    if (in == nullptr) continue;
    // An address bit with no source that reads as ground has no register to check, so it is
    // skipped like a null entry. One illegal bit among the rest rejects the whole port.
    if (!in->has_source() && in->is_gnd()) continue;
    if (in->get_my_node() == nullptr) return false;
    if (!is_read_address_dff_legal(in->get_my_node())) return false;
  }
  return true;
}

void OPT_RAM_CANDIDATE::dump_fanout(const CDB_SGATE_NODE* dff) const {
  const CDB_SGATE_OTERM* out = dff ? dff->get_oterm(0) : nullptr;
  if (out == nullptr) return;
  for (int i = 0; i < out->get_fanout_count(); ++i) {
    const CDB_SGATE_NODE* load = out->get_fanout(i)->get_my_node();
    infer_msg_debug("  Driving node %s of type %s", path_of(load).c_str(), type_name(load));
  }
}

// Being in the netlist is not enough, as the register must also pass
// opt_dff_can_be_used_to_infer(). Both results are computed before the test so that the debug
// message can show which one failed.
bool OPT_RAM_CANDIDATE::is_data_out_dff_legal(CDB_SGATE_NODE* dff) const {
  if (dff == nullptr) return false;
  const bool exists = does_dff_still_exist(dff);
  const bool usable = opt_dff_can_be_used_to_infer(dff);
  if (exists && usable) return true;
  infer_msg_debug("Data out driving node %s of type %s; should have been a reg - RAM cannot be inferred",
                  path_of(dff).c_str(), type_name(dff));
  infer_msg_debug(" Reason:\tDoes dff exist: %d\tCan be used to infer ram: %d", exists ? 1 : 0, usable ? 1 : 0);
  if (cfg_is_on("opt_ram_verbose", false)) dump_fanout(dff);
  return false;
}

// Works bit by bit, walking back from each output register's D input to the gate that feeds it.
// That gate must be the RAM, or a mux with the RAM behind it. The signal between them may have no
// other load, because another reader would still need the unregistered value after the register is
// absorbed.
bool OPT_RAM_CANDIDATE::is_data_output_register_legal(const OTERM_VEC& data_out,
                                                      const CDB_SGATE_ITERM* read_enable) const {
  const bool verbose = cfg_is_on("opt_ram_verbose", false);
  for (CDB_SGATE_OTERM* entry : data_out) {
    if (entry == nullptr) continue;
    CDB_SGATE_NODE* reg = entry->get_my_node();
    // The read register held inside the RAM gate goes with the gate.
    if (reg == m_name_node) continue;
    // Input 0 of the register is taken as its D input. The count is tested first so that a node
    // with no inputs is reported and refused instead of being indexed.
    CDB_SGATE_ITERM* d = reg->get_iterm_count() > 0 ? reg->get_iterm(0) : nullptr;
    if (d == nullptr) {
      infer_msg_debug("  DOUT dff %s of type %s has no d input", path_of(reg).c_str(), type_name(reg));
      return false;
    }
    const CDB_SGATE_OTERM* driver = d->get_source();
    if (driver == nullptr) {
      infer_msg_debug("  DOUT dff %s of type %s has no d input driver", path_of(reg).c_str(), type_name(reg));
      return false;
    }
    const CDB_SGATE_NODE* gate = driver->get_my_node();
    if (is_dout_driver_legal(gate)) {
      if (has_fanout_more_than_one(driver)) {
        infer_msg_debug("  DOUT dff's driver is %s of type %s and has fanout more than 1", path_of(gate).c_str(),
                        type_name(gate));
        return false;
      }
      if (verbose)
        infer_msg_debug("  DOUT dff's driver is %s of type %s and has fanout 1 or less", path_of(gate).c_str(),
                        type_name(gate));
    } else if (gate->get_sgate_type() == CDB_SGATE_MUX_ENUM) {
      // This branch is reached only by a mux that is_dout_driver_legal() did not accept as the
      // RAM's own output. The RAM is then looked for one level further back, first on mux input 0.
      if (verbose) infer_msg_debug("  DOUT dff's driver is %s of type %s", path_of(gate).c_str(), type_name(gate));
      const CDB_SGATE_OTERM* d1 = gate->get_iterm_count() > 0 ? gate->get_iterm(0)->get_source() : nullptr;
      if (d1 == nullptr) return false;
      if (is_dout_driver_legal(d1->get_my_node())) {
        if (has_fanout_more_than_one(d1)) {
          infer_msg_debug("  DOUT Mux driver is %s of type %s - fanout > 1: %d", path_of(d1->get_my_node()).c_str(),
                          type_name(d1->get_my_node()), 1);
          return false;
        }
      } else {
        infer_msg_debug("  DOUT Mux driver is %s of type %s", path_of(d1->get_my_node()).c_str(),
                        type_name(d1->get_my_node()));
        // The RAM may sit on mux input 1 only when the port has a read enable. Input 0 can then be
        // something other than the RAM, and input 1 must meet the same driver and single-load
        // rules.
        if (read_enable != nullptr) {
          const CDB_SGATE_OTERM* d2 = gate->get_iterm_count() > 1 ? gate->get_iterm(1)->get_source() : nullptr;
          if (d2 == nullptr || !is_dout_driver_legal(d2->get_my_node()) || has_fanout_more_than_one(d2)) return false;
        } else {
          return false;
        }
      }
    } else {
      infer_msg_debug("  DOUT dff's driver is %s of type %s NOT MUX or RAM", path_of(gate).c_str(), type_name(gate));
      return false;
    }
    // The checks above cover only what feeds the register. The register itself is tested last, so
    // each entry that is neither null nor held in the gate passes both.
    if (!is_data_out_dff_legal(reg)) return false;
  }
  return true;
}

// Only the registers the conversion will absorb are checked: the data-out registers when they
// stand in for the read-address registers, otherwise the read-address registers. A RAM that is not
// true dual-port must also have its port A outputs connected on both paths, except when port A has
// no read-address clock.
bool OPT_RAM_CANDIDATE::are_all_registers_in_netlist() {
  if (m_use_data_out_dffs_as_read_address_dffs) {
    if (!is_data_output_register_legal(m_data_out_a_oterm_vec, m_comp_read_enable_a_iterm)) return false;
    if (!m_is_true_dual_port && !opt_is_vec_connected(m_data_out_a_oterm_vec)) {
      infer_msg_debug(" RAM: %s has NO outputs", get_hier_name().c_str());
      return false;
    }
    return !m_is_true_dual_port || is_data_output_register_legal(m_data_out_b_oterm_vec, m_comp_read_enable_b_iterm);
  }
  if (m_read_address_a_dff_signals.m_clock == nullptr) return true;
  if (!is_read_address_register_legal(m_read_address_a_dff_d_iterm_vec)) return false;
  if (m_is_true_dual_port && m_read_address_b_dff_signals.m_clock != nullptr &&
      !is_read_address_register_legal(m_read_address_b_dff_d_iterm_vec))
    return false;
  if (!m_is_true_dual_port && !opt_is_vec_connected(m_data_out_a_oterm_vec)) {
    infer_msg_debug(" RAM: %s has NO outputs", get_hier_name().c_str());
    return false;
  }
  return true;
}

// Fills content from the initialization file, first in the read port's shape and then, for mixed
// widths only, in a write shape. read_layout tells the caller which shape was used, and it is
// meaningful only when the result is true. Without a file name it returns false and leaves both
// arguments untouched.
bool OPT_RAM_CANDIDATE::check_for_init_state(KTL_BOOL_VECTOR* content, bool& read_layout) {
  if (m_mif_filename.empty()) return false;
  HDB_NAMESPACE* name_space = m_facade != nullptr ? m_facade->get_namespace() : nullptr;
  auto attempt = [&](long depth, long width) {
    // The bit count must fit the 32-bit size of the vector. A depth of 65536 with a width of 65536
    // gives 4294967296, one above UINT32_MAX, and is refused before the cast could wrap it to 0.
    if (depth <= 0 || width <= 0 || depth * width > static_cast<long>(UINT32_MAX)) return false;
    content->resize(static_cast<uint32_t>(depth * width), false);
    // The bits are cleared on every attempt, so nothing a failed first try may have written is
    // left for the second.
    if (content->size() > 0) content->assign(0, content->size() - 1, false);
    return cdb_set_ram_content(content, m_mif_filename.c_str(), 0, static_cast<unsigned>(depth - 1),
                               static_cast<unsigned>(depth), static_cast<unsigned>(width), name_space, nullptr);
  };
  read_layout = true;
  if (attempt(m_ram_read_depth, m_read_data_width)) return true;
  if (!is_mixed_width_tdp() && !is_mixed_width()) return false;
  read_layout = false;
  // For a mixed-width true dual-port RAM the second shape is port B's, with its depth derived from
  // the address width: 10 address bits give 1L << 10, or 1024 words. Other mixed-width RAMs use
  // the write depth and width.
  const bool second = is_mixed_width_tdp() ? attempt(1L << m_write_address_width_b, m_write_data_width_b)
                                           : attempt(m_ram_write_depth, m_write_data_width);
  if (!second) infer_msg_debug("second try failed");
  return second;
}

bool OPT_RAM_CANDIDATE::has_non_zero_init_in_the_first_word() {
  KTL_BOOL_VECTOR content;
  bool read_layout = true;
  if (!check_for_init_state(&content, read_layout)) return false;
  if (is_mixed_width()) INFER_INTERNAL_ERROR("!is_mixed_width()");
  const uint32_t depth = static_cast<uint32_t>(m_ram_read_depth);
  // The loop steps by the depth, so it looks at one bit per data bit, at address 0. With a depth
  // of 4 and a width of 2 the vector has 8 bits, and bits 0 and 4 are tested.
  for (uint32_t i = 0; i < content.size(); i += depth)
    if (content[i]) return true;
  return false;
}

// Tells whether an address register's power-up agrees with the memory block's. A terminal on the
// synchronous RAM gate passes at once. Any other owner must be a flip-flop, or an internal error
// is raised, and this check has to come before the cast to CDB_SGATE_DFF.
bool OPT_RAM_CANDIDATE::is_addr_dff_initializable(CDB_SGATE_ITERM* d) const {
  const CDB_SGATE_NODE* owner = d->get_my_node();
  if (owner->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) return true;
  if (owner->get_sgate_type() != CDB_SGATE_DFF_ENUM)
    INFER_INTERNAL_ERROR("node->get_sgate_type() == CDB_SGATE_DFF_ENUM");
  const auto* dff = static_cast<const CDB_SGATE_DFF*>(owner);
  if ((dff->get_power_up() & 0x4) == 0) return true;
  const char level = infer_is_power_up_one(const_cast<CDB_SGATE_DFF*>(dff)) ? '1' : '0';
  // Both sides are the characters '0' or '1', not numbers, so the level has to be built as a
  // character before it is compared with the family's default.
  return level == family_address_register_power_up(m_family_info);
}

// Port A is searched before port B, and port B only for a true dual-port RAM. Null entries are
// skipped, and a null result means that no address register stands in the way.
CDB_SGATE_NODE* OPT_RAM_CANDIDATE::get_first_uninitializable_addr_reg() const {
  for (CDB_SGATE_ITERM* d : m_read_address_a_dff_d_iterm_vec)
    if (d != nullptr && !is_addr_dff_initializable(d)) return d->get_my_node();
  if (m_is_true_dual_port)
    for (CDB_SGATE_ITERM* d : m_read_address_b_dff_d_iterm_vec)
      if (d != nullptr && !is_addr_dff_initializable(d)) return d->get_my_node();
  return nullptr;
}
