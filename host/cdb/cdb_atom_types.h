// Values of the host's atom netlist shared by every atom, terminal and client: port types, basic
// types, physical implementations, traversal modes, terminal flag bits and atom flag bits.
#pragma once

#include <cstdint>

// Input port types of atom terminals. Plain enum so that any host value can be carried.
enum DB_INPUT_PORT_TYPE : int {
  DB_DATAIN = 0,        // generic data input: output pins, black-box inputs, boundary atoms
  DB_CIN = 2,           // carry input of an arithmetic LUT
  DB_CLR = 6,           // flip-flop asynchronous clear
  DB_CLOCK = 7,         // flip-flop clock
  DB_ENA = 8,           // flip-flop clock enable
  DB_DATAA = 12,        // LUT data input i is DB_DATAA + i
  DB_DATAB = 13,
  DB_DATAC = 14,
  DB_DATAD = 15,
  DB_DATAE = 16,
  DB_DATAF = 17,
  DB_DATAG = 18,        // extended-LUT data inputs
  DB_DATAH = 19,
  DB_FF_DATA = 20,      // flip-flop data
  DB_OE = 22,           // output enable of a pin
  DB_SCLR = 30,         // synchronous clear
  DB_SDATA = 32,        // synchronous data
  DB_SLOAD = 33,        // synchronous load
  DB_LUTRAM_CLK0 = 35,  // LUT-RAM clocks, clock enables, data in, write enable and the write and
  DB_LUTRAM_CLK1 = 36,  // read addresses (one terminal per address bit, by port index)
  DB_LUTRAM_ENA0 = 41,
  DB_LUTRAM_ENA1 = 42,
  DB_LUTRAM_DATA_IN = 83,
  DB_LUTRAM_WADDR = 109,
  DB_LUTRAM_RADDR = 110,
  DB_LUTRAM_WRITE_ENABLE = 173,
  DB_SHARE_IN = 273,    // shared-arithmetic input of an arithmetic LUT
  DB_MAX_INPUT_PORT_TYPE = 29241  // no input port
};

enum DB_OUTPUT_PORT_TYPE : int {
  DB_COUT = 0,          // carry output
  DB_DATAOUT = 1,       // generic data output: input pins, black-box outputs, boundary atoms
  DB_SUM_OUT = 8,       // arithmetic sum output
  DB_COMB_OUT = 9,      // LUT output
  DB_REGOUT = 10,       // flip-flop output
  DB_LUTRAM_OUT = 42,   // LUT-RAM output
  DB_SHARE_OUT = 252,   // shared-arithmetic output
  DB_MAX_OUTPUT_PORT_TYPE = 31559  // no output port
};

// Basic types of atoms. 5 and 375 are fixed by the host; the other codes are the host's type codes
// of those atom kinds (310 LUT, 59 flip-flop, 327 LUT-RAM), also used as timing-element codes.
enum CDB_ATOM_BASIC_TYPE : int {
  CDB_BASIC_NONE = 0,
  CDB_BASIC_INPUT_PIN = 1,
  CDB_BASIC_OUTPUT_PIN = 2,
  CDB_BASIC_MAC = 3,          // DSP block
  CDB_BASIC_RAM = 4,          // RAM block
  CDB_BASIC_BLACK_BOX = 5,    // holds a child netlist
  CDB_BASIC_FF = 59,
  CDB_BASIC_LCELL_COMB = 310,
  CDB_BASIC_LUTRAM = 327,
  CDB_BASIC_BOUNDARY = 375    // boundary atom of a child netlist
};

enum DEV_PHYS_IMPL_ENUM : int {
  DEV_PHYS_IMPL_NONE = 0,
  DEV_PHYS_IMPL_NEW_FF = 392,
  DEV_PHYS_IMPL_TARV_FF = 401  // routing-register flip-flop
};

// 0: one netlist level; 1: through hierarchy boundaries to leaf terminals.
enum class CDB_TRAVERSE : int { LOCAL = 0, HIERARCHICAL = 1 };

constexpr unsigned DEV_ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;

// Input-terminal flag byte: bit 6 connected, bit 5 inverted, bits 0-4 signed global-signal type.
constexpr unsigned char CDB_ITERM_FLAG_CONNECTED = 0x40;
constexpr unsigned char CDB_ITERM_FLAG_INVERTED = 0x20;
constexpr unsigned char CDB_ITERM_FLAG_GLOBAL_MASK = 0x1F;

// Atom flag bits (CDB_ATOM_NODE::test_bit).
enum CDB_ATOM_BITS : int {
  CDB_ATOM_BITS_PIN_OE_DEFAULT = 4,
  CDB_ATOM_BITS_SHARED_ARITH = 43,  // arithmetic LUT in shared-arithmetic mode
  CDB_ATOM_BITS_EXTENDED_LUT = 44,
  CDB_ATOM_BITS_PR_CREATED = 55
};

// LUT data input port type of input i (0-based).
constexpr DB_INPUT_PORT_TYPE cdb_lut_data_port(int i) { return static_cast<DB_INPUT_PORT_TYPE>(DB_DATAA + i); }
constexpr bool cdb_is_lut_data_port(int port) { return port >= DB_DATAA && port < DB_DATAA + 6; }

// Port names as the host prints them ("DATAA", "CLK", "COMBOUT" ...; unknown types as "IN<n>" / "OUT<n>").
const char* cdb_input_port_name(DB_INPUT_PORT_TYPE port);
const char* cdb_output_port_name(DB_OUTPUT_PORT_TYPE port);
// Debug name of a basic type ("LCELL_COMB", "FF", ...).
const char* cdb_basic_type_name(CDB_ATOM_BASIC_TYPE type);
