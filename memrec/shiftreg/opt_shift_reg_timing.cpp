// Timing criteria of one-bit shift registers: the slacks at a chain's inputs and taps from the
// host's timing map, whether the chain is timing or requirement critical, the criticality order of
// chains, and the family's threshold slack.
#include <algorithm>
#include <string>

#include "cdb_sgate_gates.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "msg_format.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"
#include "tag_usage.h"

// Turns the host's timing data into a slack record per chain and answers criticality questions
// from it. The maps and the threshold are static, so all candidates share them, and the timing map
// has to be set before compute_timing_info, which asserts it. That method leaves an ascending
// slack list, which the critical test, the worst slack and the ordering read. A chain without a
// record counts as not critical and orders behind one that has a record.
SSC_TIMING_MAP* OPT_SHIFT_REG_POTENTIAL_CANDIDATE::s_timing_info_map = nullptr;
int OPT_SHIFT_REG_POTENTIAL_CANDIDATE::s_threshold_slack = 0;
SSC_REQUIREMENT_MAP* OPT_SHIFT_REG_POTENTIAL_CANDIDATE::s_requirement_info_map = nullptr;

namespace {

constexpr int NO_SLACK = 2147483647;

// The fanout is the chain's next register: its non-inverted data input, plain, on the clock,
// enable and clear of the chain's first register.
bool is_chain_fanout(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, CDB_SGATE_ITERM* fanout) {
  return opt_next_dff_in_sr(data, fanout);
}

}  // namespace

// Replaces the whole record, after asserting that both have the same number of taps and sorted
// slacks. A default-constructed record has none, so copying a computed one into it fails.
void OPT_SR_CANDIDATE_TIMING_INFO::copy_from(const OPT_SR_CANDIDATE_TIMING_INFO* candidate) {
  INFER_ASSERT(m_tap_oterm_slacks.size() == candidate->m_tap_oterm_slacks.size());
  INFER_ASSERT(m_sorted_slacks.size() == candidate->m_sorted_slacks.size());
  *this = *candidate;
}

// Stores the pointers without copying the maps, so both must stay alive while candidates compute
// timing. Records computed earlier are not refreshed.
void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(SSC_TIMING_MAP* timing, SSC_REQUIREMENT_MAP* requirements,
                                                            int threshold) {
  s_timing_info_map = timing;
  s_requirement_info_map = requirements;
  s_threshold_slack = threshold;
}

// Rebuilds the record from the first register's data and enable inputs and from the tap loads. The
// sorted list gets two entries plus one per tap, so it is not empty afterwards. Data -300, enable
// 200 and taps 50 and NO_SLACK become -300, 50, 200, NO_SLACK.
void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::compute_timing_info() {
  const bool report = cfg_is_on("rtl_report_shift_registers_found", false);
  INFER_ASSERT(s_timing_info_map != 0);
  CDB_SGATE_NODE* dff = m_first_dff;
  INFER_ASSERT(dff != 0);
  if (!m_candidate_timing_info) m_candidate_timing_info = std::make_unique<OPT_SR_CANDIDATE_TIMING_INFO>();
  OPT_SR_CANDIDATE_TIMING_INFO& t = *m_candidate_timing_info;
  // The record is reused on repeated calls; without this reset the push_backs below would add to
  // the old slacks.
  t = OPT_SR_CANDIDATE_TIMING_INFO();
  double ratio = 1.01, r = 1.01;
  t.m_data_in_slack = opt_get_slack(sutil_get_dff_data(dff), s_timing_info_map, s_threshold_slack, &r);
  t.m_sorted_slacks.push_back(t.m_data_in_slack);
  ratio = std::min(ratio, r);
  t.m_requirement = sutil_get_requirement(dff, s_requirement_info_map);
  t.m_ena_slack = opt_get_slack(sutil_get_dff_enable(dff), s_timing_info_map, s_threshold_slack, &r);
  t.m_sorted_slacks.push_back(t.m_ena_slack);
  ratio = std::min(ratio, r);
  for (size_t i = 0; i < m_tap_oterm_vec.size(); ++i) {
    // A null tap, or an inner one that feeds nothing but the chain, keeps NO_SLACK. It is still
    // stored, so that slack i belongs to tap i.
    int slack = NO_SLACK;
    const CDB_SGATE_OTERM* tap = m_tap_oterm_vec[i];
    const bool last = i + 1 == m_tap_oterm_vec.size();
    for (int f = 0; tap && f < tap->get_fanout_count(); ++f) {
      CDB_SGATE_ITERM* fanout = tap->get_fanout(f);
      // The link to the chain's next register is internal and must not count as a load of the tap.
      // The chain ends at the last tap, so there every fanout counts.
      if (!last && is_chain_fanout(this, fanout)) continue;
      slack = std::min(slack, opt_get_slack(fanout, s_timing_info_map, s_threshold_slack, &r));
      ratio = std::min(ratio, r);
    }
    t.m_tap_oterm_slacks.push_back(slack);
    t.m_sorted_slacks.push_back(slack);
  }
  t.m_slack_ratio = ratio;
  // Readers take front() as the worst slack, and the dump below already asks is_timing_critical,
  // so the sort has to come first.
  std::sort(t.m_sorted_slacks.begin(), t.m_sorted_slacks.end());
  if (report) {
    infer_msg_debug("Timing info -- not corrected for complete bus");
    dump_timing_info();
  }
}

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::clone_timing_info(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* sr_bit) {
  if (!m_candidate_timing_info) return;
  INFER_ASSERT(sr_bit->m_candidate_timing_info != 0);
  m_candidate_timing_info->copy_from(sr_bit->m_candidate_timing_info.get());
}

