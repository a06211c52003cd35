// Parameter readers of the cell utility: the parameters of an atom as a netlist writer lists them.
//
// Host choice, the list of an atom in this order: the LUT mask of a LUT or LUT-RAM (named
// WYS_DV_LCELL_LUT_MASK, type 3, 16 lower-case hexadecimal digits); a flip-flop's power-up value
// when set ("power_up", type 2: "low", "high" or "dont_care"); then the atom's numbered parameters
// in the order the atom keeps them: plain integers "param_<n>" and enumerated data "enum_data_<n>"
// (type 1), boolean data "bool_data_<n>" (type 4), text "string_param_<n>" (type 2), plain bit vectors
// "bits_param_<n>" (type 5, most significant bit first) and initial contents "content_<n>" (type 3,
// hexadecimal, most significant digit first). Name ids are not parameters.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;
class MEM_SEGMENT;

// The host's name of the LUT-mask parameter.
extern const char* const WYS_DV_LCELL_LUT_MASK;

// Cell utility of a family; the memory segment is where its answers would be kept (none needed).
class CUT_UTIL {
 public:
  CUT_UTIL(int family, MEM_SEGMENT* segment) : m_family(family), m_segment(segment) {}
  int get_family() const { return m_family; }

 private:
  int m_family;
  MEM_SEGMENT* m_segment;
};

class CUT_ATOM_PARAMETER {
 public:
  // Types: 1 integer, 2 string, 3 hexadecimal digits, 4 boolean, 5 binary digits.
  CUT_ATOM_PARAMETER(std::string name, int type, long long int_value, std::string string_value, bool bool_value)
      : m_name(std::move(name)),
        m_type(type),
        m_int(int_value),
        m_string(std::move(string_value)),
        m_bool(bool_value) {}
  const std::string& get_name() const { return m_name; }
  int get_type() const { return m_type; }
  long long get_int_value() const { return m_int; }
  const std::string& get_string_value() const { return m_string; }
  bool get_bool_value() const { return m_bool; }

 private:
  std::string m_name;
  int m_type;
  long long m_int;
  std::string m_string;
  bool m_bool;
};

class CUT_PARAMETER_UTIL {
 public:
  explicit CUT_PARAMETER_UTIL(CUT_UTIL* util) : m_util(util) {}
  // Fills list (emptied first) with the atom's parameters; the flags (include defaults, include
  // hidden) do not change the list in this host.
  void get_parameter_list(const CDB_ATOM_NODE* atom, std::vector<CUT_ATOM_PARAMETER>& list, bool with_defaults,
                          bool with_hidden) const;

 private:
  CUT_UTIL* m_util;
};
