// The table timing model of a device family: delays of connections and LUT inputs.
//
// The logic fabric's figures are those of a published 40 nm island-style architecture of
// fracturable 6-input LUTs in clusters of 10 with length-4 wires (figures measured on a commercial
// 40 nm device of that kind, fastest grade); docs/host.md names the source of each. Delay model
// (picoseconds, before the family's speed factor, which scales every delay by speed_percent / 100):
//   connection between cells at Manhattan distance d >= 1: 192 + 31.5 d, rounded half up (the
//   driver's output mux 25, the wire 126 per 4 cells, the input connection block 72 and the LAB's
//   input crossbar 95: one length-4 wire at d = 4);
//   connection inside one LAB (same cell, not dedicated): 100 (output mux 25, local feedback 75);
//   dedicated connection (LUT to a register of its half): 0 (a direct wire);
//   from an input pad 42 more (pad to routing); into an output pad 14 (routing to pad) in place of
//   the pin offset;
//   plus the load pin's offset (the stand-in's own figures): LUT data input on physical pin i
//   (port 12 + i), i = 0..5: 70, 60, 45, 30, 15, 0; register data (20) 10; synchronous data (32) 25; clock, clock enable
//   and clears (7, 8, 6) 30; any other port 20.
//   LUT cell delay from physical input i to the output: 398, 397, 263, 261, 173, 82; from a LUT's
//   other inputs (carry, shared arithmetic) 50 (ours).
//   Register: clock to output 144 (124 to Q plus the 20 ps its output mux is slower than a LUT's);
//   data, synchronous clear and synchronous data 66 and clock enable 70 (ours) before the clock
//   edge (setup); clock and asynchronous clear 0.
//   RAM, DSP and LUT-RAM blocks: 300 from every input to every output (ours). A DSP block with a
//   register stage in use is timed through its stages instead: 200 from the inputs (or the input
//   registers) to the first pipeline point, 60 on to the second, 40 on to the outputs (300 in all),
//   its registers with the fabric register's setup and clock-to-output times.
//   Rise and fall delays are equal; minimum delays are 80 % of maximum delays (rounded to the
//   nearest picosecond): delay_quad_ps.
// Delays grow strictly with distance, and the LUT pins differ, so rotating inputs changes timing.
#pragma once

namespace CSU {

// Delay of a connection between cells at Manhattan distance d (d <= 0: inside one LAB).
int ic_distance_delay_ps(int d);
constexpr int INTRA_LAB_DELAY_PS = 100;
constexpr int DEDICATED_DELAY_PS = 0;
constexpr int INPUT_PAD_DELAY_PS = 42;
constexpr int OUTPUT_PAD_DELAY_PS = 14;
// Offset of the load pin of a connection, by the physical input port type.
int load_pin_offset_ps(int port_type);
// LUT cell delay from physical data pin i (0..5) to the output; pins outside 0..5 count as pin 0.
int lut_cell_delay_ps(int pin);
// The family's speed factor in percent (100 for an unknown family).
int family_speed_percent(int family);
// A delay (ps) scaled by the family's speed factor, rounded to the nearest picosecond.
int scale_ps(int ps, int family);
// Four delays (max rise, min rise, max fall, min fall) from the max rise delay.
void delay_quad_ps(int max_rise, int quad[4]);
constexpr int LUT_OTHER_INPUT_DELAY_PS = 50;
// The global clock network: a clock input pin reaches the clock inputs of a sector through the
// sector's spine, CLOCK_INSERTION_PS at the device's centre sector (0: the clock's PLL compensates
// the network's delay there, as I/O paths carry no external delays) plus CLOCK_SECTOR_STEP_PS a
// sector step (Manhattan, in sectors) away from it; inside the sector CLOCK_SKEW_PS_PER_CELL a cell
// of Manhattan distance from the sector's centre cell (the sector's skew).
constexpr int CLOCK_INSERTION_PS = 0;
constexpr int CLOCK_SECTOR_STEP_PS = 40;
constexpr int CLOCK_SKEW_PS_PER_CELL = 2;
// Clock network delay (before the family's speed) into a clock input at cell (x, y) of a device cut
// into sectors of sector_w x sector_h cells, sectors_x x sectors_y of them.
int clock_network_delay_ps(int x, int y, int sector_w, int sector_h, int sectors_x, int sectors_y);
// The largest spread of clock_network_delay_ps inside one sector (before the family's speed).
int clock_sector_skew_ps(int sector_w, int sector_h);
constexpr int REG_CLOCK_TO_OUTPUT_PS = 144;
constexpr int BLOCK_CELL_DELAY_PS = 300;
constexpr int MAC_PRODUCT_DELAY_PS = 200;
constexpr int MAC_PIPELINE_DELAY_PS = 60;
constexpr int MAC_OUTPUT_DELAY_PS = 40;
// Setup time of a register input by port type (0 for the clock, the clears and unknown ports).
int reg_setup_ps(int port_type);

}  // namespace CSU

struct CSU_ATOM_NETLIST_TYPES {};

// Key of an interconnect-delay lookup: driver atom type code, driver usage (output port type),
// load atom type code, load usage (input port type).
struct CSU_IC_KEY {
  int drv_type;
  int drv_usage;
  int load_type;
  int load_usage;
};

template <typename TYPES>
class CSU_TABLE_TIMING_MODEL {
 public:
  // Loads the family's table; false for an unknown family (the model keeps the default factor).
  bool init(int family, int device_enum, bool a, bool b, bool c);
  // Delay (ps) of a connection of this kind inside one LAB: the intra-LAB delay plus the load pin
  // offset, scaled by the family's speed.
  int get_ic_delay(const CSU_IC_KEY& key) const;
  // Delay (ps) of a connection of this kind at Manhattan distance d.
  int get_ic_delay(const CSU_IC_KEY& key, int distance) const;
  int get_lut_cell_delay(int pin) const;
  int get_family() const { return m_family; }

 private:
  int scale(int ps) const { return (ps * m_speed_percent + 50) / 100; }
  int m_family = 0;
  int m_speed_percent = 100;
};

extern template class CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>;
