// Register eligibility of the shift-register inferencer: whether one register may be part of the
// chain being traced (its assignments, the logic in front of and behind it, its control signals
// against the chain's first register, its automatic flag and power-up value).
#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_wysiwyg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_sgate_host_util.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"
#include "tag_usage.h"

namespace {

constexpr ACF_ENUM_VALUE_ENUM SR_RECOGNITION_OFF = 3;
constexpr ACF_ENUM_VALUE_ENUM SR_RECOGNITION_AUTO = 52;
constexpr int IO_TYPE_INPUT = 0;
constexpr int IO_TYPE_OUTPUT = 1;

CDB_SGATE_ITERM* input_of(const CDB_SGATE_NODE* node, int slot) {
  return node ? node->get_ordered_input_term(slot) : nullptr;
}

const CDB_SGATE_WYSIWYG* as_wysiwyg(const CDB_SGATE_NODE* node) {
  if (!node) return nullptr;
  const int type = node->get_sgate_type();
  if (type != CDB_SGATE_WYSIWYG_ENUM && type != CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM) return nullptr;
  return static_cast<const CDB_SGATE_WYSIWYG*>(node);
}

bool is_wysiwyg_ff(const CDB_SGATE_NODE* node) {
  const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
  return w && w->is_ff();
}

bool is_wysiwyg_ram(const CDB_SGATE_NODE* node) {
  const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
  return w && w->is_ram();
}

bool is_wysiwyg_mac(const CDB_SGATE_NODE* node) {
  const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
  return w && w->is_mac();
}

bool is_operator_of(const CDB_SGATE_NODE* node, std::initializer_list<int> types) {
  if (!node || node->get_sgate_type() != CDB_SGATE_OPERATOR_ENUM) return false;
  const int t = static_cast<const CDB_SGATE_OPERATOR*>(node)->get_oper_type();
  for (int x : types)
    if (t == x) return true;
  return false;
}

// Component kind of a component gate, -1 for any other gate.
int component_kind(const CDB_SGATE_NODE* node) {
  if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return -1;
  return static_cast<const CDB_SGATE_COMPONENT*>(node)->get_component_type();
}

bool is_ram_component(const CDB_SGATE_NODE* node) {
  const int kind = component_kind(node);
  return kind == 2 || kind == 7;
}

bool is_sync_ram_gate(const CDB_SGATE_NODE* node) {
  return node && node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
}

// Connected without a source and tied to ground.
bool is_tied_to_gnd(const CDB_SGATE_ITERM* iterm) {
  // A missing or unconnected input fails as well, so check_dff and opt_next_dff_in_sr take a
  // register only if slots 3 and 6 are really wired to ground.
  return iterm && !iterm->has_source() && cdb_iterm_is_connected(iterm) && iterm->is_gnd();
}

bool io_option_set(const CDB_SGATE_NODE* io, int option) {
  const HDB_SGATE_OPTION* o = get_single_option(io->get_instance_name(), option, true);
  return o && o->get_bool_value();
}

}  // namespace

// A register on the inverted clock, enable or clear of another cannot share the component's one
// clock, enable or clear, so polarity counts besides the source.
bool OPT_SHIFT_REG_INFERENCE::same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  // A missing input equals another missing or unconnected one, but not a connected one, even if
  // that has no source: a register without an enable does not match one whose enable is tied to a
  // constant.
  if (!a || !b) return a == b || (!a && !cdb_iterm_is_connected(b)) || (!b && !cdb_iterm_is_connected(a));
  if (!rtl_iterms_have_same_source(a, b)) return false;
  return !a->has_source() || a->is_inverted() == b->is_inverted();
}

const HDB_INSTANCE_NAME* OPT_SHIFT_REG_INFERENCE::option_name(const CDB_SGATE_NODE* dff) const {
  // An unnamed register is looked up under the hierarchy's name, so m_hierarchy has to be set
  // before its options are read.
  const HDB_INSTANCE_NAME* instance_name = dff->get_instance_name();
  if (!instance_name && m_hierarchy) instance_name = m_hierarchy->get_instance_name();
  INFER_ASSERT(instance_name != NULL);
  return instance_name;
}

