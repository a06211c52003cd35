// The apply engine: improves timing one critical driver at a time. It offers drivers to a solution
// generator, collects the candidate edits the generator makes for them and tries each edit under a
// change-tree marker: the edit is kept only when timing did not get worse, its local rule holds and
// the LABs it touched are legal; otherwise it is undone. A caller builds one engine, runs one of its
// loops and destroys it. Everything runs on the caller's thread; a solution may run a second engine
// of its own, whose trials nest under the outer trial's marker.
//
// Costs: the global cost of a WNS map is the sum of its negative domain worst slacks, the local cost
// of a load the same sum over the per-domain values of its timing node (0 without one); both are 0
// or negative and larger is better. Refreshing the WNS map brings the timing graph up to date and
// takes the incremental timer's map.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "amm_callback_interface.h"
#include "phopt_tdb_api.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_APPLY_DRIVER;
class PHOPT_APPLY_SOLN;
class PHOPT_DESIGN;
class PHOPT_CTREE_MARKER;
class PHOPT_SOLN_GENERATOR;

// Non-quiet trials of every engine since the library was loaded; never reset.
extern int phopt_apply_try_cnt;

class PHOPT_APPLY : public AMM_CALLBACK_INTERFACE {
 public:
  // Settings read when an engine is built.
  struct SETTINGS {
    bool dfs_fix = true;           // "phopt_apply_dfs_fix": a trial without check updates timing first
    int max_bob = 0;               // "phopt_apply_max_bob": batch size limit when above 0
    bool dup_incremental = true;   // "phopt_dup_incremental": off forces full updates around trials
    int cfi_check = 0;             // "phopt_apply_cfi_check": undo-cost check; 2 fails hard
    int tns_only_neg = 1;          // "phopt_tns_only_neg"
    bool use_bump_blacklist = true;  // "phopt_use_bump_blacklist"
    int check_slack = 0;           // "phopt_apply_check_slack": 0 never, 1 after trials, else both
    int check_slack_ie = 0;        // "phopt_apply_check_slack_ie": a discontinuity is an internal error
    int check_slack_mod = 0;       // "phopt_apply_check_slack_mod": only every n-th trial
    int check_slack_start = 0;     // "phopt_apply_check_slack_start": only from this trial on
    int max_accept = 0;            // "phopt_apply_max_accept": accepted solutions in the engine's life
    bool use_racad = false;        // "phopt_apply_use_racad" (families 25 and 45 only)
  };

  // On the design model in place, its timing facade and the fitter environment's atom-modification
  // utility.
  PHOPT_APPLY();
  ~PHOPT_APPLY() noexcept(false) override;
  PHOPT_APPLY(const PHOPT_APPLY&) = delete;
  PHOPT_APPLY& operator=(const PHOPT_APPLY&) = delete;

  // Clears the entries of the pending driver outputs whose terminal belongs to the atom; the engine
  // hears of deletions only while a loop has it attached to the utility.
  void delete_atom_callback(CDB_ATOM_NODE* atom) override;

  // ---- TNS ranges and post-DFS nodes (phopt_apply_tns.cpp, phopt_apply_post_dfs.cpp) ----
  // Offers the drivers of every timing node whose margin is at most crit_range, for up to max_iter
  // iterations over the generators, each iteration running every generator in list order; an
  // iteration that accepts nothing ends the loop. use_new: each driving LUT or flip-flop once per
  // sweep with its most critical load; else what the critical-path collection offers at each node.
  void apply_tns(std::vector<PHOPT_SOLN_GENERATOR*>& gens, int crit_range, int max_iter, bool use_new);
  void apply_tns(PHOPT_SOLN_GENERATOR* gen, int crit_range, int max_iter, bool use_new);
  // The iteration loop of apply_tns without the frequency reports; true when a solution was accepted.
  bool apply_tns_outer(std::vector<PHOPT_SOLN_GENERATOR*>& gens, int crit_range, int max_iter, bool use_new);
  // One generator's sweeps, old and new form; true when a solution was accepted.
  bool apply_tns_inner(PHOPT_SOLN_GENERATOR* gen, int crit_range);
  bool apply_tns_inner_new(PHOPT_SOLN_GENERATOR* gen, int crit_range);
  // Whether a timing node takes part in a TNS sweep: margin over the WNS map at most crit_range
  // and, with "phopt_tns_only_neg" on, a negative real slack in some domain.
  bool tns_node_passes(const TDB_NODE* node, int crit_range) const;
  // Offers, once each and without a load, the drivers of the post-order DFS nodes within the cut-off
  // "phopt_apply_dfs_cr" and keeps every solution that implements and legalises.
  void apply_post_dfs(PHOPT_SOLN_GENERATOR* gen);
  void apply_post_dfs_inner(PHOPT_SOLN_GENERATOR* gen);

