// The netlist-editing singleton: the only way the optimiser changes the placed atom netlist. Every
// edit exists twice: a tracked operation, which records a change record in the change tree while a
// marker is open and then performs the edit, and an untracked worker (suffix _nt), which performs
// the host edit and keeps timing, delay annotation, ALE bookkeeping and global-signal types in step
// through the upkeep interface. Change records undo and redo through the workers. A tracked
// deletion only disconnects and parks the atom; its record deletes it physically when the deletion
// is committed (or a creation is discarded). Lives for one phase call; phase thread only.
#pragma once

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cdb_atom_types.h"
#include "cdb_lutmask.h"
#include "ktl_bool_vector_sys.h"
#include "phopt_amu_connection.h"
#include "phopt_amu_upkeep.h"
#include "phopt_ctree.h"
#include "phopt_ctree_load_places.h"

class AMM_ATOM_MOD_UTILITY;
class PTI_DEM;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// Input map of a new flip-flop: port type -> (model terminal, new terminal).
using PHOPT_FF_INPUTS = std::map<DB_INPUT_PORT_TYPE, std::pair<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*>>;

class PHOPT_AMU {
 public:
  // The upkeep stands for the design's timing facade and model (not owned; must outlive the
  // singleton).
  static void Init(bool use_dem, PHOPT_AMU_UPKEEP* upkeep);
  static PHOPT_AMU* Get() { return s_amu; }
  static void Delete();

  // Internal errors "!is_tracking_enabled()" with an open marker and "m_deleted_nodes.empty()"
  // with parked atoms.
  ~PHOPT_AMU() noexcept(false);
  PHOPT_AMU(const PHOPT_AMU&) = delete;
  PHOPT_AMU& operator=(const PHOPT_AMU&) = delete;

  // ---- queries ----
  bool is_tracking_enabled() const { return m_ctree && m_ctree->has_markers(); }
  // Whether the editor holds the host's delay-estimation model (none in the post-route phase).
  bool has_dem() const { return m_dem != nullptr; }
  PHOPT_CTREE* ctree();
  PHOPT_AMU_UPKEEP* upkeep() const { return m_upkeep; }
  static bool is_lonely_oterm(CDB_ATOM_OTERM* oterm, unsigned n);
  void describe_iterm(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* conn);
  // Parked by a tracked deletion or an undone creation, not yet deleted physically.
  bool is_deleted(const CDB_ATOM_NODE* atom) const {
    return m_deleted_nodes.count(const_cast<CDB_ATOM_NODE*>(atom)) != 0;
  }
  void park_node(CDB_ATOM_NODE* atom) { m_deleted_nodes.insert(atom); }
  void unpark_node(CDB_ATOM_NODE* atom) { m_deleted_nodes.erase(atom); }

