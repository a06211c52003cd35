// The host's LAB manager: LABs at grid cells, each with 60 slots and a list of atoms without a slot.
// It listens to the atom netlist so that a deleted atom leaves its LAB. LAB-check options come from
// the current device's family; the chip-level check accepts every LAB unless a refusal was set.
// LUT rotation: every LUT that is not arithmetic and not LUT-RAM is class 0, in which any logical
// input may use any of the six pins (mask 0x3F, unit 1); an ALE may use 8 input lines. It also
// tells the route database of deleted terminals.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "cdb_atom_netlist.h"
#include "lblk_lab.h"
#include "phopt_labmgr_interface.h"

class HOST_LAB_MANAGER : public PHOPT_LABMGR_INTERFACE, private CDB_ATOM_NETLIST_LISTENER {
 public:
  explicit HOST_LAB_MANAGER(CDB_ATOM_NETLIST* netlist);
  ~HOST_LAB_MANAGER() override;

  // Adds a LAB at cell (x, y) (x < 0: without location); returns its index.
  int add_lab(int x, int y);
  // Room for that many more LABs and placed atoms, before filling a placement in.
  void reserve(size_t labs, size_t atoms);

  int frag_per_ale() const override { return LBLK_FRAGS_PER_ALE; }
  int num_ales_per_lab() const override { return LBLK_ALES_PER_LAB; }
  int num_bles_per_lab() const override { return LBLK_SLOTS_PER_LAB; }
  int num_labs() const override { return static_cast<int>(m_labs.size()); }
  int get_lab(const CDB_ATOM_NODE* atom, int* ale, int* frag) const override;
  bool add_atom_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag) override;
  bool remove_atom_from_lab(CDB_ATOM_NODE* atom) override;
  bool veto_move(const CDB_ATOM_NODE* atom) const override;
  void get_lab_slots(int lab, std::vector<CDB_ATOM_NODE*>* slots) const override;
  void get_unslotted_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const override;
  void get_lab_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const override;
  void get_rfpar_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const override;
  bool is_lab_modifiable(int lab) const override;
  bool is_real_lab(int lab) const override { return lab >= 0 && lab < num_labs(); }
  bool is_lutram_lab(int lab) const override;
  bool get_lab_location(int lab, float* x, float* y) const override;
  void set_lab_location(int lab, float x, float y) override;
  int fetch_lab_id_at_location(float x, float y, float z) const override;
  void lchip_hook() override { ++m_lchip_hooks; }
  bool lchip_check(int lab, const LBLK_LAB& model) override;
  void mark_ale_dirty(int lab, int ale) override;
  bool lut_is_slm(const CDB_ATOM_NODE* atom) const override;
  std::vector<unsigned> delete_slm_data(CDB_ATOM_NODE* atom) override;
  void restore_slm_data(CDB_ATOM_NODE* atom, const std::vector<unsigned>& data) override;
  bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) const override { return m_a2c.count(iterm) != 0; }
  void set_a2c_metadata(const CDB_ATOM_ITERM* iterm, bool on) override;
  bool has_a2c_port_map(const CDB_ATOM_NODE* atom) const override;
  void fill_lab_check_options(LBLK_OPTS* opts) const override;
  bool is_ble_netlist_legal() const override;
  bool views_need_refresh() const override { return !m_dirty.empty(); }
  void refresh_views() override;
  const LBLK_ALE* get_ale_view(int lab, int ale) override;
  int get_lut_rotation_class(const CDB_ATOM_NODE* lut, bool* pair_limited) const override;
  unsigned get_allowed_pin_mask(int logical_input, int rotation_class) const override;
  int get_pin_mask_unit() const override { return 1; }
  int get_ale_input_line_limit() const override { return 8; }
  void create_lab_database(int n) override;

  // Test and host controls.
  void set_lab_modifiable(int lab, bool on);
  void set_move_veto(const CDB_ATOM_NODE* atom, bool on);
  void set_lchip_refusal(int lab, bool refuse);
  int lchip_hook_count() const { return m_lchip_hooks; }
  // How often SLM data was set aside (delete_slm_data of an SLM LUT).
  int slm_delete_count() const { return m_slm_deletes; }
  const std::set<std::pair<int, int>>& dirty_ales() const { return m_dirty; }
  // Whether the checker accepts the LAB's slotted contents with the manager's options.
  bool check_lab(int lab, LBLK_LAB* model) const;

 private:
  struct LAB {
    int x = -1, y = -1;
    bool modifiable = true;
    std::array<CDB_ATOM_NODE*, LBLK_SLOTS_PER_LAB> slots{};
    std::vector<CDB_ATOM_NODE*> unslotted;
  };
  struct WHERE {
    int lab = -1;
    int slot = -1;
  };
  void atom_created(CDB_ATOM_NODE*) override {}
  void atom_deleting(CDB_ATOM_NODE* atom) override;
  void netlist_deleting(CDB_ATOM_NETLIST*) override;
  // A changed connection changes what the LAB's ALE views say.
  void iterm_changed(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM*) override;
  void iterm_deleting(CDB_ATOM_ITERM* iterm) override;
  void oterm_deleting(CDB_ATOM_OTERM* oterm) override;
  void update_location_index(CDB_ATOM_NODE* atom, int lab, int slot) const;
  // The atom's entry in m_where (null when it has none), and the entry made for it.
  const WHERE* where_of(const CDB_ATOM_NODE* atom) const;
  WHERE& where_for(const CDB_ATOM_NODE* atom);
  // Takes the atom out of the LAB place `w` names (its slot or the unslotted list); `w` is left as is.
  void leave(const WHERE& w, CDB_ATOM_NODE* atom);
  void invalidate(int lab);

  CDB_ATOM_NETLIST* m_netlist;
  std::vector<LAB> m_labs;
  // Where each atom sits, by atom id less m_where_base (lab -1: in no LAB). Atom ids are dense and
  // grow along a netlist, so a flat store is smaller and faster to fill than a map by pointer.
  std::vector<WHERE> m_where;
  unsigned m_where_base = 0;
  std::map<std::pair<int, int>, int> m_lab_at_cell;
  std::set<const CDB_ATOM_NODE*> m_vetoed;
  std::set<int> m_refused;
  std::set<std::pair<int, int>> m_dirty;
  std::set<const CDB_ATOM_ITERM*> m_a2c;
  std::unordered_map<const CDB_ATOM_NODE*, std::vector<unsigned>> m_slm_saved;
  std::map<int, std::unique_ptr<LBLK_LAB>> m_views;
  int m_lchip_hooks = 0;
  int m_slm_deletes = 0;
};
