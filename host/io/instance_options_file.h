// Per-instance option file: lets a design that carries no assignments of its own (BLIF) give its
// instances host options by number, as an assignment file would. One assignment a line:
//
//   # comment (from '#' to the end of the line)
//   <instance path> <option number> <value>
//
// The instance path is the atom's hierarchical name as the design reader made it (a BLIF latch or
// LUT is named after its output net), or "*" for the whole design: the design-wide value, which
// every instance without its own (or a parent's) value inherits, and the only form of the
// design-wide options such as 464 (shift registers into LUT-RAM). Option numbers are decimal, 1 to
// 99999; options 504 (maximum fanout) and 883 (register duplicates) take a decimal integer, 612
// (emulation write-back register), 528 (ignore maximum fanout) and 464 take ON/OFF (also on/off,
// true/false, 1/0). The value is one word;
// anything after it is an error. The whole file is checked before any option is set, so a bad file
// sets nothing.
#pragma once

#include <string>
#include <vector>

struct INSTANCE_OPTION_LINE {
  std::string instance;
  int option = 0;
  std::string value;
  int line = 0;
};

class INSTANCE_OPTIONS_FILE {
 public:
  // Parses text (named file in errors); throws IO_FILE_ERROR "file:line: ..." on the first bad line
  // (also recorded as a host error).
  static std::vector<INSTANCE_OPTION_LINE> parse(const std::string& text, const std::string& file);
  // Reads and parses the file, then sets every option (HDB_DERIVED_OPTION::set_option); returns
  // how many were set.
  static size_t apply_file(const std::string& path);
};
