// The RAM inferencer: the object through which the host's synthesis step drives RAM inference. It
// holds the context of the current call, walks the gate netlist, hands every multiplexer and every
// synchronous RAM gate to recognition, collects one info message per RAM that stays uninferred and
// counts what was converted.
//
// The host calls, in this order: set_vec_of_block_ram_candidates (resource-aware mode) and
// set_is_single_hier_mode when wanted; find_sync_ram; infer_ram_blocks; (the ROM and shift-register
// inferencers append to the same candidate vector; the selection decides; opt_convert_candidates
// converts); convert_ram_nodes; opt_report_uninferred_rams on get_uninferred_ram_msg_list().
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "infer_run_record.h"
#include "infer_utility.h"

class BASEX_ELABORATE_INFO;
class CMP_FACADE;
class CDB_SGATE_OPERATOR;
class CDB_SGATE_WYSIWYG_LUTRAM;
class KTL_BOOL_VECTOR;
class OPT_RAM_BLOCK_CANDIDATE;
class OPT_RAM_CANDIDATE;
class OPT_RAM_POTENTIAL_CANDIDATE;
class RTL_FAMILY_INFO;

class OPT_RAM_AI {
 public:
  virtual ~OPT_RAM_AI() = default;
  virtual void infer_ram_blocks(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* messages,
                                bool mux_only) = 0;
  virtual bool convert_ram_nodes(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                 CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                 RTL_FAMILY_INFO* family_info, bool ignore_device_limit) = 0;
  virtual void find_sync_ram(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                             CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                             RTL_FAMILY_INFO* family_info) = 0;
  virtual void reset_numbers_of_ram_blocks_created(int vrfx_created, int rtl_created) = 0;
  virtual int get_rtl_ram_blocks_created() = 0;
  virtual int get_vrfx_ram_blocks_created() = 0;
  virtual int get_vrfx_ram_blocks_converted() = 0;
  virtual void set_is_single_hier_mode(bool on) = 0;
  virtual void set_vec_of_block_ram_candidates(
      std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) = 0;
  // The info messages of the RAMs left uninferred by the last infer_ram_blocks; the inferencer owns
  // them until opt_report_uninferred_rams hands them to the summary.
  virtual std::list<MSG_POST*>* get_uninferred_ram_msg_list() = 0;
};

class OPT_RAM_INFERENCE : public OPT_RAM_AI {
 public:
  OPT_RAM_INFERENCE();
  // Deletes the uninferred-RAM messages that were never reported; nothing of the netlist or the
  // candidate vector.
  ~OPT_RAM_INFERENCE() override;
  OPT_RAM_INFERENCE(const OPT_RAM_INFERENCE&) = delete;
  OPT_RAM_INFERENCE& operator=(const OPT_RAM_INFERENCE&) = delete;

