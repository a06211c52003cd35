// The timing data of one one-bit shift register: slacks at its data and enable inputs and per tap,
// all of them in ascending order, the smallest slack ratio and the first register's requirement.
#pragma once

#include <climits>
#include <vector>

struct OPT_SR_CANDIDATE_TIMING_INFO {
  int m_data_in_slack = INT_MAX;
  int m_ena_slack = INT_MAX;
  std::vector<int> m_tap_oterm_slacks;
  std::vector<int> m_sorted_slacks;
  double m_slack_ratio = 1.01;
  int m_requirement = INT_MAX;

  void copy_from(const OPT_SR_CANDIDATE_TIMING_INFO* candidate);
};
