// Design input for memrec-host: a Yosys JSON netlist is read as it is; a Verilog file (.v, .sv) is
// first turned into one by running yosys as a child process ("hierarchy -check -top NAME" or
// "-auto-top", then YOSYS_PREPARE_SCRIPT), with its arguments passed as a list, never through a
// shell. The JSON and yosys's log go to a temporary folder removed afterwards; a yosys that runs
// longer than the setting YOSYS_TIME_LIMIT_SETTING (seconds, 0: no limit) is killed.
#pragma once

#include <string>

#include "yosys_json_reader.h"

namespace host_program {

// What yosys does after "hierarchy" to prepare the netlist for memory inference: the full
// optimisation merges the address and enable logic of the ports, so that a read port sharing a
// write port's address is seen as one port (true dual-port and single-port RAMs).
inline constexpr const char* YOSYS_PREPARE_SCRIPT = "proc; flatten; opt -full; memory -nomap; opt_clean";
// The same with ROMs left as logic: "proc" without its ROM step keeps a case statement of constants
// a multiplexer, and "pmux2shiftx" turns it into one indexed by the address (constant data), the
// form ROM inference from multiplexers and its timing gate work on.
inline constexpr const char* YOSYS_PREPARE_SCRIPT_ROMS_AS_MULTIPLEXERS =
    "proc -norom; flatten; opt -full; pmux2shiftx; opt -full; memory -nomap; opt_clean";
inline constexpr const char* YOSYS_TIME_LIMIT_SETTING = "memrec_host_yosys_time_limit";

// True for the file names read as Verilog (.v, .sv).
bool is_verilog_file(const std::string& path);

// The yosys arguments that turn `verilog` into the JSON netlist `json_path` (program name first),
// preparing it with `prepare`. False with `error` set when `top` is not a plain module name.
bool yosys_arguments(const std::string& verilog, const std::string& top, const std::string& json_path,
                     std::vector<std::string>* args, std::string* error,
                     const char* prepare = YOSYS_PREPARE_SCRIPT);

// Reads `path` (JSON, or Verilog through yosys, prepared with `prepare`); `options.top` selects the
// module (and is the hierarchy top for Verilog). False with `error` naming the file on failure.
bool read_design(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                 std::string* error, const char* prepare = YOSYS_PREPARE_SCRIPT);

}  // namespace host_program
