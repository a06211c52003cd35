/*
 * Keeps per-section options in maps, looks instance names up by path, and turns assignment records
 * into options on instance names. Creating an assignment writes the option on the target name
 * first and then stores the record in a process-wide list guarded by s_lock. The first creation
 * also registers the hook that empties this list on a reset.
 */
#include "hdb_namespace.h"

#include <cstdlib>
#include <mutex>

#include "cmp_facade.h"
#include "host_test.h"

namespace {

std::mutex s_lock;
std::vector<std::unique_ptr<HDB_ASSIGNMENT>> s_assignments;

// Frees the stored records, so pointers handed out earlier die here; options already written to
// target names stay set.
void reset_assignments() {
  std::lock_guard<std::mutex> g(s_lock);
  s_assignments.clear();
}

}  // namespace

HDB_INSTANCE_NAME* HDB_NAMESPACE::find_in_descendants(const std::string& path, bool, int,
                                                      HDB_INSTANCE_NAME* from) const {
  HDB_INSTANCE_NAME* at = from != nullptr ? from : m_root;
  if (m_names == nullptr || at == nullptr) return nullptr;
  size_t start = 0;
  // Each round looks one part up under the name found before: "b|c" finds "b" under the start,
  // then "c" under "b". An empty path yields null, not the start name.
  while (start <= path.size() && !path.empty()) {
    size_t bar = path.find('|', start);
    std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    at = m_names->find(part, at);
    if (at == nullptr || bar == std::string::npos) return at;
    start = bar + 1;
  }
  return path.empty() ? nullptr : at;
}

const HDB_SGATE_OPTION* HDB_SECTION::get_single_option(int option) const {
  auto i = m_options.find(option);
  return i == m_options.end() ? nullptr : &i->second;
}

void HDB_SECTION::set_option(int option, int value, const std::string& text) {
  m_options[option] = HDB_SGATE_OPTION(option, value, text);
}

HDB_SECTION* HDB_SECTION::find_section(const CMP_FACADE* facade, int type, const char* name) {
  return facade != nullptr ? facade->find_section(type, name != nullptr ? name : "") : nullptr;
}

void HDB_ASSIGNMENT::set_flag(int flag, HDB_NAMESPACE*) {
  if (flag >= 0 && flag < 32) m_flags |= 1u << flag;
}

HDB_ASSIGNMENT* hdb_create_assignment(HDB_NAMESPACE*, const HDB_CREATE_ASGN_INFO& info, const HDB_ASGN_ARGUMENTS&) {
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_assignments);
    return true;
  }();
  (void)hooked;
  if (info.target == nullptr) return nullptr;
  char* end = nullptr;
  long number = std::strtol(info.value.c_str(), &end, 10);
  // The whole text must parse: "12" gives 12, while "12x" stops at 'x' and gives 1.
  const bool numeric = !info.value.empty() && end != nullptr && *end == '\0';
  hdb_set_option(info.target, info.option, numeric ? static_cast<int>(number) : 1, info.value);
  std::lock_guard<std::mutex> g(s_lock);
  s_assignments.push_back(std::make_unique<HDB_ASSIGNMENT>(info));
  return s_assignments.back().get();
}

std::vector<const HDB_ASSIGNMENT*> hdb_created_assignments() {
  std::lock_guard<std::mutex> g(s_lock);
  std::vector<const HDB_ASSIGNMENT*> out;
  for (auto& a : s_assignments) out.push_back(a.get());
  return out;
}
