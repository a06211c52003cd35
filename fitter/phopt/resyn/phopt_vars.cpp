/*
 * Converts between the LUT masks of a cone and functions in a BDD manager, gathering timing
 * figures per input signal on the way. Going in, expand_node finds or creates a variable for each
 * driven input and get_lut_bdd_fn combines their functions according to the mask. Going out,
 * save_solution copies the input variables into a solution and has create_mask_recur rebuild a
 * mask for each LUT variable and for the root. Both directions share the polarity in
 * m_active_high, which the first connected input expanded settles, so expansion has to come before
 * masks are built.
 */
#include "phopt_vars.h"

#include <climits>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"
#include "phopt_resyn_soln.h"
#include "tdb_types.h"

namespace {

// Key of a driving term that does not depend on addresses: (atom id, port type, port index).
struct TERM_KEY {
  unsigned atom = 0;
  int port = -1;
  int index = -1;
  // Compares the fields in declaration order, so moving a field changes the order of the variable
  // set.
  auto operator<=>(const TERM_KEY&) const = default;
};

// A null term gets the default key, so the comparator never dereferences a missing driver.
TERM_KEY key_of(const CDB_ATOM_OTERM* t) {
  if (!t) return {};
  return {t->get_my_node()->get_id(), static_cast<int>(t->get_port_type()), t->get_port_index()};
}

// Without a design every input gets -1, and variables are then told apart by their driver alone.
int boundary_id(const CDB_ATOM_ITERM* iterm) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return design && iterm ? design->get_boundary_port_id(iterm) : -1;
}

// The first live edge of a fanin or fanout walk, or null.
TDB_EDGE* first_edge(TDB_EDGE_ITER it) {
  for (; !it.at_end(); ++it)
    if (TDB_EDGE* e = *it) return e;
  return nullptr;
}

// An unset maximum delay counts as no delay.
int set_or_zero(int delay) { return delay == TDB_UNSET_MAX_DELAY ? 0 : delay; }

}  // namespace

// One driver that enters the cone under boundary ids 3 and 5 yields two variables. The driver and
// the boundary id must not change while a record is in the set, or lookups would miss it.
bool RESYN_VAR_COMP_PTR::operator()(const PHOPT_RESYN_VAR* a, const PHOPT_RESYN_VAR* b) const {
  const TERM_KEY ka = key_of(a->m_oterm), kb = key_of(b->m_oterm);
  if (ka != kb) return ka < kb;
  return a->m_bp_id < b->m_bp_id;
}

// Without a design the table still works on functions: K falls back to the widest mask, and with
// no timing nodes to look up, the first input variable created clears m_timing_ok.
PHOPT_VARS::PHOPT_VARS(const PHOPT_WNS_MAP* wns, BDD_KBDD_MGR* mgr, int verbosity, bool compat)
    : m_tdb_api(PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr),
      m_wns(wns),
      m_mgr(mgr),
      m_num_data_ports(PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_lut_max_data_ports() : CDB_LUTMASK::max_num_inputs),
      m_compat(compat),
      m_verbosity(verbosity) {
  // A 64-bit mask holds at most six inputs; wider LUTs cannot be represented here.
  if (m_num_data_ports > CDB_LUTMASK::max_num_inputs) m_num_data_ports = CDB_LUTMASK::max_num_inputs;
  if (m_num_data_ports < 0) m_num_data_ports = 0;
}

PHOPT_VARS::~PHOPT_VARS() {
  // The set holds plain pointers into m_vars, so it is emptied first. The records hold BDD
  // handles, so the manager must outlive this table.
  m_input_vars.clear();
  m_vars.clear();
}

