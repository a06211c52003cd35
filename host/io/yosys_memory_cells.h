// Memory component cells that a design instantiates itself (orvsyncram, orvdpram, orvshift_taps)
// come in as user memory atoms: an orvsyncram as a memory-block atom with its logical geometry per
// port, an orvdpram as a LUT-RAM atom, an orvshift_taps as a generic memory atom. Each atom keeps
// the cell it was (kind, parameters, port bit of every terminal) so that it is written back as the
// same cell.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdb_sgate_wysiwyg.h"

// One bit of a cell port: the atom's terminal for it (an input or an output) and the bit as the
// cell's connection lists it.
struct YOSYS_MEMORY_CELL_PIN {
  CDB_SGATE_ITERM* input = nullptr;
  CDB_SGATE_OTERM* output = nullptr;
  const nlohmann::json* bit = nullptr;
};

bool yosys_is_memory_cell(const std::string& type);

// The atom of a memory component cell of `type`, with a terminal per connected bit in `pins`; null
// with `error` set when the cell's parameters or ports cannot be read.
CDB_SGATE_WYSIWYG* yosys_memory_cell_atom(const nlohmann::json& cell, const std::string& type, HDB_INSTANCE_NAME* name,
                                          const std::string& text, std::vector<YOSYS_MEMORY_CELL_PIN>* pins,
                                          std::string* error);
