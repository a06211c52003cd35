/*
 * Supplies cell, register, DSP and interconnect delays to the timing build. The base class's
 * four-delay forms repeat one number from the single-number forms, while the default model scales
 * a table value by the current family's speed and has CSU::delay_quad_ps derive the four. Its arc
 * choice sits in cell_arc_ps, which works unscaled; cell_arc scales that result and cell_arc_4
 * spreads it. Interconnect goes to PTI_DEM's placement estimates.
 */
#include "tdb_delay_model.h"


#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_lutram_mode.h"
#include "cga_interface.h"
#include "csu_table_timing_model.h"
#include "dev_device.h"
#include "pti_dem.h"

namespace {
int current_family() {
  // Looked up on each call, so delays follow a change of the current device; without one the
  // family is 0.
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  return d ? d->get_family() : 0;
}
}  // namespace

bool TDB_DELAY_MODEL::cell_arc_4(const CDB_ATOM_ITERM* iterm, uint32_t* kind, int delays[4]) const {
  int d = 0;
  // On false the four delays stay unwritten, so a caller must test the result before using them.
  if (!cell_arc(iterm->get_my_node(), iterm->get_port_type(), kind, &d)) return false;
  delays[0] = delays[1] = delays[2] = delays[3] = d;
  return true;
}

void TDB_DELAY_MODEL::clock_to_output_4(const CDB_ATOM_NODE* ff, int delays[4]) const {
  delays[0] = delays[1] = delays[2] = delays[3] = clock_to_output(ff);
}

void TDB_DELAY_MODEL::interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int delays[4]) const {
  // Drops the terminal: under a model that overrides only interconnect, all inputs of a load atom
  // get the same delay from a given driver.
  interconnect(driver, load->get_my_node(), delays);
}

void TDB_DELAY_MODEL::mac_arc_4(const CDB_ATOM_NODE*, MAC_ARC arc, int delays[4]) const {
  int ps = 0;
  switch (arc) {
    case MAC_PRODUCT: ps = CSU::MAC_PRODUCT_DELAY_PS; break;
    case MAC_PIPELINE: ps = CSU::MAC_PIPELINE_DELAY_PS; break;
    case MAC_OUTPUT: ps = CSU::MAC_OUTPUT_DELAY_PS; break;
    case MAC_SETUP: ps = CSU::reg_setup_ps(DB_FF_DATA); break;
    case MAC_ENABLE_SETUP: ps = CSU::reg_setup_ps(DB_ENA); break;
    case MAC_SYNC_CLEAR_SETUP: ps = CSU::reg_setup_ps(DB_SCLR); break;
    case MAC_CLOCK_TO_OUTPUT: ps = CSU::REG_CLOCK_TO_OUTPUT_PS; break;
  }
  // The cases above pick unscaled table values, so the family's speed is applied once, here. The
  // atom is not consulted, so DSP blocks share the same figures.
  CSU::delay_quad_ps(CSU::scale_ps(ps, current_family()), delays);
}

bool TDB_DEFAULT_DELAY_MODEL::cell_arc_ps(const CDB_ATOM_NODE* atom, int port, uint32_t* kind, int* delay) {
  *kind = TDB_EDGE_FANIN_TYPE_DATA;
  // Has to precede the is_ff test, which would give a bypassed flip-flop clock and setup edges
  // instead of its single DATA arc.
  if (cga_is_bypassed_register(atom)) {
    if (port != DB_FF_DATA) return false;
    *delay = CSU::DEDICATED_DELAY_PS;
    return true;
  }
  if (atom->is_ff()) {
    // The kind stays DATA unless the port is the clock or the clear; a port not listed gets no
    // edge into the keeper.
    switch (port) {
      case DB_CLOCK: *kind = TDB_EDGE_FANIN_TYPE_CLOCK; break;
      case DB_FF_DATA: case DB_ENA: case DB_SCLR: case DB_SDATA: break;
      case DB_CLR: *kind = TDB_EDGE_FANIN_TYPE_ASYNC; break;
      default: return false;
    }
    *delay = CSU::reg_setup_ps(port);
    return true;
  }
  // The listed ports, clocks included, share the flip-flop's data setup time, whatever the port.
  if (cdb_is_registered_lutram(atom)) {
    switch (port) {
      case DB_LUTRAM_CLK0: case DB_LUTRAM_CLK1: *kind = TDB_EDGE_FANIN_TYPE_CLOCK; break;
      case DB_LUTRAM_DATA_IN: case DB_LUTRAM_WRITE_ENABLE: case DB_LUTRAM_WADDR: case DB_LUTRAM_RADDR:
      case DB_LUTRAM_ENA0: case DB_LUTRAM_ENA1: break;
      default: return false;
    }
    *delay = CSU::reg_setup_ps(DB_FF_DATA);
    return true;
  }
  // A DSP block's clock, enable and clear inputs carry no arc through the block: a clock must not
  // pass onto data paths (a block with register stages in use times them, tdb_mac_timing.h).
  if (atom->is_mac() && (port == DB_CLOCK || port == DB_ENA || port == DB_CLR)) return false;
  // The data-port test guards the subtraction: DB_DATAA gives pin index 0, and a non-data input
  // takes the flat other-input delay instead of an index.
  if (atom->is_lcell_comb())
    *delay = cdb_is_lut_data_port(port) ? CSU::lut_cell_delay_ps(port - DB_DATAA) : CSU::LUT_OTHER_INPUT_DELAY_PS;
  else
    *delay = CSU::BLOCK_CELL_DELAY_PS;
  return true;
}

bool TDB_DEFAULT_DELAY_MODEL::cell_arc(const CDB_ATOM_NODE* atom, int port, uint32_t* kind, int* delay) const {
  if (!cell_arc_ps(atom, port, kind, delay)) return false;
  *delay = CSU::scale_ps(*delay, current_family());
  return true;
}

bool TDB_DEFAULT_DELAY_MODEL::cell_arc_4(const CDB_ATOM_ITERM* iterm, uint32_t* kind, int delays[4]) const {
  int d = 0;
  // The delay comes back already scaled, so it is only spread here; scaling again would apply the
  // family's speed twice.
  if (!cell_arc(iterm->get_my_node(), iterm->get_port_type(), kind, &d)) return false;
  CSU::delay_quad_ps(d, delays);
  return true;
}

int TDB_DEFAULT_DELAY_MODEL::clock_to_output(const CDB_ATOM_NODE*) const {
  return CSU::scale_ps(CSU::REG_CLOCK_TO_OUTPUT_PS, current_family());
}

void TDB_DEFAULT_DELAY_MODEL::clock_to_output_4(const CDB_ATOM_NODE* ff, int delays[4]) const {
  CSU::delay_quad_ps(clock_to_output(ff), delays);
}

void TDB_DEFAULT_DELAY_MODEL::interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load,
                                              int delays[4]) const {
  PTI_DEM::estimate_placed_load_ps(driver, load, delays);
}

void TDB_DEFAULT_DELAY_MODEL::interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const {
  PTI_DEM::estimate_placed_ps(driver, load, delays);
}
