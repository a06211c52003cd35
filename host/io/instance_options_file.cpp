/*
 * Turns option text into checked assignments and hands them to HDB_DERIVED_OPTION. parse takes the
 * text line by line, drops comments, splits the rest into words and appends one entry per line to
 * a vector; a bad line goes to fail, which records the error and throws. apply_file starts setting
 * options after parse has returned the full list.
 */
#include "instance_options_file.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "hdb_derived_option.h"
#include "host_record.h"
#include "io_file_error.h"

namespace {

constexpr size_t MAX_LINE = 4096;

[[noreturn]] void fail(const std::string& file, int line, const std::string& text) {
  IO_FILE_ERROR e(file, line, text);
  host_record::add_error(e.what());
  throw e;
}

// strtoll reports overflow through errno but does not clear it, so errno is reset first. "12x"
// stops at 'x' and fails the end test; an empty string would pass that test and is refused up
// front. *out is written on success only.
bool parse_int(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool is_bool_word(const std::string& s) {
  for (const char* w : {"ON", "OFF", "on", "off", "true", "false", "TRUE", "FALSE", "1", "0"})
    if (s == w) return true;
  return false;
}

}  // namespace

std::vector<INSTANCE_OPTION_LINE> INSTANCE_OPTIONS_FILE::parse(const std::string& text, const std::string& file) {
  std::vector<INSTANCE_OPTION_LINE> out;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // Measured before the comment is cut off, so a long comment counts too.
    if (raw.size() > MAX_LINE) fail(file, number, "line longer than 4096 characters");
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::string instance, option, value, extra;
    if (!(words >> instance)) continue;
    if (!(words >> option >> value)) fail(file, number, "expected \"<instance> <option number> <value>\"");
    if (words >> extra) fail(file, number, "unexpected text after the value: \"" + extra + "\"");
    long long opt = 0;
    if (!parse_int(option, 1, 99999, &opt)) fail(file, number, "\"" + option + "\" is not an option number (1 to 99999)");
    long long v = 0;
    // The number is parsed just to check it; the entry keeps the value as the word that was read.
    // Options not named in these two tests take any word.
    if ((opt == 504 || opt == 883) && !parse_int(value, -1000000000, 1000000000, &v))
      fail(file, number, "option " + option + " takes an integer, not \"" + value + "\"");
    if ((opt == 612 || opt == 528 || opt == 464) && !is_bool_word(value))
      fail(file, number, "option " + option + " takes ON or OFF, not \"" + value + "\"");
    // "*" stands for the whole design: the value every instance inherits.
    out.push_back({instance == "*" ? std::string() : instance, static_cast<int>(opt), value, number});
  }
  return out;
}

size_t INSTANCE_OPTIONS_FILE::apply_file(const std::string& path) {
  const std::vector<INSTANCE_OPTION_LINE> lines = parse(io_read_whole_file(path), path);
  for (const INSTANCE_OPTION_LINE& l : lines) HDB_DERIVED_OPTION::set_option(l.instance, l.option, l.value);
  return lines.size();
}
