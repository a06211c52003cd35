// Conversion of register chains into LUT-RAM shift registers: appended to the phase-1 list at placer
// stage 1. Enabled only for families 25 and 45 with "phopt_shiftreg" on and the design-wide option
// 464 set; it reads its settings when built. Run lists the qualifying registers, measures their
// single-fanout runs and taps, scores them, searches and selects one-bit shift registers from the
// best score down, groups them into multi-bit ones and replaces each long enough group by LUT-RAM
// columns whose address counter lives in the memory itself (with a MIF file of its contents).
// Conversion edits are not undoable; a group is converted completely or not at all.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "phopt_algorithm_base.h"
#include "phopt_shiftreg_candidate.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class KTL_BOOL_VECTOR;

// A chain of registers, first and last included.
struct PHOPT_DFF_CHAIN {
  int length = 0;
  CDB_ATOM_NODE* first = nullptr;
  CDB_ATOM_NODE* last = nullptr;
};

// Score multimap: highest score first, equal scores in insertion order.
using PHOPT_SHIFTREG_SCORES = std::multimap<int, int, std::greater<int>>;

// The endpoint test of the placement-aware merge: each pair is ordered, and the lower ends and the
// upper ends of the two segments differ by at most 4; a rectangle pair passes in x and in y.
bool check_segments(int a1, int a2, int b1, int b2);
bool check_rectangles(int ax1, int ax2, int ay1, int ay2, int bx1, int bx2, int by1, int by2);

