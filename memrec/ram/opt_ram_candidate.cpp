/*
 * Stores the facts gathered about one inferred RAM and answers questions about its size, ports,
 * read-during-write behaviour and use of memory blocks. The setters copy their arguments without
 * checking them, and the queries read those fields later, so the relevant setters must run before
 * a query is meaningful. The single-port class adds pairing, in which two RAMs share one block and
 * one of them, the representative, speaks for both. Size, name and utilization queries on the
 * representative cover the pair, and decisions set on it are passed to its partner, while the
 * partner answers for itself alone.
 */
#include "opt_ram_candidate.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "cdb_sgate_operator.h"
#include "cfg.h"
#include "cdb_sgate_ram.h"
#include "infer_bypass_mux.h"
#include "infer_internal_error.h"
#include "opt_ram_block_info.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"

namespace {

// Bit counts are formed in 64 bits and saturate at the int maximum, so a huge RAM never wraps to a
// small or negative size.
int saturated_bits(int width, int depth) {
  // One operand is widened before multiplying, so the product itself is 64-bit. For example, 65536
  // by 65536 gives 4294967296, which clamps to INT_MAX, whereas a 32-bit product would not fit.
  const int64_t bits = static_cast<int64_t>(width) * depth;
  if (bits > INT_MAX) return INT_MAX;
  if (bits < INT_MIN) return INT_MIN;
  return static_cast<int>(bits);
}

// Two counts that have already saturated can still overflow when added, so the sum is clamped
// again. INT_MAX plus 1 stays INT_MAX.
int saturated_sum(int a, int b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

}  // namespace

// The name node is stored as given. is_from_muxes accepts a null node, but the name, block type
// and node matching queries dereference it, so they need a real one.
OPT_RAM_CANDIDATE::OPT_RAM_CANDIDATE(CDB_SGATE_NODE* name_node, BASEX_ELABORATE_INFO* elab_info,
                                     CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist,
                                     RTL_FAMILY_INFO* family_info, CDB_SGATE_HIERARCHY* hierarchy,
                                     OPT_RAM_INFERENCE* owner)
    : OPT_RAM_BLOCK_CANDIDATE(elab_info, facade, netlist, family_info, hierarchy),
      m_name_node(name_node),
      m_inference(owner) {}

OPT_RAM_CANDIDATE::~OPT_RAM_CANDIDATE() = default;

// Read and write shapes are kept apart because the two sides may differ. The combined getters,
// such as get_data_width, assert that both sides agree. The port B widths tested by
// is_mixed_width_tdp are not set here.
void OPT_RAM_CANDIDATE::set_size_variables(int read_data_width, int read_address_width,
                                           int write_data_width, int write_address_width,
                                           int ram_read_depth, int ram_write_depth,
                                           int actual_read_depth, int actual_write_depth,
                                           int maximum_depth) {
  m_read_data_width = read_data_width;
  m_write_data_width = write_data_width;
  m_read_address_width = read_address_width;
  m_write_address_width = write_address_width;
  m_ram_read_depth = ram_read_depth;
  m_ram_write_depth = ram_write_depth;
  m_actual_read_depth = actual_read_depth;
  m_actual_write_depth = actual_write_depth;
  m_maximum_depth = maximum_depth;
}

// These flags steer most of the later decisions: the ROM flag short-circuits the width and
// read-during-write queries, and the large block and dual clock flags can rule out old-data mode.
// The true dual-port and LUT RAM flags are not set here.
void OPT_RAM_CANDIDATE::set_ram_attributes(CDB_RAM_READ_DURING_WRITE_BEHAVIOR behavior,
                                           bool single_port, RTL_RAM_CHANGED_FUNCTIONALITY changed,
                                           bool rom, bool large_block, bool dual_clock) {
  m_read_during_write_behavior = behavior;
  m_is_single_port = single_port;
  m_changed_functionality = changed;
  m_is_rom = rom;
  m_uses_large_block = large_block;
  m_is_dual_clock = dual_clock;
}

void OPT_RAM_CANDIDATE::set_bypass_related_attributes(bool needs_pass_through,
                                                      bool pass_through_allowed,
                                                      bool use_data_out_dffs_as_read_address_dffs,
                                                      bool use_user_bypass_a) {
  m_needs_pass_through = needs_pass_through;
  m_pass_through_allowed = pass_through_allowed;
  m_use_data_out_dffs_as_read_address_dffs = use_data_out_dffs_as_read_address_dffs;
  m_use_user_bypass_a = use_user_bypass_a;
}

void OPT_RAM_CANDIDATE::set_emulation_related_attributes(bool emulate_read_address_clear,
                                                         bool emulate_data_out_clear) {
  m_emulate_read_address_clear = emulate_read_address_clear;
  m_emulate_data_out_clear = emulate_data_out_clear;
}

void OPT_RAM_CANDIDATE::set_secondary_signals(const RAM_SECONDARY_SIGNALS& data_out_a,
                                              const RAM_SECONDARY_SIGNALS& read_address_a,
                                              const RAM_SECONDARY_SIGNALS& write_address_a,
                                              const RAM_SECONDARY_SIGNALS& ram_write,
                                              const RAM_SECONDARY_SIGNALS& write_port_a,
                                              const RAM_SECONDARY_SIGNALS& data_in_a,
                                              const RAM_SECONDARY_SIGNALS& read_control) {
  m_data_out_a_dff_signals = data_out_a;
  m_read_address_a_dff_signals = read_address_a;
  m_write_address_a_dff_signals = write_address_a;
  m_ram_write_signals = ram_write;
  m_write_port_a_signals = write_port_a;
  m_data_in_a_dff_signals = data_in_a;
  m_read_control_signals = read_control;
}

void OPT_RAM_CANDIDATE::set_mif_name(const std::string& name) { m_mif_filename = name; }

// Port B's read enable, address, byte enables and address stall arrive here along with port A's,
// while its write enable and data come through set_component_signals_bport. An empty byte enable
// vector means that the port has no byte enables, which is what has_byte_enable tests.
void OPT_RAM_CANDIDATE::set_component_signals(
    CDB_SGATE_ITERM* write_enable_a, CDB_SGATE_ITERM* read_enable_a, CDB_SGATE_ITERM* read_enable_b,
    const ITERM_VEC& data_in_a, const ITERM_VEC& byteena_a, const ITERM_VEC& byteena_b,
    const ITERM_VEC& address_a, const ITERM_VEC& address_b, const RAM_SECONDARY_SIGNALS& signals0,
    const RAM_SECONDARY_SIGNALS& signals1, CDB_SGATE_ITERM* address_stall_a,
    CDB_SGATE_ITERM* address_stall_b, const OTERM_VEC& data_out_a, const NODE_VEC& packed_dffs) {
  m_comp_write_enable_a_iterm = write_enable_a;
  m_comp_read_enable_a_iterm = read_enable_a;
  m_comp_read_enable_b_iterm = read_enable_b;
  m_comp_data_in_a_iterm_vec = data_in_a;
  m_comp_byteena_a_iterm_vec = byteena_a;
  m_comp_byteena_b_iterm_vec = byteena_b;
  m_comp_address_a_iterm_vec = address_a;
  m_comp_address_b_iterm_vec = address_b;
  m_comp_signals0 = signals0;
  m_comp_signals1 = signals1;
  m_comp_address_stall_a_iterm = address_stall_a;
  m_comp_address_stall_b_iterm = address_stall_b;
  m_data_out_a_oterm_vec = data_out_a;
  m_packed_dff_vec = packed_dffs;
}

void OPT_RAM_CANDIDATE::set_address_dffs(const ITERM_VEC& write_address_a_d,
                                         const ITERM_VEC& read_address_a_d) {
  m_write_address_a_dff_d_iterm_vec = write_address_a_d;
  m_read_address_a_dff_d_iterm_vec = read_address_a_d;
}

// These three modes complement the one given to set_ram_attributes. For a true dual-port RAM, all
// four must be don't-care before is_read_during_write_dont_care returns true.
void OPT_RAM_CANDIDATE::set_tdp_rdw(CDB_RAM_READ_DURING_WRITE_BEHAVIOR mixed_ports_a,
                                    CDB_RAM_READ_DURING_WRITE_BEHAVIOR mixed_ports_b,
                                    CDB_RAM_READ_DURING_WRITE_BEHAVIOR port_b) {
  m_rdw_mixed_ports_a = mixed_ports_a;
  m_rdw_mixed_ports_b = mixed_ports_b;
  m_rdw_port_b = port_b;
}

void OPT_RAM_CANDIDATE::set_secondary_signals_bport(const RAM_SECONDARY_SIGNALS& data_out_b,
                                                    const RAM_SECONDARY_SIGNALS& read_address_b,
                                                    const RAM_SECONDARY_SIGNALS& write_address_b,
                                                    const RAM_SECONDARY_SIGNALS& write_port_b) {
  m_data_out_b_dff_signals = data_out_b;
  m_read_address_b_dff_signals = read_address_b;
  m_write_address_b_dff_signals = write_address_b;
  m_write_port_b_signals = write_port_b;
}

void OPT_RAM_CANDIDATE::set_component_signals_bport(CDB_SGATE_ITERM* write_enable_b,
                                                    const ITERM_VEC& data_in_b,
                                                    const OTERM_VEC& data_out_b) {
  m_comp_write_enable_b_iterm = write_enable_b;
  m_comp_data_in_b_iterm_vec = data_in_b;
  m_data_out_b_oterm_vec = data_out_b;
}

void OPT_RAM_CANDIDATE::set_address_dffs_bport(const ITERM_VEC& write_address_b_d,
                                               const ITERM_VEC& read_address_b_d) {
  m_write_address_b_dff_d_iterm_vec = write_address_b_d;
  m_read_address_b_dff_d_iterm_vec = read_address_b_d;
}

// The node type is tested before the downcast, since get_oper_type exists on operator nodes and
// the static cast does no checking of its own. A null node counts as not built from muxes.
bool OPT_RAM_CANDIDATE::is_from_muxes() const {
  if (!m_name_node || m_name_node->get_sgate_type() != CDB_SGATE_OPERATOR_ENUM) return false;
  return static_cast<const CDB_SGATE_OPERATOR*>(m_name_node)->get_oper_type() == CDB_OPER_MUX;
}

// A mux-built candidate has no RAM node to ask, so its type is derived from the LUT RAM flag. Any
// other node is cast to a RAM base without a check, so the name node must then really be a RAM.
int OPT_RAM_CANDIDATE::get_ram_block_type() const {
  if (is_from_muxes()) return m_is_lutram ? 5 : 0;
  return static_cast<const CDB_SGATE_RAM_BASE*>(m_name_node)->get_ram_block_type();
}

bool OPT_RAM_CANDIDATE::has_byte_enable() const {
  return !m_comp_byteena_a_iterm_vec.empty() || !m_comp_byteena_b_iterm_vec.empty();
}

// The port letter must be a lower-case 'a' or 'b'; anything else raises an internal error instead
// of returning false.
bool OPT_RAM_CANDIDATE::has_port_byte_enable(char port) const {
  if (port == 'a') return !m_comp_byteena_a_iterm_vec.empty();
  if (port == 'b') return !m_comp_byteena_b_iterm_vec.empty();
  INFER_INTERNAL_ERROR("Unknown port");
}

// A single-port RAM has one read enable, so asking for port B on it returns port A's signal. On
// other RAMs the two ports are kept separate.
CDB_SGATE_ITERM* OPT_RAM_CANDIDATE::get_read_enable(bool port_b) const {
  return port_b && !is_single_port() ? m_comp_read_enable_b_iterm : m_comp_read_enable_a_iterm;
}

// The signal comparison runs only when the matching check flag is set. False therefore also covers
// a port whose check is switched off and an unrecognised port letter, not just signals found not
// to be exclusive.
bool OPT_RAM_CANDIDATE::is_exclusive_rdw(char port) const {
  if (port == 'a' && m_check_exclusive_rdw_a)
    return infer_check_for_excl_signals(m_comp_write_enable_a_iterm, m_comp_read_enable_a_iterm);
  if (port == 'b' && m_check_exclusive_rdw_b)
    return infer_check_for_excl_signals(m_comp_write_enable_b_iterm, m_comp_read_enable_b_iterm);
  return false;
}

// A port B width of zero means it was not given and is ignored. With port A reading 8 bits, a port
// B read width of 16 makes this true, while 0 or 8 does not. Read data widths and write address
// widths are compared, and one mismatch is enough.
bool OPT_RAM_CANDIDATE::is_mixed_width_tdp() const {
  return (m_read_data_width_b != 0 && m_read_data_width_b != m_read_data_width) ||
         (m_write_address_width_b != 0 && m_write_address_width_b != m_write_address_width);
}

bool OPT_RAM_CANDIDATE::is_mixed_width_tdp_case(bool x, bool y) const {
  return is_mixed_width_tdp() && x != y;
}

// Signals match when they come from the same source, not when they are the same input terminal.
// Clock, clock enable and clear must all match, and any further signals in the structure are not
// considered.
bool OPT_RAM_CANDIDATE::compare_secondary_signals(const RAM_SECONDARY_SIGNALS& a,
                                                  const RAM_SECONDARY_SIGNALS& b) {
  return rtl_iterms_have_same_source(a.m_clock, b.m_clock) &&
         rtl_iterms_have_same_source(a.m_clock_enable, b.m_clock_enable) &&
         rtl_iterms_have_same_source(a.m_clear, b.m_clear);
}

// Decides whether a read through one port should see the old contents while the other port writes.
// The exclusions come first, so they override whatever behaviour was requested.
bool OPT_RAM_CANDIDATE::should_set_rdw_mode_mixed_ports_to_old() const {
  // A large block needs explicit family support for old data. Missing family information is
  // treated as no support.
  if (m_uses_large_block && !(m_family_info && m_family_info->ram_can_do_large_block_old_data()))
    return false;
  if (is_single_port() || m_is_dual_clock) return false;
  switch (m_read_during_write_behavior) {
    case CDB_RAM_RDW_OLD_DATA:
      return true;
    // Requested new data still leads to old-data mode when byte enables exist. Without them the
    // answer is false.
    case CDB_RAM_RDW_NEW_DATA:
      return has_byte_enable();
    // Delayed new data takes the same path as new data, and additionally selects old-data mode
    // when the output registers stand in for read address registers.
    case CDB_RAM_RDW_DELAYED_NEW_DATA:
      return has_byte_enable() || m_use_data_out_dffs_as_read_address_dffs;
    default:
      return false;
  }
}

// Usable only when both sides have the same address width. For mixed-width RAMs, read the separate
// read and write values instead, or the assertion fires.
int OPT_RAM_CANDIDATE::get_address_width() const {
  INFER_ASSERT(m_read_address_width == m_write_address_width);
  return m_read_address_width;
}

int OPT_RAM_CANDIDATE::get_data_width() const {
  INFER_ASSERT(m_read_data_width == m_write_data_width);
  return m_read_data_width;
}

// Stricter than the other combined getters: the depths must match and the RAM must also be
// single-port.
int OPT_RAM_CANDIDATE::get_ram_depth() const {
  INFER_ASSERT(m_ram_read_depth == m_ram_write_depth);
  INFER_ASSERT(is_single_port());
  return get_ram_read_depth();
}

int OPT_RAM_CANDIDATE::get_actual_depth() const {
  INFER_ASSERT(m_actual_read_depth == m_actual_write_depth);
  return m_actual_read_depth;
}

const char* OPT_RAM_CANDIDATE::get_string_name() const { return m_name_node->get_string_name(); }

int OPT_RAM_CANDIDATE::get_n_bits() const {
  return saturated_bits(get_read_data_width(), get_ram_read_depth());
}

std::string OPT_RAM_CANDIDATE::get_hier_name() const { return m_name_node->get_string_hpath(); }

// Identifiers are compared first as the ordinary test. Once they match, the pointers must match
// too, because two distinct nodes with one identifier would mean a corrupt netlist. The RAM is
// converted to its node base first so that both pointers have the same type.
bool OPT_RAM_CANDIDATE::has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const {
  if (is_from_muxes() || !ram) return false;
  if (m_name_node->get_id() != ram->get_id()) return false;
  const CDB_SGATE_NODE* ram_node = ram;
  if (get_name_node() != ram_node) INFER_INTERNAL_ERROR("get_name_node() == ram_node");
  return true;
}

// When a block kind has been chosen, its own block count takes precedence over the estimate.
// Otherwise capacity alone decides, rounding up: 5000 bits in 4096-bit blocks gives 1.22, so 2
// blocks. Dividing as double keeps the fraction that integer division would drop. bits_per_block
// must be positive.
int OPT_RAM_CANDIDATE::get_n_blocks_used(int bits_per_block, int) const {
  if (m_use_block_info && m_block_info) return m_block_info->get_number_of_blocks_for_ram(this);
  return static_cast<int>(std::ceil(static_cast<double>(get_n_bits()) / bits_per_block));
}

// Returns the share of the occupied blocks' bits that is really used, and reports the block count
// and the RAM's bit count through the references. For 5000 bits in 4096-bit blocks, n_blocks is 2,
// n_regs is 5000 and the result is 5000 / 8192, about 0.61.
double OPT_RAM_CANDIDATE::get_min_memory_utilization(int bits_per_block, int port_width,
                                                     int& n_blocks, int& n_regs) const {
  if (m_use_block_info && m_block_info) {
    n_blocks = m_block_info->get_number_of_blocks_for_ram(this);
    n_regs = get_n_bits();
    return m_block_info->get_min_memory_utilization(this);
  }
  n_blocks = get_n_blocks_used(bits_per_block, port_width);
  n_regs = get_n_bits();
  // The block product is taken in double so that large counts do not wrap.
  return static_cast<double>(get_n_bits()) /
         (static_cast<double>(bits_per_block) * static_cast<double>(n_blocks));
}

// A ROM has no write side to compare, and true dual-port RAMs have their own test in
// is_mixed_width_tdp, so both return false here.
bool OPT_RAM_CANDIDATE::is_mixed_width() const {
  if (m_is_rom || m_is_true_dual_port) return false;
  return m_read_data_width != m_write_data_width;
}

bool OPT_RAM_CANDIDATE::is_read_during_write_dont_care() const {
  if (m_is_rom) return true;
  // When pass-through logic is both needed and allowed on a single-port RAM, the result no longer
  // depends on what the memory block itself returns during a write.
  if (is_single_port() && m_needs_pass_through && m_pass_through_allowed) return true;
  if (m_is_true_dual_port)
    return m_read_during_write_behavior == CDB_RAM_RDW_DONT_CARE &&
           m_rdw_mixed_ports_a == CDB_RAM_RDW_DONT_CARE &&
           m_rdw_mixed_ports_b == CDB_RAM_RDW_DONT_CARE && m_rdw_port_b == CDB_RAM_RDW_DONT_CARE;
  return m_read_during_write_behavior == CDB_RAM_RDW_DONT_CARE;
}

// A timing-critical RAM beats one that is not. If neither is critical, the smaller RAM wins, and
// equal sizes give false in both directions, so the comparison stays strict. Two critical RAMs
// cannot be ranked and raise an internal error, so callers must not compare such a pair.
bool OPT_RAM_CANDIDATE::is_more_timing_critical_than_other(
    const OPT_RAM_BLOCK_CANDIDATE* other) const {
  const bool mine = is_timing_critical();
  const bool theirs = other->is_timing_critical();
  if (mine && !theirs) return true;
  if (mine && theirs) INFER_INTERNAL_ERROR("RAM timing critical comparison not ready yet");
  if (theirs) return false;
  return get_n_bits() < other->get_n_bits();
}

// True dual-port RAMs are forced into block RAM whatever their type. For the rest, a nonzero block
// type forces it; the mux case tests the flag directly, which agrees with the type
// get_ram_block_type would report.
bool OPT_RAM_CANDIDATE::has_to_go_to_block_ram() const {
  if (m_is_true_dual_port) return true;
  if (is_from_muxes()) return m_is_lutram;
  return get_ram_block_type() != 0;
}

// ---------------------------------------------------------------------------------------------

OPT_SINGLE_PORT_RAM_CANDIDATE::OPT_SINGLE_PORT_RAM_CANDIDATE(
    CDB_SGATE_NODE* name_node, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
    CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info, CDB_SGATE_HIERARCHY* hierarchy,
    OPT_RAM_INFERENCE* owner)
    : OPT_RAM_CANDIDATE(name_node, elab_info, facade, netlist, family_info, hierarchy, owner),
      m_do_sanity_checks(cfg_is_on("opt_ram_single_port_sanity_checks", true)) {}

OPT_SINGLE_PORT_RAM_CANDIDATE::~OPT_SINGLE_PORT_RAM_CANDIDATE() = default;

// Size of this RAM alone, even when it represents a pair.
int OPT_SINGLE_PORT_RAM_CANDIDATE::own_bits() const {
  return saturated_bits(get_read_data_width(), get_ram_read_depth());
}

// The representative reports the pair's total and the partner still reports its own size. With
// 1000 and 600 bits they return 1600 and 600, so adding the two answers would count the partner
// twice.
int OPT_SINGLE_PORT_RAM_CANDIDATE::get_n_bits() const {
  if (m_is_representative && m_partner) return saturated_sum(own_bits(), m_partner->get_n_bits());
  return own_bits();
}

std::string OPT_SINGLE_PORT_RAM_CANDIDATE::get_hier_name() const {
  if (m_is_representative && m_partner)
    return "( " + OPT_RAM_CANDIDATE::get_hier_name() + " , " + m_partner->get_hier_name() + " ) ";
  return OPT_RAM_CANDIDATE::get_hier_name();
}

// A null reason leaves the earlier one in place. The decision travels from representative to
// partner and not back, which also ends the forwarding after one step; set it on the
// representative to keep the pair consistent.
void OPT_SINGLE_PORT_RAM_CANDIDATE::set_implement_in_block_ram(bool on, const char* reason) {
  m_implement_in_block_ram = on;
  if (reason) m_reason = reason;
  if (m_is_representative && m_partner) m_partner->set_implement_in_block_ram(on, reason);
}

void OPT_SINGLE_PORT_RAM_CANDIDATE::set_assigned_to_large_ram() {
  m_assigned_to_large_ram = true;
  if (m_is_representative && m_partner) m_partner->set_assigned_to_large_ram();
}

void OPT_SINGLE_PORT_RAM_CANDIDATE::set_assigned_to_lumtab() {
  m_assigned_to_lumtab = true;
  if (m_is_representative && m_partner) m_partner->set_assigned_to_lumtab();
}

// The shared block is charged to the representative and the partner costs nothing, so summing over
// the pair gives 1 rather than 2.
int OPT_SINGLE_PORT_RAM_CANDIDATE::get_n_blocks_used(int bits_per_block, int port_width) const {
  const bool packed = is_packed_with_other_sp();
  const int blocks = packed ? (m_is_representative ? 1 : 0)
                            : OPT_RAM_CANDIDATE::get_n_blocks_used(bits_per_block, port_width);
  // Packing is valid only if the contents fit one block. The base class estimate is used here
  // because this override would simply answer 1 or 0. For the representative, that estimate works
  // from the pair's combined bits.
  if (m_do_sanity_checks && packed) {
    if (OPT_RAM_CANDIDATE::get_n_blocks_used(bits_per_block, port_width) != 1)
      INFER_INTERNAL_ERROR(
          "!is_packed_with_other_sp() || OPT_RAM_CANDIDATE::get_n_blocks_used(number_of_bits_in_"
          "medium_ram, max_port_width_in_medium_ram) == 1");
    // Called just to run the partner's own check; its count of zero is dropped. The partner is not
    // a representative, so the recursion stops there.
    if (m_is_representative) (void)m_partner->get_n_blocks_used(bits_per_block, port_width);
  }
  return blocks;
}

// Unpaired RAMs and represented partners use the base calculation unchanged. For a representative
// without a chosen block kind, 1000 and 600 bits in a 4096-bit block give 1600 / 4096, about 0.39.
double OPT_SINGLE_PORT_RAM_CANDIDATE::get_min_memory_utilization(int bits_per_block, int port_width,
                                                                 int& n_blocks, int& n_regs) const {
  if (!(m_is_representative && m_partner))
    return OPT_RAM_CANDIDATE::get_min_memory_utilization(bits_per_block, port_width, n_blocks,
                                                         n_regs);
  const double own = OPT_RAM_CANDIDATE::get_min_memory_utilization(bits_per_block, port_width,
                                                                   n_blocks, n_regs);
  if (m_do_sanity_checks && n_blocks != 1)
    INFER_INTERNAL_ERROR("!m_do_sanity_checks || n_blocks_removed == 1");
  // Without a chosen block kind the representative's own answer already covers both RAMs (their
  // summed bits in its one block); the represented partner would answer over zero blocks.
  if (!(m_use_block_info && m_block_info)) {
    n_blocks = 1;
    n_regs = get_n_bits();
    return own;
  }
  // With a chosen block kind, utilization is asked for one RAM at a time, so the partner's share
  // is fetched separately and added. This call overwrites both output references, which is why
  // n_regs is set again to the pair's total afterwards.
  const double partner =
      m_partner->get_min_memory_utilization(bits_per_block, port_width, n_blocks, n_regs);
  if (m_do_sanity_checks && n_blocks != 1)
    INFER_INTERNAL_ERROR("!m_do_sanity_checks || n_blocks_removed == 1");
  n_regs = get_n_bits();
  return own + partner;
}

// Shorthand that uses the block size and width stored in the candidate and discards the two
// counts.
double OPT_SINGLE_PORT_RAM_CANDIDATE::get_min_memory_utilization() const {
  int n_blocks = 0;
  int n_regs = 0;
  return get_min_memory_utilization(m_block_bits, m_block_width, n_blocks, n_regs);
}

// Records the partner's side of a pair. The other RAM must already be marked as representative, so
// callers normally arrive here through pack_with_and_make_representative.
void OPT_SINGLE_PORT_RAM_CANDIDATE::pack_with(OPT_RAM_BLOCK_CANDIDATE* other) {
  if (m_do_sanity_checks && is_packed_with_other_sp())
    INFER_INTERNAL_ERROR("!m_do_sanity_checks || !is_packed_with_other_sp()");
  if (m_do_sanity_checks && !other->is_representative())
    INFER_INTERNAL_ERROR("!m_do_sanity_checks || other_candidate->is_representative()");
  m_partner = other;
}

void OPT_SINGLE_PORT_RAM_CANDIDATE::pack_with_and_make_representative(OPT_RAM_BLOCK_CANDIDATE* other) {
  if (m_do_sanity_checks && is_packed_with_other_sp())
    INFER_INTERNAL_ERROR("!m_do_sanity_checks || !is_packed_with_other_sp()");
  // The representative flag must be set before calling pack_with on the other RAM, because that
  // call checks it. Afterwards each RAM points to the other and only this one carries the flag.
  m_partner = other;
  m_is_representative = true;
  other->pack_with(this);
}

// Clears this side alone. The former partner keeps its link until it is reset too, so undoing a
// pair takes a call on both RAMs.
void OPT_SINGLE_PORT_RAM_CANDIDATE::reset_packing() {
  m_partner = nullptr;
  m_is_representative = false;
}
