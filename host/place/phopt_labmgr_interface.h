// The optimiser's view of the host's LAB manager: LAB geometry, which atom sits in which slot of
// which LAB, edits of that, and the LAB-level services legality checks need. The host placer
// implements it; the optimiser reaches it through the placement facade.
#pragma once

#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class LBLK_LAB;
class LBLK_ALE;
struct LBLK_OPTS;

class PHOPT_LABMGR_INTERFACE {
 public:
  virtual ~PHOPT_LABMGR_INTERFACE() {}

  // Geometry: 6 fragments per ALE, 10 ALEs and 60 BLE slots per LAB.
  virtual int frag_per_ale() const = 0;
  virtual int num_ales_per_lab() const = 0;
  virtual int num_bles_per_lab() const = 0;
  virtual int num_labs() const = 0;
  bool is_loaded() const { return num_labs() != 0; }

  // The LAB of an atom with its ALE and fragment; -1 for each that is unknown (an unslotted atom
  // has a LAB and -1, -1).
  virtual int get_lab(const CDB_ATOM_NODE* atom, int* ale, int* frag) const = 0;
  // Puts an atom into a LAB at (ALE, fragment), or unslotted with (-1, -1); an atom already in a
  // LAB leaves it first. False when the LAB does not exist or the slot is taken.
  virtual bool add_atom_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag) = 0;
  // Takes an atom out of its LAB; false when it is in none.
  virtual bool remove_atom_from_lab(CDB_ATOM_NODE* atom) = 0;
  // Whether the host forbids moving the atom out of its LAB.
  virtual bool veto_move(const CDB_ATOM_NODE* atom) const = 0;

  // The LAB's slot array (60 entries, null for an empty slot).
  virtual void get_lab_slots(int lab, std::vector<CDB_ATOM_NODE*>* slots) const = 0;
  // Atoms of the LAB without a slot, in the order they joined.
  virtual void get_unslotted_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const = 0;
  // Every atom of the LAB: slotted ones in slot order, then the unslotted ones.
  virtual void get_lab_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const = 0;
  // Atoms of the LAB that count as routing registers of the LAB (rfpar atoms).
  virtual void get_rfpar_atoms(int lab, std::vector<CDB_ATOM_NODE*>* atoms) const = 0;

  virtual bool is_lab_modifiable(int lab) const = 0;
  virtual bool is_real_lab(int lab) const = 0;
  virtual bool is_lutram_lab(int lab) const = 0;
  // Location of the LAB (cell centre); false when the LAB has none.
  virtual bool get_lab_location(int lab, float* x, float* y) const = 0;
  virtual void set_lab_location(int lab, float x, float y) = 0;
  // The LAB at a location, -1 when none.
  virtual int fetch_lab_id_at_location(float x, float y, float z) const = 0;

  // Chip-level hook run before LABs are loaded, and the chip-level check of an applied LAB model.
  virtual void lchip_hook() = 0;
  virtual bool lchip_check(int lab, const LBLK_LAB& model) = 0;
  virtual void mark_ale_dirty(int lab, int ale) = 0;

  // SLM (LUT-RAM-backed shift-register) membership and its data.
  virtual bool lut_is_slm(const CDB_ATOM_NODE* atom) const = 0;
  virtual std::vector<unsigned> delete_slm_data(CDB_ATOM_NODE* atom) = 0;
  virtual void restore_slm_data(CDB_ATOM_NODE* atom, const std::vector<unsigned>& data) = 0;

  // A2C metadata (port maps) of terminals and atoms.
  virtual bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) const = 0;
  virtual void set_a2c_metadata(const CDB_ATOM_ITERM* iterm, bool on) = 0;
  virtual bool has_a2c_port_map(const CDB_ATOM_NODE* atom) const = 0;

  // Fills the LAB-check options of the device family.
  virtual void fill_lab_check_options(LBLK_OPTS* opts) const = 0;
  // Whether every LAB passes the checker.
  virtual bool is_ble_netlist_legal() const = 0;
  // The checker's view of ALE (lab, ale) of the present contents; null for an unknown LAB or ALE.
  virtual bool views_need_refresh() const = 0;
  virtual void refresh_views() = 0;
  virtual const LBLK_ALE* get_ale_view(int lab, int ale) = 0;

  // LUT input rotation: the class of a LUT (-1: it cannot be rolled) with its pair-limited flag,
  // the pins a logical input may use under a class (bit i: physical input i, in units of the pin
  // mask unit), and the number of distinct input lines an ALE may use.
  virtual int get_lut_rotation_class(const CDB_ATOM_NODE* lut, bool* pair_limited) const = 0;
  virtual unsigned get_allowed_pin_mask(int logical_input, int rotation_class) const = 0;
  virtual int get_pin_mask_unit() const = 0;
  virtual int get_ale_input_line_limit() const = 0;

  // Replaces the LABs by n empty LABs without locations (unit command).
  virtual void create_lab_database(int n) = 0;
};
