// A ROM awaiting conversion into the synchronous memory component in ROM mode: a group of slices
// (one per data bit, element 0 the main slice) with the context of the inferencer that made it. In
// immediate mode the inferencer converts it at once; in resource-aware mode the selection sizes,
// marks and converts it.
#pragma once

#include <string>

#include "infer_ram_block_candidate.h"
#include "opt_rom_potential_candidate.h"

class OPT_ROM_INFERENCE;

class OPT_ROM_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  // Takes over the group and its slices.
  OPT_ROM_CANDIDATE(OPT_ROM_SLICE_VEC* group, BASEX_ELABORATE_INFO* elab_info, CMP_FACADE* facade,
                    CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info, CDB_SGATE_HIERARCHY* hierarchy,
                    OPT_ROM_INFERENCE* rom_inference);
  ~OPT_ROM_CANDIDATE() override;

  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;

  int get_address_width() const override { return m_potential_candidate->get_address_width(); }
  int get_data_width() const override { return static_cast<int>(m_rom_slice_vec->size()); }
  int get_ram_depth() const override { return 1 << get_address_width(); }
  int get_actual_depth() const override { return 1 << get_address_width(); }
  const char* get_string_name() const override;
  // Converts when the registers it takes over are still in the netlist; else leaves all unchanged.
  void convert_to_component() override;
  int get_n_bits() const override { return get_data_width() * get_ram_depth(); }
  std::string get_hier_name() const override;
  int get_n_regs_in_netlist() const override { return 0; }
  // A ROM made from a RAM gate holds that gate, so a later walk does not take it again.
  bool has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const override;
  int get_n_blocks_used(int block_bits, int block_width) const override;
  double get_min_memory_utilization(int block_bits, int block_width, int& blocks, int& registers) const override;
  bool has_mif() const override { return true; }
  bool is_rom() const override { return true; }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* other) const override;

  bool are_all_registers_in_netlist() const;
  const std::string& get_mif_file_name() const { return m_mif_file_name; }
  OPT_ROM_POTENTIAL_CANDIDATE* get_main_slice() const { return m_potential_candidate; }

 private:
  // False (netlist untouched) when the MIF file cannot be written.
  bool do_conversion();
  bool create_mif_file();

  std::string m_mif_file_name;
  int m_netlist_id = 0;
  OPT_ROM_POTENTIAL_CANDIDATE* m_potential_candidate = nullptr;
  OPT_ROM_SLICE_VEC* m_rom_slice_vec = nullptr;
  OPT_ROM_INFERENCE* m_rom_inference = nullptr;
};
