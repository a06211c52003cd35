// RAM legality and implementation choice for synchronous RAM gates: the gate's records are checked
// against the family's memory hardware in a fixed order, a legal record becomes a RAM candidate, and
// a refused gate leaves one info message with its reason in the inferencer's uninferred-RAM list.
#include <memory>

#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "mem_initializer.h"
#include "opt_ram_candidate.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "tag_usage.h"

namespace {

const char* yes_no(bool b) { return b ? "Y" : "N"; }

// A gate whose geometry the records cannot hold: an address of 31 bits or more has no depth, a used
// depth beyond the address range cannot be addressed, and a port whose words do not cover the bits
// of the write array (such as read words of another width on the same address width) reads
// something else than the array. Such a gate is refused for its size.
bool ram_gate_geometry_is_sound(const CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  // The depths below are built with 1L << width, so each address width is limited to 0 through 30
  // before any shift runs.
  const CDB_SGATE_RAM_SIZES& s = ram->get_sizes();
  for (int w : {s.read_address_width_a, s.write_address_width_a, s.read_address_width_b, s.write_address_width_b})
    if (w < 0 || w >= 31) return false;
  for (int w : {s.read_data_width_a, s.write_data_width_a, s.read_data_width_b, s.write_data_width_b})
    if (w < 0) return false;
  // Write port A is the yardstick for the other ports: without data or address bits on it there is
  // no bit count to compare them with.
  if (s.write_data_width_a == 0 || s.write_address_width_a == 0) return false;
  // A memory block addresses at least two words on every port it uses.
  if ((s.read_data_width_a != 0 && s.read_address_width_a == 0) ||
      (s.write_data_width_b != 0 && s.write_address_width_b == 0) ||
      (s.read_data_width_b != 0 && s.read_address_width_b == 0))
    return false;
  // Every port covers the same bits: the words of each side times their width make the write
  // array of port A.
  const long bits = (1L << s.write_address_width_a) * s.write_data_width_a;
  // A port of width 0 is unused and passes. With 8 address bits and 8-bit words on write port A
  // the array has 2048 bits; a 16-bit read port then needs 7 address bits (128 * 16 = 2048), while
  // 8 address bits would give 4096 and be refused.
  auto covers = [bits](int address_width, int width) {
    return width == 0 || (1L << address_width) * width == bits;
  };
  if (!covers(s.read_address_width_a, s.read_data_width_a)) return false;
  // covers() lets a read port without data through whatever its address width. A read side deeper
  // than the write side would make is_size_ok pick the read width, here zero, and end in an
  // internal error.
  if (s.read_data_width_a == 0 && s.read_address_width_a > s.write_address_width_a) return false;
  // The port-B widths count only when the gate really has a port B.
  if (ram->has_port_b() &&
      (!covers(s.write_address_width_b, s.write_data_width_b) || !covers(s.read_address_width_b, s.read_data_width_b)))
    return false;
  const long read_depth = 1L << s.read_address_width_a, write_depth = 1L << s.write_address_width_a;
  // A used depth may be smaller than the address range, and zero is accepted as well: with 8
  // address bits 200 words pass and 300 do not.
  return ram->get_actual_read_depth() >= 0 && ram->get_actual_read_depth() <= read_depth &&
         ram->get_actual_write_depth() >= 0 && ram->get_actual_write_depth() <= write_depth;
}

}  // namespace

