// Translation of a (flat) atom netlist into a circuit of the cycle evaluator, and a clocked
// random comparison of two atom netlists: the tool that proves an edit of the placed netlist kept
// its logic. Input pins become primary inputs named by the pin's name (clock inputs: pins that
// drive a flip-flop clock directly), output pins primary outputs named by theirs; every atom output
// is a net.
//
// Atoms:
//   - a LUT (normal mode) is a 64-way multiplexer over its mask, selected by DATAA..DATAF counted as
//     the family counts them (cdb_lut_input_polarity); an open data input reads 0 (the stored mask
//     does not depend on inputs it does not use), a tied one its constant;
//   - a flip-flop: at a rising clock, ENA (open: 1) holds the value; else SCLR (open: 0) loads 0,
//     else SLOAD (open: 0) loads SDATA, else DATA; CLR (open: 0) clears while high; power-up 0, or
//     X (any value matches) with the power-up-don't-care attribute.
// Arithmetic and extended-mode LUTs, LUT-RAMs, DSPs, RAMs and hierarchy are refused with the atom
// named, so a comparison never silently ignores logic.
#pragma once

#include <memory>
#include <string>

#include "cdb_atom_netlist.h"
#include "sim_circuit.h"
#include "sim_compare.h"

// Null with *error naming the atom when an atom cannot be modelled.
std::unique_ptr<SIM_CIRCUIT> sim_translate_atom_netlist(const CDB_ATOM_NETLIST& netlist, std::string* error);

// Random-stimulus comparison of two atom netlists with the same pins (sim_compare_random); a
// netlist that cannot be translated gives ports_match false with the reason in error.
SIM_COMPARE_RESULT sim_compare_atom_netlists(const CDB_ATOM_NETLIST& first, const CDB_ATOM_NETLIST& second,
                                             int cycles, uint64_t seed, const SIM_STIMULUS_SHAPER& shaper = nullptr);
