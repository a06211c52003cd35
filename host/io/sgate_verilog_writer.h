// Writes a synthesis gate netlist as one Verilog module, gate by gate, so that a simulator or an
// equivalence checker can compare it with the design it came from.
//   I/O pins become ports ("name[i]" pins are gathered into buses "name");
//   buffers, combinational gates, multiplexers and operators become continuous assignments;
//   registers and latches become always blocks with the behaviour their header describes, with the
//   power-up value as the initial value;
//   RAM gates become a memory array with its write and read processes (byte enables, mixed widths,
//   read-during-write new data by bypass), and their MIF content as initial values;
//   components and user atoms become instances of a module named after them, with parameters; a
//   memory component's module is its kind's name (the models in host/sim/models), and its inputs
//   left open are written at their idle value (enables 1, all else 0).
#pragma once

#include <string>

#include "cdb_sgate_netlist.h"

struct SGATE_VERILOG_WRITE_OPTIONS {
  std::string module_name;    // empty: the netlist's name
  std::string mif_dir = ".";  // where RAM gates' MIF files are found
};

// False with `error` set when the file cannot be written or a MIF file cannot be read.
bool sgate_verilog_write(const CDB_SGATE_NETLIST& netlist, const std::string& path,
                         const SGATE_VERILOG_WRITE_OPTIONS& options, std::string* error);
// The module text.
bool sgate_verilog_text(const CDB_SGATE_NETLIST& netlist, const SGATE_VERILOG_WRITE_OPTIONS& options,
                        std::string* text, std::string* error);
