/*
 * Sizes, ranks and shortens a group of one-bit shift registers that are to share one memory
 * component. The list of bits is the central state: the shape comes from the front bit and the
 * totals from that shape times the number of bits, so dropping bits changes the sizes without
 * further bookkeeping. get_min_memory_utilization predicts what giving up the last block would
 * cost, and break_least_util carries out such a cut. Ranking rests on a second, sorted list that
 * is_timing_critical_prepare_state has to fill first and that a cut empties again.
 */
#include "opt_shift_reg_candidate.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "hdb_sgate_instance_name.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_block_info.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"

namespace {

constexpr ACF_ENUM_VALUE_ENUM SR_RECOGNITION_OFF = 3;
constexpr ACF_ENUM_VALUE_ENUM SR_RECOGNITION_ALWAYS = 94;

int ceil_div(double a, double b) { return static_cast<int>(std::ceil(a / b)); }

}  // namespace

OPT_SHIFT_REG_CANDIDATE::OPT_SHIFT_REG_CANDIDATE(BIT_LIST* bits, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                                                 CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                                                 CDB_SGATE_HIERARCHY* hierarchy, OPT_SHIFT_REG_INFERENCE* inference)
    : OPT_RAM_BLOCK_CANDIDATE(elab_info, facade, netlist, family_info, hierarchy),
      m_bit_sh_regs(bits),
      m_shift_reg_inference(inference) {
  // The name is fixed here from the front bit's first register and stays the same when that bit
  // later leaves the list; an empty list leaves it blank.
  if (m_bit_sh_regs && !m_bit_sh_regs->empty() && m_bit_sh_regs->front())
    m_name = m_bit_sh_regs->front()->get_first_dff()->get_string_hpath();
  set_verbose();
  // The candidate owns the bits from here on, also when the scan reports an internal error.
  try {
    set_shift_reg_recognition_option_to_always_if_any_of_the_first_dff_is_always();
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the records are deleted here.
    delete_bits();
    throw;
  }
}

OPT_SHIFT_REG_CANDIDATE::~OPT_SHIFT_REG_CANDIDATE() { delete_bits(); }

void OPT_SHIFT_REG_CANDIDATE::delete_bits() {
  m_sorted_bit_sh_regs.clear();
  if (!m_bit_sh_regs) return;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE*& data : *m_bit_sh_regs) {
    delete data;
    data = nullptr;
  }
  delete m_bit_sh_regs;
  m_bit_sh_regs = nullptr;
}

void OPT_SHIFT_REG_CANDIDATE::set_verbose() {
  m_verbose = cfg_is_on("rtl_report_shift_registers_found", false);
  m_tds_verbose = m_verbose || cfg_is_on("infer_sr_tds_verbose", false);
}

int OPT_SHIFT_REG_CANDIDATE::get_number_of_taps() const {
  return get_shift_reg_width() > 0 ? m_bit_sh_regs->front()->get_number_of_taps() : 0;
}

int OPT_SHIFT_REG_CANDIDATE::get_tap_distance() const {
  return get_shift_reg_width() > 0 ? m_bit_sh_regs->front()->get_tap_distance() : 0;
}

bool OPT_SHIFT_REG_CANDIDATE::allow_any_size() const {
  return get_shift_reg_width() > 0 && m_bit_sh_regs->front()->allow_any_size();
}

bool OPT_SHIFT_REG_CANDIDATE::block_info_in_use() const { return m_block_info && m_use_block_info; }

int OPT_SHIFT_REG_CANDIDATE::port_width() const {
  return block_info_in_use() ? m_block_info->get_max_port_width_for_depth(get_tap_distance()) : m_block_width;
}

int OPT_SHIFT_REG_CANDIDATE::get_n_blocks_used(int block_bits, int block_width) const {
  if (block_info_in_use()) return m_block_info->get_number_of_blocks_for_ram(this);
  // A block is limited both in bits and in port width, and the tighter limit decides. With 8 bits,
  // 3 taps and distance 64 there are 24 data lines and 1536 stored bits; blocks of 512 bits and
  // width 36 give max(3, 1) = 3.
  return std::max(ceil_div(get_n_bits(), block_bits), ceil_div(get_data_width(), block_width));
}

