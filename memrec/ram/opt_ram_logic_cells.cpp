// The bit cells of a RAM rebuilt from logic: one register (synchronous RAM) or latch (asynchronous
// RAM) per stored bit with its hold or port-select multiplexers, the word enables of the byte
// lanes, and the port-B word and bit of a true dual-port RAM whose ports differ in width. Called
// by the RAM-to-logic conversion of the inferencer after every check has passed.
#include <algorithm>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "ktl_bool_vector_sys.h"
#include "opt_ram_logic_register.h"
#include "opt_ram_potential_candidate.h"
#include "sutil_sgate_util.h"

namespace {

// `to` reads `from` plain (never inverted); nothing for a missing `to` (a word no read reaches).
void drive(CDB_SGATE_ITERM* to, CDB_SGATE_OTERM* from) {
  if (to == nullptr) return;
  to->connect(from);
  to->clear_invert();
}

// A two-input multiplexer named after the RAM gate: `select` ? data1 : data0.
CDB_SGATE_MUX* create_mux(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* name_node) {
  CDB_SGATE_MUX* mux = new CDB_SGATE_MUX(nullptr);
  netlist->add_node(mux, true);
  sutil_create_synthesized_name(mux, name_node, "mux");
  // Inputs 0 and 1 carry data and input 2 is the select; the cells below rely on this order.
  mux->create_standard_inputs();
  return mux;
}

}  // namespace

// The gate that lends its name to the created nodes; the synchronous one takes precedence.
CDB_SGATE_NODE* OPT_RAM_POTENTIAL_CANDIDATE::ram_gate() const {
  if (m_sync_ram != nullptr) return m_sync_ram;
  return m_async_ram;
}

// Only a synchronous RAM gate can ask for its contents to be cleared; without one the answer is
// no.
bool OPT_RAM_POTENTIAL_CANDIDATE::cell_uses_write_clear() const {
  const CDB_SGATE_RAM_BASE* ram = m_sync_ram;
  return ram != nullptr && ram->get_clear_content();
}

// Maps a write-side word and bit to a position in the initial contents. The plain layout stores
// all words of bit 0, then all words of bit 1, and so on: with 16 words, bit 2 of word 3 is at 2 *
// 16 + 3 = 35.
unsigned OPT_RAM_POTENTIAL_CANDIDATE::content_index(unsigned word, unsigned bit) const {
  const unsigned wd = m_ram_write_depth, ww = m_write_data_width, rw = m_read_data_width, rd = m_ram_read_depth;
  // Contents laid out in the wider words of port B: with 8-bit words against 32-bit ones and a
  // port-B depth of 64, word 5 starts at bit 40, which is bit 8 of wide word 1. Its bit 3 is
  // therefore at 1 + (8 + 3) * 64 = 705.
  if (m_is_true_dual_port && m_mif_in_port_b_layout && m_read_data_width_b > rw) {
    const unsigned wb = m_read_data_width_b;
    return (rw * word) / wb + ((rw * word) % wb + bit) * opt_ram_depth_of_width(m_read_address_width_b);
  }
  // The same regrouping for a wider read side: with 4-bit writes, 16-bit reads and a read depth of
  // 32, word 6 starts at bit 24, so its bit 1 is at (8 + 1) * 32 + 1 = 289.
  if (!m_is_true_dual_port && is_mixed_width() && m_mif_in_read_layout && rw > ww) {
    const unsigned index = ((ww * word) % rw + bit) * rd + (ww * word) / rw;
    if (m_verbose) infer_msg_debug("index = %d from bit_index = %d and data_index = %d", index, word, bit);
    return index;
  }
  return bit * wd + word;
}

// Must run after the cell is fully wired. It inverts only the loads present at that moment, and a
// later drive() would clear the inversion of its load again.
void OPT_RAM_POTENTIAL_CANDIDATE::set_cell_power_up(CDB_SGATE_DFF* dff, unsigned word, unsigned bit,
                                                    const KTL_BOOL_VECTOR* content) const {
  if (content == nullptr) return;
  // Read before the next line overwrites the power-up value, so that replacing this setting can be
  // recorded.
  const bool dont_care = (dff->get_power_up() & 0x2) != 0;
  dff->set_power_up_low();
  if (dont_care) dff->set_power_up_changed(true);
  const unsigned index = content_index(word, bit);
  // A position past the end of the contents counts as 0, and the register then needs no inversion.
  if (index >= content->size() || !(*content)[index]) return;
  // The register stores the bit inverted, so that it powers up as 1 while its power-up value is 0.
  dff->get_slot(0)->invert();
  // Each load inverts the output back, the hold path included, so the logic around the cell sees
  // the true value: a stored 1 sits in the register as 0 and is read as 1.
  for (CDB_SGATE_ITERM* load : dff->get_oterm(0)->get_fanouts()) load->invert();
}

