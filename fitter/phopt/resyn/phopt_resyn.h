// The resynthesis engine: for one critical root LUT it grows a cone by expanding the most critical
// fanin LUTs into the root's function, rewrites each cone input's margin into the time left between
// that signal and the root's output, decomposes the function into K-input LUTs by timing-weighted
// Boolean division (critical signals stay nearest the root) and turns a result whose predicted
// slack beats the root's present slack into a resynthesis solution. Nothing in the netlist changes
// here; the solution edits it when the apply engine implements it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"
#include "phopt_div.h"
#include "phopt_tdb_api.h"
#include "phopt_vars.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_SOLN;

// Per-engine counters for the phase's summary: roots offered, cones built, roots accepted, and the
// BDD size of the cone functions built.
struct PHOPT_RESYN_STATS {
  int m_tried = 0;
  int m_expanded = 0;
  int m_accepted = 0;
  int m_bdd_nodes_max = 0;
  long long m_bdd_nodes_sum = 0;
  int m_reused = 0;  // cones whose decomposition was taken from an earlier identical one
};

// The outcome of decomposing one cone: the LUT count division made and, for an accepted cone, the
// new LUTs (support, mask, margin) in the order the solution lists them.
struct PHOPT_RESYN_OUTCOME {
  int m_new_lut_cnt = 0;
  bool m_accepted = false;
  int m_area = 0;
  int m_margin = 0;
  std::vector<std::vector<int>> m_supports;
  std::vector<unsigned long long> m_masks;
  std::vector<int> m_margins;
};

class PHOPT_RESYN {
 public:
  static constexpr int ITERATION_LIMIT = 70;
  static constexpr int WEIGHT_OFFSET = 5;
  static constexpr int RANGE_FACTOR = 5;
  static constexpr int WEIGHT_SCALE = 20;
  static constexpr int LITERAL_LIMIT = 5000;
  static constexpr int SUPPORT_LIMIT = 15;
  static constexpr int MAX_EXPANSIONS = 20;
  static constexpr int MAX_VARS = 60;
  static constexpr int MAX_KNOCK_STEPS = 10000;
  static constexpr int NO_MARGIN = 2147483647;
  // Decompositions remembered before the memo starts over.
  static constexpr size_t OUTCOME_LIMIT = 4096;

  PHOPT_RESYN(int max_luts, bool area);
  ~PHOPT_RESYN();
  PHOPT_RESYN(const PHOPT_RESYN&) = delete;
  PHOPT_RESYN& operator=(const PHOPT_RESYN&) = delete;

  // One root, start to end: a solution, or null when the root is refused or not improved.
  PHOPT_SOLN* resyn_node(CDB_ATOM_NODE* root, const PHOPT_WNS_MAP* wns);
  void init(CDB_ATOM_NODE* root, const PHOPT_WNS_MAP* wns);
  void cleanup();

  // ---- LUT tests ----
  bool can_be_resynth_root(CDB_ATOM_NODE* node);
  bool contains_resynth_lut(CDB_ATOM_NODE* node);
  static bool is_lcell_part_of_a_carry_chain(const CDB_ATOM_NODE* node);
  static bool is_node_driven_by_locally_routed_clock(const CDB_ATOM_NODE* node, bool count_type_10);
  bool check_node_driven_by_clock(const CDB_ATOM_NODE* node);

  // ---- the LUT input delay table ----
  void init_timing();
  CDB_ATOM_NODE* find_real_lut();
  bool find_real_lut_delays();
  int get_max_cell_delay(int type) const;

  // ---- the cone ----
  bool do_expand(CDB_ATOM_NODE* root);
  PHOPT_RESYN_VAR* find_var_to_expand(const std::vector<int>& support, int partition);
  bool good_area_expand(CDB_ATOM_OTERM* oterm);
  void adjust_var_timing(CDB_ATOM_NODE* root);
  int get_fdi_delay(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, CDB_ATOM_ITERM* iterm) const;
  void clear_fanouts();

