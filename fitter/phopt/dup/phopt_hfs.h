// Late high-fanout register duplication: for each chosen flip-flop it repeatedly peels off a cluster
// of nearby loads (PHOPT_HFS_CLUSTER), copies the flip-flop for that cluster at the flip-flop's own
// place and LAB, and lets the move-only generator move the copy through the apply engine's
// one-driver entry. A copy stays only when that timing-driven move is accepted; otherwise it is
// undone and the flip-flop is finished. Built on the stack by the dispatcher's register-duplication
// step and by the unit command "run_hfs_rdup".
//
// Host choice: an attempt whose clustering fails, or whose cluster would take every load left on
// the flip-flop, makes no copy and ends that flip-flop; every load (not only the last) is tested for
// a global signal.
#pragma once

#include <map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class PHOPT_STRATEGY;

// Groups a flip-flop's loads by LAB, sorts the representatives by distance from a reference load and
// grows one cluster from the nearest load until a fanout or box limit is reached.
class PHOPT_HFS_CLUSTER {
 public:
  struct PHOPT_HFS_LOAD {
    CDB_ATOM_ITERM* iterm = nullptr;
    float dist = 0.0f;  // Manhattan distance to the reference load
    float x = 0.0f, y = 0.0f;
    int weight = 1;  // loads it stands for
    int atom_id = -1;
    int lab = -1;
    bool forced = false;  // joins a cluster without limit checks
    // Non-forced first; then farther first, larger LAB first, larger atom id first.
    bool operator<(const PHOPT_HFS_LOAD& other) const;
  };
  struct PHOPT_HFS_CL {
    std::vector<PHOPT_HFS_LOAD> loads;
    float llx = 0.0f, lly = 0.0f, urx = 0.0f, ury = 0.0f;
    float half_perim = 0.0f;
    int fanout = 0;
  };

  explicit PHOPT_HFS_CLUSTER(int verbose) : m_verbose(verbose) {}
  void init(CDB_ATOM_OTERM* oterm, int fanout_limit, int bbox_limit);
  bool sort_loads();
  bool add_load(PHOPT_HFS_CL& cl, const PHOPT_HFS_LOAD& load, int& cur_atom, int& cur_lab) const;
  // The next cluster's load terminals (its representatives' LAB-mates included); false when there
  // is nothing to split (the list is then empty).
  bool do_cluster(CDB_ATOM_OTERM* oterm, int fanout_limit, int bbox_limit, std::vector<CDB_ATOM_ITERM*>& loads);
  void add_lab_iterm_to_loads(std::vector<CDB_ATOM_ITERM*>& loads) const;
  static bool get_center_of_mass(CDB_ATOM_ITERM* iterm, float& x, float& y, unsigned& count);
  static float get_fanout_bbox(CDB_ATOM_OTERM* oterm);
  void show_cluster(PHOPT_HFS_CL& cl) const;

  int get_cluster_fanout_limit() const { return m_cluster_fanout_limit; }
  const std::vector<PHOPT_HFS_LOAD>& get_loads() const { return m_loads; }

 private:
  std::vector<PHOPT_HFS_LOAD> m_loads;
  // LAB index -> that LAB's other load terminals; walked by descending LAB index.
  std::map<int, std::vector<CDB_ATOM_ITERM*>, std::greater<int>> m_lab_map;
  int m_cluster_fanout_limit = 512;
  int m_cluster_bbox_limit = 0;
  int m_verbose;
  int m_partition = -1;
};

class PHOPT_HFS {
 public:
  struct PHOPT_HFS_DRIVER {
    CDB_ATOM_OTERM* oterm = nullptr;
    int fanout_limit = 0;
  };

  explicit PHOPT_HFS(PHOPT_STRATEGY* strategy);
  // early: the flavour of the phase-1 flow (margin gap 2500); otherwise the late one (1000).
  void run_hfs_rdup(bool early);
  bool get_rdup_oterms(std::vector<PHOPT_HFS_DRIVER>& drivers, bool early);
  bool ok_rdup(CDB_ATOM_OTERM* oterm) const;
  // One move of the flip-flop itself; true when a move was accepted.
  bool place_flop(CDB_ATOM_OTERM* oterm);
  PHOPT_STRATEGY* get_strategy() const { return m_strategy; }

 private:
  PHOPT_STRATEGY* m_strategy;
  bool m_margin_gap;
  int m_max_fanout_bbox;
  int m_bbox_limit;
  int m_max_fanout;
  int m_verbose;
  int m_move_mode;
};
