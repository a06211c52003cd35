// RAM gates: 45 asynchronous and 46 synchronous. Both hold a memory of write words addressed by the
// write address; a read word of another width addresses the same bits (word r covers bits
// r*read_width .. r*read_width+read_width-1). The constructor makes every terminal of its ports,
// unconnected:
//   port A inputs: data 20 (write width), write enable 34, byte enables 173, write address 37,
//                  write clock 35, write clear 39, read address 38, read clock 36, read clock
//                  enable 42, read clear 40; outputs: data out type 3 (read width)
//   port B inputs: 95, 102, 174, 104, 96, 98, 105, 97, 101, 99; outputs type 42
// Port B exists when any of its widths is non-zero.
//
// Synchronous gate (46): writes on the rising write clock when the write enable is 1 (each byte only
// when its byte enable is 1; a port without byte enables writes the whole word). The read is
// registered on the rising read clock when the read clock is connected to a source (the read
// register loads when the read clock enable is 1 and is cleared by the read clear), and combinational
// when the read clock is tied to a constant. Read during write follows the gate's behaviour of that
// port pair. Asynchronous gate (45): writes while the write enable is 1 (level sensitive) and reads
// combinationally; its clocks are unused.
#pragma once

#include <cstdint>
#include <string>

#include "cdb_sgate_node.h"

struct CDB_SGATE_RAM_SIZES {
  int read_address_width_a = 0, write_address_width_a = 0, read_data_width_a = 0, write_data_width_a = 0;
  int read_address_width_b = 0, write_address_width_b = 0, read_data_width_b = 0, write_data_width_b = 0;
  int byte_enable_width_a = 0, byte_enable_width_b = 0;
};

class CDB_SGATE_RAM_BASE : public CDB_SGATE_NODE {
 public:
  // Flag bits.
  static constexpr uint8_t FLAG_COPIED = 0x10;
  static constexpr uint8_t FLAG_TRUE_DUAL_PORT = 0x20;
  static constexpr uint8_t FLAG_NO_RW_CHECK = 0x40;

  int get_read_address_width_a() const { return m_sizes.read_address_width_a; }
  int get_write_address_width_a() const { return m_sizes.write_address_width_a; }
  int get_read_data_width_a() const { return m_sizes.read_data_width_a; }
  int get_write_data_width_a() const { return m_sizes.write_data_width_a; }
  int get_read_address_width_b() const { return m_sizes.read_address_width_b; }
  int get_write_address_width_b() const { return m_sizes.write_address_width_b; }
  int get_read_data_width_b() const { return m_sizes.read_data_width_b; }
  int get_write_data_width_b() const { return m_sizes.write_data_width_b; }
  int get_byte_enable_width_a() const { return m_sizes.byte_enable_width_a; }
  int get_byte_enable_width_b() const { return m_sizes.byte_enable_width_b; }
  const CDB_SGATE_RAM_SIZES& get_sizes() const { return m_sizes; }
  bool has_port_b() const { return m_has_port_b; }

  // Actual (used) depths of port A; 0 means 2^address width.
  int get_actual_read_depth() const { return m_actual_read_depth; }
  int get_actual_write_depth() const { return m_actual_write_depth; }
  void set_actual_read_depth(int d) { m_actual_read_depth = d; }
  void set_actual_write_depth(int d) { m_actual_write_depth = d; }
  int get_maximum_depth() const { return m_maximum_depth; }
  void set_maximum_depth(int d) { m_maximum_depth = d; }

  // Initial-content file name, null when none.
  const char* get_mif_file() const { return m_mif.empty() ? nullptr : m_mif.c_str(); }
  void set_mif_file(const char* name) { m_mif = name != nullptr ? name : ""; }

  // Read-during-write behaviours: 0 A during A, 1 B during B, 2 A during B, 3 B during A.
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR get_rdw_behavior(int which) const { return m_rdw[which & 3]; }
  void set_rdw_behavior(int which, CDB_RAM_READ_DURING_WRITE_BEHAVIOR b) { m_rdw[which & 3] = b; }

  uint8_t get_flags() const { return m_flags; }
  void set_flags(uint8_t f) { m_flags = f; }
  bool is_true_dual_port() const { return (m_flags & FLAG_TRUE_DUAL_PORT) != 0; }
  bool is_no_rw_check() const { return (m_flags & FLAG_NO_RW_CHECK) != 0; }

  // Memory-block type code (0 until a pass sets it).
  int get_ram_block_type() const { return m_block_type; }
  void set_ram_block_type(int t) { m_block_type = t; }
  bool get_clear_content() const { return m_clear_content; }
  void set_clear_content(bool on) { m_clear_content = on; }
  bool get_force_to_zero() const { return m_force_to_zero; }
  void set_force_to_zero(bool on) { m_force_to_zero = on; }

 protected:
  CDB_SGATE_RAM_BASE(CDB_SGATE_TYPE type, std::string name, const CDB_SGATE_RAM_SIZES& sizes);

 private:
  CDB_SGATE_RAM_SIZES m_sizes;
  bool m_has_port_b = false;
  int m_actual_read_depth = 0, m_actual_write_depth = 0, m_maximum_depth = 0;
  std::string m_mif;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw[4] = {CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE,
                                                 CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE};
  uint8_t m_flags = 0;
  int m_block_type = 0;
  bool m_clear_content = false;
  bool m_force_to_zero = false;
};

class CDB_SGATE_SYNCHRONOUS_RAM : public CDB_SGATE_RAM_BASE {
 public:
  // Ten sizes: read and write address widths of A, read and write data widths of A, the same four of
  // B, the two byte-enable widths.
  CDB_SGATE_SYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a, int raw_b, int waw_b,
                            int rdw_b, int wdw_b, int be_a, int be_b);
  // Port A only: its four sizes and the two byte-enable widths.
  CDB_SGATE_SYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a, int be_a, int be_b);
  explicit CDB_SGATE_SYNCHRONOUS_RAM(std::string name, const CDB_SGATE_RAM_SIZES& sizes);
};

class CDB_SGATE_ASYNCHRONOUS_RAM : public CDB_SGATE_RAM_BASE {
 public:
  CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a, int raw_b, int waw_b,
                             int rdw_b, int wdw_b, int be_a, int be_b);
  CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a, int be_a, int be_b);
  explicit CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, const CDB_SGATE_RAM_SIZES& sizes);
  // Write-control byte: 1 means the write-enable register's slot 3 is its clear.
  uint8_t get_write_control() const { return m_write_control; }
  void set_write_control(uint8_t v) { m_write_control = v; }

 private:
  uint8_t m_write_control = 0;
};
