/*
 * Looks up the memory style of a gate, compares the control signals of register groups and
 * rewrites RAM gates so that their read-address registers stand outside. The style lookup falls
 * back from a gate's own option to a neighbouring register. Extraction takes two steps per port:
 * new registers copy the port's address, clock, enable and clear, then the address pins are
 * rewired to the register outputs and the controls tied off. That order matters, because the
 * second step overwrites what the first one reads.
 */
#include "infer_utility.h"

#include <cstdint>
#include <initializer_list>

#include "algs_ram_opt.h"
#include "cdb_sgate_operator.h"
#include "cfg.h"
#include "gen_profile_bins.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mem_initializer.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

// The table is indexed by the enum value minus 110, so its order must follow the enum's. Value 118
// gives index 8 and code 3; the automatic style 52 gives index -58, fails the range test and
// returns 0.
int get_ram_type(ACF_ENUM_VALUE_ENUM ramstyle) {
  // Codes of the values 110 (logic) .. 118 (KORBAN).
  static const uint8_t s_codes[9] = {4, 1, 2, 6, 9, 8, 7, 5, 3};
  int index = static_cast<int>(ramstyle) - 110;
  return index >= 0 && index < 9 ? s_codes[index] : 0;
}

void opt_get_iterms_from_sync_ram_input_port(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                             DB_INPUT_PORT_TYPE port, unsigned count,
                                             std::vector<CDB_SGATE_ITERM*>* out) {
  for (unsigned i = 0; i < count; ++i)
    out->push_back(ram->get_iterm_by_type(port, static_cast<int>(i)));
}

bool infer_is_a_dff(CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_DFF_ENUM;
}

bool infer_is_power_up_one(CDB_SGATE_NODE* node) {
  // The register test comes first because the static cast below is valid only for a register; it
  // also rejects null.
  if (!infer_is_a_dff(node)) return false;
  uint8_t p = static_cast<CDB_SGATE_DFF*>(node)->get_power_up();
  // A power-up value of 5 (binary 101) passes, while 1 lacks bit 2 and 7 has bit 1 set, so both
  // fail.
  return (p & 0x4) != 0 && (p & 0x2) == 0 && (p & 0x1) != 0;
}

std::string infer_short_hpath(const CDB_SGATE_NODE* node) {
  if (!node || !node->get_instance_name()) return "";
  return node->get_instance_name()->get_short_hpath();
}

void infer_attach_location(MSG_POST* msg, CDB_SGATE_NODE* node) {
  if (!msg || !node || !node->get_instance_name()) return;
  const MSG_LOCATION_SCHEMA* location = node->get_instance_name()->get_location();
  if (!location) return;
  const MSG_TEXT_LOCATION_SCHEMA* text = location->cast_to_text();
  msg->set_location(MSG_LOCATION{text->get_file(), text->get_line()}, text->get_file(), "",
                    node->get_name());
}

// A null node gives an empty path and no location. The location has to be attached before the
// message is posted, and no record is kept here, so a second call for the same node posts again.
bool warn_lutram_tdp(bool is_true_dual_port, CDB_SGATE_NODE* node) {
  if (!is_true_dual_port) return false;
  MSG_W* msg = MSG_INFER::W::ILLEGAL_TDP_LUTRAM(infer_short_hpath(node));
  infer_attach_location(msg, node);
  msg->post();
  delete msg;
  return true;
}

void opt_pre_optimize_ram_nodes(CDB_SGATE_NETLIST* netlist, DEV_FAMILY_ENUM family) {
  static const char* const s_bin = "Optimize RAMs Before Inference";
  // The profile bin is opened and closed even when the steps are switched off, so the pair stays
  // balanced.
  GEN_PROFILE_BINS::open_with_tag("INFER", s_bin, 2147483647, "INFER");
  static const bool s_pre_optimize = cfg_is_on("infer_pre_optimize_rams", true);
  if (s_pre_optimize) {
    ALGS_RAM_OPT_REMOVE_BYTE_ENABLE remove_byte_enable;
    ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE rearrange_byte_enable(family, false);
    ALGS_RAM_OPT_CONVERT_TDP_TO_SDP convert_tdp_to_sdp;
    ALGS_RAM_OPT_SLICE_RAMS slice_rams(family, false);
    // The steps run in list order on the same netlist, so each one sees the gates as the previous
    // one left them.
    for (ALGS_RAM_OPT_BASE* step : std::initializer_list<ALGS_RAM_OPT_BASE*>{
             &remove_byte_enable, &rearrange_byte_enable, &convert_tdp_to_sdp, &slice_rams})
      step->run(netlist);
  }
  GEN_PROFILE_BINS::close(s_bin);
}

