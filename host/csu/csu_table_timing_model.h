// The table timing model of a device family: delays of connections and LUT inputs.
//
// Delay model (picoseconds, before the family's speed factor, which scales every delay by
// speed_percent / 100):
//   connection between cells at Manhattan distance d >= 1:   120 + 40 d
//   connection inside one LAB (same cell, not dedicated):    60
//   dedicated connection (LUT to a register of its half):    15
//   plus the load pin's offset: LUT data input on physical pin i (port 12 + i), i = 0..5:
//   70, 60, 45, 30, 15, 0; register data (20) 10; synchronous data (32) 25; clock, clock enable and
//   clears (7, 8, 6) 30; any other port 20.
//   LUT cell delay from physical input i to the output: 175, 160, 140, 115, 85, 50; from a LUT's
//   other inputs (carry, shared arithmetic) 50.
//   Register: clock to output 150; data, synchronous clear and synchronous data 60 and clock enable
//   70 before the clock edge (setup); clock and asynchronous clear 0.
//   RAM, DSP and LUT-RAM blocks: 300 from every input to every output. A DSP block with a register
//   stage in use is timed through its stages instead: 200 from the inputs (or the input registers)
//   to the first pipeline point, 60 on to the second, 40 on to the outputs (300 in all), its
//   registers with the fabric register's setup and clock-to-output times.
//   Fall delays are 5 % above rise delays; minimum delays are 80 % of maximum delays (each rounded
//   to the nearest picosecond, in that order): delay_quad_ps.
// Delays grow strictly with distance, and the LUT pins differ, so rotating inputs changes timing.
#pragma once

namespace CSU {

// Delay of a connection between cells at Manhattan distance d (d <= 0: inside one LAB).
int ic_distance_delay_ps(int d);
constexpr int INTRA_LAB_DELAY_PS = 60;
constexpr int DEDICATED_DELAY_PS = 15;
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
constexpr int REG_CLOCK_TO_OUTPUT_PS = 150;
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
