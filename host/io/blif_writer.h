// Writes an atom netlist as BLIF: input pins as .inputs, output pins as .outputs, LUTs as .names
// (the on-set, one row a minterm over the connected data inputs in port order; unconnected data
// inputs read as 0), flip-flops as .latch (re, or fe for an inverted clock input) with their
// power-up value (a bypassed flip-flop as a buffer from its data input), DSP (MAC) blocks as their
// gates and latches (blif_dsp_writer.h), black boxes as .subckt of a model written from their child netlist (boundary
// atoms as its ports; instances whose child netlists write the same text share one model, others
// get "<model>~<n>"). A child netlist of boundary atoms alone whose outputs nothing drives (as a
// .blackbox model reads) is written as a .blackbox model.
//
// Nets are named after their driver atom (a later atom of the same name gets "~<n>" appended); an
// output pin whose net has another name gets a buffer. Constant ties become the nets "$true" and
// "$false". An inverted LUT input is folded into the cover; an inverted flip-flop data input gets an
// inverter. Reading the result gives back the same atoms, connections and masks for netlists of
// pins, LUTs, flip-flops with data and clock only, and black boxes made from .subckt. Other atoms
// (RAM, DSP blocks that blif_dsp_unwritable refuses, LUT-RAM, boxes without a child netlist, top-level
// boundary atoms, flip-flop enables and clears) cannot be written: IO_FILE_ERROR. Carry-chain cells
// are written as plain logic (blif_arith_cell.h): reading them back gives plain LUTs.
#pragma once

#include <string>

#include "blif_reader.h"
#include "io_file_error.h"
#include "cdb_atom_netlist.h"

class BLIF_WRITER {
 public:
  // With options.active_low_lut_inputs the masks are read as counting their inputs active-low.
  static std::string write_string(const CDB_ATOM_NETLIST& netlist, const BLIF_OPTIONS& options = {});
  static void write_file(const CDB_ATOM_NETLIST& netlist, const std::string& path, const BLIF_OPTIONS& options = {});
};