  // ---- single drivers and the partition-boundary test (phopt_apply_single.cpp) ----
  // Host choice: apply_one, unit_apply and the boundary test give the generator an empty marked set
  // of their own, so a generator asking is_marked during them hears false instead of stopping the
  // process; none of these entries deletes the bump blacklist.
  // One generator on one output with its most critical load; solutions in generated order. True
  // when one was accepted.
  bool apply_one_trick(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_OTERM* oterm, bool nested);
  // One generator on the given output and load, solutions ordered by phopt_cmp_solns; its trials
  // nest under the caller's marker. True when one was accepted.
  bool apply_one(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm, bool skip_check);
  // One generator on the most critical output of the atom: only the first solution is tried.
  void unit_apply(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_NODE* atom, bool skip_check);
  // Tries one solution per LUT or flip-flop at a netlist-level boundary (every one with all) and
  // reports whether its acceptance and undo behave.
  void apply_khd_test(PHOPT_SOLN_GENERATOR* gen, bool all);
  bool apply_khd_test_atom(CDB_ATOM_NODE* atom, bool all);

 private:
  // The frame of an entry that works on one given driver: borrows the generator and an empty
  // marked set of its own for the entry's life and leaves the bump blacklist alone.
  class SINGLE_SCOPE;

 public:

  // ---- protocol with the generator of the current run ----
  // Offers the driver to the generator when its atom lies in a modifiable netlist; a taken driver
  // gets its terminals and index and joins the driver list. Returns the driver or null.
  PHOPT_APPLY_DRIVER* visit_driver(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm);
  // Appends the generator's solutions for the driver to the solution list, each with the driver's
  // terminals, this engine and the LAB the driver's atom occupies now. Nothing for a null driver.
  void generate_solutions(PHOPT_APPLY_DRIVER* driver);
  void free_solutions();
  void free_drivers();

  // ---- the trial ----
  // One trial of the solution. decide: commit or undo here; false leaves the edit in place (the
  // caller holds an outer marker). skip_check: no acceptance test. nested: the caller holds markers,
  // so the change tree need not be empty afterwards. True when accepted.
  bool implement(PHOPT_APPLY_SOLN* soln, bool decide, bool skip_check, bool nested);
  // The acceptance test after implement (refreshes the WNS map). Host choice: outside a run the
  // generator defaults apply (not neutral, no local-margin rule, no minimum improvement); without
  // a local snapshot only the global rule is judged.
  bool check_improved(PHOPT_APPLY_SOLN* soln, bool with_min_improve);
  // LAB legality after implement: the starting LAB, the aux LABs, then the LAB to legalise.
  bool legalize(PHOPT_APPLY_SOLN* soln);
  // The verdict line.
  void msg(PHOPT_APPLY_SOLN* soln, bool accepted);
  // Tries the solution list in order until one is accepted, then deletes every solution.
  bool try_solns(bool skip_check);

  // ---- critical paths per clock domain (phopt_apply_crit_paths.cpp) ----
  // The main loop: on one domain, or on every domain of the timer in its order (null), cycles over
  // the generators in list order; a cycle that accepts nothing ends the domain, and so does the
  // fifth cycle that did not raise the global cost. With "phopt_apply_use_racad" the clock-skew
  // manager's skews are applied around the loop. Host choice: only skews this call applied are
  // removed at its end, and the WNS map is refreshed once they are on.
  void apply_crit_paths(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain);
  void apply_crit_paths(PHOPT_SOLN_GENERATOR* gen, TDC_INCR_WNS_DOMAIN* domain);
  // The domains inside the profile bin "phopt_apply_domains".
  void apply_domains(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain);
  // The cycles on one domain; true when any solution was accepted.
  bool apply_crit_paths_outer(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain);
  // One generator's sweeps on one domain, with a marked set of its own: a sweep collects the drivers
  // afresh and ends at its first accepted solution; the run ends with a sweep that accepts nothing
  // or at the generator's accept limit. True when it accepted any solution.
  bool apply_crit_paths_inner(PHOPT_SOLN_GENERATOR* gen, TDC_INCR_WNS_DOMAIN* domain);
  // One sweep's drivers: the offers at the domain's minimum-margin nodes over the timer's present
  // WNS map, each driving output once, into the driver list in driver order. Host choice: the
  // sort is stable, so drivers equal in rank and atom keep the order of their offers.
  void get_drivers(TDC_INCR_WNS_DOMAIN* domain);
  // The offers at one timing node that stands for an atom input: an unmarked flip-flop offers its
  // single output with fanout, then the input's driver (across hierarchy) unless marked or seen.
  void visit_node(TDB_NODE* node, AMM_ATOM_ATTR_SPARSE<int>& seen);