double OPT_SHIFT_REG_CANDIDATE::get_min_memory_utilization(int block_bits, int block_width, int& blocks,
                                                           int& registers) const {
  const int n = get_n_blocks_used(block_bits, block_width);
  double utilization = block_info_in_use() ? m_block_info->get_min_memory_utilization(this)
                                           : static_cast<double>(get_n_bits()) / (static_cast<double>(block_bits) * n);
  // These stand when one block holds everything or no port width is known: a break then means
  // giving up all blocks and turning the whole candidate into registers.
  blocks = n;
  registers = get_n_bits();
  const int width = block_info_in_use() ? m_block_info->get_max_port_width_for_depth(get_tap_distance()) : block_width;
  if (n > 1 && width > 0) {
    const int taps = get_number_of_taps(), distance = get_tap_distance(), data_width = get_data_width();
    const int r = data_width % width;
    if (r == 0) {
      blocks = 1;
      registers = width * distance;
    } else {
      // Bits leave whole, with all their taps, so the r lines of the last block are rounded up to
      // x bits. With 5 bits, 4 taps, distance 8 and width 18, the 20 lines leave r = 2 and x = 1;
      // a is then 32 registers and b is 16.
      const int x = ceil_div(r, taps);
      const long a = static_cast<long>(x) * taps * distance, b = static_cast<long>(r) * distance;
      if (a > b)
        utilization = static_cast<double>(a) / block_bits;
      else
        // Only the bits of the last block: their share, when below the whole candidate's. A bit
        // deeper than a block makes that share exceed the whole; the whole then stands.
        utilization = std::min(utilization, static_cast<double>(b) / block_bits);
      // Rounding up to whole bits can free more than the last block. With 3 bits of 10 taps and
      // width 4, r is 2 and x is 1, so the blocks drop from 8 to 5 and 3 are freed.
      blocks = ceil_div(data_width, width) - ceil_div(data_width - x * taps, width);
      registers = static_cast<int>(a);
    }
  }
  if (m_verbose) {
    infer_msg_debug(
        " Memory utilization: %g n_blocks_removed:%d n_dffs_added: %ld port width in medium ram: %d n bits in medium "
        "ram: %ld",
        utilization, blocks, static_cast<long>(registers), width, static_cast<long>(block_bits));
    infer_msg_debug(" Sh reg: width: %d Tap distance %d Number of taps: %d", get_shift_reg_width(), get_tap_distance(),
                    get_number_of_taps());
  }
  return utilization;
}

double OPT_SHIFT_REG_CANDIDATE::get_min_memory_utilization(int& blocks, int& registers) const {
  return get_min_memory_utilization(m_block_bits, m_block_width, blocks, registers);
}

double OPT_SHIFT_REG_CANDIDATE::get_min_memory_utilization() const {
  int blocks = 0, registers = 0;
  return get_min_memory_utilization(blocks, registers);
}

bool OPT_SHIFT_REG_CANDIDATE::can_break(int blocks) const {
  const int n = get_n_blocks_used(m_block_bits, m_block_width);
  // A break has to leave something in memory: a single block cannot be divided, and freeing all n
  // blocks would leave none.
  return n != 1 && blocks != n;
}

void OPT_SHIFT_REG_CANDIDATE::break_least_util() {
  int blocks = 0, registers = 0;
  break_least_util(blocks, registers);
}

void OPT_SHIFT_REG_CANDIDATE::break_least_util(int& blocks, int& registers) {
  const int width = std::max(port_width(), 1);
  const int data_width = get_data_width(), taps = std::max(get_number_of_taps(), 1);
  int r = data_width % width;
  if (r == 0) r = width;
  const int x = ceil_div(r, taps), cut = x * taps;
  // When the cut would take the whole candidate, the list stays untouched and registers reports
  // all of its bits. Past this test cut is below data_width, so at least one bit survives the loop
  // below.
  if (r == data_width || cut >= data_width) {
    blocks = 1;
    registers = get_n_bits();
    return;
  }
  const int before = get_n_blocks_used(m_block_bits, m_block_width);
  // Bits leave from the back, which keeps the front bit that defines the shape. With 3 taps and r
  // = 4, x is 2 and the cut takes 6 data lines.
  for (int i = 0; i < x && !m_bit_sh_regs->empty(); ++i) {
    delete m_bit_sh_regs->back();
    m_bit_sh_regs->pop_back();
  }
  bits_changed();
  registers = cut * get_tap_distance();
  blocks = before - get_n_blocks_used(m_block_bits, m_block_width);
}

bool OPT_SHIFT_REG_CANDIDATE::is_timing_critical() const {
  if (!m_sorted_bit_sh_regs.empty()) return m_sorted_bit_sh_regs.front()->is_timing_critical();
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs)
    if (data->is_timing_critical()) return true;
  return false;
}

bool OPT_SHIFT_REG_CANDIDATE::is_requirement_critical() const {
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs)
    if (data->is_requirement_critical()) return true;
  return false;
}

void OPT_SHIFT_REG_CANDIDATE::adjust_bus_criticality() {
  // Per bus (ordered by the stable id of its name) its most critical bit, then every bit of the
  // bus takes that bit's timing.
  std::map<unsigned, OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> bus_slack_map;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const HDB_SGATE_INSTANCE_NAME* bus = data->get_bus();
    if (!bus) continue;
    // emplace leaves an existing entry alone and hands it back, so a later bit replaces it just
    // when it is more critical. Bits without a bus take no part and keep their own timing.
    auto [it, inserted] = bus_slack_map.emplace(bus->get_id(), data);
    if (!inserted && data->is_more_timing_critical_than_other(it->second)) it->second = data;
  }
  int adjusted = 0;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const HDB_SGATE_INSTANCE_NAME* bus = data->get_bus();
    if (!bus) continue;
    auto map_iter = bus_slack_map.find(bus->get_id());
    INFER_ASSERT(map_iter != bus_slack_map.end());
    if (map_iter->second->is_more_timing_critical_than_other(data)) {
      data->clone_timing_info(map_iter->second);
      ++adjusted;
    }
  }
  if (m_verbose && adjusted != 0)
    infer_msg_debug("Adjusted wc slacks on %d out of %d bits of shift register. %d buses found.", adjusted,
                    get_shift_reg_width(), static_cast<int>(bus_slack_map.size()));
}

