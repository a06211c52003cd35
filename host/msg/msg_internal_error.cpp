/*
 * Turns a broken invariant into a host record followed by an exception with the same data.
 */
#include "msg_internal_error.h"

#include "host_record.h"

// The base class is initialised first, so it reads the strings before the members move them away.
MSG_INTERNAL_ERROR_EXCEPTION::MSG_INTERNAL_ERROR_EXCEPTION(std::string text, std::string module, std::string file,
                                                           int line)
    : std::runtime_error("Internal Error: " + text + " (module " + module + ", " + file + ":" + std::to_string(line) +
                         ")"),
      m_text(std::move(text)),
      m_module(std::move(module)),
      m_file(std::move(file)),
      m_line(line) {}

void MSG_INTERNAL_ERROR::report(const char* text, const char* module, const char* file, int line) {
  host_record::INTERNAL_ERROR e{text ? text : "", module ? module : "", file ? file : "", line};
  // Recorded before the throw, so the entry remains even when a caller catches the exception.
  host_record::add_internal_error(e);
  throw MSG_INTERNAL_ERROR_EXCEPTION(e.text, e.module, e.file, e.line);
}
