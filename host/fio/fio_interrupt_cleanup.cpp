#include "fio_interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr int kEntries = 16;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// An entry's state: free, being filled (not yet read by the handler), in use.
enum : int { FREE = 0, FILLING = 1, IN_USE = 2 };
char s_paths[kEntries][PATH_MAX];
FIO_INTERRUPT_CLEANUP::KIND s_kinds[kEntries];
std::atomic<int> s_state[kEntries];
std::atomic<pid_t> s_child{0};
struct sigaction s_previous[kSignalCount];

struct LINUX_DIRENT64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes what the open folder `fd` holds, folders inside it down to `depth` levels.
void remove_folder_contents(int fd, int depth) {
  alignas(8) char buf[4096];
  // Removing entries while reading a folder may hide some: passes repeat until one finds nothing.
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* d = reinterpret_cast<const LINUX_DIRENT64*>(buf + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (d->d_type == DT_DIR) {
          if (depth > 0) {
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
              remove_folder_contents(sub, depth - 1);
              ::close(sub);
            }
          }
          removed |= ::unlinkat(fd, name, AT_REMOVEDIR) == 0;
        } else {
          removed |= ::unlinkat(fd, name, 0) == 0;
        }
      }
    }
    if (!removed) break;
  }
}

void clean_up_and_stop(int sig) {
  if (const pid_t child = s_child.load(); child > 0) ::kill(child, SIGKILL);
  for (int i = 0; i < kEntries; ++i) {
    if (s_state[i].load() != IN_USE) continue;
    if (s_kinds[i] == FIO_INTERRUPT_CLEANUP::KIND::FILE) {
      ::unlink(s_paths[i]);
      continue;
    }
    const int fd = ::open(s_paths[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
      remove_folder_contents(fd, 3);
      ::close(fd);
    }
    ::rmdir(s_paths[i]);
  }
  // Then what the signal did before (the earlier handler, or ending the process): the signal is
  // blocked while this handler runs, so it arrives again once the handler returns.
  for (int k = 0; k < kSignalCount; ++k)
    if (kSignals[k] == sig) ::sigaction(sig, &s_previous[k], nullptr);
  ::raise(sig);
}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int k = 0; k < kSignalCount; ++k) {
      if (::sigaction(kSignals[k], nullptr, &s_previous[k]) != 0 || s_previous[k].sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = clean_up_and_stop;
      sigemptyset(&sa.sa_mask);
      ::sigaction(kSignals[k], &sa, nullptr);
    }
  });
}

}  // namespace

int FIO_INTERRUPT_CLEANUP::add(const std::string& path, KIND kind) {
  install_handler();
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kEntries; ++i) {
    int expected = FREE;
    if (!s_state[i].compare_exchange_strong(expected, FILLING)) continue;
    std::memcpy(s_paths[i], path.c_str(), path.size() + 1);
    s_kinds[i] = kind;
    s_state[i].store(IN_USE);
    return i;
  }
  return -1;
}

void FIO_INTERRUPT_CLEANUP::remove(int entry) {
  if (entry >= 0 && entry < kEntries) s_state[entry].store(FREE);
}

void FIO_INTERRUPT_CLEANUP::set_child(pid_t pid) {
  install_handler();
  s_child.store(pid);
}
