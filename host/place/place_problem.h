// A design as the placer sees it: atoms (LAB atoms with their checker descriptors, pins, DSP and
// RAM blocks) and the nets joining them. The descriptors' net numbers are indices into `nets`.
// Built from the atom netlist by an adapter; tests and benchmarks may build one directly.
#pragma once

#include <vector>

#include "lblk_atom_desc.h"

enum class PLACE_BLOCK_KIND : unsigned char { LAB_ATOM, IO, DSP, RAM };

struct PLACE_ATOM {
  PLACE_BLOCK_KIND block = PLACE_BLOCK_KIND::LAB_ATOM;
  LBLK_ATOM_DESC desc;     // LAB atoms: what the LAB checker is told
  std::vector<int> nets;   // every net the atom touches, each once
  int carry_next = -1;     // the next atom of its carry chain, -1 when none
};

struct PLACE_NET {
  std::vector<int> atoms;  // driver first, then loads; each atom once
  bool global = false;     // clock and other global nets: no wire cost, no LAB line
};

struct PLACE_PROBLEM {
  std::vector<PLACE_ATOM> atoms;
  std::vector<PLACE_NET> nets;
};
