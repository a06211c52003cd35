// One ROM slice: one data bit of a read-only memory, either a multiplexer whose data inputs are all
// constants (its select inputs are the address) or one data output of a never-written synchronous
// RAM gate. The slice records the registers that can be absorbed on its address and output side;
// the group of slices of one ROM uses element 0 (the main slice) for its address width, registers
// and name.
#pragma once

#include <vector>

#include "infer_utility.h"

class CDB_SGATE_ITERM;
class CDB_SGATE_NODE;
class CDB_SGATE_OPERATOR;
class CDB_SGATE_OTERM;
class CDB_SGATE_SYNCHRONOUS_RAM;

class OPT_ROM_POTENTIAL_CANDIDATE {
 public:
  using ITERM_VEC = std::vector<CDB_SGATE_ITERM*>;

  // A multiplexer slice; its data port must have 2^(select width) inputs.
  explicit OPT_ROM_POTENTIAL_CANDIDATE(CDB_SGATE_OPERATOR* mux);
  // Data bit `bit_index` of a synchronous RAM gate.
  OPT_ROM_POTENTIAL_CANDIDATE(CDB_SGATE_SYNCHRONOUS_RAM* ram, unsigned bit_index);

  // The gate that names the ROM: the RAM gate when set, else the multiplexer.
  CDB_SGATE_NODE* get_name_node() const;
  // The RAM gate's block type; 0 for a multiplexer slice.
  int get_ram_block_type() const;
  CDB_SGATE_OTERM* get_output() const { return nullptr; }
  // Records the register fed by the first load of the slice's output and its signals.
  void set_dff_q_from_oterm_and_data_out_signals(const RAM_SECONDARY_SIGNALS& signals);

  CDB_SGATE_OPERATOR* get_mux() const { return m_mux; }
  bool has_mux() const { return m_mux != nullptr; }
  bool moved_output_registers() const { return m_moved_output_registers; }
  bool has_read_address_regs() const { return m_address_register_signals.m_clock != nullptr; }
  bool has_output_register() const { return m_output_register_signals.m_clock != nullptr; }
  int get_address_width() const { return m_address_width; }
  long get_depth() const { return 1L << m_address_width; }

  ITERM_VEC m_address_iterm_vec;
  ITERM_VEC m_registered_address_iterm_vec;
  ITERM_VEC* m_actual_address_iterm_vec = nullptr;
  std::vector<int> m_address_mapping_vec;
  int m_address_width = 0;
  CDB_SGATE_OPERATOR* m_mux = nullptr;
  CDB_SGATE_SYNCHRONOUS_RAM* m_ram = nullptr;
  bool m_moved_output_registers = false;
  unsigned m_bit_index = 0;
  bool m_user_rom = false;
  CDB_SGATE_OTERM* m_output_oterm = nullptr;
  CDB_SGATE_OTERM* m_output_register_q = nullptr;
  RAM_SECONDARY_SIGNALS m_address_register_signals;
  RAM_SECONDARY_SIGNALS m_output_register_signals;
};

using OPT_ROM_SLICE_VEC = std::vector<OPT_ROM_POTENTIAL_CANDIDATE*>;

// Deletes every slice of the vector, then the vector.
void opt_destroy_rom_slice_vec(OPT_ROM_SLICE_VEC* slices);
