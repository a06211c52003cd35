/*
 * Supplies the default answers for a candidate that is neither a ROM, a shift register nor a
 * single-port RAM and cannot be broken up, plus the helpers that walk a candidate vector. Defaults
 * lean on each other through virtual calls, so overriding one in a subclass can change several.
 * Yes/no queries act as guards: a caller asks whether a candidate can break or is single-port
 * before calling the matching operation, because the default operation raises an internal error.
 * Candidates are marked first; conversion comes last, since it leaves only null entries in the
 * vector.
 */
#include "infer_ram_block_candidate.h"

#include "cfg.h"
#include "infer_internal_error.h"
#include "opt_ram_block_info.h"

// The configuration option is read once here, so a later change of it does not affect an existing
// candidate. No block kind is set yet, and block bits and width start at 1, which the utilisation
// methods use until set_block_info is called.
OPT_RAM_BLOCK_CANDIDATE::OPT_RAM_BLOCK_CANDIDATE(BASEX_ELABORATE_INFO* elab_info,
                                                 CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist,
                                                 RTL_FAMILY_INFO* family_info,
                                                 CDB_SGATE_HIERARCHY* hierarchy)
    : m_elab_info(elab_info),
      m_facade(facade),
      m_netlist(netlist),
      m_family_info(family_info),
      m_hierarchy(hierarchy),
      m_use_block_info(cfg_is_on("opt_resource_aware_use_ram_info", true)) {}

OPT_RAM_BLOCK_CANDIDATE::~OPT_RAM_BLOCK_CANDIDATE() = default;

// These four assume that both ports have the same shape. A subclass with differing read and write
// sides must override them along with is_mixed_width.
int OPT_RAM_BLOCK_CANDIDATE::get_read_data_width() const { return get_data_width(); }
int OPT_RAM_BLOCK_CANDIDATE::get_write_data_width() const { return get_data_width(); }
int OPT_RAM_BLOCK_CANDIDATE::get_ram_read_depth() const { return get_ram_depth(); }
int OPT_RAM_BLOCK_CANDIDATE::get_ram_write_depth() const { return get_ram_depth(); }

void OPT_RAM_BLOCK_CANDIDATE::set_implement_in_block_ram(bool implement, const char* reason) {
  m_implement_in_block_ram = implement;
  // The text can outlive the mark it explained: a call with false and "too small", then one with
  // true and null, leaves the candidate marked but still carrying "too small".
  if (reason) m_reason = reason;
}

bool OPT_RAM_BLOCK_CANDIDATE::has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM*) const { return false; }

// Both outputs are set along with the result. On the block-kind path the register count is simply
// the candidate's full bit count; otherwise the subclass's four-argument overload fills in both.
double OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization(int& blocks, int& registers) const {
  if (m_block_info && m_use_block_info && !is_rom() && !is_single_port()) {
    blocks = m_block_info->get_number_of_blocks_for_ram(this);
    registers = get_n_bits();
    return m_block_info->get_min_memory_utilization(this);
  }
  return get_min_memory_utilization(m_block_bits, m_block_width, blocks, registers);
}

double OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization() const {
  if (m_block_info && m_use_block_info) return m_block_info->get_min_memory_utilization(this);
  // Required by the overload's signature; both counts are discarded.
  int blocks = 0;
  int registers = 0;
  return get_min_memory_utilization(m_block_bits, m_block_width, blocks, registers);
}

bool OPT_RAM_BLOCK_CANDIDATE::can_break(int) const { return false; }

// Reached only if a subclass returns true from can_break without overriding this as well.
void OPT_RAM_BLOCK_CANDIDATE::break_least_util() {
  INFER_INTERNAL_ERROR("Cannot break ROM or RAM candidates into pieces");
}

void OPT_RAM_BLOCK_CANDIDATE::break_least_util(int&, int&) {
  INFER_INTERNAL_ERROR("Cannot break ROM or RAM candidates into pieces");
}

void OPT_RAM_BLOCK_CANDIDATE::set_assigned_to_large_ram() { m_assigned_to_large_ram = true; }
void OPT_RAM_BLOCK_CANDIDATE::set_assigned_to_lumtab() { m_assigned_to_lumtab = true; }
bool OPT_RAM_BLOCK_CANDIDATE::is_true_dual_port() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::is_mixed_width() const { return false; }
// Defaults to true, unlike the neighbouring queries, so a subclass that must preserve a particular
// read-during-write result has to override it.
bool OPT_RAM_BLOCK_CANDIDATE::is_read_during_write_dont_care() const { return true; }
bool OPT_RAM_BLOCK_CANDIDATE::has_mif() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::is_rom() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::is_shift_reg() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::is_timing_critical() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::is_timing_critical_prepare_state() { return is_timing_critical(); }

