// Clear emulation for a memory block without the clear the design's read registers had: the
// clear is taken off the component and given to a switch register whose output is 0 from a clear
// until the next enabled clock edge. A cleared output register reads 0 until then (an and gate per
// bit); a cleared read address reads word 0, whose copy a shadow register per bit keeps (loaded by
// every write to word 0, powered up with its initial content).
#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "ktl_bool_vector_sys.h"
#include "mif_synthesis_services.h"
#include "opt_ram_candidate.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

// Rebuilds a clear in plain logic around the memory. Both emulate methods first have
// create_clear_switch_dff copy the clear into a switch register, then null m_clear in the
// candidate's signals, so that order must stay. The read outputs are rewired bit by bit through
// insert_behind, which puts an and gate or a mux between a memory output and its old loads. For a
// cleared read address, create_first_address_write_sgate detects writes to word 0, and its output,
// narrowed by slice or byte enable where needed, loads the shadow registers.
CDB_SGATE_COMB* new_and(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* name_node) {
  auto* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, true);
  netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, "and");
  return gate;
}

// The gate takes over the loads of `out` (when there is one) and `out` drives a new input of it.
void insert_behind(CDB_SGATE_NODE* gate, CDB_SGATE_OTERM* out, CDB_SGATE_ITERM* input) {
  // A bit without an output terminal still gets its gate, but the input given here stays undriven.
  if (out == nullptr) return;
  // The loads move first. If `out` already drove the gate's input, that input would be among the
  // adopted loads and the gate would feed itself.
  gate->get_oterm(0)->adopt_fanouts(out);
  out->insert_fanout(input);
}

}  // namespace

// Data is tied high, so a clear sets the output to 0 and the first enabled edge after it loads 1.
// `fallback_enable` counts only when the signals have no clock enable of their own. A null clear
// is skipped silently, so callers check it beforehand.
CDB_SGATE_DFF* OPT_RAM_CANDIDATE::create_clear_switch_dff(CDB_SGATE_NODE* name_node,
                                                          const RAM_SECONDARY_SIGNALS& signals,
                                                          CDB_SGATE_ITERM* fallback_enable) {
  auto* dff = new CDB_SGATE_DFF(nullptr, true);
  if (name_node->get_instance_name() != nullptr) sutil_create_real_or_temp_name(dff, name_node, "dff");
  m_netlist->add_node(dff, true);
  CDB_SGATE_ITERM* d = dff->create_input_term(DB_IN_DATAIN, 0);
  dff->set_ordered_input_term(0, d);
  d->set_vcc();
  // Runs before the lookups below, which fetch slot 4 for the enable and slot 2 for the clear;
  // only slot 0 has been filled by hand.
  OPT_RAM_POTENTIAL_CANDIDATE::create_default_dff_secondary_iterms(dff, signals.m_clock);
  CDB_SGATE_ITERM* enable = signals.m_clock_enable != nullptr ? signals.m_clock_enable : fallback_enable;
  if (enable != nullptr) sutil_copy_fanin(enable, dff->get_ordered_input_term(4));
  if (signals.m_clear != nullptr) sutil_copy_fanin(signals.m_clear, dff->get_ordered_input_term(2));
  return dff;
}

void OPT_RAM_CANDIDATE::emulate_data_out_clear(CDB_SGATE_NODE* name_node) {
  // A reference, so nulling m_clear below changes the candidate itself. When the data-out
  // registers serve as read-address registers, their clear is held in the read-address record.
  RAM_SECONDARY_SIGNALS& signals =
      m_use_data_out_dffs_as_read_address_dffs ? m_read_address_a_dff_signals : m_data_out_a_dff_signals;
  if (signals.m_clear == nullptr)
    INFER_INTERNAL_ERROR(m_use_data_out_dffs_as_read_address_dffs
                             ? "this->m_read_address_a_dff_signals.clear_iterm != NULL"
                             : "this->m_data_out_a_dff_signals.clear_iterm != NULL");
  CDB_SGATE_DFF* clear_switch = create_clear_switch_dff(name_node, signals, nullptr);
  signals.m_clear = nullptr;
  for (int i = 0; i < m_read_data_width; ++i) {
    CDB_SGATE_COMB* gate = new_and(m_netlist, name_node);
    CDB_SGATE_ITERM* first = rtl_insert_comb_fanin(gate, nullptr);
    insert_behind(gate, static_cast<size_t>(i) < m_data_out_a_oterm_vec.size() ? m_data_out_a_oterm_vec[i] : nullptr,
                  first);
    rtl_insert_comb_fanin(gate, clear_switch->get_oterm(0));
  }
}

