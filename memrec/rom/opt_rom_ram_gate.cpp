// ROMs on never-written synchronous RAM gates with initial content: one slice per data bit with the
// gate's read-address and output registers, and the rebuild of a gate left unconverted as one
// constant-data multiplexer per data bit.
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cmp_facade.h"
#include "hdb_namespace.h"
#include "hdb_sgate_option.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "ktl_bool_vector_sys.h"
#include "mif_synthesis_services.h"
#include "opt_ram_terminal_rules.h"
#include "opt_rom_inference.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

// Largest number of multiplexer data inputs (data width x depth) a gate is rebuilt with; a larger
// gate stays a RAM gate for the RAM conversion into logic.
constexpr long MAX_ROM_MUX_DATA_INPUTS = 1L << 20;
// At one data bit, 20 address bits already give exactly 2^20 data inputs, so a wider address could
// not meet the other limit either.
constexpr int MAX_ROM_MUX_ADDRESS_WIDTH = 20;

// Never written means that the write enable is present and tied to ground; a gate without that
// terminal does not qualify.
bool is_never_written_with_mif(const CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  const CDB_SGATE_ITERM* we = ram->get_iterm_by_type(DB_IN_WE_A, 0);
  return we != nullptr && we->is_gnd() && ram->get_mif_file() != nullptr;
}

// A clock that can act: connected and not a constant.
bool read_clock_is_connected(const CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  const CDB_SGATE_ITERM* clock = ram->get_iterm_by_type(DB_IN_RCLK_A, 0);
  return clock != nullptr && cdb_iterm_is_connected(clock) && !clock->is_vcc_or_gnd();
}

}  // namespace

// A never-written gate with a file is kept whatever its ramstyle, since it may become a ROM.
bool OPT_ROM_INFERENCE::ram_gate_is_passed_over(CDB_SGATE_SYNCHRONOUS_RAM* ram) const {
  if (is_never_written_with_mif(ram)) return false;
  // Without an instance name get_ramstyle stops with an internal error: the walk's own order decides.
  const HDB_INSTANCE_NAME* name = ram->get_instance_name();
  if (name == nullptr && m_hierarchy != nullptr) name = m_hierarchy->get_instance_name();
  return name != nullptr && get_ramstyle(ram, m_hierarchy) == ACF_RAMSTYLE_AUTO;
}

void OPT_ROM_INFERENCE::process_synchronous_ram_sgate(CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  const bool rom_inference = get_instance_option(ram, HDB_OPTION_ROM_INFERENCE, false);
  const bool user_rom = get_instance_option(ram, HDB_OPTION_USER_ROM, false);
  if (!is_never_written_with_mif(ram) || !rom_inference) return;
  const long depth = 1L << ram->get_read_address_width_a();
  // The RAM mark and the user-ROM option each bypass the family's size test, but neither replaces
  // the ROM inference option checked above.
  if (opt_is_marked_as_ram(ram) || user_rom || m_family_info->can_infer_rom(depth, ram->get_read_data_width_a()))
    get_rom_data_from_ram_sgate(ram, user_rom);
}

// All or nothing: one data bit without a suitable register rejects the output registers of the
// whole gate. Bit 0 fills *signals and the later bits are compared with it, so after a false
// result *signals may hold leftovers and must not be used.
bool OPT_ROM_INFERENCE::check_ram_outputs_for_registers(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                                        RAM_SECONDARY_SIGNALS* signals) const {
  for (int i = 0; i < ram->get_read_data_width_a(); ++i) {
    CDB_SGATE_OTERM* output = ram->get_oterm_by_type(DB_OUT_DATAOUT, i);
    // A second load would still need the unregistered value, which is gone once the register is
    // absorbed.
    if (output == nullptr || !output->has_fanout_exactly(1)) return false;
    CDB_SGATE_ITERM* load = output->get_fanout(0);
    // Behind an inverted load the register holds the complement of the stored bit, so absorbing it
    // would change the data read.
    if (load->is_inverted()) return false;
    CDB_SGATE_NODE* reg = load->get_my_node();
    if (!can_be_rom_dff(reg, signals, i == 0)) return false;
    // The data bit must arrive at the D input; a register that uses it for some other input is not
    // an output register.
    if (!opt_oterm_feeds_d_input(output, reg) || infer_is_power_up_one(reg)) return false;
  }
  return true;
}

