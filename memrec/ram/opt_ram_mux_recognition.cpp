// RAMs written as register arrays: from one read multiplexer (an op-9 operator whose select inputs
// are the read address and whose data inputs are the registers of one data bit), the registers of
// every word are checked to be written through one address decoder and one write enable with one
// data source per bit, the other multiplexers on the same read address become further data bits,
// and the result goes through the hardware checks to a RAM candidate. Called by the walk of
// infer_ram_blocks for every multiplexer with loads; a multiplexer taken into a RAM is not examined
// again in the same call. A tree that is not a RAM is left as it is.
#include "cdb_sgate_operator.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_potential_candidate.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sfv_hint_managers.h"
#include "sutil_sgate_util.h"

namespace {

bool is_decoder(const CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
         static_cast<const CDB_SGATE_OPERATOR*>(node)->get_oper_type() == CDB_OPER_DECODER;
}

// A transparent buffer with one load: the node it passes on.
CDB_SGATE_NODE* through_transparent_buffer(CDB_SGATE_NODE* node) {
  if (node == nullptr || node->get_sgate_type() != CDB_SGATE_BUFFER_ENUM) return node;
  if (static_cast<CDB_SGATE_BUFFER*>(node)->get_buffer_type() != 10) return node;
  CDB_SGATE_OTERM* out = node->get_oterm(0);
  CDB_SGATE_ITERM* in = node->get_iterm_count() > 0 ? node->get_iterm(0) : nullptr;
  if (out == nullptr || !out->has_fanout_exactly(1) || in == nullptr || in->is_inverted()) return nullptr;
  return rtl_get_iterm_source(in);
}

}  // namespace

// ---- write logic of one register ----

bool OPT_RAM_POTENTIAL_CANDIDATE::find_write_address_decoder(CDB_SGATE_NODE* decoder, CDB_SGATE_OTERM* out,
                                                              int word, int bit) {
  if (!is_decoder(decoder)) return false;
  auto* op = static_cast<CDB_SGATE_OPERATOR*>(decoder);
  const CDB_SGATE_OPER_PORT_ENTRY* address = op->get_port(CDB_OPER_PORT_SELECT);
  const CDB_SGATE_OPER_PORT_ENTRY* outputs = op->get_port(CDB_OPER_PORT_OUTPUT);
  const int width = address != nullptr ? address->get_width() : 0;
  const int outs = outputs != nullptr ? outputs->get_width() : 0;
  if (width >= 31 || (1 << width) != outs) INFER_INTERNAL_ERROR("1 << write_address_width == ram_depth");
  if (static_cast<unsigned>(width) != m_read_address_width) return false;
  if (word >= (1 << width)) INFER_INTERNAL_ERROR("ram_word < ram_depth");
  if (outputs->get_oterm(word) != out) return false;
  if (word == 0 && bit == 0) {
    for (int i = 0; i < width; ++i) {
      CDB_SGATE_ITERM* it = address->get_iterm(i);
      if (!cdb_iterm_is_connected(it)) INFER_INTERNAL_ERROR("cdb_is_connected(iterm)");
      m_write_address_a_dff_d_iterm_vec.push_back(it);
    }
    return true;
  }
  if (static_cast<size_t>(width) != m_write_address_a_dff_d_iterm_vec.size())
    INFER_INTERNAL_ERROR(
        "write_address_width == static_cast<unsigned int>(m_write_address_a_dff_d_iterm_vec.size())");
  // Same source and the same inversion: an address bit read inverted selects other words.
  for (int i = 0; i < width; ++i)
    if (!infer_iterms_same_signal(address->get_iterm(i), m_write_address_a_dff_d_iterm_vec[i])) return false;
  return true;
}