// Makes this register the one check_dff compares others against: slots 1, 2 and 4 supply clock,
// clear and enable. A null register leaves all three inputs null and counts as automatic, the same
// state clear_data sets for these members.
void OPT_SHIFT_REG_INFERENCE::set_reference_dff(CDB_SGATE_NODE* first_dff) {
  m_dests_checked.clear();
  m_first_dff = first_dff;
  m_clk_iterm = input_of(first_dff, 1);
  m_aclr_iterm = input_of(first_dff, 2);
  m_ena_iterm = input_of(first_dff, 4);
  m_is_auto = first_dff ? is_auto(first_dff) : true;
}

bool OPT_SHIFT_REG_INFERENCE::is_auto(const CDB_SGATE_NODE* dff) const {
  INFER_ASSERT(dff != NULL);
  const HDB_SGATE_OPTION* o = get_single_option(option_name(dff), HDB_OPTION_SHIFT_REGISTER_RECOGNITION, true);
  return o && o->get_enum_value() == SR_RECOGNITION_AUTO;
}

ACF_ENUM_VALUE_ENUM OPT_SHIFT_REG_INFERENCE::get_ramstyle(const CDB_SGATE_NODE* dff) const {
  INFER_ASSERT(dff != NULL);
  const HDB_SGATE_OPTION* o = get_single_option(option_name(dff), HDB_OPTION_RAMSTYLE, true);
  return o ? o->get_enum_value() : static_cast<ACF_ENUM_VALUE_ENUM>(ACF_RAMSTYLE_AUTO);
}

bool OPT_SHIFT_REG_INFERENCE::check_and_adjust_ramstyle(const CDB_SGATE_NODE* dff) {
  // A register joins when it has no style, or the chain has none yet, or both agree.
  const ACF_ENUM_VALUE_ENUM style = get_ramstyle(dff);
  if (style == ACF_RAMSTYLE_AUTO) return true;
  // Besides checking, this records the first definite style in m_ramstyle, so the outcome depends
  // on the order in which registers are offered: with styles X then Y, X is kept and Y refused.
  if (m_ramstyle == ACF_RAMSTYLE_AUTO) {
    m_ramstyle = style;
    return true;
  }
  return m_ramstyle == style;
}

// Only a driven clear selects the separate limit; a missing clear or one without a source uses the
// ordinary one. With limits of 32 and 8, a distance of 10 is enough for a register with a driven
// clear and too short for one without.
int OPT_SHIFT_REG_INFERENCE::get_minimum_tap_distance(const CDB_SGATE_NODE* dff) const {
  const CDB_SGATE_ITERM* aclr = input_of(dff, 2);
  return aclr && aclr->has_source() ? m_min_tap_distance_with_aclr : m_min_tap_distance;
}

// The chain has to enter through the data input, slot 0; an output that feeds the register's
// clock, clear or enable does not continue it. An inverted data input ends the chain too, since a
// shift register hands each value on unchanged.
bool OPT_SHIFT_REG_INFERENCE::is_next_dff_in_shift_register(CDB_SGATE_NODE* node, CDB_SGATE_ITERM* input) const {
  return sutil_is_a_dff(node) && input && input == input_of(node, 0) && !input->is_inverted();
}

bool OPT_SHIFT_REG_INFERENCE::check_dff_input_assignment(CDB_SGATE_NODE* dff) const {
  const CDB_SGATE_NODE* source = rtl_get_iterm_source(input_of(dff, 0));
  return source && source->get_sgate_type() == CDB_SGATE_IO_ENUM &&
         static_cast<const CDB_SGATE_IO*>(source)->get_io_type() == IO_TYPE_INPUT &&
         io_option_set(source, HDB_OPTION_IO_INPUT);
}

bool OPT_SHIFT_REG_INFERENCE::check_dff_output_assignment(CDB_SGATE_NODE* dff) const {
  const CDB_SGATE_OTERM* out = dff ? dff->get_oterm(0) : nullptr;
  if (!out) return false;
  for (int i = 0; i < out->get_fanout_count(); ++i) {
    const CDB_SGATE_NODE* d = out->get_fanout(i)->get_my_node();
    if (d && d->get_sgate_type() == CDB_SGATE_IO_ENUM &&
        static_cast<const CDB_SGATE_IO*>(d)->get_io_type() == IO_TYPE_OUTPUT && io_option_set(d, HDB_OPTION_IO_OUTPUT))
      return true;
  }
  return false;
}

