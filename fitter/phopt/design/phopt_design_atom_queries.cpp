// Member queries of the design model about atoms: terminals and connectivity, LUT modes and
// functions, dont-touch and movability, and names. They only read.
#include <set>

#include "amm_atom_mod_manager.h"
#include "amm_atom_mod_utility.h"
#include "cga_interface.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "cdb_lut_polarity.h"
#include "dev_device.h"
#include "fmain_placer_facade.h"
#include "khd_root.h"
#include "phopt_assert.h"
#include "a2c_interface.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_labmgr_interface.h"
#include "phopt_tdb_api.h"
#include "tdb_types.h"

namespace {
// Refusal flag bits of duplication that do not make an output dont-touch.
constexpr unsigned long long DUP_FLAGS_DROPPED = (1ull << 25) | (1ull << 26) | (1ull << 27) | (1ull << 28);
// Refusal bits above this one still refuse the duplication, but the reported reason stays the
// general one.
constexpr int LAST_FLAG_WITH_TEXT = 38;

// Null is accepted so that the result of a port lookup can be passed in directly, whether or not
// the atom has that port.
bool is_connected_data_port(const CDB_ATOM_ITERM* t) { return t && t->is_connected(); }
}  // namespace

// ---------------------------------------------------------------- terminals and connectivity

int PHOPT_DESIGN::num_connected_data_ports(const CDB_ATOM_NODE* atom) const {
  // The scan covers the data ports that a LUT of this family can have, m_max_lut_inputs of them;
  // carry and other inputs are not counted.
  int n = 0;
  for (int i = 0; i < m_max_lut_inputs; ++i)
    if (is_connected_data_port(atom->get_input_term_by_type(cdb_lut_data_port(i)))) ++n;
  return n;
}

bool PHOPT_DESIGN::has_connected_data_port(const CDB_ATOM_NODE* atom) const {
  for (int i = 0; i < m_max_lut_inputs; ++i)
    if (is_connected_data_port(atom->get_input_term_by_type(cdb_lut_data_port(i)))) return true;
  return false;
}

// DB_MAX_INPUT_PORT_TYPE is the answer for no usage as well as for several, so callers must test
// for it before using the result as a port.
DB_INPUT_PORT_TYPE PHOPT_DESIGN::get_iterm_single_usage(const CDB_ATOM_ITERM* iterm) {
  const std::vector<DB_INPUT_PORT_TYPE>& usages = iterm->get_usages();
  return usages.size() == 1 ? usages.front() : DB_MAX_INPUT_PORT_TYPE;
}

// Finds the terminal of node that plays the part old plays on its own atom. The same port type and
// index is tried first; a register may instead match by what the terminal is used as, since its
// port can differ while the usage agrees. Other atoms get null when the direct match fails.
CDB_ATOM_ITERM* PHOPT_DESIGN::get_equiv_iterm(CDB_ATOM_NODE* node, CDB_ATOM_ITERM* old) const {
  if (CDB_ATOM_ITERM* same = node->get_input_term_by_type(old->get_port_type(), old->get_port_index())) return same;
  if (!node->is_ff()) return nullptr;
  const DB_INPUT_PORT_TYPE usage_type = get_iterm_single_usage(old);
  // The fallback needs exactly one usage; with none or several there is no single port to look up.
  PHOPT_ASSERT(usage_type != DB_MAX_INPUT_PORT_TYPE);
  CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(usage_type);
  const CDB_ATOM_ITERM* old_iterm = old;
  // A missing counterpart is acceptable only when the old terminal is unconnected, because
  // otherwise a connection would have nowhere to go.
  PHOPT_ASSERT(iterm || !::cdb_is_connected(old_iterm));
  return iterm;
}