// The ratio setting is in percent. At the default 101 the threshold is 1.01, above 1.0, so a
// negative worst slack alone decides. At 90 the chain also needs a ratio of 0.90 or less. A worst
// slack of 0 is not critical.
bool OPT_SHIFT_REG_POTENTIAL_CANDIDATE::is_timing_critical() const {
  const double threshold = cfg_get_int_value("opt_shift_reg_slack_ratio_threshold", 101) / 100.0;
  if (!m_candidate_timing_info) return false;
  INFER_ASSERT(!m_candidate_timing_info->m_sorted_slacks.empty());
  if (m_candidate_timing_info->m_sorted_slacks.front() >= 0) return false;
  return threshold > 1.0 || m_candidate_timing_info->m_slack_ratio <= threshold;
}

bool OPT_SHIFT_REG_POTENTIAL_CANDIDATE::is_requirement_critical() const {
  return m_candidate_timing_info &&
         m_candidate_timing_info->m_requirement <= cfg_get_int_value("opt_shift_reg_requirement_threshold", 3333);
}

int OPT_SHIFT_REG_POTENTIAL_CANDIDATE::get_most_critical_slack() const {
  if (!m_candidate_timing_info) return NO_SLACK;
  INFER_ASSERT(!m_candidate_timing_info->m_sorted_slacks.empty());
  return m_candidate_timing_info->m_sorted_slacks.front();
}

// Compares the ascending lists entry by entry, and the first difference decides: {-500, -200, 90}
// is more critical than {-500, -100, 40}, as -200 is below -100. If one list is a prefix of the
// other, the longer one wins, then the smaller ratio. Equal records give false both ways, as a
// sort order needs.
bool OPT_SHIFT_REG_POTENTIAL_CANDIDATE::is_more_timing_critical_than_other(
    const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* other) const {
  if (!m_candidate_timing_info) return false;
  if (!other->m_candidate_timing_info) return true;
  const std::vector<int>& a = m_candidate_timing_info->m_sorted_slacks;
  const std::vector<int>& b = other->m_candidate_timing_info->m_sorted_slacks;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  if (a.size() != b.size()) return a.size() > b.size();
  return other->m_candidate_timing_info->m_slack_ratio > m_candidate_timing_info->m_slack_ratio;
}

void OPT_SHIFT_REG_POTENTIAL_CANDIDATE::dump_timing_info() const {
  INFER_ASSERT(m_candidate_timing_info != 0);
  const OPT_SR_CANDIDATE_TIMING_INFO& t = *m_candidate_timing_info;
  std::string line = msg_format(
      "Slack ratio and slacks (corrected for threshold) on shift reg bit %s %s (%s): slack ratio %.2f, requirement %d, "
      "data-in %d, ena %d, taps(%d): ",
      m_first_dff->get_string_hpath().c_str(), m_first_dff->get_name().c_str(),
      is_timing_critical() ? "timing critical" : "not critical", t.m_slack_ratio,
      t.m_requirement == NO_SLACK ? -1 : t.m_requirement, t.m_data_in_slack, t.m_ena_slack,
      static_cast<int>(t.m_tap_oterm_slacks.size()));
  for (size_t i = 0; i < t.m_tap_oterm_slacks.size(); ++i)
    line += msg_format("tap %d:%d ", static_cast<int>(i), t.m_tap_oterm_slacks[i]);
  infer_msg_debug("%s", line.c_str());
  std::string sorted = msg_format("** Sorted slacks (%d): ", static_cast<int>(t.m_sorted_slacks.size()));
  for (size_t i = 0; i < t.m_sorted_slacks.size(); ++i)
    sorted += msg_format("%d:%d ", static_cast<int>(i), t.m_sorted_slacks[i]);
  infer_msg_debug("%s", sorted.c_str());
}

// Starts from the family's base value, adds the relaxed and speed increases, and lets a nonzero
// opt_tds_sr_slack_threshold replace the sum. With the default settings, family 7 relaxed under
// the speed goal gives 650 + 1000 + 20000 = 21650.
void opt_compute_threshold_slack_for_sr(CMP_FACADE* facade, const HDB_SGATE_INSTANCE_NAME* instance, bool relaxed,
                                        int* threshold) {
  static const int s_relaxed_increase = cfg_get_int_value("opt_tds_sr_relaxed_slack_threshold_increase", 1000);
  static const int s_speed_increase = cfg_get_int_value("opt_tds_sr_speed_threshold_increase", 20000);
  const int override_value = cfg_get_int_value("opt_tds_sr_slack_threshold", 0);
  int value = 0;
  switch (static_cast<int>(facade->get_family())) {
    case 6: case 34: value = 1000; break;
    case 7: case 8: case 25: case 36: case 45: case 47: case 56: case 59: value = 650; break;
    case 14: case 52: value = 1600; break;
    case 17: value = 1800; break;
    case 35: case 50: case 60: value = 820; break;
    default: INFER_INTERNAL_ERROR("Unexpected family");
  }
  if (relaxed) value += s_relaxed_increase;
  if (facade->get_optimization_goal(instance) == CMP_FACADE::OPTIMIZATION_GOAL_SPEED) value += s_speed_increase;
  if (override_value != 0) value = override_value;
  infer_msg_debug("Timing-driven shift register inference is using threshold slack %d. Slacks are %s", value,
                  relaxed ? "relaxed" : "normal");
  tag_it(19, value);
  *threshold = value;
}

// Goes on after the first critical bit, so every bit in the list leaves with a fresh record.
// Returns true when none is critical, which includes an empty list.
bool opt_check_timing_for_sr(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* bits) {
  bool ok = true;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *bits) {
    data->compute_timing_info();
    if (data->is_timing_critical()) ok = false;
  }
  return ok;
}
