// Register absorption of a RAM recognition record: the searches for the registers in front of a
// RAM's inputs and behind its outputs, the test that they share one set of secondary signals, the
// retiming of registers through combinational logic, and the choice between read-address and
// output registers as the memory's read registers.
#include <map>
#include <set>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

// Register slots read here.
constexpr int DFF_SLOT_DATA = 0;
constexpr int DFF_SLOT_CLOCK = 1;
constexpr int DFF_SLOT_CLEAR = 2;
constexpr int DFF_SLOT_PRESET = 3;
constexpr int DFF_SLOT_ENABLE = 4;
constexpr int DFF_SLOT_CONTROL_6 = 6;

// A register's controls after filtering: an enable tied to 1 and a clear tied to 0 are absent.
struct DFF_CONTROLS {
  CDB_SGATE_ITERM* clock;
  CDB_SGATE_ITERM* clock_enable;
  CDB_SGATE_ITERM* clear;
  CDB_SGATE_ITERM* other_async;
  CDB_SGATE_ITERM* control_6;

  // With exchange set, the preset slot plays the clear and the real clear becomes the other
  // asynchronous control, which must then be idle. The write-enable search uses this for a RAM
  // whose write control is 1.
  DFF_CONTROLS(const CDB_SGATE_NODE* dff, bool exchange = false)
      : clock(dff->get_ordered_input_term(DFF_SLOT_CLOCK)),
        clock_enable(opt_ram_usable_clock_enable(dff->get_ordered_input_term(DFF_SLOT_ENABLE))),
        clear(opt_ram_usable_clear(dff->get_ordered_input_term(exchange ? DFF_SLOT_PRESET : DFF_SLOT_CLEAR))),
        other_async(dff->get_ordered_input_term(exchange ? DFF_SLOT_CLEAR : DFF_SLOT_PRESET)),
        control_6(dff->get_ordered_input_term(DFF_SLOT_CONTROL_6)) {}

  // A group carries just clock, enable and clear, so a register with any of these other controls
  // active has to be refused; absorbing it would silently drop that control.
  bool async_and_sync_idle() const { return opt_ram_is_idle(other_async) && opt_ram_is_idle(control_6); }
  RAM_SECONDARY_SIGNALS group() const { return RAM_SECONDARY_SIGNALS{clock, clock_enable, clear}; }
};

// A clock that can clock the register: driven, itself or through a connected parent input.
bool clock_is_driven(const CDB_SGATE_ITERM* clock) {
  if (clock == nullptr) return false;
  if (clock->is_connected() && clock->has_source()) return true;
  // A constant is ruled out on this path because a register clocked by it would not load.
  return cdb_is_parent_connected(clock) && !clock->is_vcc_or_gnd();
}

// Two clock enables driven by two AND gates with the same number of inputs whose inputs pairwise
// see the same values.
bool clock_enables_are_equal_ands(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  if (a == nullptr || b == nullptr || a->is_inverted() != b->is_inverted()) return false;
  const CDB_SGATE_NODE* ga = rtl_get_iterm_source(a);
  const CDB_SGATE_NODE* gb = rtl_get_iterm_source(b);
  if (ga == nullptr || gb == nullptr) return false;
  for (const CDB_SGATE_NODE* g : {ga, gb})
    if (g->get_sgate_type() != CDB_SGATE_COMB_ENUM ||
        static_cast<const CDB_SGATE_COMB*>(g)->get_comb_type() != CDB_COMB_AND)
      return false;
  if (ga->get_iterm_count() != gb->get_iterm_count()) return false;
  // Inputs are compared position by position, so AND(x, y) and AND(y, x) do not count as equal.
  // That errs on the side of refusing: the register is left alone rather than absorbed under a
  // wrong enable.
  for (int i = 0; i < ga->get_iterm_count(); ++i)
    if (!opt_ram_same_signal(ga->get_iterm(i), gb->get_iterm(i))) return false;
  return true;
}

// Distinct nodes among the loads of an output.
size_t fanout_node_count(const CDB_SGATE_OTERM* out) {
  // Ids are collected in a set so that several pins on one node count once: three loads spread
  // over two nodes give 2. Loads without a node are left out.
  std::set<int> ids;
  for (const CDB_SGATE_ITERM* load : out->get_fanouts())
    if (load->get_my_node() != nullptr) ids.insert(load->get_my_node()->get_id());
  return ids.size();
}

bool is_comb(const CDB_SGATE_NODE* node) { return node != nullptr && node->get_sgate_type() == CDB_SGATE_COMB_ENUM; }

bool is_transparent_buffer(const CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_BUFFER_ENUM &&
         static_cast<const CDB_SGATE_BUFFER*>(node)->get_buffer_type() == 10;
}

