// A builder of synthesis gate netlists for tests and benchmarks. Signals are values: an output
// terminal with an inversion, or a constant. Every gate is added to the netlist, which owns it.
//
//   SGATE_TEST_BUILDER b(&netlist);
//   SGATE_SIG clk = b.input("clk"), d = b.input("d");
//   SGATE_SIG q = b.dff(d, clk);
//   b.output("q", !q);
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cdb_sgate_wysiwyg.h"
#include "hdb_sgate_option.h"

struct SGATE_SIG {
  CDB_SGATE_OTERM* oterm = nullptr;  // null: a constant (or nothing when !valid)
  bool inverted = false;             // with a null oterm: the constant is 0 when inverted
  bool valid = true;                 // false: leave the input unconnected

  SGATE_SIG() = default;
  SGATE_SIG(CDB_SGATE_OTERM* ot) : oterm(ot) {}  // NOLINT: a terminal is a signal
  static SGATE_SIG vcc() { return SGATE_SIG(); }
  static SGATE_SIG gnd() {
    SGATE_SIG s;
    s.inverted = true;
    return s;
  }
  static SGATE_SIG none() {
    SGATE_SIG s;
    s.valid = false;
    return s;
  }
  SGATE_SIG operator!() const {
    SGATE_SIG s = *this;
    s.inverted = !s.inverted;
    return s;
  }
  bool is_constant() const { return valid && oterm == nullptr; }
};

// Connects an input to a signal (a constant through set_vcc / set_gnd, none leaves it unconnected).
void sgate_connect(CDB_SGATE_ITERM* iterm, const SGATE_SIG& sig);

// Register controls; absent ones take their idle values.
struct SGATE_DFF_CONTROLS {
  SGATE_SIG ena = SGATE_SIG::vcc();
  SGATE_SIG aclr = SGATE_SIG::gnd();
  SGATE_SIG apreset = SGATE_SIG::gnd();
  SGATE_SIG sclr = SGATE_SIG::gnd();
  SGATE_SIG sset = SGATE_SIG::gnd();
  bool sync_ctrl_gated_by_ena = true;
};

// A register-array RAM built from gates: one register per word bit, written through an op-11
// decoder and either a hold multiplexer or an AND of the decoder output with the write enable on the
// register's enable; read through one op-9 multiplexer per data bit.
struct SGATE_REGISTER_RAM {
  std::vector<std::vector<CDB_SGATE_DFF*>> words;  // [word][bit]
  CDB_SGATE_OPERATOR* decoder = nullptr;
  std::vector<CDB_SGATE_OPERATOR*> read_muxes;  // per data bit
  std::vector<SGATE_SIG> q;                     // read data per bit
};

class SGATE_TEST_BUILDER {
 public:
  explicit SGATE_TEST_BUILDER(CDB_SGATE_NETLIST* netlist) : m_netlist(netlist) {}
  CDB_SGATE_NETLIST* netlist() const { return m_netlist; }

  // Instance name "<path>" made of '|'-separated parts (under the netlist's name table).
  HDB_INSTANCE_NAME* name(const std::string& path);

  SGATE_SIG input(const std::string& pin);
  std::vector<SGATE_SIG> input_bus(const std::string& pin, int width);  // pins "pin[i]"
  CDB_SGATE_IO* output(const std::string& pin, const SGATE_SIG& sig);
  void output_bus(const std::string& pin, const std::vector<SGATE_SIG>& sigs);

  SGATE_SIG buffer(const SGATE_SIG& in, const std::string& name = "");
  SGATE_SIG comb(CDB_COMB_TYPE type, const std::vector<SGATE_SIG>& ins, const std::string& name = "");
  SGATE_SIG and2(const SGATE_SIG& a, const SGATE_SIG& b) { return comb(CDB_COMB_AND, {a, b}); }
  SGATE_SIG or2(const SGATE_SIG& a, const SGATE_SIG& b) { return comb(CDB_COMB_OR, {a, b}); }
  SGATE_SIG xor2(const SGATE_SIG& a, const SGATE_SIG& b) { return comb(CDB_COMB_XOR, {a, b}); }
  SGATE_SIG mux2(const SGATE_SIG& sel, const SGATE_SIG& d0, const SGATE_SIG& d1, const std::string& name = "");
  SGATE_SIG dff(const SGATE_SIG& d, const SGATE_SIG& clk, const SGATE_DFF_CONTROLS& c = {},
                const std::string& name = "");
  CDB_SGATE_DFF* last_dff() const { return m_last_dff; }
  // Op-9 multiplexer over 2^sel.size() data signals.
  CDB_SGATE_OPERATOR* op_mux(const std::vector<SGATE_SIG>& sel, const std::vector<SGATE_SIG>& data,
                             const std::string& name = "");
  // Op-11 decoder with `outputs` outputs (default 2^addr.size()).
  CDB_SGATE_OPERATOR* op_decoder(const std::vector<SGATE_SIG>& addr, int outputs = -1, const std::string& name = "");

  SGATE_REGISTER_RAM register_ram(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                  const std::vector<SGATE_SIG>& raddr, const std::vector<SGATE_SIG>& data,
                                  const SGATE_SIG& we, const SGATE_SIG& clk, bool and_enable_style);

  // A synchronous RAM gate with its port-A inputs connected; read clock `rclk` (a constant for a
  // combinational read). Unused port-A controls take idle values.
  CDB_SGATE_SYNCHRONOUS_RAM* sync_ram(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                      const std::vector<SGATE_SIG>& raddr, const std::vector<SGATE_SIG>& data,
                                      const SGATE_SIG& we, const SGATE_SIG& wclk, const SGATE_SIG& rclk,
                                      int read_width = -1);

  // Sets a per-instance option on the instance name at `path` (see name()).
  void option(const std::string& path, int option, int value) { hdb_set_option(name(path), option, value); }

  // User atoms: a memory-block atom with port-A geometry and flags, a LUT-RAM atom with write
  // addresses (37) and data (20) connected.
  CDB_SGATE_WYSIWYG_RAM_BLOCK* ram_block_atom(const std::string& name, int depth, int width, unsigned flags_a = 0);
  CDB_SGATE_WYSIWYG_LUTRAM* lutram_atom(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                        const std::vector<SGATE_SIG>& data);

  // Adds a gate built elsewhere and returns it.
  template <class T>
  T* add(T* node) {
    m_netlist->add_node(node, true);
    return node;
  }

 private:
  CDB_SGATE_NETLIST* m_netlist;
  CDB_SGATE_DFF* m_last_dff = nullptr;
};
