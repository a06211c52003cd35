#include "io_file_error.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "host_record.h"
#include "msg_format.h"

IO_FILE_ERROR::IO_FILE_ERROR(const std::string& file, int line, const std::string& text)
    : std::runtime_error(line > 0 ? msg_format("%s:%d: %s", file.c_str(), line, text.c_str())
                                  : msg_format("%s: %s", file.c_str(), text.c_str())),
      m_file(file),
      m_line(line),
      m_text(text) {}

std::string io_read_whole_file(const std::string& path) {
  auto fail = [&](const char* why) {
    IO_FILE_ERROR e(path, 0, why);
    host_record::add_error(e.what());
    throw e;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) fail("is a directory, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open the file");
  try {
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) fail("read error");
    return s.str();
  } catch (const std::bad_alloc&) {
    fail("out of memory while reading the file");
  }
  return {};
}