// The walk of find_valid_dffs_on_comb_inputs and lumtab_input_fed_by_dff_comb_network: every input
// of the combinational cone is a constant, a register that `accept` takes, or another
// combinational gate of the cone. A gate met again on the current path (a combinational loop)
// ends the walk with false. Each gate and register is judged once however many paths reach it, and
// the walk keeps its own stack, so deep logic does not exhaust the call stack.
template <class ACCEPT>
bool comb_cone_fed_by_dffs(CDB_SGATE_NODE* comb, std::set<int>& path, ACCEPT&& accept) {
  // The frame remembers how far its gate has been examined; next is the index of the input to look
  // at when the walk returns to it.
  struct FRAME {
    CDB_SGATE_NODE* node;
    int next;
  };
  // The two sets separate sharing from looping. A gate in path is still open, so meeting it again
  // means a loop; a gate or register in done has been judged completely, so meeting it again is
  // ordinary shared logic and is skipped. In a diamond, the gate at the bottom is in done by the
  // time the second branch reaches it.
  std::set<int> done;
  std::vector<FRAME> stack;
  if (!path.insert(comb->get_id()).second) return false;
  stack.push_back({comb, 0});
  while (!stack.empty()) {
    FRAME& f = stack.back();
    if (f.next == f.node->get_iterm_count()) {
      path.erase(f.node->get_id());
      done.insert(f.node->get_id());
      stack.pop_back();
      continue;
    }
    // The index is advanced before anything is pushed, because push_back may move the frames and
    // leave f dangling.
    CDB_SGATE_ITERM* in = f.node->get_iterm(f.next++);
    if (in->is_vcc_or_gnd()) continue;
    CDB_SGATE_NODE* source = rtl_get_iterm_source(in);
    // An undriven input is treated as a broken netlist, not as a cone that merely fails the test.
    if (source == nullptr) INFER_INTERNAL_ERROR("source_node != NULL");
    if (done.count(source->get_id()) != 0) continue;
    if (sutil_is_a_dff(source)) {
      // The accept callback may seed or compare a signal group, so its verdict comes before the
      // register is marked as judged.
      if (!accept(source)) return false;
      done.insert(source->get_id());
    } else if (!is_comb(source) || !path.insert(source->get_id()).second) {
      // The path set is left partly filled on a refusal, so each walk needs a fresh one, as both
      // callers provide.
      return false;
    } else {
      stack.push_back({source, 0});
    }
  }
  return true;
}

}  // namespace

// The first register defines the group and the later ones must match it, so the caller has to pass
// first as true until one register has succeeded. A refused register leaves the group as it was.
bool OPT_RAM_POTENTIAL_CANDIDATE::check_ram_secondary_signals(CDB_SGATE_NODE* dff, RAM_SECONDARY_SIGNALS* group,
                                                              bool first) {
  const DFF_CONTROLS c(dff);
  if (!c.async_and_sync_idle()) return false;
  // Only the defining register has its clock tested for a driver; the later ones inherit the
  // result by having to use the same clock signal.
  if (first) {
    if (!clock_is_driven(c.clock)) return false;
    *group = c.group();
    return true;
  }
  // The inversion of a control matters as much as its source: a register enabled by the
  // complement of the group's enable loads in other cycles.
  if (!opt_ram_same_signal(c.clock, group->m_clock) || !opt_ram_same_signal(c.clear, group->m_clear)) return false;
  if (opt_ram_same_signal(c.clock_enable, group->m_clock_enable)) return true;
  if (rtl_iterms_have_same_source(c.clock_enable, group->m_clock_enable)) return false;  // opposite polarity
  // As a last chance, two enables from different gates still match if the gates compute the same
  // AND. Clock and clear get no such allowance.
  return clock_enables_are_equal_ands(c.clock_enable, group->m_clock_enable);
}

// The first register's clock is written to port A's write-enable, data-in and write-address groups
// together, so the three start out on one clock, and later registers are compared with it. A
// usable clear is a reason to refuse.
bool OPT_RAM_POTENTIAL_CANDIDATE::check_ram_bit_dff_secondary_signals(CDB_SGATE_NODE* dff, bool first) {
  const DFF_CONTROLS c(dff);
  if (c.clear != nullptr || !c.async_and_sync_idle()) return false;
  if (!first) return rtl_iterms_have_same_source(c.clock, m_write_enable_a_dff_signals.m_clock);
  if (!clock_is_driven(c.clock)) return false;
  m_write_enable_a_dff_signals.m_clock = c.clock;
  m_data_in_a_dff_signals.m_clock = c.clock;
  m_write_address_a_dff_signals.m_clock = c.clock;
  return true;
}

// There is no first register to agree with here: each write enable is judged alone and overwrites
// the group on success. A clear is passed back in the group for the caller to judge.
bool OPT_RAM_POTENTIAL_CANDIDATE::check_write_enable_secondary_signals(CDB_SGATE_NODE* dff,
                                                                       RAM_SECONDARY_SIGNALS* group, bool exchange) {
  const DFF_CONTROLS c(dff, exchange);
  if (!clock_is_driven(c.clock) || !c.async_and_sync_idle()) return false;
  *group = c.group();
  return true;
}