bool OPT_RAM_POTENTIAL_CANDIDATE::find_ram_write_logic(CDB_SGATE_NODE* dff, int word, int bit,
                                                       CDB_SGATE_ITERM** data) {
  *data = nullptr;
  CDB_SGATE_ITERM* d = dff->get_ordered_input_term(0);
  CDB_SGATE_ITERM* ce = dff->get_ordered_input_term(4);
  if (d == nullptr) return false;
  const bool d_inverted = d->is_inverted(), ce_inverted = ce != nullptr && ce->is_inverted();
  if (d_inverted && ce_inverted) return false;
  CDB_SGATE_ITERM* enable = nullptr;
  CDB_SGATE_NODE* source = rtl_get_iterm_source(d);
  if (!d_inverted && sutil_is_a_mux(source)) {
    // Multiplexer form: data 0 holds the register, the select is the word's decoder output.
    CDB_SGATE_ITERM* hold = source->get_ordered_input_term(0);
    CDB_SGATE_ITERM* load = source->get_ordered_input_term(1);
    CDB_SGATE_ITERM* select = source->get_ordered_input_term(2);
    if (hold != nullptr && load != nullptr && select != nullptr && !select->is_inverted() && !hold->is_inverted() &&
        hold->get_source() == dff->get_oterm(0) && select->get_source() != nullptr &&
        find_write_address_decoder(select->get_source()->get_my_node(), select->get_source(), word, bit)) {
      *data = load;
      enable = ce;
    }
  }
  if (*data == nullptr) {
    // AND form: the clock enable is the decoder output ANDed with the write enable.
    if (ce == nullptr || ce_inverted) return false;
    CDB_SGATE_NODE* gate = rtl_get_iterm_source(ce);
    if (!sutil_is_a_two_and(gate)) return false;
    for (int k = 0; k < 2 && enable == nullptr; ++k) {
      CDB_SGATE_ITERM* in = gate->get_iterm(k);
      if (in->is_inverted() || in->get_source() == nullptr) continue;
      if (find_write_address_decoder(in->get_source()->get_my_node(), in->get_source(), word, bit))
        enable = gate->get_iterm(1 - k);
    }
    if (enable == nullptr) return false;
    *data = d;
  }
  // The write enable must be a signal the memory can take (an absent enable has no value).
  if (enable == nullptr) {
    *data = nullptr;
    return false;
  }
  if (word == 0 && bit == 0) {
    m_write_enable_a_iterm = m_orig_write_enable_a_iterm = enable;
    return true;
  }
  if (!infer_iterms_same_signal(enable, m_write_enable_a_iterm)) {
    *data = nullptr;
    return false;
  }
  return true;
}

void OPT_RAM_POTENTIAL_CANDIDATE::set_changed_functionality() {
  if (m_is_dual_clock && m_read_during_write_behavior != CDB_RAM_RDW_DONT_CARE)
    m_changed_functionality = RTL_RAM_CHANGED_DUAL_CLOCK;
  else if (m_may_use_korban_block)
    m_changed_functionality = RTL_RAM_CHANGED_LARGE_BLOCK;
  else if (m_needs_bypass_logic)
    m_changed_functionality = RTL_RAM_CHANGED_NONE;
}

// ---- the inferencer's recognition ----

bool OPT_RAM_INFERENCE::check_ram_bit(OPT_RAM_POTENTIAL_CANDIDATE& r, CDB_SGATE_NODE* node, int word,
                                      int data_index) {
  // A transparent buffer between the register and the multiplexer passes the register on.
  if (word > 0) node = through_transparent_buffer(node);
  if (node == nullptr || node->get_sgate_type() != CDB_SGATE_DFF_ENUM || !opt_dff_can_be_used_to_infer(node) ||
      infer_is_power_up_one(node))
    return false;
  const bool first = word == 0 && data_index == 0;
  if (first) r.m_first_bit_dff = node;
  if (!r.check_ram_bit_dff_secondary_signals(node, first)) return false;
  CDB_SGATE_ITERM* data = nullptr;
  if (!r.find_ram_write_logic(node, word, data_index, &data)) return false;
  if (word == 0) {
    r.m_current_data_iterm = data;
    return true;
  }
  return infer_iterms_same_signal(data, r.m_current_data_iterm);
}

