// Reads a BLIF netlist (.model blocks of .inputs, .outputs, .names, .latch and .subckt, each ended
// by .end; the first model is the top) into a new atom netlist.
//
// - Lines: '#' starts a comment; a line ending in '\' continues on the next one.
// - .names: a LUT of up to 6 inputs (DATAA.. in the order listed) whose mask is computed from the
//   cover; '-' is a don't-care; rows with output 0 describe the off-set. A .names without inputs is a
//   constant (no rows or output-0 rows: 0; a row "1": 1): its loads are tied to the constant, no atom
//   is made for it. A wider cover becomes one LUT over the inputs its rows read when they are six
//   or fewer, else LUTs "<out>~<k>" for an AND per row and an OR of the rows (six inputs a LUT),
//   the last one named "<out>" and inverted for an off-set cover.
// - .latch in out [type control] [init]: a flip-flop with data "in", clock "control", power-up value
//   init (0, 1, 2 don't care, 3 unknown; 3 when absent). Type "re" is a rising-edge flip-flop, "fe"
//   one with an inverted clock input. A latch without type and control (or with control NIL), as
//   berkeley-abc writes them, takes the model's global clock: BLIF_OPTIONS::global_clock, else the
//   one control the model's other latches share, else the model's only input nothing reads (of
//   several, the only one with "clk" or "clock" in its name), else a new top-level input
//   "global_clock". Level-sensitive types (ah, al, as) are refused: the netlist has no latch atom.
// - .subckt / .gate of a cell no model defines: Yosys's gate cells ($_BUF_ $_NOT_ $_AND_ $_NAND_
//   $_OR_ $_NOR_ $_XOR_ $_XNOR_ $_ANDNOT_ $_ORNOT_ $_MUX_ $_NMUX_ $_AOI3_ $_OAI3_ $_AOI4_ $_OAI4_
//   $_MUX4_) become LUTs named after their output, its flip-flops ($dff with its ".param
//   CLK_POLARITY", $_FF_ on the global clock) latches. Its flip-flops with controls ($_DFF_P_,
//   $_DFF_PN0_, $_DFFE_PP_, $_SDFF_PP1_, $_SDFFE_PN0P_, $_SDFFCE_... in every polarity,
//   blif_cell_library.h) become flip-flops with the enable (DB_ENA), asynchronous clear (DB_CLR) and
//   synchronous clear (DB_SCLR) or set (DB_SLOAD, with DB_SDATA tied to 1) they name, active-high:
//   an active-low control reads an inverter LUT "<net>~n", and the enable of a flip-flop whose
//   synchronous reset overrides it reads a LUT "<enable>~ena_or_reset" (the flip-flop's enable gates
//   its synchronous controls). Asynchronous set, set-reset and level-sensitive cells are refused.
//   Undefined nets "$true", "$false" and "$undef" (yosys's "write_blif -impltf") are the constants
//   1, 0, 0.
// - .subckt adder a=.. b=.. cin=.. cout=.. sumout=.. (no model of that name in the file): a
//   carry-chain cell adding a, b and cin (open: 0) into its sum and carry outputs, named after its
//   sum net (else its carry net).
// - .conn from to: a buffer LUT. .cname, .attr, .param (but CLK_POLARITY of $dff), .clock, the
//   timing assertions (.area, .delay, .input_arrival ...) and an .exdc network (to its .end) are
//   skipped. A model holding .blackbox has
//   its ports and nothing inside.
// - .subckt dsp_mac formal=actual ... (no model of that name in the file): a DSP (MAC) atom with its
//   ports and register stages from the formals and the .param lines after it (blif_dsp_cell.h).
// - .subckt model formal=actual ...: a black box named "<model>_inst<k>" (k counts the .subckt
//   lines of the enclosing model from 0) whose child netlist holds a copy of the model: one paired
//   boundary atom per model input and output (named "<box>|<port>"), in the model's port order, and
//   the model's atoms named "<box>|<net>". Unbound formals stay open. A model may not instantiate
//   itself, directly or not, nor the top model; models nest at most 256 deep.
// - Atoms are made in this order: input pins (.inputs order), then LUTs, flip-flops and black boxes
//   in file order, then output pins (.outputs order). Each LUT and flip-flop is named after the net
//   it drives; pins after their port. An output pin observes the net of its name.
// - Errors (malformed lines, a net used but never driven, a name driven twice,
//   unknown models or ports, unsupported constructs such as .mlatch) throw IO_FILE_ERROR naming the file and line, and are
//   recorded as host errors. Nothing is handed over unless the whole file was read.
#pragma once

#include <memory>
#include <string>

#include "io_file_error.h"
#include "cdb_atom_netlist.h"

struct BLIF_OPTIONS {
  // Store LUT masks with the data inputs counted active-low (the masks of some device families,
  // CDB_LUTMASK::family_has_active_low_inputs); BLIF covers are active-high.
  bool active_low_lut_inputs = false;
  // The options that store masks as the current device family counts them (active-high without a
  // device), so that cdb_lut_input_polarity reads what was written.
  static BLIF_OPTIONS for_current_device();
  // The net that clocks latches given without a clock; empty: found as described above.
  std::string global_clock;
};

class BLIF_READER {
 public:
  static std::unique_ptr<CDB_ATOM_NETLIST> read_file(const std::string& path, const BLIF_OPTIONS& options = {});
  // file_name names the text in errors.
  static std::unique_ptr<CDB_ATOM_NETLIST> read_string(const std::string& text, const std::string& file_name,
                                                       const BLIF_OPTIONS& options = {});
};