// The figures grow from the root towards the inputs: with a WNS map in compatibility mode, a LUT
// whose output has delay 100 gives its inputs 100 + 86 = 186. Without a map all figures stay 0.
BDD_KBDD PHOPT_VARS::expand_node(CDB_ATOM_NODE* lut, int delay, int rise, int fall, bool behind_shared) {
  std::vector<BDD_KBDD> inputs(m_num_data_ports, m_mgr->false_bdd());
  std::vector<bool> used(m_num_data_ports, false);
  for (int i = 0; i < m_num_data_ports; ++i) {
    const DB_INPUT_PORT_TYPE port = cdb_lut_data_port(i);
    CDB_ATOM_ITERM* iterm = lut->get_input_term_by_type(port);
    if (!iterm) continue;
    if (CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::LOCAL)) {
      int margin = 0, d = 0, r = 0, f = 0;
      if (m_wns) {
        margin = get_min_margin(iterm);
        int sr = 0, sf = 0;
        const int stage = tim_get_stage_delay(iterm, sr, sf);
        d = delay + stage;
        r = rise + sr;
        f = fall + sf;
      }
      if (m_active_high == -1) save_are_lut_inputs_inverted(lut, port);
      PHOPT_RESYN_VAR* var = find_or_create_input_var(src, iterm, margin, d, r, f, behind_shared);
      // An inverted input sees the complement of its driver; the variable stays the driver's
      // signal, so a rewrite connected to that driver without inversion computes the same.
      inputs[i] = iterm->is_inverted() ? !var->m_fn : var->m_fn;
      used[i] = true;
    } else if (iterm->is_connected()) {
      // A constant tie: logic 1, or logic 0 with the inverted bit.
      inputs[i] = iterm->is_inverted() ? m_mgr->false_bdd() : m_mgr->true_bdd();
      // Marking the tie as used lets its constant drop the rows of the opposite level: with
      // active-high inputs, a tie to 1 turns the cube of each row whose bit is 0 into false.
      used[i] = true;
      // A tie fixes the row bit as well, so the polarity is needed for it too.
      if (m_active_high == -1) save_are_lut_inputs_inverted(lut, port);
    }
  }
  return get_lut_bdd_fn(lut, inputs, used);
}

PHOPT_RESYN_VAR* PHOPT_VARS::find_or_create_input_var(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* input, int margin,
                                                      int delay, int rise, int fall, bool behind_shared) {
  // A signal met again keeps the worst value of each figure separately, so margin and delay may
  // stem from different inputs. m_iterm and m_behind_shared stay as the first meeting set them.
  if (PHOPT_RESYN_VAR* var = find_var(driver, input)) {
    if (margin < var->m_margin) var->m_margin = margin;
    if (delay > var->m_delay) var->m_delay = delay;
    if (rise > var->m_rise) var->m_rise = rise;
    if (fall > var->m_fall) var->m_fall = fall;
    ++var->m_use_cnt;
    return var;
  }
  auto rec = std::make_unique<PHOPT_RESYN_VAR>();
  rec->m_iterm = input;
  rec->m_oterm = driver;
  rec->m_bp_id = boundary_id(input);
  // Taken before the record is appended, so the id equals its index in m_vars and its BDD
  // variable: with three records present, the new one is variable 3.
  rec->m_id = num_vars();
  rec->m_fn = m_mgr->ithvar(rec->m_id);
  rec->m_margin = margin;
  rec->m_delay = delay;
  rec->m_rise = rise;
  rec->m_fall = fall;
  rec->m_behind_shared = behind_shared;
  rec->m_use_cnt = 1;
  rec->m_fanout_cnt = static_cast<int>(driver->get_fanout_count(CDB_TRAVERSE::LOCAL));
  PHOPT_RESYN_VAR* var = rec.get();
  m_vars.push_back(std::move(rec));
  m_input_vars.insert(var);
  const TDB_NODE* node = m_tdb_api && input ? m_tdb_api->get_tdb_node_from_iterm(input) : nullptr;
  // One input without a timing node, or with a failing clock check, clears the flag for the whole
  // table; only set_timing_ok can set it again.
  if (!node || !PHOPT_TDB_API::get_input_ic_edge_clk_ok(node)) m_timing_ok = false;
  return var;
}

PHOPT_RESYN_VAR* PHOPT_VARS::find_var(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* input) const {
  PHOPT_RESYN_VAR probe;
  probe.m_oterm = driver;
  probe.m_bp_id = boundary_id(input);
  auto it = m_input_vars.find(&probe);
  return it == m_input_vars.end() ? nullptr : *it;
}

PHOPT_RESYN_VAR* PHOPT_VARS::find_var(const CDB_ATOM_NODE* node) const {
  for (const auto& v : m_vars)
    if (v->m_oterm && v->m_oterm->get_my_node() == node) return v.get();
  return nullptr;
}

