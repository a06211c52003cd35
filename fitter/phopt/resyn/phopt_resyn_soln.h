// The solution that resynthesis hands to the apply engine: the new LUTs of a decomposition (their
// inputs as variable ids, their masks, their predicted output margins) and the old cone they
// replace. implement creates only the LUTs the new root needs, puts each LUT's most critical signal
// on its fastest physical input, proves the new logic equal to the old cone, places the new LUTs in
// the old root's LAB and moves the old root's loads to the new root; commit deletes the old LUTs
// that lost their loads. Every edit is tracked, so the engine's marker undoes all of it.
//
// Numbering: with I input records (variables 0..I-1 of the table that saved the solution), LUT
// record j is variable I + j, and the last LUT record is the new root.
#pragma once

#include <vector>

#include "phopt_apply_soln.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_LABMGR_INTERFACE;
class PHOPT_TDB_API;
class PHOPT_VERILOG;
class TDB_NODE;

struct RESYN_SOLN_LUT {
  std::vector<int> m_support;      // variable ids, ascending; element i drives logical input i
  unsigned long long m_mask = 0;   // over the logical inputs
  int m_margin = 0;
  bool m_is_used = false;
};

class PHOPT_SOLN : public PHOPT_APPLY_SOLN {
 public:
  struct RESYN_SOLN_INPUT {
    CDB_ATOM_ITERM* m_iterm = nullptr;  // the cone input it came from; null for a new LUT's entry
    CDB_ATOM_OTERM* m_oterm = nullptr;
    int m_margin = 0;
    int m_rise = 0;
    int m_fall = 0;
    int m_bp_id = -1;
  };
  // One physical input slot while a LUT is built. Empty slots first, then the larger margin, then
  // the smaller logical index.
  struct ROT_INPUT {
    CDB_ATOM_OTERM* m_oterm = nullptr;
    int m_margin = 0;
    int m_index = 0;
    bool operator<(const ROT_INPUT& o) const;
  };

  // expand_nodes: the old root, then the LUTs expanded into it in expansion order; internal error
  // "!m_expand_nodes.empty()" when empty.
  PHOPT_SOLN(const std::vector<CDB_ATOM_NODE*>& expand_nodes, int area, int margin, int verbosity);
  // Removes the verification dumps unless the solution was committed.
  ~PHOPT_SOLN() override;

  void add_lut(const std::vector<int>& support, unsigned long long mask, int margin);
  void add_input(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm, int bp_id, int margin, int rise, int fall);

  const char* name() override { return "RESYN"; }
  int lab_to_legalize() override { return m_lab; }
  int get_area() override { return m_area; }
  int get_margin() override { return m_margin; }
  std::vector<int> get_aux_legalize_labs() override { return m_aux_labs; }
  // False only when the new root closes a LUT-register feedback loop and such roots are refused.
  bool implement() override;
  void commit() override;

  // ---- steps of implement (public for inspection) ----
  void mark_used_luts_recur(int lut);
  CDB_ATOM_NODE* create_node_for_var(int lut);
  TDB_NODE* infer_tdb_hookup_node(CDB_ATOM_ITERM* old_iterm, CDB_ATOM_OTERM* driver);
  void tweak_iterm_deltas(CDB_ATOM_ITERM* iterm, int rise, int fall);
  void validate_resyn(const std::vector<CDB_ATOM_NODE*>& new_luts);
  void sync_tdb_graph(const std::vector<CDB_ATOM_NODE*>& new_luts);
  void remove_expand_nodes_from_lab();
  void get_aux_labs();

  // ---- accessors ----
  const std::vector<RESYN_SOLN_LUT>& get_luts() const { return m_luts; }
  const std::vector<RESYN_SOLN_INPUT>& get_inputs() const { return m_inputs; }
  const std::vector<CDB_ATOM_NODE*>& get_expand_nodes() const { return m_expand_nodes; }
  CDB_ATOM_NODE* get_root_node() const { return m_root_node; }
  int get_verbosity() const { return m_verbosity; }

 private:
  PHOPT_TDB_API* m_tdb_api;
  PHOPT_LABMGR_INTERFACE* m_lab_mgr;
  CDB_ATOM_NODE* m_root_node;
  PHOPT_VERILOG* m_verilog = nullptr;  // owned
  std::vector<RESYN_SOLN_LUT> m_luts;
  std::vector<RESYN_SOLN_INPUT> m_inputs;
  std::vector<CDB_ATOM_NODE*> m_expand_nodes;
  std::vector<CDB_ATOM_NODE*> m_new_luts;
  std::vector<int> m_aux_labs;
  int m_lab = -1;
  int m_margin;
  int m_area;
  int m_verbosity;
};
