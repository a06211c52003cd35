/*
 * Keeps one process-wide list of design partitions and answers which of them a hierarchical path
 * belongs to. The instance is built on the first request, which also registers a reset hook that
 * drops added partitions and makes the manager available again. The constructor runs clear(), so a
 * root entry sits at the front before any lookup.
 */
#include "idu_partition_manager.h"

#include <mutex>

#include "host_test.h"

namespace {

bool s_available = true;

}  // namespace

IDU_PARTITION_MANAGER::IDU_PARTITION_MANAGER() { clear(); }

IDU_PARTITION_MANAGER* IDU_PARTITION_MANAGER::get_instance(int, bool, bool) {
  static IDU_PARTITION_MANAGER* s_manager = [] {
    host_test::add_reset_hook([] {
      s_available = true;
      get_instance()->clear();
    });
    return new IDU_PARTITION_MANAGER();
  }();
  return s_available ? s_manager : nullptr;
}

void IDU_PARTITION_MANAGER::set_available(bool on) {
  // Called first so that the reset hook exists before the flag changes; a later reset then
  // restores it.
  get_instance();
  s_available = on;
}

void IDU_PARTITION_MANAGER::clear() {
  m_partitions.clear();
  m_partitions.push_back({"root_partition", ""});
}

void IDU_PARTITION_MANAGER::add_partition(const std::string& name, const std::string& short_hpath) {
  m_partitions.push_back({name, short_hpath});
}

const IDU_PARTITION* IDU_PARTITION_MANAGER::get_partition_for_short_hpath(const std::string& path) const {
  const IDU_PARTITION* best = &m_partitions.front();
  for (const IDU_PARTITION& p : m_partitions) {
    // Only a strictly longer root path can replace the current best, so of two equal paths the one
    // added first wins.
    if (p.short_hpath.empty() || p.short_hpath.size() <= best->short_hpath.size()) continue;
    // The character after the prefix must be '|': root path "a|b" encloses "a|b|c" but not "a|bc".
    const bool encloses = path == p.short_hpath ||
                          (path.size() > p.short_hpath.size() && path.compare(0, p.short_hpath.size(), p.short_hpath) == 0 &&
                           path[p.short_hpath.size()] == '|');
    if (encloses) best = &p;
  }
  return best;
}
