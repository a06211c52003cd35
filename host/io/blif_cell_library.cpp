#include "blif_cell_library.h"

namespace {

bool bit(unsigned in, int i) { return ((in >> i) & 1u) != 0; }

const BLIF_LIBRARY_CELL kCells[] = {
    {BLIF_LIBRARY_CELL::LOGIC, "$_BUF_", {"A"}, "Y", [](unsigned in) { return bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NOT_", {"A"}, "Y", [](unsigned in) { return !bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AND_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) && bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NAND_", {"A", "B"}, "Y", [](unsigned in) { return !(bit(in, 0) && bit(in, 1)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) || bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NOR_", {"A", "B"}, "Y", [](unsigned in) { return !(bit(in, 0) || bit(in, 1)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_XOR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) != bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_XNOR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) == bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_ANDNOT_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) && !bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_ORNOT_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) || !bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_MUX_", {"A", "B", "S"}, "Y", [](unsigned in) { return bit(in, 2) ? bit(in, 1) : bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NMUX_", {"A", "B", "S"}, "Y", [](unsigned in) { return !(bit(in, 2) ? bit(in, 1) : bit(in, 0)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AOI3_", {"A", "B", "C"}, "Y", [](unsigned in) { return !((bit(in, 0) && bit(in, 1)) || bit(in, 2)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OAI3_", {"A", "B", "C"}, "Y", [](unsigned in) { return !((bit(in, 0) || bit(in, 1)) && bit(in, 2)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AOI4_", {"A", "B", "C", "D"}, "Y",
     [](unsigned in) { return !((bit(in, 0) && bit(in, 1)) || (bit(in, 2) && bit(in, 3))); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OAI4_", {"A", "B", "C", "D"}, "Y",
     [](unsigned in) { return !((bit(in, 0) || bit(in, 1)) && (bit(in, 2) || bit(in, 3))); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_MUX4_", {"A", "B", "C", "D", "S", "T"}, "Y",
     [](unsigned in) { return bit(in, (bit(in, 5) ? 2 : 0) + (bit(in, 4) ? 1 : 0)); }, false, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$_DFF_P_", {"D", "C"}, "Q", nullptr, false, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$_DFF_N_", {"D", "C"}, "Q", nullptr, true, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$dff", {"D", "CLK"}, "Q", nullptr, false, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$_FF_", {"D"}, "Q", nullptr, false, true},
};

}  // namespace

const BLIF_LIBRARY_CELL* blif_library_cell(const std::string& name) {
  for (const BLIF_LIBRARY_CELL& c : kCells)
    if (name == c.name) return &c;
  return nullptr;
}
