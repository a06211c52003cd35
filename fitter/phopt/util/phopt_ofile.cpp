/*
 * Picks a free file name by creating candidates exclusively until one succeeds, then lets the
 * caller write to it. The constructor first reserves the name with an empty file and then reopens
 * that file through the stream; the destructor closes it and reports the outcome. open_unique runs
 * the same search without an object, but returns null where the class raises an internal error.
 */
#include "phopt_ofile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fio_file_system.h"
#include "msg_format.h"
#include "msg_internal_error.h"
#include "phopt_msg.h"

namespace {

// A file name must fit a host name buffer of this size, terminator included.
const std::size_t BUF_SIZE = 128;

[[noreturn]] void fail(const std::string& text, int line) {
  MSG_INTERNAL_ERROR::report(text.c_str(), "PHOPT", "phopt_ofile.cpp", line);
}

// The test for ".." looks anywhere in the part, so "a..b" is refused too.
bool is_plain_part(const char* part, bool may_be_empty) {
  if (!part) return false;
  if (!*part) return may_be_empty;
  return std::strchr(part, '/') == nullptr && std::strstr(part, "..") == nullptr;
}

// A counter of -1 stands for the plain name, and an empty extension keeps its dot: "dump" gives
// "dump.", then "dump_0.". The length limit applies to the whole path, directory included.
std::string candidate(const char* dir, const char* name, const char* ext, int counter) {
  std::string n;
  if (counter < 0)
    n = dir ? msg_format("%s/%s.%s", dir, name, ext) : msg_format("%s.%s", name, ext);
  else
    n = dir ? msg_format("%s/%s_%d.%s", dir, name, counter, ext) : msg_format("%s_%d.%s", name, counter, ext);
  if (!(n.size() < BUF_SIZE)) fail("num_chars < BUF_SIZE", __LINE__);
  return n;
}

}  // namespace

PHOPT_OFILE::PHOPT_OFILE(const char* dir, const char* name, const char* ext, PHOPT_MSG* msg) : m_msg(msg) {
  create_unique_filename(dir, name, ext);
  // The file exists now, created empty by us: open it without creating or truncating anything.
  m_file.open(m_filename, std::ios::in | std::ios::out);
  if (!m_file.is_open()) {
    // Only a file this object created is removed; otherwise the name may belong to someone else.
    if (m_reserved) osi_native_remove(m_filename.c_str());
    fail("m_file.is_open()", __LINE__);
  }
  if (m_msg) m_msg->printf(2, "Opened file %s for write.", m_filename.c_str());
}

PHOPT_OFILE::~PHOPT_OFILE() noexcept(false) {
  if (!m_file.is_open()) fail("m_file.is_open()", __LINE__);
  m_file.close();
  if (!m_msg) return;
  // Closing sets the fail state when the last flush fails, and earlier write errors stay set
  // unless cleared, so one test covers both.
  if (m_file.fail())
    m_msg->printf(2, "Could not write file %s.", m_filename.c_str());
  else
    m_msg->printf(2, "Closed file %s.", m_filename.c_str());
}

void PHOPT_OFILE::create_unique_filename(const char* dir, const char* name, const char* ext) {
  if (!is_plain_part(name, false) || !is_plain_part(ext, true))
    fail(msg_format("Output file name \"%s\" with extension \"%s\" is not a plain file name.", name ? name : "",
                    ext ? ext : ""),
         __LINE__);
  if (dir) {
    if (FIO_FILE_SYSTEM::exists(dir)) {
      if (!FIO_FILE_SYSTEM::is_directory(dir)) fail(msg_format("Cannot create directory %s.", dir), __LINE__);
    } else {
      if (!FIO_FILE_SYSTEM::mkdir(dir)) fail(msg_format("Cannot create directory %s.", dir), __LINE__);
      if (m_msg) m_msg->printf(2, "Created Directory: %s", dir);
    }
  }
  for (int counter = -1;; ++counter) {
    std::string n = candidate(dir, name, ext, counter);
    // Cleared so that an old EEXIST cannot be taken for this call's result and keep the loop
    // going.
    errno = 0;
    FILE* f = FIO_FILE_SYSTEM::fopen_exclusive(n.c_str());
    if (f) {
      std::fclose(f);
      m_filename = n;
      m_reserved = true;
      return;
    }
    if (errno != EEXIST) {
      // Not creatable for another reason (permissions, a missing path): opening reports it.
      m_filename = n;
      m_reserved = false;
      return;
    }
  }
}

FILE* PHOPT_OFILE::open_unique(const char* name, const char* ext, std::string* chosen) {
  chosen->clear();
  if (!is_plain_part(name, false) || !is_plain_part(ext, true)) return nullptr;
  for (int counter = -1;; ++counter) {
    std::string n = counter < 0 ? msg_format("%s.%s", name, ext) : msg_format("%s_%d.%s", name, counter, ext);
    if (!(n.size() < BUF_SIZE)) return nullptr;
    *chosen = n;
    errno = 0;
    if (FILE* f = FIO_FILE_SYSTEM::fopen_exclusive(n.c_str())) return f;
    if (errno != EEXIST) return nullptr;
  }
}
