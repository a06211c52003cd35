// RAM gates left after inference rebuilt from plain logic: one register (synchronous RAM) or latch
// (asynchronous RAM) per stored bit, a write decoder per write port and a read multiplexer per
// read bit. Runs when the host's synthesis step calls convert_ram_nodes, after inference; reads
// the RAM gates and their initial content, writes the new gates and moves the RAM outputs' loads
// onto them (the RAM gates are left without loads for the host's sweep).
//
// A gate that holds its own read register reads through registers built behind the read
// multiplexers, clocked, enabled and cleared as the gate's read side, so that the read-during-write
// behaviour of the gate and a held read enable keep their meaning. A combinational read reads the
// stored bits.
#include <cstdint>
#include <vector>

#include "cdb_sgate_operator.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "ktl_bool_vector_sys.h"
#include "mif_synthesis_services.h"
#include "opt_ram_logic_register.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_resource_constraints.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_sgate_util.h"
#include "sutil_device.h"
#include "sutil_sgate_util.h"

namespace {

// The per-instance option that bounds the registers made from uninferred RAMs.
constexpr int INFER_OPTION_MAX_REGISTERS_FROM_RAMS = 575;
// Stands in for both limits, the one from the option and the one from the device, whenever the
// real number cannot be found. An unknown limit thus still stops extremely large RAMs without
// refusing small ones.
constexpr int64_t DEFAULT_REGISTER_LIMIT = 20000000;
// More bits than this in all get the size warning.
constexpr uint64_t LARGE_RAM_WARNING_BITS = 65535;

using ITERM_VEC = OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC;
using OTERM_VEC = OPT_RAM_POTENTIAL_CANDIDATE::OTERM_VEC;

// The read side of one port of a RAM gate.
struct READ_SIDE {
  DB_INPUT_PORT_TYPE address, clock, enable, clear;
  DB_OUTPUT_PORT_TYPE output;
};

// Keeps the port types of one read side together, so that the later steps can treat both ports
// with the same code and cannot mix terminals of A and B.
READ_SIDE read_side(bool port_b) {
  if (port_b) return {DB_IN_RADDR_B, DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B};
  return {DB_IN_RADDR_A, DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT};
}

// A synchronous gate's read side is registered when its read clock has a source.
bool reads_registered(const CDB_SGATE_NODE* ram, const READ_SIDE& side) {
  // An asynchronous gate has no registered read, whatever its terminals look like, so the type is
  // checked before the clock.
  if (ram->get_sgate_type() != CDB_SGATE_SYNCHRONOUS_RAM_ENUM) return false;
  const CDB_SGATE_ITERM* clock = ram->get_iterm_by_type(side.clock);
  return clock != nullptr && clock->has_source();
}

// The register behind a read multiplexer of a gate that registers its read itself.
CDB_SGATE_OTERM* create_read_register(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* ram, const READ_SIDE& side,
                                      CDB_SGATE_OTERM* data) {
  CDB_SGATE_DFF* dff = opt_ram_create_logic_register(netlist, ram, ram->get_iterm_by_type(side.clock),
                                                     ram->get_iterm_by_type(side.clear),
                                                     ram->get_iterm_by_type(side.enable));
  dff->get_slot(0)->connect(data);
  return dff->get_oterm(0);
}

// Data input `word` of read multiplexer `bit` of the port; null past its inputs.
CDB_SGATE_ITERM* read_input(const OPT_RAM_POTENTIAL_CANDIDATE::NODE_VEC& muxes, unsigned bit, unsigned word) {
  if (bit >= muxes.size()) return nullptr;
  CDB_SGATE_OPER_PORT_ENTRY* data = static_cast<CDB_SGATE_OPERATOR*>(muxes[bit])->get_port(CDB_OPER_PORT_DATA);
  return data->get_iterm(static_cast<int>(word));
}

// The read multiplexers are created with their data inputs at 1. A word that gets no storage cell
// is therefore tied down here to read as 0. Null is accepted because read_input returns it for a
// bit beyond the multiplexers.
void tie_to_ground(CDB_SGATE_ITERM* it) {
  if (it != nullptr) it->set_gnd();
}

// An asynchronous gate writes while its write enable is 1, without a clock.
bool write_port_unconnected(const OPT_RAM_POTENTIAL_CANDIDATE& r, char port) {
  // For an asynchronous gate the answer comes from the original write enables, so
  // convert_asynchronous_ram_sgate_to_nodes has to fill them in before the checks and the decoders
  // ask.
  if (r.m_async_ram == nullptr) return r.is_write_port_unconnected(port);
  const CDB_SGATE_ITERM* we = port == PORT_B ? r.m_orig_write_enable_b_iterm : r.m_orig_write_enable_a_iterm;
  return we == nullptr || we->is_gnd() || !cdb_iterm_is_connected(we);
}

// A write group without a working clock cannot store anything. Port B may then differ from port
// A's group without causing a clock conflict.
bool group_is_idle(const RAM_SECONDARY_SIGNALS& group) {
  return group.m_clock == nullptr || group.m_clock->is_gnd() || !cdb_iterm_is_connected(group.m_clock);
}

}  // namespace

// ---- limits ----