  // ---- timing-weighted division ----
  bool div_synth();
  bool div_knock_vars(BDD_KBDD& divisor);
  void knock_eval(const BDD_KBDD& candidate, int var, int weight, int& best_var, int& best_score, BDD_KBDD& best);
  BDD_KBDD div_trim_vars(BDD_KBDD divisor);
  bool trim_eval(const BDD_KBDD& candidate, BDD_KBDD& best, bool fits, int base_gain);
  bool already_used_divisor(const BDD_KBDD& divisor);
  int tim_div_timing(const BDD_KBDD& f);
  void show_div_timing(const BDD_KBDD& f) const;
  int support_min_margin(const std::vector<int>& support) const;
  PHOPT_SOLN* is_good_resynth(CDB_ATOM_NODE* root);

  // ---- accessors (also for tests, which set up a root's state by hand) ----
  PHOPT_VARS* get_vars() const { return m_vars.get(); }
  PHOPT_DIV* get_div() const { return m_div.get(); }
  BDD_KBDD_MGR* get_mgr() const { return m_bdd_mgr.get(); }
  const std::vector<int>& get_lut_delays() const { return m_lut_delays; }
  void set_lut_delays(const std::vector<int>& delays) {
    m_lut_delays = delays;
    m_timing_ready = true;
  }
  void set_intra_lab_delay(int d) { m_intra_lab_delay = d; }
  int get_num_data_ports() const { return m_num_data_ports; }
  void set_num_data_ports(int k) { m_num_data_ports = k; }
  int get_root_margin() const { return m_root_margin; }
  void set_root_margin(int m) { m_root_margin = m; }
  int get_new_lut_cnt() const { return m_new_lut_cnt; }
  int get_expand_cnt() const { return m_expand_cnt; }
  int get_kept_cnt() const { return m_kept_cnt; }
  const std::vector<CDB_ATOM_NODE*>& get_expand_nodes() const { return m_expand_nodes; }
  const std::vector<int>& get_knocked_vars() const { return m_knocked; }
  const PHOPT_RESYN_STATS& get_stats() const { return m_stats; }
  void set_verbosity(int v) { m_verbosity = v; }
  bool is_compat() const { return m_compat; }

 private:
  // A variable's margin as division reads it: a LUT variable feeds the next new LUT inside the LAB.
  int div_margin(const PHOPT_RESYN_VAR* v) const;

  void load_design();
  // Division and its verdict read only the cone function, the variables' margins and kinds, and a
  // few engine figures; the key holds all of them, so an edit of the netlist or of its timing that
  // changes what division sees gives another key. Empty when the cone is not memoised.
  std::vector<long long> outcome_key() const;
  PHOPT_SOLN* decompose(CDB_ATOM_NODE* root);
  PHOPT_SOLN* replay(const PHOPT_RESYN_OUTCOME& o);

  bool m_compat = false;
  int m_kept_cnt = 0;
  int m_expand_cnt = 0;
  int m_new_lut_cnt = 0;
  int m_root_margin = 0;
  std::vector<BDD_KBDD> m_used_divisors;
  // The manager and division engine of the last root, emptied, for the next root to take: building
  // them anew for every cone would allocate and clear their tables each time.
  std::unique_ptr<BDD_KBDD_MGR> m_spare_mgr;
  std::unique_ptr<PHOPT_DIV> m_spare_div;
  // Declared in reverse release order: the variable table, then the division engine, then the manager.
  std::unique_ptr<BDD_KBDD_MGR> m_bdd_mgr;
  std::unique_ptr<PHOPT_DIV> m_div;
  std::unique_ptr<PHOPT_VARS> m_vars;
  std::vector<int> m_lut_delays;
  std::vector<CDB_ATOM_NODE*> m_expand_nodes;
  std::vector<int> m_knocked;  // variables knocked out while choosing the last divisor
  int m_intra_lab_delay = 0;
  PHOPT_TDB_API* m_tdb_api = nullptr;
  const PHOPT_WNS_MAP* m_wns = nullptr;
  int m_num_data_ports = 0;
  int m_max_luts;
  bool m_area;
  bool m_timing_ready = false;
  bool m_use_fdi;
  bool m_fix_fdi_query;
  bool m_place_fixup = false;
  bool m_allow_slm;
  int m_verbosity = 0;
  PHOPT_RESYN_STATS m_stats;
  // Keyed by outcome_key; ordered, so the memo never depends on addresses or hashes.
  std::map<std::vector<long long>, PHOPT_RESYN_OUTCOME> m_outcomes;
};