// One bit of a synchronous RAM: the multiplexer feeds the register its own output until the enable
// selects the write data.
void OPT_RAM_POTENTIAL_CANDIDATE::create_ram_bit_dff(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data,
                                                     const RAM_SECONDARY_SIGNALS& group, CDB_SGATE_OTERM* enable,
                                                     CDB_SGATE_ITERM* read, unsigned word, unsigned bit,
                                                     const KTL_BOOL_VECTOR* content) {
  CDB_SGATE_NODE* name_node = ram_gate();
  CDB_SGATE_DFF* dff = opt_ram_create_logic_register(netlist, name_node, group.m_clock, cell_uses_write_clear() ? group.m_clear : nullptr,
                                                      nullptr);
  CDB_SGATE_MUX* hold = create_mux(netlist, name_node);
  drive(hold->get_ordered_input_term(0), dff->get_oterm(0));
  sutil_copy_fanin(data, hold->get_ordered_input_term(1));
  drive(hold->get_ordered_input_term(2), enable);
  drive(dff->get_slot(0), hold->get_oterm(0));
  // With new-data behavior the read taps the value about to be stored: with the register at 0 and
  // a 1 being written it sees 1 at once, while the register output shows 1 only after the clock
  // edge.
  drive(read, m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA ? hold->get_oterm(0) : dff->get_oterm(0));
  set_cell_power_up(dff, word, bit, content);
}

void OPT_RAM_POTENTIAL_CANDIDATE::create_ram_bit_latch(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data,
                                                       CDB_SGATE_OTERM* enable, CDB_SGATE_ITERM* read) {
  CDB_SGATE_LATCH* latch = new CDB_SGATE_LATCH(nullptr);
  netlist->add_node(latch, true);
  sutil_create_real_or_temp_name(latch, ram_gate(), "latch");
  sutil_copy_fanin(data, opt_ram_add_ordered_input(latch, DB_IN_DATAIN, 0));
  drive(opt_ram_add_ordered_input(latch, DB_IN_LATCH_ENA, 1), enable);
  // The latch gets no clear or preset from the RAM, so both inputs are tied inactive.
  opt_ram_add_ordered_input(latch, DB_IN_ACLR, 2)->set_gnd();
  opt_ram_add_ordered_input(latch, DB_IN_APRESET, 3)->set_gnd();
  drive(read, latch->get_oterm(0));
}

