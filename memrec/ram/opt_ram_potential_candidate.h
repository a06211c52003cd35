// The working record of one RAM while the RAM inferencer recognises it and decides how to implement
// it: its geometry, the terminals of its ports, the registers that can go into a memory block with
// their clock, clock enable and clear, its read-during-write behaviours and the decisions taken so
// far. It is built from a read multiplexer of a register array, a synchronous RAM gate or an
// asynchronous RAM gate. A plain value object (copied member by member); it points at terminals and
// gates of the netlist and owns none of them.
//
// Ports are A and B. A true dual-port record has two read/write ports; otherwise port A is the
// write port and its read fields describe the read port. The port-B fields matter only for an
// intact true dual-port record (true dual-port and not a split view of one read port).
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "infer_utility.h"

class CMP_FACADE;
class INFER_BYPASS_MUX;
class KTL_BOOL_VECTOR;
class RTL_FAMILY_INFO;

// Port letters of the port tests: 'b' is port B; the tests that take a letter treat any other as
// port A unless they say otherwise.
constexpr char PORT_A = 'a';
constexpr char PORT_B = 'b';

// 2 to the power of an address width; 0 for a width that does not fit 32 bits (the depth checks of
// the RAM-gate constructor then report it).
inline unsigned opt_ram_depth_of_width(unsigned address_width) {
  return address_width < 32 ? 1u << address_width : 0u;
}

// Exchanges two vectors of terminals (a copy aside, b into a, the copy into b).
template <class T>
void opt_ram_swap(T& a, T& b) {
  T copy = a;
  a = b;
  b = copy;
}

class OPT_RAM_POTENTIAL_CANDIDATE {
 public:
  using ITERM_VEC = std::vector<CDB_SGATE_ITERM*>;
  using OTERM_VEC = std::vector<CDB_SGATE_OTERM*>;
  using NODE_VEC = std::vector<CDB_SGATE_NODE*>;

