// Writes an atom netlist as BLIF: input pins as .inputs, output pins as .outputs, LUTs as .names
// (the on-set, one row a minterm over the connected data inputs in port order; unconnected data
// inputs read as 0), flip-flops as .latch (re, or fe for an inverted clock input) with their
// power-up value.
//
// Nets are named after their driver atom (a later atom of the same name gets "~<n>" appended); an
// output pin whose net has another name gets a buffer. Constant ties become the nets "$true" and
// "$false". An inverted LUT input is folded into the cover; an inverted flip-flop data input gets an
// inverter. Reading the result gives back the same atoms, connections and masks for netlists of
// pins, LUTs and flip-flops with data and clock only. Other atoms (RAM, DSP, LUT-RAM, black boxes,
// arithmetic outputs in use, flip-flop enables and clears) cannot be written: IO_FILE_ERROR.
#pragma once

#include <string>

#include "blif_error.h"
#include "cdb_atom_netlist.h"

class BLIF_WRITER {
 public:
  static std::string write_string(const CDB_ATOM_NETLIST& netlist);
  static void write_file(const CDB_ATOM_NETLIST& netlist, const std::string& path);
};
