// The abstract memory candidate: one recognised RAM, ROM or shift register that may go into memory
// blocks. Recognisers create candidates (marked for block RAM, no block kind chosen) and put them
// into the caller's candidate vector; the resource-aware selection works on them only through this
// class; opt_convert_candidates converts the ones still marked and deletes all of them.
//
// The virtual operations are declared in their fixed slot order. Operations a kind of candidate
// does not override keep the neutral behaviour given here; the shift-register-only and
// single-port-only operations are internal errors on any other kind. A subclass that overrides one
// overload of get_min_memory_utilization or break_least_util should bring the others into scope
// with `using`.
#pragma once

#include <list>
#include <string>
#include <vector>

class BASEX_ELABORATE_INFO;
class CMP_FACADE;
class CDB_SGATE_NETLIST;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_SYNCHRONOUS_RAM;
class RTL_FAMILY_INFO;
class MSG_POST;
class OPT_RAM_BLOCK_INFO;
class INFER_RESOURCE_COUNT_INFO;

class OPT_RAM_BLOCK_CANDIDATE {
 public:
  OPT_RAM_BLOCK_CANDIDATE(BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                          CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                          CDB_SGATE_HIERARCHY* hierarchy);
  virtual ~OPT_RAM_BLOCK_CANDIDATE();
  OPT_RAM_BLOCK_CANDIDATE(const OPT_RAM_BLOCK_CANDIDATE&) = delete;
  OPT_RAM_BLOCK_CANDIDATE& operator=(const OPT_RAM_BLOCK_CANDIDATE&) = delete;

  virtual int get_address_width() const = 0;
  virtual int get_data_width() const = 0;
  virtual int get_ram_depth() const = 0;
  virtual int get_actual_depth() const = 0;
  virtual const char* get_string_name() const = 0;
  virtual void convert_to_component() = 0;
  virtual int get_n_bits() const = 0;
  virtual std::string get_hier_name() const = 0;
  virtual int get_read_data_width() const;
  virtual int get_write_data_width() const;
  virtual int get_ram_read_depth() const;
  virtual int get_ram_write_depth() const;
  virtual int get_n_regs_in_netlist() const = 0;
  // Stores the mark; a non-null reason replaces the reason text, a null one leaves it.
  virtual void set_implement_in_block_ram(bool implement, const char* reason);
  virtual bool has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const;
  virtual int get_n_blocks_used(int block_bits, int block_width) const = 0;
  virtual double get_min_memory_utilization(int block_bits, int block_width, int& blocks,
                                            int& registers) const = 0;
  // With the chosen block kind (when there is one and the use-block-info flag is set) unless the
  // candidate is a ROM or single-port; else from the candidate's block bits and width.
  virtual double get_min_memory_utilization(int& blocks, int& registers) const;
  // The chosen kind's utilisation when a kind is chosen and the flag is set; else from the
  // candidate's block bits and width.
  virtual double get_min_memory_utilization() const;
  virtual bool can_break(int blocks) const;
  virtual void break_least_util();
  virtual void break_least_util(int& blocks, int& registers);
  virtual void set_assigned_to_large_ram();
  virtual void set_assigned_to_lumtab();
  virtual bool is_true_dual_port() const;
  virtual bool is_mixed_width() const;
  virtual bool is_read_during_write_dont_care() const;
  virtual bool has_mif() const;
  virtual bool is_rom() const;
  virtual bool is_shift_reg() const;
  virtual bool is_timing_critical() const;
  virtual bool is_timing_critical_prepare_state();
  virtual bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const = 0;
  virtual int get_number_of_taps() const;
  virtual int get_n_regs_of_min_break() const;
  virtual bool can_break_for_timing() const;
  virtual void break_for_timing();
  virtual bool stop_trying_to_improve_candidate() const;
  virtual bool has_to_go_to_block_ram() const;
  virtual void compute_critical_bits_number(int& first, int& second);
  virtual bool try_heuristic_config_and_update_ndffs(
      int& registers_left, bool& broken, std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
      OPT_RAM_BLOCK_CANDIDATE** new_candidate, int value);
  virtual bool try_split_hierarchies(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* new_candidates,
                                     INFER_RESOURCE_COUNT_INFO* resource_info);
  virtual int get_n_regs_of_min_break_for_speed() const;
  virtual void try_min_breaking(int& registers, bool& part_stays_in_ram);
  virtual bool is_single_port() const;
  virtual void pack_with(OPT_RAM_BLOCK_CANDIDATE* partner);
  virtual bool is_represented() const;
  virtual bool is_representative() const;
  virtual bool is_packed_with_other_sp() const;
  virtual void pack_with_and_make_representative(OPT_RAM_BLOCK_CANDIDATE* partner);
  virtual void reset_packing();
  virtual bool update_for_critical_components(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                              int value, bool& changed);
  virtual bool update_for_mult_large_shift_reg(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates);

