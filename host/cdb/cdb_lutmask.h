// A LUT mask of up to six inputs held as 64 bits. Bit i is the output for the input values whose
// input k is bit k of i (input k is port DB_DATAA + k). A mask of K inputs is stored replicated over
// all 64 bits, so the unused inputs do not matter and every mask reads as a six-input function.
#pragma once

#include <string>
#include <vector>

class CDB_LUTMASK {
 public:
  static constexpr int max_num_inputs = 6;

  CDB_LUTMASK() = default;
  CDB_LUTMASK(unsigned long long value, int num_inputs) { set_value(value, num_inputs); }

  // Takes the low 2^K bits of value as the function of K inputs (K clamped to 0..6).
  void set_value(unsigned long long value, int num_inputs);
  unsigned long long get_value() const { return m_value; }
  int get_num_inputs() const { return m_num_inputs; }
  // Output for the input values in the low bits of inputs.
  bool eval(unsigned inputs) const { return (m_value >> (inputs & 63u)) & 1u; }
  // True when the function does not depend on input k.
  bool is_independent_of(int k) const;
  // rot[i] is the physical position of logical input i: new bit p = old bit r where bit rot[i] of p
  // is bit i of r.
  void rotate_inputs(const std::vector<int>& rot);
  // Complements every input: new bit i = old bit (63 - i). Turns a mask whose inputs count
  // active-high into one whose inputs count active-low, and back.
  void complement_inputs();
  // Device families whose masks count the LUT data inputs active-low (8, 15, 47, 56).
  static bool family_has_active_low_inputs(int family) { return family == 8 || family == 15 || family == 47 || family == 56; }

  // Host string form: upper-case hex of the low 2^n bits (at least one digit), no prefix.
  static std::string get_string_value(const CDB_LUTMASK& mask, int num_inputs);
  std::string to_string() const { return get_string_value(*this, m_num_inputs); }

  bool operator==(const CDB_LUTMASK& o) const { return m_value == o.m_value; }

 private:
  unsigned long long m_value = 0;
  signed char m_num_inputs = max_num_inputs;
};