// The group's clock doubles as the mark that the group is already defined, so the caller must
// start with an empty group. That works because a register without a driven clock is refused
// before it can define anything. Matching is stricter than in check_ram_secondary_signals:
// separate but equal AND gates are not accepted as one enable.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_common_dff_signals(CDB_SGATE_NODE* dff, RAM_SECONDARY_SIGNALS* group) {
  if (dff->get_ordered_input_term(DFF_SLOT_CLOCK) == nullptr) INFER_INTERNAL_ERROR("clock_iterm != NULL");
  const DFF_CONTROLS c(dff);
  if (!c.async_and_sync_idle()) return false;
  if (group->m_clock != nullptr)
    return opt_ram_same_signal(c.clock, group->m_clock) && opt_ram_same_signal(c.clock_enable, group->m_clock_enable) &&
           opt_ram_same_signal(c.clear, group->m_clear);
  if (!clock_is_driven(c.clock)) return false;
  *group = c.group();
  return true;
}

// The search is all or nothing. On success out[i] belongs to in[i] and the group describes the
// registers found; on failure out is empty and the caller's group is untouched, because signals
// are gathered in a local copy first.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_dffs(const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group,
                                                  bool retime) {
  out->clear();
  if (in->empty()) return false;
  RAM_SECONDARY_SIGNALS local;
  bool matched = false;
  auto fail = [out] {
    out->clear();
    return false;
  };
  for (size_t i = 0; i < in->size(); ++i) {
    CDB_SGATE_ITERM* it = (*in)[i];
    if (it == nullptr) {
      infer_msg_debug(" iterm %d is null ", static_cast<int>(i));
      return fail();
    }
    // A bit tied to 0 has the same value with or without a register, so it passes without taking
    // part in the group.
    if (it->is_gnd()) {
      out->push_back(it);
      continue;
    }
    CDB_SGATE_NODE* source = rtl_get_iterm_source(it);
    if (source == nullptr) return fail();
    if (sutil_is_a_dff(source) && (retime || !it->is_inverted()) && opt_dff_can_be_used_to_infer(source)) {
      const bool ok = check_ram_secondary_signals(source, &local, !matched);
      if (!ok || (!retime && infer_is_power_up_one(source))) {
        if (m_verbose) infer_msg_debug("Port is not registered due to invalid secondary signals");
        return fail();
      }
      const CDB_SGATE_OTERM* q = source->get_oterm(0);
      // Fewer nodes than loads, with more than one node, means that some node is fed twice while
      // others are fed too. Three loads on two nodes are refused, but three loads on three nodes
      // or on one node pass. The test applies only without retiming, with a don't-care behaviour
      // and no bypass logic.
      const size_t nodes = fanout_node_count(q);
      if (!retime && nodes > 1 && nodes != q->get_fanouts().size() &&
          m_read_during_write_behavior == CDB_RAM_RDW_DONT_CARE && !m_needs_bypass_logic) {
        if (m_verbose)
          infer_msg_debug(
              "Port is not registered due to possible mistake in connection with RAM/ROM and multiple other fanout "
              "nodes");
        return fail();
      }
      // The register's D input takes the place of its output, which is what absorbing the register
      // into the RAM input amounts to.
      out->push_back(source->get_ordered_input_term(DFF_SLOT_DATA));
      matched = ok;
    } else if (sutil_is_a_dff(source)) {
      return fail();
    } else if (is_transparent_buffer(source)) {
      out->push_back(it);
    } else if (retime && is_comb(source) && !m_has_mif_name &&
               find_valid_dffs_on_comb_inputs(source, &local, &matched)) {
      // The original input is kept in the result and the cone is only approved here; the rewriting
      // is done by retime_dff_through_comb_if_necessary.
      out->push_back(it);
    } else {
      return fail();
    }
  }
  *group = local;
  // If every bit was a constant or came through a buffer or a cone without registers, no register
  // supplied a clock. The first input stands in for it, so that tests for a null clock still see
  // the port as registered.
  if (!matched) group->m_clock = (*in)[0];
  return true;
}

bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_dffs_on_iterms(const ITERM_VEC* in, ITERM_VEC* out,
                                                            RAM_SECONDARY_SIGNALS* group) {
  return find_valid_dffs(in, out, group, false);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_dffs_on_iterms_with_retime(const ITERM_VEC* in, ITERM_VEC* out,
                                                                        RAM_SECONDARY_SIGNALS* group) {
  return find_valid_dffs(in, out, group, true);
}

// The found flag carries over from bit to bit, so the first register met in any bit defines the
// group for the whole port. A cone fed only by constants succeeds and leaves the flag alone. After
// a refusal the group and flag may be half updated; find_valid_dffs discards them.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_dffs_on_comb_inputs(CDB_SGATE_NODE* comb, RAM_SECONDARY_SIGNALS* group,
                                                                 bool* found) {
  std::set<int> path;
  return comb_cone_fed_by_dffs(comb, path, [&](CDB_SGATE_NODE* dff) {
    if (!opt_dff_can_be_used_to_infer(dff) || !check_ram_secondary_signals(dff, group, !*found)) return false;
    *found = true;
    return true;
  });
}

bool OPT_RAM_POTENTIAL_CANDIDATE::lumtab_input_fed_by_dff_comb_network(CDB_SGATE_NODE* node,
                                                                       RAM_SECONDARY_SIGNALS* group) {
  std::set<int> path;
  return comb_cone_fed_by_dffs(node, path, [&](CDB_SGATE_NODE* dff) { return find_common_dff_signals(dff, group); });
}