namespace {

// The ramstyle option set on a register's instance name, or null.
const HDB_SGATE_OPTION* dff_ramstyle(const CDB_SGATE_NODE* node) {
  if (!infer_is_a_dff(const_cast<CDB_SGATE_NODE*>(node))) return nullptr;
  return get_single_option(node->get_instance_name(), HDB_OPTION_RAMSTYLE, true);
}

}  // namespace

// Returns at the first hit, so an option on the gate itself beats one on a register, even when its
// value is automatic. Either the gate or the hierarchy must supply an instance name, or the
// assertion fails.
ACF_ENUM_VALUE_ENUM get_ramstyle(CDB_SGATE_NODE* node, CDB_SGATE_HIERARCHY* hierarchy) {
  INFER_ASSERT(node != NULL);
  HDB_INSTANCE_NAME* instance_name = node->get_instance_name();
  if (!instance_name && hierarchy) instance_name = hierarchy->get_instance_name();
  INFER_ASSERT(instance_name != NULL);
  if (const HDB_SGATE_OPTION* own = get_single_option(instance_name, HDB_OPTION_RAMSTYLE, true))
    return own->get_enum_value();
  if (node->get_sgate_type() != CDB_SGATE_OPERATOR_ENUM ||
      static_cast<CDB_SGATE_OPERATOR*>(node)->get_oper_type() != CDB_OPER_MUX)
    return ACF_RAMSTYLE_AUTO;
  CDB_SGATE_OTERM* out = node->get_oterm(0);
  // With several loads no single register could speak for the multiplexer, so the output counts
  // only with exactly one. An inverted connection is passed over, and the search goes on to the
  // data input.
  if (out && out->has_fanout_exactly(1)) {
    CDB_SGATE_ITERM* load = out->get_fanout(0);
    if (!load->is_inverted())
      if (const HDB_SGATE_OPTION* style = dff_ramstyle(load->get_my_node()))
        return style->get_enum_value();
  }
  CDB_SGATE_OPER_PORT_ENTRY* data =
      static_cast<CDB_SGATE_OPERATOR*>(node)->get_port(CDB_OPER_PORT_DATA);
  // Only the first data input is examined; a style on a register that drives another input has no
  // effect.
  CDB_SGATE_ITERM* first = data ? data->get_iterm(0) : nullptr;
  if (first && !first->is_inverted())
    if (const HDB_SGATE_OPTION* style = dff_ramstyle(rtl_get_iterm_source(first)))
      return style->get_enum_value();
  return ACF_RAMSTYLE_AUTO;
}

bool infer_iterms_same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  if (!rtl_iterms_have_same_source(a, b)) return false;
  // Constants are already compared by value; a driven input also needs the same inversion.
  if (a == nullptr || b == nullptr || !a->has_source()) return true;
  return a->is_inverted() == b->is_inverted();
}

bool RAM_SECONDARY_SIGNALS::operator==(const RAM_SECONDARY_SIGNALS& other) const {
  if (!infer_iterms_same_signal(m_clock, other.m_clock)) return false;
  if (!infer_iterms_same_signal(m_clock_enable, other.m_clock_enable)) return false;
  if (!infer_iterms_same_signal(m_clear, other.m_clear)) return false;
  return true;
}

bool RAM_SECONDARY_SIGNALS::operator!=(const RAM_SECONDARY_SIGNALS& other) const {
  return !(*this == other);
}

namespace {

// The read side of one port: its read-address port type and its clock, enable and clear.
struct READ_PORT {
  DB_INPUT_PORT_TYPE address, clock, enable, clear;
};

// Maps a read-address port type to the clock, enable and clear types of the same port, so that one
// code path serves both ports. Any other type is an internal error.
READ_PORT read_port(DB_INPUT_PORT_TYPE read_address_port) {
  if (read_address_port == DB_IN_RADDR_A)
    return {DB_IN_RADDR_A, DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A};
  if (read_address_port != DB_IN_RADDR_B)
    INFER_INTERNAL_ERROR("read_address_port == ::DB_PORT_B_READ_ADDRESS");
  return {DB_IN_RADDR_B, DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B};
}

// A new input of the register at its ordered slot.
CDB_SGATE_ITERM* add_slot(CDB_SGATE_DFF* dff, DB_INPUT_PORT_TYPE type, int slot) {
  CDB_SGATE_ITERM* it = dff->create_input_term(type);
  dff->set_ordered_input_term(slot, it);
  return it;
}

// `to` takes the signal of `from`, or the idle constant when the RAM has no such signal.
void copy_or_tie(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to, bool idle_vcc) {
  if (from && cdb_iterm_is_connected(from))
    sutil_copy_fanin(from, to);
  else if (idle_vcc)
    to->set_vcc();
  else
    to->set_gnd();
}

int read_address_width(const CDB_SGATE_SYNCHRONOUS_RAM* ram, DB_INPUT_PORT_TYPE port) {
  return port == DB_IN_RADDR_A ? ram->get_read_address_width_a() : ram->get_read_address_width_b();
}

// Feeds the port's read-address inputs from the register outputs out[first ..] and ties the port's
// read clock, enable and clear to GND, VCC and GND.
void route_read_address_through(const CDB_SGATE_SYNCHRONOUS_RAM* ram, const READ_PORT& port,
                                const std::vector<CDB_SGATE_OTERM*>& out, size_t first) {
  int width = read_address_width(ram, port.address);
  for (int i = 0; i < width; ++i) {
    CDB_SGATE_ITERM* address = ram->get_iterm_by_type(port.address, i);
    // The old driver is detached before the register output is attached, and the inversion is
    // cleared so that the pin passes the registered bit unchanged.
    address->disconnect();
    out[first + i]->insert_fanout(address);
    address->clear_invert();
  }
  // The registers copy their controls from these same terminals, so they must have been created
  // before the terminals are tied off.
  ram->get_iterm_by_type(port.clock)->set_gnd();
  ram->get_iterm_by_type(port.enable)->set_vcc();
  ram->get_iterm_by_type(port.clear)->set_gnd();
}

}  // namespace

