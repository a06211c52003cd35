// Physical location types of the stand-in's device grid (16-bit host enumerators) and the kinds
// of grid cell. LAB cells carry one of the LAB types, chosen by what the cell borders; I/O cells a
// type per side of the ring; DSP and memory columns their own type.
#pragma once

#include <cstdint>

enum DEV_LOCATION_TYPE : uint16_t {
  DEV_LOC_NONE = 0,           // corner of the I/O ring, or outside the grid
  DEV_LOC_LAB = 7,            // plain LAB
  DEV_LOC_LAB_BY_DSP = 557,   // LAB beside a DSP column
  DEV_LOC_LAB_BY_MEM = 558,   // LAB beside a memory column
  DEV_LOC_LAB_SECTOR = 594,   // LAB on the first row of a clock sector
  DEV_LOC_LAB_BY_IO = 644,    // LAB beside the I/O ring
  DEV_LOC_LAB_LUTRAM = 645,   // LAB able to hold LUT-RAM
  DEV_LOC_IO_LEFT = 651,      // I/O cells of the left side
  DEV_LOC_IO_RIGHT = 654,     // I/O cells of the right side
  DEV_LOC_IO_TOP = 677,       // I/O cells of the top side (with input delay chains)
  DEV_LOC_DSP = 685,          // DSP block column
  DEV_LOC_MEM = 690,          // memory block column
  DEV_LOC_IO_BOTTOM = 754,    // I/O cells of the bottom side
};

enum class DEV_CELL_KIND : uint8_t { NONE, LAB, IO, DSP, MEM };

// Blocks a cell of each kind holds: a LAB its 60 BLE slots, an I/O cell 4 pads, a DSP or memory
// cell one block.
constexpr int DEV_LAB_SLOTS = 60;
constexpr int DEV_IO_SLOTS = 4;

inline bool dev_is_lab_type(uint16_t t) {
  return t == DEV_LOC_LAB || t == DEV_LOC_LAB_BY_DSP || t == DEV_LOC_LAB_BY_MEM || t == DEV_LOC_LAB_SECTOR ||
         t == DEV_LOC_LAB_BY_IO || t == DEV_LOC_LAB_LUTRAM;
}