uint64_t OPT_RAM_INFERENCE::get_number_of_bits(const CDB_SGATE_NODE* node) {
  // Size is taken from port A's read side, and null or a node that is not a RAM counts as zero
  // bits.
  if (node == nullptr) return 0;
  const CDB_SGATE_TYPE type = node->get_sgate_type();
  if (type != CDB_SGATE_SYNCHRONOUS_RAM_ENUM && type != CDB_SGATE_ASYNCHRONOUS_RAM_ENUM) return 0;
  const auto* ram = static_cast<const CDB_SGATE_RAM_BASE*>(node);
  const int width = ram->get_read_data_width_a(), address = ram->get_read_address_width_a();
  // A shift by a huge or negative address width would be undefined or overflow. Such a gate counts
  // as half the 64-bit range instead, which is far beyond the default limits and still leaves room
  // for the caller's sum.
  if (width <= 0 || address < 0 || address >= 48) return width <= 0 ? 0 : UINT64_MAX / 2;
  // Each address bit doubles the words: 8 data bits and 10 address bits give 8 shifted left by 10,
  // which is 8192 bits.
  return static_cast<uint64_t>(width) << address;
}

int64_t OPT_RAM_INFERENCE::get_acf_limit_on_registers() const {
  // A missing option or a negative value means no user limit, so the default applies. Zero is a
  // real limit and refuses the first stored bit.
  const HDB_INSTANCE_NAME* name = m_hierarchy != nullptr ? m_hierarchy->get_instance_name() : nullptr;
  const HDB_SGATE_OPTION* option = get_single_option(name, INFER_OPTION_MAX_REGISTERS_FROM_RAMS, true);
  if (option == nullptr || option->get_value() < 0) return DEFAULT_REGISTER_LIMIT;
  return option->get_value();
}

// Each failed lookup returns the default rather than zero, because a limit of zero would refuse
// all RAMs on a device that merely could not be identified.
int64_t OPT_RAM_INFERENCE::get_limit_on_registers_based_on_device() const {
  if (m_facade == nullptr || m_family_info == nullptr) return DEFAULT_REGISTER_LIMIT;
  SUTIL_DEVICE device(m_facade);
  if (!opt_ram_check_and_set_device(m_facade, &device, m_family_info)) return DEFAULT_REGISTER_LIMIT;
  OPT_RAM_RESOURCE_CONSTRAINTS constraints(&device, m_family_info, m_facade, m_hierarchy);
  const int registers = constraints.get_device_regs();
  if (registers < 1) return DEFAULT_REGISTER_LIMIT;
  // The allowance is one and a half times the device's registers, cut down to a whole number: 1001
  // registers allow 1501 bits.
  return static_cast<int64_t>(registers * 1.5);
}

void OPT_RAM_INFERENCE::issue_large_uninferenced_ram_warning() const {
  // Posting does not take the message over. The function still owns it and deletes it afterwards,
  // as the other message functions here do.
  MSG_W* msg = MSG_INFER::W::UNCONVERTED_LARGE_RAM();
  msg->post();
  delete msg;
}

void OPT_RAM_INFERENCE::issue_large_uninferenced_ram_error() const {
  MSG_E* msg = MSG_INFER::E::UNCONVERTED_LARGE_RAMS();
  msg->post();
  delete msg;
}

bool OPT_RAM_INFERENCE::issue_error_or_warning_based_on_reg_limits(uint64_t bits, bool ignore_device_limit) const {
  // With nothing to convert, or with the size tests switched off by configuration, neither the
  // limits nor the warning are considered.
  if (bits == 0 || cfg_is_on("opt_skip_device_size_tests", false)) return true;
  // Exceeding either limit is an error, while being exactly at the limit passes. Both getters
  // return non-negative numbers, so the casts to unsigned keep their value. The device is looked
  // up only if the option's limit holds and the caller has not asked to ignore it.
  if (bits > static_cast<uint64_t>(get_acf_limit_on_registers()) ||
      (!ignore_device_limit && bits > static_cast<uint64_t>(get_limit_on_registers_based_on_device()))) {
    issue_large_uninferenced_ram_error();
    return false;
  }
  // The warning starts one bit above the constant: 8192 words of 8 bits make 65536 bits and are
  // reported, while 65535 bits are not. It does not stop the conversion.
  if (bits > LARGE_RAM_WARNING_BITS) issue_large_uninferenced_ram_warning();
  return true;
}

// ---- messages ----

std::string OPT_RAM_INFERENCE::uninferred_ram_name(const CDB_SGATE_NODE* ram) const {
  // The gate's own instance path is preferred. Otherwise the name is put together from the current
  // hierarchy's path and the gate name, and without a hierarchy it starts with the separator.
  if (ram->get_instance_name() != nullptr) return ram->get_instance_name()->get_hpath_to_root();
  return (m_hierarchy ? m_hierarchy->get_instance_path() : std::string()) + "|" + ram->get_name();
}

void OPT_RAM_INFERENCE::issue_unsynthesizable_ram_error(CDB_SGATE_ASYNCHRONOUS_RAM* ram) {
  MSG_E* msg = MSG_INFER::E::CANT_SYNTHESIZE_INITIALIZED_RAM(uninferred_ram_name(ram));
  infer_attach_location(msg, ram);
  msg->post();
  delete msg;
}

void OPT_RAM_INFERENCE::issue_unsynthesizable_true_dual_port_ram_error(CDB_SGATE_NODE* ram) {
  MSG_E* msg = MSG_INFER::E::CANT_SYNTHESIZE_DUAL_PORT_RAM(uninferred_ram_name(ram));
  infer_attach_location(msg, ram);
  msg->post();
  delete msg;
}

// ---- the flow ----