// The control signals and the automatic flag are compared with the members that set_reference_dff
// fills, so those have to be set before. Both neighbour checks start at level 1, which stands for
// the register itself.
bool OPT_SHIFT_REG_INFERENCE::check_dff(CDB_SGATE_NODE* dff) {
  INFER_ASSERT(dff != NULL);
  if (m_already_used_ptr) {
    // The scratch index is the register's position in m_registers, written by index_registers. A
    // register without an output, or with an index out of range, trips the assertion.
    const CDB_SGATE_OTERM* out = dff->get_oterm(0);
    const int index = out ? out->get_scratch_index() : -1;
    INFER_ASSERT(index >= 0 && static_cast<unsigned>(index) < m_already_used_ptr->size());
    if ((*m_already_used_ptr)[index]) return false;
  }
  if (!check_assignments(dff)) return false;
  if (!check_dff_input_source(dff, 1) || !check_dests(dff, 1)) return false;
  if (!is_tied_to_gnd(input_of(dff, 3)) || !is_tied_to_gnd(input_of(dff, 6))) return false;
  if (!same_signal(input_of(dff, 1), m_clk_iterm) || !same_signal(input_of(dff, 4), m_ena_iterm) ||
      !same_signal(input_of(dff, 2), m_aclr_iterm))
    return false;
  if (m_merge_based_on_user_option && is_auto(dff) != m_is_auto) return false;
  const CDB_SGATE_DFF* reg = static_cast<const CDB_SGATE_DFF*>(dff);
  return !reg->power_up_value();
}

bool OPT_SHIFT_REG_INFERENCE::check_assignments(CDB_SGATE_NODE* dff) {
  INFER_ASSERT(dff != NULL);
  const HDB_SGATE_OPTION* recognition =
      get_single_option(option_name(dff), HDB_OPTION_SHIFT_REGISTER_RECOGNITION, true);
  // Values other than AUTO and OFF keep this true, so such a register stays allowed even when
  // m_infer_auto is false; AUTO and a missing option follow m_infer_auto.
  bool allowed_by_recognition = true;
  if (!recognition || recognition->get_enum_value() == SR_RECOGNITION_AUTO)
    allowed_by_recognition = m_infer_auto;
  else if (recognition->get_enum_value() == SR_RECOGNITION_OFF)
    allowed_by_recognition = false;
  const bool logic_style = get_ramstyle(dff) == ACF_RAMSTYLE_LOGIC;

  if (!cdb_sgate_synthesis_is_running_in_parallel() && m_run.first_tag(16)) {
    tag_it(16, (allowed_by_recognition && !logic_style) ? "allowed" : "not allowed");
  }
  if (!allowed_by_recognition || logic_style) return false;
  if (!opt_dff_can_be_used_to_infer(dff)) return false;
  if (m_check_compatible_registers && m_netlist)
    if (const CDB_SGATE_COMPATIBLE_REGISTERS* info = m_netlist->get_compatible_registers())
      if (info->oterm_has_constraint(dff->get_oterm(0), !m_check_synchronizers)) return false;
  return true;
}

// Walks back through the data inputs to see what feeds the register; level counts the registers
// visited, 1 being the one asked about. With m_extra_input_regs at 2 the depth is 4: at levels 1
// and 2 a source has to be another register, at level 3 operators and pins are judged, and level 4
// ends the recursion. An undriven data input passes at every level.
bool OPT_SHIFT_REG_INFERENCE::check_dff_input_source(CDB_SGATE_NODE* dff, int level) {
  // Depth of registers kept in front of a chain.
  const int preserved_reg_num = m_leave_out_reg_enabled ? m_extra_input_regs + 2 : 2;
  if (!cdb_sgate_synthesis_is_running_in_parallel() && m_run.first_tag(22) && m_leave_out_reg_enabled) tag_it(22);
  CDB_SGATE_NODE* source = rtl_get_iterm_source(input_of(dff, 0));
  if (!source) return true;

  bool result = true;
  if (sutil_is_a_dff(source) || is_wysiwyg_ff(source)) {
    if (m_leave_out_reg_enabled && level < preserved_reg_num) result = check_dff_input_source(source, level + 1);
  } else if (level < preserved_reg_num - 1) {
    // A source of another kind this close would leave fewer registers in front of the chain than
    // m_extra_input_regs asks for.
    result = false;
  } else if (level == preserved_reg_num - 1 && is_operator_of(source, {0, 1, 13})) {
    result = false;
  } else if (component_kind(source) >= 0) {
    // Component kinds 0 and 1 are refused and higher ones pass here; kinds 2 and 7 can still be
    // refused by the RAM check below.
    result = component_kind(source) > 1;
  } else if (is_wysiwyg_mac(source)) {
    result = false;
  } else if (level == preserved_reg_num - 1 && !m_skip_io_check) {
    result = !opt_is_io(source);
  }

  // These checks override a true result at whatever level the walk has reached, so a RAM that
  // feeds the deepest register visited still leads to a refusal.
  if (m_leave_out_reg_enabled) {
    if (is_sync_ram_gate(source)) {
      if (m_verbose) infer_msg_debug("checking dff input: found cdb sgate sync ram");
      return false;
    }
    if (is_wysiwyg_ram(source)) {
      if (m_verbose) infer_msg_debug("checking dff input: found ram wysiwyg");
      return false;
    }
    if (is_ram_component(source)) {
      if (m_verbose) infer_msg_debug("checking dff input: found ram component");
      return false;
    }
  }
  return result;
}

