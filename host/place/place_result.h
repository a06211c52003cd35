// What the placer produced, stage by stage: early coordinates of every atom before clustering,
// then LABs (atoms in slots) at grid cells, pin pads and DSP/RAM cells, then a simple route of
// every connection with its routing-register slots.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct PLACE_LAB {
  int x = -1, y = -1;
  std::array<int, 60> slots;  // atom index per slot, -1 when empty
  PLACE_LAB() { slots.fill(-1); }
};

// One connection from a net's driver to one load through the cells between them (x first, then y).
struct PLACE_ROUTE {
  int net = -1;
  int load = -1;                     // atom index of the load
  std::vector<uint32_t> wires;       // routing gids of the wires used, driver side first
  std::vector<uint32_t> registers;   // the routing-register slots on those wires
};

struct PLACE_RESULT {
  std::vector<float> early_x, early_y;  // per atom, before clustering
  std::vector<int> lab;                 // per atom: its LAB, -1 for pins, DSP and RAM blocks
  std::vector<int> slot;                // per atom: BLE slot in its LAB, pad of its I/O cell, 0 otherwise
  std::vector<int> x, y;                // per atom: its cell
  std::vector<PLACE_LAB> labs;
  std::vector<PLACE_ROUTE> routes;
};
