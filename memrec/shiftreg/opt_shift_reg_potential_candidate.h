// One recognised one-bit shift register: a chain of registers, each fed by the previous one through
// its data input, with taps at equal distances. Recognition makes these records; the multi-bit
// shift registers and their candidates are built from them. A record owns its tap vector.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "hdb_sgate_option.h"
#include "opt_sr_candidate_timing_info.h"
#include "ssc_timing.h"

class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class CMP_FACADE;
class HDB_SGATE_INSTANCE_NAME;
class INFER_RUN_RECORD;

class OPT_SHIFT_REG_POTENTIAL_CANDIDATE {
 public:
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE() = default;
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE(const OPT_SHIFT_REG_POTENTIAL_CANDIDATE&) = delete;
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE& operator=(const OPT_SHIFT_REG_POTENTIAL_CANDIDATE&) = delete;

  // Sets the first register and derives the second: the register its output alone feeds.
  void set_first_dff(CDB_SGATE_NODE* dff);
  CDB_SGATE_NODE* get_first_dff() const { return m_first_dff; }
  CDB_SGATE_NODE* get_second_dff() const { return m_second_dff; }
  // With one tap: the output feeding the last register; none otherwise.
  void set_oterm_driving_last_dff();
  CDB_SGATE_OTERM* get_oterm_driving_last_dff() const { return m_oterm_driving_last_dff; }
  CDB_SGATE_OTERM* get_tap_oterm(int i) const;
  const std::vector<CDB_SGATE_OTERM*>& get_tap_oterm_vec() const { return m_tap_oterm_vec; }
  void set_tap_oterm_vec(const std::vector<CDB_SGATE_OTERM*>& taps);
  // The outermost enclosing (bus) name of the first register; bits with the same one form a bus.
  const HDB_SGATE_INSTANCE_NAME* get_bus() const;
  // With `run`, the first record of the run that its family keeps within its hierarchy is tagged.
  void set_allow_merge_across_hier(CMP_FACADE* facade, INFER_RUN_RECORD* run = nullptr);
  int get_allow_merge_across_hier() const { return m_allow_merge_across_hier; }
  // Shorten the chain by one register at its start or its end; false when that is not possible.
  bool adjust_after_loss_of_first_dff(bool skip_timing);
  bool adjust_after_loss_of_last_dff(bool skip_timing);

  int get_number_of_taps() const { return number_of_taps; }
  void set_number_of_taps(int n) { number_of_taps = n; }
  int get_tap_distance() const { return m_tap_distance; }
  void set_tap_distance(int d) { m_tap_distance = d; }
  bool is_auto() const { return m_is_auto; }
  void set_is_auto(bool on) { m_is_auto = on; }
  ACF_ENUM_VALUE_ENUM get_ramstyle() const { return m_ramstyle; }
  void set_ramstyle(ACF_ENUM_VALUE_ENUM style) { m_ramstyle = style; }
  bool allow_any_size() const { return m_allow_any_size; }
  void set_allow_any_size(bool on) { m_allow_any_size = on; }

  // Timing: slacks from the shared timing map, corrected for the shared threshold.
  static void set_timing_info_map(SSC_TIMING_MAP* timing, SSC_REQUIREMENT_MAP* requirements, int threshold);
  static bool uses_timing_info_map(const SSC_TIMING_MAP* timing) { return s_timing_info_map == timing; }
  void compute_timing_info();
  void clone_timing_info(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* other);
  bool is_timing_critical() const;
  bool is_requirement_critical() const;
  int get_most_critical_slack() const;
  bool is_more_timing_critical_than_other(const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* other) const;
  void dump_timing_info() const;
  const OPT_SR_CANDIDATE_TIMING_INFO* get_timing_info() const { return m_candidate_timing_info.get(); }

 private:
  bool m_allow_any_size = false;
  int number_of_taps = 0;
  CDB_SGATE_OTERM* m_oterm_driving_last_dff = nullptr;
  int m_tap_distance = 0;
  CDB_SGATE_NODE* m_first_dff = nullptr;
  CDB_SGATE_NODE* m_second_dff = nullptr;
  std::vector<CDB_SGATE_OTERM*> m_tap_oterm_vec;
  bool m_is_auto = true;
  // 0 bits of other hierarchies may join (the user asked for it), 1 they may not, 2 automatic.
  int m_allow_merge_across_hier = 2;
  ACF_ENUM_VALUE_ENUM m_ramstyle = ACF_RAMSTYLE_AUTO;
  std::unique_ptr<OPT_SR_CANDIDATE_TIMING_INFO> m_candidate_timing_info;

  static SSC_TIMING_MAP* s_timing_info_map;
  static int s_threshold_slack;
  static SSC_REQUIREMENT_MAP* s_requirement_info_map;
};

// The threshold slack of timing-driven shift-register inference for the facade's family.
void opt_compute_threshold_slack_for_sr(CMP_FACADE* facade, const HDB_SGATE_INSTANCE_NAME* instance, bool relaxed,
                                        int* threshold);
// True when no bit of the list is timing critical (each bit's timing data computed first).
bool opt_check_timing_for_sr(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* bits);
