// Reads a design in Yosys's JSON netlist format (write_json) into a synthesis gate netlist.
//
// One module is read: the one marked top, else the only one (flatten hierarchies first). Cells are
// mapped as produced by "proc; opt; memory -nomap" (also after "flatten", "memory_map" and
// "techmap"), bit by bit:
//   $not $pos $buf              inversions and aliases (no gate: the loads read the source inverted)
//   $and $or $xor $xnor         combinational gates per bit ($xnor: an XOR read inverted)
//   $reduce_* $logic_* $eq $ne  combinational gates; $eq/$ne against constants become ANDs of the
//   $eqx $nex                   bits read true or inverted; a set of $eq on one signal against
//                               every value of it becomes an op-11 address decoder
//   $add $sub $neg $mul         ripple-carry adders and array multipliers of AND, OR and XOR gates
//   $div $mod $divfloor $modfloor
//                               restoring dividers (signed: of the magnitudes, signs restored)
//   $lt $le $gt $ge             the carry of a subtraction (signed: sign bits flipped)
//   $shl $sshl $shr $sshr $shift
//                               barrel shifters of two-input multiplexers
//   $alu $lcu $fa               sum, XOR and carries of the same gates
//   $lut                        a multiplexer tree over its constants
//   $mux $pmux $bwmux           two-input multiplexers ($pmux: a chain, lowest select bit first);
//   $bmux, $shiftx              op-9 multiplexers ($shiftx with a signed or wider than 16-bit amount:
//                               a barrel shifter); $demux an op-11 decoder and ANDs
//   $tribuf, a $mux with z on one data input
//                               tri-state drivers: the buffers on one net become the OR of each
//                               enable AND its data (no buffer enabled: 0)
//   $dff $dffe $adff $adffe $sdff $sdffe $sdffce $dffsr $dffsre $aldff $aldffe
//                               registers (nine inputs; clock, enable and reset polarity by
//                               inversion; reset values per bit on clear or preset; an asynchronous
//                               load as clear and preset gated by the load data); initial values
//                               from the "init" attribute of the output wires become power-up values
//   $dlatch $adlatch $dlatchsr $sr
//                               latches (a set-reset latch: enable off, set on preset, clear on clear)
//   $_..._ gate-level cells     the same gates: $_AND_ .. $_ORNOT_, $_AOI3_ .. $_OAI4_, $_MUX_ ..
//                               $_MUX16_, $_NMUX_, $_TBUF_, and every $_DFF*, $_SDFF*, $_ALDFF*,
//                               $_DFFSR*, $_DLATCH*, $_SR_ kind
//   $mem_v2                     RAM gates: write ports 0 and 1 on ports A and B (per-bit
//                               write enables grouped into byte enables, the port of higher
//                               priority on B); with one write port a gate per read port, each
//                               with the write port; with two, read ports two to a gate (a gate
//                               per pair, each with both); more write ports as the register array
//                               below when it holds them; wide ports as mixed widths; transparency
//                               as read-during-write new data; a read register with a synchronous
//                               reset only in the gate, the reset a register of its own forcing
//                               the reset value behind it; a read register the gate cannot hold
//                               (asynchronous reset, initial value), and that of a memory never
//                               written (a ROM), as registers behind a combinational read; initial
//                               content as a MIF file; a gate whose read ports are all
//                               combinational is asynchronous (45) with registers on the write
//                               clock in front of its write inputs
// $memrd $memwr $meminit (and _v2) port cells are first joined into memories (write ports on one
// address and clock with disjoint enables into one port), as "memory_collect" would. Checks
// ($assert, $cover, $print ...) are skipped. x and z bits and undriven nets read as 0. A net with
// two drivers (other than tri-state ones) is an error naming both cells. $pow, $macc, $sop
// and the formal cells are refused; anything else unknown is refused with the file and the cell.
// Nothing is kept from a file that fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cdb_sgate_netlist.h"

struct YOSYS_JSON_READ_OPTIONS {
  std::string mif_dir = ".";  // where initial-content files are written
  std::string top;            // module to read; empty: the top one
  // A memory whose read ports all read combinationally becomes an asynchronous RAM gate (45)
  // written through registers on the write clock; off: a synchronous gate (46) with a
  // combinational read.
  bool async_read_gates = true;
  // A memory whose write ports share one clock and whose reads a register array can hold exactly
  // becomes that register array (a register per word and bit, an address decoder per write port,
  // op-9 read multiplexers), as synthesis without memory inference would leave it.
  bool memories_as_registers = false;
};

struct YOSYS_JSON_DESIGN {
  std::unique_ptr<CDB_SGATE_NETLIST> netlist;
  std::string top;
  size_t modules = 0;                  // modules in the file, the top among them
  std::vector<std::string> mif_files;  // paths written
};

// False with `error` set ("<file>:<line>: ..." for malformed JSON, "<file>: cell <name> (<type>): ..."
// for a cell) when the design cannot be read; `out` is then left empty.
bool yosys_json_read(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                     std::string* error);
// The same from text; `file_label` names the source in messages.
bool yosys_json_read_text(const std::string& text, const std::string& file_label,
                          const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out, std::string* error);
