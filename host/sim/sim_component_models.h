// Behavioural models of the memory components synthesis creates (orvsyncram, orvdpram, lpm_rom,
// orvshift_taps), driven by their parameters, as blocks of the cycle evaluator.
//
// orvsyncram: port A's inputs are registered on clock0 (gated by clocken0); port B's on the clock
// ADDRESS_REG_B names (clock0 when clock1 is not connected). A read takes place at that edge into
// the port's output latch (kept while its read enable is 0); OUTDATA_REG_x "CLOCK0"/"CLOCK1" adds an
// output register on that clock. A read of a word written at the same edge gives, per bit written:
// the same port: READ_DURING_WRITE_MODE_PORT_x ("NEW_DATA_NO_NBE_READ" new data with X for bytes
// not enabled, "NEW_DATA_WITH_NBE_READ" new data, "OLD_DATA", "DONT_CARE" X); the other port:
// READ_DURING_WRITE_MODE_MIXED_PORTS ("OLD_DATA", "NEW_DATA", "DONT_CARE" X). OUTDATA_ACLR_x
// "CLEAR0"/"CLEAR1" clears the output register (or latch) while aclr0/aclr1 is 1. Content comes
// from INIT_FILE (read with NUMWORDS_A words of WIDTH_A bits), else 0, or X with
// power_up_uninitialized "TRUE"; outputs power up 0.
// orvdpram: writes at inclock (WRCONTROL_REG "INCLOCK") or while wren is 1 (unregistered); the read
// address is registered on inclock or outclock or not at all; the read itself is asynchronous and
// OUTDATA_REG "OUTCLOCK"/"INCLOCK" registers it.
// lpm_rom: address registered on inclock and data on outclock when "REGISTERED"; content from
// LPM_FILE, X without one.
// orvshift_taps: WIDTH shift registers of NUMBER_OF_TAPS x TAP_DISTANCE stages shifting on clock
// when clken is 1; taps bit i + k x WIDTH is stage (k+1) x TAP_DISTANCE of bit i; aclr clears.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim_circuit.h"

struct SIM_COMPONENT_SPEC {
  int type = 0;  // 2 or 7 orvsyncram, 3 orvdpram, 4 lpm_rom, 5 orvshift_taps
  std::string name;
  // Parameter values as text (integers in decimal), in the order they were set.
  std::vector<std::pair<std::string, std::string>> parameters;
  struct PIN {
    std::string port;
    int bit = 0;
    SIM_REF ref;
  };
  struct OUT {
    std::string port;
    int bit = 0;
    int net = -1;
  };
  std::vector<PIN> inputs;
  std::vector<OUT> outputs;
};

// The model of a component; null with *error for an unknown type, a geometry that does not add up
// or initial content that cannot be read.
std::unique_ptr<SIM_BLOCK> sim_make_component_model(const SIM_COMPONENT_SPEC& spec, std::string* error);