// Yields 1 when the write enable is on and every compared address bit is 0, which is why the
// address inputs are inverted.
CDB_SGATE_NODE* OPT_RAM_CANDIDATE::create_first_address_write_sgate(CDB_SGATE_NODE* name_node) {
  CDB_SGATE_COMB* gate = new_and(m_netlist, name_node);
  sutil_copy_fanin(m_comp_write_enable_a_iterm, rtl_insert_comb_fanin(gate, nullptr));
  size_t from = 0;
  // When writes are narrower than reads, the low write-address bits only tell the slice of a read
  // word and are left out. With a 10-bit write address and an 8-bit read address, from is 2: write
  // addresses 0 to 3 all have bits 2 to 9 at 0 and count as word 0.
  if (m_write_data_width < m_read_data_width)
    from = static_cast<size_t>(std::max(0, m_write_address_width - m_read_address_width));
  for (size_t k = from; k < m_comp_address_a_iterm_vec.size(); ++k) {
    CDB_SGATE_ITERM* in = rtl_insert_comb_fanin(gate, nullptr);
    sutil_copy_fanin(m_comp_address_a_iterm_vec[k], in);
    in->invert();
  }
  return gate;
}

// Builds the copy of one bit of word 0 and the mux that can show it in place of the memory's
// output. The register runs on the write clock, since it follows writes, while the mux follows the
// read side's clear switch.
void OPT_RAM_CANDIDATE::create_zero_address_shadow_register(CDB_SGATE_NODE* name_node, int bit,
                                                            CDB_SGATE_NODE* enable, CDB_SGATE_NODE* clear_switch,
                                                            bool use_initial_content, KTL_BOOL_VECTOR* content) {
  auto* dff = new CDB_SGATE_DFF(nullptr, true);
  if (name_node->get_instance_name() != nullptr) sutil_create_real_or_temp_name(dff, name_node, "dff");
  m_netlist->add_node(dff, true);
  CDB_SGATE_ITERM* d = dff->create_input_term(DB_IN_DATAIN, 0);
  dff->set_ordered_input_term(0, d);
  // A read word wider than a write reuses the data inputs: with 8 write bits, read bit 13 takes
  // data bit 5. The second modulo keeps the index inside the terminal vector if that is shorter
  // than the width.
  if (m_write_data_width > 0 && !m_comp_data_in_a_iterm_vec.empty())
    sutil_copy_fanin(m_comp_data_in_a_iterm_vec[static_cast<size_t>(bit % m_write_data_width) %
                                                m_comp_data_in_a_iterm_vec.size()],
                     d);
  OPT_RAM_POTENTIAL_CANDIDATE::create_default_dff_secondary_iterms(dff, m_ram_write_signals.m_clock);
  if (use_initial_content && content != nullptr) {
    // The content is laid out by bit, with m_ram_read_depth entries for each, so a bit's value in
    // word 0 is the first of its run: at depth 256, bit 3 is found at 768. An index past the end
    // counts as 0.
    const uint32_t index = static_cast<uint32_t>(bit) * static_cast<uint32_t>(m_ram_read_depth);
    const bool high = index < content->size() && (*content)[index];
    if (high)
      dff->set_power_up_high();
    else
      dff->set_power_up_low();
  }
  CDB_SGATE_ITERM* ce = dff->get_ordered_input_term(4);
  // The default enable gives way to the write detector. Its inversion is removed because a 1 from
  // the detector means load.
  ce->disconnect();
  enable->get_oterm(0)->insert_fanout(ce);
  ce->clear_invert();
  auto* mux = new CDB_SGATE_MUX(nullptr);
  m_netlist->add_node(mux, true);
  sutil_create_synthesized_name(mux, name_node, "mux");
  CDB_SGATE_ITERM* shadow = mux->create_input_term(DB_IN_MUX_DATA0, 0);
  mux->set_ordered_input_term(0, shadow);
  dff->get_oterm(0)->insert_fanout(shadow);
  CDB_SGATE_ITERM* memory = mux->create_input_term(DB_IN_MUX_DATA1, 0);
  mux->set_ordered_input_term(1, memory);
  insert_behind(mux, static_cast<size_t>(bit) < m_data_out_a_oterm_vec.size() ? m_data_out_a_oterm_vec[bit] : nullptr,
                memory);
  // The switch is 0 after a clear and selects data input 0, the shadow; once it is 1, data input 1
  // passes the memory's output.
  CDB_SGATE_ITERM* select = mux->create_input_term(DB_IN_MUX_SEL, 0);
  mux->set_ordered_input_term(2, select);
  clear_switch->get_oterm(0)->insert_fanout(select);
}

