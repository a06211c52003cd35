// Joins the memory port cells of a Yosys module ($memrd, $memwr, $meminit and their _v2 forms, as
// "proc" leaves them before "memory_collect") into one $mem_v2 cell per memory, so that the reader
// maps split and collected memories alike. Write ports keep their port-id (v1: priority) order,
// read ports their cell-name order; initial values apply in priority order.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct YOSYS_MEMORY_COLLECT_ERROR : std::runtime_error {
  YOSYS_MEMORY_COLLECT_ERROR(std::string cell_name, std::string cell_type, const std::string& what)
      : std::runtime_error(what), cell(std::move(cell_name)), type(std::move(cell_type)) {}
  std::string cell, type;
};

struct YOSYS_COLLECTED_MEMORY {
  std::string memid;   // as in the file ("\\mem")
  nlohmann::json cell;  // a $mem_v2 cell
};

// The collected memories in MEMID order; `consumed` receives the names of the port cells joined.
// Throws YOSYS_MEMORY_COLLECT_ERROR naming the port cell that does not fit its memory.
std::vector<YOSYS_COLLECTED_MEMORY> yosys_collect_memories(const nlohmann::json& module,
                                                           std::set<std::string>* consumed);