// Uses the same lookup as get_equiv_iterm but returns null even when old is connected, so the
// caller has to handle a missing counterpart.
CDB_ATOM_ITERM* PHOPT_DESIGN::find_equiv_iterm(CDB_ATOM_NODE* node, CDB_ATOM_ITERM* old) const {
  if (CDB_ATOM_ITERM* same = node->get_input_term_by_type(old->get_port_type(), old->get_port_index())) return same;
  if (!node->is_ff()) return nullptr;
  const DB_INPUT_PORT_TYPE usage_type = get_iterm_single_usage(old);
  PHOPT_ASSERT(usage_type != DB_MAX_INPUT_PORT_TYPE);
  return node->get_input_term_by_type(usage_type);
}

// Crosses from an output of a hierarchical atom to the equivalent input terminal and returns that
// terminal's local source. The result is null when there is no equivalent or it has no source.
// Ordinary atoms break the precondition.
CDB_ATOM_OTERM* PHOPT_DESIGN::get_leftside_driver(CDB_ATOM_OTERM* oterm) const {
  PHOPT_ASSERT(cdb_is_hierarchical(oterm->get_my_node()));
  CDB_ATOM_ITERM* equiv = cdb_hier_get_equivalent_iterm(oterm);
  return equiv ? equiv->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
}

void PHOPT_DESIGN::get_rightside_loads(CDB_ATOM_ITERM* iterm, std::vector<CDB_ATOM_ITERM*>& loads) const {
  PHOPT_ASSERT(cdb_is_hierarchical(iterm->get_my_node()));
  // Each boundary terminal is crossed once; an explicit stack keeps the traversal order of the
  // recursive walk without its depth limit.
  std::set<const CDB_ATOM_ITERM*> visited;
  // Each entry holds an output terminal and the position of its next unvisited load, so a walk
  // resumes where it stopped after a nested boundary has been exhausted.
  std::vector<std::pair<const CDB_ATOM_OTERM*, size_t>> stack;
  auto enter = [&](const CDB_ATOM_ITERM* t) {
    if (!visited.insert(t).second) return;
    if (const CDB_ATOM_OTERM* equiv = cdb_hier_get_equivalent_oterm(t)) stack.emplace_back(equiv, 0);
  };
  enter(iterm);
  while (!stack.empty()) {
    // These names refer into the top entry, and enter may grow the vector and invalidate them. The
    // position is therefore advanced before enter is called, and neither name is used after it in
    // the same pass.
    auto& [oterm, pos] = stack.back();
    const std::vector<CDB_ATOM_ITERM*>& fanout = oterm->get_raw_fanout();
    if (pos >= fanout.size()) {
      stack.pop_back();
      continue;
    }
    // Loads come out depth first: with fanout A, boundary H, B, and H leading to C and D, the
    // order is A, C, D, B. They are appended to whatever the caller's vector already holds.
    CDB_ATOM_ITERM* load = fanout[pos++];
    if (cdb_is_hierarchical(load->get_my_node()))
      enter(load);
    else
      loads.push_back(load);
  }
}

// Appends the direct fanout unchanged: hierarchical atoms stay in the list as loads and are not
// crossed, unlike in get_rightside_loads.
void PHOPT_DESIGN::get_local_loads(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& loads) {
  for (CDB_ATOM_ITERM* load : oterm->get_raw_fanout()) loads.push_back(load);
}

// Null means either that no output has local fanout or that more than one does; callers cannot
// tell the two apart.
CDB_ATOM_OTERM* PHOPT_DESIGN::single_oterm(const CDB_ATOM_NODE* atom) {
  CDB_ATOM_OTERM* found = nullptr;
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    if (!o->has_fanout(CDB_TRAVERSE::LOCAL)) continue;
    if (found) return nullptr;
    found = o;
  }
  return found;
}

// An atom with no local fanout at all still returns its combinational output, which may be null if
// the atom has none. With fanout on one output, that output must be the combinational one; an atom
// driving only through its register output gives null.
CDB_ATOM_OTERM* PHOPT_DESIGN::single_comb_out(const CDB_ATOM_NODE* atom) {
  int with_fanout = 0;
  for (CDB_ATOM_OTERM* o : atom->oterms())
    if (o->has_fanout(CDB_TRAVERSE::LOCAL)) ++with_fanout;
  CDB_ATOM_OTERM* comb = atom->get_output_term_by_type(DB_COMB_OUT);
  if (with_fanout == 0) return comb;
  if (with_fanout == 1 && comb && comb->has_fanout(CDB_TRAVERSE::LOCAL)) return comb;
  return nullptr;
}

