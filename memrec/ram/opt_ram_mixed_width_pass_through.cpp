// Pass-through logic of a RAM whose read words differ in width from its write words. The address
// compare covers the top address bits both ports share; the remaining low address bits pick the
// slice: of the read word that a narrower write covers (a decoder on the low write-address bits),
// or of the wider written word that the read shows (a multiplexer on the low read-address bits).
#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "ktl_bool_vector_sys.h"
#include "opt_ram_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_sgate_util.h"
#include "sfv_hint_managers.h"
#include "sutil_sgate_util.h"

namespace {

constexpr int BYPASS_READ_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::READ_ADDRESS;
constexpr int BYPASS_WRITE_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ADDRESS;
constexpr int BYPASS_WRITE_ENABLE = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ENABLE;

// Null past the end lets the callers loop over a port's nominal width even when the vector holds
// fewer terminals.
CDB_SGATE_ITERM* entry(const std::vector<CDB_SGATE_ITERM*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; }
CDB_SGATE_OTERM* entry(const std::vector<CDB_SGATE_OTERM*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; }

CDB_SGATE_COMB* new_comb(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* name_node, CDB_COMB_TYPE type, const char* base) {
  auto* gate = new CDB_SGATE_COMB(nullptr, type, true);
  netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, base);
  return gate;
}

// A new multiplexer whose output takes over the loads of `loads_of` (when given).
CDB_SGATE_MUX* new_mux(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* name_node, CDB_SGATE_OTERM* loads_of) {
  // The slots are fixed as 0 for the memory side, 1 for the bypass side and 2 for the select, and
  // the callers connect them by these numbers. The inputs are left undriven here.
  auto* mux = new CDB_SGATE_MUX(nullptr);
  netlist->add_node(mux, true);
  sutil_create_synthesized_name(mux, name_node, "mux");
  static const DB_INPUT_PORT_TYPE types[3] = {DB_IN_MUX_DATA0, DB_IN_MUX_DATA1, DB_IN_MUX_SEL};
  for (int slot = 0; slot < 3; ++slot) mux->set_ordered_input_term(slot, mux->create_input_term(types[slot], 0));
  if (loads_of != nullptr) mux->get_oterm(0)->adopt_fanouts(loads_of);
  return mux;
}

// A null source leaves the input undriven, so callers can pass the result of a lookup without
// testing it.
void drive(CDB_SGATE_OTERM* source, CDB_SGATE_ITERM* input) {
  if (source != nullptr) source->insert_fanout(input);
}

}  // namespace

