// The memory candidate of one recognised shift register: equally shaped one-bit shift registers,
// one record per bit, that become one orvshift_taps component. The shift-register inferencer makes
// it and converts it at once or hands it to the resource-aware selection, which asks it for sizes,
// block counts and utilisation and may shorten it; conversion checks that its registers are still
// in the netlist, repairs it where only first or last registers were lost, and builds the component.
#pragma once

#include <list>
#include <set>
#include <string>
#include <vector>

#include "hdb_sgate_option.h"
#include "infer_ram_block_candidate.h"

class CDB_SGATE_COMPONENT;
class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class OPT_SHIFT_REG_INFERENCE;
class OPT_SHIFT_REG_POTENTIAL_CANDIDATE;
struct INFER_POTENTIAL_SPLIT_CANDIDATES;

// Which bits a width break removes.
enum INFER_WIDTH_BREAK_TYPE : int {
  INFER_ALL_CRITICAL = 0,
  INFER_MOST_CRITICAL = 1,
  INFER_REQUIREMENT_CRITICAL = 2,
  INFER_UNDEFINED = 3,
};

class OPT_SHIFT_REG_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  using BIT_LIST = std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>;

  // Takes the list and its records (deleted with the candidate, or at once when construction fails).
  OPT_SHIFT_REG_CANDIDATE(BIT_LIST* bits, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                          CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info, CDB_SGATE_HIERARCHY* hierarchy,
                          OPT_SHIFT_REG_INFERENCE* inference);
  ~OPT_SHIFT_REG_CANDIDATE() override;

  int get_address_width() const override { return 0; }
  int get_data_width() const override { return get_shift_reg_width() * get_number_of_taps(); }
  int get_ram_depth() const override { return get_tap_distance(); }
  int get_actual_depth() const override { return get_ram_depth(); }
  const char* get_string_name() const override { return m_name.c_str(); }
  void convert_to_component() override;
  int get_n_bits() const override { return get_data_width() * get_tap_distance(); }
  std::string get_hier_name() const override { return m_name; }
  int get_n_regs_in_netlist() const override { return get_n_bits(); }
  int get_n_blocks_used(int block_bits, int block_width) const override;
  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;
  double get_min_memory_utilization(int block_bits, int block_width, int& blocks, int& registers) const override;
  double get_min_memory_utilization(int& blocks, int& registers) const override;
  double get_min_memory_utilization() const override;
  bool can_break(int blocks) const override;
  void break_least_util() override;
  void break_least_util(int& blocks, int& registers) override;
  bool is_shift_reg() const override { return true; }
  bool is_timing_critical() const override;
  bool is_timing_critical_prepare_state() override;
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const override;
  int get_number_of_taps() const override;
  bool stop_trying_to_improve_candidate() const override { return m_stop_trying_to_improve; }
  bool has_to_go_to_block_ram() const override { return m_has_to_go_to_block_ram; }
  bool try_split_hierarchies(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* new_candidates,
                             INFER_RESOURCE_COUNT_INFO* resources) override;
  bool update_for_critical_components(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int value,
                                      bool& emptied) override;
  int get_n_regs_of_min_break() const override;
  bool can_break_for_timing() const override;
  void break_for_timing() override;
  int get_n_regs_of_min_break_for_speed() const override;
  void try_min_breaking(int& registers, bool& part_stays_in_ram) override;
  bool try_heuristic_config_and_update_ndffs(int& registers_left, bool& broken,
                                             std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                             OPT_RAM_BLOCK_CANDIDATE** new_candidate, int max_width) override;

  // The timing heuristic's tests and its move of the critical bits into a candidate of their own.
  bool can_do_for_depth_breaking_incl_multi_tap(int available) const;
  bool should_do_for_depth_breaking_incl_multi_tap(int most, int critical, int available) const;
  bool can_do_for_depth_plus_width_breaking(int available, int critical) const;
  bool should_do_for_depth_plus_width_breaking(int critical, int max_width) const;
  void perform_depth_after_width_break_first_stage(OPT_RAM_BLOCK_CANDIDATE** new_candidate,
                                                   std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates);

  // Breaks for timing and speed.
  using OPT_RAM_BLOCK_CANDIDATE::compute_critical_bits_number;
  void compute_critical_bits_number(int& most, int& critical, int& requirement);
  void adjust_number_of_dffs_added_using_min_restrictions(int& registers) const;
  void adjust_number_of_dffs_added_using_min_restrictions(int& registers, int& bits) const;
  void perform_width_break(bool& broken, int registers, int bits, INFER_WIDTH_BREAK_TYPE type);
  void depth_break_for_single_tap_shift_reg();
  void depth_break_for_mult_large_shift_reg();
  bool can_do_for_depth_breaking(int registers) const;
  bool should_do_for_depth_breaking(int most, int critical, int available, bool advanced) const;

  // Bits whose first register (first_end) or last tap (last_end) sits next to complicated logic, by
  // position in the list.
  bool is_connected_to_critical_components(std::set<int>& first_end, std::set<int>& last_end) const;
  // New candidates from shortened bits, one per resulting shape; takes the list.
  void insert_new_candidates_for_critical_components(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                     BIT_LIST* bits);
  void set_stop_trying_to_improve(bool on) { m_stop_trying_to_improve = on; }

  // Splitting by hierarchy and setting; false from a step means the split is not made.
  void split_bits_by_hierarchy(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups);
  void merge_bits_by_setting(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups);
  bool merge_bits_for_size(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups);
  bool assign_block_types_and_adjust_resources(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups,
                                               INFER_RESOURCE_COUNT_INFO* resources);
  void convert_to_candidates(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups,
                             std::vector<OPT_RAM_BLOCK_CANDIDATE*>* new_candidates);

  int get_shift_reg_width() const { return m_bit_sh_regs ? static_cast<int>(m_bit_sh_regs->size()) : 0; }
  int get_tap_distance() const;
  bool allow_any_size() const;
  const BIT_LIST& get_bits() const { return *m_bit_sh_regs; }
  void set_infer_msg_list(std::list<MSG_POST*>* list) { m_infer_msg_list = list; }
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE* get_most_critical_1bit_wide_sh_reg() const;
  bool is_requirement_critical() const;
  // Every bit of a bus takes the timing of the bus's most critical bit.
  void adjust_bus_criticality();
  void dump_timing_info() const;
  bool is_size_of_sh_reg_ok() const;
  bool is_size_of_sh_reg_ok(int taps, int tap_distance, int width) const;
  void set_verbose();
  void set_shift_reg_recognition_option_to_always_if_any_of_the_first_dff_is_always();
  bool is_auto_and_set_shift_reg_recognition_option(const CDB_SGATE_NODE* dff);

  // Conversion and repair.
  bool are_all_registers_in_netlist();
  bool are_stored_dffs_in_netlist(int& first_bad, int& last_bad, int& middle_bad) const;
  bool is_dff_still_valid(const CDB_SGATE_NODE* dff) const;
  bool is_output_still_valid(const CDB_SGATE_OTERM* oterm) const;
  bool has_driver_dff_been_packed(const CDB_SGATE_OTERM* oterm) const;
  bool recover_shift_register(int first_bad, int last_bad, int middle_bad);
  bool recover_after_first_dff_issue(bool single_tap);
  bool recover_after_last_dff_issue(bool single_tap);
  void create_and_deal_with_new_candidate(BIT_LIST* bits, bool convert);
  void do_coversion();
  void connect_taps(int bit_index, OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, int width, CDB_SGATE_COMPONENT* component);
  void add_orvshift_taps_to_infer_msg_list(CDB_SGATE_COMPONENT* component);
  static void infer_set_ram_block_type(ACF_ENUM_VALUE_ENUM ramstyle, CDB_SGATE_COMPONENT* component,
                                       BASEX_ELABORATE_INFO* elab_info);

 private:
  // Port width of the chosen block kind at this depth, or the candidate's block width.
  int port_width() const;
  bool block_info_in_use() const;
  void delete_bits();
  // Leading bits of the criticality order as critical as its first.
  int most_critical_bits() const;
  // Both ends of every bit go; the stop flag is not touched.
  void shorten_every_bit_at_both_ends();
  // The heuristic's width break: b bits of class `type`, n registers, taken from the registers left.
  bool end_with_width_break(int& registers_left, bool& broken, INFER_WIDTH_BREAK_TYPE type, int bits, int registers);
  // Whether the smallest timing break is the depth break; *registers gets the width break's count.
  bool timing_break_is_depth_break(int* registers) const;
  // The width-break-for-speed registers after the minimum restriction.
  int registers_of_speed_break() const;
  // Bits leave the list: the criticality order no longer holds.
  void bits_changed() { m_sorted_bit_sh_regs.clear(); }

  BIT_LIST* m_bit_sh_regs = nullptr;
  // The bits from most to least timing critical (equal ones in list order); filled by
  // is_timing_critical_prepare_state, emptied whenever bits leave the list.
  std::vector<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> m_sorted_bit_sh_regs;
  std::list<MSG_POST*>* m_infer_msg_list = nullptr;
  bool m_stop_trying_to_improve = false;
  std::string m_name;
  bool m_has_to_go_to_block_ram = false;
  OPT_SHIFT_REG_INFERENCE* m_shift_reg_inference = nullptr;
  bool m_verbose = false;
  bool m_tds_verbose = false;
};
