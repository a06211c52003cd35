// Delay annotation: writes interconnect delay estimates onto the timing edges of the placed design,
// for the whole design when timing is set up and again for an atom's edges after each edit that
// moves, connects or re-pins it. In current-annotation mode it keeps, per timing node, the
// difference between the host's delay and the estimate, and adds it to later estimates. Owned by
// the timing facade in every phase but post-route. This holds its construction, settings and
// teardown; the annotation and estimate operations build on these fields.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "csu_table_timing_model.h"
#include "phopt.h"
#include "phopt_tdb_4_delay.h"

class CMP_FACADE;
class PTI_DEM;
class TDB_NETLIST;

class PHOPT_ANNO {
 public:
  PHOPT_ANNO(CMP_FACADE* cmp, TDB_NETLIST* netlist, PHOPT_STRATEGY_TYPE strategy);
  ~PHOPT_ANNO();
  PHOPT_ANNO(const PHOPT_ANNO&) = delete;
  PHOPT_ANNO& operator=(const PHOPT_ANNO&) = delete;

  // Strategy 16: the table model of the family and the current device; a second call is the
  // internal error "!m_timing_model".
  void init_tambre_timing_model();

  TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }
  const CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>* get_timing_model() const { return m_timing_model; }
  PTI_DEM* get_pti_dem() const { return m_pti_dem; }
  int get_family() const { return m_family; }
  int get_max_intra_lab() const { return m_max_intra_lab; }
  int get_tambre_lut_input() const { return m_tambre_lut_input; }
  bool use_curr_anno() const { return m_use_curr_anno; }
  bool is_tambre() const { return m_tambre; }
  bool show_anno() const { return m_show_anno; }
  bool preserve_tarv() const { return m_preserve_tarv; }
  bool anno_4_delays() const { return m_anno_4_delays; }
  bool anno_use_min_delta() const { return m_anno_use_min_delta; }
  bool anno_rf() const { return m_anno_rf; }

 private:
  using FDI_KEY = std::tuple<int, int, int, int>;  // (x1, y1, x2, y2), lexicographic

  TDB_NETLIST* m_tdb_netlist = nullptr;
  CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>* m_timing_model = nullptr;  // owned; strategy 16 only
  PTI_DEM* m_pti_dem = nullptr;                                             // not owned
  std::map<FDI_KEY, int> m_fdi;                                             // fixed-delay table
  std::vector<PHOPT_TDB_4_DELAY> m_deltas;                                  // by timing-node id
  int m_family = 0;
  int m_max_intra_lab = 0;
  int m_tambre_lut_input = -1;
  bool m_use_curr_anno = false;
  bool m_tambre = false;
  bool m_show_anno = false;
  bool m_preserve_tarv = false;
  bool m_anno_4_delays = false;
  bool m_anno_use_min_delta = false;
  bool m_anno_rf = false;
};