  // ---- marks ----
  // True when the attribute has a non-zero entry for the atom.
  static bool get_attr(const CDB_ATOM_NODE* atom, const AMM_ATOM_ATTR_SPARSE<int>& attr);
  // The same on the marked set of the current run; internal error "m_marked" outside a run.
  bool is_marked(const CDB_ATOM_NODE* atom) const;

  // ---- consistency checks ----
  // Slack continuity of the incremental timer, as the check settings ask; after: the end of a trial.
  void check_slack(bool after);
  // After an undo: the WNS map and the critical load's local values equal those before the trial.
  void check_undo_cost(PHOPT_APPLY_SOLN* soln);

  // ---- bump blacklist: atoms accepted moves placed, which LAB legalisation leaves in place ----
  void add_to_bump_blacklist(CDB_ATOM_NODE* atom);
  void clear_bump_blacklist();
  AMM_ATOM_ATTR_SPARSE<int>* get_bump_blacklist() const { return m_bump_blacklist.get(); }

  // ---- what the engine holds ----
  // The current WNS map; solutions and generators may keep its address for the engine's life.
  const PHOPT_WNS_MAP& get_wns_map() const { return m_wns_map; }
  const PHOPT_WNS_MAP& get_orig_wns_map() const { return m_orig_wns_map; }
  void refresh_wns_map();
  PHOPT_SOLN_GENERATOR* get_gen() const { return m_gen; }
  AMM_ATOM_ATTR_SPARSE<int>* get_marked() const { return m_marked; }
  std::vector<PHOPT_APPLY_SOLN*>& get_solns() { return m_solns; }
  std::vector<PHOPT_APPLY_DRIVER*>& get_drivers() { return m_drivers; }
  std::vector<CDB_ATOM_OTERM*>& get_pending_oterms() { return m_pending_oterms; }
  int get_orig_cost() const { return m_orig_cost; }
  int get_orig_local_margin() const { return m_orig_local_margin; }
  int get_orig_local_wns() const { return m_orig_local_wns; }
  int get_accept_cnt() const { return m_accept_cnt; }
  const SETTINGS& get_settings() const { return m_settings; }
  PHOPT_DESIGN* get_design() const { return m_design; }
  PHOPT_TDB_API* get_tdb_api() const { return m_tdb_api; }
  AMM_ATOM_MOD_UTILITY* get_amu() const { return m_amu; }

 private:
  friend class PHOPT_APPLY_RUN;

  // Global cost of the current WNS map; local cost of a load now.
  int global_cost() const;
  int local_cost(const CDB_ATOM_ITERM* iterm) const;
  // The trial between its marker and the release of the marker: implement, the verdict and its
  // statistics, then commit or undo when deciding.
  bool decide_trial(PHOPT_APPLY_SOLN* soln, PHOPT_CTREE_MARKER* marker, bool decide, bool skip_check, bool quiet,
                    bool nested);
  // The verdict on the LAB to legalise: the bump legaliser's, with the trial's load and the WNS map
  // and local cost taken before the edit; refused without a LAB manager.
  bool legalize_lab(int lab, PHOPT_APPLY_SOLN* soln);
  // Marks the solution's driver atom in the run's marked set (nothing outside a run).
  void mark_driver(PHOPT_APPLY_SOLN* soln);
  // Sets the entry of an attribute of the run.
  static void set_attr(const CDB_ATOM_NODE* atom, AMM_ATOM_ATTR_SPARSE<int>* attr);

  PHOPT_DESIGN* m_design;
  PHOPT_TDB_API* m_tdb_api;
  AMM_ATOM_MOD_UTILITY* m_amu;
  PHOPT_SOLN_GENERATOR* m_gen = nullptr;           // borrowed for the current run
  AMM_ATOM_ATTR_SPARSE<int>* m_marked = nullptr;   // the current run's set, owned by the run
  std::unique_ptr<AMM_ATOM_ATTR_SPARSE<int>> m_bump_blacklist;  // "bump_blacklist", made on first use
  std::vector<PHOPT_APPLY_SOLN*> m_solns;          // owned elements
  std::vector<PHOPT_APPLY_DRIVER*> m_drivers;      // owned elements
  std::vector<CDB_ATOM_OTERM*> m_pending_oterms;
  PHOPT_WNS_MAP m_wns_map;
  PHOPT_WNS_MAP m_orig_wns_map;
  int m_orig_cost = 0;
  int m_orig_local_margin = -1;
  int m_orig_local_wns = -1;
  // Host choice: whether the current trial took the local snapshot (a trial without acceptance test
  // does not); the local comparisons after such a trial are left out, since -1 is no value taken.
  bool m_local_taken = false;
  int m_accept_cnt = 0;
  SETTINGS m_settings;
};
