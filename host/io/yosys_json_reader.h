// Reads a design in Yosys's JSON netlist format (write_json) into a synthesis gate netlist.
//
// One module is read: the one marked top, else the only one (flatten hierarchies first). Cells are
// mapped as produced by "proc; opt; memory -nomap" (and after "memory_map"), bit by bit:
//   $not $pos $buf              inversions and aliases (no gate: the loads read the source inverted)
//   $and $or $xor $xnor         combinational gates per bit ($xnor: an XOR read inverted)
//   $reduce_* $logic_* $eq $ne  combinational gates; $eq/$ne against constants become ANDs of the
//                               bits read true or inverted; a set of $eq on one signal against
//                               every value of it becomes an op-11 address decoder
//   $mux $pmux                  two-input multiplexers ($pmux: a chain, lowest select bit first);
//                               $bmux, $shiftx op-9 multiplexers; $demux an op-11 decoder and ANDs
//   $dff $dffe $adff $adffe $sdff $sdffe $sdffce $dffsr $dffsre
//                               registers (nine inputs; clock, enable and reset polarity by
//                               inversion; reset values per bit on clear or preset); initial values
//                               from the "init" attribute of the output wires become power-up values
//   $dlatch                     latches
//   $mem_v2                     synchronous RAM gates: write ports 0 and 1 on ports A and B (per-bit
//                               write enables grouped into byte enables), read ports two to a gate
//                               (a gate per pair, each with all write ports); wide ports as mixed
//                               widths; transparency as read-during-write new data; a read register
//                               the gate cannot hold (reset value, initial value) as registers
//                               behind a combinational read; initial content as a MIF file
// Anything else is refused with the file and the cell. Nothing is kept from a file that fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cdb_sgate_netlist.h"

struct YOSYS_JSON_READ_OPTIONS {
  std::string mif_dir = ".";  // where initial-content files are written
  std::string top;            // module to read; empty: the top one
};

struct YOSYS_JSON_DESIGN {
  std::unique_ptr<CDB_SGATE_NETLIST> netlist;
  std::string top;
  std::vector<std::string> mif_files;  // paths written
};

// False with `error` set ("<file>:<line>: ..." for malformed JSON, "<file>: cell <name> (<type>): ..."
// for a cell) when the design cannot be read; `out` is then left empty.
bool yosys_json_read(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                     std::string* error);
// The same from text; `file_label` names the source in messages.
bool yosys_json_read_text(const std::string& text, const std::string& file_label,
                          const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out, std::string* error);
