// DSP blocks in BLIF: ".subckt dsp_mac <formal>=<net> ..." (no model of that name in the file)
// makes one MAC atom (CDB_BASIC_MAC) named "dsp_mac_inst<k>" like a black box, with the host's DSP
// ports and register stages (cut_mac_unified_util.h). Formals:
//   clk0 clk1 clk2   clock inputs (port 7, index 0 to 2)     ena0 ena1 ena2   clock enables (8)
//   clr0 clr1        clears (6, index 0 and 1)
//   in<P>_<i>        bit i of data input port P (408 409 3043 410 411 3364 3045 3048 3198 3047) or
//                    of the scan-in port 244
//   out<P>_<i>       bit i (0 to 71) of output port P (363 364, scan-out 223)
// Register stages and modes follow as ".param <name> <value>" lines (decimal values):
//   STAGE1_CLOCK, STAGE2_CLOCK, INPUT_CLOCK_<P>, OUTPUT_CLOCK_<P>: 0 (not registered) or 1 to 3
//   (clock input index + 1); ACCUM_CLOCK, LOAD_CONST_CLOCK, ACCUM_2ND_CLOCK, LOAD_CONST_2ND_CLOCK:
//   0 to 3; BASIC_MODE 0 to 15; CLEAR_TYPE 0 to 3; CHAINOUT_ADDER, CHAINOUT_ACCUM: 0 or 1.
#pragma once

#include <string>

constexpr const char* BLIF_DSP_MODEL = "dsp_mac";

struct BLIF_DSP_PORT {
  int port = -1;
  unsigned short index = 0;
  bool output = false;
};

// The port of a formal; false (with the reason) for a formal the cell does not have.
bool blif_dsp_formal(const std::string& formal, BLIF_DSP_PORT* out, std::string* error);

struct BLIF_DSP_PARAM {
  int id = -1;          // enumerated cell data number, or bool data number when is_bool
  int value = 0;
  bool is_bool = false;
};

// The cell data of one .param line; false (with the reason) for an unknown name or a bad value.
bool blif_dsp_param(const std::string& name, const std::string& value, BLIF_DSP_PARAM* out, std::string* error);