// Leaves the RAM gate's own connections as they are. The new registers only enter the read path
// once the address pins are rerouted to their outputs.
void opt_create_read_address_dffs(const CDB_SGATE_SYNCHRONOUS_RAM* ram, CDB_SGATE_NETLIST* netlist,
                                  std::vector<CDB_SGATE_OTERM*>* out,
                                  DB_INPUT_PORT_TYPE read_address_port) {
  const READ_PORT port = read_port(read_address_port);
  const CDB_SGATE_ITERM* clock = ram->get_iterm_by_type(port.clock);
  const CDB_SGATE_ITERM* enable = ram->get_iterm_by_type(port.enable);
  const CDB_SGATE_ITERM* clear = ram->get_iterm_by_type(port.clear);
  const int width = read_address_width(ram, port.address);
  for (int i = 0; i < width; ++i) {
    CDB_SGATE_DFF* dff = new (MEM_ALLOC_ZERO_TAG()) CDB_SGATE_DFF(nullptr, true);
    // Added before it is named: the host numbers names per netlist.
    netlist->add_node(dff, true);
    if (ram->get_instance_name())
      sutil_create_real_or_temp_name(dff, ram->get_instance_name(), "dff");
    sutil_copy_fanin(ram->get_iterm_by_type(port.address, i), add_slot(dff, DB_IN_DATAIN, 0));
    sutil_copy_fanin(clock, add_slot(dff, DB_IN_CLK, 1));
    copy_or_tie(enable, add_slot(dff, DB_IN_ENA, 4), true);
    copy_or_tie(clear, add_slot(dff, DB_IN_ACLR, 2), false);
    // Asynchronous preset, synchronous clear and synchronous set have no counterpart among the
    // read-side signals copied here, so they are held at GND.
    add_slot(dff, DB_IN_APRESET, 3)->set_gnd();
    add_slot(dff, DB_IN_SCLR, 6)->set_gnd();
    add_slot(dff, DB_IN_SYNC_CTRL_GATE, 5)->set_vcc();
    add_slot(dff, DB_IN_RESERVED_33, 8)->set_gnd();
    add_slot(dff, DB_IN_SSET, 7)->set_gnd();
    out->push_back(dff->get_oterm(0));
  }
}

// Port B's registers follow port A's in `out`, and port B's inputs are fed by its own registers.
void opt_extract_read_address_dffs_from_sync_ram(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                                 CDB_SGATE_NETLIST* netlist,
                                                 std::vector<CDB_SGATE_OTERM*>* out) {
  // The vector must be empty on entry, since the check compares its whole length with port A's
  // width. With widths 10 and 9, port A fills entries 0 to 9 and port B entries 10 to 18, and the
  // second check expects 19.
  const size_t address_width = static_cast<size_t>(ram->get_read_address_width_a());
  opt_create_read_address_dffs(ram, netlist, out, DB_IN_RADDR_A);
  if (out->size() != address_width) INFER_INTERNAL_ERROR("oterm_vec->size() == address_width");
  route_read_address_through(ram, read_port(DB_IN_RADDR_A), *out, 0);
  if (!ram->has_port_b()) return;
  const size_t both = address_width + static_cast<size_t>(ram->get_read_address_width_b());
  opt_create_read_address_dffs(ram, netlist, out, DB_IN_RADDR_B);
  if (out->size() != both) INFER_INTERNAL_ERROR("oterm_vec->size() == address_width");
  route_read_address_through(ram, read_port(DB_IN_RADDR_B), *out, address_width);
}