// New outputs are appended to outputs, and dff_outputs receives one entry per bit. On failure
// dff_outputs is emptied completely and the caller's group stays as it was.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_dffs_on_output_port(CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                                                 DB_OUTPUT_PORT_TYPE type, unsigned width,
                                                                 OTERM_VEC* outputs, OTERM_VEC* dff_outputs,
                                                                 RAM_SECONDARY_SIGNALS* group, bool& unconnected) {
  const size_t start = outputs->size();
  for (unsigned i = 0; i < width; ++i) outputs->push_back(ram->get_oterm_by_type(type, static_cast<int>(i)));
  RAM_SECONDARY_SIGNALS local;
  bool first = true;
  unsigned unloaded = 0, bypass = 0;
  CDB_SGATE_ITERM* select = nullptr;
  auto fail = [&](unsigned bit) {
    if (m_verbose)
      infer_msg_debug(" find_valid_dffs_on_output_port() failed port registered check at %d", static_cast<int>(bit));
    unconnected = false;
    dff_outputs->clear();
    if (m_verbose) infer_msg_debug("Cannot find valid registers for output port");
    return false;
  };
  for (unsigned i = 0; i < width; ++i) {
    CDB_SGATE_OTERM* out = (*outputs)[start + i];
    // Nobody reads this bit, so no register is required. The null entry keeps positions aligned:
    // with width 4 and bit 2 unloaded, the result is Q0, Q1, null, Q3.
    if (out == nullptr || !out->has_fanout()) {
      dff_outputs->push_back(nullptr);
      ++unloaded;
      continue;
    }
    // A second consumer would read the RAM output ahead of the register. Absorbing the register
    // would then delay that consumer by one cycle.
    if (!out->has_fanout_exactly(1)) return fail(i);
    CDB_SGATE_ITERM* load = out->get_fanout(0);
    CDB_SGATE_NODE* node = load->get_my_node();
    if (node == nullptr || load->is_inverted()) return fail(i);
    // A register that fails this usability test is not refused yet: the next branch also takes
    // registers and lets find_output_register_on_bypass_mux decide.
    if (sutil_is_a_dff(node) && opt_oterm_feeds_d_input(out, node) && opt_dff_can_be_used_to_infer(node) &&
        !infer_is_power_up_one(node)) {
      if (!check_ram_secondary_signals(node, &local, first)) {
        if (m_verbose)
          infer_msg_debug(" find_valid_dffs_on_output_port() failed secondary signal check at port %d",
                          static_cast<int>(type));
        return fail(i);
      }
      dff_outputs->push_back(node->get_oterm(0));
      first = false;
    } else if (sutil_is_a_mux(node) || sutil_is_a_dff(node)) {
      CDB_SGATE_OTERM* reg = find_output_register_on_bypass_mux(node, load, &local, i, type, select);
      if (reg == nullptr) return fail(i);
      dff_outputs->push_back(reg);
      ++bypass;
    } else {
      return fail(i);
    }
  }
  // Bypass must cover either all loaded bits or none. With width 8 and 2 unloaded bits, 6 bypass
  // bits pass and 5 fail, since 2 + 5 is not 8. The failure reports the width itself as its
  // position, as no single bit is to blame.
  if (bypass > 0) {
    if (unloaded + bypass != width) return fail(width);
    if (type == DB_OUT_DATAOUT)
      m_has_user_bypass_a = true;
    else if (type == DB_OUT_DATAOUT_B)
      m_has_user_bypass_b = true;
    else
      INFER_INTERNAL_ERROR("port_type == ::DB_PORT_B_DATA_OUT");
  }
  *group = local;
  // When the registers have no enable of their own, the select found on the bypass path takes that
  // role.
  if (group->m_clock_enable == nullptr && select != nullptr) group->m_clock_enable = select;
  // A port without any loaded bit still succeeds, with unconnected set and an empty group, so
  // callers must not read success as proof of a clock.
  unconnected = unloaded == width;
  if (m_verbose) infer_msg_debug("Found valid registers for output port");
  return true;
}

