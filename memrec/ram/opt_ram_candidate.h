// A recognised RAM that waits for its conversion into a memory component, and its single-port kind,
// two of which may share one memory block. The inferencer creates one per accepted RAM, fills it
// through the setters right after construction, and either converts it at once or hands it to the
// resource-aware selection, which asks it for sizes, block counts, utilisation and timing order.
// Every terminal, gate and node pointer points into the host's netlist and is not owned; the
// candidate owns its vectors and strings only.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "cdb_sgate_node.h"
#include "cdb_sgate_types.h"
#include "infer_ram_block_candidate.h"
#include "infer_utility.h"

class CDB_SGATE_COMPONENT;
class CDB_SGATE_DFF;
class KTL_BOOL_VECTOR;
class OPT_RAM_INFERENCE;

class OPT_RAM_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  using ITERM_VEC = std::vector<CDB_SGATE_ITERM*>;
  using OTERM_VEC = std::vector<CDB_SGATE_OTERM*>;
  using NODE_VEC = std::vector<CDB_SGATE_NODE*>;

  // The read-during-write behaviours start as don't care; pass-through is allowed and the data-out
  // registers serve as read-address registers until the setters say otherwise.
  OPT_RAM_CANDIDATE(CDB_SGATE_NODE* name_node, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                    CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                    CDB_SGATE_HIERARCHY* hierarchy, OPT_RAM_INFERENCE* owner);
  ~OPT_RAM_CANDIDATE() override;

  // Setters, in the order the inferencer calls them.
  void set_size_variables(int read_data_width, int read_address_width, int write_data_width,
                          int write_address_width, int ram_read_depth, int ram_write_depth,
                          int actual_read_depth, int actual_write_depth, int maximum_depth);
  void set_ram_attributes(CDB_RAM_READ_DURING_WRITE_BEHAVIOR behavior, bool single_port,
                          RTL_RAM_CHANGED_FUNCTIONALITY changed, bool rom, bool large_block,
                          bool dual_clock);
  void set_bypass_related_attributes(bool needs_pass_through, bool pass_through_allowed,
                                     bool use_data_out_dffs_as_read_address_dffs,
                                     bool use_user_bypass_a);
  void set_emulation_related_attributes(bool emulate_read_address_clear, bool emulate_data_out_clear);
  void set_secondary_signals(const RAM_SECONDARY_SIGNALS& data_out_a,
                             const RAM_SECONDARY_SIGNALS& read_address_a,
                             const RAM_SECONDARY_SIGNALS& write_address_a,
                             const RAM_SECONDARY_SIGNALS& ram_write,
                             const RAM_SECONDARY_SIGNALS& write_port_a,
                             const RAM_SECONDARY_SIGNALS& data_in_a,
                             const RAM_SECONDARY_SIGNALS& read_control);
  void set_mif_name(const std::string& name);
  void set_component_signals(CDB_SGATE_ITERM* write_enable_a, CDB_SGATE_ITERM* read_enable_a,
                             CDB_SGATE_ITERM* read_enable_b, const ITERM_VEC& data_in_a,
                             const ITERM_VEC& byteena_a, const ITERM_VEC& byteena_b,
                             const ITERM_VEC& address_a, const ITERM_VEC& address_b,
                             const RAM_SECONDARY_SIGNALS& signals0,
                             const RAM_SECONDARY_SIGNALS& signals1,
                             CDB_SGATE_ITERM* address_stall_a, CDB_SGATE_ITERM* address_stall_b,
                             const OTERM_VEC& data_out_a, const NODE_VEC& packed_dffs);
  void set_address_dffs(const ITERM_VEC& write_address_a_d, const ITERM_VEC& read_address_a_d);
  void set_tdp_rdw(CDB_RAM_READ_DURING_WRITE_BEHAVIOR mixed_ports_a,
                   CDB_RAM_READ_DURING_WRITE_BEHAVIOR mixed_ports_b,
                   CDB_RAM_READ_DURING_WRITE_BEHAVIOR port_b);
  void set_secondary_signals_bport(const RAM_SECONDARY_SIGNALS& data_out_b,
                                   const RAM_SECONDARY_SIGNALS& read_address_b,
                                   const RAM_SECONDARY_SIGNALS& write_address_b,
                                   const RAM_SECONDARY_SIGNALS& write_port_b);
  void set_component_signals_bport(CDB_SGATE_ITERM* write_enable_b, const ITERM_VEC& data_in_b,
                                   const OTERM_VEC& data_out_b);
  void set_address_dffs_bport(const ITERM_VEC& write_address_b_d, const ITERM_VEC& read_address_b_d);

  // Accessors and small queries.
  CDB_SGATE_NODE* get_name_node() const { return m_name_node; }
  // A RAM gate's own block-type code; for a RAM recognised from multiplexers 5 (LUMTAB) when it
  // becomes LUT RAM, else 0 (AUTO).
  int get_ram_block_type() const;
  // The name node is a multiplexer operator (every other name node is a synchronous RAM gate).
  bool is_from_muxes() const;
  bool has_byte_enable() const;
  bool has_port_byte_enable(char port) const;
  CDB_SGATE_ITERM* get_read_enable(bool port_b) const;
  bool is_exclusive_rdw(char port) const;
  bool is_mixed_width_tdp() const;
  bool is_mixed_width_tdp_case(bool x, bool y) const;
  static bool compare_secondary_signals(const RAM_SECONDARY_SIGNALS& a, const RAM_SECONDARY_SIGNALS& b);
  bool should_set_rdw_mode_mixed_ports_to_old() const;

  // Protocol operations.
  int get_address_width() const override;
  int get_data_width() const override;
  int get_ram_depth() const override;
  int get_actual_depth() const override;
  const char* get_string_name() const override;
  // Converts a single-port, simple dual-port or ROM-mode candidate into an orvsyncram component; a
  // candidate whose registers are gone, or whose initial-content file cannot be found, is reported
  // as uninferred instead and the netlist stays as it is.
  void convert_to_component() override;
  // Read data width times read depth, formed in 64 bits and saturated at the int maximum.
  int get_n_bits() const override;
  std::string get_hier_name() const override;
  int get_read_data_width() const override { return m_read_data_width; }
  int get_write_data_width() const override { return m_write_data_width; }
  int get_ram_read_depth() const override { return m_ram_read_depth; }
  int get_ram_write_depth() const override { return m_ram_write_depth; }
  int get_n_regs_in_netlist() const override { return 0; }
  bool has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const override;
  int get_n_blocks_used(int bits_per_block, int port_width) const override;
  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;
  double get_min_memory_utilization(int bits_per_block, int port_width, int& n_blocks,
                                    int& n_regs) const override;
  bool is_true_dual_port() const override { return m_is_true_dual_port; }
  bool is_mixed_width() const override;
  bool is_read_during_write_dont_care() const override;
  bool has_mif() const override { return !m_mif_filename.empty(); }
  bool is_rom() const override { return m_is_rom; }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const override;
  bool has_to_go_to_block_ram() const override;

  // Fields the inferencer sets directly.
  void set_instance_node(CDB_SGATE_NODE* node) { m_instance_node = node; }
  CDB_SGATE_NODE* get_instance_node() const { return m_instance_node; }
  void set_single_hier_mode(bool on) { m_is_single_hier_mode = on; }
  void set_uninferred_msg_list(std::list<MSG_POST*>* list) { m_uninferred_msg_list = list; }
  void set_lutram(bool on) { m_is_lutram = on; }
  bool is_lutram() const { return m_is_lutram; }
  OPT_RAM_INFERENCE* get_inference() const { return m_inference; }
  // True dual-port only.
  void set_true_dual_port(bool tdp, bool quad_port, CDB_SGATE_ITERM* write_enable_b_ram) {
    m_is_true_dual_port = tdp;
    m_is_quad_port = quad_port;
    m_write_enable_b_ram_iterm = write_enable_b_ram;
  }
  void set_port_b_widths(int read_data_width_b, int write_data_width_b, int read_address_width_b,
                         int write_address_width_b) {
    m_read_data_width_b = read_data_width_b;
    m_write_data_width_b = write_data_width_b;
    m_read_address_width_b = read_address_width_b;
    m_write_address_width_b = write_address_width_b;
  }
  void set_tdp_port_flags(bool use_user_bypass_b, bool outport_a_unconnected,
                          bool outport_b_unconnected, bool check_exclusive_rdw_a,
                          bool check_exclusive_rdw_b) {
    m_use_user_bypass_b = use_user_bypass_b;
    m_is_outport_a_unconnected = outport_a_unconnected;
    m_is_outport_b_unconnected = outport_b_unconnected;
    m_check_exclusive_rdw_a = check_exclusive_rdw_a;
    m_check_exclusive_rdw_b = check_exclusive_rdw_b;
  }

  // Register legality before conversion and the initial content.
  bool are_all_registers_in_netlist();
  bool is_read_address_register_legal(const ITERM_VEC& inputs) const;
  bool is_read_address_dff_legal(const CDB_SGATE_NODE* owner) const;
  bool is_data_output_register_legal(const OTERM_VEC& data_out, const CDB_SGATE_ITERM* read_enable) const;
  bool is_data_out_dff_legal(CDB_SGATE_NODE* dff) const;
  // The node counts as the RAM: the name node, or any read multiplexer of a RAM from multiplexers.
  bool is_dout_driver_legal(const CDB_SGATE_NODE* node) const;
  bool has_fanout_more_than_one(const CDB_SGATE_OTERM* out) const;
  bool does_dff_still_exist(const CDB_SGATE_NODE* dff) const;
  void dump_fanout(const CDB_SGATE_NODE* dff) const;
  // Reads the MIF content (data bit b of word w at b x depth + w); read_layout tells whether it was
  // read in the read geometry.
  bool check_for_init_state(KTL_BOOL_VECTOR* content, bool& read_layout);
  bool has_non_zero_init_in_the_first_word();
  bool is_addr_dff_initializable(CDB_SGATE_ITERM* d) const;
  CDB_SGATE_NODE* get_first_uninitializable_addr_reg() const;
  // A MIF name whose file cannot be found.
  bool has_missing_mif() const;

  // Conversion steps and its messages.
  void do_non_tdp_conversion();
  void set_width_and_depth_parameters(CDB_SGATE_COMPONENT* component) const;
  void set_ram_block_type_parameter(CDB_SGATE_COMPONENT* component) const;
  void deal_with_data_out_oterm_vecs(CDB_SGATE_COMPONENT* component);
  void add_orvsyncram_to_infer_msg_list(CDB_SGATE_COMPONENT* component);
  // The LUT-RAM conversion (a LUT-RAM candidate never reaches the other conversions).
  void do_orvdpram_conversion();
  void add_orvdpram_to_infer_msg_list(CDB_SGATE_COMPONENT* component);
  void issue_msg_for_uninferred_ram();
  void issue_powerup_warning_orvsyncram();
  void issue_any_applicable_changed_functionality_warning_orvsyncram(CDB_SGATE_COMPONENT* component);
  void issue_warning_address_reg_init(CDB_SGATE_NODE* ram, CDB_SGATE_DFF* reg);

  // Pass-through logic around the new component: each read bit passes a multiplexer that shows the
  // data being written when the write address equals the read address and the write is enabled.
  // `registered` puts data, address and enable paths through bypass registers; `dual_port` lets
  // port B's read enable take part in their clock enables.
  void create_bypass_logic(bool registered, bool dual_port);
  // 1 while a write to the address being read is enabled.
  CDB_SGATE_OTERM* create_bypass_select(bool registered, bool dual_port);
  // A new bypass register on `data` (may be null) clocked by `signals`; listed for naming and
  // reporting, and as a hint record of `kind` while hints are collected.
  CDB_SGATE_NODE* create_bypass_dff(CDB_SGATE_ITERM* data, RAM_SECONDARY_SIGNALS* signals, bool dual_port, int kind);
  void connect_bypass_dff_clock_enable_iterm(CDB_SGATE_ITERM* clock_enable, RAM_SECONDARY_SIGNALS* signals,
                                             bool dual_port);
  // The select gated by the byte enable that covers `bit` (unchanged without byte enables).
  CDB_SGATE_OTERM* get_enable_for_bit(CDB_SGATE_OTERM* select, unsigned bit, ITERM_VEC* byte_enables,
                                      CDB_SGATE_NODE* name_node, bool registered, bool dual_port, char port);
  // The enable, forced to 1 until the first clock edge when initial content shows through.
  CDB_SGATE_OTERM* get_init_for_select(CDB_SGATE_OTERM* enable, CDB_SGATE_NODE* name_node, bool registered,
                                       bool use_initial_content, bool dual_port, char port);
  bool are_secondary_signals_same() const;
  // The ports of a mixed-width pass-through: reading and writing side, each with its widths,
  // terminals and signals.
  struct MIXED_WIDTH_PORTS {
    bool registered = false;
    unsigned read_address_width = 0, write_address_width = 0, read_data_width = 0, write_data_width = 0;
    const ITERM_VEC* write_address_d = nullptr;  // write-address register data terminals
    const ITERM_VEC* read_address_d = nullptr;   // read-address register data terminals
    RAM_SECONDARY_SIGNALS read_signals;
    const ITERM_VEC* read_address = nullptr;     // read address when it is not registered
    const OTERM_VEC* read_data = nullptr;
    const ITERM_VEC* write_data = nullptr;
    CDB_SGATE_ITERM* read_address_enable = nullptr;
    RAM_SECONDARY_SIGNALS write_signals;
    bool port_b = false;     // the writing port is B
    bool dual_port = false;  // the reading port is B
    // The address compare: depths of the spare-top-bit rule, the write-address registers' signals
    // and the writing port's write enable.
    long actual_write_depth = 0, ram_read_depth = 0, actual_read_depth = 0, ram_write_depth = 0;
    RAM_SECONDARY_SIGNALS write_address_signals;
    CDB_SGATE_ITERM* write_enable = nullptr;
  };
  void create_bypass_logic_mixed_width(const MIXED_WIDTH_PORTS& ports);
  CDB_SGATE_OTERM* create_bypass_select_mixed_width(const MIXED_WIDTH_PORTS& ports);
  void select_read_data_from_smaller_write_data_mw(OTERM_VEC* result, const MIXED_WIDTH_PORTS& ports,
                                                   bool use_initial_content, KTL_BOOL_VECTOR* content,
                                                   bool reported);
  void select_read_data_from_wider_write_data_mw(OTERM_VEC* result, const MIXED_WIDTH_PORTS& ports,
                                                 const ITERM_VEC& read_address, CDB_SGATE_ITERM* read_address_enable,
                                                 bool use_initial_content, KTL_BOOL_VECTOR* content, bool reported);
  // Gives a register the power-up value of word 0 of one data bit of the content.
  void add_init_state(KTL_BOOL_VECTOR* content, CDB_SGATE_NODE* reg, int data_bit, bool read_layout);
  // The block conversion's pass-through step: builds what the read-during-write behaviour needs
  // and tells the user. Returns whether any logic was built.
  bool build_orvsyncram_pass_through_logic(CDB_SGATE_COMPONENT* component);

  // Clear emulation for a block that has no clear of its own.
  void emulate_data_out_clear(CDB_SGATE_NODE* name_node);
  void emulate_read_address_clear(CDB_SGATE_NODE* name_node);
  CDB_SGATE_DFF* create_clear_switch_dff(CDB_SGATE_NODE* name_node, const RAM_SECONDARY_SIGNALS& signals,
                                         CDB_SGATE_ITERM* fallback_enable);
  CDB_SGATE_NODE* create_first_address_write_sgate(CDB_SGATE_NODE* name_node);
  void create_zero_address_shadow_register(CDB_SGATE_NODE* name_node, int bit, CDB_SGATE_NODE* enable,
                                           CDB_SGATE_NODE* clear_switch, bool use_initial_content,
                                           KTL_BOOL_VECTOR* content);

  // Formal verification: the component in the table of RAMs suggested for verification, its
  // holding entity made a black box (or the error that the top level cannot be one).
  void issue_formal_verification_warning_orvsyncram(CDB_SGATE_COMPONENT* component);
  void issue_formal_verification_warning_orvdpram(CDB_SGATE_COMPONENT* component);
  void issue_formal_verification_warning(CDB_SGATE_COMPONENT* component, const char* type, bool lutram);

  // True dual-port conversion into one bidirectional (or quad-port) orvsyncram, with pass-through
  // logic per pair of writing and reading port.
  void do_true_dual_port_conversion();
  void create_true_dual_port_bypass_logic(CDB_SGATE_NODE* name_node, bool registered, bool port_b_writes,
                                          bool port_b_reads);
  // The writing and the reading side of one port pair of a true dual-port RAM of two widths.
  MIXED_WIDTH_PORTS true_dual_port_mixed_width_ports(bool registered, bool port_b_writes, bool port_b_reads);
  CDB_SGATE_OTERM* create_true_dual_port_bypass_select(CDB_SGATE_NODE* name_node, bool registered, bool port_b_writes,
                                                       bool port_b_reads);

  // Pass-through messages, the bypass registers' names and their report.
  void issue_bypass_mux_warning_orvsyncram(CDB_SGATE_NODE* component);
  // The LUT-RAM's warning; its bypass registers are neither named after the component nor reported.
  void issue_bypass_mux_warning_orvdpram(CDB_SGATE_NODE* component);
  void issue_no_bypass_mux_message(CDB_SGATE_NODE* component);
  void process_bypass_dff_name(CDB_SGATE_NODE* component);
  void update_pass_through_logic_report(CDB_SGATE_NODE* component);
  const NODE_VEC& get_pass_through_logic_dffs() const { return m_pass_through_logic_dff_vec; }

 protected:
  CDB_SGATE_COMPONENT* create_component(int type);
  void connect(CDB_SGATE_COMPONENT* component, CDB_SGATE_ITERM* source, const char* port, int ignore);
  void connect_bus(CDB_SGATE_COMPONENT* component, const ITERM_VEC& sources, const char* port);
  void set_int(CDB_SGATE_COMPONENT* component, const char* name, long long value) const;
  void set_text(CDB_SGATE_COMPONENT* component, const char* name, const std::string& value) const;
  void set_single_port_read_during_write_mode(CDB_SGATE_COMPONENT* component) const;
  void set_force_to_zero_parameters(CDB_SGATE_COMPONENT* component) const;

  CDB_SGATE_NODE* m_name_node;
  CDB_SGATE_NODE* m_instance_node = nullptr;
  int m_read_data_width = 0;
  int m_write_data_width = 0;
  int m_read_address_width = 0;
  int m_write_address_width = 0;
  int m_ram_read_depth = 0;
  int m_ram_write_depth = 0;
  int m_actual_read_depth = 0;
  int m_actual_write_depth = 0;
  int m_maximum_depth = 0;
  int m_read_data_width_b = 0;
  int m_write_data_width_b = 0;
  int m_read_address_width_b = 0;
  int m_write_address_width_b = 0;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_read_during_write_behavior = CDB_RAM_RDW_DONT_CARE;
  bool m_is_single_port = false;
  RTL_RAM_CHANGED_FUNCTIONALITY m_changed_functionality = RTL_RAM_CHANGED_NONE;
  bool m_is_rom = false;
  bool m_uses_large_block = false;
  bool m_is_dual_clock = false;
  bool m_needs_pass_through = false;
  bool m_pass_through_allowed = true;
  bool m_use_data_out_dffs_as_read_address_dffs = true;
  bool m_use_user_bypass_a = false;
  bool m_emulate_read_address_clear = false;
  bool m_emulate_data_out_clear = false;
  RAM_SECONDARY_SIGNALS m_data_out_a_dff_signals;
  RAM_SECONDARY_SIGNALS m_read_address_a_dff_signals;
  RAM_SECONDARY_SIGNALS m_write_address_a_dff_signals;
  RAM_SECONDARY_SIGNALS m_ram_write_signals;
  RAM_SECONDARY_SIGNALS m_data_in_a_dff_signals;
  RAM_SECONDARY_SIGNALS m_read_control_signals;
  RAM_SECONDARY_SIGNALS m_write_port_a_signals;
  std::string m_mif_filename;
  CDB_SGATE_ITERM* m_comp_write_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_read_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_read_enable_b_iterm = nullptr;
  ITERM_VEC m_comp_data_in_a_iterm_vec;
  ITERM_VEC m_comp_byteena_a_iterm_vec;
  ITERM_VEC m_comp_byteena_b_iterm_vec;
  ITERM_VEC m_comp_address_a_iterm_vec;
  ITERM_VEC m_comp_address_b_iterm_vec;
  RAM_SECONDARY_SIGNALS m_comp_signals0;
  RAM_SECONDARY_SIGNALS m_comp_signals1;
  CDB_SGATE_ITERM* m_comp_address_stall_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_address_stall_b_iterm = nullptr;
  OTERM_VEC m_data_out_a_oterm_vec;
  NODE_VEC m_packed_dff_vec;
  NODE_VEC m_pass_through_logic_dff_vec;
  ITERM_VEC m_read_address_a_dff_d_iterm_vec;
  ITERM_VEC m_write_address_a_dff_d_iterm_vec;
  bool m_is_true_dual_port = false;
  bool m_is_quad_port = false;
  bool m_is_single_hier_mode = false;
  std::list<MSG_POST*>* m_uninferred_msg_list = nullptr;  // the inferencer's; not owned
  CDB_SGATE_ITERM* m_write_enable_b_ram_iterm = nullptr;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw_mixed_ports_a = CDB_RAM_RDW_DONT_CARE;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw_mixed_ports_b = CDB_RAM_RDW_DONT_CARE;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw_port_b = CDB_RAM_RDW_DONT_CARE;
  RAM_SECONDARY_SIGNALS m_write_port_b_signals;
  RAM_SECONDARY_SIGNALS m_data_out_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_read_address_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_write_address_b_dff_signals;
  CDB_SGATE_ITERM* m_comp_write_enable_b_iterm = nullptr;
  OTERM_VEC m_data_out_b_oterm_vec;
  ITERM_VEC m_comp_data_in_b_iterm_vec;
  ITERM_VEC m_write_address_b_dff_d_iterm_vec;
  ITERM_VEC m_read_address_b_dff_d_iterm_vec;
  bool m_pass_through_report = false;
  std::vector<std::pair<int, CDB_SGATE_NODE*>> m_pass_through_registers;
  bool m_use_user_bypass_b = false;
  bool m_is_lutram = false;
  bool m_is_outport_a_unconnected = false;
  bool m_is_outport_b_unconnected = false;
  bool m_check_exclusive_rdw_a = false;
  bool m_check_exclusive_rdw_b = false;
  OPT_RAM_INFERENCE* m_inference;  // the owning inferencer; not owned
};