// Returns the signal that is 1 when a write is enabled and its address matches the read address in
// the shared top bits. The match is built as an AND of the write enable and one inverted XOR per
// compared bit. The low bits left out here are handled by the two slice selectors.
CDB_SGATE_OTERM* OPT_RAM_CANDIDATE::create_bypass_select_mixed_width(const MIXED_WIDTH_PORTS& p) {
  const unsigned n = std::min(p.read_address_width, p.write_address_width);
  // Skipping the low bits of the longer address lines up the top bits. With 4 write-address bits
  // for 8-bit words and 3 read-address bits for 16-bit words, n is 3, write_from is 1 and
  // read_from is 0, so write bits 1 to 3 are compared with read bits 0 to 2.
  unsigned write_from = p.write_address_width - n, read_from = p.read_address_width - n;
  const bool read_registered = p.read_signals.m_clock != nullptr;
  const ITERM_VEC& reads = read_registered ? *p.read_address_d : *p.read_address;
  const bool equal_widths = p.read_data_width == p.write_data_width;
  // Here the words are equally wide and the extra write-address bit is a top bit tied to 0, so
  // there is no slice to pick. The compare must then start at bit 0: with 4 and 3 address bits it
  // pairs bits 0 to 2 of both sides and leaves the constant bit 3 out.
  if (write_from == 1 && equal_widths && p.actual_write_depth == p.ram_read_depth &&
      opt_ram_is_tied_to_gnd(entry(*p.write_address_d, p.write_address_width - 1))) {
    infer_msg_debug("Found fake mixed-width case - changing number of lsbs");
    write_from = 0;
  }
  // The mirror case, in which the read address has the extra constant top bit.
  if (read_from == 1 && equal_widths && p.ram_write_depth == p.actual_read_depth &&
      opt_ram_is_tied_to_gnd(entry(reads, p.read_address_width - 1))) {
    infer_msg_debug("Found fake mixed-width case - changing number of lsbs");
    read_from = 0;
  }
  // These are local copies because create_bypass_dff takes a pointer to a group it may modify,
  // while `p` is const.
  RAM_SECONDARY_SIGNALS write_signals = p.write_signals;
  RAM_SECONDARY_SIGNALS write_address_signals = p.write_address_signals;
  CDB_SGATE_NODE* write_enable_dff = nullptr;
  // An unregistered bypass uses the write signals of the current cycle. Its address group is
  // emptied so that the clock comparison further down sets it against the equally empty group of
  // an unclocked read.
  if (p.registered)
    write_enable_dff = create_bypass_dff(p.write_enable, &write_signals, p.dual_port, BYPASS_WRITE_ENABLE);
  else
    write_address_signals = RAM_SECONDARY_SIGNALS{};
  RAM_SECONDARY_SIGNALS read_signals;
  if (read_registered) {
    read_signals = p.read_signals;
    if (p.read_address_enable != nullptr) {
      // The address enable takes the clock-enable place of the group, so a group that already has
      // one would lose it.
      if (read_signals.m_clock_enable != nullptr)
        INFER_INTERNAL_ERROR("bypass_read_signals.clock_enable_iterm == NULL");
      read_signals.m_clock_enable = p.read_address_enable;
    }
  }
  ITERM_VEC write_vec, read_vec;
  for (unsigned k = 0; k < n; ++k) {
    write_vec.push_back(entry(*p.write_address_d, write_from + k));
    read_vec.push_back(entry(reads, read_from + k));
  }
  auto same = [](const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) { return rtl_iterms_have_same_source(a, b); };
  // When both addresses come from the same signals and are held by equal registers, or by none,
  // they match in every cycle, and the write enable alone is the select. The first test matters:
  // the same source seen directly on one side and through a register on the other belongs to two
  // different cycles.
  if (read_registered == p.registered && rtl_iterm_vectors_have_same_source(write_vec, read_vec) &&
      same(write_address_signals.m_clock, read_signals.m_clock) &&
      same(write_address_signals.m_clock_enable, read_signals.m_clock_enable) &&
      same(write_address_signals.m_clear, read_signals.m_clear)) {
    if (write_enable_dff != nullptr) return write_enable_dff->get_oterm(0);
    return p.write_enable != nullptr ? p.write_enable->get_source() : nullptr;
  }
  CDB_SGATE_COMB* gate = new_comb(m_netlist, m_name_node, CDB_COMB_AND, "and");
  if (write_enable_dff != nullptr)
    rtl_insert_comb_fanin(gate, write_enable_dff->get_oterm(0));
  else
    sutil_copy_fanin(p.write_enable, rtl_insert_comb_fanin(gate, nullptr));
  // Each side is delayed on its own terms, the write address by `p.registered` and the read
  // address by its clock. A clocked read with an unregistered bypass thus compares the held read
  // address with the write address of the current cycle.
  for (unsigned k = 0; k < n; ++k) {
    CDB_SGATE_COMB* x = new_comb(m_netlist, m_name_node, CDB_COMB_XOR, "xor");
    if (p.registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(write_vec[k], &write_address_signals, p.dual_port,
                                                 BYPASS_WRITE_ADDRESS)->get_oterm(0));
    else
      sutil_copy_fanin(write_vec[k], rtl_insert_comb_fanin(x, nullptr));
    if (read_registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(read_vec[k], &read_signals, p.dual_port,
                                                 BYPASS_READ_ADDRESS)->get_oterm(0));
    else
      sutil_copy_fanin(read_vec[k], rtl_insert_comb_fanin(x, nullptr));
    // The XOR is 1 where the bits differ, so it enters the AND inverted. Addresses 101 and 101
    // leave the write enable to decide, while 101 and 100 force the select to 0.
    rtl_insert_comb_fanin(gate, x->get_oterm(0))->invert();
  }
  return gate->get_oterm(0);
}

