// The shift-register inferencer: the object through which the host's synthesis step finds chains of
// registers with taps in the gate netlist and turns them into shift-register candidates. It holds
// the context of the current call, the family defaults and settings, the search state of the chain
// being traced, and decides register by register whether a register may join a chain.
//
// The host calls, in this order: infer_create_shift_reg_inferencer; optionally
// set_vec_of_block_ram_candidates and set_timing_info; recognize_shift_registers once per netlist;
// get_shift_registers_created and get_timing_info as needed; delete.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "hdb_sgate_option.h"
#include "infer_run_record.h"
#include "ssc_timing.h"

class BASEX_ELABORATE_INFO;
class CMP_FACADE;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_ITERM;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class MSG_POST;
class OPT_RAM_BLOCK_CANDIDATE;
class OPT_SHIFT_REG_POTENTIAL_CANDIDATE;
class RTL_FAMILY_INFO;

class OPT_SHIFT_REG_AI {
 public:
  virtual ~OPT_SHIFT_REG_AI() = default;
  virtual void recognize_shift_registers(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                         CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                         RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* msg_list,
                                         bool use_critical_clock, bool reduced_mode) = 0;
  virtual int get_shift_registers_created() const = 0;
  virtual void reset_number_of_created_sh_regs(int number) = 0;
  virtual void set_vec_of_block_ram_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) = 0;
  virtual void set_timing_info(SSC_TIMING_MAP* timing_info, int value) = 0;
  virtual SSC_TIMING_MAP* get_timing_info(int* value) const = 0;
};

class OPT_SHIFT_REG_INFERENCE : public OPT_SHIFT_REG_AI {
 public:
  // Upper bound of the extra registers kept outside a chain at either end.
  static constexpr int MAX_EXTRA_REGS = 8;

  OPT_SHIFT_REG_INFERENCE();
  // Deletes what is left of the one-bit chains, and the timing maps its own analysis filled (a map
  // handed in with set_timing_info stays with its giver).
  ~OPT_SHIFT_REG_INFERENCE() override;
  OPT_SHIFT_REG_INFERENCE(const OPT_SHIFT_REG_INFERENCE&) = delete;
  OPT_SHIFT_REG_INFERENCE& operator=(const OPT_SHIFT_REG_INFERENCE&) = delete;

