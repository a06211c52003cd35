// One-bit shift register found by the selection: its first register, tap distance and tap outputs
// (first tap first; the last is the shift register's output). Owned by the pass until grouping.
#pragma once

#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PHOPT_SHIFTREG_CANDIDATE {
 public:
  // Stores the first register and, when its output has exactly one load, that load's atom as the
  // second register (null when it is no flip-flop).
  void set_first_dff(CDB_ATOM_NODE* first);
  // Null unless there is exactly one tap output; then the output driving the data input of the
  // tap's register (internal errors when that is not a flip-flop driven by a signal).
  void set_oterm_driving_last_dff();
  void set_tap_oterm_vec(const std::vector<CDB_ATOM_OTERM*>& taps);

  bool m_same_setting = false;
  int m_number_of_taps = 0;
  CDB_ATOM_OTERM* m_oterm_driving_last_dff = nullptr;
  int m_tap_distance = 0;
  CDB_ATOM_NODE* m_first_dff = nullptr;
  CDB_ATOM_NODE* m_second_dff = nullptr;
  std::vector<CDB_ATOM_OTERM*> m_tap_oterm_vec;

  int get_tap_distance() const { return m_tap_distance; }
};
