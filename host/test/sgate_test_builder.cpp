/*
 * Builds small gate netlists for tests out of SGATE_SIG values, each standing for a driving
 * terminal, a constant or no connection, with an optional inversion. A typical method creates a
 * gate, wires its inputs through sgate_connect and returns the output signal or the gate, so calls
 * chain from input pins to output pins. Larger structures are composed from the smaller methods,
 * as the register RAM is from a decoder, registers and read multiplexers. The member m_last_dff
 * passes on the register that dff() just made, for callers that need the gate and not only its
 * output.
 */
#include "sgate_test_builder.h"

#include "msg_format.h"
#include "msg_internal_error.h"

// Applies one signal to one input terminal. An invalid signal leaves the input open, a valid one
// without a terminal is a constant, and any other joins the fanout of its driver. A null input
// terminal is skipped silently.
void sgate_connect(CDB_SGATE_ITERM* iterm, const SGATE_SIG& sig) {
  if (iterm == nullptr) return;
  if (!sig.valid) {
    iterm->disconnect();
    // The inversion goes too, so an open input does not keep one from an earlier connection.
    iterm->clear_invert();
  } else if (sig.oterm == nullptr) {
    // A constant is stored as 1 with an optional inversion, so the inverted form means 0.
    if (sig.inverted)
      iterm->set_gnd();
    else
      iterm->set_vcc();
  } else {
    sig.oterm->insert_fanout(iterm);
    // The inversion is set on the reading input, not on the driver, so other loads of the same
    // driver keep their own polarity.
    iterm->set_inverted(sig.inverted);
  }
}

// Resolves a path part by part, each under the name found before it, and returns the last. For
// "top|u1|r" it looks up top without a parent, u1 under top and r under u1. A path without a bar
// gives a single name that has no parent.
HDB_INSTANCE_NAME* SGATE_TEST_BUILDER::name(const std::string& path) {
  HDB_INSTANCE_NAME* parent = nullptr;
  size_t start = 0;
  while (true) {
    size_t bar = path.find('|', start);
    std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    parent = m_netlist->get_name_table().get_or_create(part, parent);
    if (bar == std::string::npos) return parent;
    start = bar + 1;
  }
}

SGATE_SIG SGATE_TEST_BUILDER::input(const std::string& pin) {
  return add(new CDB_SGATE_IO(name(pin), 0, pin))->get_oterm(0);
}

// Element i of the result is the pin named with index i: width 2 on pin "a" gives a[0], then a[1].
// output_bus() numbers its pins the same way, so a vector passed from one to the other keeps its
// bit order.
std::vector<SGATE_SIG> SGATE_TEST_BUILDER::input_bus(const std::string& pin, int width) {
  std::vector<SGATE_SIG> out;
  for (int i = 0; i < width; ++i) out.push_back(input(msg_format("%s[%d]", pin.c_str(), i)));
  return out;
}

CDB_SGATE_IO* SGATE_TEST_BUILDER::output(const std::string& pin, const SGATE_SIG& sig) {
  CDB_SGATE_IO* io = add(new CDB_SGATE_IO(name(pin), 1, pin));
  sgate_connect(io->get_iterm(0), sig);
  return io;
}

void SGATE_TEST_BUILDER::output_bus(const std::string& pin, const std::vector<SGATE_SIG>& sigs) {
  for (size_t i = 0; i < sigs.size(); ++i) output(msg_format("%s[%d]", pin.c_str(), (int)i), sigs[i]);
}

SGATE_SIG SGATE_TEST_BUILDER::buffer(const SGATE_SIG& in, const std::string& name) {
  CDB_SGATE_BUFFER* b = add(new CDB_SGATE_BUFFER(nullptr, 0, name));
  sgate_connect(b->get_input(), in);
  return b->get_oterm(0);
}

SGATE_SIG SGATE_TEST_BUILDER::comb(CDB_COMB_TYPE type, const std::vector<SGATE_SIG>& ins, const std::string& name) {
  CDB_SGATE_COMB* c = add(new CDB_SGATE_COMB(nullptr, type, true, name));
  // The current input count serves as the index of the next input, so the inputs follow the order
  // of the vector.
  for (const SGATE_SIG& s : ins) sgate_connect(c->create_input_term(DB_IN_DATAIN, c->get_iterm_count()), s);
  return c->get_oterm(0);
}

SGATE_SIG SGATE_TEST_BUILDER::mux2(const SGATE_SIG& sel, const SGATE_SIG& d0, const SGATE_SIG& d1,
                                   const std::string& name) {
  CDB_SGATE_MUX* m = add(new CDB_SGATE_MUX(nullptr, name));
  m->create_standard_inputs();
  // The select comes last among the gate's ordered inputs, although it is the first parameter
  // here.
  sgate_connect(m->get_ordered_input_term(0), d0);
  sgate_connect(m->get_ordered_input_term(1), d1);
  sgate_connect(m->get_ordered_input_term(2), sel);
  return m->get_oterm(0);
}