// Gives each read bit i a multiplexer between the memory bit and write bit i % wdw, switched by
// decoder output i / wdw. With a 16-bit read and 8-bit writes, read bit 11 takes write bit 3 when
// the low write-address bit is 1; read bit 3 takes the same write bit when it is 0. The full
// address compare is not part of this choice and is applied by the caller.
void OPT_RAM_CANDIDATE::select_read_data_from_smaller_write_data_mw(OTERM_VEC* result, const MIXED_WIDTH_PORTS& p,
                                                                     bool use_initial_content,
                                                                     KTL_BOOL_VECTOR* content, bool reported) {
  const int rdw = static_cast<int>(p.read_data_width), wdw = static_cast<int>(p.write_data_width);
  if (wdw <= 0) INFER_INTERNAL_ERROR("write_data_width > 0");
  if (wdw >= rdw) INFER_INTERNAL_ERROR("write_data_width < read_data_width");
  if (rdw % wdw != 0) INFER_INTERNAL_ERROR("read_data_width % write_data_width == 0");
  const char port = p.port_b ? 'b' : 'a';
  RAM_SECONDARY_SIGNALS write_signals = p.write_signals;
  // The write address is longer by the bits that number the slices. Two to the power of `low` has
  // to cover rdw / wdw: 16-bit reads of 8-bit writes need one bit and use decoder outputs 0 and 1.
  const int low = static_cast<int>(p.write_address_width) - static_cast<int>(p.read_address_width);
  auto* decoder = new CDB_SGATE_OPERATOR("", CDB_OPER_DECODER);
  m_netlist->add_node(decoder, true);
  sutil_create_synthesized_name(decoder, m_name_node, "bypass_decoder");
  CDB_SGATE_OPER_PORT_ENTRY* inputs = decoder->create_port(CDB_OPER_PORT_SELECT, std::max(0, low));
  for (int k = 0; k < low; ++k) {
    CDB_SGATE_ITERM* address = entry(*p.write_address_d, static_cast<size_t>(k));
    // The slice number is held by the same write group as the data below, so both describe the
    // same write.
    if (p.registered)
      drive(create_bypass_dff(address, &write_signals, p.dual_port, BYPASS_WRITE_ADDRESS)->get_oterm(0),
            inputs->get_iterm(k));
    else
      sutil_copy_fanin(address, inputs->get_iterm(k));
  }
  CDB_SGATE_OPER_PORT_ENTRY* slices = decoder->create_port(CDB_OPER_PORT_OUTPUT, 1 << std::max(0, low));
  // Write data through registers: one per write bit, or one per read bit holding its initial content.
  std::vector<CDB_SGATE_NODE*> data_dffs;
  if (p.registered) {
    // Read bits that share a write bit can start with different values, so they cannot share a
    // register once initial content counts. For 16 and 8 bits that means 16 registers instead of
    // 8, with write bit 3 feeding both register 3 and register 11.
    const int count = use_initial_content ? rdw : wdw;
    for (int j = 0; j < count; ++j) {
      CDB_SGATE_ITERM* data = entry(*p.write_data, static_cast<size_t>(j % wdw));
      CDB_SGATE_NODE* dff = create_bypass_dff(data, &write_signals, p.dual_port, BYPASS_WRITE_ADDRESS);
      // A missing or unconnected data bit would leave the register's input open, so it is set to
      // 0.
      if (data == nullptr || !cdb_iterm_is_connected(data)) dff->get_ordered_input_term(0)->set_gnd();
      if (use_initial_content) add_init_state(content, dff, j, reported);
      data_dffs.push_back(dff);
    }
  }
  for (int i = 0; i < rdw; ++i) {
    CDB_SGATE_OTERM* memory = entry(*p.read_data, static_cast<size_t>(i));
    // Only a message: new_mux and drive both accept null, so the bit still gets its multiplexer
    // and `result` stays indexed by read bit.
    if (memory == nullptr)
      infer_msg_debug("select_read_data_from_smaller_write_data data_index = %d, cannot adopt fanouts", i);
    CDB_SGATE_MUX* mux = new_mux(m_netlist, m_name_node, memory);
    // This must follow new_mux, which has already moved the loads of `memory` to the multiplexer's
    // output. Connected earlier, this input would be moved along with them and the multiplexer
    // would feed itself.
    drive(memory, mux->get_ordered_input_term(0));
    if (p.registered)
      drive(data_dffs[static_cast<size_t>(use_initial_content ? i : i % wdw)]->get_oterm(0),
            mux->get_ordered_input_term(1));
    else
      sutil_copy_fanin(entry(*p.write_data, static_cast<size_t>(i % wdw)), mux->get_ordered_input_term(1));
    drive(get_init_for_select(slices->get_oterm(i / wdw), m_name_node, p.registered, use_initial_content, p.dual_port,
                              port),
          mux->get_ordered_input_term(2));
    if (mux->get_oterm(0) == nullptr) INFER_INTERNAL_ERROR("new_oterm != 0");
    result->push_back(mux->get_oterm(0));
  }
}