void OPT_ROM_INFERENCE::get_read_address_data_from_ram(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                                       OPT_ROM_POTENTIAL_CANDIDATE* slice) const {
  // Without a usable read clock no registers are looked for, and the slice gets only the address
  // as it stands at the gate.
  const bool registered = read_clock_is_connected(ram);
  std::vector<CDB_SGATE_OTERM*> dffs;
  if (registered) opt_extract_read_address_dffs_from_sync_ram(ram, m_netlist, &dffs);
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_RADDR_A, static_cast<unsigned>(ram->get_read_address_width_a()),
                                          &slice->m_address_iterm_vec);
  // Leaving here keeps the address clock null, which makes has_read_address_regs() false for this
  // slice.
  if (!registered || dffs.empty()) return;
  // Clock, enable and clear are read from the first register alone and stand for the whole
  // address, so the registers of one gate must share them.
  CDB_SGATE_NODE* first = dffs[0]->get_my_node();
  slice->m_address_register_signals.m_clock = first->get_ordered_input_term(1);
  slice->m_address_register_signals.m_clock_enable = opt_ram_usable_clock_enable(first->get_ordered_input_term(4));
  slice->m_address_register_signals.m_clear = opt_ram_usable_clear(first->get_ordered_input_term(2));
  // These are the registers' data inputs, the address as it is before the clock edge. Their order
  // follows dffs.
  for (CDB_SGATE_OTERM* q : dffs) slice->m_registered_address_iterm_vec.push_back(q->get_my_node()->get_ordered_input_term(0));
}

void OPT_ROM_INFERENCE::get_rom_data_from_ram_sgate(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool user_rom) {
  const int width = ram->get_read_data_width_a();
  if (width <= 0) return;
  RAM_SECONDARY_SIGNALS signals;
  // Tested once for the whole gate, so either each of its slices records an output register or
  // none does.
  const bool output_registers = check_ram_outputs_for_registers(ram, &signals);
  for (int i = 0; i < width; ++i) {
    auto* slice = new OPT_ROM_POTENTIAL_CANDIDATE(ram, static_cast<unsigned>(i));
    m_potential_rom_slices.push_back(slice);
    slice->m_user_rom = user_rom;
    get_read_address_data_from_ram(ram, slice);
    if (output_registers) slice->set_dff_q_from_oterm_and_data_out_signals(signals);
  }
}