bool OPT_RAM_INFERENCE::find_ram_slice_from_mux(OPT_RAM_POTENTIAL_CANDIDATE& r, CDB_SGATE_OPERATOR* mux,
                                                int data_index) {
  CDB_SGATE_OPER_PORT_ENTRY* select = mux->get_port(CDB_OPER_PORT_SELECT);
  CDB_SGATE_OPER_PORT_ENTRY* data = mux->get_port(CDB_OPER_PORT_DATA);
  CDB_SGATE_OPER_PORT_ENTRY* output = mux->get_port(CDB_OPER_PORT_OUTPUT);
  const unsigned aw = static_cast<unsigned>(select->get_width());
  if (aw == 0 || aw >= 31) return false;
  const unsigned depth = 1u << aw;
  r.m_current_data_iterm = nullptr;
  if (depth != static_cast<unsigned>(data->get_width())) INFER_INTERNAL_ERROR("1U << read_address_width == ram_depth");
  auto* hints = SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance();
  std::shared_ptr<SYNTH::SFV::MUX2RAM_FV_HINT> hint = hints->get_hint(r.m_mux, false);
  std::vector<CDB_SGATE_NODE*> registers;
  if (data_index == 0) {
    r.m_read_address_width = r.m_write_address_width = aw;
    r.m_ram_read_depth = r.m_ram_write_depth = r.m_actual_read_depth = r.m_actual_write_depth = depth;
  } else if (r.m_read_address_width != aw || r.m_write_address_width != aw || r.m_ram_read_depth != depth ||
             r.m_ram_write_depth != depth) {
    return false;
  }
  CDB_SGATE_OTERM* out = output != nullptr ? output->get_oterm(0) : nullptr;
  if (out == nullptr) INFER_INTERNAL_ERROR("current_data_out_oterm != NULL");
  if (!out->has_fanout()) return false;
  for (unsigned i = 0; i < aw; ++i) {
    CDB_SGATE_ITERM* it = select->get_iterm(static_cast<int>(i));
    if (it == nullptr || !cdb_iterm_is_connected(it)) return false;
    if (data_index == 0)
      r.m_read_address_a_iterm_vec.push_back(it);
    else if (!infer_iterms_same_signal(it, r.m_read_address_a_iterm_vec[i]))
      return false;
  }
  for (unsigned w = 0; w < depth; ++w) {
    CDB_SGATE_ITERM* it = data->get_iterm(static_cast<int>(w));
    if (it == nullptr || !cdb_iterm_is_connected(it) || it->is_inverted()) return false;
    CDB_SGATE_NODE* source = rtl_get_iterm_source(it);
    if (!check_ram_bit(r, source, static_cast<int>(w), data_index)) return false;
    if (hint) registers.push_back(source);
  }
  CDB_SGATE_OTERM* q = nullptr;
  if (data_index == 0) {
    q = r.find_output_register(out, true);
  } else if (r.m_data_out_a_dff_signals.m_clock != nullptr) {
    q = r.find_output_register(out, false);
    if (q == nullptr) return false;
  }
  if (r.m_current_data_iterm == nullptr) INFER_INTERNAL_ERROR("p_ram_candidate.m_current_data_iterm != NULL");
  r.m_data_in_a_dff_d_iterm_vec.push_back(r.m_current_data_iterm);
  r.m_data_in_a_iterm_vec.push_back(r.m_current_data_iterm);
  r.m_data_out_a_oterm_vec.push_back(out);
  if (q != nullptr) r.m_data_out_a_dff_q_oterm_vec.push_back(q);
  ++r.m_read_data_width;
  ++r.m_write_data_width;
  m_muxes.insert(mux);
  if (hint) hint->add_ram_bit_candidate_ffs_in_order(registers);
  return true;
}

