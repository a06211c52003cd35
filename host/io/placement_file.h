// Early-placement files: one atom a line, "<atom name> <x> <y> [<subblock>]", '#' comments, blank
// lines ignored, and the header lines of the common place-file layout ("Netlist file: ...",
// "Array size: ...") skipped. x and y are non-negative numbers (the atom's early-placement
// coordinates); the subblock, a non-negative integer, becomes the atom's location element.
//
// An unknown or ambiguous atom name, an atom listed twice or a malformed line throws IO_FILE_ERROR
// naming the file and line (also recorded as a host error), and no atom is changed.
#pragma once

#include <string>

#include "io_file_error.h"
#include "cdb_atom_netlist.h"

class PLACEMENT_FILE {
 public:
  // Returns the number of atoms placed.
  static size_t read_file(const std::string& path, CDB_ATOM_NETLIST& netlist);
  static size_t read_string(const std::string& text, const std::string& file_name, CDB_ATOM_NETLIST& netlist);
  // Every top-level atom with an early placement, in list order.
  static std::string write_string(const CDB_ATOM_NETLIST& netlist);
};