bool PHOPT_DESIGN::oterm_depends_on_iterm(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm,
                                          const CDB_ATOM_ITERM* iterm) {
  // A terminal without usages is reported as independent before the atom is asked.
  if (iterm->get_usages().empty()) return false;
  return atom->oterm_depends_on_iterm(oterm, iterm);
}

bool PHOPT_DESIGN::is_iterm_invertable(const CDB_ATOM_ITERM* iterm) {
  return iterm->get_my_node()->is_port_invertible(iterm->get_any_usage_as());
}

bool PHOPT_DESIGN::is_duplicable_oterm(const CDB_ATOM_OTERM* oterm) {
  return oterm->get_port_type() == DB_COMB_OUT || oterm->get_port_type() == DB_REGOUT;
}

// Signal types 0 and 3 both count as not global; every other type is global.
bool PHOPT_DESIGN::is_global_signal(const CDB_ATOM_ITERM* iterm) {
  const int type = iterm->get_global_signal_type();
  return type != 0 && type != 3;
}

// Delivers the clock source first and the clock-enable source second. The pair is cleared at the
// start, so a false return leaves both null. True promises a clock only: the second entry is null
// when the enable is absent or has no source.
bool PHOPT_DESIGN::get_clken(const CDB_ATOM_NODE* atom, std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>& out) {
  out = {nullptr, nullptr};
  if (!atom->is_ff()) return false;
  const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLOCK);
  if (!clk || !clk->get_source()) return false;
  out.first = clk->get_source();
  if (const CDB_ATOM_ITERM* ena = atom->get_input_term_by_type(DB_ENA)) out.second = ena->get_source();
  return true;
}

// Looks for a two-atom loop in which a register feeds this LUT and the LUT feeds that same
// register. Any input of the register closes the loop, not just its data input.
bool PHOPT_DESIGN::is_qfbk_lut(const CDB_ATOM_NODE* lut) {
  for (const CDB_ATOM_ITERM* in : lut->iterms()) {
    const CDB_ATOM_OTERM* src = in->get_source();
    if (!src || !src->get_my_node()->is_ff()) continue;
    for (const CDB_ATOM_ITERM* ff_in : src->get_my_node()->iterms())
      if (ff_in->get_source() && ff_in->get_source()->get_my_node() == lut) return true;
  }
  return false;
}

// ---------------------------------------------------------------- modes and LUT functions

bool PHOPT_DESIGN::is_in_extended_mode(const CDB_ATOM_NODE* atom) {
  return atom->is_lcell_comb() && atom->test_bit(CDB_ATOM_BITS_EXTENDED_LUT);
}

// Decides by carry, sum and share terminals that are actually in use: outputs need local fanout
// and inputs need a connection. An unused carry terminal does not make the LUT arithmetic.
bool PHOPT_DESIGN::is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) {
  if (!atom->is_lcell_comb()) return false;
  for (const CDB_ATOM_OTERM* o : atom->oterms()) {
    const int usage = o->get_any_usage_as();
    if ((usage == DB_SUM_OUT || usage == DB_SHARE_OUT || usage == DB_COUT) && o->has_fanout(CDB_TRAVERSE::LOCAL))
      return true;
  }
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    const int usage = i->get_any_usage_as();
    if (i->is_connected() && (usage == DB_CIN || usage == DB_SHARE_IN)) return true;
  }
  return false;
}

// The port is written only on a true return, and a null port pointer is allowed when just the
// answer matters.
bool PHOPT_DESIGN::is_single_input_comb(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE* port) {
  if (!atom->is_lcell_comb()) return false;
  const CDB_ATOM_ITERM* only = nullptr;
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    if (!i->is_connected()) continue;
    if (only) return false;
    only = i;
  }
  // The lone connected input must be a data port, so a LUT fed only through carry-in is rejected.
  if (!only || !cdb_is_lut_data_port(only->get_any_usage_as())) return false;
  if (port) *port = only->get_any_usage_as();
  return true;
}

