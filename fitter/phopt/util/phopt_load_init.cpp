// The library's static initialiser. In this order: registers the module's memory tracker with the
// host (released when the library is unloaded), initialises the standard streams for the unit, and
// reads the load-time settings in the order of phopt_load_settings.h. Dynamic initialisation within
// one unit runs in definition order, which fixes that order. No value is range-tested.
#include <cstring>
#include <iostream>

#include "cfg.h"
#include "mem_initializer.h"
#include "phopt_load_settings.h"

namespace {
MEM_INITIALIZER s_phopt_mem_initializer("PHOPT");
std::ios_base::Init s_phopt_stream_init;
}  // namespace

const int s_phopt_bdup_allow_margin = cfg_get_int_value("phopt_bdup_allow_margin", 200);
const int s_max_distance = cfg_get_int_value("phopt_cluster_gen_max_distance", 50);
const bool s_use_convex_hull = cfg_is_on("phopt_cluster_gen_use_convex_hull", false);
const bool s_phopt_dup_ale_merge = cfg_is_on("phopt_dup_ale_merge", true);
const bool s_phopt_dup_move_partner = cfg_is_on("phopt_dup_move_partner", false);
const int s_phopt_loc_eval_hf_cutoff = cfg_get_int_value("phopt_loc_eval_hf_cutoff", 400);
const int s_phopt_loc_eval_max_edge_eval = cfg_get_int_value("phopt_loc_eval_max_edge_eval", 0);
const int s_phopt_loc_eval_hf_limit = cfg_get_int_value("phopt_loc_eval_hf_limit", 40);
const int s_phopt_loc_eval_hf_allow_cnt = cfg_get_int_value("phopt_loc_eval_hf_allow_cnt", 4);
const bool s_phopt_rdup_any = cfg_is_on("phopt_rdup_any", true);
const bool s_phopt_rdup_ignore_dont_touch = cfg_is_on("phopt_rdup_ignore_dont_touch", false);
const bool s_recover_orig = cfg_is_on("phopt_legal_recover_orig", false);
const bool s_phopt_legal_pack_roll = cfg_is_on("phopt_legal_pack_roll", true);
const int s_max_improve_loc = cfg_get_int_value("phopt_rtm_max_improve_loc", 5);
const bool s_multi_sort_by_margin = cfg_is_on("phopt_multi_sort_by_margin", true);
const int s_multi_pre_update = cfg_get_int_value("phopt_multi_pre_update", 1);
const bool s_phopt_check_ff_feasible = cfg_is_on("phopt_legal_check_ff_feasible", true);
const int s_phopt_packer_allow_slm_repack = cfg_get_int_value("phopt_packer_allow_slm_repack", 0);
const int s_phopt_packer_allow_carry_repack = cfg_get_int_value("phopt_packer_allow_carry_repack", 0);
const int s_phopt_packer_use_repack = cfg_get_int_value("phopt_packer_use_repack", 1);
const int s_phopt_packer_a2c_lab_check = cfg_get_int_value("phopt_packer_a2c_lab_check", 1);
const int s_phopt_packer_pr_lab_check = cfg_get_int_value("phopt_packer_pr_lab_check", 0);
const int s_phopt_packer_check_feasible = cfg_get_int_value("phopt_packer_check_feasible", 1);
const bool s_skip_qfbk = cfg_is_on("phopt_resyn_skip_qfbk", true);
const bool s_reject_new_qfbk = cfg_is_on("phopt_resyn_reject_new_qfbk", true);
const bool s_phopt_verify_write_verilog = cfg_is_on("phopt_verify_write_verilog", false);
const int s_phopt_verify_levels = cfg_get_int_value("phopt_verify_levels", 1);
const bool s_phopt_rtm_ignore_initial_state = cfg_is_on("phopt_rtm_ignore_initial_state", false);
const bool s_phopt_roll_at_boundary = cfg_is_on("phopt_roll_at_boundary", true);
const bool s_phopt_roll_verify = cfg_is_on("phopt_roll_verify", false);
const int s_phopt_roll_verbose = cfg_get_int_value("phopt_roll_verbose", 0);

