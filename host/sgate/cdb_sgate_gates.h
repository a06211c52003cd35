// The plain gate kinds: buffer, combinational gate, I/O pin, register, latch, two-input multiplexer.
// Each constructor makes the gate's output (output type 3, index 0; an output pin has none); inputs
// are made by the creator (create_input_term / set_ordered_input_term) or by the helper each class
// offers for the standard layout.
//
// Behaviour (what the simulator and the Verilog writer read):
//   buffer      out = in                        (a NOT is a buffer whose input is inverted)
//   comb        out = AND / OR / XOR of its inputs, in creation order
//   register    see CDB_SGATE_DFF
//   latch       out follows data while enable is 1; clear (slot 2) forces 0, type 27 (slot 3) forces 1
//   mux         out = select ? data1 : data0    (slots 0 data0 (12), 1 data1 (13), 2 select (55))
#pragma once

#include <cstdint>

#include "cdb_sgate_node.h"

class CDB_SGATE_BUFFER : public CDB_SGATE_NODE {
 public:
  // Buffer type 10 marks a transparent buffer; 0 is a plain one. Makes its input (type 20).
  explicit CDB_SGATE_BUFFER(HDB_INSTANCE_NAME* name = nullptr, int buffer_type = 0, std::string text = "");
  int get_buffer_type() const { return m_buffer_type; }
  void set_buffer_type(int t) { m_buffer_type = t; }
  CDB_SGATE_ITERM* get_input() const { return get_iterm(0); }

 private:
  int m_buffer_type;
};

class CDB_SGATE_COMB : public CDB_SGATE_NODE {
 public:
  CDB_SGATE_COMB(HDB_INSTANCE_NAME* name, CDB_COMB_TYPE comb_type, bool unused = true, std::string text = "");
  CDB_COMB_TYPE get_comb_type() const { return m_comb_type; }

 private:
  CDB_COMB_TYPE m_comb_type;
};

// I/O pin: type 0 input (an output terminal carrying the pin's value), 1 output (one input, type 20).
class CDB_SGATE_IO : public CDB_SGATE_NODE {
 public:
  CDB_SGATE_IO(HDB_INSTANCE_NAME* name, int io_type, std::string pin_name);
  int get_io_type() const { return m_io_type; }
  bool is_input() const { return m_io_type == 0; }
  bool is_output() const { return m_io_type == 1; }

 private:
  int m_io_type;
};

// Register with nine ordered inputs: 0 data (20), 1 clock (7), 2 asynchronous clear (6),
// 3 asynchronous preset (27), 4 clock enable (8), 5 synchronous-control gate (0), 6 synchronous
// clear (1), 7 synchronous set (30), 8 reserved (33).
// On a rising clock: when slot 5 is 1, next = ena ? (sclr ? 0 : sset ? 1 : data) : q;
// when slot 5 is 0, next = sclr ? 0 : sset ? 1 : ena ? data : q. Clear and preset act at once
// (clear wins). An absent or unconnected enable counts as 1, any other absent control as 0.
class CDB_SGATE_DFF : public CDB_SGATE_NODE {
 public:
  explicit CDB_SGATE_DFF(HDB_INSTANCE_NAME* name = nullptr, bool unused = true, std::string text = "");

  // Makes the nine inputs with their idle values: enable and slot 5 tied to 1, the rest to 0 except
  // data and clock, which stay unconnected.
  void create_standard_inputs();
  CDB_SGATE_ITERM* get_slot(int slot) const { return get_ordered_input_term(slot); }

  // Power-up byte: bit 2 an explicit value is given, bit 1 don't care, bit 0 the value.
  uint8_t get_power_up() const { return m_power_up; }
  void set_power_up(uint8_t v) { m_power_up = v; }
  void set_power_up_high() { m_power_up = 0x5; }
  void set_power_up_low() { m_power_up = 0x4; }
  bool is_power_up_changed() const { return m_power_up_changed; }
  void set_power_up_changed(bool on) { m_power_up_changed = on; }
  bool is_inverted_power_up() const { return m_inverted_power_up; }
  void set_inverted_power_up(bool on) { m_inverted_power_up = on; }
  bool is_marked_power_up_high() const { return m_marked_power_up_high; }
  void set_marked_power_up_high(bool on) { m_marked_power_up_high = on; }
  // The value at power-up: bit 0 when explicit, else 0.
  bool power_up_value() const { return (m_power_up & 0x4) != 0 && (m_power_up & 0x1) != 0; }

 private:
  uint8_t m_power_up = 0;
  bool m_power_up_changed = false;
  bool m_inverted_power_up = false;
  bool m_marked_power_up_high = false;
};

// Latch: slots 0 data (20), 1 enable (21), 2 clear (6), 3 preset (27).
class CDB_SGATE_LATCH : public CDB_SGATE_NODE {
 public:
  explicit CDB_SGATE_LATCH(HDB_INSTANCE_NAME* name = nullptr, std::string text = "");
};

class CDB_SGATE_MUX : public CDB_SGATE_NODE {
 public:
  explicit CDB_SGATE_MUX(HDB_INSTANCE_NAME* name = nullptr, std::string text = "");
  // Makes slots 0 (12), 1 (13) and 2 (55), unconnected.
  void create_standard_inputs();
};

inline bool sutil_is_a_mux(const CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_MUX_ENUM;
}
inline bool sutil_is_a_dff(const CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_DFF_ENUM;
}