namespace {
// The output of a single-input LUT with its input k high (*high) and low (*low). Row 2^k and row 0
// differ only in input k; which of them is "k high" is the host's polarity of the family.
bool single_input_values(const CDB_ATOM_NODE* atom, bool* high, bool* low) {
  DB_INPUT_PORT_TYPE port = DB_MAX_INPUT_PORT_TYPE;
  if (!PHOPT_DESIGN::is_single_input_comb(atom, &port)) return false;
  const int k = port - DB_DATAA;
  const unsigned long long mask = atom->get_lutmask_value();
  // For k = 2 this reads mask bit 4, because 1 << 2 is 4. If bit 4 is set and bit 0 clear,
  // active-high polarity gives high = true and low = false, a buffer. The opposite polarity turns
  // the same mask into an inverter.
  const bool bit_k = (mask >> (1u << k)) & 1u;
  const bool bit_0 = mask & 1u;
  const bool active_high = cdb_lut_input_polarity(atom, port) == 1;
  *high = active_high ? bit_k : bit_0;
  *low = active_high ? bit_0 : bit_k;
  return true;
}
}  // namespace

// A constant function fails this test as well as the one in is_buffer, since both require the two
// output values to differ.
bool PHOPT_DESIGN::is_inverter(const CDB_ATOM_NODE* atom) {
  bool high = false, low = false;
  return single_input_values(atom, &high, &low) && !high && low;
}

bool PHOPT_DESIGN::is_buffer(const CDB_ATOM_NODE* atom) {
  bool high = false, low = false;
  if (!single_input_values(atom, &high, &low)) return false;
  // In arithmetic or extended mode a LUT is not reported as a buffer, even when its mask passes
  // the input through.
  if (is_in_arithmetic_mode(atom) || is_in_extended_mode(atom)) return false;
  return high && !low;
}

// Requires no connected input and a mask of all 64 bits equal; a mask with only its lower bits set
// is not recognized. The value is written to ones only on a true return.
bool PHOPT_DESIGN::is_constant(const CDB_ATOM_NODE* atom, bool* ones) {
  if (!atom->is_lcell_comb()) return false;
  for (const CDB_ATOM_ITERM* i : atom->iterms())
    if (i->is_connected()) return false;
  const unsigned long long mask = atom->get_lutmask_value();
  if (mask != 0 && mask != ~0ull) return false;
  if (ones) *ones = mask != 0;
  return true;
}

bool PHOPT_DESIGN::is_gnd_lcell(const CDB_ATOM_NODE* atom) { return AMM_ATOM_MOD_UTILITY::is_ground_cell(atom); }

bool PHOPT_DESIGN::lut_is_slm(const CDB_ATOM_NODE* atom) const { return m_lab_mgr && m_lab_mgr->lut_is_slm(atom); }

// Without a placement facade or LAB manager there is no SLM.
bool PHOPT_DESIGN::is_slm_present(CDB_ATOM_NETLIST* netlist) {
  // The manager is taken from the current facade here, not from m_lab_mgr.
  FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
  PHOPT_LABMGR_INTERFACE* lab_mgr = facade ? facade->get_lab_manager() : nullptr;
  if (!lab_mgr || !netlist) return false;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::LOCAL))
    if (atom->is_lcell_comb() && lab_mgr->lut_is_slm(atom)) return true;
  return false;
}

bool PHOPT_DESIGN::is_bypass_reg(const CDB_ATOM_NODE* atom) {
  bool bypass = false;
  // The lookup must succeed and the stored value must be true; a register without this data is not
  // a bypass register.
  return atom->is_ff() && cga_current_interface()->get_bool_data(atom, CGA_BOOL_BYPASS_REGISTER, &bypass) && bypass;
}

// Two sources count: the register's physical implementation, and the set gathered from the LABs at
// construction under the post-quench strategy.
bool PHOPT_DESIGN::is_tarv_reg(CDB_ATOM_NODE* atom) const {
  return atom->is_ff() && (atom->get_phys_impl() == DEV_PHYS_IMPL_TARV_FF || m_rfpar_tarv_flops.count(atom));
}

