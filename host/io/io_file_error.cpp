/*
 * Builds the message of a design-file error and provides the helpers that read a whole file or
 * take a stream's text, throwing when that fails.
 */
#include "io_file_error.h"

#include <new>

#include "fio_file_system.h"
#include "host_record.h"
#include "msg_format.h"

// what() carries the message after msg_shorten_quotes, while text() returns the text as given.
IO_FILE_ERROR::IO_FILE_ERROR(const std::string& file, int line, const std::string& text)
    : std::runtime_error(msg_shorten_quotes(line > 0 ? msg_format("%s:%d: %s", file.c_str(), line, text.c_str())
                                                     : msg_format("%s: %s", file.c_str(), text.c_str()))),
      m_file(file),
      m_line(line),
      m_text(text) {}

std::string io_read_whole_file(const std::string& path) {
  std::string text, what;
  int line = 0;
  if (FIO_FILE_SYSTEM::read_text_file(path, &text, &what, &line)) return text;
  IO_FILE_ERROR e(path, line, what);
  host_record::add_error(e.what());
  throw e;
}

std::string io_stream_text(const std::ostringstream& stream) {
  if (stream.bad()) throw std::bad_alloc();
  return stream.str();
}
