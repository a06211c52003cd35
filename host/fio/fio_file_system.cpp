#include "fio_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "fio_interrupt_cleanup.h"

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

namespace {

// Writes all of the text to the open descriptor; 0 or the error number.
int write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// True when the name, followed through its links, is something other than a regular file (a
// device, a pipe), or a link into /proc (/dev/stdout: an open file of the process): such a target
// is written in place, never replaced.
bool is_written_in_place(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    std::string target(buf, static_cast<size_t>(n));
    if (target.rfind("/proc/", 0) == 0) return true;
    if (target[0] != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = target;
  }
  return false;
}

// Holds one temporary's name in the interrupt clean-up table while it exists; a name too long for the table (or a
// full table) is simply not cleaned up on an interrupt.
class TEMP_SLOT {
 public:
  explicit TEMP_SLOT(const std::string& name) { m_entry = FIO_INTERRUPT_CLEANUP::add(name, FIO_INTERRUPT_CLEANUP::KIND::FILE); }
  ~TEMP_SLOT() { FIO_INTERRUPT_CLEANUP::remove(m_entry); }
  TEMP_SLOT(const TEMP_SLOT&) = delete;
  TEMP_SLOT& operator=(const TEMP_SLOT&) = delete;

 private:
  int m_entry = -1;
};

}  // namespace

bool FIO_FILE_SYSTEM::write_file_replacing(const std::string& name, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = name + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
    return false;
  };
  if (name.empty()) return fail("empty file name", 0);
  if (is_directory(name.c_str())) return fail("is a directory", 0);
  if (is_written_in_place(name)) {
    // Appended, after what this process has printed so far (/dev/stdout redirected to a file).
    std::fflush(nullptr);
    // A pipe nobody reads is an error, not a wait for ever; the writing itself blocks as usual.
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail("cannot open for writing", errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int e = write_all(fd, text);
    // When it is the file this process's output goes to, that output continues after the text
    // instead of writing over it.
    struct stat target {}, out {};
    if (e == 0 && ::fstat(fd, &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
        target.st_dev == out.st_dev && target.st_ino == out.st_ino)
      ::lseek(STDOUT_FILENO, 0, SEEK_END);
    if (::close(fd) != 0 && e == 0) e = errno;
    return e == 0 ? true : fail("write failed", e);
  }
  // A regular file replaced keeps its permissions; a new one gets those of a new file.
  struct stat old;
  const bool replacing = ::stat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  static std::atomic<unsigned> s_count{0};
  int fd = -1;
  std::string temp;
  // The name is in the interrupt table before the file exists, so no interrupt can come between
  // its creation and its registration; a name taken by someone else leaves the table again at once.
  std::optional<TEMP_SLOT> slot;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_count++);
    slot.reset();
    slot.emplace(temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail("cannot create a file beside it", errno);
  }
  if (fd < 0) return fail("cannot create a file beside it", EEXIST);
  auto discard = [&](const char* what, int e) {
    ::unlink(temp.c_str());
    return fail(what, e);
  };
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
    const int e = errno;
    ::close(fd);
    return discard("cannot keep its permissions", e);
  }
  if (const int e = write_all(fd, text)) {
    ::close(fd);
    return discard("write failed", e);
  }
  if (::close(fd) != 0) return discard("write failed", errno);
  if (::rename(temp.c_str(), name.c_str()) != 0) return discard("cannot be replaced", errno);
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
