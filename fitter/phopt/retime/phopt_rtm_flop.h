// The retimer's record of one flip-flop: which terminal plays which control role, whether the flop
// may take part in a move at all, how critical its input and output sides are (minimum margins and
// the sign of the real slack sums), the candidate order, and equality of two flops (with the
// controls that differ, for demultiplexing). Owned by the flop manager; refreshed after edits.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include "msg_debug.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CGA_INTERFACE;
class CDB_LUTMASK;

class PHOPT_RTM_FLOP {
 public:
  // Pin slots; MAX_INPUT_PINS doubles as "no pin" in the critical-pin field, NOT_A_PIN marks a
  // usage that is no pin at all.
  enum PIN_TYPE : uint16_t {
    DATA = 0,
    CLOCK = 1,
    SYNCH_DATA = 2,
    SYNCH_CLEAR = 3,
    SYNCH_LOAD = 4,
    ENABLE = 5,
    ASYNCH_CLEAR = 6,
    MAX_INPUT_PINS = 7,
    NOT_A_PIN = 9
  };

  // Builds the record and refreshes it.
  explicit PHOPT_RTM_FLOP(CDB_ATOM_NODE* ff);

  // Recomputes pins and validity; nothing when valid and not modified.
  void Refresh();
  // Files one terminal into a pin array by the usage table (a terminal tied to its slot's inactive
  // constant is ignored; internal error "!iterm->is_connected()" for a connected non-pin).
  static void ProcessIterm(CDB_ATOM_ITERM** pins, CDB_ATOM_ITERM* iterm);
  static PIN_TYPE get_pin_type(const CDB_ATOM_ITERM* iterm);
  static CDB_ATOM_OTERM* GetItermSource(const CDB_ATOM_ITERM* iterm);

  // Recomputes the output margin (with `output`) and the input margin (with `input`, or when the
  // output side's relation to the input side changed); `flag` goes to the timing queries.
  void ComputeCostInt(const PHOPT_WNS_MAP& wns_map, bool input, bool output, bool flag);
  // "[NA]" before costing, else "[in::neg][out::neg]".
  std::string CostStr() const;

  bool IsEqual(const PHOPT_RTM_FLOP& other, bool ignore_data, bool ignore_powerup, bool* demuxable,
               unsigned* mismatch) const;
  bool IsEqual(CDB_ATOM_NODE* ff, bool ignore_data, bool ignore_powerup) const;
  static bool EqualIterms(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b);
  // Candidate order: smaller smaller-margin first, then flops whose sides differ in sign, then the
  // larger margin difference, then the smaller atom id. Internal error unless both are valid.
  bool operator<(const PHOPT_RTM_FLOP& other) const;

  // Clock index of the register output's first per-domain entry that names a domain; -1 when none.
  int get_domain_id() const;
  static bool IsDontTouch(CDB_ATOM_NODE* ff, bool verbose);
  bool IsPowerUpDontCare(const CGA_INTERFACE* cga) const;
  bool IsTarv() const;
  bool HasClk2DataConnection() const;

  // ---- demultiplexing: differing synchronous controls folded into a LUT in front of DATA ----
  // One input of the multiplexer LUT: sort key (driver margin, INT_MAX without driver), logical
  // input 0..5 (6: none), the terminal feeding it in an existing LUT, and the flop slot feeding it
  // (MAX_INPUT_PINS: none, FEEDBACK: the flop's own output).
  static constexpr int FEEDBACK = 8;
  struct LutInput {
    int order = INT_MAX;
    int lut_input = 6;
    CDB_ATOM_ITERM* iterm = nullptr;
    int flop_pin = MAX_INPUT_PINS;
    bool empty() const { return iterm == nullptr && flop_pin == MAX_INPUT_PINS; }
  };
  // Driving output -> timing margin, the sort key of every connected LUT input.
  using ORDER_MAP = std::unordered_map<CDB_ATOM_OTERM*, int>;