SGATE_SIG SGATE_TEST_BUILDER::dff(const SGATE_SIG& d, const SGATE_SIG& clk, const SGATE_DFF_CONTROLS& c,
                                  const std::string& name) {
  // The parameter hides the method of the same name, hence the explicit this. A register given an
  // empty name gets no instance name.
  CDB_SGATE_DFF* r = add(new CDB_SGATE_DFF(name.empty() ? nullptr : this->name(name), true, name));
  r->create_standard_inputs();
  // Slots are wired by position, so this order must match the one create_standard_inputs() sets
  // up.
  sgate_connect(r->get_slot(0), d);
  sgate_connect(r->get_slot(1), clk);
  sgate_connect(r->get_slot(2), c.aclr);
  sgate_connect(r->get_slot(3), c.apreset);
  sgate_connect(r->get_slot(4), c.ena);
  // This slot takes a constant that states a mode: 1 when the synchronous controls are gated by
  // the enable, otherwise 0.
  sgate_connect(r->get_slot(5), c.sync_ctrl_gated_by_ena ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
  sgate_connect(r->get_slot(6), c.sclr);
  sgate_connect(r->get_slot(7), c.sset);
  // The next dff() call overwrites this, so it must be read straight after the call it belongs to.
  m_last_dff = r;
  return r->get_oterm(0);
}

CDB_SGATE_OPERATOR* SGATE_TEST_BUILDER::op_mux(const std::vector<SGATE_SIG>& sel, const std::vector<SGATE_SIG>& data,
                                               const std::string& name) {
  // There must be one data input for each select value: two select signals need exactly four.
  if (data.size() != (size_t(1) << sel.size()))
    MSG_INTERNAL_ERROR::report("data.size() == 1 << sel.size()", "CDB", __FILE__, __LINE__);
  CDB_SGATE_OPERATOR* op = add(new CDB_SGATE_OPERATOR(name, CDB_OPER_MUX));
  CDB_SGATE_OPER_PORT_ENTRY* s = op->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(sel.size()));
  CDB_SGATE_OPER_PORT_ENTRY* d = op->create_port(CDB_OPER_PORT_DATA, static_cast<int>(data.size()));
  op->create_port(CDB_OPER_PORT_OUTPUT, 1);
  for (size_t i = 0; i < sel.size(); ++i) sgate_connect(s->get_iterm(static_cast<int>(i)), sel[i]);
  for (size_t i = 0; i < data.size(); ++i) sgate_connect(d->get_iterm(static_cast<int>(i)), data[i]);
  return op;
}

CDB_SGATE_OPERATOR* SGATE_TEST_BUILDER::op_decoder(const std::vector<SGATE_SIG>& addr, int outputs,
                                                   const std::string& name) {
  // A negative count asks for the full decode: three address signals give eight outputs.
  if (outputs < 0) outputs = 1 << addr.size();
  CDB_SGATE_OPERATOR* op = add(new CDB_SGATE_OPERATOR(name, CDB_OPER_DECODER));
  CDB_SGATE_OPER_PORT_ENTRY* a = op->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(addr.size()));
  op->create_port(CDB_OPER_PORT_OUTPUT, outputs);
  for (size_t i = 0; i < addr.size(); ++i) sgate_connect(a->get_iterm(static_cast<int>(i)), addr[i]);
  return op;
}

// Builds a memory out of single registers, one for each bit of each word. A word is written when
// its decoder output and the write enable are both 1, and one multiplexer for each data bit picks
// the word to read. The read address must be as wide as the write address, because op_mux() checks
// it against the number of words. Two address and four data signals give 4 words, 16 registers and
// 4 read multiplexers of 4 inputs.
SGATE_REGISTER_RAM SGATE_TEST_BUILDER::register_ram(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                                    const std::vector<SGATE_SIG>& raddr,
                                                    const std::vector<SGATE_SIG>& data, const SGATE_SIG& we,
                                                    const SGATE_SIG& clk, bool and_enable_style) {
  SGATE_REGISTER_RAM ram;
  const int depth = 1 << waddr.size();
  ram.decoder = op_decoder(waddr, depth, name + "_decoder");
  ram.words.resize(depth);
  // Indexed by bit and then word, the reverse of ram.words, so that q[b] can go whole to the read
  // multiplexer of bit b.
  std::vector<std::vector<SGATE_SIG>> q(data.size(), std::vector<SGATE_SIG>(depth));
  for (int w = 0; w < depth; ++w) {
    SGATE_SIG sel = and2(ram.decoder->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(w), we);
    for (size_t b = 0; b < data.size(); ++b) {
      std::string reg = msg_format("%s[%d][%d]", name.c_str(), w, (int)b);
      SGATE_DFF_CONTROLS c;
      if (and_enable_style) {
        // In this style the clock enable does the holding, so the data goes straight to the
        // register.
        c.ena = sel;
        dff(data[b], clk, c, reg);
      } else {
        // Hold multiplexer: the register reloads its own output unless this word is written.
        CDB_SGATE_MUX* m = add(new CDB_SGATE_MUX(nullptr, reg + "_hold"));
        // The multiplexer and the register feed each other, so mux2(), which wants its inputs at
        // once, does not fit. The multiplexer is made unconnected, the register is built on its
        // output, and only then are the multiplexer's inputs wired.
        m->create_standard_inputs();
        dff(m->get_oterm(0), clk, c, reg);
        // Input 0, taken while the word is not selected, is the output of the register made on the
        // line above.
        sgate_connect(m->get_ordered_input_term(0), m_last_dff->get_oterm(0));
        sgate_connect(m->get_ordered_input_term(1), data[b]);
        sgate_connect(m->get_ordered_input_term(2), sel);
      }
      ram.words[w].push_back(m_last_dff);
      q[b][w] = m_last_dff->get_oterm(0);
    }
  }
  for (size_t b = 0; b < data.size(); ++b) {
    CDB_SGATE_OPERATOR* rm = op_mux(raddr, q[b], msg_format("%s_read_mux_%d", name.c_str(), (int)b));
    ram.read_muxes.push_back(rm);
    // The outputs come directly from the read multiplexers with no register behind them, so they
    // follow the read address without waiting for a clock.
    ram.q.push_back(rm->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(0));
  }
  return ram;
}