bool OPT_RAM_INFERENCE::convert_ram_nodes(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                          CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                          RTL_FAMILY_INFO* family_info, bool ignore_device_limit) {
  INFER_ASSERT(netlist != NULL);
  // The limits, the messages and the cell builders read these members, so they have to be set
  // before anything else runs.
  set_context_variables(elab_info, netlist, facade, hierarchy, family_info, nullptr);
  // Gates whose loads another inference took before this step are no uninferred RAMs.
  drop_uninferred_ram_msgs_of_gates_taken_over();
  // The gates are collected first and converted after the walk, because conversion adds nodes to
  // the very netlist the iterator runs over.
  std::vector<CDB_SGATE_SYNCHRONOUS_RAM*> sync_rams;
  std::vector<CDB_SGATE_ASYNCHRONOUS_RAM*> async_rams;
  uint64_t bits = 0;
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    CDB_SGATE_NODE* node = *it;
    // A gate without loads needs no logic. This also skips gates whose outputs were already moved
    // onto other logic.
    if (!node->has_fanout()) continue;
    if (node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM)
      sync_rams.push_back(static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node));
    else if (node->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)
      async_rams.push_back(static_cast<CDB_SGATE_ASYNCHRONOUS_RAM*>(node));
    else
      continue;
    bits += get_number_of_bits(node);
  }
  // The limit applies to the sum over the collected gates, not to each gate. It is tested before
  // the first conversion, so a refusal leaves the RAM gates in place with their loads.
  if (!issue_error_or_warning_based_on_reg_limits(bits, ignore_device_limit)) return false;
  // A gate that cannot be built does not stop the others. The result turns false and the loops go
  // on, so one run reports each gate that fails.
  bool all = true;
  for (CDB_SGATE_SYNCHRONOUS_RAM* ram : sync_rams)
    if (!convert_synchronous_ram_sgate_to_nodes(ram)) all = false;
  for (CDB_SGATE_ASYNCHRONOUS_RAM* ram : async_rams)
    if (!convert_asynchronous_ram_sgate_to_nodes(ram)) all = false;
  return all;
}

// Tries to load the initial content in the shape of one side and, where the sides differ, again in
// the shape of the other. The flag of the successful layout is kept in the candidate, since the
// same bits mean different words in different layouts. The vector holds depth times width bits
// afterwards, or none after a failure.
void OPT_RAM_INFERENCE::read_ram_content_for_logic(CDB_SGATE_SYNCHRONOUS_RAM* ram, OPT_RAM_POTENTIAL_CANDIDATE& r,
                                                   KTL_BOOL_VECTOR* content) {
  HDB_NAMESPACE* name_space = m_facade != nullptr ? m_facade->get_namespace() : nullptr;
  const std::string instance = ram->get_string_hpath();
  auto attempt = [&](unsigned depth, unsigned width, const char* debug) {
    if (debug != nullptr && m_verbose) infer_msg_debug(debug, ram->get_string_name());
    const uint64_t size = static_cast<uint64_t>(depth) * width;
    // An empty shape would make size minus one wrap around in the assignment below, and a larger
    // product would not fit the vector's 32-bit size.
    if (depth == 0 || width == 0 || size > UINT32_MAX) return false;
    content->resize(static_cast<uint32_t>(size), false);
    // The vector is cleared for each attempt, so bits left by a failed first attempt cannot remain
    // where the file gives no value.
    content->assign(0, content->size() - 1, false);
    return cdb_set_ram_content(content, r.m_mif_filename.c_str(), 0, depth - 1, depth, width, name_space,
                               instance.c_str());
  };
  // A port B width of 0 means there is nothing to compare, so it does not count as a difference.
  const bool b_differs = (r.m_read_data_width_b != 0 && r.m_read_data_width_b != r.m_read_data_width) ||
                         (r.m_write_address_width_b != 0 && r.m_write_address_width_b != r.m_write_address_width);
  // The read depth is the normal choice. The write depth replaces it when the widths agree but
  // more words are written than read, for instance 1024 against 512, or when port B differs and
  // port A's outputs are unused. Otherwise the file would be loaded into too few words.
  unsigned depth = r.m_ram_read_depth;
  if ((b_differs && r.m_is_port_a_unconnected) ||
      (!b_differs && r.m_read_data_width == r.m_write_data_width && r.m_ram_write_depth > r.m_ram_read_depth))
    depth = r.m_ram_write_depth;
  bool read = false;
  if (r.is_mixed_width()) {
    // The read shape goes first. For 1024 words of 8 bits written and 256 words of 32 bits read,
    // the file is tried as 256 by 32 and, if that fails, as 1024 by 8. Each flag receives the
    // result of its own attempt.
    read = r.m_mif_in_read_layout = attempt(r.m_ram_read_depth, r.m_read_data_width, "First time calling for %s (MW-SP)");
    if (!read)
      read = r.m_mif_in_write_layout =
          attempt(r.m_ram_write_depth, r.m_write_data_width, "Second time calling for %s (MW-SP)");
  } else if (b_differs) {
    read = r.m_mif_in_read_layout = attempt(depth, r.m_read_data_width, "First time calling for %s (MW-TDP)");
    if (!read) {
      // Port B's shape comes from its read side if it does not write, because the write widths
      // then describe nothing in use. If it writes, its write side gives the shape.
      const bool b_reads_only = write_port_unconnected(r, PORT_B);
      if (b_reads_only && m_verbose) infer_msg_debug("port b is unconnected");
      read = r.m_mif_in_port_b_layout =
          b_reads_only ? attempt(opt_ram_depth_of_width(r.m_read_address_width_b), r.m_read_data_width_b,
                                 "Second time calling for %s (MW-TDP)")
                       : attempt(opt_ram_depth_of_width(r.m_write_address_width_b), r.m_write_data_width_b,
                                 "Second time calling for %s (MW-TDP)");
    }
  } else {
    read = attempt(depth, r.m_read_data_width, nullptr);
  }
  // A failed load is reported but does not end the conversion. The file name and the vector are
  // emptied together, which makes the caller build the cells without initial content.
  if (!read) {
    opt_issue_missing_mif_error(ram, r.m_mif_filename.c_str(), m_facade, m_hierarchy);
    r.m_mif_filename.clear();
    content->resize(0, false);
  }
}

