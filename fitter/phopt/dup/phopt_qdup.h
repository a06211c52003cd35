// Early high-fanout duplication by load clustering: the pass the phase-1 strategy runs after register
// packing, and the dispatcher's early register-duplication step. It picks drivers whose fanout is
// above a limit, whose user assignments ask for duplicates, or whose loads spread farther than a
// trigger distance; splits each one's loads into clusters by location (quadrants or k-means); keeps
// the first cluster on the driver, moved to that cluster's centre of mass, and gives every further
// cluster a copy at its own centre of mass. It edits without trials. Every driver considered is
// recorded with the candidate manager, which writes the duplication report table at the end of Run.
// It reads its settings when built and Run works only with "phopt_early_hff_dup" on.
#pragma once

#include <string>
#include <vector>

#include "phopt_algorithm_base.h"
#include "phopt_bbox.h"
#include "phopt_kcluster.h"
#include "phopt_qdup_candidate.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// A driver of one iteration: its output and the box of its loads when it was collected.
struct PHOPT_QDUP_DRIVER {
  CDB_ATOM_OTERM* m_oterm = nullptr;
  PHOPT_BBOX m_bbox;
  // Wider-spread loads first; equal spreads by ascending atom id.
  bool operator<(const PHOPT_QDUP_DRIVER& other) const;
};

class PHOPT_QDUP : public PHOPT_ALGORITHM_BASE {
 public:
  using CLUSTERS = std::vector<std::vector<CDB_ATOM_ITERM*>>;

  PHOPT_QDUP(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_QDUP() override;
  int type() const override { return PHOPT_ALGO_QDUP; }
  // Always true.
  bool Run() override;
  // Up to "phopt_qdup_iter" rounds of collection and duplication. A max_fanout below 1 works by
  // fanout distance: false at once when the trigger distance is below 1 or only-comb and only-ff are
  // both on. In fanout mode the only-comb and only-ff flags are set for the call and kept. True when
  // a copy was made.
  bool run_early_qdup(int max_fanout, bool comb_only, bool user_max_fanout, bool user_dup);
  // Collects and orders the drivers of one round; true when the list is not empty.
  bool get_qdup_oterms(std::vector<PHOPT_QDUP_DRIVER>& drivers, int max_fanout, bool user_max_fanout, bool user_dup);
  // Whether the driver may be duplicated; a refusal reason is written when one applies.
  bool ok_qdup(CDB_ATOM_OTERM* oterm, int num_user_dups, const char** rejected_reason);
  bool has_location_constraint(const CDB_ATOM_NODE* atom) const;
  // Orders user-duplicate drivers so that each comes after the user-duplicate drivers among its own
  // loads (a post-order walk of the load graph, iterative so that a long chain cannot exhaust the
  // stack).
  void order_user_dup_drivers(const std::vector<PHOPT_QDUP_DRIVER>& user_drivers, std::vector<PHOPT_QDUP_DRIVER>* ordered);

  // Splitting one driver.
  int get_num_clusters(const PHOPT_QDUP_DRIVER& driver);
  bool cluster_fanout_wrapper(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters);
  bool cluster_fanout(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters);
  bool k_cluster_fanout(const PHOPT_QDUP_DRIVER& driver, CLUSTERS& clusters, unsigned k, PHOPT_KCLUSTER::METHOD method);
  // True when a copy was made, and when the loads form one cluster.
  bool run_qdup(const PHOPT_QDUP_DRIVER& driver);
  void get_driver_loc(const std::vector<CDB_ATOM_ITERM*>& loads, float driver_x, float driver_y, float* x, float* y);
  void slide(const std::vector<CDB_ATOM_ITERM*>& loads, float driver_x, float driver_y, float start_x, float start_y,
             float* x, float* y);
  static bool ok_dist(const PHOPT_BBOX& box, int max_side, int max_half_perimeter);

  const PHOPT_QDUP_CANDIDATE_MANAGER& get_candidate_manager() const { return m_candidate_manager; }

 private:
  int m_skip_margin;
  int m_cdup_skip_margin;
  int m_trigger_dist;
  int m_cluster_dist;
  int m_slide_dist;
  int m_slide_bbox = 0;  // no setting: copies go to the centre of mass
  int m_iter;
  int m_added = 0;
  bool m_slide_half = false;  // no setting
  bool m_only_comb;
  bool m_only_ff;
  bool m_early_hff_dup;
  PHOPT_TDB_API* m_tdb_api;
  PHOPT_WNS_MAP m_wns_map;
  PHOPT_KCLUSTER m_kcluster;
  int m_verbosity;
  int m_cluster_method;
  bool m_report_fmax;
  PHOPT_QDUP_CANDIDATE_MANAGER m_candidate_manager;
};
