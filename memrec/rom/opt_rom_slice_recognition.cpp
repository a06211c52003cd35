// ROM slice recognition on constant-data multiplexers, the slice order, the grouping test and the
// two register legality rules of the ROM components.
#include <algorithm>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_terminal_rules.h"
#include "opt_rom_inference.h"
#include "opt_sgate_host_util.h"

namespace {

// Block type of memory implemented in logic.
constexpr int ROM_BLOCK_TYPE_LOGIC = 4;

}  // namespace

// The node's own instance name takes precedence: the hierarchy's name is used only when the node
// has none, not when a named node lacks the option. absent_value is returned when no setting is
// found.
bool OPT_ROM_INFERENCE::get_instance_option(const CDB_SGATE_NODE* node, int option, bool absent_value) const {
  const HDB_INSTANCE_NAME* name = node->get_instance_name();
  if (name == nullptr && m_hierarchy != nullptr) name = m_hierarchy->get_instance_name();
  const HDB_SGATE_OPTION* value = get_single_option(name, option);
  return value != nullptr ? value->get_bool_value() : absent_value;
}

// With first set, a register that passes the checks is accepted and its clock, enable and clear
// are written to signals. Otherwise it must match signals exactly, and signals stays unchanged. A
// caller walking several registers therefore sets first for the leading one only.
bool OPT_ROM_INFERENCE::can_be_rom_dff(CDB_SGATE_NODE* node, RAM_SECONDARY_SIGNALS* signals, bool first) const {
  if (node == nullptr || !sutil_is_a_dff(node) || !opt_dff_can_be_used_to_infer(node)) return false;
  // Asynchronous preset and synchronous clear must be inactive: tied to 0 or not connected.
  if (!opt_ram_is_idle(node->get_ordered_input_term(3)) || !opt_ram_is_idle(node->get_ordered_input_term(6)))
    return false;
  RAM_SECONDARY_SIGNALS own;
  own.m_clock = node->get_ordered_input_term(1);
  CDB_SGATE_ITERM* enable = node->get_ordered_input_term(4);
  // An enable tied to 1 is stored as null, as is a clear tied to 0 below, so a tied-off pin and a
  // missing one compare equal and do not keep slices apart.
  own.m_clock_enable = enable != nullptr && enable->is_vcc() ? nullptr : enable;
  CDB_SGATE_ITERM* clear = node->get_ordered_input_term(2);
  own.m_clear = clear != nullptr && clear->is_gnd() ? nullptr : clear;
  if (first) {
    *signals = own;
    return true;
  }
  return own == *signals;
}

void OPT_ROM_INFERENCE::find_rom_slice(CDB_SGATE_OPERATOR* mux) {
  auto* slice = new OPT_ROM_POTENTIAL_CANDIDATE(mux);
  m_potential_rom_slices.push_back(slice);
  slice->m_user_rom = get_instance_option(mux, HDB_OPTION_USER_ROM, false);
  find_address_registers(mux, slice);
  find_output_register(mux, slice);
}