// Accepts registers only. A result of 0 can mean that no width is stored, so it does not
// distinguish that case from a stored 0.
int PHOPT_DESIGN::get_pulse_width(const CDB_ATOM_NODE* ff) {
  PHOPT_ASSERT(ff->is_ff());
  int value = 0;
  return cga_current_interface()->get_enum_data(ff, CGA_ENUM_PULSE_WIDTH, &value) ? value : 0;
}

// ---------------------------------------------------------------- dont-touch and movability

bool PHOPT_DESIGN::oterm_refused(CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op, const unsigned long long* ignore,
                                 const char** reason) const {
  unsigned long long flags = 0;
  if (FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation(oterm, op, &flags)) return false;
  // Operations other than duplication accept the refusal as it stands: the flags are not examined,
  // and ignore has no effect on them.
  if (op != AMM_OP_DUPLICATE) {
    if (reason) *reason = RDB_DUP_DT_REASON_OTERM;
    return true;
  }
  flags &= ~DUP_FLAGS_DROPPED;
  if (ignore) flags &= ~*ignore;
  // Duplication is refused only by flags that survive both masks. Bit 26 alone is dropped and the
  // output stays usable, while bits 3 and 26 together leave bit 3 and refuse it.
  if (!flags) return false;
  if (reason) {
    *reason = RDB_DUP_DT_REASON_OTERM;
    // The lowest remaining bit that has a text supplies the reason; if none has one, the general
    // output reason set above stays.
    for (int bit = 0; bit <= LAST_FLAG_WITH_TEXT; ++bit) {
      if (!((flags >> bit) & 1u)) continue;
      if (const char* text = amm_get_flag_user_str(bit)) {
        *reason = text;
        break;
      }
    }
  }
  return true;
}

// Unlike oterm_refused, which leaves the reason untouched when nothing is refused, this sets it to
// null, so the caller can read it after either answer.
bool PHOPT_DESIGN::is_oterm_dont_touch(CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op, const unsigned long long* ignore,
                                       const char** reason) const {
  const char* r = nullptr;
  const bool refused = oterm_refused(oterm, op, ignore, &r);
  if (reason) *reason = refused ? r : nullptr;
  return refused;
}

// Runs the tests in order, outputs, SLM, timing, movability and then retiming in a
// partial-reconfiguration partition, and stops at the first refusal, whose reason is reported. The
// ignore mask affects only the output tests, and there only for duplication.
bool PHOPT_DESIGN::is_atom_dont_touch(CDB_ATOM_NODE* atom, e_AMM_ATOM_MOD_OPS op, bool check_slm, bool check_a2c,
                                      bool check_tarv, const unsigned long long* ignore, const char** reason) const {
  // The node reason is the starting value because the SLM and partition tests set none of their
  // own; oterm_refused overwrites it only when it refuses.
  const char* r = RDB_DUP_DT_REASON_NODE;
  bool answer = false;
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    if (oterm_refused(o, op, ignore, &r)) {
      answer = true;
      break;
    }
  }
  if (!answer && check_slm && lut_is_slm(atom)) answer = true;
  if (!answer && m_tdb_api && m_tdb_api->get_timing_dont_touch_reason(atom) != PHOPT_TDB_API::TDT_NONE) {
    answer = true;
    r = RDB_DUP_DT_REASON_TIMING;
  }
  if (!answer && !ok_move(atom, check_a2c, check_tarv)) {
    answer = true;
    r = RDB_DUP_DT_REASON_LOCKED;
  }
  // Only retiming is limited by partition membership, and only while the setting read at
  // construction is on.
  if (!answer && op == AMM_OP_RETIME && m_disable_retime_in_pr) {
    answer = is_atom_in_pr_partition(atom);
    if (!answer) r = nullptr;
  }
  if (!answer) r = nullptr;
  if (reason) *reason = r;
  return answer;
}

