// The bump legaliser: makes a LAB legal again after a move or a duplication dropped atoms into it
// without a slot. It packs the new atoms into free slots or bumps (moves away) other atoms of the
// LAB to make room, recursively, and keeps only results whose timing is not worse than a threshold:
// first preserving the timing at the start of the call, then, when the caller gives a reference
// WNS map, relaxed to the caller's reference. Every attempt runs under change-tree markers and is
// undone when it fails, so a false answer leaves the netlist as the call found it.
//
// Single-threaded; it edits the netlist through PHOPT_AMU and reads timing through PHOPT_TDB_API.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "phopt_packer.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_CTREE_MARKER;
class PHOPT_LABMGR_INTERFACE;
class PHOPT_TDB_API;

class PHOPT_BLEGAL {
 public:
  using SLOTS = std::vector<CDB_ATOM_NODE*>;

  // One atom to place or move; for a register-packed pair the atom is the flip-flop and the partner
  // its LUT. Order: margin ascending, then atom id.
  struct PHOPT_ATOM_MARGIN {
    CDB_ATOM_NODE* atom = nullptr;
    CDB_ATOM_NODE* partner = nullptr;
    int margin = 0;
    bool operator<(const PHOPT_ATOM_MARGIN& o) const;
  };
  struct PHOPT_BUMP_PAIR {
    CDB_ATOM_NODE* atom = nullptr;
    int slot = -1;
  };
  // Atoms bumped together. Order: margin descending, then id ascending.
  struct PHOPT_BUMP_GROUP {
    int id = 0;
    int margin = 0;
    std::vector<PHOPT_BUMP_PAIR> members;
    bool operator<(const PHOPT_BUMP_GROUP& o) const;
  };
  struct PHOPT_LAB_MARGIN {
    int lab = 0;
    int margin = 0;
    bool operator<(const PHOPT_LAB_MARGIN& o) const;
  };
  struct PHOPT_CCE_INFO {
    int count = 0;
    int first_ale = -1;
    int second_ale = -1;
    int first_frag = -1;
    int second_frag = -1;
  };
  // A candidate LAB for a moved atom with its predicted margin.
  struct CANDIDATE {
    int lab = -1;
    int margin = 0;
  };

  // The settings a legaliser copies when it is constructed (defaults: the values read at load).
  struct SETTINGS {
    bool recover_orig;
    bool pack_roll;
    bool check_ff_feasible;
    int max_improve_loc;
    bool multi_sort_by_margin;
    int multi_pre_update;
    static SETTINGS load_time();
  };

  explicit PHOPT_BLEGAL(AMM_ATOM_ATTR_SPARSE<int>* bump_blacklist);
  PHOPT_BLEGAL(AMM_ATOM_ATTR_SPARSE<int>* bump_blacklist, const SETTINGS& settings);
  ~PHOPT_BLEGAL();
  PHOPT_BLEGAL(const PHOPT_BLEGAL&) = delete;
  PHOPT_BLEGAL& operator=(const PHOPT_BLEGAL&) = delete;

  // The move limit: how many tries of moving an atom (with its register partner) into another LAB
  // one legalize or legalize_multi call may make, undone tries included; a bump or move-out that
  // would need one more try fails instead. 0 (the start value) means no limit.
  void set_move_limit(int limit) { m_move_limit = limit; }
  int get_move_limit() const { return m_move_limit; }
  // Tries made by the last (or current) legalize or legalize_multi call.
  int get_moves_tried() const { return m_moves_tried; }

  // Makes `lab` legal; on false nothing it did remains. Without unslotted atoms only the LAB check.
  bool legalize(int lab, int depth, CDB_ATOM_ITERM* critical, const PHOPT_WNS_MAP* caller_map, int caller_local);
  // Legalises the LABs that are keys of `labs`; stops at the first failure.
  bool legalize_multi(const std::map<int, int>& labs, int depth, const PHOPT_WNS_MAP* map);
  // Moves a flip-flop into another LAB where its margin exceeds `margin`, packed into a slot.
  bool improve_loc(CDB_ATOM_NODE* ff, int current_lab, const PHOPT_WNS_MAP& map, int margin);
  // Packs one atom standing in `lab` into a free slot without bumping and implements the packing.
  bool try_pack(int lab, CDB_ATOM_NODE* atom);

