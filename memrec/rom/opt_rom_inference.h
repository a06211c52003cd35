// The ROM inferencer: finds ROM slices in the gate netlist (constant-data multiplexers and data bits
// of never-written synchronous RAM gates), groups them into ROMs, passes each ROM through the family,
// legality, formal-verification and timing gates, and converts the survivors into lpm_rom
// components or ROM block candidates. Never-written RAM gates left over become multiplexers again.
//
// The host calls, in this order: infer_create_rom_inferencer; optionally
// set_vec_of_block_ram_candidates and set_timing_info; infer_rom once per netlist;
// get_rom_blocks_created and get_timing_info as needed; convert_uninferred_rom; delete.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "infer_run_record.h"
#include "opt_rom_potential_candidate.h"
#include "ssc_timing.h"

class BASEX_ELABORATE_INFO;
class CMP_FACADE;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class MSG_POST;
class OPT_RAM_BLOCK_CANDIDATE;
class RTL_FAMILY_INFO;

class OPT_ROM_AI {
 public:
  virtual ~OPT_ROM_AI() = default;
  virtual void infer_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                         CDB_SGATE_HIERARCHY* hierarchy, RTL_FAMILY_INFO* family_info,
                         std::list<MSG_POST*>* msg_list) = 0;
  virtual void convert_uninferred_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                      CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                      RTL_FAMILY_INFO* family_info) = 0;
  virtual void reset_number_rom_blocks_created(int value) = 0;
  virtual int get_rom_blocks_created() const = 0;
  virtual void set_vec_of_block_ram_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) = 0;
  virtual void set_timing_info(SSC_TIMING_MAP* timing_info, int value) = 0;
  virtual SSC_TIMING_MAP* get_timing_info(int* value) = 0;
};

class OPT_ROM_INFERENCE : public OPT_ROM_AI {
 public:
  OPT_ROM_INFERENCE() = default;
  // Frees the list nodes only (the slices belong to whoever took them) and a timing map this
  // inferencer made and never handed out.
  ~OPT_ROM_INFERENCE() override;
  OPT_ROM_INFERENCE(const OPT_ROM_INFERENCE&) = delete;
  OPT_ROM_INFERENCE& operator=(const OPT_ROM_INFERENCE&) = delete;