// Partition-created LUTs, locked atoms and bypass registers may not move whatever the arguments
// are. The A2C and routing-register tests apply only when the caller asks for them.
bool PHOPT_DESIGN::ok_move(CDB_ATOM_NODE* atom, bool check_a2c, bool check_tarv) const {
  if (is_pr_created_atom(atom)) return false;
  if (is_locked_atom(atom)) return false;
  if (check_a2c && has_a2c_port_map(atom)) return false;
  if (is_bypass_reg(atom)) return false;
  if (check_tarv && is_tarv_reg(atom)) return false;
  return true;
}

bool PHOPT_DESIGN::is_pr_created_atom(const CDB_ATOM_NODE* atom) {
  if (!atom->is_lcell_comb()) return false;
  return atom->test_bit(CDB_ATOM_BITS_PR_CREATED) || KHD_UTILS::is_pr_partition_input_wirelut(atom);
}

bool PHOPT_DESIGN::is_atom_in_pr_partition(const CDB_ATOM_NODE* atom) const {
  // The flag from construction avoids the partition lookup for designs without such partitions.
  if (!m_has_pr_partition) return false;
  // The walk climbs through the parents, so an atom in an ordinary partition nested inside a
  // partial-reconfiguration one also counts.
  for (const KHD_PARTITION* p = KHD_ROOT::get()->get_partition_of(atom->get_instance_name()); p; p = p->get_parent())
    if (p->is_pr_partition()) return true;
  return false;
}

bool PHOPT_DESIGN::is_locked_atom(const CDB_ATOM_NODE* atom) const {
  // Until the LAB manager is loaded its veto is not consulted, and no atom is reported as locked.
  return m_lab_mgr && m_lab_mgr->is_loaded() && m_lab_mgr->veto_move(atom);
}

// The A2C interface's per-atom data: an atom with A2C constraints whose output, then input,
// terminals carry a non-empty atom mapping.
bool PHOPT_DESIGN::has_a2c_port_map(const CDB_ATOM_NODE* atom) const {
  const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
  if (!a2c || !atom || !a2c->has_atom_constraints(atom->get_id())) return false;
  for (const CDB_ATOM_OTERM* o : atom->oterms())
    if (o && !a2c->get_atom_mapping(o).empty()) return true;
  for (const CDB_ATOM_ITERM* i : atom->iterms())
    if (i && !a2c->get_atom_mapping(i).empty()) return true;
  return false;
}

// Checks input terminals only, since the LAB manager keeps these marks per input terminal. Without
// a manager the answer is false.
bool PHOPT_DESIGN::has_a2c_metadata(const CDB_ATOM_NODE* atom) const {
  if (!m_lab_mgr) return false;
  for (const CDB_ATOM_ITERM* i : atom->iterms())
    if (m_lab_mgr->has_a2c_metadata(i)) return true;
  return false;
}

bool PHOPT_DESIGN::has_a2c_metadata(const CDB_ATOM_ITERM* iterm) const { return m_lab_mgr && m_lab_mgr->has_a2c_metadata(iterm); }

// Without a LAB manager nothing is stored, and a later has_a2c_metadata still answers false.
void PHOPT_DESIGN::set_a2c_metadata(const CDB_ATOM_ITERM* iterm) {
  if (m_lab_mgr) m_lab_mgr->set_a2c_metadata(iterm, true);
}

void PHOPT_DESIGN::delete_a2c_metadata(const CDB_ATOM_ITERM* iterm) {
  if (m_lab_mgr) m_lab_mgr->set_a2c_metadata(iterm, false);
}

// Examines both directions, loads and sources. Traversal is hierarchical, so a routing register
// beyond a hierarchy boundary is found as well.
bool PHOPT_DESIGN::has_tarv_edge(CDB_ATOM_NODE* atom) const {
  for (const CDB_ATOM_OTERM* o : atom->oterms())
    for (CDB_ATOM_ITERM* load : o->fanout(CDB_TRAVERSE::HIERARCHICAL))
      if (load->get_my_node()->is_ff() && is_tarv_reg(load->get_my_node())) return true;
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    const CDB_ATOM_OTERM* src = i->get_source(CDB_TRAVERSE::HIERARCHICAL);
    if (src && is_tarv_reg(src->get_my_node())) return true;
  }
  return false;
}

