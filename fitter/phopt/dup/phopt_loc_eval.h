// Location evaluator of one driver (an output terminal and its atom): reads the driver's fanin and
// fanout edges with their margins once, then predicts from interconnect estimates the margin the
// driver's paths would have if the atom moved to a candidate location, or if a copy taking some of
// its loads were placed there, and records every location that beats the current margin. It never
// edits the netlist. It is the driver object of the move/duplicate generators (ranked by its
// potential) and the LAB legaliser's search for another LAB.
#pragma once

#include <map>
#include <vector>

#include "phopt_apply_driver.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// One recorded location.
struct PHOPT_LOC_SOLN {
  bool is_dup = false;
  int cluster = -1;  // LAB index or -1
  int margin = 0;    // predicted margin
  int x = -1, y = -1;
  int index = 0;  // position at which it was appended
  // Larger margin first; on equal margins the earlier one.
  bool operator<(const PHOPT_LOC_SOLN& o) const {
    if (margin != o.margin) return margin > o.margin;
    return index < o.index;
  }
};

class PHOPT_LOC_EVAL : public PHOPT_APPLY_DRIVER {
 public:
  struct PHOPT_EDGE {
    CDB_ATOM_ITERM* iterm = nullptr;  // fanin: the driver's input; fanout: the load
    int margin = 0;
    int delay = 0;  // current interconnect estimate, set by init_margin
    int lab = -1;   // LAB of the far atom
    int sub = -1;   // ALE of the far atom in that LAB
    int x = -1, y = -1;  // location of the far end
    bool skip = false;   // internal to a packed LUT-flip-flop pair
    bool dup = false;    // fanout only: the load goes to the duplicate
    bool operator<(const PHOPT_EDGE& o) const { return margin < o.margin; }
  };

  PHOPT_LOC_EVAL(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP* wns, bool move_only, bool check);
  PHOPT_LOC_EVAL(const PHOPT_LOC_EVAL& o);
  PHOPT_LOC_EVAL& operator=(const PHOPT_LOC_EVAL&) = delete;
  ~PHOPT_LOC_EVAL() override = default;

  int get_rank() override { return m_potential; }

  // mode 0 move and duplicate, 1 duplicate only, 2 move only; excluded LABs are the map's keys.
  void eval_locs(CDB_ATOM_ITERM* critical, const std::vector<CDB_ATOM_ITERM*>* dup_loads, int mode,
                 const std::map<int, int>* excluded);
  void eval(int x, int y, int lab, int sub);
  bool eval_loc(int x, int y, int lab, int sub, int* dup_margin, int* move_margin);
  bool eval_ff(int x, int y, int lab, int sub, int* dup_margin, int* move_margin);
  bool eval_comb(int x, int y, int lab, int sub, int* dup_margin, int* move_margin);
  bool eval_comb2(int x, int y, int lab, int sub, int* dup_margin, int* move_margin);
  void compute_out_edge_delta(int x, int y, int lab, int sub, int* dup_delta, int* move_delta);
  bool compute_out_edge_delta2(int x, int y, int lab, int sub, int dup_base, int move_base, int* dup_delta,
                               int* move_delta);
  // The first recorded location of the asked kind with the largest margin; null when none.
  const PHOPT_LOC_SOLN* find_best(bool dup) const;

  void tweak_input_margins();
  void process_dup_loads(const std::vector<CDB_ATOM_ITERM*>* loads);
  void compute_potential(int x, int y, int lab, int sub);
  void init_margin();
  void get_fanin_edges();
  void get_fanout_edges();

  // Packed LUT and flip-flop moving together.
  void eval_regpack(CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm, const std::map<int, int>* excluded);
  void eval_regpack2(CDB_ATOM_OTERM* ff_oterm, CDB_ATOM_ITERM* ff_iterm, const std::map<int, int>* excluded);
  void eval_regpack_int(PHOPT_LOC_EVAL& other, const std::map<int, int>* excluded);

  // Debug check after a move or duplicate was implemented (atom: the moved atom or the copy).
  void check(CDB_ATOM_NODE* atom);
  void check_edge(CDB_ATOM_NODE* atom, const PHOPT_EDGE& e, int a, int b, int c);

  void set_orig_margin(int m) { m_orig = m_best_dup = m_best_move = m; }
  bool check_ok(int dup_margin, int move_margin) const;

  const PHOPT_WNS_MAP* m_wns;
  CDB_ATOM_OTERM* m_eval_oterm;
  CDB_ATOM_NODE* m_atom;
  std::vector<PHOPT_LOC_SOLN> m_best;
  std::vector<PHOPT_EDGE> m_fanin;
  std::vector<PHOPT_EDGE> m_fanout;
  int m_potential = 0;
  int m_orig;
  int m_best_dup;
  int m_best_move;
  int m_min_fanin;
  int m_hf_threshold = 0;
  int m_hf_cutoff;
  int m_hf_limit;
  int m_max_edge_eval;
  bool m_hf_mode = false;
  bool m_move_only;
  bool m_dup_only = false;
  bool m_tweaked = false;
  bool m_check;

 private:
  // The duplicate flag of a query travels in the hint's last field (skip_regpack).
  int hint_delay(int x1, int y1, int x2, int y2, int lab1, int lab2, int sub1, int sub2, CDB_ATOM_ITERM* iterm,
                 bool dup) const;
  // Whether the high-fanout stop rule ends the fanout walk before edge number n (0-based).
  bool hf_stop(const PHOPT_EDGE& e, int n) const;
  // The pruning rule on the running margins: false when the location cannot beat orig.
  bool pruned(int dup_margin, int move_margin) const { return !check_ok(dup_margin, move_margin); }
  // The atom's LAB and, as the sub value, its ALE in that LAB (-1, -1 without a LAB).
  void lab_of(const CDB_ATOM_NODE* atom, int* lab, int* sub) const;
  void record(bool dup, int lab, int margin, int x, int y);
};
