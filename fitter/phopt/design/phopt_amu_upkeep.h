// What the netlist-editing workers keep in step besides the host netlist: the timing netlist and
// incremental timer (direct edits, or change notices in taint mode), the delay annotation, and the
// design model's LAB, placement and route-preservation services. The editing singleton reaches all
// of them through this one interface: PHOPT_AMU_DESIGN_UPKEEP is the implementation over the design
// model and its timing facade (the phases use it); PHOPT_AMU_HOST_UPKEEP, straight over a timer of
// its own and a LAB manager, serves editor tests without a design model.
#pragma once

#include <utility>
#include <vector>

#include "phopt_tdb_4_delay.h"
#include "phopt_tdb_cell_delay.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class LCHIP_TARV_MANAGER;
class PHOPT_LABMGR_INTERFACE;
class TDB_EDGE;
class TDB_NODE;

// (LAB, ALE) of an atom; LAB -1 when it has none.
using PHOPT_ALE_ID = std::pair<int, int>;

class PHOPT_AMU_UPKEEP {
 public:
  virtual ~PHOPT_AMU_UPKEEP() = default;

  // ---- timing facade ----
  // Taint mode: edits only report changed atoms and nets; the next timing update rebuilds them.
  virtual bool use_tdc_taint() const = 0;
  // Incremental mode off, every edge delay annotated again, update, incremental mode back on.
  virtual void full_update_timing() = 0;
  // Timing connection of the load from the source node when known, else from the driver.
  virtual void connect(TDB_NODE* src, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) = 0;
  virtual void disconnect(CDB_ATOM_ITERM* load) = 0;
  virtual void disconnect_alt(CDB_ATOM_ITERM* load) = 0;
  virtual void move_tdb_load(CDB_ATOM_ITERM* load, CDB_ATOM_OTERM* driver) = 0;
  virtual std::vector<TDB_NODE*> get_fanout_nodes(CDB_ATOM_OTERM* oterm) = 0;
  // Re-sources the first fanin interconnect edge of each node to the hookup node of `to`;
  // internal error "edge" when a node has none.
  virtual void move_nodes(CDB_ATOM_OTERM* to, const std::vector<TDB_NODE*>& nodes) = 0;
  virtual void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) = 0;
  virtual void delete_atom(CDB_ATOM_NODE* atom) = 0;
  virtual void delete_iterm(CDB_ATOM_ITERM* iterm) = 0;
  virtual void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) = 0;
  virtual void install_timing_graph(CDB_ATOM_OTERM* oterm) = 0;
  virtual void notify_add_atom(CDB_ATOM_NODE* atom) = 0;
  virtual void notify_delete_atom(CDB_ATOM_NODE* atom) = 0;
  virtual void notify_modified_net(CDB_ATOM_OTERM* driver) = 0;
  virtual void add_changed_location_id(unsigned gid) = 0;
  virtual void update_ale_delays(PHOPT_ALE_ID ale) = 0;
  // The atom's LAB slot, location index or early-placement location changed: connections between
  // two LAB-placed atoms carry the host's placed delay, which annotation leaves alone.
  virtual void placement_changed(CDB_ATOM_NODE* /*atom*/) {}
  virtual TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) = 0;
  // Source node of the first fanin interconnect edge of the terminal's timing node (null when
  // either is missing).
  virtual TDB_NODE* get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) = 0;

  // ---- delay annotation (null terminal: all of the atom's) ----
  virtual void annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) = 0;
  // With loads, only the edges towards those loads.
  virtual void annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                           const std::vector<CDB_ATOM_ITERM*>* loads) = 0;
  virtual void annotate_edge_delays(CDB_ATOM_NODE* atom) = 0;
  // Writes the eight cell delays onto the cell edge and tells the timer its destination changed.
  virtual void annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) = 0;
  // Current annotation: per input-terminal timing node, a delta added to its estimated delays.
  virtual bool use_curr_anno() const = 0;
  virtual PHOPT_TDB_4_DELAY get_annotation_delta(const TDB_NODE* node) = 0;
  virtual void set_annotation_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) = 0;

  // ---- design model ----
  virtual int get_strategy() const = 0;
  virtual bool is_recompile_place_fixup() const = 0;
  virtual void veto_route_preservation(CDB_ATOM_NODE* atom) = 0;
  virtual void veto_fanin_route_preservation(CDB_ATOM_NODE* atom) = 0;
  virtual PHOPT_ALE_ID get_real_lab_id(const CDB_ATOM_NODE* atom) = 0;
  virtual void mark_ale_dirty(PHOPT_ALE_ID ale) = 0;
  // Null in the post-route phase.
  virtual PHOPT_LABMGR_INTERFACE* get_lab_manager() = 0;
  // The design's routing-register manager (null when the device has none).
  virtual LCHIP_TARV_MANAGER* get_tarv_manager() = 0;
  // Moves the atom's early-placement location and re-annotates it (nothing when it is already there
  // and force is off).
  virtual void set_atom_location(CDB_ATOM_NODE* atom, int x, int y, bool force);
  // The LUT sharing the atom's half-ALE pair (fragment 0 with 3), null when none.
  virtual CDB_ATOM_NODE* get_partner_lut(const CDB_ATOM_NODE* atom) = 0;
  virtual bool is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) = 0;
  virtual bool is_in_extended_mode(const CDB_ATOM_NODE* atom) = 0;
  virtual int get_boundary_port_id(const CDB_ATOM_ITERM* iterm) = 0;
  virtual bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) = 0;
  virtual void set_a2c_metadata(CDB_ATOM_ITERM* iterm, bool on) = 0;
};
