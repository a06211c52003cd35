// The logic-block model of one LAB and its legality rules.
//
// Geometry: 60 BLE slots, slot = ALE x 6 + fragment; fragments 0 and 3 are the LUT positions of the
// ALE's two halves, 1, 2 and 4, 5 the register positions of those halves; the sibling of LUT
// position 0 is 3 and of 3 is 0.
//
// Rules (a violation adds its reason; the LAB is legal when no reason was found):
//   R1  a fixed slot lies in 0..59                                         (1 slot out of range)
//   R2  an atom stands in one slot only                                    (2 atom in more than one slot)
//   R3  LUTs and LUT-RAM only at LUT positions                             (3 LUT at a register position)
//   R4  registers only at register positions                               (4 register at a LUT position)
//   R5  pins, DSP and RAM blocks are not LAB atoms                         (5 atom kind not allowed in a LAB)
//   R6  a LUT with 6 or more connected data inputs needs its sibling LUT
//       position empty or holding a LUT with no connected data input      (6 six-input LUT without a free sibling)
//   R7  the two LUTs of an ALE read at most 8 distinct data nets           (7 too many ALE inputs)
//   R8  at most 3 distinct (clock, clock enable) pairs per LAB             (8 too many clock/clock-enable pairs)
//   R9  at most 2 distinct clock nets per LAB                              (9 too many clocks)
//   R10 at most 2 distinct asynchronous clear nets per LAB                 (10 too many asynchronous clears)
//   R11 at most 2 distinct synchronous clear nets per LAB                  (11 too many synchronous clears)
//   R12 a half-ALE group lands in one half: LUT at a free LUT position h
//       whose ALE rules (R6, R7) still hold, its registers at h+1 and h+2 (12 half-ALE group does not fit)
//   R13 the distinct nets read by LUT and register data inputs and not
//       driven inside the LAB number at most the LAB's input lines       (13 too many LAB lines)
//   R14 an unplaced atom gets the first position in slot order of its
//       kind that is free and keeps R6 and R7 of its ALE; with the
//       prefer-dedicated option a register first tries the register
//       positions of halves whose LUT drives its data                    (14 no free position for an unplaced atom)
// Order of an apply: fixed atoms, then the half-ALE groups in order, then the unplaced atoms in
// order, then the whole-LAB rules. Limits come from LBLK_OPTS.
#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "json_document.h"
#include "lblk_atom_desc.h"
#include "lblk_opts.h"
#include "lblk_tx_on_atoms.h"

class CDB_ATOM_NETLIST;

enum LBLK_REASON : int {
  LBLK_REASON_SLOT_RANGE = 1,
  LBLK_REASON_ATOM_TWICE = 2,
  LBLK_REASON_LUT_AT_REG = 3,
  LBLK_REASON_REG_AT_LUT = 4,
  LBLK_REASON_NOT_LAB_ATOM = 5,
  LBLK_REASON_SIX_LUT_SIBLING = 6,
  LBLK_REASON_ALE_INPUTS = 7,
  LBLK_REASON_CLOCK_PAIRS = 8,
  LBLK_REASON_CLOCKS = 9,
  LBLK_REASON_CLEARS = 10,
  LBLK_REASON_SCLEARS = 11,
  LBLK_REASON_HALF_ALE = 12,
  LBLK_REASON_LAB_LINES = 13,
  LBLK_REASON_NO_POSITION = 14,
};

// Readable text of a reason ("too many LAB lines" for 13), "" for an unknown code.
const char* lblk_reason_text(int reason);

constexpr int LBLK_SLOTS_PER_LAB = 60;
constexpr int LBLK_ALES_PER_LAB = 10;
constexpr int LBLK_FRAGS_PER_ALE = 6;
// Fragments 0 and 3 of an ALE (every third slot) are LUT positions, the others register positions.
constexpr bool lblk_is_lut_slot(int slot) { return slot % 3 == 0; }

// A transaction over descriptors (pointers must stay valid for the call).
struct LBLK_DESC_TX {
  std::vector<std::pair<int, const LBLK_ATOM_DESC*>> fixed;
  std::vector<std::array<const LBLK_ATOM_DESC*, 3>> half_ales;
  std::vector<const LBLK_ATOM_DESC*> unplaced;
};

class LBLK_LAB;

