// An error in a design file: the file, the line and what is wrong. what() reads "file:line: text"
// (or "file: text" for line 0).
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

class IO_FILE_ERROR : public std::runtime_error {
 public:
  IO_FILE_ERROR(const std::string& file, int line, const std::string& text);
  const std::string& file() const { return m_file; }
  int line() const { return m_line; }
  const std::string& text() const { return m_text; }

 private:
  std::string m_file;
  int m_line;
  std::string m_text;
};

// The whole file as text; IO_FILE_ERROR "cannot open the file" (recorded as a host error) when it
// cannot be read.
std::string io_read_whole_file(const std::string& path);

// The text of a stream built in memory; std::bad_alloc when the stream went bad on the way (it ran
// out of memory), so a cut text is never taken for the whole.
std::string io_stream_text(const std::ostringstream& stream);
