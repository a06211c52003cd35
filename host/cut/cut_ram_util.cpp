/*
 * Looks up a RAM atom's place in its logical memory, reading the atom afresh on each call. A null
 * atom or a missing parameter gives 0 or an empty string.
 */
#include "cut_ram_util.h"

#include "cdb_atom_node.h"

namespace {
int int_param(const CDB_ATOM_NODE* atom, int id) {
  long long v = 0;
  return atom && atom->get_int_param(id, &v) ? static_cast<int>(v) : 0;
}
}  // namespace

int CUT_RAM_UTIL::get_first_bit_number(const CDB_ATOM_NODE* atom) { return int_param(atom, 129); }
int CUT_RAM_UTIL::get_logical_depth(const CDB_ATOM_NODE* atom) { return int_param(atom, 126); }
int CUT_RAM_UTIL::get_logical_width(const CDB_ATOM_NODE* atom) { return int_param(atom, 127); }

std::string CUT_RAM_UTIL::get_mif_filename(const CDB_ATOM_NODE* atom) {
  std::string s;
  if (atom) atom->get_string_param(1, &s);
  return s;
}

// Cuts at the last bar only, so "top|mem|slice0" gives "top|mem", and slices under the same
// instance get the same name.
std::string CUT_RAM_UTIL::get_logical_name(const CDB_ATOM_NODE* atom) {
  if (!atom) return std::string();
  const std::string& path = atom->get_name();
  const size_t bar = path.rfind('|');
  return bar == std::string::npos ? path : path.substr(0, bar);
}