// Rebuilds one clocked RAM gate. The candidate is filled and checked first, and only then are the
// decoders, multiplexers and cells built. That order matters because creating the read
// multiplexers moves the gate's loads away, so a refusal by the early check still leaves a working
// gate.
bool OPT_RAM_INFERENCE::convert_synchronous_ram_sgate_to_nodes(CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_NO_READ_PORT);
  if (m_verbose) {
    infer_msg_debug("___Converting SYNC RAM %s to Logic", ram->get_string_name());
    dump_read_during_write_behavior('a', 'a', r.m_read_during_write_behavior);
    if (r.m_is_true_dual_port) {
      dump_read_during_write_behavior('b', 'b', r.m_read_during_write_behavior_b);
      dump_read_during_write_behavior('a', 'b', r.m_rdw_read_a_write_b);
      dump_read_during_write_behavior('b', 'a', r.m_rdw_read_b_write_a);
    }
  }
  // With a clear on the write-enable registers, or in a single-port gate a write enable tied to 0
  // and no content file, the read-during-write modes are left as the candidate was constructed.
  const bool write_side_refused =
      r.m_is_true_dual_port
          ? r.m_write_enable_a_dff_signals.m_clear != nullptr || r.m_write_enable_b_dff_signals.m_clear != nullptr
          : (opt_ram_is_tied_to_gnd(r.m_write_enable_a_iterm) && !r.m_has_mif_name) ||
                r.m_write_enable_a_dff_signals.m_clear != nullptr;
  if (!write_side_refused) r.adjust_rdw_rom_settings_based_on_we();
  r.get_write_logic();
  // The read side as the gate has it: its own read-address inputs and outputs.
  for (int p = 0; p < (r.m_is_true_dual_port ? 2 : 1); ++p) {
    const bool port_b = p == 1;
    const READ_SIDE side = read_side(port_b);
    const unsigned width = port_b ? r.m_read_data_width_b : r.m_read_data_width;
    OTERM_VEC& outputs = port_b ? r.m_data_out_b_oterm_vec : r.m_data_out_a_oterm_vec;
    bool any = false;
    for (unsigned i = 0; i < width; ++i) {
      CDB_SGATE_OTERM* out = ram->get_oterm_by_type(side.output, static_cast<int>(i));
      // Absent outputs are stored too, so that the position in the vector stays equal to the bit
      // number.
      outputs.push_back(out);
      any = any || (out != nullptr && out->has_fanout());
    }
    (port_b ? r.m_is_port_b_unconnected : r.m_is_port_a_unconnected) = !any;
    // A combinational read sees the stored bits.
    if (!reads_registered(ram, side)) {
      // The output of a storage cell holds the old value until the clock edge, so old data is the
      // correct mode for an unregistered read. Both the same-port and the mixed-port mode are
      // replaced, otherwise the cell would gain bypass behaviour this read does not have.
      if (port_b) {
        r.m_read_during_write_behavior_b = r.m_rdw_read_b_write_a = CDB_RAM_RDW_OLD_DATA;
      } else {
        r.m_read_during_write_behavior = r.m_rdw_read_a_write_b = CDB_RAM_RDW_OLD_DATA;
      }
    }
  }
  // This has to precede the check below, which compares the number of component data inputs with
  // the write width.
  r.copy_dff_terms();
  if (!can_ram_bits_be_created(ram, r)) {
    issue_unsynthesizable_true_dual_port_ram_error(ram);
    return false;
  }
  KTL_BOOL_VECTOR content;
  if (r.m_has_mif_name) read_ram_content_for_logic(ram, r, &content);
  // The file name is tested again because a failed load clears it, while m_has_mif_name was read
  // before the attempt.
  const bool with_content = !r.m_mif_filename.empty() && content.size() > 0;

  // The decoders get the addresses from the D side of the write registers. The storage cells are
  // clocked themselves, so decoding an already registered address would store the word one cycle
  // late.
  create_decoders_and_read_muxes(ram, r, r.m_write_address_a_dff_d_iterm_vec, r.m_write_enable_a_iterm,
                                 r.m_write_address_b_dff_d_iterm_vec, r.m_write_enable_b_iterm);
  const bool built = create_ram_bits(ram, true, with_content ? &content : nullptr, r);
  if (built) increment_vrfx_ram_blocks_converted();
  return built;
}

