// The LAB packer: decides in which of the 60 slots of one LAB each atom sits. It never judges
// legality itself: a slot vector becomes a host LAB transaction that the host checker checks or
// applies, and the slots the checker chose are read back. On top of that it carries the packing
// strategies the bump legaliser uses to fit one new half-ALE (a LUT, a flip-flop, or both) into a
// LAB: beside the untouched contents, by repacking the LAB's registers around its LUTs, or by
// freeing a LUT position through pairing two five-input LUTs that share inputs. Retiming uses
// pack_ff_with_driver to put a new flip-flop next to the LUT that drives it.
//
// Slot model: slot s lies in ALE s / 6 as fragment s % 6; s is a LUT position when s % 3 == 0,
// and the register positions of the half starting at LUT position h are h + 1 and h + 2. The
// sibling of a LUT position is the other LUT position of its ALE.
//
// Between operations a packer is idle (no LAB open, empty vectors, flags clear); every operation
// that opens a LAB closes it before it returns. Not for concurrent use: it holds per-call state.
// Only pack_ff_with_driver edits the netlist.
#pragma once

#include <map>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class LBLK_LAB;
class LBLK_TX_ON_ATOMS;
struct LBLK_OPTS;
class PHOPT_LABMGR_INTERFACE;
class PHOPT_TDB_API;

// The packer's settings, copied when a packer is constructed.
struct PHOPT_PACKER_SETTINGS {
  int allow_carry_repack = 0;  // "phopt_packer_allow_carry_repack"
  int allow_slm_repack = 0;    // "phopt_packer_allow_slm_repack"
  int check_feasible = 1;      // "phopt_packer_check_feasible"
  int a2c_lab_check = 1;       // "phopt_packer_a2c_lab_check"
  int pr_lab_check = 0;        // "phopt_packer_pr_lab_check"
  int use_repack = 1;          // "phopt_packer_use_repack"

  // The values the library read when it was loaded.
  static PHOPT_PACKER_SETTINGS load_time();
};

class PHOPT_PACKER {
 public:
  using SLOTS = std::vector<CDB_ATOM_NODE*>;

  // Takes the timing facade and LAB manager of the design model and the load-time settings.
  // Internal errors unless the LAB manager reports 60 slots, 10 ALEs and 6 fragments per ALE. On
  // a place-fixup recompile the repack is switched off.
  PHOPT_PACKER();
  // The same with the given settings in place of the load-time ones (the unit interpreter and
  // tests choose them per packer).
  explicit PHOPT_PACKER(const PHOPT_PACKER_SETTINGS& settings);
  PHOPT_PACKER(const PHOPT_PACKER&) = delete;
  PHOPT_PACKER& operator=(const PHOPT_PACKER&) = delete;

  const PHOPT_PACKER_SETTINGS& settings() const { return m_settings; }

  // ---- state ----
  // Opens `lab` with all slots empty; internal errors unless the packer is idle.
  void init(int lab);
  // Closes the LAB: flags cleared, vectors emptied, no LAB.
  void cleanup();
  // Stores the atom in an empty slot (internal error "m_slots[slot] == 0" for an occupied one) and
  // clears the remaining entry when given; a slot beyond the LAB stores nothing and sets m_fail.
  void assign_slot(CDB_ATOM_NODE* atom, int slot, int remaining_index);
  int get_sibling_lut_slot(int slot) const;
  const SLOTS& get_slots() const { return m_slots; }
  int get_lab_id() const { return m_lab_id; }
  bool get_fail() const { return m_fail; }
  bool get_too_many_lab_lines() const { return m_too_many_lab_lines; }

  // ---- atom tests ----
  // The LUT driving the flip-flop's data through an output of at most one fanout; null otherwise.
  CDB_ATOM_NODE* flop_get_paired_lut(CDB_ATOM_NODE* ff) const;
  // Sorts one new half-ALE: with a2, a2 is the LUT and a1 the flip-flop (paired when a2 is a1's
  // paired LUT); without, a1 is the LUT or the flip-flop. Whether either was set.
  bool check_half_ale(CDB_ATOM_NODE* a1, CDB_ATOM_NODE* a2, CDB_ATOM_NODE** lut, CDB_ATOM_NODE** ff,
                      bool* paired) const;

