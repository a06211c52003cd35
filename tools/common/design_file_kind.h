// A first look at a design file, so a file of the wrong kind is named as such instead of failing
// deep in a reader's parse.
#pragma once

#include <string>

namespace host_program {

// False with error "FILE:LINE: not a BLIF file (...)" when the file's first statement is no BLIF
// directive. A file that cannot be read passes: its reader says why.
bool check_blif_file(const std::string& path, std::string* error);
// False with error "FILE:LINE: not a Yosys JSON netlist (...)" when the file does not begin with a
// JSON object. A file that cannot be read passes: its reader says why.
bool check_yosys_json_file(const std::string& path, std::string* error);

}  // namespace host_program