// Builds one bit written by two ports. The cell is complete and connected even when the result is
// false, which only tells the caller that the requested read modes cannot be reproduced exactly.
bool OPT_RAM_POTENTIAL_CANDIDATE::create_true_dual_port_ram_bit_dff(
    CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data_a, CDB_SGATE_ITERM* data_b, const RAM_SECONDARY_SIGNALS& group,
    CDB_SGATE_OTERM* enable_a, CDB_SGATE_OTERM* enable_b, CDB_SGATE_ITERM* read_a, CDB_SGATE_ITERM* read_b,
    unsigned word, unsigned bit, const KTL_BOOL_VECTOR* content) {
  CDB_SGATE_NODE* name_node = ram_gate();
  CDB_SGATE_DFF* dff = opt_ram_create_logic_register(netlist, name_node, group.m_clock, cell_uses_write_clear() ? group.m_clear : nullptr,
                                                      nullptr);
  // Port A's write first, port B's over it: port B wins when both write the bit.
  CDB_SGATE_MUX* first = create_mux(netlist, name_node);
  drive(first->get_ordered_input_term(0), dff->get_oterm(0));
  sutil_copy_fanin(data_a, first->get_ordered_input_term(1));
  drive(first->get_ordered_input_term(2), enable_a);
  CDB_SGATE_MUX* second = create_mux(netlist, name_node);
  drive(second->get_ordered_input_term(0), first->get_oterm(0));
  if (data_b == nullptr)
    second->get_ordered_input_term(1)->set_gnd();
  else
    sutil_copy_fanin(data_b, second->get_ordered_input_term(1));
  // With the select at ground the second multiplexer passes the first one through, so a missing
  // port-B enable means port B never writes.
  if (enable_b == nullptr)
    second->get_ordered_input_term(2)->set_gnd();
  else
    drive(second->get_ordered_input_term(2), enable_b);
  drive(dff->get_slot(0), second->get_oterm(0));

  // Three points can be read: the register before any write, the first multiplexer with port A's
  // write, and the second with both. With 0 stored, A writing 1 and B writing 0, they carry 0, 1
  // and 0.
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR a = m_read_during_write_behavior, b = m_read_during_write_behavior_b;
  CDB_SGATE_OTERM* source_a = dff->get_oterm(0);
  // Port A sees its own write in both cases; whether it also sees port B's write in the same cycle
  // decides between the two multiplexers.
  if (a == CDB_RAM_RDW_NEW_DATA || a == CDB_RAM_RDW_DONT_CARE)
    source_a = m_rdw_read_a_write_b == CDB_RAM_RDW_NEW_DATA ? second->get_oterm(0) : first->get_oterm(0);
  CDB_SGATE_OTERM* source_b = dff->get_oterm(0);
  // New data on port B has to come from the second multiplexer, the only point that includes its
  // own write. If it reads old data but port A's write as new, the first multiplexer shows exactly
  // that.
  if (b == CDB_RAM_RDW_NEW_DATA)
    source_b = second->get_oterm(0);
  else if ((b == CDB_RAM_RDW_OLD_DATA || b == CDB_RAM_RDW_DONT_CARE) && m_rdw_read_b_write_a == CDB_RAM_RDW_NEW_DATA)
    source_b = first->get_oterm(0);
  if (read_a != nullptr) drive(read_a, source_a);
  if (read_b != nullptr) drive(read_b, source_b);
  set_cell_power_up(dff, word, bit, content);
  // Modes the cell cannot read: port A reading a port-B write delayed, or port B reading its own
  // write while it reads port A's old or delayed.
  if ((a == CDB_RAM_RDW_NEW_DATA || a == CDB_RAM_RDW_DONT_CARE) && m_rdw_read_a_write_b == CDB_RAM_RDW_DELAYED_NEW_DATA)
    return false;
  if (b == CDB_RAM_RDW_NEW_DATA &&
      (m_rdw_read_b_write_a == CDB_RAM_RDW_OLD_DATA || m_rdw_read_b_write_a == CDB_RAM_RDW_DELAYED_NEW_DATA))
    return false;
  return true;
}

// One bit of an asynchronous RAM with two write ports: a multiplexer picks the data and the OR of
// both enables opens the latch.
void OPT_RAM_POTENTIAL_CANDIDATE::create_true_dual_port_ram_bit_latch(CDB_SGATE_NETLIST* netlist,
                                                                      CDB_SGATE_ITERM* data_a, CDB_SGATE_ITERM* data_b,
                                                                      CDB_SGATE_OTERM* enable_a,
                                                                      CDB_SGATE_OTERM* enable_b,
                                                                      CDB_SGATE_ITERM* read_a,
                                                                      CDB_SGATE_ITERM* read_b) {
  CDB_SGATE_NODE* name_node = ram_gate();
  CDB_SGATE_MUX* mux = create_mux(netlist, name_node);
  // Only port B's enable drives the select, so port A's data passes when A writes alone, and port
  // B wins when both write.
  sutil_copy_fanin(data_a, mux->get_ordered_input_term(0));
  if (data_b == nullptr)
    mux->get_ordered_input_term(1)->set_gnd();
  else
    sutil_copy_fanin(data_b, mux->get_ordered_input_term(1));
  if (enable_b == nullptr)
    mux->get_ordered_input_term(2)->set_gnd();
  else
    drive(mux->get_ordered_input_term(2), enable_b);
  CDB_SGATE_COMB* any = new CDB_SGATE_COMB(nullptr, CDB_COMB_OR);
  netlist->add_node(any, true);
  sutil_create_synthesized_name(any, name_node, "or");
  drive(any->create_input_term(DB_IN_DATAIN, 0), enable_a);
  CDB_SGATE_ITERM* second = any->create_input_term(DB_IN_DATAIN, 1);
  if (enable_b == nullptr)
    second->set_gnd();
  else
    drive(second, enable_b);
  CDB_SGATE_LATCH* latch = new CDB_SGATE_LATCH(nullptr);
  netlist->add_node(latch, true);
  sutil_create_real_or_temp_name(latch, name_node, "latch");
  drive(opt_ram_add_ordered_input(latch, DB_IN_DATAIN, 0), mux->get_oterm(0));
  drive(opt_ram_add_ordered_input(latch, DB_IN_LATCH_ENA, 1), any->get_oterm(0));
  if (read_a != nullptr) drive(read_a, latch->get_oterm(0));
  if (read_b != nullptr) drive(read_b, latch->get_oterm(0));
}