namespace {

struct LOAD_SETTING {
  const char* name;
  const int* int_value;    // one of the two is set
  const bool* bool_value;
};

const LOAD_SETTING s_load_settings[] = {
    {"phopt_bdup_allow_margin", &s_phopt_bdup_allow_margin, nullptr},
    {"phopt_cluster_gen_max_distance", &s_max_distance, nullptr},
    {"phopt_cluster_gen_use_convex_hull", nullptr, &s_use_convex_hull},
    {"phopt_dup_ale_merge", nullptr, &s_phopt_dup_ale_merge},
    {"phopt_dup_move_partner", nullptr, &s_phopt_dup_move_partner},
    {"phopt_loc_eval_hf_cutoff", &s_phopt_loc_eval_hf_cutoff, nullptr},
    {"phopt_loc_eval_max_edge_eval", &s_phopt_loc_eval_max_edge_eval, nullptr},
    {"phopt_loc_eval_hf_limit", &s_phopt_loc_eval_hf_limit, nullptr},
    {"phopt_loc_eval_hf_allow_cnt", &s_phopt_loc_eval_hf_allow_cnt, nullptr},
    {"phopt_rdup_any", nullptr, &s_phopt_rdup_any},
    {"phopt_rdup_ignore_dont_touch", nullptr, &s_phopt_rdup_ignore_dont_touch},
    {"phopt_legal_recover_orig", nullptr, &s_recover_orig},
    {"phopt_legal_pack_roll", nullptr, &s_phopt_legal_pack_roll},
    {"phopt_rtm_max_improve_loc", &s_max_improve_loc, nullptr},
    {"phopt_multi_sort_by_margin", nullptr, &s_multi_sort_by_margin},
    {"phopt_multi_pre_update", &s_multi_pre_update, nullptr},
    {"phopt_legal_check_ff_feasible", nullptr, &s_phopt_check_ff_feasible},
    {"phopt_packer_allow_slm_repack", &s_phopt_packer_allow_slm_repack, nullptr},
    {"phopt_packer_allow_carry_repack", &s_phopt_packer_allow_carry_repack, nullptr},
    {"phopt_packer_use_repack", &s_phopt_packer_use_repack, nullptr},
    {"phopt_packer_a2c_lab_check", &s_phopt_packer_a2c_lab_check, nullptr},
    {"phopt_packer_pr_lab_check", &s_phopt_packer_pr_lab_check, nullptr},
    {"phopt_packer_check_feasible", &s_phopt_packer_check_feasible, nullptr},
    {"phopt_resyn_skip_qfbk", nullptr, &s_skip_qfbk},
    {"phopt_resyn_reject_new_qfbk", nullptr, &s_reject_new_qfbk},
    {"phopt_verify_write_verilog", nullptr, &s_phopt_verify_write_verilog},
    {"phopt_verify_levels", &s_phopt_verify_levels, nullptr},
    {"phopt_rtm_ignore_initial_state", nullptr, &s_phopt_rtm_ignore_initial_state},
    {"phopt_roll_at_boundary", nullptr, &s_phopt_roll_at_boundary},
    {"phopt_roll_verify", nullptr, &s_phopt_roll_verify},
    {"phopt_roll_verbose", &s_phopt_roll_verbose, nullptr},
};

}  // namespace

extern "C" int phopt_get_load_setting(const char* name, int* value) {
  if (!name || !value) return 0;
  for (const LOAD_SETTING& s : s_load_settings) {
    if (std::strcmp(s.name, name) != 0) continue;
    *value = s.int_value ? *s.int_value : (*s.bool_value ? 1 : 0);
    return 1;
  }
  return 0;
}
