// What a RAM or LUT-RAM atom says about the logical memory it is a slice of, read from its
// parameters: first bit = the column index (129), logical depth = the word count (126), logical
// width = the column count (127), MIF name = text parameter 1, logical name = the atom's
// hierarchical path up to its last "|" (the memory's own instance), or its whole path without one.
#pragma once

#include <string>

class CDB_ATOM_NODE;

class CUT_RAM_UTIL {
 public:
  static int get_first_bit_number(const CDB_ATOM_NODE* atom);
  static int get_logical_depth(const CDB_ATOM_NODE* atom);
  static int get_logical_width(const CDB_ATOM_NODE* atom);
  static std::string get_mif_filename(const CDB_ATOM_NODE* atom);
  static std::string get_logical_name(const CDB_ATOM_NODE* atom);
};