bool OPT_RAM_INFERENCE::convert_asynchronous_ram_sgate_to_nodes(CDB_SGATE_ASYNCHRONOUS_RAM* ram) {
  // The latches are built without initial content, so a gate with a content file is refused before
  // anything is created for it.
  const char* mif = ram->get_mif_file();
  if (mif != nullptr && *mif != '\0') {
    issue_unsynthesizable_ram_error(ram);
    return false;
  }
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_NO_READ_PORT);
  if (m_verbose) infer_msg_debug("___Converting ASYNC RAM %s to Logic", ram->get_string_name());
  r.find_valid_write_enable_register();
  // The latches are written while the gate's own write enables are 1.
  r.m_orig_write_enable_a_iterm = ram->get_iterm_by_type(DB_IN_WE_A);
  get_iterms_from_async_ram_input_port(ram, DB_IN_DATAIN, r.m_write_data_width, &r.m_data_in_a_iterm_vec);
  get_iterms_from_async_ram_input_port(ram, DB_IN_BYTEENA_A, r.m_byte_enable_width_a, &r.m_byte_enable_a_iterm_vec);
  get_iterms_from_async_ram_input_port(ram, DB_IN_WADDR_A, r.m_write_address_width, &r.m_write_address_a_iterm_vec);
  get_iterms_from_async_ram_input_port(ram, DB_IN_RADDR_A, r.m_read_address_width, &r.m_read_address_a_iterm_vec);
  if (r.m_is_true_dual_port) {
    r.m_orig_write_enable_b_iterm = ram->get_iterm_by_type(DB_IN_WE_B);
    r.m_write_enable_b_iterm = r.m_orig_write_enable_b_iterm;
    get_iterms_from_async_ram_input_port(ram, DB_IN_DATAIN_B, r.m_write_data_width_b, &r.m_data_in_b_iterm_vec);
    get_iterms_from_async_ram_input_port(ram, DB_IN_BYTEENA_B, r.m_byte_enable_width_b, &r.m_byte_enable_b_iterm_vec);
    get_iterms_from_async_ram_input_port(ram, DB_IN_WADDR_B, r.m_write_address_width_b,
                                         &r.m_write_address_b_iterm_vec);
    get_iterms_from_async_ram_input_port(ram, DB_IN_RADDR_B, r.m_read_address_width_b, &r.m_read_address_b_iterm_vec);
  }
  // There are no input registers to look behind, so the component data inputs are simply the
  // gate's data inputs. The check and the cell builder read these vectors.
  r.m_comp_data_in_a_iterm_vec = r.m_data_in_a_iterm_vec;
  r.m_comp_data_in_b_iterm_vec = r.m_data_in_b_iterm_vec;
  // No clock edge separates a write from a read here. With old data in the four modes, the read
  // takes the latch output as it stands.
  r.m_read_during_write_behavior = r.m_read_during_write_behavior_b = CDB_RAM_RDW_OLD_DATA;
  r.m_rdw_read_a_write_b = r.m_rdw_read_b_write_a = CDB_RAM_RDW_OLD_DATA;
  if (!can_ram_bits_be_created(ram, r)) {
    issue_unsynthesizable_true_dual_port_ram_error(ram);
    return false;
  }
  create_decoders_and_read_muxes(ram, r, r.m_write_address_a_iterm_vec, r.m_orig_write_enable_a_iterm,
                                 r.m_write_address_b_iterm_vec, r.m_orig_write_enable_b_iterm);
  // The false argument selects latches instead of registers, and the null content matches the
  // refusal of content files above.
  const bool built = create_ram_bits(ram, false, nullptr, r);
  if (built) increment_vrfx_ram_blocks_converted();
  return built;
}

void OPT_RAM_INFERENCE::get_iterms_from_async_ram_input_port(const CDB_SGATE_ASYNCHRONOUS_RAM* ram,
                                                             DB_INPUT_PORT_TYPE type, unsigned count,
                                                             std::vector<CDB_SGATE_ITERM*>* out) {
  // Exactly count entries are appended, whether or not a terminal exists, so index i keeps meaning
  // bit i for the loops that follow.
  for (unsigned i = 0; i < count; ++i) out->push_back(ram->get_iterm_by_type(type, static_cast<int>(i)));
}

// ---- decoder, read multiplexers, cells ----

void OPT_RAM_INFERENCE::create_decoders_and_read_muxes(CDB_SGATE_NODE* ram, OPT_RAM_POTENTIAL_CANDIDATE& r,
                                                       const std::vector<CDB_SGATE_ITERM*>& address_a,
                                                       CDB_SGATE_ITERM* write_enable_a,
                                                       const std::vector<CDB_SGATE_ITERM*>& address_b,
                                                       CDB_SGATE_ITERM* write_enable_b) {
  // The write decoders and read multiplexers are built first and the cells afterwards, because
  // create_ram_bits joins the two: it takes its enables from the decoder vectors and connects its
  // cells to the multiplexer inputs.
  create_write_decoder(ram, address_a, write_enable_a, &r.m_write_decoder_a_oterm_vec, r.m_ram_write_depth);
  // If port B does not write, its decoder vector stays empty, and create_ram_bits then gives its
  // cells no second enable.
  if (r.m_is_true_dual_port && !write_port_unconnected(r, PORT_B))
    create_write_decoder(ram, address_b, write_enable_b, &r.m_write_decoder_b_oterm_vec,
                         opt_ram_depth_of_width(r.m_write_address_width_b));
  create_read_address_muxes(ram, r, false);
  if (r.m_is_true_dual_port) create_read_address_muxes(ram, r, true);
}