bool OPT_ROM_INFERENCE::convert_rom_to_muxes(CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  if (!is_never_written_with_mif(ram)) return false;
  const int address_width = ram->get_read_address_width_a();
  const int width = ram->get_read_data_width_a();
  // The cap of 62 keeps the shift defined for any width. The address test below comes first, so
  // the product is formed only for depths up to 2^20: 12 address bits and 8 data bits give 32768
  // inputs and pass, while 20 and 2 give 2^21 and are refused.
  const long depth = 1L << std::min(address_width, 62);
  if (address_width > MAX_ROM_MUX_ADDRESS_WIDTH || width * depth > MAX_ROM_MUX_DATA_INPUTS) {
    infer_msg_debug("ROM %s of depth %ld and width %d is too large for multiplexers", ram->get_string_name(), depth,
                    width);
    return false;
  }
  if (read_clock_is_connected(ram)) {
    std::vector<CDB_SGATE_OTERM*> dffs;
    // The list is not read afterwards; the call is made for its effect on the gate and netlist,
    // and has to come before the address sources are copied to the select inputs.
    opt_extract_read_address_dffs_from_sync_ram(ram, m_netlist, &dffs);
  }
  const int width2 = ram->get_write_data_width_a();
  const long depth2 = 1L << std::min(ram->get_write_address_width_a(), 62);
  KTL_BOOL_VECTOR content;
  content.resize(static_cast<uint32_t>(width * depth), false);
  m_mif_file_name = ram->get_mif_file();
  infer_msg_debug(3, "MIF file = %s", m_mif_file_name.c_str());
  HDB_NAMESPACE* root = m_facade != nullptr && m_facade->get_namespace() != nullptr
                            ? m_facade->get_namespace()->get_rooted_at()
                            : nullptr;
  const std::string instance = ram->get_string_hpath();
  bool read_geometry = cdb_set_ram_content(&content, m_mif_file_name.c_str(), 0, static_cast<unsigned>(depth - 1),
                                           static_cast<unsigned>(depth), static_cast<unsigned>(width), root,
                                           instance.c_str());
  bool write_geometry = false;
  const bool mixed = width2 != 0 && width2 != width;
  // The file may be laid out for the write port instead. That is tried only if the widths differ
  // and both shapes hold the same number of bits, as 16 words of 8 and 32 words of 4 both hold
  // 128.
  if (!read_geometry && mixed && width2 * depth2 == width * depth)
    write_geometry = cdb_set_ram_content(&content, m_mif_file_name.c_str(), 0, static_cast<unsigned>(depth2 - 1),
                                         static_cast<unsigned>(depth2), static_cast<unsigned>(width2), root,
                                         instance.c_str());
  // The error does not stop the rebuild: the multiplexers are still made, with all data inputs at
  // VCC, and the result is true.
  if (!read_geometry && !write_geometry) opt_issue_missing_mif_error(ram, m_mif_file_name.c_str(), m_facade, m_hierarchy);

  for (int d = 0; d < width; ++d) {
    auto* mux = new CDB_SGATE_OPERATOR(ram->get_name(), CDB_OPER_MUX);
    m_netlist->add_node(mux, true);
    CDB_SGATE_OPER_PORT_ENTRY* select = mux->create_port(CDB_OPER_PORT_SELECT, address_width);
    // The address sources are copied, not moved, because the multiplexer of each data bit needs
    // them again.
    for (int j = 0; j < address_width; ++j)
      sutil_copy_fanin(ram->get_iterm_by_type(DB_IN_RADDR_A, j), select->get_iterm(j));
    CDB_SGATE_OPER_PORT_ENTRY* data = mux->create_port(CDB_OPER_PORT_DATA, static_cast<int>(depth));
    for (long k = 0; k < depth; ++k) {
      bool bit = true;  // without content every data input is VCC
      if (read_geometry) {
        // The content holds all words of bit 0, then all words of bit 1, and so on. At depth 16,
        // bit 2 of word 3 is at 2 x 16 + 3 = 35.
        bit = content[static_cast<uint32_t>(d * depth + k)];
      } else if (write_geometry) {
        // Bit d of read word k is bit (k x W + d) of the memory; find it in the write geometry.
        const long linear = k * width + d;
        // With read width 8, write width 4 and write depth 32, bit 6 of read word 3 is linear bit
        // 30. That is bit 2 of write word 7, stored at 2 x 32 + 7 = 71.
        bit = content[static_cast<uint32_t>((linear % width2) * depth2 + linear / width2)];
      }
      CDB_SGATE_ITERM* input = data->get_iterm(static_cast<int>(k));
      if (bit)
        input->set_vcc();
      else
        input->set_gnd();
    }
    CDB_SGATE_OPER_PORT_ENTRY* output = mux->create_port(CDB_OPER_PORT_OUTPUT, 1);
    CDB_SGATE_OTERM* old = ram->get_oterm_by_type(DB_OUT_DATAOUT, d);
    // The loads of the data output move to the multiplexer, while the RAM gate itself is not
    // removed here.
    if (old != nullptr) output->get_oterm(0)->adopt_fanouts(old, false);
    mux->set_name(rtl_synth_op_name(mux, ram));
  }
  return true;
}
