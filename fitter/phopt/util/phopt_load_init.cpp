// The library's static initialiser. In this order: registers the module's memory tracker with the
// host (released when the library is unloaded), initialises the standard streams for the unit, and
// reads the load-time settings in the order of phopt_load_settings.h. Dynamic initialisation within
// one unit runs in definition order, which fixes that order. No value is range-tested.
#include <cstring>
#include <iterator>
#include <iostream>

#include "cfg.h"
#include "mem_initializer.h"
#include "phopt_load_settings.h"

namespace {
// Objects of one unit are destroyed in reverse order of definition, so being first here makes the
// tracker the last of them to go.
MEM_INITIALIZER s_phopt_mem_initializer("PHOPT");
std::ios_base::Init s_phopt_stream_init;

// The type of the default picks the overload. The cast in PHOPT_DEFINE_LOAD_SETTING gives it the
// type of the row, so an int row goes to cfg_get_int_value and a bool row to cfg_is_on.
int read_setting(const char* name, int default_value) { return cfg_get_int_value(name, default_value); }
bool read_setting(const char* name, bool default_value) { return cfg_is_on(name, default_value); }
}  // namespace

// type, library value, setting, default; in read order.
#define PHOPT_LOAD_SETTINGS(X) \
  X(int, s_phopt_bdup_allow_margin, "phopt_bdup_allow_margin", 200) \
  X(int, s_max_distance, "phopt_cluster_gen_max_distance", 50) \
  X(bool, s_use_convex_hull, "phopt_cluster_gen_use_convex_hull", false) \
  X(bool, s_phopt_dup_ale_merge, "phopt_dup_ale_merge", true) \
  X(bool, s_phopt_dup_move_partner, "phopt_dup_move_partner", false) \
  X(int, s_phopt_loc_eval_hf_cutoff, "phopt_loc_eval_hf_cutoff", 400) \
  X(int, s_phopt_loc_eval_max_edge_eval, "phopt_loc_eval_max_edge_eval", 0) \
  X(int, s_phopt_loc_eval_hf_limit, "phopt_loc_eval_hf_limit", 40) \
  X(int, s_phopt_loc_eval_hf_allow_cnt, "phopt_loc_eval_hf_allow_cnt", 4) \
  X(bool, s_phopt_rdup_any, "phopt_rdup_any", true) \
  X(bool, s_phopt_rdup_ignore_dont_touch, "phopt_rdup_ignore_dont_touch", false) \
  X(bool, s_recover_orig, "phopt_legal_recover_orig", false) \
  X(bool, s_phopt_legal_pack_roll, "phopt_legal_pack_roll", true) \
  X(int, s_max_improve_loc, "phopt_rtm_max_improve_loc", 5) \
  X(bool, s_multi_sort_by_margin, "phopt_multi_sort_by_margin", true) \
  X(int, s_multi_pre_update, "phopt_multi_pre_update", 1) \
  X(bool, s_phopt_check_ff_feasible, "phopt_legal_check_ff_feasible", true) \
  X(int, s_phopt_packer_allow_slm_repack, "phopt_packer_allow_slm_repack", 0) \
  X(int, s_phopt_packer_allow_carry_repack, "phopt_packer_allow_carry_repack", 0) \
  X(int, s_phopt_packer_use_repack, "phopt_packer_use_repack", 1) \
  X(int, s_phopt_packer_a2c_lab_check, "phopt_packer_a2c_lab_check", 1) \
  X(int, s_phopt_packer_pr_lab_check, "phopt_packer_pr_lab_check", 0) \
  X(int, s_phopt_packer_check_feasible, "phopt_packer_check_feasible", 1) \
  X(bool, s_skip_qfbk, "phopt_resyn_skip_qfbk", true) \
  X(bool, s_reject_new_qfbk, "phopt_resyn_reject_new_qfbk", true) \
  X(bool, s_phopt_verify_write_verilog, "phopt_verify_write_verilog", false) \
  X(int, s_phopt_verify_levels, "phopt_verify_levels", 1) \
  X(bool, s_phopt_rtm_ignore_initial_state, "phopt_rtm_ignore_initial_state", false) \
  X(bool, s_phopt_roll_at_boundary, "phopt_roll_at_boundary", true) \
  X(bool, s_phopt_roll_verify, "phopt_roll_verify", false) \
  X(int, s_phopt_roll_verbose, "phopt_roll_verbose", 0)

// A const at namespace scope is private to its unit unless declared extern first, so
// phopt_load_settings.h must be included above for other units to link to these.
#define PHOPT_DEFINE_LOAD_SETTING(type, var, name, def) const type var = read_setting(name, static_cast<type>(def));
// Order between units is not fixed: a static initialiser elsewhere that reads one of these may run
// earlier and see 0 or false.
PHOPT_LOAD_SETTINGS(PHOPT_DEFINE_LOAD_SETTING)
#undef PHOPT_DEFINE_LOAD_SETTING

namespace {

struct LOAD_SETTING {
  const char* name;
  const int* int_value;  // one of the two is set
  const bool* bool_value;
};

// The variable's own type selects the overload, so each row fills one pointer and leaves the other
// null. Passing by reference makes the address that of the setting and not of a copy.
constexpr const int* int_address(const int& v) { return &v; }
constexpr const int* int_address(const bool&) { return nullptr; }
constexpr const bool* bool_address(const int&) { return nullptr; }
constexpr const bool* bool_address(const bool& v) { return &v; }

#define PHOPT_LOAD_SETTING_ENTRY(type, var, name, def) {name, int_address(var), bool_address(var)},
// Expanded from the same list as the definitions, so a new row appears here without further work
// and the index follows the read order.
const LOAD_SETTING s_load_settings[] = {PHOPT_LOAD_SETTINGS(PHOPT_LOAD_SETTING_ENTRY)};
#undef PHOPT_LOAD_SETTING_ENTRY

}  // namespace

// Compares names exactly, case included, and leaves *value alone when it returns 0. A null name or
// value also gives 0.
extern "C" int phopt_get_load_setting(const char* name, int* value) {
  if (!name || !value) return 0;
  for (const LOAD_SETTING& s : s_load_settings) {
    if (std::strcmp(s.name, name) != 0) continue;
    *value = s.int_value ? *s.int_value : (*s.bool_value ? 1 : 0);
    return 1;
  }
  return 0;
}

// Callers can count up from 0 until null: with the 31 rows of the list, 30 gives
// "phopt_roll_verbose" and 31 gives null.
extern "C" const char* phopt_get_load_setting_name(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(s_load_settings)) return nullptr;
  return s_load_settings[index].name;
}
