// Where the timing netlist's delays come from, as an interface: cell arcs per atom kind and input
// pin, a register's clock-to-output delay, and interconnect between a driver and a load. The
// default model is the stand-in's table (picoseconds); a device delay estimator can take its place.
#pragma once

#include <cstdint>

#include "tdb_types.h"

class CDB_ATOM_NODE;

class TDB_DELAY_MODEL {
 public:
  virtual ~TDB_DELAY_MODEL() = default;
  // The arc from an input of the atom to its outputs; for a flip-flop, the edge into its keeper
  // (kind: TDB_EDGE_FANIN_TYPE_*; delay: the setup time). False when the input has no arc.
  virtual bool cell_arc(const CDB_ATOM_NODE* atom, int input_port, uint32_t* kind, int* delay) const = 0;
  virtual int clock_to_output(const CDB_ATOM_NODE* ff) const = 0;
  // Four delays (max rise, min rise, max fall, min fall); a null driver is an unknown one.
  virtual void interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const = 0;
};

// Flip-flop: clock edge 0 (skews are written there), D 60, ENA 70, SCLR and SDATA 60 data edges,
// CLR asynchronous 0, clock-to-output 150. LUT: data input i 100 + 25 i (later pins are slower),
// other inputs 50. RAM, DSP and LUT-RAM: 300 from every input (combinational blocks). Interconnect:
// 50 + 30 per unit of Manhattan distance between early-placement locations, 150 when either end is
// unplaced or unknown; min delays 3/4 of max.
class TDB_DEFAULT_DELAY_MODEL : public TDB_DELAY_MODEL {
 public:
  bool cell_arc(const CDB_ATOM_NODE* atom, int input_port, uint32_t* kind, int* delay) const override;
  int clock_to_output(const CDB_ATOM_NODE*) const override { return 150; }
  void interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const override;
};