void OPT_RAM_INFERENCE::find_more_ram_outputs(OPT_RAM_POTENTIAL_CANDIDATE& r, CDB_SGATE_OPERATOR* mux) {
  // A read address that starts with a constant has no multiplexers to share it.
  CDB_SGATE_OTERM* address = r.m_read_address_a_iterm_vec.empty() ? nullptr : r.m_read_address_a_iterm_vec[0]->get_source();
  if (address == nullptr) return;
  const std::vector<CDB_SGATE_ITERM*> loads = address->get_fanouts();
  for (CDB_SGATE_ITERM* load : loads) {
    CDB_SGATE_NODE* node = load->get_my_node();
    if (!is_mux(node) || node == mux) continue;
    auto* other = static_cast<CDB_SGATE_OPERATOR*>(node);
    if (m_muxes.count(other) != 0 || !other->get_oterm(0) || !other->has_fanout()) continue;
    find_ram_slice_from_mux(r, other, static_cast<int>(r.m_read_data_width));
  }
}

bool OPT_RAM_INFERENCE::find_ram_block(OPT_RAM_POTENTIAL_CANDIDATE& r) {
  CDB_SGATE_OPERATOR* mux = r.m_mux;
  const std::string path = mux->get_string_hpath();
  if (m_verbose) infer_msg_debug("___Checking whether MUX OP %s is RAM", path.c_str());
  bool converted = false;
  auto done = [&]() {
    if (m_verbose) {
      infer_msg_debug("___Done checking whether MUX OP %s is RAM: confirmed & converted ? = %s", path.c_str(),
                      converted ? "Y" : "N");
      infer_msg_debug("%s", "");
    }
    return converted;
  };
  r.check_for_ram_assignments(m_hierarchy);
  if (!is_inference_enabled(r)) return done();
  if (!find_ram_slice_from_mux(r, mux, 0)) return done();
  find_more_ram_outputs(r, mux);
  r.find_valid_dffs_on_iterms(&r.m_read_address_a_iterm_vec, &r.m_read_address_a_dff_d_iterm_vec,
                              &r.m_read_address_a_dff_signals);
  // A family without synchronous block RAM takes no RAM from multiplexers.
  if (m_family_info == nullptr || (!m_family_info->has_sync_block_ram_1() && !m_family_info->has_sync_block_ram_2())) {
    if (m_verbose) infer_msg_debug("Family does not support orvsyncram");
    return done();
  }
  if (!is_size_ok(r)) return done();
  bool lutram = false;
  if (r.m_ramstyle == ACF_RAMSTYLE_LUMTAB) lutram = can_lutram_be_used(r);
  if (!lutram && !can_orvsyncram_be_used(r)) return done();
  create_ram_candidate(r, mux, false, lutram);
  converted = true;
  if (r.m_found_incorrect_secondary_reg) {
    MSG_W* msg = MSG_INFER::W::INCORRECT_RAM_SECONDARY_REG();
    infer_attach_location(msg, r.m_first_bit_dff);
    msg->post();
    delete msg;
  }
  return done();
}

void OPT_RAM_INFERENCE::try_to_infer_from_mux(CDB_SGATE_OPERATOR* mux) {
  ++m_muxes_handed;
  if (m_muxes.count(mux) != 0) return;
  ACF_ENUM_VALUE_ENUM style = get_single_hier_ramstyle(mux);
  // A multiplexer that no instance name reaches has no ramstyle of its own.
  const bool named = mux->get_instance_name() != nullptr ||
                     (m_hierarchy != nullptr && m_hierarchy->get_instance_name() != nullptr);
  if (style == ACF_RAMSTYLE_AUTO && named) style = get_ramstyle(mux, m_hierarchy);
  if (style == ACF_RAMSTYLE_LOGIC) return;
  OPT_RAM_POTENTIAL_CANDIDATE r(mux, style);
  auto* hints = SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance();
  std::shared_ptr<SYNTH::SFV::MUX2RAM_FV_HINT> hint = hints->get_hint(mux, true);
  if (find_ram_block(r)) {
    if (m_verbose) infer_msg_debug(" RAM inferred from dffs & mux");
  } else if (hints->is_enabled() && hints->has_hint(mux)) {
    hints->remove_hint(mux);
  }
  hints->release_hint(hint);
}