// Gives each read bit j a multiplexer over the q write bits that can land on it, j + t * rdw,
// selected by the s low read-address bits. With a 32-bit write and 8-bit reads, q is 4 and s is 2:
// read bit 3 chooses among write bits 3, 11, 19 and 27, and low address 2 picks bit 19.
void OPT_RAM_CANDIDATE::select_read_data_from_wider_write_data_mw(OTERM_VEC* result, const MIXED_WIDTH_PORTS& p,
                                                                    const ITERM_VEC& read_address,
                                                                    CDB_SGATE_ITERM* read_address_enable,
                                                                    bool use_initial_content,
                                                                    KTL_BOOL_VECTOR* content, bool reported) {
  const int rdw = static_cast<int>(p.read_data_width), wdw = static_cast<int>(p.write_data_width);
  if (rdw <= 0) INFER_INTERNAL_ERROR("read_data_width > 0");
  if (rdw >= wdw) INFER_INTERNAL_ERROR("read_data_width < write_data_width");
  if (wdw % rdw != 0) INFER_INTERNAL_ERROR("write_data_width % read_data_width == 0");
  const int q = wdw / rdw;
  const int s = static_cast<int>(p.read_address_width) - static_cast<int>(p.write_address_width);
  RAM_SECONDARY_SIGNALS write_signals = p.write_signals;
  // The inputs are registered where the read address is not clocked like the write; elsewhere the
  // slice is picked from this cycle's inputs and registered once at the output.
  const bool registered_inputs = p.registered && (m_comp_address_stall_b_iterm != nullptr ||
                                                  p.read_signals != p.write_signals || is_true_dual_port());
  RAM_SECONDARY_SIGNALS read_signals = p.read_signals;
  if (registered_inputs && read_address_enable != nullptr) {
    if (read_signals.m_clock_enable != nullptr) INFER_INTERNAL_ERROR("bypass_read_signals.clock_enable_iterm == NULL");
    read_signals.m_clock_enable = read_address_enable;
  }
  for (int j = 0; j < rdw; ++j) {
    auto* mux = new CDB_SGATE_OPERATOR("", CDB_OPER_MUX);
    m_netlist->add_node(mux, true);
    sutil_create_synthesized_name(mux, m_name_node, "mux");
    CDB_SGATE_OPER_PORT_ENTRY* data = mux->create_port(CDB_OPER_PORT_DATA, q);
    CDB_SGATE_OPER_PORT_ENTRY* select = mux->create_port(CDB_OPER_PORT_SELECT, std::max(0, s));
    CDB_SGATE_OTERM* out = mux->create_port(CDB_OPER_PORT_OUTPUT, 1)->get_oterm(0);
    for (int t = 0; t < q; ++t) {
      CDB_SGATE_ITERM* bit = entry(*p.write_data, static_cast<size_t>(j + t * rdw));
      if (registered_inputs) {
        CDB_SGATE_NODE* dff = create_bypass_dff(bit, &write_signals, p.dual_port, BYPASS_WRITE_ADDRESS);
        // All q registers of read bit j receive the initial content of bit j, so the multiplexer
        // shows the right starting value whichever slice the address selects.
        if (use_initial_content) add_init_state(content, dff, j, reported);
        drive(dff->get_oterm(0), data->get_iterm(t));
      } else {
        sutil_copy_fanin(bit, data->get_iterm(t));
      }
    }
    for (int k = 0; k < s; ++k) {
      CDB_SGATE_ITERM* address = entry(read_address, static_cast<size_t>(k));
      if (registered_inputs) {
        drive(create_bypass_dff(address, &read_signals, p.dual_port, BYPASS_READ_ADDRESS)->get_oterm(0),
              select->get_iterm(k));
        continue;
      }
      // A register may stand for another output of the host's choosing.
      CDB_SGATE_NODE* source = address != nullptr ? rtl_get_iterm_source(address) : nullptr;
      CDB_SGATE_OTERM* special =
          !p.registered && source != nullptr && source->get_sgate_type() == CDB_SGATE_DFF_ENUM ? source->get_special_oterm() : nullptr;
      if (special != nullptr)
        drive(special, select->get_iterm(k));
      else
        sutil_copy_fanin(address, select->get_iterm(k));
    }
    // With the read clocked like the write, delaying the chosen bit equals choosing among delayed
    // bits. One register request per read bit then replaces q + s of them, 1 instead of 6 for q =
    // 4 and s = 2.
    if (p.registered && !registered_inputs) {
      RAM_SECONDARY_SIGNALS signals = p.write_signals;
      // The register is made without a data terminal because its source is the multiplexer's
      // output, which is connected in the next step.
      CDB_SGATE_NODE* dff = create_bypass_dff(nullptr, &signals, p.dual_port, BYPASS_WRITE_ADDRESS);
      drive(out, dff->get_ordered_input_term(0));
      if (use_initial_content) add_init_state(content, dff, j, reported);
      result->push_back(dff->get_oterm(0));
    } else {
      result->push_back(out);
    }
  }
}

