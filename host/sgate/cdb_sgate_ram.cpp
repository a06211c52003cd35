/*
 * Turns a set of widths into the complete terminal list of a RAM gate. The constructors of both
 * gate kinds end in CDB_SGATE_RAM_BASE, those taking separate ints by way of sizes_of, and differ
 * there only in the gate kind they pass. The base constructor runs one table-driven loop per port,
 * so ports A and B get the same sequence of terminals under different type codes.
 */
#include "cdb_sgate_ram.h"

namespace {

// All parameters are ints, so swapped arguments compile silently. The order per port is read
// address, write address, read data, write data.
CDB_SGATE_RAM_SIZES sizes_of(int raw_a, int waw_a, int rdw_a, int wdw_a, int raw_b, int waw_b, int rdw_b, int wdw_b,
                             int be_a, int be_b) {
  CDB_SGATE_RAM_SIZES s;
  s.read_address_width_a = raw_a;
  s.write_address_width_a = waw_a;
  s.read_data_width_a = rdw_a;
  s.write_data_width_a = wdw_a;
  s.read_address_width_b = raw_b;
  s.write_address_width_b = waw_b;
  s.read_data_width_b = rdw_b;
  s.write_data_width_b = wdw_b;
  s.byte_enable_width_a = be_a;
  s.byte_enable_width_b = be_b;
  return s;
}

}  // namespace

CDB_SGATE_RAM_BASE::CDB_SGATE_RAM_BASE(CDB_SGATE_TYPE type, std::string name, const CDB_SGATE_RAM_SIZES& s)
    : CDB_SGATE_NODE(type, nullptr, std::move(name)), m_sizes(s) {
  // Byte enables alone do not bring port B into being: with these four widths at 0, a
  // byte_enable_width_b of 2 is stored but makes no terminal.
  m_has_port_b = s.read_address_width_b > 0 || s.write_address_width_b > 0 || s.read_data_width_b > 0 ||
                 s.write_data_width_b > 0;
  // Input types of one port in creation order, and how many of each.
  struct PORT_LAYOUT {
    // The rows of the table below are filled by position, so the order of these members and of the
    // values there must change together.
    DB_INPUT_PORT_TYPE data, we, be, waddr, wclk, wclr, raddr, rclk, rce, rclr;
    DB_OUTPUT_PORT_TYPE out;
    int wd, be_w, waw, raw, rd;
  };
  const PORT_LAYOUT ports[2] = {
      {DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_WCLK_A, DB_IN_WCLR_A, DB_IN_RADDR_A,
       DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT, s.write_data_width_a, s.byte_enable_width_a,
       s.write_address_width_a, s.read_address_width_a, s.read_data_width_a},
      {DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_WCLK_B, DB_IN_WCLR_B, DB_IN_RADDR_B,
       DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B, s.write_data_width_b, s.byte_enable_width_b,
       s.write_address_width_b, s.read_address_width_b, s.read_data_width_b}};
  // Indexes restart at 0 for each type, and a width of 0 makes no terminal.
  auto make = [&](DB_INPUT_PORT_TYPE t, int n) {
    for (int i = 0; i < n; ++i) create_input_term(t, i);
  };
  // Port A is built even when its widths are 0, since its six single control inputs do not depend
  // on them. With 4-bit addresses, 8-bit data and one byte enable it gets 8+1+1+4+1+1+4+1+1+1 = 23
  // inputs and 8 outputs.
  for (int p = 0; p < (m_has_port_b ? 2 : 1); ++p) {
    const PORT_LAYOUT& l = ports[p];
    make(l.data, l.wd);
    make(l.we, 1);
    make(l.be, l.be_w);
    make(l.waddr, l.waw);
    make(l.wclk, 1);
    make(l.wclr, 1);
    make(l.raddr, l.raw);
    make(l.rclk, 1);
    make(l.rce, 1);
    make(l.rclr, 1);
    // Port B outputs follow those of port A in the gate's output list: with a read width of 8 on
    // A, bit 0 of B is get_oterm(8).
    for (int i = 0; i < l.rd; ++i) create_output_term(l.out, i);
  }
}

CDB_SGATE_SYNCHRONOUS_RAM::CDB_SGATE_SYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a,
                                                     int raw_b, int waw_b, int rdw_b, int wdw_b, int be_a, int be_b)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_SYNCHRONOUS_RAM_ENUM, std::move(name),
                         sizes_of(raw_a, waw_a, rdw_a, wdw_a, raw_b, waw_b, rdw_b, wdw_b, be_a, be_b)) {}

// The four zeros keep port B from being made, whatever be_b is.
CDB_SGATE_SYNCHRONOUS_RAM::CDB_SGATE_SYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a,
                                                     int be_a, int be_b)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_SYNCHRONOUS_RAM_ENUM, std::move(name),
                         sizes_of(raw_a, waw_a, rdw_a, wdw_a, 0, 0, 0, 0, be_a, be_b)) {}

CDB_SGATE_SYNCHRONOUS_RAM::CDB_SGATE_SYNCHRONOUS_RAM(std::string name, const CDB_SGATE_RAM_SIZES& sizes)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_SYNCHRONOUS_RAM_ENUM, std::move(name), sizes) {}

// The base constructor does not look at the gate kind, so this gate gets clock, clear and clock
// enable inputs too.
CDB_SGATE_ASYNCHRONOUS_RAM::CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a,
                                                       int raw_b, int waw_b, int rdw_b, int wdw_b, int be_a, int be_b)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, std::move(name),
                         sizes_of(raw_a, waw_a, rdw_a, wdw_a, raw_b, waw_b, rdw_b, wdw_b, be_a, be_b)) {}

CDB_SGATE_ASYNCHRONOUS_RAM::CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, int raw_a, int waw_a, int rdw_a, int wdw_a,
                                                       int be_a, int be_b)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, std::move(name),
                         sizes_of(raw_a, waw_a, rdw_a, wdw_a, 0, 0, 0, 0, be_a, be_b)) {}

CDB_SGATE_ASYNCHRONOUS_RAM::CDB_SGATE_ASYNCHRONOUS_RAM(std::string name, const CDB_SGATE_RAM_SIZES& sizes)
    : CDB_SGATE_RAM_BASE(CDB_SGATE_ASYNCHRONOUS_RAM_ENUM, std::move(name), sizes) {}