  // Picks the pin to fold from a mismatch mask (ENABLE, else SYNCH_CLEAR, else DATA) and folds it.
  CDB_ATOM_NODE* DeMux(const PHOPT_WNS_MAP& wns_map, unsigned mismatch, bool* merged);
  // Folds the pin driven by src (and every control of lower priority): the new LUT "RTMUX", or
  // null when there is nothing to fold. The record is left modified.
  CDB_ATOM_NODE* DeMux(const PHOPT_WNS_MAP& wns_map, CDB_ATOM_OTERM* src, bool* merged);
  CDB_ATOM_NODE* DeMuxInt(const PHOPT_WNS_MAP& wns_map, CDB_ATOM_OTERM* src, bool* created, bool* merged);
  // Builds the multiplexer LUT "((((C&B)|(!C&F))&!D)&E)|(!E&A)" over the pins (A feedback, B
  // SYNCH_DATA, C SYNCH_LOAD, D SYNCH_CLEAR, E ENABLE, F DATA), moves the folded pins onto it,
  // drives DATA from it and places it by the flop.
  CDB_ATOM_NODE* CreateLUT(CDB_ATOM_ITERM** pins, unsigned demux_pin, const ORDER_MAP& order);
  // Sorts the inputs (least critical first, an empty input last) and returns the mask (logical,
  // active-high) permuted to the sorted positions.
  static unsigned long long RotateInputs(LutInput* inputs, unsigned long long mask);
  // Replaces a LUT by a copy "ROT" whose inputs are sorted by their drivers' margins (least
  // critical first); the copy takes over the loads and the old LUT is deleted. Returns the copy.
  CDB_ATOM_NODE* RotateLUT(CDB_ATOM_NODE* lut, const ORDER_MAP& order);
  // Folds the driver LUT into the multiplexer LUT and reorders the result, placed where the
  // driver was. Null, with the netlist untouched, when the two cannot be merged.
  CDB_ATOM_NODE* MergeLUT(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* lut, const ORDER_MAP& order);
  // An absent pin ties the logical input to value; an inverted pin inverts it.
  static void AdjustMask(CDB_LUTMASK& mask, const CDB_ATOM_ITERM* pin, int input, bool value);
  // The first slot whose terminal src drives, -1 when none (or src is null).
  int SlotDrivenBy(const CDB_ATOM_OTERM* src) const;
  // Sets bit k for every slot k whose terminal src drives.
  void UpdateMask(CDB_ATOM_OTERM* src, unsigned* mask) const;

  void Show(MSG_D_LEVEL level) const;
  static void set_post_route_mode(bool on) { s_post_route_mode = on; }
  static bool get_post_route_mode() { return s_post_route_mode; }
  static bool IsExpired(const PHOPT_RTM_FLOP* flop) { return !flop || flop->m_expired; }

  CDB_ATOM_NODE* get_node() const { return m_node; }
  CDB_ATOM_ITERM* get_pin(int slot) const { return m_pins[slot]; }
  CDB_ATOM_OTERM* get_q() const { return m_q; }
  int get_out_margin() const { return m_out_margin; }
  int get_in_margin() const { return m_in_margin; }
  int get_lab() const { return m_lab; }
  uint16_t get_crit_pin() const { return m_crit_pin; }

  // Flags, public for the flop manager and the pass.
  bool m_in_negative : 1;
  bool m_out_negative : 1;
  bool m_cost_computed : 1;
  bool m_is_valid : 1;
  bool m_is_modified : 1;
  bool m_out_stale : 1;
  bool m_in_stale : 1;
  bool m_expired : 1;

 private:
  friend std::ostream& operator<<(std::ostream& os, const PHOPT_RTM_FLOP& flop);

  CDB_ATOM_NODE* m_node;
  CDB_ATOM_ITERM* m_pins[MAX_INPUT_PINS];
  CDB_ATOM_OTERM* m_q = nullptr;
  int m_out_margin = INT_MAX;
  int m_in_margin = INT_MAX;
  int m_lab = -1;
  uint16_t m_crit_pin = MAX_INPUT_PINS;

  static bool s_post_route_mode;
};

std::ostream& operator<<(std::ostream& os, const PHOPT_RTM_FLOP& flop);