  // ---- checker calls ----
  // Whether the contents plus the unplaced atoms a and b (each when not null) can be legal; a
  // check-only call, no state changes.
  bool check_feasible(const SLOTS& atoms, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) const;
  // Full legality of the open packing (with the chip check); too many LAB lines ends the packing.
  bool check_legal();
  // Whether the atom may go into the slot of the open packing; when it may, it is assigned there.
  bool try_slot(CDB_ATOM_NODE* atom, int slot, int remaining_index);
  // The one place where new atoms receive slots from the checker: `atoms` fixed, lut and ff
  // unplaced or (as_half_ale) one half-ALE group with ff in the second (ff_second) or first
  // register position, the floating atoms unplaced.
  bool add_one_lut_ff_core(const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff, const SLOTS* floating, int lab,
                           bool as_half_ale, bool ff_second, bool need_dedicated);

  // ---- packing strategies ----
  // Fits the new half-ALE a1 (+ a2) into LAB `lab` holding `atoms`: the direct addition first,
  // then the repack. The new packing goes to out_slots; too_many is set when the direct addition
  // failed with too many LAB lines. No netlist change.
  bool pack3(int lab, const SLOTS& atoms, CDB_ATOM_NODE* a1, CDB_ATOM_NODE* a2, SLOTS* out_slots, bool* too_many);
  bool add_one_atom(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff, SLOTS* out_slots, bool paired,
                    bool* too_many);
  bool pack_lut_ff_pair(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff, bool allow_split);
  bool pack_atom_sanity_check(const SLOTS& atoms, CDB_ATOM_NODE* lut) const;
  bool pack_one_atom(int lab, const SLOTS& atoms, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* ff, SLOTS* out_slots);
  bool pack_ale_lut(int lab, CDB_ATOM_NODE* lut);
  // LUT positions (slot order, at most one per ALE, from first_slot on) of five-input LUTs whose
  // sibling position is empty or holds a LUT without connected data input.
  void find_lut5_small_sibling(const SLOTS& atoms, std::vector<int>& list, int first_slot) const;
  // The slot of the five-input LUT sharing inputs with `lut` whose sibling is smallest (at most
  // `limit` inputs); -1 when none.
  int find_best_share_lut(const SLOTS& atoms, CDB_ATOM_NODE* lut, int limit, CDB_ATOM_NODE* excluded) const;
  bool pack_lab_flops(int lab, const SLOTS& atoms, CDB_ATOM_NODE* ff, const std::map<CDB_ATOM_NODE*, int>& start);
  int flop_lut_in_orig_location(const SLOTS& atoms, const std::map<CDB_ATOM_NODE*, int>& start,
                                CDB_ATOM_NODE* ff) const;

  // Places the new flip-flop `ff` into a register slot of the LAB of the LUT owning `driver`, next
  // to that LUT when possible, and records the edits in the change tree. False leaves no edit.
  bool pack_ff_with_driver(CDB_ATOM_OTERM* driver, CDB_ATOM_NODE* ff, CDB_ATOM_NODE* ref);

 private:
  bool is_lut_slot(int slot) const { return slot % m_half_ale_size == 0; }
  bool has_pr_created_atom(const SLOTS& atoms) const;
  bool has_a2c_atom(const SLOTS& atoms) const;
  bool has_slm(const SLOTS& atoms) const;
  bool has_clock_path(const CDB_ATOM_NODE* atom) const;
  // The LAB manager's options started from mode 2.
  void fill_options(LBLK_OPTS* opts) const;
  static void add_fixed(LBLK_TX_ON_ATOMS& tx, const SLOTS& atoms);

  PHOPT_TDB_API* m_tdb_api = nullptr;
  PHOPT_LABMGR_INTERFACE* m_lab_mgr = nullptr;
  SLOTS m_remaining;
  SLOTS m_slots;
  int m_max_lut_inputs = 0;
  int m_lab_id = -1;
  int m_slot = 0;
  bool m_fail = false;
  bool m_too_many_lab_lines = false;
  PHOPT_PACKER_SETTINGS m_settings;
  int m_bles_per_lab = 0;
  int m_ales_per_lab = 0;
  int m_frag_per_ale = 0;
  int m_half_ale_size = 3;
};
