// The move and duplicate generators on a generated, placed design: undo is exact through the
// engine's real trials (netlist, LAB slots and timing fingerprint at the trial's marker equal the
// one after the engine undid it), incremental timing equals a fresh full analysis after every kept
// trial, and a whole phase run through the phase entry keeps trials without ever making the WNS
// cost worse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "amu_fingerprint.h"
#include "cfg.h"
#include "blif_reader.h"
#include "blif_writer.h"
#include "fitcc_env.h"
#include "gen_atom_netlist.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt.h"
#include "phopt_apply_stats.h"
#include "phopt_apply_soln.h"
#include "phopt_mdup.h"
#include "place_design.h"
#include "tdc_incr.h"
#include "test_support.h"

namespace {

std::string fingerprint() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  design->get_tdb_api()->update_timing_graph();
  return amu_fingerprint(*design->get_atom_netlist(), design->get_lab_mgr(), design->get_tdb_api()->get_tdc_incr());
}

struct PROBE_RESULTS {
  int undone = 0, kept = 0;
  std::vector<std::string> undo_diffs;   // fingerprint differences after an undo
  std::vector<std::string> timing_fails; // kept trials after which incremental timing differed
  std::vector<std::string> names;        // names of the solutions tried
  // The last trial implemented and not committed, and the fingerprint at its marker. It was undone
  // once the engine goes on: to the driver's next solution or past the driver's last one.
  const void* open_trial = nullptr;
  std::string open_name, open_before;

  void open(const void* trial, const std::string& name, const std::string& before) {
    open_trial = trial;
    open_name = name;
    open_before = before;
  }
  // The open trial was undone: the state now must be the one at its marker.
  void undone_at(const std::string& now) {
    if (!open_trial) return;
    ++undone;
    const std::string diff = amu_fingerprint_diff(open_before, now);
    if (!diff.empty()) undo_diffs.push_back(open_name + "\n" + diff);
    open_trial = nullptr;
  }
};

// Wraps a real solution: takes the fingerprint when the engine implements it (the trial's marker is
// taken just before) and compares it with the state after the undo, or checks the incremental
// timing against a full analysis when the trial was kept. A trial not kept is settled when the next
// solution of the same driver is implemented (the engine tries them in turn until one is kept), or,
// for the driver's last one, when the engine frees the solutions.
class PROBE_SOLN : public PHOPT_APPLY_SOLN {
 public:
  PROBE_SOLN(PHOPT_APPLY_SOLN* inner, PROBE_RESULTS* results) : m_inner(inner), m_results(results) {}
  ~PROBE_SOLN() override {
    if (!m_implemented) return;
    m_results->names.push_back(m_inner->name());
    if (m_committed) {
      ++m_results->kept;
      PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
      api->update_timing_graph();
      if (!api->check_slack()) m_results->timing_fails.push_back(m_inner->name());
    } else if (m_results->open_trial == this) {
      m_results->undone_at(fingerprint());
    }
  }
  const char* name() override { return m_inner->name(); }
  int lab_to_legalize() override { return m_inner->lab_to_legalize(); }
  int get_area() override { return m_inner->get_area(); }
  int get_margin() override { return m_inner->get_margin(); }
  std::vector<int> get_aux_legalize_labs() override { return m_inner->get_aux_legalize_labs(); }
  bool implement() override {
    m_inner->m_oterm = m_oterm;
    m_inner->m_iterm = m_iterm;
    m_inner->m_apply = m_apply;
    m_inner->m_orig_lab = m_orig_lab;
    const std::string before = fingerprint();
    m_results->undone_at(before);
    m_results->open(this, m_inner->name(), before);
    m_implemented = true;
    return m_inner->implement();
  }
  void commit() override {
    m_committed = true;
    m_results->open_trial = nullptr;
    m_inner->commit();
  }

 private:
  std::unique_ptr<PHOPT_APPLY_SOLN> m_inner;
  PROBE_RESULTS* m_results;
  bool m_implemented = false;
  bool m_committed = false;
};

class PROBE_GEN : public PHOPT_SOLN_GENERATOR {
 public:
  PROBE_GEN(int mode, PROBE_RESULTS* results) : m_mdup(mode, false), m_results(results) {}
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override {
    return m_mdup.visit_driver(apply, oterm, iterm);
  }
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override {
    std::vector<PHOPT_APPLY_SOLN*> inner;
    m_mdup.generate_solutions(apply, driver, inner);
    for (PHOPT_APPLY_SOLN* s : inner) solns.push_back(new PROBE_SOLN(s, m_results));
  }

