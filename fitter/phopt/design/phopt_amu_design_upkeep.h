// The editing workers' upkeep over the design model of the phase: edits and change notices go to
// the design's timing facade, annotation and deltas to the facade's delay annotation, and LAB,
// placement and route-preservation questions to the design model. The phase thus times one timing
// netlist with one timer. The design model must outlive this object.
#pragma once

#include "phopt_amu_upkeep.h"

class PHOPT_ANNO;
class PHOPT_DESIGN;
class PHOPT_TDB_API;

class PHOPT_AMU_DESIGN_UPKEEP : public PHOPT_AMU_UPKEEP {
 public:
  // The design model in place (PHOPT_DESIGN::Get()); internal error "design" when there is none.
  PHOPT_AMU_DESIGN_UPKEEP();
  explicit PHOPT_AMU_DESIGN_UPKEEP(PHOPT_DESIGN* design);

  PHOPT_DESIGN* get_design() const { return m_design; }
  PHOPT_TDB_API* get_tdb_api() const { return m_tdb; }

  bool use_tdc_taint() const override;
  void full_update_timing() override;
  void connect(TDB_NODE* src, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) override;
  void disconnect(CDB_ATOM_ITERM* load) override;
  void disconnect_alt(CDB_ATOM_ITERM* load) override;
  void move_tdb_load(CDB_ATOM_ITERM* load, CDB_ATOM_OTERM* driver) override;
  std::vector<TDB_NODE*> get_fanout_nodes(CDB_ATOM_OTERM* oterm) override;
  void move_nodes(CDB_ATOM_OTERM* to, const std::vector<TDB_NODE*>& nodes) override;
  void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) override;
  void delete_atom(CDB_ATOM_NODE* atom) override;
  void delete_iterm(CDB_ATOM_ITERM* iterm) override;
  void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) override;
  void install_timing_graph(CDB_ATOM_OTERM* oterm) override;
  void notify_add_atom(CDB_ATOM_NODE* atom) override;
  void notify_delete_atom(CDB_ATOM_NODE* atom) override;
  void notify_modified_net(CDB_ATOM_OTERM* driver) override;
  void add_changed_location_id(unsigned gid) override;
  void update_ale_delays(PHOPT_ALE_ID ale) override;
  // Host choice: in direct mode, outside a place-fixup recompile, the host re-times the atom's
  // connections between LAB-placed atoms (TDB_ATOM_TIMING_SOURCE::retime_placed_connections), so
  // their delays follow the placement and going back to a marker restores them.
  void placement_changed(CDB_ATOM_NODE* atom) override;
  TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) override;
  TDB_NODE* get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) override;

  void annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) override;
  void annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                   const std::vector<CDB_ATOM_ITERM*>* loads) override;
  void annotate_edge_delays(CDB_ATOM_NODE* atom) override;
  void annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) override;
  bool use_curr_anno() const override;
  PHOPT_TDB_4_DELAY get_annotation_delta(const TDB_NODE* node) override;
  void set_annotation_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) override;

  int get_strategy() const override;
  bool is_recompile_place_fixup() const override;
  void veto_route_preservation(CDB_ATOM_NODE* atom) override;
  void veto_fanin_route_preservation(CDB_ATOM_NODE* atom) override;
  PHOPT_ALE_ID get_real_lab_id(const CDB_ATOM_NODE* atom) override;
  void mark_ale_dirty(PHOPT_ALE_ID ale) override;
  PHOPT_LABMGR_INTERFACE* get_lab_manager() override;
  // Host choice: the design's routing-register manager counts as present once it was initialised.
  LCHIP_TARV_MANAGER* get_tarv_manager() override;
  CDB_ATOM_NODE* get_partner_lut(const CDB_ATOM_NODE* atom) override;
  bool is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) override;
  bool is_in_extended_mode(const CDB_ATOM_NODE* atom) override;
  int get_boundary_port_id(const CDB_ATOM_ITERM* iterm) override;
  bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) override;
  void set_a2c_metadata(CDB_ATOM_ITERM* iterm, bool on) override;

 private:
  PHOPT_ANNO* anno() const;

  PHOPT_DESIGN* m_design;
  PHOPT_TDB_API* m_tdb;
};