bool OPT_SHIFT_REG_INFERENCE::check_dests(CDB_SGATE_NODE* dff, int level) {
  // Depth of registers kept behind a chain.
  const int preserved_reg_num = m_leave_out_reg_enabled ? m_extra_output_regs + 2 : 2;
  const CDB_SGATE_OTERM* out = dff ? dff->get_oterm(0) : nullptr;
  if (!out) return true;
  const std::pair<int, int> key{dff->get_id(), level};
  // Paths through register fanouts can meet again, and without the cache the same register would
  // be walked repeatedly. The level is part of the key because the rules change with depth: a
  // register acceptable at level 3 may fail at level 1.
  if (auto it = m_dests_checked.find(key); it != m_dests_checked.end()) return it->second;
  const bool result = check_dests_of(out, level, preserved_reg_num);
  m_dests_checked.emplace(key, result);
  return result;
}

// Stops at the first fanout that refuses; an output with no fanout passes. Feedback between
// registers ends too, since each step raises the level and the recursion stops at
// preserved_reg_num.
bool OPT_SHIFT_REG_INFERENCE::check_dests_of(const CDB_SGATE_OTERM* out, int level, int preserved_reg_num) {
  for (int i = 0; i < out->get_fanout_count(); ++i) {
    const CDB_SGATE_ITERM* fanout = out->get_fanout(i);
    const int port = fanout->get_port_type();
    if (level == preserved_reg_num - 1 && (port == DB_IN_CLK || port == DB_IN_WCLK_A || port == DB_IN_RCLK_A))
      return false;
    CDB_SGATE_NODE* dest = fanout->get_my_node();
    if (!dest) continue;
    if (sutil_is_a_dff(dest)) {
      if (m_leave_out_reg_enabled && level < preserved_reg_num && !check_dests(dest, level + 1)) return false;
    } else {
      if (level == preserved_reg_num - 1 && is_operator_of(dest, {1})) return false;
      const int kind = component_kind(dest);
      if (kind == 0 || kind == 1) return false;
      if (kind < 0 && is_wysiwyg_mac(dest)) return false;
    }
    if (m_leave_out_reg_enabled) {
      if (is_sync_ram_gate(dest)) {
        if (m_verbose) infer_msg_debug("checking dff input: found cdb sgate sync ram");
        return false;
      }
      // With m_extra_output_regs at 2 the depth is 4, so registers at levels 1 and 2 may drive
      // nothing but registers, and other logic is first tolerated at level 3.
      if (!sutil_is_a_dff(dest) && level < preserved_reg_num - 1) return false;
      if (is_wysiwyg_ram(dest)) return false;
      if (is_ram_component(dest)) {
        if (m_verbose) infer_msg_debug("checking dff output: found ram component");
        return false;
      }
    }
  }
  return true;
}

// The control inputs are compared with the record's first register, not with the stage just
// before, so one reference holds for the whole chain. Options, power-up value and neighbouring
// logic are not looked at here; check_dff does that.
bool opt_next_dff_in_sr(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, CDB_SGATE_ITERM* input) {
  CDB_SGATE_NODE* node = input ? input->get_my_node() : nullptr;
  if (!data || !sutil_is_a_dff(node) || sutil_get_dff_data(node) != input || input->is_inverted()) return false;
  if (!is_tied_to_gnd(input_of(node, 3)) || !is_tied_to_gnd(input_of(node, 6))) return false;
  const CDB_SGATE_NODE* first = data->get_first_dff();
  if (!first) return false;
  for (int slot : {1, 4, 2})
    if (!OPT_SHIFT_REG_INFERENCE::same_signal(input_of(node, slot), input_of(first, slot))) return false;
  return true;
}