  // A register-array RAM read by `mux`; the widths stay 0 for the multiplexer recognition to fill.
  OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_OPERATOR* mux, ACF_ENUM_VALUE_ENUM ramstyle);
  // The geometry of an asynchronous RAM gate (`port` is not used).
  OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_ASYNCHRONOUS_RAM* ram, bool split, DB_OUTPUT_PORT_TYPE port);
  // The geometry, read-during-write behaviours and write enables of a synchronous RAM gate; a split
  // record views the read port `port` (3 port A, 42 port B) of a true dual-port gate on its own.
  OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool split, DB_OUTPUT_PORT_TYPE port);
  OPT_RAM_POTENTIAL_CANDIDATE(const OPT_RAM_POTENTIAL_CANDIDATE&) = default;
  OPT_RAM_POTENTIAL_CANDIDATE& operator=(const OPT_RAM_POTENTIAL_CANDIDATE&) = default;
  ~OPT_RAM_POTENTIAL_CANDIDATE() = default;

  // Every field back to its default, except the source gates, the ramstyle, the split and
  // quad-port flags and the verbose flag; the true dual-port flag is cleared.
  void init_data();
  // The four port-B widths from the gate (setting "kis_infer_true_dual_port_rams", default on, read
  // at each call), or port A's when the gate is not true dual-port, the setting is off or all four
  // are 0.
  void set_port_b_attributes(CDB_SGATE_NODE* ram);
  void init_read_during_write_behavior(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool split, DB_OUTPUT_PORT_TYPE port);
  // The per-instance options 460, 459, 500, 501, 385, 467 and 386 set on the source gate's instance
  // name (else the hierarchy's); an absent option keeps the default.
  void check_for_ram_assignments(CDB_SGATE_HIERARCHY* hierarchy);

  // Readers of a synchronous RAM gate's terminals.
  void get_synchronous_ram_write_enable();
  void get_synchronous_ram_read_address();
  void get_write_logic();

  // The RAM's output of that type and index: an asynchronous gate's own output; for a synchronous
  // gate the recorded port-B (type 42) or port-A output, null when that port is idle or the index
  // is past the recorded outputs.
  CDB_SGATE_OTERM* get_ram_oterm_by_type(DB_OUTPUT_PORT_TYPE type, bool a_idle, bool b_idle, unsigned index) const;
  int get_ram_block_type() const;
  bool has_mif() const;
  bool has_nonzero_power_up(CMP_FACADE* facade) const;
  bool is_mixed_width() const;
  bool is_mixed_width_tdp() const;

  // Port and terminal tests.
  bool is_write_port_unconnected(char port) const;
  bool is_one_of_the_write_ports_unconnected() const;
  bool are_both_write_ports_unconnected() const;
  bool is_one_of_the_read_ports_unconnected() const;
  bool is_tdp_and_port_a_read_and_write_unconnected() const;
  bool is_tdp_and_port_b_read_and_a_write_unconnected() const;
  bool has_port_byte_enable(char port) const;
  bool has_byte_enable() const;
  bool check_for_same_source(const ITERM_VEC* a, const ITERM_VEC* b) const;
  bool are_data_inputs_registered() const;
  bool are_write_addresses_registered() const;
  bool do_din_and_we_dffs_have_the_same_signals() const;
  bool do_wr_addr_and_we_dffs_have_the_same_signals() const;
  bool does_write_logic_have_aclear() const;
  bool has_read_address_clock_enable() const;
  bool are_both_dout_and_rdaddr_registered() const;
  bool has_clken_on_dout_regs() const;
  bool has_aclear_on_dout_regs() const;
  bool has_to_use_aclear_emulation() const;
  bool has_same_read_write_clocks() const;
  bool has_one_reg_read_dout_and_two_write_ports() const;
  bool has_one_reg_read_dout_and_two_write_ports_meta() const;
  bool should_try_splitting() const;
  bool has_user_bypass() const { return m_has_user_bypass_a || m_has_user_bypass_b; }
  bool is_intact_true_dual_port() const { return m_is_true_dual_port && !m_is_split_tdp_port; }

  // Decides which read registers a synchronous RAM gate keeps: the read-address registers (inside
  // the gate or in front of it) and the output registers of each read port, after the write logic
  // has been read. A split record views read port `port` (3 or 42) on its own.
  void get_read_logic(bool split, DB_OUTPUT_PORT_TYPE port);

  // Secondary-signal checks of registers that may go into a memory block. A clock enable tied to 1
  // and a clear, preset or synchronous clear tied to 0 count as absent.
  bool check_ram_secondary_signals(CDB_SGATE_NODE* dff, RAM_SECONDARY_SIGNALS* group, bool first);
  bool check_ram_bit_dff_secondary_signals(CDB_SGATE_NODE* dff, bool first);
  bool check_write_enable_secondary_signals(CDB_SGATE_NODE* dff, RAM_SECONDARY_SIGNALS* group, bool exchange);
  bool find_common_dff_signals(CDB_SGATE_NODE* dff, RAM_SECONDARY_SIGNALS* group);

  // Register searches. A failed search empties its output vector and leaves the group unchanged.
  bool find_valid_dffs_on_iterms(const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group);
  bool find_valid_dffs_on_iterms_with_retime(const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group);
  bool find_valid_dffs_on_comb_inputs(CDB_SGATE_NODE* comb, RAM_SECONDARY_SIGNALS* group, bool* found);
  bool lumtab_input_fed_by_dff_comb_network(CDB_SGATE_NODE* node, RAM_SECONDARY_SIGNALS* group);
  bool find_valid_dffs_on_output_port(CDB_SGATE_SYNCHRONOUS_RAM* ram, DB_OUTPUT_PORT_TYPE type, unsigned width,
                                      OTERM_VEC* outputs, OTERM_VEC* dff_outputs, RAM_SECONDARY_SIGNALS* group,
                                      bool& unconnected);
  CDB_SGATE_OTERM* find_output_register(CDB_SGATE_OTERM* out, bool first);
  bool find_valid_write_enable_register();

  // Moving registers through combinational logic. The old logic stays for its other loads.
  static CDB_SGATE_NODE* retime_dff_through_comb(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* comb,
                                                 CDB_SGATE_NODE** first_dff);
  static void retime_dff_through_comb_if_necessary(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* in);
  static void retime_lumtab_input(CDB_SGATE_ITERM* in, CDB_SGATE_NODE* comb, RAM_SECONDARY_SIGNALS* group,
                                  CDB_SGATE_NETLIST* netlist);
  static void create_default_dff_secondary_iterms(CDB_SGATE_NODE* dff, const CDB_SGATE_ITERM* clock);

  // The choice between read-address registers and output registers.
  bool should_use_read_address_registers(RTL_FAMILY_INFO* family);
  bool can_use_read_enable(RTL_FAMILY_INFO* family) const;
  bool do_dout_dffs_have_legal_sec_signals(RTL_FAMILY_INFO* family) const;
  bool can_dout_selection_cause_dual_clock(RTL_FAMILY_INFO* family) const;
  void use_read_address_dffs();
  void use_data_out_dffs();
  void dont_use_read_addr_dffs();
  void dont_use_data_out_dffs();
  void set_address_stall();
  void dont_use_address_stall() { m_address_stall_iterm = nullptr; }
  void dont_use_user_bypass() { m_has_user_bypass_a = m_has_user_bypass_b = false; }

  // Read-during-write behaviours.
  void adjust_read_during_write_behavior();
  void adjust_rdw_rom_settings_based_on_we();
  bool has_no_rw_check() const;
  bool is_new_data_with_nbe_read_needed(char port, CDB_RAM_READ_DURING_WRITE_BEHAVIOR behavior,
                                        bool dout_dffs_are_read_dffs) const;
  bool is_new_data_with_nbe_read_needed() const;
  bool has_exclusive_same_port_read_write_cycles();
  bool read_addr_matches_a_write_addr(const ITERM_VEC* read_addr, const ITERM_VEC* read_addr_dff) const;
  bool read_addr_matches_b_write_addr(const ITERM_VEC* read_addr, const ITERM_VEC* read_addr_dff) const;

  // The design's own pass-through logic on the RAM outputs.
  CDB_SGATE_OTERM* find_output_register_on_bypass_mux(CDB_SGATE_NODE* mux, CDB_SGATE_ITERM* load,
                                                      RAM_SECONDARY_SIGNALS* group, unsigned bit,
                                                      DB_OUTPUT_PORT_TYPE port, CDB_SGATE_ITERM*& select);
  bool find_and_gate_pattern_bypass_logic(CDB_SGATE_NODE* out_mux, CDB_SGATE_NODE* we_mux) const;
  bool find_3_mux_pattern_bypass_logic(CDB_SGATE_NODE* out_mux, CDB_SGATE_ITERM* we, CDB_SGATE_ITERM* load,
                                       CDB_SGATE_ITERM* data, int bit, CDB_SGATE_ITERM*& select,
                                       CDB_SGATE_NODE*& reg) const;
  // The view's data 1 carries `data` and its data 0 is driven by `reg`; its select is the one of
  // bit 0 (taken into `select` for bit 0 when none is set yet).
  static bool check_mux_in_3_mux_pattern_bypass_logic(INFER_BYPASS_MUX* view, CDB_SGATE_ITERM* data,
                                                      CDB_SGATE_NODE* reg, int bit, CDB_SGATE_ITERM*& select);
  bool can_bypass_muxes_be_used() const;
  bool can_true_dual_port_bypass_muxes_be_used() const;
  bool is_user_bypass_logic_valid() const;

  // Port matching of a true dual-port record.
  void swap_a_and_b_outputs();
  void swap_a_and_b_wr_inputs();
  void swap_a_and_b();
  void check_for_unconnected_outputs_and_swap();
  bool make_rw_ports_match();
  bool can_orvsyncram_be_single_port(RTL_FAMILY_INFO* family) const;
  bool can_be_single_port_when_both_ra_do_reg(RTL_FAMILY_INFO* family) const;
  bool can_addresses_be_used_in_true_dual_port_mode(bool keep);
  bool can_addresses_be_used_in_quad_port_mode() const;
  // The component fields the RAM candidate is built from.
  void set_comp_signals();
  void copy_dff_terms();

  // Bit cells of a RAM rebuilt from logic; each created gate is added to `netlist`. `read` is the
  // read-multiplexer input of the bit's word, `enable` the word's write enable, `content` the
  // initial content (null without) that sets the register's power-up value.
  void create_ram_bit_dff(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data, const RAM_SECONDARY_SIGNALS& group,
                          CDB_SGATE_OTERM* enable, CDB_SGATE_ITERM* read, unsigned word, unsigned bit,
                          const KTL_BOOL_VECTOR* content);
  void create_ram_bit_latch(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data, CDB_SGATE_OTERM* enable,
                            CDB_SGATE_ITERM* read);
  // False when the read-during-write modes ask for a read the cell does not give (it is built).
  bool create_true_dual_port_ram_bit_dff(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data_a, CDB_SGATE_ITERM* data_b,
                                         const RAM_SECONDARY_SIGNALS& group, CDB_SGATE_OTERM* enable_a,
                                         CDB_SGATE_OTERM* enable_b, CDB_SGATE_ITERM* read_a, CDB_SGATE_ITERM* read_b,
                                         unsigned word, unsigned bit, const KTL_BOOL_VECTOR* content);
  void create_true_dual_port_ram_bit_latch(CDB_SGATE_NETLIST* netlist, CDB_SGATE_ITERM* data_a,
                                           CDB_SGATE_ITERM* data_b, CDB_SGATE_OTERM* enable_a,
                                           CDB_SGATE_OTERM* enable_b, CDB_SGATE_ITERM* read_a,
                                           CDB_SGATE_ITERM* read_b);
  // The word's write enable of bit `bit`: the decoder output, ANDed with the bit's byte enable when
  // the port has byte enables (a single byte enable covers the whole word).
  CDB_SGATE_OTERM* get_enable_oterm(CDB_SGATE_OTERM* decoder_out, unsigned bit, char port, CDB_SGATE_NETLIST* netlist);
  // The port's byte-enable register inputs, else its byte-enable terminals, else null.
  const ITERM_VEC* get_byte_enable_iterm_vec(char port) const;
  void set_bit_and_data_index_for_b(unsigned word, unsigned bit, unsigned& out_word, unsigned& out_bit) const;
  // Write logic of one register of a register array (word, bit): written through output `word` of
  // an address decoder whose address matches the read address's width, either by a hold
  // multiplexer (the write enable is the register's clock enable) or by a clock enable that ANDs
  // the decoder output with the write enable. `data` gets the input that carries the bit's data.
  bool find_write_address_decoder(CDB_SGATE_NODE* decoder, CDB_SGATE_OTERM* out, int word, int bit);
  bool find_ram_write_logic(CDB_SGATE_NODE* dff, int word, int bit, CDB_SGATE_ITERM** data);
  // How implementing the RAM changes its behaviour: dual clock (unless port A reads don't care),
  // else a large block that powers up unknown, else none when pass-through logic restores it;
  // otherwise what the checks set stays.
  void set_changed_functionality();
  // For a record of an asynchronous RAM gate whose registers were found: a synchronous RAM gate
  // (or, never written, a synchronous ROM gate) written on the registers' clock from their inputs;
  // its outputs take over the old gate's loads. The netlist owns the new gate.
  CDB_SGATE_SYNCHRONOUS_RAM* create_synchronous_ram_sgate(CDB_SGATE_NETLIST* netlist);
  CDB_SGATE_SYNCHRONOUS_RAM* create_synchronous_rom_sgate(CDB_SGATE_NETLIST* netlist);
  // The RAM gate the record was built from (null for a multiplexer record).
  CDB_SGATE_NODE* ram_gate() const;

  // Source of the record (one of the three, the others null).
  CDB_SGATE_SYNCHRONOUS_RAM* m_sync_ram = nullptr;
  CDB_SGATE_ASYNCHRONOUS_RAM* m_async_ram = nullptr;
  CDB_SGATE_OPERATOR* m_mux = nullptr;
  // Ramstyle given to the multiplexer constructor; 0 for a record made from a RAM gate.
  ACF_ENUM_VALUE_ENUM m_ramstyle = 0;

  // Per-instance options.
  bool m_ram_inference_allowed = true;   // 460
  bool m_rom_inference_allowed = true;   // 459
  bool m_ignore_ram_size_limit = false;  // 500
  bool m_ignore_rom_size_limit = false;  // 501
  bool m_option_385 = false;
  bool m_option_467 = false;
  bool m_mux_inference_allowed = true;  // 386

  // Geometry.
  unsigned m_read_address_width = 0;
  unsigned m_write_address_width = 0;
  unsigned m_read_address_width_b = 0;
  unsigned m_write_address_width_b = 0;
  unsigned m_read_data_width_b = 0;
  unsigned m_write_data_width_b = 0;
  unsigned m_ram_read_depth = 0;
  unsigned m_ram_write_depth = 0;
  unsigned m_actual_read_depth = 0;
  unsigned m_actual_write_depth = 0;
  unsigned m_read_data_width = 0;
  unsigned m_write_data_width = 0;
  unsigned m_maximum_depth = 0;
  unsigned m_byte_enable_width_a = 0;
  unsigned m_byte_enable_width_b = 0;

  // Read-during-write behaviours: A during A, B during B, A during a B write, B during an A write.
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_read_during_write_behavior = CDB_RAM_RDW_NEW_DATA;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_read_during_write_behavior_b = CDB_RAM_RDW_NEW_DATA;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw_read_a_write_b = CDB_RAM_RDW_NEW_DATA;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw_read_b_write_a = CDB_RAM_RDW_NEW_DATA;

  // Decisions and findings.
  bool m_is_true_dual_port = false;
  bool m_is_quad_port = false;
  bool m_use_data_out_dffs_as_read_address_dffs = false;
  bool m_has_user_bypass_a = false;
  bool m_has_user_bypass_b = false;
  bool m_needs_bypass_logic = false;
  RTL_RAM_CHANGED_FUNCTIONALITY m_changed_functionality = RTL_RAM_CHANGED_NONE;
  bool m_is_single_port = false;
  bool m_is_dual_clock = false;
  bool m_read_address_a_in_ram = false;
  bool m_read_address_b_in_ram = false;
  bool m_emulate_read_address_clear = false;
  bool m_emulate_data_out_clear = false;
  bool m_may_use_korban_block = false;
  bool m_has_mif_name = false;
  bool m_is_rom = false;
  int m_uninferred_reason = 0;
  bool m_is_split_tdp_port = false;
  bool m_found_incorrect_secondary_reg = false;
  CDB_SGATE_NODE* m_first_bit_dff = nullptr;

  // Write enables as found and as the memory will use them.
  CDB_SGATE_ITERM* m_orig_write_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_orig_write_enable_b_iterm = nullptr;
  CDB_SGATE_ITERM* m_write_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_write_enable_b_iterm = nullptr;

  // Port terminals: unregistered ones, and those whose registers go into the memory.
  ITERM_VEC m_data_in_a_iterm_vec, m_data_in_b_iterm_vec;
  ITERM_VEC m_data_in_a_dff_d_iterm_vec, m_data_in_b_dff_d_iterm_vec;
  ITERM_VEC m_byte_enable_a_iterm_vec, m_byte_enable_b_iterm_vec;
  ITERM_VEC m_byte_enable_a_dff_d_iterm_vec, m_byte_enable_b_dff_d_iterm_vec;
  ITERM_VEC m_write_address_a_iterm_vec, m_write_address_b_iterm_vec;
  ITERM_VEC m_write_address_a_dff_d_iterm_vec, m_write_address_b_dff_d_iterm_vec;
  ITERM_VEC m_read_address_a_iterm_vec, m_read_address_b_iterm_vec;
  ITERM_VEC m_read_address_a_dff_d_iterm_vec, m_read_address_b_dff_d_iterm_vec;
  OTERM_VEC m_data_out_a_oterm_vec, m_data_out_b_oterm_vec;
  // Output-register outputs; null for an output bit without load.
  OTERM_VEC m_data_out_a_dff_q_oterm_vec, m_data_out_b_dff_q_oterm_vec;
  OTERM_VEC m_write_decoder_a_oterm_vec, m_write_decoder_b_oterm_vec;
  NODE_VEC m_read_address_a_mux_vec, m_read_address_b_mux_vec;
  OTERM_VEC m_read_address_a_dff_q_oterm_vec, m_read_address_b_dff_q_oterm_vec;
  NODE_VEC m_packed_dff_vec;
  CDB_SGATE_ITERM* m_address_stall_iterm = nullptr;
  CDB_SGATE_ITERM* m_current_data_iterm = nullptr;
  std::string m_mif_filename;

  // Register groups (clock null when the port side has no registers).
  RAM_SECONDARY_SIGNALS m_write_enable_a_dff_signals, m_write_enable_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_data_in_a_dff_signals, m_data_in_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_byte_enable_a_dff_signals, m_byte_enable_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_write_address_a_dff_signals, m_write_address_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_read_address_a_dff_signals, m_read_address_b_dff_signals;
  RAM_SECONDARY_SIGNALS m_data_out_a_dff_signals, m_data_out_b_dff_signals;

  // Component fields (filled by set_comp_signals and the legality checks).
  RAM_SECONDARY_SIGNALS m_comp_write_a_signals, m_comp_write_b_signals;
  RAM_SECONDARY_SIGNALS m_comp_read_a_signals, m_comp_read_b_signals;
  RAM_SECONDARY_SIGNALS m_comp_signals0, m_comp_signals1;
  CDB_SGATE_ITERM* m_comp_write_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_write_enable_b_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_read_enable_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_read_enable_b_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_address_stall_a_iterm = nullptr;
  CDB_SGATE_ITERM* m_comp_address_stall_b_iterm = nullptr;
  ITERM_VEC m_comp_data_in_a_iterm_vec, m_comp_data_in_b_iterm_vec;
  ITERM_VEC m_comp_byte_enable_a_iterm_vec, m_comp_byte_enable_b_iterm_vec;
  ITERM_VEC m_comp_address_a_iterm_vec, m_comp_address_b_iterm_vec;
  OTERM_VEC m_comp_data_out_a_oterm_vec, m_comp_data_out_b_oterm_vec;

  bool m_is_port_a_unconnected = false;
  bool m_is_port_b_unconnected = false;
  // Which geometry the initial content was read in (RAM to logic only): port A's read geometry,
  // port B's, or the write geometry of a mixed-width RAM.
  bool m_mif_in_read_layout = false;
  bool m_mif_in_port_b_layout = false;
  bool m_mif_in_write_layout = false;
  bool m_data_out_a_dffs_valid = false;
  bool m_data_out_b_dffs_valid = false;
  // Setting "opt_ram_verbose" (default off), read by each constructor; gates the debug lines.
  bool m_verbose = false;
  bool m_use_read_enable = false;
  bool m_exclusive_rw_a = false;
  bool m_exclusive_rw_b = false;
  bool m_read_registers_chosen = false;

 private:
  // Builders of a synchronous gate from the asynchronous one: the gate with its copied attributes,
  // one read side (registered from the read-address registers found, or combinational), the loads.
  CDB_SGATE_SYNCHRONOUS_RAM* create_synchronous_gate_like_async(CDB_SGATE_NETLIST* netlist, bool with_port_b) const;
  void connect_synchronous_read_side(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool port_b, bool registered) const;
  void adopt_async_outputs(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool port_b) const;
  // Bit cells: the write clear is used when the gate clears its content; the content entry of a
  // (word, bit) cell; the power-up value from the content.
  bool cell_uses_write_clear() const;
  unsigned content_index(unsigned word, unsigned bit) const;
  void set_cell_power_up(CDB_SGATE_DFF* dff, unsigned word, unsigned bit, const KTL_BOOL_VECTOR* content) const;
  // The geometry shared by both RAM-gate constructors.
  void copy_gate_geometry(CDB_SGATE_RAM_BASE* ram, bool split);
  // A read address of the port matches a write address of the other (four pairings of the two
  // vector forms).
  bool read_matches_write(char read_port, char write_port) const;
  // Either read vector has the sources of either write vector at every index.
  bool any_pairing_has_same_sources(const ITERM_VEC* read, const ITERM_VEC* read_dff, const ITERM_VEC* write,
                                    const ITERM_VEC* write_dff) const;
  // Each registered write-address terminal of the port has the source of the registered
  // read-address terminal at its index (an empty write-address vector passes).
  bool port_reads_and_writes_one_address(char port) const;
  // The common register-search walk; `retime` accepts combinational logic in front of the inputs.
  bool find_valid_dffs(const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group, bool retime);
  // The port's write clock is that of its read-address registers, or a constant, or (before the
  // read registers are chosen) that of its output registers.
  bool write_clock_matches_read(char port) const;
  // Whether the port keeps the read-address registers it found (intact true dual-port records).
  bool tdp_keeps_read_address_dffs(char port) const;
  // Exchange the terminals, register groups and flags of the two read sides (write sides); the
  // geometry stays.
  void swap_read_sides();
  void swap_write_sides();
  // The byte-enable rule of the single-port tests.
  bool byte_enables_allow_single_port(RTL_FAMILY_INFO* family) const;
  bool tdp_port_addresses_usable(char port, bool keep, bool disallow_dout_clock_enable);
};
