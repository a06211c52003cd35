/*
 * Stores option values by instance path and option number, together with the assignments that set
 * them and a numbering of instance names. Lookups can climb from an instance towards the root
 * until a value is found. HDB_ASSIGNMENTS and HDB_OPTION_TARGET write through set_option, so they
 * share one table with direct callers. A host reset empties options and assignments.
 */
#include "hdb_derived_option.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "host_test.h"
#include "msg_format.h"

namespace {

struct STORE {
  std::map<std::pair<std::string, int>, std::unique_ptr<HDB_DERIVED_OPTION>> options;
  std::vector<std::unique_ptr<HDB_STRING_ASSIGNMENT>> assignments;
  std::unordered_map<std::string, unsigned> name_ids;
};

void reset_store();

STORE& store() {
  static STORE s;
  // The static initialiser runs once, so the reset hook is added a single time however often
  // store() is called.
  static bool hooked = [] {
    host_test::add_reset_hook(&reset_store);
    return true;
  }();
  (void)hooked;
  return s;
}

void reset_store() {
  STORE& s = store();
  s.options.clear();
  s.assignments.clear();
  // Name ids stay: an id names the same path for the whole process.
}

}  // namespace

// Base 0 takes the radix from the prefix: "0x10" gives 16, "010" gives 8, and text without a
// leading number gives 0.
long long HDB_DERIVED_OPTION::get_int_value() const { return std::strtoll(m_value.c_str(), nullptr, 0); }

bool HDB_DERIVED_OPTION::get_bool_value() const {
  std::string v;
  for (char c : m_value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v == "on" || v == "true" || v == "yes" || v == "1";
}

const HDB_DERIVED_OPTION* HDB_DERIVED_OPTION::get_single_option(const std::string& hpath, int option, bool inherit) {
  STORE& s = store();
  HDB_INSTANCE_NAME name(hpath);
  // The exact path is tried first, then its parents. The empty root path is itself looked up
  // before the loop gives up, so an option set there serves as the default for inheriting lookups.
  for (;;) {
    auto it = s.options.find({name.get_hpath_to_root(), option});
    if (it != s.options.end()) return it->second.get();
    if (!inherit || name.is_empty()) return nullptr;
    name = HDB_INSTANCE_NAME(name.get_parent_hpath());
  }
}

const HDB_DERIVED_OPTION* HDB_DERIVED_OPTION::get_single_option(const HDB_INSTANCE_NAME& instance, int option, bool inherit) {
  return get_single_option(instance.get_hpath_to_root(), option, inherit);
}

void HDB_DERIVED_OPTION::set_option(const std::string& hpath, int option, const std::string& value) {
  // Replacing a value destroys the old option object, so a pointer from get_single_option for the
  // same key must not be kept across this call.
  store().options[{hpath, option}] = std::make_unique<HDB_DERIVED_OPTION>(option, value);
}

void HDB_DERIVED_OPTION::clear_option(const std::string& hpath, int option) { store().options.erase({hpath, option}); }

std::vector<std::pair<std::pair<std::string, int>, std::string>> HDB_DERIVED_OPTION::all_options() {
  std::vector<std::pair<std::pair<std::string, int>, std::string>> v;
  for (const auto& [key, opt] : store().options) v.push_back({key, opt->get_value()});
  return v;
}

void HDB_OPTION_TARGET::duplicate_option(const HDB_INSTANCE_NAME& from, const HDB_INSTANCE_NAME& to) {
  STORE& s = store();
  // Values are gathered first, because set_option changes the map being walked. Options that the
  // source merely inherits are not copied; those already on the target stay unless the source has
  // the same number.
  std::vector<std::pair<int, std::string>> copy;
  for (const auto& [key, opt] : s.options)
    if (key.first == from.get_hpath_to_root()) copy.emplace_back(key.second, opt->get_value());
  for (const auto& [option, value] : copy) HDB_DERIVED_OPTION::set_option(to.get_hpath_to_root(), option, value);
}

HDB_STRING_ASSIGNMENT* HDB_ASSIGNMENTS::add(int section, int variable, const std::string& value, const std::string& instance) {
  STORE& s = store();
  s.assignments.push_back(std::make_unique<HDB_STRING_ASSIGNMENT>(HDB_STRING_ASSIGNMENT{section, variable, value, instance, 0}));
  // A later add for the same instance and variable overrides the option value, while both
  // assignments stay listed.
  HDB_DERIVED_OPTION::set_option(instance, variable, value);
  // Owned by the store. The pointer survives growth of the vector, as the elements are separate
  // allocations, but not a reset.
  return s.assignments.back().get();
}

std::vector<const HDB_STRING_ASSIGNMENT*> HDB_ASSIGNMENTS::all() {
  std::vector<const HDB_STRING_ASSIGNMENT*> v;
  for (const auto& a : store().assignments) v.push_back(a.get());
  return v;
}

const char* acf_get_variable_ui_name_string(int option) {
  switch (option) {
    case 504: return "Maximum Fanout";
    case 528: return "Ignore Maximum Fanout Assignments";
    case 612: return "Write-Back Register";
    case 883: return "Duplicate Register";
    case 464: return "Auto Shift Register Replacement";
    default: break;
  }
  // One buffer a thread: the text for an unlisted option, such as "Option 7", lasts until that
  // thread asks for another unlisted one.
  static thread_local std::string s_text;
  s_text = msg_format("Option %d", option);
  return s_text.c_str();
}

unsigned HDB_NAME_MGR::get_iname_id(const HDB_INSTANCE_NAME& name) {
  STORE& s = store();
  // The size is read before insertion, so the first name gets 1 and the next 2. A known name keeps
  // its id, and as names are not erased, no id is given out twice.
  auto [it, inserted] = s.name_ids.try_emplace(name.get_hpath_to_root(), static_cast<unsigned>(s.name_ids.size() + 1));
  return it->second;
}
