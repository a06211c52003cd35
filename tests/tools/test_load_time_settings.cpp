// libphopt.so reads its load-time settings once, while it is loaded. This program does not link the
// library: each case presets settings, loads it with dlopen in a fresh child process and reads the
// values back through the library's debugger entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg.h"
#include "child_process.h"
#include "host_record.h"

namespace {

struct LOAD_SETTING {
  const char* name;
  bool is_bool;
  int default_value;
};

// In the order the library reads them.
const LOAD_SETTING k_settings[] = {
    {"phopt_bdup_allow_margin", false, 200},       {"phopt_cluster_gen_max_distance", false, 50},
    {"phopt_cluster_gen_use_convex_hull", true, 0}, {"phopt_dup_ale_merge", true, 1},
    {"phopt_dup_move_partner", true, 0},           {"phopt_loc_eval_hf_cutoff", false, 400},
    {"phopt_loc_eval_max_edge_eval", false, 0},    {"phopt_loc_eval_hf_limit", false, 40},
    {"phopt_loc_eval_hf_allow_cnt", false, 4},     {"phopt_rdup_any", true, 1},
    {"phopt_rdup_ignore_dont_touch", true, 0},     {"phopt_legal_recover_orig", true, 0},
    {"phopt_legal_pack_roll", true, 1},            {"phopt_rtm_max_improve_loc", false, 5},
    {"phopt_multi_sort_by_margin", true, 1},       {"phopt_multi_pre_update", false, 1},
    {"phopt_legal_check_ff_feasible", true, 1},    {"phopt_packer_allow_slm_repack", false, 0},
    {"phopt_packer_allow_carry_repack", false, 0}, {"phopt_packer_use_repack", false, 1},
    {"phopt_packer_a2c_lab_check", false, 1},      {"phopt_packer_pr_lab_check", false, 0},
    {"phopt_packer_check_feasible", false, 1},     {"phopt_resyn_skip_qfbk", true, 1},
    {"phopt_resyn_reject_new_qfbk", true, 1},      {"phopt_verify_write_verilog", true, 0},
    {"phopt_verify_levels", false, 1},             {"phopt_rtm_ignore_initial_state", true, 0},
    {"phopt_roll_at_boundary", true, 1},           {"phopt_roll_verify", true, 0},
    {"phopt_roll_verbose", false, 0},
};
static_assert(sizeof(k_settings) / sizeof(k_settings[0]) == 31);

// A value different from the default for setting i, and its text in one of the host's syntaxes.
int other_value(size_t i) {
  const LOAD_SETTING& s = k_settings[i];
  if (s.is_bool) return !s.default_value;
  return i % 2 ? -static_cast<int>(i) - 7 : s.default_value + 1000 + static_cast<int>(i);
}
std::string other_text(size_t i) {
  if (!k_settings[i].is_bool) return std::to_string(other_value(i));
  static const char* on[] = {"on", "true", "1", "YES"};
  static const char* off[] = {"off", "false", "0", "No"};
  return other_value(i) ? on[i % 4] : off[i % 4];
}

using GET_LOAD_SETTING = int (*)(const char*, int*);

void* load_phopt(std::string* failure) {
  void* h = ::dlopen(TEST_LIB_DIR "/libphopt.so", RTLD_NOW | RTLD_GLOBAL);
  if (!h) *failure += std::string("dlopen: ") + ::dlerror() + "\n";
  return h;
}

// Compares the library's values with the expected ones; "" when all match.
std::string compare(GET_LOAD_SETTING get, const std::vector<int>& expect) {
  std::string failure;
  for (size_t i = 0; i < expect.size(); ++i) {
    int v = 0x7eadbeef;
    if (get(k_settings[i].name, &v) != 1)
      failure += std::string(k_settings[i].name) + ": not a load-time setting\n";
    else if (v != expect[i])
      failure += std::string(k_settings[i].name) + ": " + std::to_string(v) + ", expected " +
                 std::to_string(expect[i]) + "\n";
  }
  return failure;
}

enum PRESET { PRESET_NONE, PRESET_ALL, PRESET_REPACK_2 };

}  // namespace

TEST(LoadTimeSettings, ReadOnceAtLoad) {
  struct CASE {
    const char* what;
    PRESET preset;
    bool change_after_load;  // set every setting to another value once the library is loaded
  } cases[] = {
      {"unset: defaults", PRESET_NONE, false},
      {"preset before load", PRESET_ALL, false},
      {"changed after load: no effect", PRESET_NONE, true},
      {"preset, then changed after load", PRESET_ALL, true},
      {"integer switch read as any integer", PRESET_REPACK_2, false},
  };
  for (const CASE& c : cases) {
    std::string failure = test_tools::run_in_child([&]() -> std::string {
      std::vector<int> expect;
      for (size_t i = 0; i < std::size(k_settings); ++i) {
        expect.push_back(k_settings[i].default_value);
        if (c.preset == PRESET_ALL) {
          cfg_set_value(k_settings[i].name, other_text(i).c_str());
          expect.back() = other_value(i);
        }
      }
      if (c.preset == PRESET_REPACK_2) {
        cfg_set_value("phopt_packer_use_repack", "2");
        expect[19] = 2;
      }
      std::string failure;
      void* h = load_phopt(&failure);
      if (!h) return failure;
      if (c.change_after_load)
        for (size_t i = 0; i < std::size(k_settings); ++i)
          cfg_set_value(k_settings[i].name, c.preset == PRESET_ALL ? "0" : other_text(i).c_str());
      auto get = reinterpret_cast<GET_LOAD_SETTING>(::dlsym(h, "phopt_get_load_setting"));
      if (!get) return "phopt_get_load_setting not exported";
      int unused = 0;
      if (get("phopt_no_such_setting", &unused) != 0) failure += "an unknown name was found\n";
      failure += compare(get, expect);
      for (const std::string& e : host_record::errors()) failure += "host error: " + e + "\n";
      return failure;
    });
    EXPECT_EQ(failure, "") << c.what;
  }
}

// The settings are read in table order: with every value malformed, the host notes one error a
// setting, in that order, and each value falls back to its default.
TEST(LoadTimeSettings, ReadInTableOrderWithDefaultsForBadValues) {
  std::string failure = test_tools::run_in_child([]() -> std::string {
    for (const LOAD_SETTING& s : k_settings) cfg_set_value(s.name, "bogus");
    std::string failure;
    void* h = load_phopt(&failure);
    if (!h) return failure;
    std::vector<std::string> errors = host_record::errors();
    if (errors.size() != std::size(k_settings))
      return "expected 31 host errors, got " + std::to_string(errors.size());
    for (size_t i = 0; i < errors.size(); ++i)
      if (errors[i].find(std::string("\"") + k_settings[i].name + "\"") == std::string::npos)
        failure += "error " + std::to_string(i) + " is not about " + k_settings[i].name + ": " + errors[i] + "\n";
    std::vector<int> defaults;
    for (const LOAD_SETTING& s : k_settings) defaults.push_back(s.default_value);
    return failure + compare(reinterpret_cast<GET_LOAD_SETTING>(::dlsym(h, "phopt_get_load_setting")), defaults);
  });
  EXPECT_EQ(failure, "");
}