// Registered byte enables take precedence over plain ones, and null means the port has none. The
// result points into this record, so the caller must not free it.
const OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC* OPT_RAM_POTENTIAL_CANDIDATE::get_byte_enable_iterm_vec(char port) const {
  if (port != PORT_A && port != PORT_B) INFER_INTERNAL_ERROR("port == 'a' || port == 'b'");
  const ITERM_VEC& registered = port == PORT_A ? m_byte_enable_a_dff_d_iterm_vec : m_byte_enable_b_dff_d_iterm_vec;
  const ITERM_VEC& plain = port == PORT_A ? m_byte_enable_a_iterm_vec : m_byte_enable_b_iterm_vec;
  if (!registered.empty()) return &registered;
  if (!plain.empty()) return &plain;
  return nullptr;
}

// Narrows the enable of a word to the byte lane of one bit with an AND gate. The decoder output
// comes back unchanged when the option is off, the port has no byte enables or there is no decoder
// output.
CDB_SGATE_OTERM* OPT_RAM_POTENTIAL_CANDIDATE::get_enable_oterm(CDB_SGATE_OTERM* decoder_out, unsigned bit, char port,
                                                               CDB_SGATE_NETLIST* netlist) {
  if (!cfg_is_on("kis_infer_mixed_width_and_byte_enabled_rams", true)) return decoder_out;
  const ITERM_VEC* enables = get_byte_enable_iterm_vec(port);
  if (enables == nullptr || enables->empty() || decoder_out == nullptr) return decoder_out;
  const unsigned width = port == PORT_A ? m_write_data_width : m_write_data_width_b;
  const unsigned lanes = static_cast<unsigned>(enables->size());
  // One byte enable covers the whole word; with several, each covers width / lanes bits.
  const unsigned lane = lanes == 1 ? 0 : bit / std::max(1u, width / lanes);
  // For 32 bits in 4 lanes, bit 17 falls in lane 17 / 8 = 2. A width the lanes do not divide can
  // run past the last lane: 18 bits in 4 lanes give 4 bits each, so bit 17 lands in lane 4 and
  // stops here.
  if (lane >= lanes) INFER_INTERNAL_ERROR("byte_enable_index < byte_enable_width");
  CDB_SGATE_COMB* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND);
  netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, ram_gate(), "and");
  drive(gate->create_input_term(DB_IN_DATAIN, 0), decoder_out);
  sutil_copy_fanin((*enables)[lane], gate->create_input_term(DB_IN_DATAIN, 1));
  return gate->get_oterm(0);
}

// Translates a port-A word and bit to port B. The outputs are left untouched when no translation
// is needed, so the caller has to set them to a usable word and bit beforehand.
void OPT_RAM_POTENTIAL_CANDIDATE::set_bit_and_data_index_for_b(unsigned word, unsigned bit, unsigned& out_word,
                                                               unsigned& out_bit) const {
  if (!m_is_true_dual_port || !cfg_is_on("kis_infer_true_dual_port_rams", true)) return;
  // A port B that does not write is measured by its read width instead.
  const unsigned width_b = is_write_port_unconnected(PORT_B) ? m_read_data_width_b : m_write_data_width_b;
  // This also keeps a zero width away from the divisions below.
  if (width_b == 0 || width_b == m_write_data_width) return;
  // Both ports number the same bits in one row: with 8 bits on port A and 32 on port B, bit 3 of
  // word 5 is bit 43, which is word 1, bit 11 on port B.
  const unsigned linear = m_write_data_width * word + bit;
  out_word = linear / width_b;
  out_bit = linear % width_b;
}
