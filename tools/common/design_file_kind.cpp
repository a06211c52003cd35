#include "design_file_kind.h"

#include <cctype>
#include <fstream>

namespace host_program {
namespace {

// The first line that holds more than blanks (and, with comment set, more than a comment), with its
// number; false when there is none or the file cannot be read.
bool first_statement(const std::string& path, char comment, std::string* line, int* number) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  for (int n = 1; std::getline(in, text) && n <= 100000; ++n) {
    if (comment != '\0') text = text.substr(0, text.find(comment));
    size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    if (b == text.size()) continue;
    *line = text.substr(b, 40);
    *number = n;
    return true;
  }
  return false;
}

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += std::isprint(c) ? static_cast<char>(c) : '?';
  return out;
}

// False with error naming the file, its first statement and what the file is not, when that
// statement does not begin with `first`.
bool check_first(const std::string& path, char comment, char first, const char* kind, const char* expected,
                 std::string* error) {
  std::string line;
  int number = 0;
  if (!first_statement(path, comment, &line, &number) || line[0] == first) return true;
  *error = path + ":" + std::to_string(number) + ": not a " + kind + " (it begins with \"" + printable(line) + "\", not " +
           expected + ")";
  return false;
}

}  // namespace

bool check_blif_file(const std::string& path, std::string* error) {
  return check_first(path, '#', '.', "BLIF file", "a directive such as .model", error);
}

bool check_yosys_json_file(const std::string& path, std::string* error) {
  return check_first(path, '\0', '{', "Yosys JSON netlist", "a JSON object", error);
}

}  // namespace host_program