  // ---- tracked operations ----
  CDB_ATOM_NODE* create_comb_node(CDB_ATOM_NODE* ref, const char* name, const CDB_LUTMASK& mask);
  CDB_ATOM_NODE* create_ff_node(CDB_ATOM_NODE* ref, const char* name, bool tarv = false);
  CDB_ATOM_NODE* create_ff_node(CDB_ATOM_NODE* ref, CDB_ATOM_ITERM* clk, CDB_ATOM_ITERM* t8, CDB_ATOM_ITERM* t6,
                                CDB_ATOM_ITERM* t30, const char* name);
  // Untracked only: internal error "!is_tracking_enabled()" with an open marker.
  CDB_ATOM_NODE* create_lumtab_node(unsigned address_bits, unsigned words, unsigned width, unsigned column,
                                    CDB_ATOM_NODE* ref, const char* name, const char* mif_path, KTL_BOOL_VECTOR& bits);
  void delete_node(CDB_ATOM_NODE* atom);
  void delete_iterm(CDB_ATOM_ITERM* iterm);
  void connect_iterm(PHOPT_AMU_CONNECTION* conn, bool refresh = true);
  void disconnect_iterm(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* out = nullptr, bool del = false);
  void disconnect_all_iterms(CDB_ATOM_NODE* atom, bool keep_clock, bool tracked);
  // Internal error "!iterms.empty()" for an empty list, with or without a marker.
  void change_iterms_source(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver);
  // The copy is named "<name>~DUPLICATE"; null (nothing changed) for a terminal that cannot be
  // duplicated.
  CDB_ATOM_OTERM* dup_oterm(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads);
  // The record keeps the loads moved, so undo leaves loads the target had before.
  void move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  void set_lutmask(CDB_ATOM_NODE* atom, unsigned long long mask);
  void add_atom_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag);
  void remove_atom_from_lab(CDB_ATOM_NODE* atom);
  void move_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag);
  void set_location(CDB_ATOM_NODE* atom, int lab, float x, float y, bool anno);
  void set_ble_location(CDB_ATOM_NODE* atom, int x, int y);
  void invert_iterm(CDB_ATOM_ITERM* iterm);
  // A parameter found unset is recorded too; undo makes it unset again.
  void set_enum_data(CDB_ATOM_NODE* atom, int param, int value);
  void set_bool_data(CDB_ATOM_NODE* atom, int param, bool value, bool dflt);
  void roll_connect(CDB_ATOM_OTERM* src, int bp_id, CDB_ATOM_ITERM* iterm, bool flag, bool set_flag, int verbose);
  void annotate_atom(CDB_ATOM_NODE* atom, bool in, bool out, bool undo_only = false);
  void annotate_atom(CDB_ATOM_OTERM* oterm, bool in, bool out, bool undo_only = false);
  void set_gid(CDB_ATOM_NODE* atom, unsigned gid, bool tarv);
  // False without a delay-estimation model (the singleton was made without one).
  bool set_iport(CDB_ATOM_ITERM* iterm, int port);
  void set_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm);
  void delete_slm_data(CDB_ATOM_NODE* atom);
  // An SLM LUT pair split: both lose their SLM data, the flagged sides their input deltas (their
  // inputs re-annotated, and again on undo once the deltas are back).
  void break_up_slm(CDB_ATOM_NODE* atom, bool clear_atom, bool clear_partner);
  void clear_slm_deltas(CDB_ATOM_NODE* atom);
  // The pair is (maximum, minimum): both maximum delays of the node's delta become first, both
  // minimum delays second; (0, 0) clears it. The record keeps the whole previous delta.
  void set_annotation_delta(CDB_ATOM_ITERM* iterm, int first, int second);
  // The cell delays onto the timing cell edge (tracked: the edge's present delays are kept).
  void annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay);

  // ---- workers ----
  void connect_nt(PHOPT_AMU_CONNECTION* conn, bool refresh, CDB_ATOM_ITERM** out = nullptr);
  void disconnect_nt(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* out);
  void move_load_nt(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm);
  void move_loads_nt(CDB_ATOM_OTERM* driver, const std::vector<CDB_ATOM_ITERM*>& loads, bool annotate);
  void move_all_loads_nt(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  // Puts a connected load at position in its driver's fanout list (no timing change).
  void set_load_position_nt(CDB_ATOM_ITERM* iterm, size_t position);
  // Nothing at all (nothing read) for an empty list.
  void change_iterms_source_nt(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver,
                               const std::vector<TDB_NODE*>* src_nodes = nullptr);
  CDB_ATOM_OTERM* dup_oterm_nt(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads);
  void dup_oterm_commit(CDB_ATOM_OTERM* oterm, CDB_ATOM_OTERM* duplicate, bool keep);
  void delete_node_nt(CDB_ATOM_NODE* atom);
  // The timing node goes before the slot is cleared: the host frees the terminal with its slot.
  void delete_iterm_nt(CDB_ATOM_ITERM* iterm);
  CDB_ATOM_NODE* create_comb_node_nt(CDB_ATOM_NODE* ref, const char* name, const CDB_LUTMASK& mask);
  CDB_ATOM_NODE* create_ff_node_nt(CDB_ATOM_NODE* ref, DEV_PHYS_IMPL_ENUM phys, PHOPT_FF_INPUTS& inputs,
                                   const char* name);
  // One LUT-RAM column of a shift register, modelled on the register `ref` and placed where it is
  // (`ref` must have an early-placement location); no timing is built for it here.
  CDB_ATOM_NODE* create_lumtab_node_nt(unsigned address_bits, unsigned words, unsigned width, unsigned column,
                                       CDB_ATOM_NODE* ref, const char* name, const char* mif_path,
                                       KTL_BOOL_VECTOR& bits);
  void set_lutmask_nt(CDB_ATOM_NODE* atom, unsigned long long mask);
  void add_to_lab_nt(CDB_ATOM_NODE* atom, int lab, int ale, int frag);
  void move_to_lab_nt(CDB_ATOM_NODE* atom, int x, int y, int lab, int ale, int frag);
  void set_location_nt(CDB_ATOM_NODE* atom, int lab, int ale, int frag, float x, float y, bool anno);
  void set_bool_data_nt(CDB_ATOM_NODE* atom, int param, bool value);
  void roll_connect_nt(CDB_ATOM_OTERM* src, int bp_id, CDB_ATOM_ITERM* iterm, bool flag, bool set_flag, int verbose);
  void annotate_atom_nt(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm, bool in, bool out);
  void set_gid_nt(CDB_ATOM_NODE* atom, unsigned gid, bool tarv);
  void set_iport_nt(CDB_ATOM_ITERM* iterm, int port);
  void set_annotation_delta_nt(TDB_NODE* node, int first, int second);
  void delete_slm_data_nt(CDB_ATOM_NODE* atom, std::vector<unsigned>* out);
  void restore_slm_data_nt(CDB_ATOM_NODE* atom, const std::vector<unsigned>& data);

  // ---- global-signal bookkeeping ----
  void save_global_type(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* driver);
  void save_global_type(CDB_ATOM_OTERM* oterm);
  int get_global_type(CDB_ATOM_OTERM* oterm) const;

 private:
  PHOPT_AMU(bool use_dem, PHOPT_AMU_UPKEEP* upkeep);
  // ALE upkeep: the atom's (LAB, ALE) before an edit, marked dirty in strategy 8.
  PHOPT_ALE_ID ale_before(const CDB_ATOM_NODE* atom);
  // The LAB manager's LAB, ALE and fragment of the atom (-1 each without one).
  int lab_of(const CDB_ATOM_NODE* atom, int* ale, int* frag);
  void push(PHOPT_CTREE_CHANGE* record);
  // Pushes a record that took loads off their drivers, with the loads' places before the edit.
  void push_with_places(PHOPT_CTREE_CHANGE* record, PHOPT_CTREE_LOAD_PLACES places);

  static PHOPT_AMU* s_amu;

  PHOPT_AMU_UPKEEP* m_upkeep;
  AMM_ATOM_MOD_UTILITY* m_host_amu;
  PHOPT_CTREE* m_ctree = nullptr;
  PTI_DEM* m_dem;                                      // only with delay-estimation use
  std::unordered_set<CDB_ATOM_NODE*> m_deleted_nodes;  // membership only, never walked for order
  std::unordered_map<CDB_ATOM_OTERM*, int> m_global_types;
};