// Makes one write enable per word: a decoder raises the output of the addressed word, and an AND
// gate per word lets it through only while the port writes. With 3 address bits and 8 words,
// address 5 raises output 5, so word 5 alone is enabled, and with the write enable at 0 no word
// is.
void OPT_RAM_INFERENCE::create_write_decoder(CDB_SGATE_NODE* ram, const std::vector<CDB_SGATE_ITERM*>& address,
                                             CDB_SGATE_ITERM* write_enable, std::vector<CDB_SGATE_OTERM*>* out,
                                             unsigned words) {
  CDB_SGATE_OPERATOR* decoder = new CDB_SGATE_OPERATOR(ram->get_name() + "_decoder", CDB_OPER_DECODER);
  m_netlist->add_node(decoder, true);
  CDB_SGATE_OPER_PORT_ENTRY* select = decoder->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(address.size()));
  for (size_t i = 0; i < address.size(); ++i) sutil_copy_fanin(address[i], select->get_iterm(static_cast<int>(i)));
  // The number of outputs is the number of words, passed in separately from the address width,
  // because create_ram_bits insists on one enable per word of the write depth.
  CDB_SGATE_OPER_PORT_ENTRY* outputs = decoder->create_port(CDB_OPER_PORT_OUTPUT, static_cast<int>(words));
  for (unsigned w = 0; w < words; ++w) {
    CDB_SGATE_COMB* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND);
    m_netlist->add_node(gate, true);
    sutil_create_synthesized_name(gate, ram, "and");
    gate->create_input_term(DB_IN_DATAIN, 0)->connect(outputs->get_oterm(static_cast<int>(w)));
    sutil_copy_fanin(write_enable, gate->create_input_term(DB_IN_DATAIN, 1));
    // The gates are appended in word order, so the index in the vector is the word number.
    out->push_back(gate->get_oterm(0));
  }
  decoder->set_name(rtl_synth_op_name(decoder, ram));
}

// Makes one multiplexer per data bit, with the read address as select and one data input per word.
// A clocked read gets a register behind it. The data inputs stay provisional until create_ram_bits
// connects the cells.
void OPT_RAM_INFERENCE::create_read_address_muxes(CDB_SGATE_NODE* ram, OPT_RAM_POTENTIAL_CANDIDATE& r, bool port_b) {
  const READ_SIDE side = read_side(port_b);
  if (port_b && m_verbose) infer_msg_debug(" changed port type ");
  unsigned address_bits = port_b ? r.m_read_address_width_b : r.m_read_address_width;
  const unsigned width = port_b ? r.m_read_data_width_b : r.m_read_data_width;
  // A read side twice as deep as it is used, whose top address bit is tied to 0, reads with one
  // address bit less.
  const bool fake_mixed_width =
      !port_b && static_cast<uint64_t>(r.m_read_data_width) * r.m_ram_read_depth >
                     static_cast<uint64_t>(r.m_write_data_width) * r.m_ram_write_depth &&
      r.m_ram_write_depth == r.m_actual_read_depth && r.m_read_data_width == r.m_write_data_width &&
      r.m_ram_read_depth == 2 * r.m_actual_read_depth;
  // Example: 512 words of 8 bits are written and used, but the read side is declared with 1024
  // words. With the tenth address bit tied to 0, 9 bits and 512 inputs are enough. If the top bit
  // is not tied to 0 the upper half can be addressed, and the full size stays.
  if (fake_mixed_width && address_bits > 0) {
    const CDB_SGATE_ITERM* top = ram->get_iterm_by_type(side.address, static_cast<int>(address_bits - 1));
    if (top != nullptr && top->is_gnd()) {
      if (m_verbose) infer_msg_debug("Found fake mixed-width case - changing number of read address muxes");
      --address_bits;
    }
  }
  const unsigned words = opt_ram_depth_of_width(address_bits);
  const bool registered = reads_registered(ram, side);
  OPT_RAM_POTENTIAL_CANDIDATE::NODE_VEC& muxes = port_b ? r.m_read_address_b_mux_vec : r.m_read_address_a_mux_vec;
  for (unsigned bit = 0; bit < width; ++bit) {
    CDB_SGATE_OPERATOR* mux = new CDB_SGATE_OPERATOR(ram->get_name() + "_mux", CDB_OPER_MUX);
    m_netlist->add_node(mux, true);
    CDB_SGATE_OPER_PORT_ENTRY* select = mux->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(address_bits));
    for (unsigned i = 0; i < address_bits; ++i)
      sutil_copy_fanin(ram->get_iterm_by_type(side.address, static_cast<int>(i)), select->get_iterm(static_cast<int>(i)));
    CDB_SGATE_OPER_PORT_ENTRY* data = mux->create_port(CDB_OPER_PORT_DATA, static_cast<int>(words));
    // The inputs start at a constant 1 so that none is left open. create_ram_bits replaces it with
    // a cell's output, or with 0 for words that have no cell.
    for (unsigned w = 0; w < words; ++w) data->get_iterm(static_cast<int>(w))->set_vcc();
    CDB_SGATE_OPER_PORT_ENTRY* output = mux->create_port(CDB_OPER_PORT_OUTPUT, 1);
    CDB_SGATE_OTERM* read = output->get_oterm(0);
    // The register goes between the multiplexer and the loads, so the address is not registered
    // and the selected data is. Its clock, clear and enable are those of the gate's read side.
    if (registered) read = create_read_register(m_netlist, ram, side, read);
    CDB_SGATE_OTERM* old = ram->get_oterm_by_type(side.output, static_cast<int>(bit));
    // The loads move from the RAM gate to the new logic here. From this point the gate drives
    // nothing on this bit, so going back is no longer possible.
    if (old != nullptr) read->adopt_fanouts(old);
    mux->set_name(rtl_synth_op_name(mux, ram));
    // Pushing in bit order lets read_input find the multiplexer of a bit by its index.
    muxes.push_back(mux);
  }
}