// No value is returned after the error, so this relies on the macro not coming back. Check
// is_shift_reg first.
int OPT_RAM_BLOCK_CANDIDATE::get_number_of_taps() const {
  INFER_INTERNAL_ERROR("Only shift-registers can have taps");
}

int OPT_RAM_BLOCK_CANDIDATE::get_n_regs_of_min_break() const { return get_n_bits(); }
bool OPT_RAM_BLOCK_CANDIDATE::can_break_for_timing() const { return false; }

void OPT_RAM_BLOCK_CANDIDATE::break_for_timing() {
  INFER_INTERNAL_ERROR("For timing only shift-regs can be split");
}

bool OPT_RAM_BLOCK_CANDIDATE::stop_trying_to_improve_candidate() const { return false; }
bool OPT_RAM_BLOCK_CANDIDATE::has_to_go_to_block_ram() const { return false; }

void OPT_RAM_BLOCK_CANDIDATE::compute_critical_bits_number(int&, int&) {
  INFER_INTERNAL_ERROR("Can only call this for shift registers");
}

bool OPT_RAM_BLOCK_CANDIDATE::try_heuristic_config_and_update_ndffs(
    int&, bool&, std::vector<OPT_RAM_BLOCK_CANDIDATE*>&, OPT_RAM_BLOCK_CANDIDATE**, int) {
  // A virtual call: a subclass that overrides only break_for_timing gets its split done here, yet
  // the result is still false and the arguments stay untouched.
  break_for_timing();
  return false;
}

bool OPT_RAM_BLOCK_CANDIDATE::try_split_hierarchies(std::vector<OPT_RAM_BLOCK_CANDIDATE*>*,
                                                    INFER_RESOURCE_COUNT_INFO*) {
  INFER_INTERNAL_ERROR("Can only call this for shift registers");
}

int OPT_RAM_BLOCK_CANDIDATE::get_n_regs_of_min_break_for_speed() const {
  return get_n_regs_of_min_break();
}

// Without partial breaking the whole candidate moves to registers: with get_n_bits() at 512,
// registers becomes 512 and nothing stays in RAM.
void OPT_RAM_BLOCK_CANDIDATE::try_min_breaking(int& registers, bool& part_stays_in_ram) {
  registers = get_n_bits();
  part_stays_in_ram = false;
}

bool OPT_RAM_BLOCK_CANDIDATE::is_single_port() const { return false; }

void OPT_RAM_BLOCK_CANDIDATE::pack_with(OPT_RAM_BLOCK_CANDIDATE*) {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}
// Even the packing queries are errors here, so is_single_port must be checked before asking.
bool OPT_RAM_BLOCK_CANDIDATE::is_represented() const {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}
bool OPT_RAM_BLOCK_CANDIDATE::is_representative() const {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}
bool OPT_RAM_BLOCK_CANDIDATE::is_packed_with_other_sp() const {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}
void OPT_RAM_BLOCK_CANDIDATE::pack_with_and_make_representative(OPT_RAM_BLOCK_CANDIDATE*) {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}
void OPT_RAM_BLOCK_CANDIDATE::reset_packing() {
  INFER_INTERNAL_ERROR("Only sp rams can be packed");
}

bool OPT_RAM_BLOCK_CANDIDATE::update_for_critical_components(std::vector<OPT_RAM_BLOCK_CANDIDATE*>&,
                                                             int, bool&) {
  return false;
}

bool OPT_RAM_BLOCK_CANDIDATE::update_for_mult_large_shift_reg(
    std::vector<OPT_RAM_BLOCK_CANDIDATE*>&) {
  return false;
}

void opt_mark_all_candidates_for_ram(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates) {
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c) c->set_implement_in_block_ram(true, nullptr);
}

void opt_set_candidates_for_full_design(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates) {
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c) c->set_for_full_design();
}

void opt_convert_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates) {
  // Iterates by reference to the pointer, so that the null below lands in the vector itself. A
  // candidate may appear only once, because a second entry would still point to the deleted
  // object.
  for (OPT_RAM_BLOCK_CANDIDATE*& c : candidates) {
    if (!c) continue;
    // Conversion has to precede the delete, as it runs on the candidate itself.
    if (c->get_implement_in_block_ram()) c->convert_to_component();
    delete c;
    c = nullptr;
  }
}

// Candidates that keep the default has_ram_node never match, so a kind that holds a RAM gate must
// override it to be found here.
bool opt_ram_node_already_a_candidate(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                      const std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) {
  if (!candidates || candidates->empty()) return false;
  for (const OPT_RAM_BLOCK_CANDIDATE* c : *candidates)
    if (c && c->has_ram_node(ram)) return true;
  return false;
}
