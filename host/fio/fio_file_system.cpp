#include "fio_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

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