// Candidates are compared with port A's output group, which the call with first set defines. Null
// means no usable register, whatever the reason.
CDB_SGATE_OTERM* OPT_RAM_POTENTIAL_CANDIDATE::find_output_register(CDB_SGATE_OTERM* out, bool first) {
  if (out == nullptr || !out->has_fanout_exactly(1)) return nullptr;
  CDB_SGATE_ITERM* load = out->get_fanout(0);
  CDB_SGATE_NODE* reg = load->get_my_node();
  // The load must be the register's data input: a RAM output on a clock or an enable is no output
  // register.
  if (load->is_inverted() || !opt_dff_can_be_used_to_infer(reg) || !opt_oterm_feeds_d_input(out, reg)) return nullptr;
  if (!check_ram_secondary_signals(reg, &m_data_out_a_dff_signals, first)) return nullptr;
  return reg->get_oterm(0);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::find_valid_write_enable_register() {
  CDB_SGATE_ASYNCHRONOUS_RAM* ram = m_async_ram;
  if (ram == nullptr) return false;
  // A write control of 1 changes two rules together: the preset slot is read as the clear, and a
  // write-enable register with such a clear is accepted where it would otherwise be refused.
  const bool exchange = ram->get_write_control() == 1;
  // One port's write enable: tied to 0 (never writes), registered by a usable register, or passed
  // through a transparent buffer.
  auto write_enable = [&](DB_INPUT_PORT_TYPE type, CDB_SGATE_ITERM** orig, CDB_SGATE_ITERM** used,
                          RAM_SECONDARY_SIGNALS* group, bool clock_when_idle) {
    CDB_SGATE_ITERM* we = ram->get_iterm_by_type(type);
    *orig = we;
    if (we != nullptr && we->is_gnd()) {
      *used = we;
      // For port B an idle enable also serves as the group's clock, so the group does not look
      // unregistered. Port A passes false and keeps its clock as it was.
      if (clock_when_idle) group->m_clock = we;
      return true;
    }
    CDB_SGATE_NODE* source = rtl_get_iterm_source(we);
    if (sutil_is_a_dff(source)) {
      RAM_SECONDARY_SIGNALS found;
      if (we->is_inverted() || !opt_dff_can_be_used_to_infer(source) ||
          !check_write_enable_secondary_signals(source, &found, exchange) || (found.m_clear != nullptr && !exchange))
        return false;
      *group = found;
      *used = source->get_ordered_input_term(DFF_SLOT_DATA);
      return true;
    }
    if (is_transparent_buffer(source)) {
      *used = we;
      return true;
    }
    return false;
  };
  const bool a = write_enable(DB_IN_WE_A, &m_orig_write_enable_a_iterm, &m_write_enable_a_iterm,
                              &m_write_enable_a_dff_signals, false);
  if (!m_is_true_dual_port) return a;
  // Port B is examined before the two answers are combined, so its members are filled in even when
  // port A has failed.
  const bool b = write_enable(DB_IN_WE_B, &m_orig_write_enable_b_iterm, &m_write_enable_b_iterm,
                              &m_write_enable_b_dff_signals, true);
  return a && b;
}

// Registers are moved from the inputs of a cone to its output: AND(q1, q2) becomes AND(d1, d2),
// and registering that result gives the old value in the same cycle. The original gates and
// registers stay, since other loads may need them. The cone must already have passed the walk
// above, because an input from anything but a constant, a register or a gate is an internal error.
CDB_SGATE_NODE* OPT_RAM_POTENTIAL_CANDIDATE::retime_dff_through_comb(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* comb,
                                                                     CDB_SGATE_NODE** first_dff) {
  // A copy of the cone with the registers' data inputs in place of the registers. A gate shared by
  // several paths is copied once, and the walk keeps its own stack.
  std::map<int, CDB_SGATE_COMB*> copies;
  auto copy_of = [&](CDB_SGATE_NODE* original) {
    auto* gate = new CDB_SGATE_COMB(nullptr, static_cast<CDB_SGATE_COMB*>(original)->get_comb_type(), true);
    netlist->add_node(gate, true);
    sutil_create_synthesized_name(gate, original, "comb");
    // The copy is recorded before its inputs are visited, so a second path to the same gate finds
    // it and connects to it.
    copies[original->get_id()] = gate;
    return gate;
  };
  struct FRAME {
    CDB_SGATE_NODE* original;
    CDB_SGATE_COMB* copy;
    int next;
  };
  CDB_SGATE_COMB* top = copy_of(comb);
  std::vector<FRAME> stack = {{comb, top, 0}};
  while (!stack.empty()) {
    FRAME& f = stack.back();
    if (f.next == f.original->get_iterm_count()) {
      stack.pop_back();
      continue;
    }
    CDB_SGATE_ITERM* in = f.original->get_iterm(f.next++);
    CDB_SGATE_COMB* gate = f.copy;
    if (in->is_vcc_or_gnd()) {
      CDB_SGATE_ITERM* copy = rtl_insert_comb_fanin(gate, nullptr);
      if (in->is_gnd())
        copy->set_gnd();
      else
        copy->set_vcc();
      continue;
    }
    CDB_SGATE_NODE* source = rtl_get_iterm_source(in);
    if (source == nullptr) INFER_INTERNAL_ERROR("source_node != NULL");
    if (sutil_is_a_dff(source)) {
      const CDB_SGATE_ITERM* d = source->get_ordered_input_term(DFF_SLOT_DATA);
      CDB_SGATE_ITERM* copy = rtl_insert_comb_fanin(gate, nullptr);
      sutil_copy_fanin(d, copy);
      // The inversions on both sides of the removed register are merged. Two of them cancel: an
      // inverted D read through an inverted input gives a plain connection, while exactly one
      // inversion is kept.
      copy->set_inverted((d != nullptr && d->is_inverted()) != in->is_inverted());
      // The first register met is reported so that the replacement register can borrow its name.
      if (first_dff != nullptr && *first_dff == nullptr) *first_dff = source;
    } else if (is_comb(source)) {
      auto known = copies.find(source->get_id());
      CDB_SGATE_COMB* inner = known != copies.end() ? known->second : copy_of(source);
      rtl_insert_comb_fanin(gate, inner->get_oterm(0), in->is_inverted());
      // Only a fresh copy is pushed; a known one has its inputs filled already or is still on the
      // stack.
      if (known == copies.end()) stack.push_back({source, inner, 0});
    } else {
      INFER_INTERNAL_ERROR("expected comb node or DFF");
    }
  }
  return top;
}

// An input not driven by a gate is left alone, since registers directly in front of it are handled
// by substituting their D inputs.
void OPT_RAM_POTENTIAL_CANDIDATE::retime_dff_through_comb_if_necessary(CDB_SGATE_NETLIST* netlist,
                                                                       CDB_SGATE_ITERM* in) {
  CDB_SGATE_NODE* source = rtl_get_iterm_source(in);
  if (!is_comb(source)) return;
  CDB_SGATE_NODE* gate = retime_dff_through_comb(netlist, source, nullptr);
  // The polarity is saved before the disconnect and restored after the new connection, so the
  // rewiring cannot change it.
  const bool inverted = in->is_inverted();
  in->disconnect();
  gate->get_oterm(0)->insert_fanout(in);
  in->set_inverted(inverted);
}

// All registers around the cone are replaced, for this one input, by a single new register behind
// the copied cone. That is valid only if they share clock, enable and clear, so the group must
// come from a successful lumtab_input_fed_by_dff_comb_network.
void OPT_RAM_POTENTIAL_CANDIDATE::retime_lumtab_input(CDB_SGATE_ITERM* in, CDB_SGATE_NODE* comb,
                                                      RAM_SECONDARY_SIGNALS* group, CDB_SGATE_NETLIST* netlist) {
  CDB_SGATE_NODE* name_dff = nullptr;
  CDB_SGATE_NODE* gate = retime_dff_through_comb(netlist, comb, &name_dff);
  // A cone fed by constants alone has no register to move, so it must not get this far.
  if (name_dff == nullptr) INFER_INTERNAL_ERROR("name_dff != NULL");
  auto* dff = new CDB_SGATE_DFF(nullptr, true);
  netlist->add_node(dff, true);
  if (name_dff->get_instance_name() != nullptr) sutil_create_real_or_temp_name(dff, name_dff, "dff");
  CDB_SGATE_ITERM* d = dff->create_input_term(DB_IN_DATAIN, 0);
  dff->set_ordered_input_term(DFF_SLOT_DATA, d);
  gate->get_oterm(0)->insert_fanout(d);
  // The inversion moves from the register's output side to its D input, and the final clear_invert
  // removes it from the old place; keeping both would cancel it.
  d->set_inverted(in->is_inverted());
  create_default_dff_secondary_iterms(dff, group->m_clock);
  // Enable and clear replace the idle defaults set just before, so this must follow
  // create_default_dff_secondary_iterms.
  if (group->m_clock_enable != nullptr)
    sutil_copy_fanin(group->m_clock_enable, dff->get_ordered_input_term(DFF_SLOT_ENABLE));
  if (group->m_clear != nullptr) sutil_copy_fanin(group->m_clear, dff->get_ordered_input_term(DFF_SLOT_CLEAR));
  in->disconnect();
  dff->get_oterm(0)->insert_fanout(in);
  in->clear_invert();
}

// The idle values leave a register that loads on each clock and is not cleared or preset. A caller
// needing an enable or a clear overwrites those slots afterwards.
void OPT_RAM_POTENTIAL_CANDIDATE::create_default_dff_secondary_iterms(CDB_SGATE_NODE* dff,
                                                                      const CDB_SGATE_ITERM* clock) {
  // Slot, port type and idle value (1 tied to 1, 0 tied to 0, -1 the clock), in creation order.
  static const struct {
    int slot;
    DB_INPUT_PORT_TYPE type;
    int value;
  } terms[] = {{1, DB_IN_CLK, -1},        {4, DB_IN_ENA, 1},  {2, DB_IN_ACLR, 0},
               {3, DB_IN_APRESET, 0},     {6, DB_IN_SCLR, 0}, {5, DB_IN_SYNC_CTRL_GATE, 1},
               {8, DB_IN_RESERVED_33, 0}, {7, DB_IN_SSET, 0}};
  for (const auto& t : terms) {
    CDB_SGATE_ITERM* it = dff->create_input_term(t.type, 0);
    dff->set_ordered_input_term(t.slot, it);
    if (t.value < 0)
      sutil_copy_fanin(clock, it);
    else if (t.value == 1)
      it->set_vcc();
    else
      it->set_gnd();
  }
}

// True selects the read-address registers and false the output registers. Nothing is changed here;
// the choice is carried out by use_read_address_dffs or use_data_out_dffs.
bool OPT_RAM_POTENTIAL_CANDIDATE::should_use_read_address_registers(RTL_FAMILY_INFO* family) {
  const bool dont_fixup = cfg_is_on("rtl_dont_fixup_raddr_reg_and_data_out_reg_selection", false);
  const bool old_no_rw = cfg_is_on("old_no_rw_check_interpretation", false);
  const RAM_SECONDARY_SIGNALS& w = m_write_enable_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& ra = m_read_address_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& dout = m_data_out_a_dff_signals;
  // The simple cases come first: if only one kind of register was found, there is nothing to
  // weigh.
  if (ra.m_clock == nullptr) return false;
  if (dont_fixup) return true;
  if (dout.m_clock == nullptr) return true;
  // A choice counts as dual when its registers differ from the write side in clock or enable,
  // because the memory then needs separate read and write clocking.
  const bool ra_dual = !rtl_iterms_have_same_source(ra.m_clock, w.m_clock) ||
                       !rtl_iterms_have_same_source(ra.m_clock_enable, w.m_clock_enable);
  // Output registers are forgiven a different enable if the device can use a read enable. With
  // equal clocks and different enables, do_dual can thus be false where ra_dual is true.
  const bool do_dual =
      !rtl_iterms_have_same_source(dout.m_clock, w.m_clock) ||
      (!rtl_iterms_have_same_source(dout.m_clock_enable, w.m_clock_enable) && !can_use_read_enable(family));
  const bool no_rw_check = m_sync_ram != nullptr && m_sync_ram->is_no_rw_check() && !old_no_rw;
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw = m_read_during_write_behavior;
  auto same_clock_rule = [&] {
    switch (rdw) {
      // With registered read addresses the array is read after the clock edge and shows the word
      // just written, so old data calls for output registers.
      case CDB_RAM_RDW_OLD_DATA:
        return false;
      case CDB_RAM_RDW_DELAYED_NEW_DATA:
        return can_be_single_port_when_both_ra_do_reg(family) || family->read_address_register_flag();
      default:
        return true;
    }
  };
  const bool quick =
      rdw == CDB_RAM_RDW_DONT_CARE || (ra_dual && do_dual) || (!ra_dual && !do_dual && same_clock_rule());
  // A clear on the read-address registers has to be emulated, so it counts against them when the
  // output registers have none. With a don't-care behaviour the output registers then win at once;
  // otherwise the final test decides.
  if (ra.m_clear == nullptr || dout.m_clear != nullptr) {
    if (quick) return true;
  } else if (rdw == CDB_RAM_RDW_DONT_CARE) {
    return false;
  }
  // What remains in favour of the read-address registers is that they avoid a dual clock the
  // output registers would cause. For example, they share the write clock and enable while the
  // output registers run on another clock.
  return !no_rw_check && !ra_dual && do_dual;
}

bool OPT_RAM_POTENTIAL_CANDIDATE::can_use_read_enable(RTL_FAMILY_INFO* family) const {
  // This setting is read once, on the first call, and kept for the life of the process.
  static const bool s_allow_rom_read_enable = cfg_is_on("infer_allow_rom_read_enable", true);
  if (!family->can_use_read_enable() || (!s_allow_rom_read_enable && m_is_rom)) return false;
  if (is_mixed_width() || has_byte_enable() || is_mixed_width_tdp()) return false;
  const bool tdp = is_intact_true_dual_port();
  const RAM_SECONDARY_SIGNALS *read_a = nullptr, *read_b = nullptr;
  // The signals are looked up as in has_exclusive_same_port_read_write_cycles. Once read-address
  // registers are chosen, no read enable is possible.
  if (!m_read_registers_chosen) {
    read_a = &m_data_out_a_dff_signals;
    read_b = &m_data_out_b_dff_signals;
  } else if (m_use_data_out_dffs_as_read_address_dffs) {
    read_a = &m_read_address_a_dff_signals;
    read_b = &m_read_address_b_dff_signals;
  } else {
    return false;
  }
  if (read_a->m_clear != nullptr || (tdp && read_b->m_clear != nullptr)) return false;
  // At least one port must have an enable worth using: port A, or port B in a true dual-port
  // memory.
  if (read_a->m_clock_enable == nullptr && !(tdp && read_b->m_clock_enable != nullptr)) return false;
  if (!write_clock_matches_read(PORT_A)) return false;
  return !tdp || write_clock_matches_read(PORT_B);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::do_dout_dffs_have_legal_sec_signals(RTL_FAMILY_INFO* family) const {
  const bool disallow = cfg_is_on("rtl_disallow_data_output_clock_enable", false);
  const bool disallow_tdp = cfg_is_on("infer_disallow_data_output_clock_enable_tdp", false);
  if (!disallow && !is_intact_true_dual_port()) return true;
  const bool clock_enable =
      m_data_out_a_dff_signals.m_clock_enable != nullptr || m_data_out_b_dff_signals.m_clock_enable != nullptr;
  // This setting is tested first, so it refuses any output enable, even one that a read enable
  // could carry.
  if (disallow_tdp) return !clock_enable;
  return !clock_enable || can_use_read_enable(family);
}

// The comparison is that of do_dual in should_use_read_address_registers, except that absent
// output registers answer false: with nothing to select, no second clock can arise.
bool OPT_RAM_POTENTIAL_CANDIDATE::can_dout_selection_cause_dual_clock(RTL_FAMILY_INFO* family) const {
  const RAM_SECONDARY_SIGNALS& dout = m_data_out_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& w = m_write_enable_a_dff_signals;
  if (dout.m_clock == nullptr) return false;
  if (!rtl_iterms_have_same_source(dout.m_clock, w.m_clock)) return true;
  if (rtl_iterms_have_same_source(dout.m_clock_enable, w.m_clock_enable)) return false;
  return !can_use_read_enable(family);
}

void OPT_RAM_POTENTIAL_CANDIDATE::use_read_address_dffs() {
  if (m_read_address_a_dff_signals.m_clock == nullptr) INFER_INTERNAL_ERROR("port_a_has_rd_addr_dffs()");
  if (m_verbose) infer_msg_debug("Using read address DFF for sync read");
  if (m_read_address_a_dff_signals.m_clear != nullptr) m_emulate_read_address_clear = true;
  auto acts = [](const RAM_SECONDARY_SIGNALS& g) { return g.m_clear != nullptr || g.m_clock_enable != nullptr; };
  // Output registers survive as a further stage behind the memory only if they are plain. A clear
  // or an enable on a port in use, or an old-data behaviour, releases those of both ports.
  if (acts(m_data_out_a_dff_signals) || (is_intact_true_dual_port() && acts(m_data_out_b_dff_signals)) ||
      (m_data_out_a_dff_signals.m_clock != nullptr && m_read_during_write_behavior == CDB_RAM_RDW_OLD_DATA))
    dont_use_data_out_dffs();
  m_read_registers_chosen = true;
}

void OPT_RAM_POTENTIAL_CANDIDATE::use_data_out_dffs() {
  const bool tdp = is_intact_true_dual_port();
  if (m_data_out_a_dff_signals.m_clock == nullptr && !(tdp && has_one_reg_read_dout_and_two_write_ports()))
    INFER_INTERNAL_ERROR(
        "m_data_out_a_dff_signals.is_clock_connected() || ( is_intact_true_dual_port() && "
        "has_one_reg_read_dout_and_two_write_ports() )");
  if (m_verbose) infer_msg_debug("Using data out DFF for sync read");
  // The read-address group must be emptied first, because take_over fills the same members with
  // the output registers' signals.
  dont_use_read_addr_dffs();
  // The clear is noted now, before take_over moves it out of the output group.
  if (m_data_out_a_dff_signals.m_clear != nullptr) m_emulate_data_out_clear = true;
  m_use_data_out_dffs_as_read_address_dffs = true;
  adjust_read_during_write_behavior();
  // The output registers are re-expressed as registers on the read address. Their signals become
  // the read-address group, the plain address bits become register D inputs, and the register
  // outputs become the memory's outputs. The output group is left empty, so no further output
  // stage remains.
  auto take_over = [](RAM_SECONDARY_SIGNALS& dout, RAM_SECONDARY_SIGNALS& read_address, ITERM_VEC& unregistered,
                      ITERM_VEC& registered, OTERM_VEC& dff_q, OTERM_VEC& outputs) {
    read_address = dout;
    dout = RAM_SECONDARY_SIGNALS{};
    registered = unregistered;
    unregistered.clear();
    outputs = dff_q;
    dff_q.clear();
  };
  take_over(m_data_out_a_dff_signals, m_read_address_a_dff_signals, m_read_address_a_iterm_vec,
            m_read_address_a_dff_d_iterm_vec, m_data_out_a_dff_q_oterm_vec, m_data_out_a_oterm_vec);
  if (tdp)
    take_over(m_data_out_b_dff_signals, m_read_address_b_dff_signals, m_read_address_b_iterm_vec,
              m_read_address_b_dff_d_iterm_vec, m_data_out_b_dff_q_oterm_vec, m_data_out_b_oterm_vec);
  // A stall stems from the enable of the read-address registers, which have just been given up.
  m_address_stall_iterm = nullptr;
  m_read_registers_chosen = true;
}

// Only the registered view is dropped; the plain address vectors stay, and use_data_out_dffs needs
// them afterwards.
void OPT_RAM_POTENTIAL_CANDIDATE::dont_use_read_addr_dffs() {
  m_read_address_a_dff_signals = RAM_SECONDARY_SIGNALS{};
  m_read_address_b_dff_signals = RAM_SECONDARY_SIGNALS{};
  m_read_address_a_dff_d_iterm_vec.clear();
  m_read_address_b_dff_d_iterm_vec.clear();
}

// The memory's own output vectors are kept, so its outputs stay known without the registers.
void OPT_RAM_POTENTIAL_CANDIDATE::dont_use_data_out_dffs() {
  m_data_out_a_dffs_valid = m_data_out_b_dffs_valid = false;
  m_data_out_a_dff_signals = RAM_SECONDARY_SIGNALS{};
  m_data_out_b_dff_signals = RAM_SECONDARY_SIGNALS{};
  m_data_out_a_dff_q_oterm_vec.clear();
  m_data_out_b_dff_q_oterm_vec.clear();
}

// The enable is moved, not copied, so later comparisons of the read-address group see no enable. A
// second call would find it null and overwrite the stall with null. True dual-port memories are
// skipped unless they were split.
void OPT_RAM_POTENTIAL_CANDIDATE::set_address_stall() {
  if (m_is_true_dual_port && !m_is_split_tdp_port) return;
  m_address_stall_iterm = m_read_address_a_dff_signals.m_clock_enable;
  m_read_address_a_dff_signals.m_clock_enable = nullptr;
}