 private:
  PHOPT_MDUP m_mdup;
  PROBE_RESULTS* m_results;
};

// A generated design placed through legalisation by the host's placer.
class DupPhase : public APPLY_FIXTURE {
 protected:
  void place_generated(size_t atoms, unsigned seed) {
    // Written out and read back, as the host programs get their designs.
    test_support::SCOPED_TEMP_DIR tmp;
    BLIF_WRITER::write_file(*gen_atom_netlist(atoms, seed), "gen.blif");
    FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_file("gen.blif"));
    std::string error;
    // Placed for wire length only: its critical paths leave the trials both kept and undone.
    PLACE_OPTIONS o = place_default_options();
    o.timing_tradeoff = 0;
    ASSERT_TRUE(place_netlist(netlist(), o, PLACE_STAGE::LEGAL, nullptr, &error)) << error;
  }
};

TEST_F(DupPhase, UndoIsExactAndKeptTrialsTimeAsAFullAnalysis) {
  place_generated(2000, 12);
  // Loads within eight cells of the critical load go to a duplicate.
  cfg_set_value("phopt_dup_dist_threshold", "8");
  init(PHOPT_STRATEGY_POST_QUENCH);
  start_editing();
  PHOPT_DESIGN::Get()->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  PHOPT_TDB_API* api = tdb_api();
  api->full_update_timing(true);
  const int cost_before = PHOPT_TDB_API::get_wns_cost(api->get_wns_map());
  PROBE_RESULTS results;
  MSG_D::set_channel_level("PHOPT", 2);
  for (int mode : {0, 1, 2}) {
    start_engine();
    PROBE_GEN gen(mode, &results);
    engine->apply_crit_paths(&gen, nullptr);
  }
  EXPECT_GT(results.kept, 0);
  EXPECT_GT(results.undone, 0);
  for (const std::string& d : results.undo_diffs) ADD_FAILURE() << "undo left a difference after " << d;
  EXPECT_TRUE(results.timing_fails.empty()) << results.timing_fails.size() << " kept trials";
  EXPECT_NE(std::find(results.names.begin(), results.names.end(), "MOVE"), results.names.end());
  api->update_timing_graph();
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(api->get_wns_map()), cost_before);
}

// The whole post-quench phase through the phase entry, its unit script running the generators, with
// the engine's own continuity check after every trial (a discontinuity stops with an internal error)
// and its undo-cost check after every undo (a mismatch stops as well).
TEST_F(DupPhase, WholePhaseKeepsOnlyTrialsThatDoNotWorsenTiming) {
  test_support::SCOPED_TEMP_DIR tmp;
  place_generated(900, 5);
  test_support::write_file("dup.txt", "run_dup\nrun_rdup\nrun_bdup\nrun_dup only_dup\n");
  cfg_set_value("phopt_run_unit_script", (tmp.path() + "/dup.txt").c_str());
  cfg_set_value("phopt_apply_check_slack", "1");
  cfg_set_value("phopt_apply_check_slack_ie", "1");
  cfg_set_value("phopt_apply_cfi_check", "2");
  MSG_D::set_channel_level("PHOPT", 2);
  phopt_reset_trick_stats();
  host_record::clear();
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_QUENCH), 1);
  long long tried = 0, accepted = 0;
  for (const auto& [trick, s] : PHOPT_APPLY_STATS::all()) {
    EXPECT_EQ(s.kept_worse, 0) << trick;
    EXPECT_EQ(s.tried, s.accepted + s.undone) << trick;
    EXPECT_LE(s.taken, s.offered) << trick;
    tried += s.tried;
    accepted += s.accepted;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(PHOPT_APPLY_STATS::all().at("run_dup").cost_gain, 0);
  // At least one check per trial (the engines also check around their own runs).
  EXPECT_GE(static_cast<long long>(phopt_debug_lines("Check-slack ok").size()), tried);
  EXPECT_EQ(static_cast<long long>(phopt_debug_lines("TRY ").size()), tried);
  EXPECT_TRUE(phopt_debug_lines("** Slack discontinuity").empty());
  EXPECT_TRUE(phopt_debug_lines("** Undo cost check failed").empty());
}

}  // namespace