// Tests the shape and the modes without changing the netlist. It refuses the cases in which
// create_ram_bits would raise an internal error, divide by zero or connect a bit outside the
// storage. In verbose mode the reason is printed.
bool OPT_RAM_INFERENCE::can_ram_bits_be_created(CDB_SGATE_NODE* ram, const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  const std::string name = ram->get_string_name();
  auto refuse = [&](const char* why) {
    if (m_verbose) infer_msg_debug("RAM %s cannot be built from logic: %s", name.c_str(), why);
    return false;
  };
  const unsigned wd = r.m_ram_write_depth, ww = r.m_write_data_width, rd = r.m_ram_read_depth,
                 rw = r.m_read_data_width;
  if (wd == 0 || ww == 0 || rw == 0 || rd == 0) return refuse("empty geometry");
  // Exactly two to the power of 30 bits still pass. The product is formed in 64 bits so that it
  // cannot wrap before the comparison.
  if (static_cast<uint64_t>(ww) * wd > (1u << 30)) return refuse("too many bits");
  if (r.m_comp_data_in_a_iterm_vec.size() != ww) return refuse("data inputs do not match the write width");
  if (!r.m_is_true_dual_port) {
    // More written than readable bits are acceptable only if the surplus is unused depth: 1024
    // words of 8 bits written against 512 read pass when the actual write depth is 512.
    // create_ram_bits relies on the same condition.
    if (r.is_mixed_width() && static_cast<uint64_t>(ww) * wd > static_cast<uint64_t>(rw) * rd &&
        (rd != r.m_actual_write_depth || rw != ww))
      return refuse("write side holds more bits than the read side");
    return true;
  }
  if (rw != ww) return refuse("port A reads and writes different widths");
  // Port B's write shape matters only when it writes. Its read and write addresses must then count
  // the same number of words, since a single cell index serves both.
  if (!write_port_unconnected(r, PORT_B) &&
      (r.m_comp_data_in_b_iterm_vec.size() != r.m_write_data_width_b ||
       opt_ram_depth_of_width(r.m_write_address_width_b) != opt_ram_depth_of_width(r.m_read_address_width_b)))
    return refuse("port B's write side does not match its read side");
  // A storage cell has one clock, and create_ram_bits takes it from port A's write group. Port B
  // may only have the same group or an idle one.
  if (ram->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM && !group_is_idle(r.m_write_enable_b_dff_signals) &&
      r.m_write_enable_b_dff_signals != r.m_write_enable_a_dff_signals)
    return refuse("the ports write on different clocks");
  if (r.m_read_data_width_b == 0 ||
      (!write_port_unconnected(r, PORT_B) && r.m_write_data_width_b != r.m_read_data_width_b))
    return refuse("port B reads and writes different widths");
  // Port B's words, mapped onto port A's, must stay inside the bits.
  const uint64_t bits_b = static_cast<uint64_t>(r.m_read_data_width_b) * opt_ram_depth_of_width(r.m_read_address_width_b);
  // Both ports view the same bits, so the totals must agree: 1024 words of 8 bits and 256 words of
  // 32 bits both make 8192.
  if (bits_b != static_cast<uint64_t>(ww) * wd) return refuse("the ports differ in size");
  // The read-during-write modes of a register cell.
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR a = r.m_read_during_write_behavior, b = r.m_read_during_write_behavior_b;
  // Refused are port A with new data or don't care while port B's write is seen delayed, and port
  // B with new data while port A's write is seen as old or delayed. Don't care counts only for
  // port A. Asynchronous gates skip this, as their modes are set to old data.
  if (ram->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM &&
      (((a == CDB_RAM_RDW_NEW_DATA || a == CDB_RAM_RDW_DONT_CARE) &&
        r.m_rdw_read_a_write_b == CDB_RAM_RDW_DELAYED_NEW_DATA) ||
       (b == CDB_RAM_RDW_NEW_DATA && (r.m_rdw_read_b_write_a == CDB_RAM_RDW_OLD_DATA ||
                                      r.m_rdw_read_b_write_a == CDB_RAM_RDW_DELAYED_NEW_DATA))))
    return refuse("the read-during-write modes cannot be read from a register cell");
  return true;
}