void OPT_ROM_INFERENCE::find_address_registers(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const {
  const CDB_SGATE_OPER_PORT_ENTRY* select = mux->get_port(CDB_OPER_PORT_SELECT);
  const int width = select != nullptr ? select->get_width() : 0;
  for (int i = 0; i < width; ++i) slice->m_address_iterm_vec.push_back(select->get_iterm(i));
  // All or nothing: every address bit must come uninverted from a usable register with the same
  // control signals as bit 0. If bit 2 of 3 is plain logic, the slice keeps its three select
  // terminals and no register information is recorded.
  RAM_SECONDARY_SIGNALS first_signals;
  for (int i = 0; i < width; ++i) {
    CDB_SGATE_ITERM* address = slice->m_address_iterm_vec[i];
    if (address->is_inverted()) return;
    CDB_SGATE_NODE* source = rtl_get_iterm_source(address);
    if (!can_be_rom_dff(source, &first_signals, i == 0)) return;
  }
  if (width == 0) return;
  slice->m_address_register_signals = first_signals;
  for (CDB_SGATE_ITERM* address : slice->m_address_iterm_vec) {
    CDB_SGATE_NODE* source_node = rtl_get_iterm_source(address);
    if (!sutil_is_a_dff(source_node)) INFER_INTERNAL_ERROR("sutil_is_a_dff(source_node)");
    // These are the terminals in front of the registers, so they carry the address one clock
    // earlier than m_address_iterm_vec, in the same bit order.
    slice->m_registered_address_iterm_vec.push_back(source_node->get_ordered_input_term(0));
  }
}

void OPT_ROM_INFERENCE::find_output_register(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const {
  slice->m_output_oterm = mux->get_oterm(0);
  CDB_SGATE_OTERM* output = slice->m_output_oterm;
  // A second load would need the unregistered value, which is no longer available once the
  // register is part of the memory. m_output_oterm is set before this test because the sort order
  // uses it for unregistered slices too.
  if (output == nullptr || !output->has_fanout_exactly(1)) return;
  CDB_SGATE_ITERM* load = output->get_fanout(0);
  // The load is tested for inversion only after this attempt to move the inversion away. If one
  // remains, the register holds the complement of the ROM data and cannot be taken.
  rtl_push_invert_to_inputs(load);
  if (load->is_inverted()) return;
  CDB_SGATE_NODE* dff = load->get_my_node();
  RAM_SECONDARY_SIGNALS signals;
  // The single load may be a control pin of the register rather than its data input, hence the
  // second test.
  if (!can_be_rom_dff(dff, &signals, true) || !opt_oterm_feeds_d_input(output, dff)) return;
  slice->set_dff_q_from_oterm_and_data_out_signals(signals);
}

// Tests whether b's sources are contained in a's, counting repeats and ignoring order. Each entry
// of a can pair once, so a = {x, y} accepts b = {y} but refuses b = {x, x}. An empty b is
// accepted.
bool OPT_ROM_INFERENCE::address_vec_is_subset(const std::vector<CDB_SGATE_ITERM*>* a,
                                              const std::vector<CDB_SGATE_ITERM*>* b) {
  std::vector<bool> used(a->size(), false);
  for (const CDB_SGATE_ITERM* wanted : *b) {
    bool paired = false;
    for (size_t i = 0; i < a->size() && !paired; ++i) {
      if (used[i] || !rtl_iterms_have_same_source((*a)[i], wanted)) continue;
      used[i] = true;
      paired = true;
    }
    if (!paired) return false;
  }
  return true;
}

// The test is not symmetric: main sets the address, and other may be narrower if its sources are
// among main's. An 8-bit main can take a 6-bit slice but not the reverse, which fits
// rom_slice_sort_func placing wider slices first.
bool OPT_ROM_INFERENCE::can_slices_be_merged(const OPT_ROM_POTENTIAL_CANDIDATE* main,
                                             const OPT_ROM_POTENTIAL_CANDIDATE* other) const {
  if (main->m_ram != nullptr) return other->m_ram == main->m_ram;
  if (main->get_mux() == nullptr) INFER_INTERNAL_ERROR("main_data_ptr->get_mux() != NULL");
  if (!other->has_mux()) return false;
  if (other->m_address_width > main->m_address_width) return false;
  if (other->m_address_register_signals != main->m_address_register_signals ||
      other->m_output_register_signals != main->m_output_register_signals)
    return false;
  if (other->m_user_rom != main->m_user_rom) return false;
  if (!address_vec_is_subset(&main->m_address_iterm_vec, &other->m_address_iterm_vec)) return false;
  return !main->has_read_address_regs() ||
         address_vec_is_subset(&main->m_registered_address_iterm_vec, &other->m_registered_address_iterm_vec);
}

namespace {

// The id of the gate that the slice's output feeds first (-1 without a load).
int first_load_id(const OPT_ROM_POTENTIAL_CANDIDATE* slice) {
  const CDB_SGATE_OTERM* output = slice->m_output_oterm;
  if (output == nullptr || !output->has_fanout()) return -1;
  return output->get_fanout(0)->get_my_node()->get_id();
}

}  // namespace

// RAM slices come first, ordered by RAM and then by bit. Multiplexer slices follow, widest address
// first, then by first load: widths 6, 8, 8 with load ids 3, 9, 5 sort as 8/5, 8/9, 6/3. A slice
// without a load leads its width.
bool OPT_ROM_INFERENCE::rom_slice_sort_func(const OPT_ROM_POTENTIAL_CANDIDATE* a,
                                            const OPT_ROM_POTENTIAL_CANDIDATE* b) {
  const bool a_ram = a->m_ram != nullptr, b_ram = b->m_ram != nullptr;
  if (a_ram != b_ram) return a_ram;
  if (a_ram) {
    if (a->m_ram->get_id() != b->m_ram->get_id()) return a->m_ram->get_id() < b->m_ram->get_id();
    return a->m_bit_index < b->m_bit_index;
  }
  if (a->m_address_width != b->m_address_width) return a->m_address_width > b->m_address_width;
  return first_load_id(a) < first_load_id(b);
}

bool OPT_ROM_INFERENCE::can_lpm_rom_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const {
  // Registers with an enable or a clear stay in the netlist as logic.
  for (RAM_SECONDARY_SIGNALS* signals : {&main->m_address_register_signals, &main->m_output_register_signals})
    if (signals->m_clock_enable != nullptr || signals->m_clear != nullptr) *signals = RAM_SECONDARY_SIGNALS();
  // Asked after the loop above, which may have reset main's address signals. Main's answer holds
  // for the whole group, so all slices supply their address from the same side of the registers.
  const bool registered = main->has_read_address_regs();
  for (OPT_ROM_POTENTIAL_CANDIDATE* slice : *group)
    slice->m_actual_address_iterm_vec =
        registered ? &slice->m_registered_address_iterm_vec : &slice->m_address_iterm_vec;
  if (main->m_ram != nullptr) {
    if (main->get_ram_block_type() != ROM_BLOCK_TYPE_LOGIC) return true;
    infer_msg_debug("ROM %s stays logic: its ramstyle is logic", main->get_name_node()->get_name().c_str());
    return false;
  }
  if (!main->has_mux()) INFER_INTERNAL_ERROR("has_mux()");
  return true;
}

bool OPT_ROM_INFERENCE::can_orvsyncram_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const {
  // Call this at most once per main that gets retimed: the move is recorded before the tests
  // below, so it remains even when they return false, and a second call stops here.
  if (main->moved_output_registers()) INFER_INTERNAL_ERROR("!main_data_ptr->moved_output_registers()");
  // The output register is retimed to the address side; address registers stay as logic.
  if (main->has_output_register() && main->m_output_register_signals.m_clear == nullptr) {
    // ROM contents are constant, so reading with a delayed address gives the same word as delaying
    // the output. A clear would break this: a cleared output register gives 0, while the word at
    // address 0 may be something else.
    main->m_address_register_signals.m_clock = main->m_output_register_signals.m_clock;
    main->m_address_register_signals.m_clock_enable = main->m_output_register_signals.m_clock_enable;
    main->m_address_register_signals.m_clear = nullptr;
    main->m_output_register_signals = RAM_SECONDARY_SIGNALS();
    main->m_moved_output_registers = true;
  }
  const std::string name = main->get_name_node()->get_name();
  if (main->m_ram != nullptr) {
    if (main->get_ram_block_type() == ROM_BLOCK_TYPE_LOGIC) {
      infer_msg_debug("ROM %s stays logic: its ramstyle is logic", name.c_str());
      return false;
    }
  } else {
    if (!main->has_mux()) INFER_INTERNAL_ERROR("has_mux()");
  }
  // The synchronous memory's ROM mode needs a registered address, which only a plain output
  // register (one without a clear) retimed to the address side gives.
  if (!main->moved_output_registers()) {
    infer_msg_debug(main->has_output_register()
                        ? "ROM %s stays logic: its output register has a clear, and only a register without one can become the memory's address register"
                        : "ROM %s stays logic: its output is not registered, and the memory's ROM mode needs a register to retime to its address",
                    name.c_str());
    return false;
  }
  // The address registers stay outside the memory, so it is addressed by the select terminals
  // behind them, whereas can_lpm_rom_be_used may choose the terminals in front.
  for (OPT_ROM_POTENTIAL_CANDIDATE* slice : *group) slice->m_actual_address_iterm_vec = &slice->m_address_iterm_vec;
  return true;
}