CDB_SGATE_SYNCHRONOUS_RAM* SGATE_TEST_BUILDER::sync_ram(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                                        const std::vector<SGATE_SIG>& raddr,
                                                        const std::vector<SGATE_SIG>& data, const SGATE_SIG& we,
                                                        const SGATE_SIG& wclk, const SGATE_SIG& rclk, int read_width) {
  // A negative read width means the same width as the write data.
  if (read_width < 0) read_width = static_cast<int>(data.size());
  // The constructor takes the read address and data widths ahead of the write ones, the opposite
  // of this method's address parameters.
  CDB_SGATE_SYNCHRONOUS_RAM* ram = add(new CDB_SGATE_SYNCHRONOUS_RAM(
      name, static_cast<int>(raddr.size()), static_cast<int>(waddr.size()), read_width, static_cast<int>(data.size()), 0,
      0));
  ram->set_instance_name(this->name(name));
  for (size_t i = 0; i < data.size(); ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_DATAIN, (int)i), data[i]);
  for (size_t i = 0; i < waddr.size(); ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_WADDR_A, (int)i), waddr[i]);
  for (size_t i = 0; i < raddr.size(); ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_A, (int)i), raddr[i]);
  sgate_connect(ram->get_iterm_by_type(DB_IN_WE_A, 0), we);
  sgate_connect(ram->get_iterm_by_type(DB_IN_WCLK_A, 0), wclk);
  // The write and read clears are held at 0 and the read clock enable at 1, so callers supply only
  // addresses, data, write enable and clocks.
  sgate_connect(ram->get_iterm_by_type(DB_IN_WCLR_A, 0), SGATE_SIG::gnd());
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCLK_A, 0), rclk);
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCE_A, 0), SGATE_SIG::vcc());
  sgate_connect(ram->get_iterm_by_type(DB_IN_RCLR_A, 0), SGATE_SIG::gnd());
  return ram;
}

CDB_SGATE_WYSIWYG_RAM_BLOCK* SGATE_TEST_BUILDER::ram_block_atom(const std::string& name, int depth, int width,
                                                                unsigned flags_a) {
  auto* atom = add(new CDB_SGATE_WYSIWYG_RAM_BLOCK(this->name(name), name));
  atom->port(0).logical_depth = depth;
  atom->port(0).logical_width = width;
  atom->port(0).first_address = 0;
  // The address range includes both ends: a depth of 512 covers 0 to 511. Only the parameters of
  // port 0 are filled in, and no signal is connected here.
  atom->port(0).last_address = depth - 1;
  atom->port(0).flags = flags_a;
  atom->set_port_a_logical_name(name);
  return atom;
}

CDB_SGATE_WYSIWYG_LUTRAM* SGATE_TEST_BUILDER::lutram_atom(const std::string& name, const std::vector<SGATE_SIG>& waddr,
                                                          const std::vector<SGATE_SIG>& data) {
  auto* atom = add(new CDB_SGATE_WYSIWYG_LUTRAM(this->name(name), name));
  for (size_t i = 0; i < waddr.size(); ++i) sgate_connect(atom->create_input_term(DB_IN_WADDR_A, (int)i), waddr[i]);
  for (size_t i = 0; i < data.size(); ++i) sgate_connect(atom->create_input_term(DB_IN_DATAIN, (int)i), data[i]);
  // One data output is made however many data inputs there are, and no clock or write enable is
  // wired here.
  atom->create_output_term(DB_OUT_DATAOUT, 0);
  return atom;
}
