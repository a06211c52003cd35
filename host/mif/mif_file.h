// Memory-initialisation (MIF) files.
//
// Written form (lines end with a line feed):
//   WIDTH=<w>;  DEPTH=<d>;  (blank)  ADDRESS_RADIX=UNS;  DATA_RADIX=BIN;  (blank)  CONTENT BEGIN
//   then one line per address: a tab, the address in decimal, " : ", the word's bits from the
//   highest to bit 0, ";"   and last "END;".
// Read form: the written form and the common variations: keys in any case and order before CONTENT,
// address and data radixes BIN, OCT, HEX, DEC, UNS, "--" line comments and "%...%" block comments,
// several words a line ("a : v0 v1 ...;" fills a, a+1, ...) and ranges ("[a..b] : v;" fills a to
// b, several values repeat over the range). Addresses not listed are 0; a later line overrides an
// earlier one. Any other text, an address past the depth or a value wider than the width is an error
// naming the file and line, and nothing is returned.
#pragma once

#include <string>

#include "mif_content.h"

class MIF_FILE {
 public:
  // Writes the content; false and *error when the file cannot be written completely.
  static bool write(const std::string& path, const MIF_CONTENT& content, std::string* error = nullptr);
  // Reads a file with the geometry it declares.
  static bool read(const std::string& path, MIF_CONTENT& content, std::string* error = nullptr);
  // Reads a file that must declare exactly this depth and width; a different geometry fails.
  static bool read(const std::string& path, unsigned depth, unsigned width, MIF_CONTENT& content,
                   std::string* error = nullptr);
  // Parses text already in memory; name is used in error texts.
  static bool parse(const std::string& text, const std::string& name, MIF_CONTENT& content,
                    std::string* error = nullptr);
};