class PHOPT_SHIFTREG : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_SHIFTREG(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_SHIFTREG() override;
  int type() const override { return PHOPT_ALGO_SHIFTREG; }
  // Always true.
  bool Run() override;
  bool is_enabled() const { return m_enabled; }

  // ---- register tests ----
  bool is_valid_dff(CDB_ATOM_NODE* atom) const;
  static bool same_source(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b);
  bool is_compatible(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  bool check_dff(CDB_ATOM_NODE* atom) const;
  CDB_ATOM_NODE* get_next_dff(CDB_ATOM_NODE* atom) const;
  CDB_ATOM_NODE* get_previous_dff(CDB_ATOM_NODE* atom) const;
  bool is_valid_starting_point(CDB_ATOM_NODE* atom) const;
  static bool is_next_dff_in_shift_register(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm);
  static CDB_ATOM_OTERM* get_iterm_source(const CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE** node, CDB_ATOM_OTERM** oterm);
  // The one clear rule of both the eligibility test and the search: no clear terminal, or one tied
  // to its inactive level (connected, no driver, inversion flag set: logic 0).
  static bool is_clear_inactive(const CDB_ATOM_ITERM* clr);
  static int compute_metric(int size, int count) { return (count + 2) * size; }

  // ---- tap tables ----
  void find_single_taps(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                        std::vector<CDB_ATOM_OTERM*>* tap_oterm);
  void find_multi_taps_of_one_size(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                                   std::vector<CDB_ATOM_OTERM*>* tap_oterm, std::vector<int>* tap_count);
  void find_multi_taps(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                       std::vector<CDB_ATOM_OTERM*>* tap_oterm, std::vector<int>* tap_count);
  // Registers of the netlist that qualify, in netlist order; fills the register index map.
  void collect_registers(std::vector<CDB_ATOM_NODE*>& registers);
  // Scores of the registers whose tap size reaches the minimum tap distance.
  PHOPT_SHIFTREG_SCORES score_registers(const std::vector<int>& tap_size, const std::vector<int>& tap_count) const;

  // ---- search, selection, grouping ----
  void find_best_shift_registers(std::vector<CDB_ATOM_NODE*>& registers, PHOPT_SHIFTREG_SCORES& scores);
  bool find_shift_register(CDB_ATOM_NODE* start, bool skip_middle_check, bool allow_adjust);
  bool find_first_tap();
  bool find_next_tap(CDB_ATOM_OTERM* tap, CDB_ATOM_OTERM** next_tap, bool allow_adjust);
  void find_other_taps(bool allow_adjust);
  void add_missing_tap_oterms(unsigned distance);
  void adjust_first_dff(int count);
  bool middle_of_shift_register(CDB_ATOM_NODE* reg);
  void clear_data();
  void mark_used_registers(std::vector<bool>* used);
  void create_shift_registers();
  bool can_combine_shift_registers(const PHOPT_SHIFTREG_CANDIDATE& main, const PHOPT_SHIFTREG_CANDIDATE& other,
                                   bool disable_across_hierarchies, int max_tap_distance) const;

  // ---- chain timing ----
  void create_shift_reg_candidate(std::list<PHOPT_SHIFTREG_CANDIDATE*>& group);
  void find_best_location(std::vector<PHOPT_DFF_CHAIN>& chains, int& x, int& y, int& min_x, int& max_x, int& min_y,
                          int& max_y);
  bool find_input_margin(int x, int y, const PHOPT_DFF_CHAIN& chain, int& wire, int& margin);
  bool find_input_margin(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& wire, int& margin);
  // Output-side mirrors of the input margin (the pass itself does not use them).
  bool find_output_margin(int x, int y, const PHOPT_DFF_CHAIN& chain, int& wire, int& margin);
  bool find_output_margin(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& wire, int& margin);
  bool find_output_wire_delay(int x, int y, const PHOPT_DFF_CHAIN& chain, int& delay);
  // Runs of at least the minimum tap distance that start at a register without a previous one.
  void find_dff_chains(std::vector<CDB_ATOM_NODE*>& registers, std::vector<PHOPT_DFF_CHAIN>& chains);
  int get_tdb_margin(CDB_ATOM_NODE* reg);
  int get_tdb_out_margin(CDB_ATOM_NODE* reg);
  int get_retiming_skew_from_racad(CDB_ATOM_NODE* reg);
  int get_retiming_skew(CDB_ATOM_NODE* reg) const;
  void get_skewed_delays(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& ti, int& to);
  int get_worst_case_delay_after_racad(std::vector<PHOPT_DFF_CHAIN>& chains);
  // Registers kept in front of (nri) and behind (nro) the memory, from the end delays; the counts
  // fall back to the fixed settings when the worst-case delay is not positive and stay in [0, length].
  void extra_register_counts(int ti, int to, int wcdar, int i_margin, int length, int* nri, int* nro) const;
  void replace_dff_chains(std::vector<PHOPT_DFF_CHAIN>& chains, int front, int back, int x, int y);

  // ---- conversion ----
  void replace_dff_chains(std::vector<PHOPT_DFF_CHAIN>& chains, int x, int y);
  // False (nothing edited) when the group is refused.
  bool replace_dff_chains_internal(std::vector<PHOPT_DFF_CHAIN>& chains, int x, int y);
  void run_full_u2b2();

  // ---- state tests read ----
  const std::list<PHOPT_SHIFTREG_CANDIDATE>& get_candidates() const { return m_candidates; }
  int get_tap_distance() const { return m_tap_distance; }
  int get_number_of_taps() const { return m_number_of_taps; }
  const std::vector<CDB_ATOM_OTERM*>& get_tap_oterm_vec() const { return m_tap_oterm_vec; }
  CDB_ATOM_NODE* get_first_dff() const { return m_first_dff; }
  int get_file_counter() const { return m_file_counter; }
  int get_groups_converted() const { return m_groups_converted; }
  bool is_removed(const CDB_ATOM_OTERM* oterm) const { return m_removed.count(oterm) != 0; }
  void set_skew(const CDB_ATOM_NODE* reg, int skew) { m_skew[reg] = skew; }
  void set_margin(const CDB_ATOM_NODE* reg, int margin) { m_margin[reg] = margin; }

 private:
  void set_reference_terminals(const CDB_ATOM_NODE* reg);
  int index_of(const CDB_ATOM_OTERM* oterm) const;
  // The register `steps` registers on along get_next_dff (null when the run ends first; reg itself
  // for steps <= 0).
  CDB_ATOM_NODE* walk_forward(CDB_ATOM_NODE* reg, int steps) const;
  // The register is there and its output has not been replaced by a memory.
  bool is_live_chain_end(const CDB_ATOM_NODE* reg) const;
  // The first leaf load of the output whose atom is a flip-flop with its data input on the load and
  // passes check_dff; null when none.
  CDB_ATOM_NODE* first_chain_load(const CDB_ATOM_OTERM* oterm) const;
  void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  CDB_ATOM_NODE* m_first_dff = nullptr;
  // The maps are looked up, never walked, so their address order cannot reach a result. The removed
  // map is keyed by address on purpose: it answers for outputs of registers already deleted, whose
  // terminals must not be read any more.
  std::map<const CDB_ATOM_OTERM*, int> m_register_index;
  std::map<const CDB_ATOM_OTERM*, int> m_visit;
  std::map<const CDB_ATOM_OTERM*, int> m_removed;
  std::map<const CDB_ATOM_NODE*, int> m_skew;
  std::map<const CDB_ATOM_NODE*, int> m_margin;
  const CDB_ATOM_ITERM* m_ref_clk = nullptr;
  const CDB_ATOM_ITERM* m_ref_ena = nullptr;
  const CDB_ATOM_ITERM* m_ref_clr = nullptr;
  bool m_debug;
  int m_minimum_tap_distance;
  int m_first_tap_length = 0;
  int m_tap_distance = 0;
  CDB_ATOM_OTERM* m_last_tap_oterm = nullptr;
  int m_number_of_taps = 0;
  std::vector<CDB_ATOM_OTERM*> m_tap_oterm_vec;
  std::vector<CDB_ATOM_OTERM*> m_scratch_taps;
  std::list<PHOPT_SHIFTREG_CANDIDATE> m_candidates;
  std::set<unsigned> m_changed_atoms;
  int m_forward_extra_regs;
  int m_back_extra_regs;
  int m_min_register_num;
  bool m_placement_aware_extra_regs;
  bool m_placement_aware_merge;
  bool m_use_racad;
  bool m_report_fmax;
  bool m_enabled = false;
  bool m_family_45 = false;
  int m_file_counter = 0;
  int m_groups_converted = 0;
};
