// Delay annotation: writes interconnect delay estimates onto the timing edges of the placed design,
// for the whole design when timing is set up and again for an atom's edges after each edit that
// moves, connects or re-pins it. In current-annotation mode it keeps, per timing node, the
// difference between the host's delay and the estimate, and adds it to later estimates. Owned by
// the timing facade in every phase but post-route. This holds its construction, settings and
// teardown; the annotation and estimate operations build on these fields.
#pragma once

class TDB_NETLIST_CELL;

#include <map>
#include <tuple>
#include <vector>

#include "csu_table_timing_model.h"
#include "phopt.h"
#include "phopt_delay_hint.h"
#include "phopt_tdb_4_delay.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CMP_FACADE;
class PTI_DEM;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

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
  // While a unit-command interpreter runs, commands may estimate connections of atoms that were
  // never placed: their ends count as at (0, 0). The interpreter sets this for its lifetime.
  static void set_unplaced_at_origin(bool on) { s_unplaced_at_origin = on; }
  static bool unplaced_at_origin() { return s_unplaced_at_origin; }

  // ---- deltas (current-annotation mode): host delay minus estimate, per timing node ----
  void save_edge_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta);
  void get_edge_delta(TDB_NODE* node, PHOPT_TDB_4_DELAY& out) const;
  void clear_edge_deltas(CDB_ATOM_NODE* atom);
  void set_annotation_delta(TDB_NODE* node, int v);
  void set_annotation_delta(TDB_NODE* node, int max_rise, int max_fall);
  int get_annotation_delta(TDB_NODE* node) const;
  void inherit_edge_delta(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to);
  void inherit_edge_delta(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);

  // ---- edges ----
  void annotate_edge(TDB_EDGE* edge, int max_rise, int max_fall, int min_rise, int min_fall, bool no_notify);
  // Whole design; returns the number of edges given an estimate.
  int annotate_edge_delays();
  // Returns the number of edges annotated.
  int annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm, bool no_notify);
  int annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>* loads);
  void annotate_edge_delays(CDB_ATOM_NODE* atom);

  // ---- interconnect estimates ----
  int get_ic_delay(const PHOPT_DELAY_HINT& hint, PHOPT_TDB_4_DELAY& out) const;
  void get_fdi_delay(const PHOPT_DELAY_HINT& hint, int* max_rise, int* max_fall) const;
  int get_fdi_delay2(const PHOPT_DELAY_HINT& hint, TDB_NODE* node) const;
  // A key already present keeps its first delay.
  void set_fdi(int x1, int y1, int x2, int y2, int delay);
  int get_intra_lab_delay() const;
  int get_max_intra_lab_delay() const { return m_max_intra_lab; }
  int get_tambre_delay(CDB_ATOM_ITERM* iterm) const;

 private:
  static bool s_unplaced_at_origin;
  // The eligible interconnect edge's load terminal, or null.
  CDB_ATOM_ITERM* eligible_load(const TDB_EDGE* edge) const;
  // The timing cell of an atom the per-atom passes annotate; null when there is none or the atom is a
  // preserved routing register.
  const TDB_NETLIST_CELL* annotation_cell(CDB_ATOM_NODE* atom) const;
  // Locations of the two ends into the hint; false when one is missing.
  bool locate(PHOPT_DELAY_HINT& hint, const CDB_ATOM_OTERM* src, const CDB_ATOM_ITERM* dst) const;
  void add_delta(TDB_NODE* node, PHOPT_TDB_4_DELAY& q) const;
  // Estimate, plus the destination node's delta, onto the edge.
  void annotate_estimate(TDB_EDGE* edge, const PHOPT_DELAY_HINT& hint, bool no_notify);
  void notify_edge_changed(TDB_EDGE* edge) const;
  // Post-fit estimates: the dedicated and input-port answers from the LAB manager's view of the
  // load's ALE, for register inputs fed from their own ALE (or any register data input in family 47).
  void ask_ale_view(const PHOPT_DELAY_HINT& hint, const CDB_ATOM_NODE* src, const CDB_ATOM_NODE* dst,
                    PHOPT_DEM_CALLBACKS& cb) const;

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
