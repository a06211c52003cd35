/*
 * Builds small atom netlists for tests, one call per atom, with sources passed as output terminals
 * so that calls chain from drivers to loads. Each creating method makes the atom, adds and
 * connects its terminals, and records it by name for operator[]. A builder either owns a new
 * netlist, handed over by release(), or fills one owned elsewhere, such as the child netlist of a
 * black box. A null source generally means no connection; whether the terminal still exists
 * depends on the method. two_domain_fixture combines these calls into a ready-made design.
 */
#include "cdb_test_builder.h"

#include "msg_internal_error.h"

CDB_TEST_BUILDER::CDB_TEST_BUILDER() : m_owned(std::make_unique<CDB_ATOM_NETLIST>()), m_netlist(m_owned.get()) {}
// m_owned stays null here, so release() on such a builder returns null and the netlist remains
// with its owner.
CDB_TEST_BUILDER::CDB_TEST_BUILDER(CDB_ATOM_NETLIST* into) : m_netlist(into) {}

std::unique_ptr<CDB_ATOM_NETLIST> CDB_TEST_BUILDER::release() {
  // The recorded atoms belong to the netlist being given away, so the names are dropped before
  // they can dangle. Lookups by name must therefore happen before release().
  m_by_name.clear();
  return std::move(m_owned);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::remember(CDB_ATOM_NODE* atom) {
  // emplace keeps the first atom recorded under a name; a later one of the same name is created
  // but not found by operator[].
  m_by_name.emplace(atom->get_name(), atom);
  return atom;
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::input(const std::string& name) {
  return remember(m_netlist->create_atom(CDB_BASIC_INPUT_PIN, name));
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::output(const std::string& name, CDB_ATOM_OTERM* src) {
  CDB_ATOM_NODE* a = m_netlist->create_atom(CDB_BASIC_OUTPUT_PIN, name);
  // The data terminal is made even without a source, so a test can connect it later.
  CDB_ATOM_ITERM* t = a->add_iterm(DB_DATAIN);
  if (src) m_netlist->connect(t, src);
  return remember(a);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::lut(const std::string& name, std::initializer_list<CDB_ATOM_OTERM*> ins,
                                     unsigned long long mask) {
  return lut(name, std::vector<CDB_ATOM_OTERM*>(ins), mask);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins,
                                     unsigned long long mask) {
  // Checked before the atom is created, as the mask covers at most max_num_inputs inputs.
  if (ins.size() > static_cast<size_t>(CDB_LUTMASK::max_num_inputs))
    MSG_INTERNAL_ERROR::report("ins.size() <= 6", "CDB", "cdb_test_builder.cpp", __LINE__);
  CDB_ATOM_NODE* a = m_netlist->create_atom(CDB_BASIC_LCELL_COMB, name);
  for (size_t i = 0; i < ins.size(); ++i) {
    CDB_ATOM_ITERM* t = a->add_iterm(cdb_lut_data_port(static_cast<int>(i)));
    // A null entry leaves its terminal unconnected but still takes up position i, so later inputs
    // keep their ports and the mask's input count stays ins.size().
    if (ins[i]) m_netlist->connect(t, ins[i]);
  }
  a->set_lutmask(CDB_LUTMASK(mask, static_cast<int>(ins.size())));
  return remember(a);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::arith(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins,
                                       CDB_ATOM_OTERM* cin, unsigned long long mask) {
  // lut() has already recorded the atom by name, so it is not remembered again below.
  CDB_ATOM_NODE* a = lut(name, ins, mask);
  // The carry input exists even when cin is null, unlike the optional pins of ff().
  CDB_ATOM_ITERM* c = a->add_iterm(DB_CIN);
  if (cin) m_netlist->connect(c, cin);
  a->add_oterm(DB_SUM_OUT);
  a->add_oterm(DB_COUT);
  return a;
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::ff(const std::string& name, CDB_ATOM_OTERM* d, CDB_ATOM_OTERM* clk,
                                    CDB_ATOM_OTERM* ena, CDB_ATOM_OTERM* clr) {
  CDB_ATOM_NODE* a = m_netlist->create_atom(CDB_BASIC_FF, name);
  auto hook = [&](DB_INPUT_PORT_TYPE port, CDB_ATOM_OTERM* src) {
    // The terminal is created only when there is a source, so an absent clock, enable or clear
    // leaves no terminal behind.
    if (src) m_netlist->connect(a->add_iterm(port), src);
  };
  hook(DB_FF_DATA, d);
  // Data is the exception: a flip-flop without a source still gets an unconnected data terminal.
  if (!d) a->add_iterm(DB_FF_DATA);
  hook(DB_CLOCK, clk);
  hook(DB_ENA, ena);
  hook(DB_CLR, clr);
  return remember(a);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::ff(const std::string& name, const CDB_TEST_FF_PINS& pins) {
  // The basic pins and the recording by name come from the other overload; the synchronous pins
  // are added only when given.
  CDB_ATOM_NODE* a = ff(name, pins.d, pins.clk, pins.ena, pins.aclr);
  if (pins.sclr) m_netlist->connect(a->add_iterm(DB_SCLR), pins.sclr);
  if (pins.sload) m_netlist->connect(a->add_iterm(DB_SLOAD), pins.sload);
  if (pins.sdata) m_netlist->connect(a->add_iterm(DB_SDATA), pins.sdata);
  return a;
}

void CDB_TEST_BUILDER::tie(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, bool value) {
  // Creates the terminal if the atom lacks it, so a pin that ff() left out can be tied as well.
  m_netlist->tie(atom->get_or_add_iterm(port), value);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::lutram(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& addr,
                                        CDB_ATOM_OTERM* wdata, CDB_ATOM_OTERM* clk) {
  CDB_ATOM_NODE* a = m_netlist->create_atom(CDB_BASIC_LUTRAM, name);
  for (size_t i = 0; i < addr.size(); ++i) {
    // Address bits use the same data ports as LUT inputs, in order; a null bit keeps its place
    // unconnected, while write data and clock get terminals only when given.
    CDB_ATOM_ITERM* t = a->add_iterm(cdb_lut_data_port(static_cast<int>(i)));
    if (addr[i]) m_netlist->connect(t, addr[i]);
  }
  if (wdata) m_netlist->connect(a->add_iterm(DB_LUTRAM_DATA_IN), wdata);
  if (clk) m_netlist->connect(a->add_iterm(DB_CLOCK), clk);
  return remember(a);
}

namespace {
CDB_ATOM_NODE* block(CDB_ATOM_NETLIST* n, CDB_ATOM_BASIC_TYPE type, const std::string& name,
                     const std::vector<CDB_ATOM_OTERM*>& ins, int outputs, CDB_ATOM_OTERM* clk) {
  // Shared by ram() and dsp(), which record the result themselves since this function has no
  // access to the name map. Inputs and outputs are told apart by index, counted from 0.
  CDB_ATOM_NODE* a = n->create_atom(type, name);
  for (size_t i = 0; i < ins.size(); ++i) {
    CDB_ATOM_ITERM* t = a->add_iterm(DB_DATAIN, static_cast<unsigned short>(i));
    if (ins[i]) n->connect(t, ins[i]);
  }
  if (clk) n->connect(a->add_iterm(DB_CLOCK), clk);
  for (int j = 0; j < outputs; ++j) a->add_oterm(DB_DATAOUT, static_cast<unsigned short>(j));
  return a;
}
}  // namespace

CDB_ATOM_NODE* CDB_TEST_BUILDER::ram(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, int outputs,
                                     CDB_ATOM_OTERM* clk) {
  return remember(block(m_netlist, CDB_BASIC_RAM, name, ins, outputs, clk));
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::dsp(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, int outputs) {
  return remember(block(m_netlist, CDB_BASIC_MAC, name, ins, outputs, nullptr));
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::black_box(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins,
                                           int outputs, bool with_child) {
  CDB_ATOM_NODE* box = m_netlist->create_atom(CDB_BASIC_BLACK_BOX, name);
  // The child netlist is created before any pin is added. A box without pins gets one only when
  // with_child asks for it.
  if (with_child || !ins.empty() || outputs > 0) m_netlist->create_child_netlist(box);
  for (size_t i = 0; i < ins.size(); ++i) {
    m_netlist->add_box_input(box, "in" + std::to_string(i));
    // The new pin is found again by its index, which relies on the pins being added in order from
    // 0.
    if (ins[i]) m_netlist->connect(box->get_input_term_by_type(DB_DATAIN, static_cast<unsigned short>(i)), ins[i]);
  }
  for (int j = 0; j < outputs; ++j) m_netlist->add_box_output(box, "out" + std::to_string(j));
  return remember(box);
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::boundary(const std::string& name, CDB_ATOM_OTERM* src) {
  CDB_ATOM_NODE* b = m_netlist->create_atom(CDB_BASIC_BOUNDARY, name);
  // The output always exists, while the input terminal is made only when there is a source.
  b->add_oterm(DB_DATAOUT);
  if (src) m_netlist->connect(b->add_iterm(DB_DATAIN), src);
  return remember(b);
}

CDB_ATOM_OTERM* CDB_TEST_BUILDER::out(const CDB_ATOM_NODE* atom) {
  // A null atom and an atom without a designated output are reported alike.
  CDB_ATOM_OTERM* o = atom ? atom->get_designated_output() : nullptr;
  if (!o) MSG_INTERNAL_ERROR::report("atom has an output", "CDB", "cdb_test_builder.cpp", __LINE__);
  return o;
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::box_input(const CDB_ATOM_NODE* box, int i) {
  CDB_ATOM_ITERM* t = box->get_input_term_by_type(DB_DATAIN, static_cast<unsigned short>(i));
  if (!t || !t->get_hier_equivalent()) MSG_INTERNAL_ERROR::report("box input", "CDB", "cdb_test_builder.cpp", __LINE__);
  // Crosses from the box's outer terminal to the atom inside the child netlist that stands for it;
  // inner logic reads that atom's output.
  return t->get_hier_equivalent()->get_my_node();
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::box_output(const CDB_ATOM_NODE* box, int j) {
  CDB_ATOM_OTERM* t = box->get_output_term_by_type(DB_DATAOUT, static_cast<unsigned short>(j));
  if (!t || !t->get_hier_equivalent()) MSG_INTERNAL_ERROR::report("box output", "CDB", "cdb_test_builder.cpp", __LINE__);
  // The inner counterpart for an output: logic in the child netlist drives this atom's data input.
  return t->get_hier_equivalent()->get_my_node();
}

CDB_ATOM_NODE* CDB_TEST_BUILDER::operator[](const std::string& name) const {
  auto it = m_by_name.find(name);
  if (it == m_by_name.end()) MSG_INTERNAL_ERROR::report("atom by name", "CDB", "cdb_test_builder.cpp", __LINE__);
  return it->second;
}

std::unique_ptr<CDB_ATOM_NETLIST> CDB_TEST_BUILDER::two_domain_fixture(int fanout) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* clka = out(b.input("clka"));
  CDB_ATOM_OTERM* clkb = out(b.input("clkb"));
  CDB_ATOM_OTERM* din = out(b.input("din"));
  // Domain a: fa0 -> la -> fa1
  CDB_ATOM_NODE* fa0 = b.ff("fa0", din, clka);
  // Mask bits 1 and 2 are set, the rows where exactly one of the two inputs is high.
  CDB_ATOM_NODE* la = b.lut("la", {out(fa0), din}, 0x6);  // XOR
  CDB_ATOM_NODE* fa1 = b.ff("fa1", out(la), clka);
  // Domain b: fb0 -> lb -> fb1
  CDB_ATOM_NODE* fb0 = b.ff("fb0", out(fa1), clkb);
  // With one input only bit 0 is set, so the output is high when the input is low.
  CDB_ATOM_NODE* lb = b.lut("lb", {out(fb0)}, 0x1);  // NOT
  CDB_ATOM_NODE* fb1 = b.ff("fb1", out(lb), clkb);
  b.output("q", out(fb1));
  // High-fanout net: hf drives `fanout` flip-flops of domain a.
  CDB_ATOM_NODE* hf = b.lut("hf", {out(fa1), out(fb1)}, 0x8);  // AND
  // The loads are clocked by clka while hf also reads fb1, so these paths cross from domain b to
  // a; fb0 above takes fa1 and crosses the other way. A fanout of 0 leaves hf without loads.
  for (int i = 0; i < fanout; ++i) b.ff("hf_load" + std::to_string(i), out(hf), clka);
  // A black box with one LUT inside between its input and output.
  CDB_ATOM_NODE* box = b.black_box("bb", {out(la)}, 1);
  // This builder borrows the box's child netlist, so the inverter is created inside the box and
  // its names stay apart from those in b.
  CDB_TEST_BUILDER inner(box->get_child_netlist());
  CDB_ATOM_NODE* il = inner.lut("bb|inv", {out(box_input(box, 0))}, 0x1);
  // Closes the inner path from box input through the inverter to box output; the connection is
  // made on the child netlist, where both ends live.
  box->get_child_netlist()->connect(box_output(box, 0)->get_input_term_by_type(DB_DATAIN), out(il));
  b.output("bq", out(box));
  return b.release();
}