  void infer_ram_blocks(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                        CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                        RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* messages,
                        bool mux_only) override;
  bool convert_ram_nodes(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                         CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                         RTL_FAMILY_INFO* family_info, bool ignore_device_limit) override;
  void find_sync_ram(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                     CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                     RTL_FAMILY_INFO* family_info) override;
  void reset_numbers_of_ram_blocks_created(int vrfx_created, int rtl_created) override;
  int get_rtl_ram_blocks_created() override { return m_rtl_ram_blocks_created; }
  int get_vrfx_ram_blocks_created() override { return m_vrfx_ram_blocks_created; }
  int get_vrfx_ram_blocks_converted() override { return m_vrfx_ram_blocks_converted; }
  void set_is_single_hier_mode(bool on) override { m_is_single_hier_mode = on; }
  void set_vec_of_block_ram_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) override {
    m_vec_of_block_ram_candidates = candidates;
  }
  std::list<MSG_POST*>* get_uninferred_ram_msg_list() override {
    return &m_uninferred_ram_msg_list;
  }

  void set_context_variables(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                             CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                             RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* messages);
  // The context, the uninferred-RAM list emptied, the multiplexers forgotten, and the exported
  // assignments read (ramstyles by target, the project-wide auto RAM and ROM replacement switches).
  void init_ram_inference(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                          CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                          RTL_FAMILY_INFO* family_info, std::list<MSG_POST*>* messages);
  // The ramstyle assigned to a register (or to the register a multiplexer feeds or is fed by) in
  // single-hierarchy mode; automatic otherwise.
  ACF_ENUM_VALUE_ENUM get_single_hier_ramstyle(CDB_SGATE_NODE* node);
  static bool is_mux(CDB_SGATE_NODE* node);
  // Debug line of one read-during-write behaviour, e.g. "read a during write b behavior = old
  // data".
  void dump_read_during_write_behavior(char read_port, char write_port, int mode) const;
  // The record's modes: A during A and, for a true dual-port record not split, B during B, A during
  // B and B during A.
  void dump_read_during_write_behavior(const OPT_RAM_POTENTIAL_CANDIDATE& record, bool split) const;

  // Recognition entry points: hand one multiplexer or one synchronous RAM gate to recognition.
  void try_to_infer_from_mux(CDB_SGATE_OPERATOR* mux);
  void try_to_infer_from_sgate_ram(CDB_SGATE_SYNCHRONOUS_RAM* ram);
  // Recognition from multiplexers: the RAM of the record's multiplexer (true when a candidate was
  // created), one data bit from one multiplexer, the further data bits on the same read address,
  // and the register of one word of one bit.
  bool find_ram_block(OPT_RAM_POTENTIAL_CANDIDATE& record);
  bool find_ram_slice_from_mux(OPT_RAM_POTENTIAL_CANDIDATE& record, CDB_SGATE_OPERATOR* mux, int data_index);
  void find_more_ram_outputs(OPT_RAM_POTENTIAL_CANDIDATE& record, CDB_SGATE_OPERATOR* mux);
  bool check_ram_bit(OPT_RAM_POTENTIAL_CANDIDATE& record, CDB_SGATE_NODE* node, int word, int data_index);
  // Preparation of RAM gates and LUT-RAM atoms before recognition; true when the netlist changed.
  bool convert_asynchronous_ram_sgate_to_synchronous(CDB_SGATE_ASYNCHRONOUS_RAM* ram);
  bool retime_lumtab_write_logic_if_necessary(CDB_SGATE_WYSIWYG_LUTRAM* lutram);

  // Legality and implementation choice of a synchronous RAM gate's record (the reason of a refusal
  // stays in the record): true when a candidate was created.
  bool convert_synchronous_ram_sgate_to_component(OPT_RAM_POTENTIAL_CANDIDATE& record, bool split,
                                                  DB_OUTPUT_PORT_TYPE read_port);
  bool check_and_try_conversion_for_non_tdp_ram(OPT_RAM_POTENTIAL_CANDIDATE& record);
  // A candidate from a legal record: appended to the candidate vector, or converted at once (always
  // for a LUT-RAM candidate).
  void create_ram_candidate(OPT_RAM_POTENTIAL_CANDIDATE& record, CDB_SGATE_NODE* name_node,
                            bool create_true_dual_port_candidate, bool is_orvdpram);
  // The info message of reason `reason` for the gate, kept in the uninferred-RAM list (reasons 0 and
  // 8 only print a debug line).
  void issue_uninferred_ram_message(CDB_SGATE_SYNCHRONOUS_RAM* ram, int reason);
  bool is_inference_enabled(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool is_size_ok(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool is_ramstyle_logic(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool has_to_use_korban(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  // Write enable tied to ground without initial content (reason 5) or a write clear (reason 6).
  bool write_enable_dff_okay(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool has_valid_family_mif_combination(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;

  // Hardware checks; on success the record is ready for create_ram_candidate.
  bool can_orvsyncram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& record);
  bool can_true_dual_port_orvsyncram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& record);
  bool can_lutram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& record);
  bool can_ports_be_matched(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool can_use_read_addr_dffs(const OPT_RAM_POTENTIAL_CANDIDATE& record, bool& refused_for_enable) const;
  bool is_dual_clock(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool is_bypass_logic_needed(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  // The write-side rules (reasons 5, 6 and 7), singly and in their order.
  bool is_write_logic_synchronous(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool does_write_logic_have_legal_sec_signals(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool does_write_logic_have_one_set_of_sec_signals(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool check_write_side_rules(OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool can_aclear_be_emulated(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool is_byte_enable_legal(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool are_ram_widths_legal(const OPT_RAM_POTENTIAL_CANDIDATE& record) const;

  // Uninferred RAM gates rebuilt from logic (registers or latches, write decoders, read
  // multiplexers). The size limits and every consistency check come before any gate is made.
  bool convert_synchronous_ram_sgate_to_nodes(CDB_SGATE_SYNCHRONOUS_RAM* ram);
  bool convert_asynchronous_ram_sgate_to_nodes(CDB_SGATE_ASYNCHRONOUS_RAM* ram);
  static void get_iterms_from_async_ram_input_port(const CDB_SGATE_ASYNCHRONOUS_RAM* ram, DB_INPUT_PORT_TYPE type,
                                                   unsigned count, std::vector<CDB_SGATE_ITERM*>* out);
  // A decoder of the address and one AND with the write enable per word; the ANDs' outputs go
  // to `out` in word order.
  void create_write_decoder(CDB_SGATE_NODE* ram, const std::vector<CDB_SGATE_ITERM*>& address,
                            CDB_SGATE_ITERM* write_enable, std::vector<CDB_SGATE_OTERM*>* out, unsigned words);
  // One read multiplexer per read bit of the port, taking over the loads of the RAM's output (behind
  // a read register when the gate registers its read); their data inputs wait for the cells.
  void create_read_address_muxes(CDB_SGATE_NODE* ram, OPT_RAM_POTENTIAL_CANDIDATE& record, bool port_b);
  // Port A's write decoder, port B's when it writes, and the read multiplexers of each read port.
  void create_decoders_and_read_muxes(CDB_SGATE_NODE* ram, OPT_RAM_POTENTIAL_CANDIDATE& record,
                                      const std::vector<CDB_SGATE_ITERM*>& address_a, CDB_SGATE_ITERM* write_enable_a,
                                      const std::vector<CDB_SGATE_ITERM*>& address_b, CDB_SGATE_ITERM* write_enable_b);
  bool can_ram_bits_be_created(CDB_SGATE_NODE* ram, const OPT_RAM_POTENTIAL_CANDIDATE& record) const;
  bool create_ram_bits(CDB_SGATE_NODE* ram, bool use_registers, const KTL_BOOL_VECTOR* content,
                       OPT_RAM_POTENTIAL_CANDIDATE& record);
  void read_ram_content_for_logic(CDB_SGATE_SYNCHRONOUS_RAM* ram, OPT_RAM_POTENTIAL_CANDIDATE& record,
                                  KTL_BOOL_VECTOR* content);
  // Bits of a RAM gate: read data width times 2 to the power of the read address width.
  static uint64_t get_number_of_bits(const CDB_SGATE_NODE* node);
  // Option 575 on the hierarchy's instance (absent or negative: 20000000).
  int64_t get_acf_limit_on_registers() const;
  // 1.5 times the device's registers (20000000 without a usable device).
  int64_t get_limit_on_registers_based_on_device() const;
  // False after error 276003 when `bits` pass a limit; warning 276002 above 65535 bits.
  bool issue_error_or_warning_based_on_reg_limits(uint64_t bits, bool ignore_device_limit) const;
  void issue_large_uninferenced_ram_warning() const;
  void issue_large_uninferenced_ram_error() const;
  void issue_unsynthesizable_ram_error(CDB_SGATE_ASYNCHRONOUS_RAM* ram);
  void issue_unsynthesizable_true_dual_port_ram_error(CDB_SGATE_NODE* ram);
  // The RAM's name in the uninferred and unsynthesizable messages.
  std::string uninferred_ram_name(const CDB_SGATE_NODE* ram) const;

  bool is_verbose() const { return m_verbose; }
  bool is_single_hier_mode() const { return m_is_single_hier_mode; }
  CDB_SGATE_NETLIST* get_netlist() const { return m_netlist; }
  BASEX_ELABORATE_INFO* get_elab_info() const { return m_elab_info; }
  CMP_FACADE* get_facade() const { return m_facade; }
  CDB_SGATE_HIERARCHY* get_hierarchy() const { return m_hierarchy; }
  RTL_FAMILY_INFO* get_family_info() const { return m_family_info; }
  std::list<MSG_POST*>* get_messages() const { return m_messages; }
  std::vector<OPT_RAM_BLOCK_CANDIDATE*>* get_vec_of_block_ram_candidates() const {
    return m_vec_of_block_ram_candidates;
  }
  // -1 not assigned, 0 off, 1 on.
  int get_auto_ram_replacement() const { return m_auto_ram_replacement; }
  int get_auto_rom_replacement() const { return m_auto_rom_replacement; }
  const std::unordered_map<std::string, std::string>& get_ramstyles() const { return m_ramstyles; }
  std::set<CDB_SGATE_OPERATOR*>& get_muxes() { return m_muxes; }
  void increment_rtl_ram_blocks_created() { ++m_rtl_ram_blocks_created; }
  void increment_vrfx_ram_blocks_created() { ++m_vrfx_ram_blocks_created; }
  void increment_vrfx_ram_blocks_converted() { ++m_vrfx_ram_blocks_converted; }
  // Takes ownership of the message until it is reported.
  void add_uninferred_ram_msg(MSG_POST* msg);
  // The same for the message of a RAM gate left uninferred, remembering the gate it names.
  void add_uninferred_ram_msg(MSG_POST* msg, const CDB_SGATE_NODE* ram);

 private:
  void delete_uninferred_ram_msgs();
  // Drops the messages of listed RAM gates that are gone from the netlist or drive nothing any
  // more: another inference (a ROM from a never-written gate) took their loads, so they are not
  // uninferred RAMs.
  void drop_uninferred_ram_msgs_of_gates_taken_over();
  void read_exported_assignments();
  // The ramstyle assigned by an exported assignment to a register's name.
  ACF_ENUM_VALUE_ENUM get_register_ramstyle(CDB_SGATE_NODE* reg) const;

  bool m_verbose;
  bool m_is_single_hier_mode = false;
  // Tags posted in this inferencer's run.
  mutable INFER_RUN_RECORD m_run;
  CDB_SGATE_NETLIST* m_netlist = nullptr;
  BASEX_ELABORATE_INFO* m_elab_info = nullptr;
  CMP_FACADE* m_facade = nullptr;
  CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
  RTL_FAMILY_INFO* m_family_info = nullptr;
  std::list<MSG_POST*>* m_messages = nullptr;
  int32_t m_rtl_ram_blocks_created = 0;
  int32_t m_vrfx_ram_blocks_created = 0;
  int32_t m_vrfx_ram_blocks_converted = 0;
  int8_t m_auto_ram_replacement = -1;
  int8_t m_auto_rom_replacement = -1;
  // Owns its messages: they are deleted when the list is refilled or the inferencer goes, unless a
  // report handed them to its summary first.
  std::list<MSG_POST*> m_uninferred_ram_msg_list;
  // The netlist id of the RAM gate each listed message names (messages of candidates name none);
  // asked for by message only, emptied whenever the list lets go of its messages.
  std::map<const MSG_POST*, int> m_uninferred_ram_msg_gates;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*>* m_vec_of_block_ram_candidates = nullptr;
  // Whether a candidate of the vector already holds `ram`, as opt_ram_node_already_a_candidate
  // answers, without a search of the candidates this inferencer appended during the current
  // infer_ram_blocks: their RAM gates are kept by id. When the vector grew otherwise, the full search.
  bool ram_gate_already_a_candidate(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const;
  void note_candidate_appended(const OPT_RAM_CANDIDATE* c);
  size_t m_candidates_before = 0;    // entries of the vector when infer_ram_blocks began
  size_t m_candidates_appended = 0;  // entries appended since
  std::unordered_set<int> m_appended_ram_gates;
  // Multiplexers already taken into a recognised RAM (asked for membership only, never walked).
  std::set<CDB_SGATE_OPERATOR*> m_muxes;
  std::unordered_map<std::string, std::string> m_ramstyles;
  // What the walk of the current call handed to recognition.
  int m_muxes_handed = 0;
  int m_rams_handed = 0;
};

// Exported factory: a new RAM inferencer that the caller owns and deletes.
OPT_RAM_AI* infer_create_ram_inferencer();

// Exported factories of the ROM and shift-register inferencers (built with those inferencers).
class OPT_ROM_AI;
class OPT_SHIFT_REG_AI;
OPT_ROM_AI* infer_create_rom_inferencer();
OPT_SHIFT_REG_AI* infer_create_shift_reg_inferencer();

// Exported: posts the summary 276014 of the listed uninferred-RAM messages, with them as its
// sub-messages in list order. The summary takes the messages over and the list is emptied, so a
// second report posts nothing and frees nothing twice. An empty list posts nothing.
void opt_report_uninferred_rams(std::list<MSG_POST*>& messages);
