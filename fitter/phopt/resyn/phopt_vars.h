// The variable table of logic resynthesis: the bridge between LUT cones of the placed atom netlist
// and their Boolean functions in a host BDD manager. It owns one input variable per signal that
// feeds the cone (keyed by driving output term and boundary-port id) and one LUT variable per LUT
// that a decomposition creates; it turns a LUT's 64-bit mask into a BDD over those variables and a
// BDD back into a mask, and, when it has a WNS map, records per input variable the timing figures
// later steps need (margin, delay to the root, interconnect rise and fall).
//
// Variable i is BDD variable i. All input variables are created before the first LUT variable. The
// table never owns the manager; it frees its records (and their functions) first.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"
#include "cdb_atom_types.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_SOLN;

struct PHOPT_RESYN_VAR {
  CDB_ATOM_ITERM* m_iterm = nullptr;  // LUT input through which the variable was first met
  CDB_ATOM_OTERM* m_oterm = nullptr;  // its driver; null for a LUT variable
  int m_bp_id = -1;                   // boundary-port id of m_iterm; -1 without one
  int m_id = -1;
  BDD_KBDD m_fn;                      // x_id, or a LUT variable's function over earlier variables
  int m_margin = 0;                   // smallest slack seen at its inputs (LUT: predicted output slack)
  int m_delay = 0;                    // largest delay seen from its input to the root output
  int m_rise = 0;                     // largest interconnect maximum rise / fall sums seen
  int m_fall = 0;
  bool m_behind_shared = false;       // met while expanding a LUT that also drives logic outside
  bool m_expanded = false;            // its driver LUT has been expanded into the function
  int m_use_cnt = 0;                  // input terms of the cone it feeds
  int m_fanout_cnt = 0;               // local fanout terms of the driver
};

// Order of the input-variable set: the driving term, then the boundary id. Terms are compared by
// their atom's id and their port, never by address, so lookups behave alike from run to run.
struct RESYN_VAR_COMP_PTR {
  bool operator()(const PHOPT_RESYN_VAR* a, const PHOPT_RESYN_VAR* b) const;
};

class PHOPT_VARS {
 public:
  // Margin reported for an input whose timing node has no timed path.
  static constexpr int NO_PATH_MARGIN = 1073741823;
  // Stage delay of one LUT in compatibility mode (ps).
  static constexpr int COMPAT_STAGE_DELAY = 86;

  // wns: the map for the timing figures, or null (no figures gathered). K is the design's maximum
  // number of LUT data inputs, at most 6 (a mask has 64 rows).
  PHOPT_VARS(const PHOPT_WNS_MAP* wns, BDD_KBDD_MGR* mgr, int verbosity, bool compat);
  ~PHOPT_VARS();
  PHOPT_VARS(const PHOPT_VARS&) = delete;
  PHOPT_VARS& operator=(const PHOPT_VARS&) = delete;

  // The LUT's function over input variables, creating variables as needed. delay, rise and fall
  // are the figures of the LUT's output on the way to the root; behind_shared marks new variables.
  BDD_KBDD expand_node(CDB_ATOM_NODE* lut, int delay, int rise, int fall, bool behind_shared);
  BDD_KBDD expand_node(CDB_ATOM_NODE* lut) { return expand_node(lut, 0, 0, 0, false); }

  PHOPT_RESYN_VAR* find_or_create_input_var(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* input, int margin, int delay,
                                            int rise, int fall, bool behind_shared);
  // The input variable of (driver, boundary id of input), or null.
  PHOPT_RESYN_VAR* find_var(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* input) const;
  // The first variable in id order whose driving term belongs to the node, or null.
  PHOPT_RESYN_VAR* find_var(const CDB_ATOM_NODE* node) const;
  PHOPT_RESYN_VAR* add_new_lut_var(const BDD_KBDD& fn, int margin);

  // OR over the mask's set rows of the cube of the used inputs (polarity as the host counts it).
  BDD_KBDD get_lut_bdd_fn(const CDB_ATOM_NODE* lut, const std::vector<BDD_KBDD>& inputs,
                          const std::vector<bool>& used);
  // Sets the mask bits of f with support[i] on LUT input i (support ascending); inputs beyond the
  // support are don't-cares whose row pairs get equal bits.
  void create_mask_recur(const BDD_KBDD& f, const std::vector<int>& support, int level, unsigned long long* mask,
                         int row);

  // Appends f to the solution as one LUT: its support as inputs and the mask over them.
  void add_lut(PHOPT_SOLN* soln, const BDD_KBDD& f, int margin);
  // A new resynthesis solution replacing the cone (root first, in expansion order): one input
  // record per input variable, then one LUT per LUT variable, then the root function (margin 0),
  // all in id order, so input record j is variable j and LUT record j is variable I + j.
  PHOPT_SOLN* save_solution(const BDD_KBDD& root_fn, std::vector<CDB_ATOM_NODE*> cone, int area, int margin);
  // A solution with the input records only; the caller adds the LUTs.
  PHOPT_SOLN* new_solution(const std::vector<CDB_ATOM_NODE*>& cone, int area, int margin) const;

  int get_min_margin(const CDB_ATOM_ITERM* iterm) const;
  int tim_get_stage_delay(const CDB_ATOM_ITERM* iterm, int& rise, int& fall) const;
  void save_are_lut_inputs_inverted(const CDB_ATOM_NODE* lut, DB_INPUT_PORT_TYPE port);
  bool are_lut_inputs_inverted() const { return m_active_high == 0; }
  int get_active_high() const { return m_active_high; }

  void show_support(const BDD_KBDD& f) const;
  void show_lut_config(const CDB_ATOM_NODE* lut, const char* label) const;

  // ---- accessors ----
  int num_vars() const { return static_cast<int>(m_vars.size()); }
  PHOPT_RESYN_VAR* get_var(int id) const { return m_vars[id].get(); }
  int get_num_data_ports() const { return m_num_data_ports; }
  bool is_timing_ok() const { return m_timing_ok; }
  void set_timing_ok(bool ok) { m_timing_ok = ok; }
  int get_verbosity() const { return m_verbosity; }
  BDD_KBDD_MGR* get_mgr() const { return m_mgr; }

 private:
  PHOPT_TDB_API* m_tdb_api;
  const PHOPT_WNS_MAP* m_wns;
  BDD_KBDD_MGR* m_mgr;
  std::set<PHOPT_RESYN_VAR*, RESYN_VAR_COMP_PTR> m_input_vars;
  std::vector<std::unique_ptr<PHOPT_RESYN_VAR>> m_vars;
  int m_active_high = -1;
  int m_num_data_ports;
  bool m_compat;
  int m_verbosity;
  bool m_timing_ok = true;
};
