/*
 * Keeps a mutex-guarded stack of open timers and reports each open and close to host_record.
 * Opening pushes a bin with its wall and processor start times; elapsed time is read from the last
 * bin still open. Module and tag go to the record and are not kept in the bin.
 */
#include "gen_profile_bins.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "host_record.h"

namespace {

struct BIN {
  std::string name;
  std::chrono::steady_clock::time_point wall;
  std::clock_t cpu;
};

struct BINS {
  std::mutex lock;
  std::vector<BIN> open;
};

BINS& bins() {
  static BINS b;
  return b;
}

void do_open(const char* module, const char* name, const char* tag) {
  BINS& b = bins();
  std::lock_guard<std::mutex> g(b.lock);
  b.open.push_back({name ? name : "", std::chrono::steady_clock::now(), std::clock()});
  // Recorded under the lock, so the events follow the order of the stack changes.
  host_record::add_profile_event({true, module ? module : "", name ? name : "", tag ? tag : ""});
}

}  // namespace

void GEN_PROFILE_BINS::open_with_tag(const char* module, const char* name, int, const char* tag) {
  do_open(module, name, tag);
}

void GEN_PROFILE_BINS::open(const char* module, const char* name, int) { do_open(module, name, nullptr); }

void GEN_PROFILE_BINS::close(const char* name) {
  BINS& b = bins();
  std::lock_guard<std::mutex> g(b.lock);
  if (!name) {
    b.open.clear();
  } else {
    // Searches from the newest bin, so with A, B, A open, closing A leaves A, B.
    for (size_t i = b.open.size(); i-- > 0;) {
      if (b.open[i].name == name) {
        b.open.erase(b.open.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  // The event is recorded even when no open bin had that name.
  host_record::add_profile_event({false, "", name ? name : "", ""});
}

double GEN_PROFILE_BINS::get_elapsed_time(int kind, int) {
  BINS& b = bins();
  std::lock_guard<std::mutex> g(b.lock);
  if (b.open.empty()) return 0.0;
  const BIN& bin = b.open.back();
  // Processor time covers the whole process, so work in other threads counts too.
  if (kind == 2) return static_cast<double>(std::clock() - bin.cpu) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - bin.wall).count();
}

int GEN_PROFILE_BINS::open_count() {
  BINS& b = bins();
  std::lock_guard<std::mutex> g(b.lock);
  return static_cast<int>(b.open.size());
}
