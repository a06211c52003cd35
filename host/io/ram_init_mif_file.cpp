#include "ram_init_mif_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "msg_format.h"

bool ram_init_mif_write(const std::string& path, int depth, int width, const std::vector<std::string>& words,
                        std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = msg_format("%s: cannot be written", path.c_str());
    return false;
  }
  out << "DEPTH = " << depth << ";\nWIDTH = " << width << ";\nADDRESS_RADIX = UNS;\nDATA_RADIX = BIN;\n"
      << "CONTENT BEGIN\n";
  for (int a = 0; a < depth; ++a) {
    std::string w = a < static_cast<int>(words.size()) ? words[a] : std::string();
    w.resize(width, '0');
    out << "  " << a << " : " << std::string(w.rbegin(), w.rend()) << ";\n";
  }
  out << "END;\n";
  out.close();
  if (!out) {
    *error = msg_format("%s: write failed", path.c_str());
    return false;
  }
  return true;
}

namespace {

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool parse_uint(const std::string& s, long* v) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *v = std::stol(s);
  return true;
}

}  // namespace

bool ram_init_mif_read(const std::string& path, int depth, int width, std::vector<std::string>* words,
                       std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = msg_format("%s: cannot be read", path.c_str());
    return false;
  }
  long file_depth = -1, file_width = -1;
  bool in_content = false, ended = false;
  std::vector<std::string> result;
  std::string raw;
  int line_no = 0;
  auto fail = [&](const char* what) {
    *error = msg_format("%s:%d: %s", path.c_str(), line_no, what);
    return false;
  };
  while (std::getline(in, raw)) {
    ++line_no;
    if (raw.size() > 4096) return fail("line too long");
    std::string line = trim(raw.substr(0, raw.find("--")));
    if (line.empty()) continue;
    if (ended) return fail("text after END");
    if (!in_content) {
      if (line == "CONTENT BEGIN" || line == "CONTENT") {
        if (file_depth <= 0 || file_width <= 0) return fail("CONTENT before DEPTH and WIDTH");
        if ((depth > 0 && file_depth != depth) || (width > 0 && file_width != width))
          return fail("geometry does not match the memory");
        result.assign(file_depth, std::string(file_width, '0'));
        in_content = true;
        continue;
      }
      if (line.back() != ';') return fail("missing ';'");
      std::string body = trim(line.substr(0, line.size() - 1));
      size_t eq = body.find('=');
      if (eq == std::string::npos) return fail("expected KEY = VALUE;");
      std::string key = trim(body.substr(0, eq)), value = trim(body.substr(eq + 1));
      long v = 0;
      if (key == "DEPTH" || key == "WIDTH") {
        if (!parse_uint(value, &v) || v <= 0 || v > (1L << 24)) return fail("bad number");
        (key == "DEPTH" ? file_depth : file_width) = v;
      } else if (key == "ADDRESS_RADIX") {
        if (value != "UNS" && value != "DEC") return fail("only unsigned addresses are read");
      } else if (key == "DATA_RADIX") {
        if (value != "BIN") return fail("only binary data is read");
      } else {
        return fail("unknown key");
      }
      continue;
    }
    if (line == "END;") {
      ended = true;
      continue;
    }
    if (line.back() != ';') return fail("missing ';'");
    std::string body = trim(line.substr(0, line.size() - 1));
    size_t colon = body.find(':');
    if (colon == std::string::npos) return fail("expected ADDRESS : DATA;");
    long a = 0;
    if (!parse_uint(trim(body.substr(0, colon)), &a) || a >= file_depth) return fail("bad address");
    std::string bits = trim(body.substr(colon + 1));
    if (static_cast<long>(bits.size()) != file_width) return fail("data width does not match WIDTH");
    for (char c : bits)
      if (c != '0' && c != '1') return fail("data is not binary");
    result[a] = std::string(bits.rbegin(), bits.rend());
  }
  if (!ended) return fail("missing END");
  *words = std::move(result);
  return true;
}