// Follows the same two-way hierarchical search as has_tarv_edge, but for bypass registers.
bool PHOPT_DESIGN::has_bypass_edge(const CDB_ATOM_NODE* atom) {
  for (const CDB_ATOM_OTERM* o : atom->oterms())
    for (CDB_ATOM_ITERM* load : o->fanout(CDB_TRAVERSE::HIERARCHICAL))
      if (is_bypass_reg(load->get_my_node())) return true;
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    const CDB_ATOM_OTERM* src = i->get_source(CDB_TRAVERSE::HIERARCHICAL);
    if (src && is_bypass_reg(src->get_my_node())) return true;
  }
  return false;
}

// Both conditions must hold for the same load: it belongs to a pin atom and is used as the output
// enable. Driving a pin's data input does not count.
bool PHOPT_DESIGN::drives_oe_of_io(const CDB_ATOM_OTERM* oterm) {
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL))
    if (load->get_my_node()->is_pin() && load->get_any_usage_as() == DB_OE) return true;
  return false;
}

bool PHOPT_DESIGN::drives_routing_choke_point(const CDB_ATOM_OTERM* oterm) const {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    const CDB_ATOM_NODE* a = load->get_my_node();
    const int p = load->get_port_type();
    // Atoms that are not modal take 1, which matches none of the implementation values compared
    // below.
    const int m = a->is_modal() ? a->get_phys_impl() : 1;
    int x = -1, y = -1;
    // A load without a location is still examined, with both coordinates reset to -1 in case the
    // failed query changed one.
    if (!a->get_eplace_location(&x, &y)) x = y = -1;
    const int t = device ? device->get_fitcc_device()->get_physical_location_type(x, y, -1) : 0;
    if (a->is_ddio_oe() && p == 22 && t == 685) return true;
    if (a->is_ddio_out() && (p == 550 || p == 551) && (t == 754 || t == 651 || t == 654) && m == 442) return true;
    if (a->is_delay_chain() && p == 543 && t == 677 && (m == 454 || m == 458)) return true;
    // This rule alone ignores the location type. Without a device the type is 0, so it is the only
    // one that can still match.
    if (a->is_io_obuf() && p == 569) return true;
    if (a->is_ff() && p == 20 && t == 685) return true;
  }
  return false;
}

// ---------------------------------------------------------------- names

std::string PHOPT_DESIGN::get_name(const CDB_ATOM_NODE* atom) { return atom->get_instance_name().get_hpath_to_root(); }

// A timing node's own name takes precedence. Otherwise a hierarchical atom is named by its path
// alone, and any other atom by path and port: path p with port q gives p/q.
std::string PHOPT_DESIGN::terminal_name(const CDB_ATOM_NODE* atom, const std::string& port, const TDB_NODE* node) const {
  if (node) return node->get_string_name();
  if (cdb_is_hierarchical(atom)) return get_name(atom);
  return get_name(atom) + "/" + port;
}

std::string PHOPT_DESIGN::get_name(const CDB_ATOM_OTERM* oterm) const {
  // A null output is accepted here and gets a fixed text, whereas the input overload asserts on
  // null.
  if (!oterm) return "NewLut";
  const TDB_NODE* node = m_tdb_api ? m_tdb_api->get_tdb_node_from_oterm(oterm) : nullptr;
  return terminal_name(oterm->get_my_node(), oterm->get_wysiwyg_port_name(), node);
}

// A null input terminal is a broken invariant of the caller.
std::string PHOPT_DESIGN::get_name(const CDB_ATOM_ITERM* iterm) const {
  PHOPT_ASSERT(iterm);
  // Without the timing facade the node is null, and the name is built from the atom path and port.
  const TDB_NODE* node = m_tdb_api ? m_tdb_api->get_tdb_node_from_iterm(iterm) : nullptr;
  return terminal_name(iterm->get_my_node(), iterm->get_wysiwyg_port_name(), node);
}
