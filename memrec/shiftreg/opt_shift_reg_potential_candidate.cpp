/*
 * Keeps both ends of one recognised chain consistent with its taps while the chain is filled in
 * and later shortened. Setting the first register or the tap vector also derives its neighbour:
 * the second register, or the output in front of the last one. The two shortening methods step to
 * that neighbour and derive the next. The merge setting reads the tap count, distance and vector,
 * so it has to be computed after those are set.
 */
#include "opt_shift_reg_potential_candidate.h"

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "hdb_sgate_instance_name.h"
#include "infer_internal_error.h"
#include "infer_run_record.h"
#include "sutil_sgate_util.h"
#include "tag_usage.h"

namespace {

constexpr ACF_ENUM_VALUE_ENUM MERGE_ACROSS_AUTO = 52;
constexpr ACF_ENUM_VALUE_ENUM MERGE_ACROSS_ON = 94;
constexpr ACF_ENUM_VALUE_ENUM MERGE_ACROSS_OFF = 3;

// The register the output alone feeds; `keep` when the output has not exactly one load.
CDB_SGATE_NODE* single_register_load(const CDB_SGATE_NODE* dff, CDB_SGATE_NODE* keep) {
  const CDB_SGATE_OTERM* out = dff ? dff->get_oterm(0) : nullptr;
  if (!out || !out->has_fanout_exactly(1)) return keep;
  CDB_SGATE_NODE* next = out->get_fanout(0)->get_my_node();
  return sutil_is_a_dff(next) ? next : nullptr;
}

}  // namespace

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_first_dff(CDB_SGATE_NODE* dff) {
  m_first_dff = dff;
  // The old second register goes in as the fallback, so it survives when `dff` is null or its
  // output has several loads; a single load that is no register gives null instead.
  m_second_dff = single_register_load(dff, m_second_dff);
}

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_oterm_driving_last_dff() {
  if (m_tap_oterm_vec.size() != 1) {
    m_oterm_driving_last_dff = nullptr;
    return;
  }
  CDB_SGATE_OTERM* q_oterm = m_tap_oterm_vec[0];
  INFER_ASSERT(q_oterm != 0);
  // With the chain A, B, C and its tap at C, this takes C's data input and stores the output of B.
  // The tapped register therefore needs another register in front; an open or constant input is an
  // internal error.
  const CDB_SGATE_ITERM* iterm = sutil_get_dff_data(q_oterm->get_my_node());
  if (!cdb_iterm_is_connected(iterm) || iterm->is_vcc_or_gnd())
    INFER_INTERNAL_ERROR("cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()");
  CDB_SGATE_OTERM* oterm = iterm->get_source();
  INFER_ASSERT(sutil_is_a_dff(oterm->get_my_node()));
  m_oterm_driving_last_dff = oterm;
}

CDB_SGATE_OTERM* OPT_SHIFT_REG_POTENTIAL_CANDIDATE::get_tap_oterm(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= m_tap_oterm_vec.size())
    INFER_INTERNAL_ERROR("OPT_SHIFT_REG_POTENTIAL_CANDIDATE - out of bounds call");
  return m_tap_oterm_vec[static_cast<size_t>(i)];
}

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_tap_oterm_vec(const std::vector<CDB_SGATE_OTERM*>& taps) {
  m_tap_oterm_vec = taps;
  set_oterm_driving_last_dff();
}

const HDB_SGATE_INSTANCE_NAME* OPT_SHIFT_REG_POTENTIAL_CANDIDATE::get_bus() const {
  const HDB_SGATE_INSTANCE_NAME* name = m_first_dff ? m_first_dff->get_instance_name() : nullptr;
  if (!name) return nullptr;
  const HDB_SGATE_INSTANCE_NAME* bus = name->get_enclosing_name();
  // The enclosing names form a short chain; stop on a cycle all the same.
  for (int guard = 0; bus && guard < 64; ++guard) {
    const HDB_SGATE_INSTANCE_NAME* outer = bus->get_enclosing_name();
    if (!outer) break;
    bus = outer;
  }
  return bus;
}

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_allow_merge_across_hier(CMP_FACADE* facade, INFER_RUN_RECORD* run) {
  int result = 2;
  // Without taps there is no last register to read the option from, so the value stays 2 unless
  // the family test below changes it.
  if (number_of_taps * m_tap_distance != 0 && !m_tap_oterm_vec.empty()) {
    const CDB_SGATE_NODE* dff = m_tap_oterm_vec.back()->get_my_node();
    INFER_ASSERT(dff != 0 && sutil_is_a_dff(dff));
    const HDB_SGATE_INSTANCE_NAME* name = dff->get_instance_name();
    const HDB_SGATE_OPTION* option =
        name ? get_single_option(name, HDB_OPTION_SHIFT_REGISTER_ACROSS_HIERARCHIES, true) : nullptr;
    const ACF_ENUM_VALUE_ENUM value = option ? option->get_enum_value() : MERGE_ACROSS_AUTO;
    if (value == MERGE_ACROSS_ON)
      result = 0;
    else if (value == MERGE_ACROSS_OFF)
      result = 1;
    else if (value != MERGE_ACROSS_AUTO)
      INFER_INTERNAL_ERROR("Unexpected value for shift-register-merge-across-hierarchies");
  }
  // An explicit ON (0) wins over the family; the listed families turn an automatic setting into 1.
  if (result != 0 && facade) {
    const int family = static_cast<int>(facade->get_family());
    if (family == 56 || family == 47 || family == 45 || family == 25) {
      result = 1;
      if (run && !cdb_sgate_synthesis_is_running_in_parallel() && run->first_tag(21)) tag_it(21);
    }
  }
  m_allow_merge_across_hier = result;
}

bool OPT_SHIFT_REG_POTENTIAL_CANDIDATE::adjust_after_loss_of_first_dff(bool skip_timing) {
  if (!m_second_dff) return false;
  m_first_dff = m_second_dff;
  // A new first register without a single register load has no second one (never itself).
  m_second_dff = single_register_load(m_first_dff, nullptr);
  --m_tap_distance;
  // With `skip_timing` the stored timing data still describe the longer chain until
  // compute_timing_info runs again.
  if (m_candidate_timing_info && !skip_timing) compute_timing_info();
  return true;
}

bool OPT_SHIFT_REG_POTENTIAL_CANDIDATE::adjust_after_loss_of_last_dff(bool skip_timing) {
  // Several taps would no longer be equally spaced once the last one moves, so only a chain with
  // one tap can lose its end.
  if (!m_oterm_driving_last_dff || number_of_taps != 1 || m_tap_oterm_vec.size() != 1) return false;
  m_tap_oterm_vec[0] = m_oterm_driving_last_dff;
  set_oterm_driving_last_dff();
  --m_tap_distance;
  if (m_candidate_timing_info && !skip_timing) compute_timing_info();
  return true;
}
