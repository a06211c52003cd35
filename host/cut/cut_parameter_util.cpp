/*
 * Flattens what an atom stores into a list of named, typed values. Integer, boolean and enumerated
 * parameters share one id space cut up by base constants, so the range an id falls in decides its
 * name prefix and type, and the base is subtracted to get the number in the name. Bit vectors are
 * turned into text by the two helpers first.
 */
#include "cut_parameter_util.h"

#include <cstdio>

#include "cdb_atom_node.h"

const char* const WYS_DV_LCELL_LUT_MASK = "lut_mask";

namespace {

// Groups the bits in fours from bit 0, so a length that is no multiple of 4 leaves a short top
// digit filled up with zeros: 5 bits with bits 0 and 4 set give two digits, "11".
std::string hex_of_bits(const std::vector<bool>& bits) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  size_t n = (bits.size() + 3) / 4;
  // The test comes before the decrement, so the unsigned counter still visits digit 0 and an empty
  // vector yields an empty string.
  for (size_t d = n; d-- > 0;) {
    unsigned v = 0;
    for (unsigned b = 0; b < 4; ++b) {
      size_t i = d * 4 + b;
      if (i < bits.size() && bits[i]) v |= 1u << b;
    }
    s += digits[v];
  }
  return s;
}

std::string binary_of_bits(const std::vector<bool>& bits) {
  std::string s;
  for (size_t i = bits.size(); i-- > 0;) s += bits[i] ? '1' : '0';
  return s;
}

}  // namespace

void CUT_PARAMETER_UTIL::get_parameter_list(const CDB_ATOM_NODE* atom, std::vector<CUT_ATOM_PARAMETER>& list, bool,
                                            bool) const {
  list.clear();
  if (atom->is_lcell_comb() || atom->is_lutram()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", atom->get_lutmask_value());
    list.emplace_back(WYS_DV_LCELL_LUT_MASK, 3, 0, buf, false);
  }
  // The range check guards the index into the three names; a flip-flop with a value outside 0 to 2
  // gets no entry.
  if (atom->is_ff() && atom->get_power_up() >= 0 && atom->get_power_up() <= 2) {
    static const char* values[] = {"low", "high", "dont_care"};
    list.emplace_back("power_up", 2, 0, values[atom->get_power_up()], false);
  }
  // The chain relies on the bases rising from boolean to enumerated to name id. Ids from
  // CDB_PARAM_NAME_ID_BASE upwards match no branch and are left out.
  for (const auto& [id, value] : atom->get_int_params()) {
    if (id < CDB_ATOM_NODE::CDB_PARAM_BOOL_BASE)
      list.emplace_back("param_" + std::to_string(id), 1, value, "", false);
    else if (id < CDB_ATOM_NODE::CDB_PARAM_ENUM_BASE)
      list.emplace_back("bool_data_" + std::to_string(id - CDB_ATOM_NODE::CDB_PARAM_BOOL_BASE), 4, 0, "", value != 0);
    else if (id < CDB_ATOM_NODE::CDB_PARAM_NAME_ID_BASE)
      list.emplace_back("enum_data_" + std::to_string(id - CDB_ATOM_NODE::CDB_PARAM_ENUM_BASE), 1, value, "", false);
  }
  for (const auto& [id, value] : atom->get_string_params())
    list.emplace_back("string_param_" + std::to_string(id), 2, 0, value, false);
  for (const auto& [id, bits] : atom->get_bits_params()) {
    if (id < CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE)
      list.emplace_back("bits_param_" + std::to_string(id), 5, 0, binary_of_bits(bits), false);
    else
      list.emplace_back("content_" + std::to_string(id - CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE), 3, 0,
                        hex_of_bits(bits), false);
  }
}
