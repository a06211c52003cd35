// Candidate grid points for a driver that sits in no LAB: the critical load's location, the
// locations of the driver's fanin sources and a strided sample of at most `budget` cells of the box
// they span (grown by one cell and clamped to the driver's placement region). A small box yields
// every cell, column by column. Only points an ordinary logic cell may take are handed out. Built on
// the stack by its user.
#pragma once

#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PHOPT_LOC_GEN {
 public:
  struct FANIN_POINT {
    CDB_ATOM_ITERM* iterm;
    int x;
    int y;
  };

  // An empty generator: the user fills node, oterm and critical and calls init().
  PHOPT_LOC_GEN() = default;
  PHOPT_LOC_GEN(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical);

  // The set-up: the critical load's location, the fanin points, the search box and the sampling.
  void init();
  void get_fanin_iterms();
  void get_search_limits();
  void apply_region_constraints();

  // The next candidate point; false when there is none (always when the box has a negative corner).
  bool next_loc(int* x, int* y);

  CDB_ATOM_NODE* m_node = nullptr;
  CDB_ATOM_OTERM* m_oterm = nullptr;
  CDB_ATOM_ITERM* m_critical = nullptr;
  std::vector<FANIN_POINT> m_fanin_points;
  int m_x0 = -1, m_y0 = -1;
  int m_xmin = -1, m_ymin = -1, m_xmax = -1, m_ymax = -1;  // inclusive
  int m_count = 0;
  int m_budget = 100;
  int m_start = 0;
  int m_end = 0;
  float m_step = 1.0f;

 private:
  // Cell k of the box walked column by column, each column from ymin upwards.
  void box_cell(long long k, int* x, int* y) const;
};
