// Where the timing netlist's delays come from, as an interface: cell arcs per atom kind and input
// pin, a register's clock-to-output delay, and interconnect between a driver and a load. The
// default model is the device's (TDB_DEFAULT_DELAY_MODEL); tests and loaded graphs may use others.
#pragma once

#include <cstdint>

#include "tdb_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;

class TDB_DELAY_MODEL {
 public:
  virtual ~TDB_DELAY_MODEL() = default;
  // The arc from an input of the atom to its outputs; for a flip-flop, the edge into its keeper
  // (kind: TDB_EDGE_FANIN_TYPE_*; delay: the setup time). False when the input has no arc.
  virtual bool cell_arc(const CDB_ATOM_NODE* atom, int input_port, uint32_t* kind, int* delay) const = 0;
  virtual int clock_to_output(const CDB_ATOM_NODE* ff) const = 0;
  // Four delays (max rise, min rise, max fall, min fall); a null driver is an unknown one.
  virtual void interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const = 0;

  // The forms the timing build calls. By default: the load's own port, all four delays equal to
  // the single-number forms above.
  virtual bool cell_arc_4(const CDB_ATOM_ITERM* iterm, uint32_t* kind, int delays[4]) const;
  virtual void clock_to_output_4(const CDB_ATOM_NODE* ff, int delays[4]) const;
  virtual void interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int delays[4]) const;

  // Arcs inside a DSP block timed through its register stages (tdb_mac_timing.h). By default the
  // device table's (csu_table_timing_model.h), scaled by the current family's speed.
  enum MAC_ARC { MAC_PRODUCT, MAC_PIPELINE, MAC_OUTPUT, MAC_SETUP, MAC_ENABLE_SETUP, MAC_SYNC_CLEAR_SETUP, MAC_CLOCK_TO_OUTPUT };
  virtual void mac_arc_4(const CDB_ATOM_NODE* mac, MAC_ARC arc, int delays[4]) const;
};

// The device's delay model, written down once in csu_table_timing_model.h:
// - interconnect: the delay estimator (PTI_DEM::estimate_placed_ps) from the atoms' placement, so
//   re-estimating an unchanged connection gives the edge's delays;
// - LUT data input i: the LUT cell delay of pin i (the terminal's own port, as for interconnect;
//   pin rotations are the optimiser's to annotate), other LUT inputs the
//   table's other-input delay; register setup per port and clock-to-output; blocks the block delay;
//   all scaled by the current device family's speed (default speed without a device), four delays
//   by CSU::delay_quad_ps.
// The single-number forms give the max rise delay. The terminal form of interconnect takes the load
// terminal's physical port (its saved rotation, else its own) for the pin offset; the atom form,
// which knows no terminal, the unknown-port offset (pti_placed_connection_callbacks.h).
class TDB_DEFAULT_DELAY_MODEL : public TDB_DELAY_MODEL {
 public:
  bool cell_arc(const CDB_ATOM_NODE* atom, int input_port, uint32_t* kind, int* delay) const override;
  int clock_to_output(const CDB_ATOM_NODE* ff) const override;
  void interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const override;
  bool cell_arc_4(const CDB_ATOM_ITERM* iterm, uint32_t* kind, int delays[4]) const override;
  void clock_to_output_4(const CDB_ATOM_NODE* ff, int delays[4]) const override;
  void interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int delays[4]) const override;

  // The max rise delay (ps, before the family's speed) of the arc from an input port of the atom;
  // false when the input has no arc.
  static bool cell_arc_ps(const CDB_ATOM_NODE* atom, int physical_port, uint32_t* kind, int* delay);
};