// Creates one register or latch per stored bit and connects it to the word's write enable, the
// data input and the matching read multiplexer input. It runs after the decoders and multiplexers
// exist, and the first three checks confirm that their sizes fit the candidate.
bool OPT_RAM_INFERENCE::create_ram_bits(CDB_SGATE_NODE* ram, bool use_registers, const KTL_BOOL_VECTOR* content,
                                        OPT_RAM_POTENTIAL_CANDIDATE& r) {
  const unsigned wd = r.m_ram_write_depth, ww = r.m_write_data_width, rd = r.m_ram_read_depth,
                 rw = r.m_read_data_width, awd = r.m_actual_write_depth, ard = r.m_actual_read_depth;
  if (r.m_write_decoder_a_oterm_vec.size() != wd)
    INFER_INTERNAL_ERROR("p_ram_candidate.m_write_decoder_a_oterm_vec.size() == p_ram_candidate.m_ram_write_depth");
  if (r.m_comp_data_in_a_iterm_vec.size() != ww)
    INFER_INTERNAL_ERROR("p_ram_candidate.m_comp_data_in_a_iterm_vec.size() == p_ram_candidate.m_write_data_width");
  if (r.m_read_address_a_mux_vec.size() != rw)
    INFER_INTERNAL_ERROR("p_ram_candidate.m_read_address_a_mux_vec.size() == p_ram_candidate.m_read_data_width");
  // Each register cell is clocked by port A's write group, also where port B writes.
  // can_ram_bits_be_created has made sure that this is right.
  const RAM_SECONDARY_SIGNALS& group = r.m_write_enable_a_dff_signals;
  if (!r.is_mixed_width()) {
    const bool tdp = r.m_is_true_dual_port;
    const bool b_writes = tdp && !write_port_unconnected(r, PORT_B);
    const bool every_side_connected = !r.m_is_port_a_unconnected && !r.m_is_port_b_unconnected &&
                                      !write_port_unconnected(r, PORT_A) && !write_port_unconnected(r, PORT_B);
    bool all_modes_read = true;
    for (unsigned w = 0; w < wd; ++w) {
      for (unsigned b = 0; b < ww; ++b) {
        CDB_SGATE_OTERM* enable_a = r.get_enable_oterm(r.m_write_decoder_a_oterm_vec[w], b, PORT_A, m_netlist);
        CDB_SGATE_ITERM* data_a = r.m_comp_data_in_a_iterm_vec[b];
        CDB_SGATE_ITERM* read_a = read_input(r.m_read_address_a_mux_vec, b, w);
        if (!tdp) {
          // Words beyond the actual write depth exist in the decoder but hold nothing. Their read
          // input is tied to 0, because it would otherwise keep the constant 1 from its creation.
          if (w < awd) {
            if (use_registers)
              r.create_ram_bit_dff(m_netlist, data_a, group, enable_a, read_a, w, b, content);
            else
              r.create_ram_bit_latch(m_netlist, data_a, enable_a, read_a);
          } else {
            tie_to_ground(read_a);
          }
          continue;
        }
        // Port B starts with the same word and bit as port A, and set_bit_and_data_index_for_b
        // adjusts both where the ports have different widths. The original pair w, b stays the
        // cell's own position.
        unsigned wb = w, bb = b;
        r.set_bit_and_data_index_for_b(w, b, wb, bb);
        // Without a write on port B, or for a word its decoder does not have, both the enable and
        // the data stay null and the cell is written through port A alone.
        CDB_SGATE_OTERM* enable_b =
            b_writes && wb < r.m_write_decoder_b_oterm_vec.size()
                ? r.get_enable_oterm(r.m_write_decoder_b_oterm_vec[wb], bb, PORT_B, m_netlist)
                : nullptr;
        CDB_SGATE_ITERM* data_b = b_writes && bb < r.m_comp_data_in_b_iterm_vec.size() ? r.m_comp_data_in_b_iterm_vec[bb]
                                                                                       : nullptr;
        CDB_SGATE_ITERM* read_b = read_input(r.m_read_address_b_mux_vec, bb, wb);
        // A word past the actual read depth is dropped if both ports read and write, or if it also
        // lies past the actual write depth. With 512 words read and 1024 written, word 600 is
        // dropped when each side is connected, but keeps its cell when port B does not write.
        if (w >= ard && (every_side_connected || w >= awd)) {
          tie_to_ground(read_a);
          tie_to_ground(read_b);
        } else if (use_registers) {
          // A cell whose modes cannot be built is remembered and the loop goes on, so the error is
          // issued once for the gate and not once per bit.
          if (!r.create_true_dual_port_ram_bit_dff(m_netlist, data_a, data_b, group, enable_a, enable_b, read_a, read_b,
                                                   w, b, content))
            all_modes_read = false;
        } else {
          r.create_true_dual_port_ram_bit_latch(m_netlist, data_a, data_b, enable_a, enable_b, read_a, read_b);
        }
      }
    }
    if (!all_modes_read) {
      issue_unsynthesizable_true_dual_port_ram_error(ram);
      return false;
    }
    return true;
  }
  // Mixed width: the write side's words, each read through the read word and bit that hold it.
  const uint64_t write_bits = static_cast<uint64_t>(ww) * wd, read_bits = static_cast<uint64_t>(rw) * rd;
  // Normally each written word gets a turn. If the write side holds more bits than the read side,
  // the loop stops at the actual write depth: with a depth of 1024 of which 512 are in use, words
  // from 512 on have no read input to connect to.
  unsigned words = wd;
  if (write_bits > read_bits) {
    if (rd != awd || rw != ww)
      INFER_INTERNAL_ERROR("Number of bits based on write side is different than number of bits based on read side");
    words = awd;
  }
  for (unsigned w = 0; w < words; ++w) {
    for (unsigned b = 0; b < ww; ++b) {
      CDB_SGATE_OTERM* enable = r.get_enable_oterm(r.m_write_decoder_a_oterm_vec[w], b, PORT_A, m_netlist);
      CDB_SGATE_ITERM* data = r.m_comp_data_in_a_iterm_vec[b];
      CDB_SGATE_ITERM* read = nullptr;
      // A wide written word is spread over several narrow read words. With 32 bits written and 8
      // read, bit 17 of word 3 lands in read word 12 + 2 = 14 at bit 1.
      if (rw < ww) {
        read = read_input(r.m_read_address_a_mux_vec, b % rw, (ww * w) / rw + b / rw);
      } else {
        // Several narrow written words share one wide read word. With 8 bits written and 32 read,
        // k is 4, so bit 3 of word 6 lands in read word 1 at bit 2 * 8 + 3 = 19.
        const unsigned k = rw / ww;
        read = read_input(r.m_read_address_a_mux_vec, (w % k) * ww + b, w / k);
      }
      // As with equal widths, words past the actual write depth get no cell and read as 0.
      if (w < awd) {
        if (use_registers)
          r.create_ram_bit_dff(m_netlist, data, group, enable, read, w, b, content);
        else
          r.create_ram_bit_latch(m_netlist, data, enable, read);
      } else {
        if (m_verbose) {
          infer_msg_debug("bit_index = %d while actual write depth %d and corr_bit_index %d", w, awd, b);
          infer_msg_debug("r data width = %d  w data width = %d  r data depth = %d  w data depth = %d", rw, ww, rd, wd);
        }
        tie_to_ground(read);
      }
    }
  }
  return true;
}
