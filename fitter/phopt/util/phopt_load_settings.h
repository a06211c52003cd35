// Settings read once when the library is loaded (see phopt_load_init.cpp). The values are fixed for
// the life of the process: a later change of one of these settings is not seen. They are defined in
// the one unit whose static initialiser reads them, so the read order is the order below, and are
// declared here for the code that uses them; after loading they are only read, also from parallel
// loops, so they need no guarding. Integer settings used as switches count any non-zero as on.
#pragma once

extern const int s_phopt_bdup_allow_margin;        // "phopt_bdup_allow_margin", 200
extern const int s_max_distance;                   // "phopt_cluster_gen_max_distance", 50
extern const bool s_use_convex_hull;               // "phopt_cluster_gen_use_convex_hull", off
extern const bool s_phopt_dup_ale_merge;           // "phopt_dup_ale_merge", on
extern const bool s_phopt_dup_move_partner;        // "phopt_dup_move_partner", off
extern const int s_phopt_loc_eval_hf_cutoff;       // "phopt_loc_eval_hf_cutoff", 400
extern const int s_phopt_loc_eval_max_edge_eval;   // "phopt_loc_eval_max_edge_eval", 0
extern const int s_phopt_loc_eval_hf_limit;        // "phopt_loc_eval_hf_limit", 40
extern const int s_phopt_loc_eval_hf_allow_cnt;    // "phopt_loc_eval_hf_allow_cnt", 4
extern const bool s_phopt_rdup_any;                // "phopt_rdup_any", on
extern const bool s_phopt_rdup_ignore_dont_touch;  // "phopt_rdup_ignore_dont_touch", off
extern const bool s_recover_orig;                  // "phopt_legal_recover_orig", off
extern const bool s_phopt_legal_pack_roll;         // "phopt_legal_pack_roll", on
extern const int s_max_improve_loc;                // "phopt_rtm_max_improve_loc", 5
extern const bool s_multi_sort_by_margin;          // "phopt_multi_sort_by_margin", on
extern const int s_multi_pre_update;               // "phopt_multi_pre_update", 1
extern const bool s_phopt_check_ff_feasible;       // "phopt_legal_check_ff_feasible", on
extern const int s_phopt_packer_allow_slm_repack;  // "phopt_packer_allow_slm_repack", 0
extern const int s_phopt_packer_allow_carry_repack;  // "phopt_packer_allow_carry_repack", 0
extern const int s_phopt_packer_use_repack;        // "phopt_packer_use_repack", 1
extern const int s_phopt_packer_a2c_lab_check;     // "phopt_packer_a2c_lab_check", 1
extern const int s_phopt_packer_pr_lab_check;      // "phopt_packer_pr_lab_check", 0
extern const int s_phopt_packer_check_feasible;    // "phopt_packer_check_feasible", 1
extern const bool s_skip_qfbk;                     // "phopt_resyn_skip_qfbk", on
extern const bool s_reject_new_qfbk;               // "phopt_resyn_reject_new_qfbk", on
extern const bool s_phopt_verify_write_verilog;    // "phopt_verify_write_verilog", off
extern const int s_phopt_verify_levels;            // "phopt_verify_levels", 1
extern const bool s_phopt_rtm_ignore_initial_state;  // "phopt_rtm_ignore_initial_state", off
extern const bool s_phopt_roll_at_boundary;        // "phopt_roll_at_boundary", on
extern const bool s_phopt_roll_verify;             // "phopt_roll_verify", off
extern const int s_phopt_roll_verbose;             // "phopt_roll_verbose", 0

// Debugger entry: the value read at load for a setting of the list above (booleans as 0/1).
// Returns 1 and stores the value when the name is one of them, 0 otherwise.
extern "C" int phopt_get_load_setting(const char* name, int* value);
// Debugger entry: the name of the index-th setting in read order, null past the last.
extern "C" const char* phopt_get_load_setting_name(int index);