  // ---- exposed for the passes that pack themselves ----
  bool check_ff_feasible(int lab, const SLOTS& slots, CDB_ATOM_NODE* ff) const;
  bool implement_slots(int lab, const SLOTS& slots, bool roll, bool check);
  void get_roll_vec(const SLOTS& present, const SLOTS& next, std::vector<CDB_ATOM_NODE*>& out) const;
  void get_bump_candidates(const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry, int mode,
                           std::vector<PHOPT_BUMP_GROUP>& groups) const;
  void get_bump_candidates2(const SLOTS& slots, std::vector<PHOPT_BUMP_GROUP>& groups) const;
  int get_lab_margin(int lab, const PHOPT_WNS_MAP& map) const;

 private:
  void init_timing(CDB_ATOM_ITERM* critical, const PHOPT_WNS_MAP* caller_map, int caller_local);
  void clear_call_state();
  void get_costs(int* wns, int* local);
  // The timing test; without a critical terminal both local costs are the largest int and only the
  // WNS cost decides, in the relaxed stage too.
  bool passes(int wns, int local);
  bool check_timing();
  void update_best(int wns, int local, PHOPT_CTREE_MARKER** best, int* best_wns, int* best_local);
  void get_new_atoms(int lab, std::vector<PHOPT_ATOM_MARGIN>& out) const;
  bool bump_legalize_recur(int lab, const PHOPT_ATOM_MARGIN& entry, int depth, bool first);
  CDB_ATOM_NODE* get_bump(const SLOTS& slots, int slot, bool want_ff, int* margin) const;
  void add_bump(const SLOTS& slots, int slot, bool want_ff, std::vector<PHOPT_BUMP_GROUP>& groups) const;
  void add_bump2(const SLOTS& slots, int s1, int s2, bool want_ff, std::vector<PHOPT_BUMP_GROUP>& groups) const;
  void add_bump3(const SLOTS& slots, int h, CDB_ATOM_OTERM* comb, std::vector<PHOPT_BUMP_GROUP>& groups) const;
  bool legal_after_bump(int lab, const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry, const PHOPT_BUMP_GROUP& group,
                        SLOTS* packing, bool* too_many);
  bool move_group(const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry, const PHOPT_BUMP_GROUP& group, int lab,
                  int depth);
  bool move_one(const PHOPT_ATOM_MARGIN& entry, int depth, const char* label);
  bool recover_orig_lab(int lab);
  // Candidate LABs for an atom whose critical output is `oterm`, ranked by the location evaluator
  // (moves only), best predicted margin first.
  void eval_locs(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map, const std::map<int, int>* excluded, bool any_margin,
                 CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm, std::vector<CANDIDATE>& out) const;
  int family() const;

  PHOPT_LABMGR_INTERFACE* m_lab_mgr = nullptr;
  PHOPT_TDB_API* m_tdb_api = nullptr;
  CDB_ATOM_ITERM* m_critical_iterm = nullptr;
  const PHOPT_WNS_MAP* m_curr_wns_map = nullptr;
  const PHOPT_WNS_MAP* m_caller_wns_map = nullptr;
  AMM_ATOM_ATTR_SPARSE<int>* m_bump_blacklist = nullptr;
  PHOPT_WNS_MAP m_wns_map;
  std::unique_ptr<PHOPT_PACKER> m_packer;
  std::map<int, int> m_excluded_labs;
  int m_caller_wns_cost = 0;
  int m_start_wns_cost = 0;
  int m_wns_threshold = 0;
  int m_caller_local_cost = 0;
  int m_start_local_cost = 0;
  int m_local_threshold = 0;
  int m_bles_per_lab = 60;
  int m_ales_per_lab = 10;
  int m_frag_per_ale = 6;
  int m_half_ale_size = 3;
  SETTINGS m_settings;
  bool m_timing_failed = false;
  bool m_relaxed = false;
  bool m_ignore_new_atoms = false;
  bool m_last_too_many = false;
  int m_max_cand_labs = 20;
  int m_move_limit = 0;
  int m_moves_tried = 0;
  bool m_in_multi = false;
  // Counts one try; false when the move limit is used up.
  bool take_move();
  int m_max_failed_packs = 20;
  int m_failed_packs = 0;
};