void OPT_RAM_CANDIDATE::emulate_read_address_clear(CDB_SGATE_NODE* name_node) {
  if (m_read_address_a_dff_signals.m_clear == nullptr)
    INFER_INTERNAL_ERROR("this->m_read_address_a_dff_signals.clear_iterm != NULL");
  // Used only if the read-address signals have no clock enable: port A's stall terminal for a ROM,
  // port B's for other memories, none for true dual-port.
  CDB_SGATE_ITERM* fallback = m_is_true_dual_port ? nullptr
                              : m_is_rom          ? m_comp_address_stall_a_iterm
                                                  : m_comp_address_stall_b_iterm;
  CDB_SGATE_DFF* clear_switch = create_clear_switch_dff(name_node, m_read_address_a_dff_signals, fallback);
  CDB_SGATE_NODE* first_address = create_first_address_write_sgate(name_node);
  m_read_address_a_dff_signals.m_clear = nullptr;
  KTL_BOOL_VECTOR content;
  bool use_initial_content = false;
  if (!m_mif_filename.empty() && m_ram_read_depth > 0 && m_read_data_width > 0) {
    content.resize(static_cast<uint32_t>(m_ram_read_depth) * static_cast<uint32_t>(m_read_data_width), false);
    // The size check keeps size() - 1 from wrapping around on an empty vector.
    if (content.size() > 0) content.assign(0, content.size() - 1, false);
    // A false result means the shadow registers get no explicit power-up level.
    use_initial_content = cdb_set_ram_content(&content, m_mif_filename.c_str(), 0,
                                              static_cast<unsigned>(m_ram_read_depth - 1),
                                              static_cast<unsigned>(m_ram_read_depth),
                                              static_cast<unsigned>(m_read_data_width),
                                              m_facade != nullptr ? m_facade->get_namespace() : nullptr, nullptr);
  }
  if (m_write_data_width < m_read_data_width) {
    // Each write covers one slice of word 0: a decoder on the low write-address bits picks it.
    const int low = std::max(0, m_write_address_width - m_read_address_width);
    // With low = 2 the decoder has four outputs, one for each write address that falls in word 0.
    // Each is anded with the word 0 detector, so a write loads just its own slice.
    auto* decoder = new CDB_SGATE_OPERATOR("", CDB_OPER_DECODER);
    m_netlist->add_node(decoder, true);
    sutil_create_synthesized_name(decoder, name_node, "bypass_decoder");
    CDB_SGATE_OPER_PORT_ENTRY* inputs = decoder->create_port(CDB_OPER_PORT_SELECT, low);
    for (int k = 0; k < low; ++k)
      if (static_cast<size_t>(k) < m_comp_address_a_iterm_vec.size())
        sutil_copy_fanin(m_comp_address_a_iterm_vec[k], inputs->get_iterm(k));
    CDB_SGATE_OPER_PORT_ENTRY* outputs = decoder->create_port(CDB_OPER_PORT_OUTPUT, 1 << low);
    std::vector<CDB_SGATE_NODE*> slice_enables;
    for (int j = 0; j < (1 << low); ++j) {
      CDB_SGATE_COMB* gate = new_and(m_netlist, name_node);
      rtl_insert_comb_fanin(gate, outputs->get_oterm(j));
      rtl_insert_comb_fanin(gate, first_address->get_oterm(0));
      slice_enables.push_back(gate);
    }
    for (int i = 0; i < m_read_data_width; ++i) {
      // With 8-bit writes, read bit 13 belongs to slice 1. Bits beyond the last full slice fall to
      // the last one; the list has at least one entry, as 1 << low is never 0.
      const size_t slice = std::min(static_cast<size_t>(i / std::max(1, m_write_data_width)), slice_enables.size() - 1);
      create_zero_address_shadow_register(name_node, i, slice_enables[slice], clear_switch, false, nullptr);
    }
    return;
  }
  const size_t n = m_comp_byteena_a_iterm_vec.size();
  if (n > 0 && m_write_data_width != m_read_data_width)
    INFER_INTERNAL_ERROR("m_write_data_width == m_read_data_width");
  for (int i = 0; i < m_read_data_width; ++i) {
    CDB_SGATE_NODE* enable = first_address;
    if (n >= 2) {
      // With 36 bits and 4 byte enables, per_byte is 9 and bit 20 uses enable 2. If the division
      // leaves a remainder, the clamp gives the leftover bits to the last enable: for 10 bits and
      // 3 enables, bit 9 would otherwise ask for enable 3.
      const size_t per_byte = std::max<size_t>(1, static_cast<size_t>(m_read_data_width) / n);
      CDB_SGATE_COMB* gate = new_and(m_netlist, name_node);
      rtl_insert_comb_fanin(gate, first_address->get_oterm(0));
      sutil_copy_fanin(m_comp_byteena_a_iterm_vec[std::min(static_cast<size_t>(i) / per_byte, n - 1)],
                       rtl_insert_comb_fanin(gate, nullptr));
      enable = gate;
    }
    create_zero_address_shadow_register(name_node, i, enable, clear_switch, use_initial_content, &content);
  }
}