// The null driver is what marks a LUT variable for save_solution. The record stays out of
// m_input_vars, where all LUT variables would share one key.
PHOPT_RESYN_VAR* PHOPT_VARS::add_new_lut_var(const BDD_KBDD& fn, int margin) {
  auto rec = std::make_unique<PHOPT_RESYN_VAR>();
  rec->m_id = num_vars();
  rec->m_fn = fn;
  rec->m_margin = margin;
  m_vars.push_back(std::move(rec));
  return m_vars.back().get();
}

// With K = 2 and mask 0x8 only row 3 is set: active-high inputs give in0 & in1, active-low inputs
// give !in0 & !in1.
BDD_KBDD PHOPT_VARS::get_lut_bdd_fn(const CDB_ATOM_NODE* lut, const std::vector<BDD_KBDD>& inputs,
                                    const std::vector<bool>& used) {
  const unsigned long long mask = lut->get_lutmask_value();
  const int k = m_num_data_ports;
  bool any_used = false;
  for (int i = 0; i < k; ++i) any_used = any_used || used[i];
  // Without a used input every cube is empty and the polarity does not matter.
  if (any_used && m_active_high != 1 && m_active_high != 0)
    PHOPT_INTERNAL_ERROR("(m_active_high == 1) || (m_active_high == 0)");
  BDD_KBDD f = m_mgr->false_bdd();
  for (unsigned r = 0; r < (1u << k); ++r) {
    if (!((mask >> r) & 1ull)) continue;
    BDD_KBDD cube = m_mgr->true_bdd();
    for (int i = 0; i < k; ++i) {
      // Rows that differ only in an unused input give the same cube, so one set row of such a pair
      // is enough to turn the function on.
      if (!used[i]) continue;
      const bool bit = (r >> i) & 1u;
      cube &= (bit == (m_active_high == 1)) ? inputs[i] : !inputs[i];
    }
    f |= cube;
  }
  return f;
}

// Splits f on one support variable per level, and each level picks one bit of the row. For f = x2
// & x5, support {2, 5}, K = 2 and active-high inputs, only the path high, high ends in true, at
// row 1 + 2 = 3, so the mask is 0x8.
void PHOPT_VARS::create_mask_recur(const BDD_KBDD& f, const std::vector<int>& support, int level,
                                   unsigned long long* mask, int row) {
  if (level >= m_num_data_ports) {
    // f must be constant by this level, so its support may hold at most K variables; a row whose f
    // is not constant true stays 0.
    if (f.is_true()) *mask |= 1ull << row;
    return;
  }
  BDD_KBDD lo = f, hi = f;
  // Relies on the BDD testing variables in the ascending order of support. If f does not test this
  // variable at its top, both halves receive f unchanged and their rows get equal bits.
  if (!f.is_constant() && level < static_cast<int>(support.size()) && support[level] == f.variable()) {
    // With active-low inputs a row bit of 0 stands for a signal at 1, so the children swap. This
    // mirrors the literal choice in get_lut_bdd_fn, and the two must change together.
    if (m_active_high == 0) {
      lo = f.high_child();
      hi = f.low_child();
    } else {
      lo = f.low_child();
      hi = f.high_child();
    }
  }
  create_mask_recur(lo, support, level + 1, mask, row);
  create_mask_recur(hi, support, level + 1, mask, row + (1 << level));
}

// A constant f has empty support, and its mask is then all zeros or ones in all 2^K rows.
void PHOPT_VARS::add_lut(PHOPT_SOLN* soln, const BDD_KBDD& f, int margin) {
  std::vector<int> support;
  f.build_support(&support);
  unsigned long long mask = 0;
  create_mask_recur(f, support, 0, &mask, 0);
  soln->add_lut(support, mask, margin);
}

// The caller receives a plain pointer and the table keeps no reference to the solution.
PHOPT_SOLN* PHOPT_VARS::new_solution(const std::vector<CDB_ATOM_NODE*>& cone, int area, int margin) const {
  auto* soln = new PHOPT_SOLN(cone, area, margin, m_verbosity);
  for (const auto& v : m_vars)
    if (v->m_oterm) soln->add_input(v->m_oterm, v->m_iterm, v->m_bp_id, v->m_margin, v->m_rise, v->m_fall);
  return soln;
}