// One ALE of an applied model.
class LBLK_ALE {
 public:
  // Prepares the ALE tables of the host's checker before a standalone client first builds models.
  // Host choice: the stand-in's rules are fixed at build time, so this only counts its calls
  // (initialize_count, for tests); repeated calls are harmless.
  static void initialize();
  static int initialize_count();
  int get_index() const { return m_index; }
  bool is_legal() const { return m_legal; }
  // The data inputs of registers fed by the LUT of their own half.
  const std::vector<CDB_ATOM_ITERM*>& get_dedicated_connections() const { return m_dedicated; }
  int num_dedicated_connections() const { return m_num_dedicated; }
  // A register input whose half has no LUT: a wire-LUT at that LUT position may feed it.
  bool can_ff_use_wirelut(const CDB_ATOM_ITERM* iterm) const;
  // Whether one ALE can hold `first` at fragment 0 and `second` at fragment 3 (two consecutive
  // cells of a carry chain): a check-only transaction of the two in an otherwise empty LAB with
  // the default options. Counts as one LBLK_LAB check.
  static bool check_pair(CDB_ATOM_NODE* first, CDB_ATOM_NODE* second);

 private:
  friend class LBLK_LAB;
  int m_index = 0;
  bool m_legal = true;
  int m_num_dedicated = 0;
  std::vector<CDB_ATOM_ITERM*> m_dedicated;
  std::vector<CDB_ATOM_ITERM*> m_wirelut_inputs;
};

class LBLK_LAB {
 public:
  LBLK_LAB();

  // Places the transaction's atoms into this (emptied) model; true when the result is legal.
  bool apply(LBLK_TX_ON_ATOMS& tx, LBLK_OPTS opts);
  // Whether the transaction would be legal; the model is not changed.
  bool check_only(LBLK_TX_ON_ATOMS& tx, LBLK_OPTS opts) const;
  bool apply_descs(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts);
  bool check_only_descs(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts) const;
  void clear();

  bool is_legal() const { return m_reasons.empty(); }
  const std::vector<int>& get_reasons() const { return m_reasons; }
  bool has_reason(int r) const;
  // The atom of a slot (null when empty or described without an atom); its descriptor.
  CDB_ATOM_NODE* get_atom(int slot) const;
  const LBLK_ATOM_DESC* get_desc(int slot) const;
  // The slot the model gave an atom, -1 when absent.
  int get_slot_of(const CDB_ATOM_NODE* atom) const;
  int get_slot_of_id(unsigned id) const;
  int get_num_ales() const { return LBLK_ALES_PER_LAB; }
  const LBLK_ALE& get_ale(int i) const { return m_ales[static_cast<size_t>(i)]; }
  // Distinct nets entering through the LAB's input lines.
  int get_num_lab_inputs() const { return m_num_lab_inputs; }
  const LBLK_OPTS& get_last_opts() const { return m_opts; }
  // The options of the process's last apply or check_only, and how many checks ran (tests read
  // the mode and flags the caller passed).
  static LBLK_OPTS last_call_opts();
  static long long num_calls();

  json::Object toJson(CDB_ATOM_NETLIST* netlist) const;

 private:
  bool run(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts);
  void add_reason(int r);
  bool ale_rules_hold(int ale) const;
  bool place_fixed(int slot, const LBLK_ATOM_DESC* d);
  bool place_group(const std::array<const LBLK_ATOM_DESC*, 3>& g);
  bool place_unplaced(const LBLK_ATOM_DESC* d);
  bool try_position(int slot, const LBLK_ATOM_DESC* d);
  void check_lab_rules();
  void build_ales();

  // The descriptor copied into the next free element of m_descs; its index.
  int add_copy(const LBLK_ATOM_DESC& d);

  // Copies of every placed descriptor: the first m_used elements. The others are kept from earlier
  // runs, so that copying into them reuses their lists' storage instead of allocating.
  std::vector<LBLK_ATOM_DESC> m_descs;
  size_t m_used = 0;
  std::array<int, LBLK_SLOTS_PER_LAB> m_slot_desc;  // index into m_descs, -1 empty
  std::array<LBLK_ALE, LBLK_ALES_PER_LAB> m_ales;
  std::vector<int> m_reasons;
  int m_num_lab_inputs = 0;
  LBLK_OPTS m_opts;
};

std::ostream& operator<<(std::ostream& os, const LBLK_LAB& lab);
