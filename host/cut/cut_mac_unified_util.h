// The host's DSP (MAC) block model and its register queries. A MAC atom (CDB_BASIC_MAC) has data
// input ports 408, 409, 3043, 410, 411, 3364, 3045, 3048, 3198, 3047 and data output ports 363, 364
// (bits by port index), clock inputs 7, clock enables 8 (indices 0 to 2), clears 6 (index 0: CLR0,
// 1: CLR1), scan-in 244 and scan-out 223.
//
// Register stages: stage 0 registers each data input port, stages 1 and 2 the internal products,
// stage 3 each output port. A stage's clock is 0 (not registered) or 1 to 3 (clock input index + 1).
// Where the model keeps them (enumerated cell data of the atom): stage 1 in 179 and stage 2 in 180
// (port 408 stands for both), the input register of port p in 10000 + p, the output register of
// port p in 20000 + p; the basic mode in 190 (4: 18x18 plus 36, 5: systolic), the clear type in 191
// (2: asynchronous, otherwise synchronous); the accumulator and load-constant pipeline clocks in
// 183, 169 (stage 1) and 184, 170 (stage 2); bool data 192 and 193 say the chainout adder and the
// chainout accumulator are in use. Unset data read as 0. Setters are untracked host writes.
#pragma once

#include <vector>

class CDB_ATOM_NODE;

class CUT_MAC_UNIFIED_UTIL {
 public:
  static constexpr int STAGE1_CLOCK = 179;
  static constexpr int STAGE2_CLOCK = 180;
  static constexpr int INPUT_REGISTER_BASE = 10000;
  static constexpr int OUTPUT_REGISTER_BASE = 20000;
  static constexpr int BASIC_MODE = 190;
  static constexpr int CLEAR_TYPE = 191;
  static constexpr int CHAINOUT_ADDER_USED = 192;
  static constexpr int CHAINOUT_ACCUM_USED = 193;

  static const std::vector<int>& input_ports();
  static const std::vector<int>& output_ports();

  // Clock of the stage of an input port: stage 0 the port's input register, 1 and 2 the pipeline.
  int get_input_port_clock(const CDB_ATOM_NODE* mac, int port, int stage) const;
  bool is_input_port_registered(const CDB_ATOM_NODE* mac, int port, int stage) const {
    return get_input_port_clock(mac, port, stage) != 0;
  }
  void set_input_port_clock(CDB_ATOM_NODE* mac, int port, int clock, int stage) const;
  int get_output_port_clock(const CDB_ATOM_NODE* mac, int port) const;
  bool is_output_port_registered(const CDB_ATOM_NODE* mac, int port) const {
    return get_output_port_clock(mac, port) != 0;
  }
  void set_output_port_clock(CDB_ATOM_NODE* mac, int port, int clock) const;
  int get_basic_mode(const CDB_ATOM_NODE* mac) const;
  int get_clear_type(const CDB_ATOM_NODE* mac) const;
  bool is_chainout_adder_used(const CDB_ATOM_NODE* mac) const;
  bool is_chainout_accum_used(const CDB_ATOM_NODE* mac) const;
};