  void infer_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                 CDB_SGATE_HIERARCHY* hierarchy, RTL_FAMILY_INFO* family_info,
                 std::list<MSG_POST*>* msg_list) override;
  void convert_uninferred_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                              CDB_SGATE_HIERARCHY* hierarchy, RTL_FAMILY_INFO* family_info) override;
  void reset_number_rom_blocks_created(int value) override { m_rom_blocks_created = value; }
  int get_rom_blocks_created() const override { return m_rom_blocks_created; }
  void set_vec_of_block_ram_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* candidates) override {
    m_block_ram_candidates = candidates;
  }
  // Timing-map ownership: a map handed in stays the giver's. A map this inferencer's analysis made
  // is its own until get_timing_info hands it out; from then on the taker owns it, and this
  // inferencer only reads it (it never frees a map it handed out or was handed).
  void set_timing_info(SSC_TIMING_MAP* timing_info, int value) override;
  SSC_TIMING_MAP* get_timing_info(int* value) override;

  // The per-instance option on the node's instance name (the hierarchy's when it has none); false
  // when absent.
  bool get_bool_acf_value(const CDB_SGATE_NODE* node, int option) const;

  // Hierarchy of the current call (its instance name stands in for gates without one).
  void set_hierarchy(CDB_SGATE_HIERARCHY* hierarchy) { m_hierarchy = hierarchy; }
  std::list<OPT_ROM_POTENTIAL_CANDIDATE*>& get_potential_rom_slices() { return m_potential_rom_slices; }
  int get_mif_count() const { return m_mif_count; }
  void increment_mif_count() { ++m_mif_count; }
  int& rom_blocks_created() { return m_rom_blocks_created; }

  // Makes a slice of a constant-data multiplexer with its absorbable registers and appends it to
  // the list of potential slices.
  void find_rom_slice(CDB_SGATE_OPERATOR* mux);
  void find_address_registers(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const;
  void find_output_register(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const;
  // A register a ROM can absorb; with `first` its signals go to *signals, else they must have the
  // same sources and inversions as *signals.
  bool can_be_rom_dff(CDB_SGATE_NODE* node, RAM_SECONDARY_SIGNALS* signals, bool first) const;
  // Every input of `b` pairs with a different input of `a` of the same source.
  static bool address_vec_is_subset(const std::vector<CDB_SGATE_ITERM*>* a, const std::vector<CDB_SGATE_ITERM*>* b);
  bool can_slices_be_merged(const OPT_ROM_POTENTIAL_CANDIDATE* main, const OPT_ROM_POTENTIAL_CANDIDATE* other) const;
  // True when `a` comes before `b`: RAM slices first (by gate id, then bit), then multiplexer
  // slices, wider address first, then by the id of the gate their output feeds.
  static bool rom_slice_sort_func(const OPT_ROM_POTENTIAL_CANDIDATE* a, const OPT_ROM_POTENTIAL_CANDIDATE* b);
  // The synchronous memory component's ROM mode: the output register moves to the address side.
  bool can_orvsyncram_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const;
  // The lpm_rom component: only registers without enable and clear are absorbed.
  bool can_lpm_rom_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const;

  // Never-written RAM gates: the acceptance test, one slice per data bit, the output-register and
  // read-address searches, and the rebuild of an unconverted gate as multiplexers.
  void process_synchronous_ram_sgate(CDB_SGATE_SYNCHRONOUS_RAM* ram);
  // A gate written, or without initial content, under the automatic ramstyle: the walk does nothing
  // with it (no block type to set, process_synchronous_ram_sgate returns at once), so it is passed
  // over before the candidates are searched for it.
  bool ram_gate_is_passed_over(CDB_SGATE_SYNCHRONOUS_RAM* ram) const;
  void get_rom_data_from_ram_sgate(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool user_rom);
  bool check_ram_outputs_for_registers(const CDB_SGATE_SYNCHRONOUS_RAM* ram, RAM_SECONDARY_SIGNALS* signals) const;
  void get_read_address_data_from_ram(const CDB_SGATE_SYNCHRONOUS_RAM* ram, OPT_ROM_POTENTIAL_CANDIDATE* slice) const;
  // False (nothing built) when the gate is not a never-written ROM or its multiplexers would exceed
  // the size bound.
  bool convert_rom_to_muxes(CDB_SGATE_SYNCHRONOUS_RAM* ram);

  // Converts a group (main slice first, with address registers) into the synchronous memory
  // component in ROM mode with this inferencer's context of the last infer_rom call; the block type
  // comes from the main slice. False (netlist untouched) when its MIF file cannot be written. The
  // ROM-blocks count is left alone; the group stays the caller's.
  bool create_orvsyncram_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group);

 private:
  bool get_instance_option(const CDB_SGATE_NODE* node, int option, bool absent_value) const;
  void create_rom_blocks();
  // The timing gate of one group; runs the analysis at the first group that reaches it.
  bool passes_timing_gate(OPT_ROM_SLICE_VEC* group, bool* timing_usable, bool* first_check, int* input_threshold,
                          int* output_threshold);
  void create_rom_candidate(OPT_ROM_SLICE_VEC* group);
  // The MIF file name of a group's component: a RAM gate's own file, else a file written for the
  // multiplexers (the MIF count grows either way it is tried); false when it cannot be written.
  bool settle_mif_file(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group);
  // The lpm_rom component of a group; false (netlist untouched) when its MIF file cannot be written.
  bool create_lpm_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group);

  int m_mif_count = 0;
  int m_netlist_id = 0;
  CDB_SGATE_NETLIST* m_netlist = nullptr;
  BASEX_ELABORATE_INFO* m_elaborate_info = nullptr;
  CMP_FACADE* m_facade = nullptr;
  CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
  RTL_FAMILY_INFO* m_family_info = nullptr;
  std::list<MSG_POST*>* m_msg_list = nullptr;
  int m_rom_blocks_created = 0;
  std::list<OPT_ROM_POTENTIAL_CANDIDATE*> m_potential_rom_slices;
  std::string m_mif_file_name;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*>* m_block_ram_candidates = nullptr;
  SSC_TIMING_MAP* m_timing_info = nullptr;
  int m_timing_info_value = 0;
  // The map was made by this inferencer's analysis and not handed out yet.
  bool m_owns_timing_info = false;
  // Instances warned about in this inferencer's run.
  INFER_RUN_RECORD m_run;
};

// Exported factory: a new ROM inferencer with every field zero; the caller owns and deletes it.
OPT_ROM_AI* infer_create_rom_inferencer();