bool OPT_SHIFT_REG_CANDIDATE::is_timing_critical_prepare_state() {
  // Has to precede the sort, because it changes the timing the sort compares.
  if (cfg_is_on("infer_make_all_bits_in_one_bus_same_critical", true)) adjust_bus_criticality();
  m_sorted_bit_sh_regs.assign(m_bit_sh_regs->begin(), m_bit_sh_regs->end());
  std::stable_sort(m_sorted_bit_sh_regs.begin(), m_sorted_bit_sh_regs.end(),
                   [](const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* a, const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* b) {
                     return a->is_more_timing_critical_than_other(b);
                   });
  return is_timing_critical() || is_requirement_critical();
}

OPT_SHIFT_REG_POTENTIAL_CANDIDATE* OPT_SHIFT_REG_CANDIDATE::get_most_critical_1bit_wide_sh_reg() const {
  // The order is also empty after a break has removed bits, so it must be prepared again before
  // asking.
  if (m_sorted_bit_sh_regs.empty()) INFER_INTERNAL_ERROR("SHOULD INITIALIZE STATE FIRST, CALL *PREPARE_STATE");
  return m_sorted_bit_sh_regs.front();
}

// Critical ranks before uncritical. Two critical candidates are compared by their most critical
// bits, so both need a prepared order; two uncritical ones are compared by size, the one with
// fewer bits ranking first.
bool OPT_SHIFT_REG_CANDIDATE::is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const {
  const bool mine = is_timing_critical(), theirs = other->is_timing_critical();
  if (mine != theirs) return mine;
  if (mine) {
    if (!other->is_shift_reg()) INFER_INTERNAL_ERROR("RAM timing critical comparison not ready yet");
    return get_most_critical_1bit_wide_sh_reg()->is_more_timing_critical_than_other(
        static_cast<const OPT_SHIFT_REG_CANDIDATE*>(other)->get_most_critical_1bit_wide_sh_reg());
  }
  return get_n_bits() < other->get_n_bits();
}

void OPT_SHIFT_REG_CANDIDATE::dump_timing_info() const {
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) data->dump_timing_info();
}

bool OPT_SHIFT_REG_CANDIDATE::is_size_of_sh_reg_ok() const {
  if (get_shift_reg_width() == 0) return false;
  return is_size_of_sh_reg_ok(get_number_of_taps(), get_tap_distance(), get_shift_reg_width());
}

bool OPT_SHIFT_REG_CANDIDATE::is_size_of_sh_reg_ok(int taps, int tap_distance, int width) const {
  return !m_family_info || m_family_info->can_use_orvshift_taps(allow_any_size(), taps, tap_distance, width);
}

// Returns true for automatic, which includes a register with no setting, and false for always. The
// second case also marks the whole candidate as bound for block RAM, so calling this is not a mere
// query.
bool OPT_SHIFT_REG_CANDIDATE::is_auto_and_set_shift_reg_recognition_option(const CDB_SGATE_NODE* dff) {
  INFER_ASSERT(dff != NULL);
  const HDB_INSTANCE_NAME* instance_name = dff->get_instance_name();
  if (!instance_name && m_hierarchy) instance_name = m_hierarchy->get_instance_name();
  INFER_ASSERT(instance_name != NULL);
  const HDB_SGATE_OPTION* o = get_single_option(instance_name, HDB_OPTION_SHIFT_REGISTER_RECOGNITION, true);
  if (!o) return true;
  if (o->get_enum_value() == SR_RECOGNITION_OFF) INFER_INTERNAL_ERROR("We should not have a candidate if this is off");
  if (o->get_enum_value() == SR_RECOGNITION_ALWAYS) {
    m_has_to_go_to_block_ram = true;
    return false;
  }
  return true;
}

void OPT_SHIFT_REG_CANDIDATE::set_shift_reg_recognition_option_to_always_if_any_of_the_first_dff_is_always() {
  if (!m_bit_sh_regs) return;
  int always = 0, automatic = 0;
  // The loop does not stop at the first hit, since both kinds are counted to detect a mix. One
  // register set to always is enough to bind the whole candidate, the automatic ones included.
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs)
    ++(is_auto_and_set_shift_reg_recognition_option(data->get_first_dff()) ? automatic : always);
  if (always == 0 || automatic == 0) return;
  if (m_verbose) infer_msg_debug(" Is mixed register - Based on first dffs, some dffs are set to auto and some to always");
  if (cfg_is_on("opt_shift_reg_merge_based_on_user_option", false))
    INFER_INTERNAL_ERROR("Shift registers should not have different auto/always dffs");
}
