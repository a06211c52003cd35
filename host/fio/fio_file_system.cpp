#include "fio_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

namespace {

struct PROJECT {
  std::mutex lock;
  std::string dir = ".";
};

PROJECT& project() {
  static PROJECT p;
  return p;
}

}  // namespace

FILE* FIO_FILE_SYSTEM::fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(name, mode);
}

FILE* FIO_FILE_SYSTEM::fopen_exclusive(const char* name) {
  if (!name) return nullptr;
  int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "w");
  if (!f) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

bool FIO_FILE_SYSTEM::write_file_replacing(const std::string& name, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = name + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
    return false;
  };
  if (name.empty()) return fail("empty file name", 0);
  if (is_directory(name.c_str())) return fail("is a directory", 0);
  static std::atomic<unsigned> s_count{0};
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_count++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return fail("cannot create a file beside it", errno);
  }
  if (fd < 0) return fail("cannot create a file beside it", EEXIST);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("write failed", e);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return fail("write failed", e);
  }
  if (::rename(temp.c_str(), name.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return fail("cannot be replaced", e);
  }
  return true;
}

bool FIO_FILE_SYSTEM::read_text_file(const std::string& name, std::string* text, std::string* what, int* line) {
  auto fail = [&](const std::string& why, int at = 0) {
    if (what) *what = why;
    if (line) *line = at;
    return false;
  };
  text->clear();
  if (is_directory(name.c_str())) return fail("is a directory, not a file");
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open the file");
  struct CLOSER {
    int fd;
    ~CLOSER() { ::close(fd); }
  } closer{fd};
  constexpr size_t kChunk = size_t(1) << 20;
  try {
    for (;;) {
      const size_t at = text->size();
      text->resize(at + kChunk);
      ssize_t n = ::read(fd, text->data() + at, kChunk);
      while (n < 0 && errno == EINTR) n = ::read(fd, text->data() + at, kChunk);
      if (n < 0) {
        const int e = errno;
        text->clear();
        return fail(std::string("read error: ") + std::strerror(e));
      }
      text->resize(at + static_cast<size_t>(n));
      if (const void* nul = std::memchr(text->data() + at, '\0', static_cast<size_t>(n))) {
        const char* end = static_cast<const char*>(nul);
        const long at_line = 1 + std::count(static_cast<const char*>(text->data()), end, '\n');
        text->clear();
        return fail("NUL byte: not a text file", static_cast<int>(std::min<long>(at_line, INT_MAX)));
      }
      if (n == 0) break;
    }
    text->shrink_to_fit();
  } catch (const std::bad_alloc&) {
    std::string().swap(*text);
    return fail("out of memory while reading the file");
  }
  return true;
}

bool FIO_FILE_SYSTEM::exists(const char* name) {
  struct stat st;
  return name && ::stat(name, &st) == 0;
}

bool FIO_FILE_SYSTEM::is_directory(const char* name) {
  struct stat st;
  return name && ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FIO_FILE_SYSTEM::mkdir(const char* name) {
  if (!name) return false;
  if (::mkdir(name, 0755) == 0) return true;
  return errno == EEXIST && is_directory(name);
}

std::string FIO_FILE_SYSTEM::get_project_directory() {
  PROJECT& p = project();
  std::lock_guard<std::mutex> g(p.lock);
  return p.dir;
}

void FIO_FILE_SYSTEM::set_project_directory(const std::string& dir) {
  PROJECT& p = project();
  std::lock_guard<std::mutex> g(p.lock);
  p.dir = dir.empty() ? "." : dir;
}

bool osi_native_remove(const char* name) { return name && ::unlink(name) == 0; }