// With three input variables and two LUT variables, the LUT records become variables 3 and 4 and
// the root becomes 5.
PHOPT_SOLN* PHOPT_VARS::save_solution(const BDD_KBDD& root_fn, std::vector<CDB_ATOM_NODE*> cone, int area,
                                      int margin) {
  PHOPT_SOLN* soln = new_solution(cone, area, margin);
  for (const auto& v : m_vars)
    if (!v->m_oterm) add_lut(soln, v->m_fn, v->m_margin);
  add_lut(soln, root_fn, 0);
  return soln;
}

int PHOPT_VARS::get_min_margin(const CDB_ATOM_ITERM* iterm) const {
  const TDB_NODE* node = m_tdb_api ? m_tdb_api->get_tdb_node_from_iterm(iterm) : nullptr;
  if (!node || !m_wns) return 0;
  const int m = m_tdb_api->get_node_min_margin(node, *m_wns);
  // The substitute is about half the int range, so even two such margins add up to 2147483646
  // without overflow.
  return m == INT_MAX ? NO_PATH_MARGIN : m;
}

// The stage runs from the driver through the interconnect and the LUT cell: a cell delay of 120
// and an interconnect maximum of 300 give 420. rise and fall cover the interconnect alone and stay
// 0 in compatibility mode or without a fanin edge.
int PHOPT_VARS::tim_get_stage_delay(const CDB_ATOM_ITERM* iterm, int& rise, int& fall) const {
  rise = 0;
  fall = 0;
  if (m_compat) return COMPAT_STAGE_DELAY;
  const TDB_NODE* node = m_tdb_api ? m_tdb_api->get_tdb_node_from_iterm(iterm) : nullptr;
  if (!node) return 0;
  const TDB_EDGE* cell_edge = first_edge(node->begin_fanout_edges());
  const int cell = cell_edge ? cell_edge->get_max_delay() : 0;
  const TDB_EDGE* ic_edge = first_edge(node->begin_fanin_edges());
  if (!ic_edge) return cell;
  rise = set_or_zero(ic_edge->get_delay(TDB_MAX_RISE));
  fall = set_or_zero(ic_edge->get_delay(TDB_MAX_FALL));
  return cell + ic_edge->get_max_delay();
}

void PHOPT_VARS::save_are_lut_inputs_inverted(const CDB_ATOM_NODE* lut, DB_INPUT_PORT_TYPE port) {
  if (m_active_high != -1) return;
  // Only the low byte is kept, so a result of -1 would be stored as 255, which no longer reads as
  // unset and which get_lut_bdd_fn rejects.
  m_active_high = cdb_lut_input_polarity(lut, port) & 0xff;
  if (CDB_LUTMASK::family_has_active_low_inputs(phopt_host_family()) && m_active_high != 0)
    PHOPT_INTERNAL_ERROR("m_active_high == 0");
}

void PHOPT_VARS::show_support(const BDD_KBDD& f) const {
  std::vector<int> support;
  f.build_support(&support);
  std::string line;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  for (int id : support) {
    // LUT variables and ids beyond the table have no driver to name, so they print as numbers.
    const PHOPT_RESYN_VAR* v = id < num_vars() ? m_vars[id].get() : nullptr;
    line += ' ';
    if (v && v->m_oterm && design)
      line += design->get_name(v->m_oterm);
    else
      line += std::to_string(id);
  }
  phopt_msg_debug("%s", line.c_str());
}

void PHOPT_VARS::show_lut_config(const CDB_ATOM_NODE* lut, const char* label) const {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (label) phopt_msg_debug("%s %s", label, PHOPT_DESIGN::get_name(lut).c_str());
  const std::string mask = CDB_LUTMASK::get_string_value(lut->get_lutmask(), CDB_LUTMASK::max_num_inputs);
  phopt_msg_debug("  LUTMASK: %s", mask.c_str());
  for (CDB_ATOM_ITERM* iterm : lut->iterms()) {
    phopt_msg_debug("  Iterm: %s", design ? design->get_name(iterm).c_str() : iterm->get_wysiwyg_port_name().c_str());
    // An input tied to a constant has no source term either, so it also prints as NIL.
    if (CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::LOCAL))
      phopt_msg_debug("  Src oterm: %s", design ? design->get_name(src).c_str() : src->get_wysiwyg_port_name().c_str());
    else
      phopt_msg_debug("  Src oterm: NIL");
  }
}
