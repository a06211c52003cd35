// Numbers of the synthesis gate netlist: gate kinds, input and output port types, combinational and
// operator kinds, read-during-write behaviours. Input and output port types are separate enumerations
// on purpose: both have a 42 (read clock enable of port A as an input, port-B data out as an output).
#pragma once

#include <cstdint>

// Gate kinds (get_sgate_type). The latch and the two generic user-atom kinds are numbered by this
// host; the others are fixed.
enum CDB_SGATE_TYPE : int {
  CDB_SGATE_BUFFER_ENUM = 0,
  CDB_SGATE_COMB_ENUM = 1,
  CDB_SGATE_DFF_ENUM = 2,
  CDB_SGATE_IO_ENUM = 3,
  CDB_SGATE_LATCH_ENUM = 5,
  CDB_SGATE_MUX_ENUM = 23,
  CDB_SGATE_COMPONENT_ENUM = 43,
  CDB_SGATE_OPERATOR_ENUM = 44,
  CDB_SGATE_ASYNCHRONOUS_RAM_ENUM = 45,
  CDB_SGATE_SYNCHRONOUS_RAM_ENUM = 46,
  CDB_SGATE_WYSIWYG_ENUM = 57,
  CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM = 58,
  CDB_SGATE_WYSIWYG_LUTRAM_ENUM = 59,
};

// Input port types. Register slots: 0 data (20), 1 clock (7), 2 asynchronous clear (6), 3 asynchronous
// preset (27), 4 clock enable (8), 5 synchronous-control gate (0), 6 synchronous clear (1),
// 7 synchronous set (30), 8 reserved (33). The meanings of 0, 1, 30 and 33 are this host's: a register
// with slot 5 at 1 applies its synchronous clear/set only when enabled; at 0 they override the
// enable; slot 8 must stay 0.
enum DB_INPUT_PORT_TYPE : int {
  DB_IN_SYNC_CTRL_GATE = 0,
  DB_IN_SCLR = 1,
  DB_IN_ACLR = 6,
  DB_IN_CLK = 7,
  DB_IN_ENA = 8,
  DB_IN_MUX_DATA0 = 12,
  DB_IN_MUX_DATA1 = 13,
  DB_IN_DATAIN = 20,  // also the inputs of buffers, combinational gates, operators and output pins
  DB_IN_LATCH_ENA = 21,
  DB_IN_APRESET = 27,
  DB_IN_SSET = 30,
  DB_IN_RESERVED_33 = 33,
  DB_IN_WE_A = 34,
  DB_IN_WCLK_A = 35,
  DB_IN_RCLK_A = 36,
  DB_IN_WADDR_A = 37,
  DB_IN_RADDR_A = 38,
  DB_IN_WCLR_A = 39,
  DB_IN_RCLR_A = 40,
  DB_IN_RCE_A = 42,
  DB_IN_MUX_SEL = 55,
  DB_IN_DATAIN_B = 95,
  DB_IN_WCLK_B = 96,
  DB_IN_RCLK_B = 97,
  DB_IN_WCLR_B = 98,
  DB_IN_RCLR_B = 99,
  DB_IN_RCE_B = 101,
  DB_IN_WE_B = 102,
  DB_IN_WADDR_B = 104,
  DB_IN_RADDR_B = 105,
  DB_IN_BYTEENA_A = 173,
  DB_IN_BYTEENA_B = 174,
};

// Output port types: 3 is every gate's output and port-A data out, 42 port-B data out.
enum DB_OUTPUT_PORT_TYPE : int {
  DB_OUT_DATAOUT = 3,
  DB_OUT_DATAOUT_B = 42,
  DB_OUT_NO_READ_PORT = 31559,
};

enum CDB_COMB_TYPE : int { CDB_COMB_AND = 0, CDB_COMB_OR = 1, CDB_COMB_XOR = 2 };

// Operator kinds: 9 multiplexer (output = data[select]), 11 address decoder (output w is 1 when the
// address equals w). Other kinds are accepted as data but have no behaviour in this host.
enum CDB_OPER_TYPE : int { CDB_OPER_MUX = 9, CDB_OPER_DECODER = 11 };

// Operator ports: 1 select/address, 2 data, 3 outputs.
enum CDB_OPER_PORT_TYPE : int { CDB_OPER_PORT_SELECT = 1, CDB_OPER_PORT_DATA = 2, CDB_OPER_PORT_OUTPUT = 3 };

enum CDB_RAM_READ_DURING_WRITE_BEHAVIOR : int {
  CDB_RAM_RDW_OLD_DATA = 0,
  CDB_RAM_RDW_NEW_DATA = 1,
  CDB_RAM_RDW_DELAYED_NEW_DATA = 2,
  CDB_RAM_RDW_DONT_CARE = 3,
};

enum RTL_RAM_CHANGED_FUNCTIONALITY : int {
  RTL_RAM_CHANGED_NONE = 0,
  RTL_RAM_CHANGED_DUAL_CLOCK = 1,
  RTL_RAM_CHANGED_LARGE_BLOCK = 2,
  RTL_RAM_CHANGED_GENERAL = 3,
};

// The text of a gate kind, for debug lines ("of type %s").
const char* cdb_sgate_type_name(int sgate_type);