// Looks the gate up in two parts: the first m_candidates_before entries are asked one by one, and
// the ones appended here are found by gate id in a set. A missing list or gate counts as not
// found.
bool OPT_RAM_INFERENCE::ram_gate_already_a_candidate(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const {
  const std::vector<OPT_RAM_BLOCK_CANDIDATE*>* v = m_vec_of_block_ram_candidates;
  if (v == nullptr || ram == nullptr) return false;
  // The split lookup holds only while the list length equals the two counters. With 5 entries
  // before and 3 appended, a list of 8 uses it; a list of 9 was changed by someone else and is
  // searched as a whole.
  if (v->size() != m_candidates_before + m_candidates_appended) return opt_ram_node_already_a_candidate(ram, v);
  for (size_t i = 0; i < m_candidates_before; ++i)
    if ((*v)[i] != nullptr && (*v)[i]->has_ram_node(ram)) return true;
  return m_appended_ram_gates.count(ram->get_id()) > 0;
}

// Has to run once for each candidate pushed onto the list, since ram_gate_already_a_candidate
// compares the list length with this counter. Candidates made from multiplexers are counted too,
// but their node id is not recorded because only RAM gates are looked up by id.
void OPT_RAM_INFERENCE::note_candidate_appended(const OPT_RAM_CANDIDATE* c) {
  ++m_candidates_appended;
  if (!c->is_from_muxes() && c->get_name_node() != nullptr)
    m_appended_ram_gates.insert(c->get_name_node()->get_id());
}

// Tries the gate as a whole first and falls back to two single-read-port views only when that is
// refused. On return the gate has been converted, queued, reported as uninferred, or left alone
// because it was queued before or no family is set.
void OPT_RAM_INFERENCE::try_to_infer_from_sgate_ram(CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  ++m_rams_handed;
  // Without the target family nothing can be judged: the gate is left to the conversion into logic.
  if (m_family_info == nullptr) return;
  // A second pass over the same gate must not create a second candidate for it.
  if (ram_gate_already_a_candidate(ram)) return;
  // Runs before the records are built, because their depths and the later size check rely on sound
  // widths.
  if (!ram_gate_geometry_is_sound(ram)) {
    if (m_verbose) infer_msg_debug("RAM %s has an address of 32 bits or more or an impossible depth", ram->get_string_name());
    issue_uninferred_ram_message(ram, 2);
    return;
  }
  // Each attempt gets its own record, since a conversion writes its findings and its refusal
  // reason into the record and one attempt must not disturb the next.
  OPT_RAM_POTENTIAL_CANDIDATE whole(ram, false, static_cast<DB_OUTPUT_PORT_TYPE>(31559));
  OPT_RAM_POTENTIAL_CANDIDATE split_a(ram, true, DB_OUT_DATAOUT);
  OPT_RAM_POTENTIAL_CANDIDATE split_b(ram, true, DB_OUT_DATAOUT_B);
  const ACF_ENUM_VALUE_ENUM style = get_ramstyle(ram, m_hierarchy);
  // An explicit style is written onto the gate before the first conversion, because
  // is_ramstyle_logic, has_to_use_korban and the LUTRAM choice read the block type from the gate.
  // The automatic style leaves the type the gate already has.
  if (style != ACF_RAMSTYLE_AUTO) ram->set_ram_block_type(get_ram_type(style));

  if (!convert_synchronous_ram_sgate_to_component(whole, false, static_cast<DB_OUTPUT_PORT_TYPE>(31559))) {
    // A split record views one read port whose read registers are outside the gate; a gate that
    // holds its read registers is not split.
    const bool splittable =
        ram->is_true_dual_port() && !opt_ram_is_driven(ram->get_iterm_by_type(DB_IN_RCLK_A)) &&
        !opt_ram_is_driven(ram->get_iterm_by_type(DB_IN_RCLK_B)) &&
        (ram->get_read_data_width_b() == 0 || ram->get_read_data_width_b() == ram->get_read_data_width_a()) &&
        (ram->get_write_address_width_b() == 0 ||
         ram->get_write_address_width_b() == ram->get_write_address_width_a());
    if (!splittable) {
      issue_uninferred_ram_message(ram, whole.m_uninferred_reason);
      return;
    }
    // Both halves are tried in separate statements, so a refusal of the first does not skip the
    // second.
    const bool a = convert_synchronous_ram_sgate_to_component(split_a, true, DB_OUT_DATAOUT);
    const bool b = convert_synchronous_ram_sgate_to_component(split_b, true, DB_OUT_DATAOUT_B);
    // When neither half fits, the user is told why the whole gate failed, not why a half did.
    if (!a && !b) {
      issue_uninferred_ram_message(ram, whole.m_uninferred_reason);
      return;
    }
    // With just one half converted, the message carries the reason of the half that was refused.
    if (!a || !b) issue_uninferred_ram_message(ram, a ? split_b.m_uninferred_reason : split_a.m_uninferred_reason);
  }
  // Only a gate that was converted at least in part gets here, since the refusals above return.
  // The flag is taken from the whole record even when the split records were the ones converted.
  if (whole.m_found_incorrect_secondary_reg) {
    MSG_W* msg = MSG_INFER::W::INCORRECT_RAM_SECONDARY_REG();
    msg->post();
    delete msg;
  }
}

// Runs the checks in a fixed order; the first one that fails ends the attempt and decides the
// reason the user sees. The record must hold a synchronous RAM gate, which is used without a null
// test.
bool OPT_RAM_INFERENCE::convert_synchronous_ram_sgate_to_component(OPT_RAM_POTENTIAL_CANDIDATE& record, bool split,
                                                                    DB_OUTPUT_PORT_TYPE read_port) {
  CDB_SGATE_SYNCHRONOUS_RAM* ram = record.m_sync_ram;
  if (m_verbose) infer_msg_debug("___Converting SYNC RAM %s to Component", ram->get_string_name());
  record.check_for_ram_assignments(m_hierarchy);
  dump_read_during_write_behavior(record, split);
  bool converted = false;
  // Captures converted by reference, so every exit reports its value at that moment and closes the
  // debug trace opened above.
  auto done = [&]() {
    if (m_verbose) {
      infer_msg_debug("___Done converting SYNC RAM %s to Component: Converted ? = %s", ram->get_string_hpath().c_str(),
                      yes_no(converted));
      infer_msg_debug("%s", "");
    }
    return converted;
  };
  // This check stores its own reason in the record, whereas the ones for family, option, size and
  // style leave that to this method.
  if (!write_enable_dff_okay(record)) return done();
  record.adjust_rdw_rom_settings_based_on_we();
  if (!has_valid_family_mif_combination(record)) {
    record.m_uninferred_reason = 14;
    return done();
  }
  // A split record stands for one read port, so port B must not write: its write enable has to be
  // tied to ground. No reason is stored on this exit.
  if (record.m_is_true_dual_port && split && !opt_ram_is_tied_to_gnd(record.m_write_enable_b_iterm)) {
    if (m_verbose) infer_msg_debug("Rejected because we on b is NOT gnd and splitting is allowed.");
    return done();
  }
  if (!is_inference_enabled(record)) {
    record.m_uninferred_reason = 1;
    return done();
  }
  if (!is_size_ok(record)) {
    record.m_uninferred_reason = 2;
    return done();
  }
  if (is_ramstyle_logic(record)) {
    if (m_verbose) infer_msg_debug("Ramstyle set to logic");
    record.m_uninferred_reason = 4;
    return done();
  }
  // The port logic is collected only after the option, size and style checks, so a gate refused by
  // them never costs this work.
  record.get_write_logic();
  record.get_read_logic(split, read_port);
  if (record.m_is_true_dual_port) can_ports_be_matched(record);
  if (!m_family_info->has_sync_block_ram_1() && !m_family_info->has_sync_block_ram_2()) {
    // A gate that passed the size test only by its own assignment (option 500, a RAM mark) still
    // has no block to go to: uninferred for the family, not an error of the host.
    if (!record.m_is_true_dual_port) record.m_uninferred_reason = 3;
    return done();
  }
  // Only a record that still has both ports intact may become a true dual-port block. A split view
  // goes the other way, as a memory with one read port.
  if (record.is_intact_true_dual_port()) {
    if (can_true_dual_port_orvsyncram_be_used(record)) {
      create_ram_candidate(record, ram, true, false);
      converted = true;
    }
  } else {
    converted = check_and_try_conversion_for_non_tdp_ram(record);
  }
  return done();
}

// Chooses between LUTRAM and block RAM for a record that is not an intact true dual-port one, and
// creates the candidate when the choice is legal.
bool OPT_RAM_INFERENCE::check_and_try_conversion_for_non_tdp_ram(OPT_RAM_POTENTIAL_CANDIDATE& record) {
  const bool retry = cfg_is_on("opt_ram_retry_rejected_lumtab", true);
  // LUTRAM is considered only if the gate asks for block type 5, the family passes can_infer_rom_1
  // and the option does not disable it. If one of these fails, the record is judged as block RAM.
  const bool lumtab = record.m_sync_ram->get_ram_block_type() == 5 && m_family_info->can_infer_rom_1() &&
                      !cfg_is_on("opt_disable_lumtab_inference", false);
  if (lumtab) {
    if (can_lutram_be_used(record)) {
      create_ram_candidate(record, record.m_sync_ram, false, true);
      ++m_vrfx_ram_blocks_created;
      return true;
    }
    // A refused LUTRAM request is final for an ordinary record; only one half of a split gate may
    // still try block RAM, and only with the retry option on.
    if (!(record.m_is_split_tdp_port && retry)) return false;
    // The block RAM check may store a reason of its own. The LUTRAM refusal is kept and put back,
    // so that the message names the implementation the user asked for.
    const int remembered = record.m_uninferred_reason;
    if (can_orvsyncram_be_used(record)) {
      create_ram_candidate(record, record.m_sync_ram, false, false);
      return true;
    }
    if (remembered != 0) record.m_uninferred_reason = remembered;
    return false;
  }
  if (!can_orvsyncram_be_used(record)) return false;
  create_ram_candidate(record, record.m_sync_ram, false, false);
  return true;
}

void OPT_RAM_INFERENCE::create_ram_candidate(OPT_RAM_POTENTIAL_CANDIDATE& r, CDB_SGATE_NODE* name_node,
                                             bool create_true_dual_port_candidate, bool is_orvdpram) {
  // A LUTRAM candidate cannot be true dual-port, so asking for both is a caller error.
  if (is_orvdpram && create_true_dual_port_candidate)
    INFER_INTERNAL_ERROR("!is_orvdpram || !create_true_dual_port_candidate");
  // Owned here until it is handed over, so that an internal error on the way loses nothing.
  std::unique_ptr<OPT_RAM_CANDIDATE> owned(
      r.m_is_single_port
          ? new (MEM_ALLOC_ZERO_TAG()) OPT_SINGLE_PORT_RAM_CANDIDATE(name_node, m_elab_info, m_facade, m_netlist,
                                                                     m_family_info, m_hierarchy, this)
          : new (MEM_ALLOC_ZERO_TAG())
                OPT_RAM_CANDIDATE(name_node, m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, this));
  OPT_RAM_CANDIDATE* c = owned.get();
  if (is_mux(name_node)) c->set_instance_node(r.m_first_bit_dff);
  // Address widths of at most 30 bits keep a gate's depth at 2^30 words or less, which still fits
  // a signed int.
  c->set_size_variables(static_cast<int>(r.m_read_data_width), static_cast<int>(r.m_read_address_width),
                        static_cast<int>(r.m_write_data_width), static_cast<int>(r.m_write_address_width),
                        static_cast<int>(r.m_ram_read_depth), static_cast<int>(r.m_ram_write_depth),
                        static_cast<int>(r.m_actual_read_depth), static_cast<int>(r.m_actual_write_depth),
                        static_cast<int>(r.m_maximum_depth));
  c->set_ram_attributes(r.m_read_during_write_behavior, r.m_is_single_port, r.m_changed_functionality, r.m_is_rom,
                        r.m_may_use_korban_block, r.m_is_dual_clock);
  c->set_bypass_related_attributes(r.m_needs_bypass_logic, r.m_option_385, r.m_use_data_out_dffs_as_read_address_dffs,
                                   r.m_has_user_bypass_a);
  c->set_emulation_related_attributes(r.m_emulate_read_address_clear, r.m_emulate_data_out_clear);
  c->set_secondary_signals(r.m_data_out_a_dff_signals, r.m_read_address_a_dff_signals,
                           r.m_write_address_a_dff_signals, r.m_write_enable_a_dff_signals, r.m_comp_write_a_signals,
                           r.m_data_in_a_dff_signals, r.m_comp_read_a_signals);
  c->set_mif_name(r.m_mif_filename);
  c->set_component_signals(r.m_comp_write_enable_a_iterm, r.m_comp_read_enable_a_iterm, r.m_comp_read_enable_b_iterm,
                           r.m_comp_data_in_a_iterm_vec, r.m_comp_byte_enable_a_iterm_vec,
                           r.m_comp_byte_enable_b_iterm_vec, r.m_comp_address_a_iterm_vec,
                           r.m_comp_address_b_iterm_vec, r.m_comp_signals0, r.m_comp_signals1,
                           r.m_comp_address_stall_a_iterm, r.m_comp_address_stall_b_iterm,
                           r.m_comp_data_out_a_oterm_vec, r.m_packed_dff_vec);
  c->set_single_hier_mode(m_is_single_hier_mode);
  c->set_messages(m_messages);
  c->set_uninferred_msg_list(&m_uninferred_ram_msg_list);
  c->set_address_dffs(r.m_write_address_a_dff_d_iterm_vec, r.m_read_address_a_dff_d_iterm_vec);
  // Port-B data goes only to a true dual-port candidate; any other candidate never receives these
  // settings.
  if (create_true_dual_port_candidate) {
    c->set_true_dual_port(true, r.m_is_quad_port, r.m_write_enable_b_iterm);
    c->set_tdp_rdw(r.m_rdw_read_a_write_b, r.m_rdw_read_b_write_a, r.m_read_during_write_behavior_b);
    c->set_secondary_signals_bport(r.m_data_out_b_dff_signals, r.m_read_address_b_dff_signals,
                                   r.m_write_address_b_dff_signals, r.m_comp_write_b_signals);
    c->set_component_signals_bport(r.m_comp_write_enable_b_iterm, r.m_comp_data_in_b_iterm_vec,
                                   r.m_comp_data_out_b_oterm_vec);
    c->set_address_dffs_bport(r.m_write_address_b_dff_d_iterm_vec, r.m_read_address_b_dff_d_iterm_vec);
    c->set_port_b_widths(static_cast<int>(r.m_read_data_width_b), static_cast<int>(r.m_write_data_width_b),
                         static_cast<int>(r.m_read_address_width_b), static_cast<int>(r.m_write_address_width_b));
    c->set_tdp_port_flags(r.m_has_user_bypass_b, r.m_is_port_a_unconnected, r.m_is_port_b_unconnected,
                          r.m_exclusive_rw_a, r.m_exclusive_rw_b);
  }
  c->set_lutram(is_orvdpram);
  // With a list present, block candidates are queued for later. LUTRAM candidates, and block
  // candidates when there is no list, are converted at once below.
  if (m_vec_of_block_ram_candidates && !is_orvdpram) {
    m_vec_of_block_ram_candidates->push_back(c);
    note_candidate_appended(c);
    // The list holds the pointer from here on; without the release the candidate would be deleted
    // on return while the list still points at it.
    owned.release();
    return;
  }
  owned->convert_to_component();
}

// Turns a reason number into its message. The numbers are the ones the checks store in
// m_uninferred_reason, so a new reason needs a case here as well or it ends in the internal error
// below.
void OPT_RAM_INFERENCE::issue_uninferred_ram_message(CDB_SGATE_SYNCHRONOUS_RAM* ram, int reason) {
  // A gate without an instance name is named by the hierarchy path, a bar and the gate name;
  // without a hierarchy the path part is empty.
  const std::string name = ram->get_instance_name() != nullptr
                               ? ram->get_instance_name()->get_hpath_to_root()
                               : (m_hierarchy ? m_hierarchy->get_instance_path() : std::string()) + "|" + ram->get_name();
  MSG_I* msg = nullptr;
  switch (reason) {
    case 0:
      if (m_verbose) infer_msg_debug("No reason given for uninferred RAM %s", name.c_str());
      return;
    case 1: msg = MSG_INFER::I::INFER_OPTION_OFF_FOR_RAM(name); break;
    case 2: msg = MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE(name); break;
    case 3: msg = MSG_INFER::I::DEVICE_FAMILY_HAS_NO_RAM(name); break;
    case 4: msg = MSG_INFER::I::RAM_HAS_LOGIC_RAMSTYLE(name); break;
    case 5: msg = MSG_INFER::I::WRITE_LOGIC_IS_ASYNCHRONOUS(name); break;
    case 6: msg = MSG_INFER::I::WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(name); break;
    case 7: msg = MSG_INFER::I::WRITE_LOGIC_HAS_MIXED_SIGNALS(name); break;
    case 8:
      if (m_verbose) infer_msg_debug("RAM %s uninferred because STRICT_RAM_RECOGNITION is ON", name.c_str());
      return;
    case 9: msg = MSG_INFER::I::READ_LOGIC_IS_ASYNCHRONOUS(name); break;
    case 10: msg = MSG_INFER::I::READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(name); break;
    case 11: msg = MSG_INFER::I::UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR(name); break;
    case 12: msg = MSG_INFER::I::UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR(name); break;
    case 13: msg = MSG_INFER::I::UNSUPPORTED_LUMTAB_FEATURE(name); break;
    case 14: msg = MSG_INFER::I::MIF_NOT_SUPPORTED_FOR_STAMPEL(name); break;
    case 15: msg = MSG_INFER::I::TOO_MANY_RAM_PORTS(name); break;
    default:
      INFER_INTERNAL_ERROR("unrecognized uninferred RAM reason");
  }
  infer_attach_location(msg, ram);
  add_uninferred_ram_msg(msg, ram);
}

// A replacement setting of zero or more overrides the record: 1 enables and any other such value
// disables, whatever the record allows. A negative setting, such as -1, leaves the decision to the
// record.
bool OPT_RAM_INFERENCE::is_inference_enabled(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  bool enabled;
  if (r.m_is_rom)
    enabled = m_auto_rom_replacement >= 0 ? m_auto_rom_replacement == 1 : r.m_rom_inference_allowed;
  else
    enabled = m_auto_ram_replacement >= 0 ? m_auto_ram_replacement == 1 : r.m_ram_inference_allowed;
  // For a RAM found in multiplexers this permission comes on top; it can only switch inference
  // off.
  if (enabled && r.m_mux != nullptr) enabled = r.m_mux_inference_allowed;
  if (!enabled && m_verbose) infer_msg_debug("Inference not enabled");
  // The single test of tag 33 covers all three tags. They report the permissions of the record,
  // not the outcome after the replacement settings.
  if (!cdb_sgate_synthesis_is_running_in_parallel() && m_run.first_tag(33)) {
    auto allowed = [](bool on) { return on ? "allowed" : "not allowed"; };
    tag_it(33, allowed(r.m_ram_inference_allowed));
    tag_it(27, allowed(r.m_rom_inference_allowed));
    tag_it(34, allowed(r.m_mux_inference_allowed));
  }
  return enabled;
}

bool OPT_RAM_INFERENCE::is_size_ok(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  // The deeper side is judged with its own width, and on a tie the write side: 1024 words of 8
  // bits written and 256 words of 32 bits read are judged as 1024 by 8.
  const unsigned depth = std::max(r.m_ram_write_depth, r.m_ram_read_depth);
  const unsigned width = r.m_ram_write_depth >= r.m_ram_read_depth ? r.m_write_data_width : r.m_read_data_width;
  if (depth == 0) INFER_INTERNAL_ERROR("max_ram_depth != 0");
  if (width == 0) INFER_INTERNAL_ERROR("max_data_width != 0");
  // A single word is refused before the RAM mark or an ignored size limit can accept it.
  if (depth == 1) return false;
  if (r.m_sync_ram != nullptr && opt_is_marked_as_ram(r.m_sync_ram)) return true;
  if (!r.m_is_rom) return r.m_ignore_ram_size_limit || m_family_info->can_infer_ram(depth, width);
  return r.m_ignore_rom_size_limit || m_family_info->can_infer_rom(depth, width);
}

bool OPT_RAM_INFERENCE::is_ramstyle_logic(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (r.m_sync_ram != nullptr) return r.m_sync_ram->get_ram_block_type() == 4;
  return r.m_ramstyle == ACF_RAMSTYLE_LOGIC;
}

// Block type 3 demands this block outright. An automatic choice needs it above 12 address bits on
// either side: 4096 words (12 bits) do not force it, 8192 words (13 bits) do if the family has it.
// Without a gate the type is -1 and only the multiplexer rule can apply.
bool OPT_RAM_INFERENCE::has_to_use_korban(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  const int type = r.m_sync_ram != nullptr ? r.m_sync_ram->get_ram_block_type() : -1;
  if (type == 3) return true;
  const bool auto_style = type == 0 || (r.m_mux != nullptr && r.m_ramstyle != ACF_RAMSTYLE_LOGIC &&
                                        r.m_ramstyle != ACF_RAMSTYLE_HOLMET && r.m_ramstyle != ACF_RAMSTYLE_LUMTAB);
  return auto_style && m_family_info->has_korban_blocks() &&
         (r.m_read_address_width > 12 || r.m_write_address_width > 12);
}

bool OPT_RAM_INFERENCE::write_enable_dff_okay(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (!r.m_is_true_dual_port) {
    // A port A that never writes leaves nothing to read unless an initialization file fills the
    // memory, so only the file saves such a record from reason 5.
    if (opt_ram_is_tied_to_gnd(r.m_write_enable_a_iterm) && !r.m_has_mif_name) {
      r.m_uninferred_reason = 5;
      return false;
    }
    if (r.m_write_enable_a_dff_signals.m_clear != nullptr) {
      r.m_uninferred_reason = 6;
      return false;
    }
    return true;
  }
  if (r.m_write_enable_a_dff_signals.m_clear != nullptr || r.m_write_enable_b_dff_signals.m_clear != nullptr) {
    r.m_uninferred_reason = 6;
    return false;
  }
  return true;
}

// Both rules concern only records that are not ROMs, and the caller reports either refusal as
// reason 14.
bool OPT_RAM_INFERENCE::has_valid_family_mif_combination(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (!r.m_is_rom && m_family_info->is_stampel_family() && r.has_mif()) {
    if (m_verbose) infer_msg_debug("RAM has mif - targeted family is stampel. Cannot infer.");
    return false;
  }
  // A family with neither ROM ability cannot give a RAM nonzero starting contents. The contents
  // are examined last, only when the flags have not settled the question.
  if (!r.m_is_rom && !m_family_info->can_infer_rom_1() && !m_family_info->can_infer_rom_2() &&
      r.has_nonzero_power_up(m_facade))
    return false;
  return true;
}