class OPT_SINGLE_PORT_RAM_CANDIDATE : public OPT_RAM_CANDIDATE {
 public:
  // Reads "opt_ram_single_port_sanity_checks" (default on) at each construction.
  OPT_SINGLE_PORT_RAM_CANDIDATE(CDB_SGATE_NODE* name_node, BASEX_ELABORATE_INFO* elab_info,
                                CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist,
                                RTL_FAMILY_INFO* family_info, CDB_SGATE_HIERARCHY* hierarchy,
                                OPT_RAM_INFERENCE* owner);
  ~OPT_SINGLE_PORT_RAM_CANDIDATE() override;

  // The representative of a packed pair counts both RAMs: bits summed, one block, and the
  // hierarchical name "( own , partner ) ".
  int get_n_bits() const override;
  std::string get_hier_name() const override;
  // A representative forwards the mark to its partner.
  void set_implement_in_block_ram(bool on, const char* reason) override;
  int get_n_blocks_used(int bits_per_block, int port_width) const override;
  using OPT_RAM_CANDIDATE::get_min_memory_utilization;
  // A representative adds its partner's utilisation when a block kind is in use; without one the
  // pair is one block holding both RAMs' bits and the partner is not asked.
  double get_min_memory_utilization(int bits_per_block, int port_width, int& n_blocks,
                                    int& n_regs) const override;
  double get_min_memory_utilization() const override;
  void set_assigned_to_large_ram() override;
  void set_assigned_to_lumtab() override;
  bool is_single_port() const override { return true; }
  void pack_with(OPT_RAM_BLOCK_CANDIDATE* other) override;
  bool is_represented() const override { return is_packed_with_other_sp() && !m_is_representative; }
  bool is_representative() const override { return m_is_representative; }
  bool is_packed_with_other_sp() const override { return m_partner != nullptr; }
  void pack_with_and_make_representative(OPT_RAM_BLOCK_CANDIDATE* other) override;
  // Forgets the partner; the partner is not told.
  void reset_packing() override;
  OPT_RAM_BLOCK_CANDIDATE* get_partner() const { return m_partner; }

 private:
  int own_bits() const;

  OPT_RAM_BLOCK_CANDIDATE* m_partner = nullptr;
  bool m_is_representative = false;
  bool m_do_sanity_checks;
};
