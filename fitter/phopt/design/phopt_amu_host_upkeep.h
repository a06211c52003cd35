// The editing workers' upkeep straight over the host, for editor tests without a design model: a
// host incremental timer of its own on the design's atom netlist and the LAB manager. Annotation re-derives interconnect delays with the host timing
// source's default delay model from the atoms' present locations, plus the load node's delta. In taint mode nothing
// touches the timing netlist during edits; update_timing rebuilds the timer when anything was reported.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "phopt_amu_upkeep.h"
#include "tdb_delay_model.h"

class CDB_ATOM_NETLIST;
class TDC_INCR;

class PHOPT_AMU_HOST_UPKEEP : public PHOPT_AMU_UPKEEP {
 public:
  // The timer is built here; labmgr may be null. strategy is the phase number.
  PHOPT_AMU_HOST_UPKEEP(CDB_ATOM_NETLIST* netlist, PHOPT_LABMGR_INTERFACE* labmgr, bool taint, int strategy = 1);
  ~PHOPT_AMU_HOST_UPKEEP() override;

  TDC_INCR* get_timer() const { return m_tdc.get(); }
  // Brings timing up to date (taint mode: rebuilds the timer when edits were reported).
  void update_timing();
  void set_recompile_place_fixup(bool on) { m_place_fixup = on; }

  // What the workers reported (by atom id).
  const std::set<unsigned>& added_atoms() const { return m_added; }
  const std::set<unsigned>& deleted_atoms() const { return m_deleted; }
  const std::set<unsigned>& modified_nets() const { return m_nets; }
  const std::set<unsigned>& changed_location_ids() const { return m_location_ids; }
  const std::set<unsigned>& route_vetoes() const { return m_vetoes; }
  const std::set<unsigned>& fanin_route_vetoes() const { return m_fanin_vetoes; }
  int get_ale_updates() const { return m_ale_updates; }

  bool use_tdc_taint() const override { return m_taint; }
  void full_update_timing() override;
  void connect(TDB_NODE* src, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) override;
  void disconnect(CDB_ATOM_ITERM* load) override;
  void disconnect_alt(CDB_ATOM_ITERM* load) override { disconnect(load); }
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
  void add_changed_location_id(unsigned gid) override { m_location_ids.insert(gid); }
  void update_ale_delays(PHOPT_ALE_ID ale) override;
  TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) override;
  TDB_NODE* get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) override;

  void annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) override;
  void annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                   const std::vector<CDB_ATOM_ITERM*>* loads) override;
  void annotate_edge_delays(CDB_ATOM_NODE* atom) override;
  void annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) override;
  bool use_curr_anno() const override { return m_curr_anno; }
  void set_use_curr_anno(bool on) { m_curr_anno = on; }
  PHOPT_TDB_4_DELAY get_annotation_delta(const TDB_NODE* node) override;
  void set_annotation_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) override;
  // Every non-zero delta by its node's name (for comparisons).
  std::map<std::string, PHOPT_TDB_4_DELAY> annotation_deltas() const;

  int get_strategy() const override { return m_strategy; }
  bool is_recompile_place_fixup() const override { return m_place_fixup; }
  void veto_route_preservation(CDB_ATOM_NODE* atom) override;
  void veto_fanin_route_preservation(CDB_ATOM_NODE* atom) override;
  PHOPT_ALE_ID get_real_lab_id(const CDB_ATOM_NODE* atom) override;
  void mark_ale_dirty(PHOPT_ALE_ID ale) override;
  PHOPT_LABMGR_INTERFACE* get_lab_manager() override { return m_labmgr; }
  LCHIP_TARV_MANAGER* get_tarv_manager() override { return m_tarv; }
  void set_tarv_manager(LCHIP_TARV_MANAGER* tarv) { m_tarv = tarv; }
  CDB_ATOM_NODE* get_partner_lut(const CDB_ATOM_NODE* atom) override;
  bool is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) override;
  bool is_in_extended_mode(const CDB_ATOM_NODE* atom) override;
  int get_boundary_port_id(const CDB_ATOM_ITERM* iterm) override;
  bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) override;
  void set_a2c_metadata(CDB_ATOM_ITERM* iterm, bool on) override;

 private:
  TDB_NODE* node_of(const CDB_ATOM_ITERM* iterm) const;
  TDB_NODE* node_of(const CDB_ATOM_OTERM* oterm) const;
  CDB_ATOM_NODE* atom_of(const TDB_NODE* node) const;
  void annotate_edge(uint32_t edge_id, const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load);

  CDB_ATOM_NETLIST* m_netlist;
  PHOPT_LABMGR_INTERFACE* m_labmgr;
  LCHIP_TARV_MANAGER* m_tarv = nullptr;
  bool m_taint;
  int m_strategy;
  bool m_curr_anno;  // off in taint mode, like the phase without annotation
  bool m_place_fixup = false;
  TDB_DEFAULT_DELAY_MODEL m_delay_model;  // the timing source's own model
  std::unique_ptr<TDC_INCR> m_tdc;
  std::set<unsigned> m_added, m_deleted, m_nets, m_location_ids, m_vetoes, m_fanin_vetoes;
  int m_ale_updates = 0;
  // Deltas kept by input terminal, so they survive a rebuilt timing netlist (lookups only).
  std::map<const CDB_ATOM_ITERM*, PHOPT_TDB_4_DELAY> m_deltas;
};
