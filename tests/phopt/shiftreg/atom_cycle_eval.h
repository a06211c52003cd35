// A cycle evaluator of placed atom netlists built from input pins, output pins, flip-flops on one
// clock, LUT-RAM columns and constant LUTs (the ground cell), enough to compare a design before and
// after its register chains became LUT-RAM. Per cycle: the inputs are applied, every output is
// sampled, then every register and memory column takes its clock edge at once.
//
// A flip-flop takes its data when its clock enable is high (or absent). A LUT-RAM column, under
// its clock enable, writes its data input at the write address when its write enable is high and
// registers the word at the read address (read before write); its output is that register. All
// state starts at 0, a memory column with its initial contents. Inversion flags and constant ties
// count as the host writes them (a tie without inversion is 1). On family 45 a column's write port
// is registered: the write its enables and write address ask for at one clock happens at the next,
// with the data then on its data input (the explicit data register in front of it).
#pragma once

#include <map>
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class ATOM_CYCLE_EVAL {
 public:
  // Internal error text in *error (and an empty evaluator) for an atom kind it does not model.
  explicit ATOM_CYCLE_EVAL(CDB_ATOM_NETLIST* netlist);
  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // Input pin names in netlist order.
  const std::vector<std::string>& inputs() const { return m_input_names; }
  // One cycle with the given input values (by pin name); returns the output pin values by name,
  // sampled before the clock edge.
  std::map<std::string, bool> cycle(const std::map<std::string, bool>& in);
  // The value an output terminal shows now (after the last cycle's edge, before the next inputs).
  bool value_of(const CDB_ATOM_OTERM* oterm);

 private:
  bool input_value(const CDB_ATOM_ITERM* iterm);
  bool oterm_value(const CDB_ATOM_OTERM* oterm);

  CDB_ATOM_NETLIST* m_netlist;
  std::string m_error;
  std::vector<std::string> m_input_names;
  std::map<std::string, bool> m_inputs;
  std::map<const CDB_ATOM_NODE*, bool> m_ff_state;
  struct COLUMN {
    std::vector<bool> memory;
    bool out = false;
    bool pending = false;  // family 45: a write asked for at the last clock
    unsigned pending_addr = 0;
  };
  bool m_registered_write = false;
  std::map<const CDB_ATOM_NODE*, COLUMN> m_columns;
  std::vector<CDB_ATOM_NODE*> m_ffs, m_rams, m_outputs;
};