  void recognize_shift_registers(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                 CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                 RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* msg_list,
                                 bool use_critical_clock, bool reduced_mode) override;
  int get_shift_registers_created() const override { return m_number_of_created_sh_regs; }
  void reset_number_of_created_sh_regs(int number) override { m_number_of_created_sh_regs = number; }
  void set_vec_of_block_ram_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) override {
    m_block_ram_candidates = candidates;
  }
  void set_timing_info(SSC_TIMING_MAP* timing_info, int value) override {
    m_timing_info = timing_info;
    m_timing_info_value = value;
  }
  SSC_TIMING_MAP* get_timing_info(int* value) const override {
    if (value) *value = m_timing_info_value;
    return m_timing_info;
  }

  // Settings decision of one call: timing-driven inference, requirement info, compatible-register
  // and synchronizer checks, automatic inference.
  void determine_settings(bool reduced_mode);
  bool check_if_leave_out_reg_enabled() const;
  void create_shift_registers();
  void erase_shift_reg_list();
  void clear_data();

  // Register eligibility: whether one register may join the chain being traced.
  bool check_dff(CDB_SGATE_NODE* dff);
  bool check_assignments(CDB_SGATE_NODE* dff);
  bool check_dff_input_source(CDB_SGATE_NODE* dff, int level);
  bool check_dests(CDB_SGATE_NODE* dff, int level);
  bool is_auto(const CDB_SGATE_NODE* dff) const;
  ACF_ENUM_VALUE_ENUM get_ramstyle(const CDB_SGATE_NODE* dff) const;
  bool check_and_adjust_ramstyle(const CDB_SGATE_NODE* dff);
  int get_minimum_tap_distance(const CDB_SGATE_NODE* dff) const;
  bool is_next_dff_in_shift_register(CDB_SGATE_NODE* node, CDB_SGATE_ITERM* input) const;
  bool check_dff_input_assignment(CDB_SGATE_NODE* dff) const;
  bool check_dff_output_assignment(CDB_SGATE_NODE* dff) const;

  // Recognition: the estimate passes over the registers in position order, then the exact trace.
  using METRIC_MAP = std::multimap<int, int, std::greater<int>>;
  void find_single_taps(const std::vector<CDB_SGATE_NODE*>& registers, const std::set<CDB_SGATE_OTERM*>& critical,
                        std::vector<int>* tap_size_vec, std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec);
  void find_multi_taps_of_one_size(const std::vector<CDB_SGATE_NODE*>& registers, std::vector<int>* tap_size_vec,
                                   std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec, std::vector<int>* tap_count_vec);
  void find_multi_taps(const std::vector<CDB_SGATE_NODE*>& registers, std::vector<int>* tap_size_vec,
                       std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec, std::vector<int>* tap_count_vec);
  int compute_metric(int size, int count) const;
  void find_best_shift_registers(const std::vector<CDB_SGATE_NODE*>& registers, METRIC_MAP* metric_map);
  bool find_shift_register(CDB_SGATE_NODE* dff, bool allow_middle, bool allow_adjust);
  bool find_first_tap();
  bool find_next_tap(CDB_SGATE_OTERM* tap, CDB_SGATE_OTERM** next, bool allow_adjust);
  bool find_other_taps(bool allow_adjust);
  void add_missing_tap_oterms(unsigned d);
  void adjust_first_dff(int n);
  bool middle_of_shift_register(CDB_SGATE_NODE* dff);
  void mark_used_registers(std::vector<bool>* already_used);

  // Merging of the one-bit chains into multi-bit shift registers.
  bool can_combine_shift_registers(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main, OPT_SHIFT_REG_POTENTIAL_CANDIDATE* other,
                                   bool disable_across_hier, int max_tap_distance);
  bool shift_reg_has_auto_setting(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list);
  void check_output_destination_and_shrink(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list);
  // Turns a group into one orvshift_taps component at once.
  void create_orvshift_taps(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list);
  void connect_taps(int bit, OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, int width, CDB_SGATE_COMPONENT* component);
  void add_orvshift_taps_to_infer_msg_list(CDB_SGATE_COMPONENT* component);
  void create_shift_reg_candidate(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list);
  // Timing for the timing gate, once per call: the map handed in, or an analysis into maps of our
  // own; then the threshold slack and the records' shared timing data.
  void set_up_timing(bool relaxed);
  // Deletes the records of a group and empties it.
  void delete_group(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list);
  // The same signal with the same polarity (clock, enable and clear comparisons).
  static bool same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b);

  // The chains found by recognition, before create_shift_registers takes them.
  const std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>& get_shift_reg_list() const { return m_shift_reg_list; }
  int get_number_of_taps() const { return m_number_of_taps; }
  int get_tap_distance() const { return m_tap_distance; }
  const std::vector<CDB_SGATE_OTERM*>& get_tap_oterm_vec() const { return m_tap_oterm_vec; }
  CDB_SGATE_NODE* get_first_dff() const { return m_first_dff; }

  // The reference signals of the chain being traced: those of its first register.
  void set_reference_dff(CDB_SGATE_NODE* first_dff);
  void set_already_used(std::vector<bool>* used) { m_already_used_ptr = used; }
  void set_is_auto(bool on) { m_is_auto = on; }
  void set_infer_auto(bool on) { m_infer_auto = on; }

  int get_min_tap_distance() const { return m_min_tap_distance; }
  int get_min_tap_distance_with_aclr() const { return m_min_tap_distance_with_aclr; }
  int get_extra_input_regs() const { return m_extra_input_regs; }
  int get_extra_output_regs() const { return m_extra_output_regs; }
  bool is_timing_driven() const { return m_timing_driven; }
  bool uses_requirement_info() const { return m_use_requirement_info; }
  bool checks_compatible_registers() const { return m_check_compatible_registers; }
  bool checks_synchronizers() const { return m_check_synchronizers; }
  bool infers_auto() const { return m_infer_auto; }
  bool is_timing_required_for_speed() const { return m_timing_required_for_speed; }
  bool is_leave_out_reg_enabled() const { return m_leave_out_reg_enabled; }
  const std::vector<CDB_SGATE_NODE*>& get_registers() const { return m_registers; }
  const std::set<CDB_SGATE_OTERM*>& get_critical_oterms() const { return m_critical_oterms; }

 private:
  void recognize_shift_registers_old(bool use_critical_clock, bool reduced_mode);
  void store_context(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                     CDB_SGATE_HIERARCHY* hierarchy, RTL_FAMILY_INFO* family_info,
                     std::list<MSG_POST*>* msg_list);
  void collect_critical_oterms(bool use_critical_clock, bool ignore_synth_critical_clock);
  void index_registers();
  // Clock, enable and clear of `dff` become the reference signals; the first register stays.
  void set_reference_signals(CDB_SGATE_NODE* dff);
  // The register behind a fanout when it follows the fanout's output (data input, not inverted,
  // eligible); null otherwise.
  CDB_SGATE_NODE* follower(const CDB_SGATE_ITERM* fanout);
  // A record of the chain just traced.
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE* make_record();

  // The fanout walk of check_dests for one register output.
  bool check_dests_of(const CDB_SGATE_OTERM* out, int level, int preserved_reg_num);
  const HDB_INSTANCE_NAME* option_name(const CDB_SGATE_NODE* dff) const;

  CDB_SGATE_NETLIST* m_netlist = nullptr;
  BASEX_ELABORATE_INFO* m_elab_info = nullptr;
  CMP_FACADE* m_facade = nullptr;
  CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
  RTL_FAMILY_INFO* m_family_info = nullptr;
  std::list<MSG_POST*>* m_msg_list = nullptr;
  int32_t m_number_of_created_sh_regs = 0;
  std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> m_shift_reg_list;
  CDB_SGATE_ITERM* m_clk_iterm = nullptr;
  CDB_SGATE_ITERM* m_ena_iterm = nullptr;
  CDB_SGATE_ITERM* m_aclr_iterm = nullptr;
  CDB_SGATE_NODE* m_first_dff = nullptr;
  int32_t m_first_tap_distance = 0;
  int32_t m_tap_distance = 0;
  CDB_SGATE_OTERM* m_first_tap_oterm = nullptr;
  int32_t m_number_of_taps = 0;
  std::vector<CDB_SGATE_OTERM*> m_tap_oterm_vec;
  std::vector<CDB_SGATE_OTERM*> m_saved_tap_oterm_vec;
  bool m_timing_driven = false;
  bool m_use_requirement_info = false;
  bool m_check_compatible_registers = false;
  bool m_check_synchronizers = false;
  bool m_infer_auto = true;
  bool m_timing_required_for_speed = false;
  bool m_merge_based_on_user_option = false;
  bool m_is_auto = true;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*>* m_block_ram_candidates = nullptr;
  int32_t m_min_tap_distance = 0;
  int32_t m_min_tap_distance_with_aclr = 0;
  int32_t m_extra_input_regs = 0;
  int32_t m_extra_output_regs = 0;
  SSC_TIMING_MAP* m_timing_info = nullptr;
  int32_t m_timing_info_value = 0;
  SSC_REQUIREMENT_MAP* m_requirement_info = nullptr;
  std::unique_ptr<SSC_TIMING_MAP> m_own_timing_info;
  std::unique_ptr<SSC_REQUIREMENT_MAP> m_own_requirement_info;
  std::vector<bool>* m_already_used_ptr = nullptr;
  ACF_ENUM_VALUE_ENUM m_ramstyle = ACF_RAMSTYLE_AUTO;
  bool m_verbose = false;
  bool m_leave_out_reg_enabled = false;
  bool m_skip_io_check = false;
  bool m_init_tambre = false;
  // Tags posted and instances warned about in this inferencer's run.
  INFER_RUN_RECORD m_run;
  // Registers of the current call in netlist order; a register's position is also written into
  // the scratch index of its first output.
  std::vector<CDB_SGATE_NODE*> m_registers;
  // Outputs critical under critical-clock assignments; such registers start no chain.
  std::set<CDB_SGATE_OTERM*> m_critical_oterms;
  // Answers of check_dests by (register id, level) within one call: the walk behind a register
  // branches on every register fanout, and neighbouring registers share most of it.
  std::map<std::pair<int, int>, bool> m_dests_checked;
};

// Whether `input` is the non-inverted data input of a plain register on the clock, enable and clear
// sources of the chain's first register.
bool opt_next_dff_in_sr(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, CDB_SGATE_ITERM* input);

// Exported factory; the caller owns the inferencer.
OPT_SHIFT_REG_AI* infer_create_shift_reg_inferencer();