  // Context of the creator, handed on to the component builders at conversion.
  BASEX_ELABORATE_INFO* get_elab_info() const { return m_elab_info; }
  CMP_FACADE* get_facade() const { return m_facade; }
  CDB_SGATE_NETLIST* get_netlist() const { return m_netlist; }
  RTL_FAMILY_INFO* get_family_info() const { return m_family_info; }
  CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
  // The host's message list to which conversion appends its inferred-component info; not owned.
  std::list<MSG_POST*>* get_messages() const { return m_messages; }
  void set_messages(std::list<MSG_POST*>* messages) { m_messages = messages; }

  bool get_implement_in_block_ram() const { return m_implement_in_block_ram; }
  const std::string& get_reason() const { return m_reason; }
  // The block kind chosen by the selection (not owned), with its bits per block (parity included)
  // and its widest port; the three are written together.
  OPT_RAM_BLOCK_INFO* get_block_info() const { return m_block_info; }
  int get_block_bits() const { return m_block_bits; }
  int get_block_width() const { return m_block_width; }
  void set_block_info(OPT_RAM_BLOCK_INFO* info, int block_bits, int block_width) {
    m_block_info = info;
    m_block_bits = block_bits;
    m_block_width = block_width;
  }
  bool get_use_block_info() const { return m_use_block_info; }
  bool is_assigned_to_large_ram() const { return m_assigned_to_large_ram; }
  bool is_assigned_to_lumtab() const { return m_assigned_to_lumtab; }
  bool is_for_full_design() const { return m_for_full_design; }
  void set_for_full_design() { m_for_full_design = true; }

 protected:
  BASEX_ELABORATE_INFO* m_elab_info;
  CMP_FACADE* m_facade;
  CDB_SGATE_NETLIST* m_netlist;
  RTL_FAMILY_INFO* m_family_info;
  CDB_SGATE_HIERARCHY* m_hierarchy;
  std::list<MSG_POST*>* m_messages = nullptr;
  bool m_implement_in_block_ram = true;
  std::string m_reason;
  OPT_RAM_BLOCK_INFO* m_block_info = nullptr;
  int m_block_bits = 1;
  int m_block_width = 1;
  bool m_use_block_info;
  bool m_assigned_to_large_ram = false;
  bool m_assigned_to_lumtab = false;
  bool m_for_full_design = false;
};

// Marks every candidate for block RAM, in vector order (the reasons stay).
void opt_mark_all_candidates_for_ram(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates);
void opt_set_candidates_for_full_design(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates);
// In vector order: converts each candidate still marked for block RAM, then deletes it, marked or
// not, and nulls its entry. Null entries are passed over. The vector keeps its length; the caller
// frees it.
void opt_convert_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates);
// Whether some candidate holds the RAM gate (the first that does ends the search); false for a null
// or empty vector.
bool opt_ram_node_already_a_candidate(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                      const std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates);
