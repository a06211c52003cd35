// Compact construction of atom netlists for tests and benchmarks:
//
//   CDB_TEST_BUILDER b;
//   auto* clk = b.input("clk");
//   auto* a = b.ff("a", b.out(b.input("d")), b.out(clk));
//   auto* l = b.lut("l", {b.out(a)}, 0x1);            // NOT
//   b.ff("q", b.out(l), b.out(clk));
//   b.output("o", b.out(l));
//   auto netlist = b.release();
//
// Names are hierarchical paths; the builder keeps a name -> atom index for lookups.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cdb_atom_netlist.h"

// The terminals of a flip-flop with every control (null: no terminal of that kind).
struct CDB_TEST_FF_PINS {
  CDB_ATOM_OTERM* d = nullptr;
  CDB_ATOM_OTERM* clk = nullptr;
  CDB_ATOM_OTERM* ena = nullptr;
  CDB_ATOM_OTERM* aclr = nullptr;
  CDB_ATOM_OTERM* sclr = nullptr;
  CDB_ATOM_OTERM* sload = nullptr;
  CDB_ATOM_OTERM* sdata = nullptr;
};

class CDB_TEST_BUILDER {
 public:
  // Builds into a fresh netlist, or into an existing one (not owned).
  CDB_TEST_BUILDER();
  explicit CDB_TEST_BUILDER(CDB_ATOM_NETLIST* into);

  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }
  // Hands over the netlist built into a fresh one (null when building into an existing one).
  std::unique_ptr<CDB_ATOM_NETLIST> release();

  CDB_ATOM_NODE* input(const std::string& name);
  CDB_ATOM_NODE* output(const std::string& name, CDB_ATOM_OTERM* src);
  // A LUT of the sources (DATAA, DATAB ... in order), mask over those inputs.
  CDB_ATOM_NODE* lut(const std::string& name, std::initializer_list<CDB_ATOM_OTERM*> ins, unsigned long long mask);
  CDB_ATOM_NODE* lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, unsigned long long mask);
  // An arithmetic LUT: data inputs, carry input (may be null) and sum and carry outputs.
  CDB_ATOM_NODE* arith(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, CDB_ATOM_OTERM* cin,
                       unsigned long long mask);
  // A flip-flop with data and clock (and clock enable / clear when given).
  CDB_ATOM_NODE* ff(const std::string& name, CDB_ATOM_OTERM* d, CDB_ATOM_OTERM* clk, CDB_ATOM_OTERM* ena = nullptr,
                    CDB_ATOM_OTERM* clr = nullptr);
  // A flip-flop with synchronous clear, load and data as well.
  CDB_ATOM_NODE* ff(const std::string& name, const CDB_TEST_FF_PINS& pins);
  // Ties the atom's terminal of that port (added when missing) to constant 1 or 0.
  void tie(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, bool value);
  CDB_ATOM_NODE* lutram(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& addr, CDB_ATOM_OTERM* wdata,
                        CDB_ATOM_OTERM* clk);
  CDB_ATOM_NODE* ram(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, int outputs, CDB_ATOM_OTERM* clk);
  CDB_ATOM_NODE* dsp(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, int outputs);
  // A black box with named inputs and outputs; its child netlist is made when inputs or outputs
  // exist or with_child is set. Inputs are connected to the given sources (null: left open).
  CDB_ATOM_NODE* black_box(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& ins, int outputs,
                           bool with_child = true);
  // A top-level (or child-level) boundary atom with one output and, when src is given, one input.
  CDB_ATOM_NODE* boundary(const std::string& name, CDB_ATOM_OTERM* src);

  // The designated output of an atom (internal error when it has none).
  static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom);
  // Input-side boundary atom i of a box: its output drives the child's loads.
  static CDB_ATOM_NODE* box_input(const CDB_ATOM_NODE* box, int i);
  // Output-side boundary atom j of a box: its input is driven from inside.
  static CDB_ATOM_NODE* box_output(const CDB_ATOM_NODE* box, int j);
  void place(CDB_ATOM_NODE* atom, float x, float y) { atom->set_eplace_location(x, y); }

  // Atom by name (internal error when missing).
  CDB_ATOM_NODE* operator[](const std::string& name) const;

  // The standard small fixture: two clock domains (clka, clkb), FF -> LUT -> FF in each, a
  // high-fanout net of `fanout` loads driven by a LUT, and a black box with one input and output
  // holding one LUT.
  static std::unique_ptr<CDB_ATOM_NETLIST> two_domain_fixture(int fanout = 20);

 private:
  CDB_ATOM_NODE* remember(CDB_ATOM_NODE* atom);
  std::unique_ptr<CDB_ATOM_NETLIST> m_owned;
  CDB_ATOM_NETLIST* m_netlist;
  std::map<std::string, CDB_ATOM_NODE*> m_by_name;
};
