/*
 * Keeps the tag calls in one process-wide list behind a mutex, hands out copies of it, and empties
 * it through a reset hook registered at first use.
 */
#include "tag_usage.h"

#include <mutex>

#include "host_test.h"

namespace {

struct TAGS {
  std::mutex lock;
  std::vector<TAG_RECORD> records;
};

void reset_tags();

TAGS& tags() {
  static TAGS t;
  static const bool s_hooked = (host_test::add_reset_hook(&reset_tags), true);
  (void)s_hooked;
  return t;
}

void reset_tags() {
  TAGS& t = tags();
  std::lock_guard<std::mutex> g(t.lock);
  t.records.clear();
}

}  // namespace

void tag_record_values(int tag, std::vector<std::string> values) {
  TAGS& t = tags();
  std::lock_guard<std::mutex> g(t.lock);
  t.records.push_back({tag, std::move(values)});
}

std::vector<TAG_RECORD> tag_recorded() {
  TAGS& t = tags();
  std::lock_guard<std::mutex> g(t.lock);
  return t.records;
}

std::vector<TAG_RECORD> tag_recorded(int tag) {
  std::vector<TAG_RECORD> out;
  // This works on a copy and must not hold the lock itself, because the called overload takes the
  // same non-recursive mutex.
  for (auto& r : tag_recorded())
    if (r.tag == tag) out.push_back(r);
  return out;
}