// Builds the bypass in two stages: the slice selectors offer a candidate for each read bit, and a
// final multiplexer per bit lets it through when the address select is active. For a narrower
// write the candidate is already the memory bit wherever the write does not reach, so a match
// changes only the written slice.
void OPT_RAM_CANDIDATE::create_bypass_logic_mixed_width(const MIXED_WIDTH_PORTS& p) {
  KTL_BOOL_VECTOR content;
  bool reported = true;
  // Initial content is held by the bypass registers, so it is not looked up for an unregistered
  // bypass.
  bool use_initial_content = p.registered && !m_use_data_out_dffs_as_read_address_dffs;
  if (use_initial_content) use_initial_content = check_for_init_state(&content, reported);
  const char port = p.port_b ? 'b' : 'a';
  // A true dual-port RAM compares the addresses of the chosen pair of writing and reading port.
  CDB_SGATE_OTERM* select = is_true_dual_port()
                                ? create_true_dual_port_bypass_select(m_name_node, p.registered, p.port_b, p.dual_port)
                                : create_bypass_select_mixed_width(p);
  OTERM_VEC slices;
  const bool write_narrower = p.read_data_width > p.write_data_width;
  if (write_narrower) {
    select_read_data_from_smaller_write_data_mw(&slices, p, use_initial_content, &content, reported);
  } else {
    const bool clocked = p.read_signals.m_clock != nullptr;
    select_read_data_from_wider_write_data_mw(&slices, p, clocked ? *p.read_address_d : *p.read_address,
                                              clocked ? p.read_address_enable : nullptr, use_initial_content,
                                              &content, reported);
  }
  ITERM_VEC* byte_enables = p.port_b ? &m_comp_byteena_b_iterm_vec : &m_comp_byteena_a_iterm_vec;
  for (unsigned i = 0; i < p.read_data_width; ++i) {
    CDB_SGATE_OTERM* memory = entry(*p.read_data, i);
    CDB_SGATE_OTERM* slice = entry(slices, i);
    // The loads must be taken from where they hang now. For a narrower write the slice multiplexer
    // has already taken them from the memory output, whose remaining load is that multiplexer's
    // own input; adopting from `memory` would pull this input away. For a wider write the loads
    // are still on `memory`.
    CDB_SGATE_MUX* mux = new_mux(m_netlist, m_name_node, write_narrower ? slice : memory);
    drive(memory, mux->get_ordered_input_term(0));
    drive(slice, mux->get_ordered_input_term(1));
    CDB_SGATE_OTERM* enable = get_enable_for_bit(select, i, byte_enables, m_name_node, p.registered, p.dual_port, port);
    drive(get_init_for_select(enable, m_name_node, p.registered, use_initial_content, p.dual_port, port),
          mux->get_ordered_input_term(2));
  }
}
