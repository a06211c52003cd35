/*
 * Steps a netlist one clock at a time in plain C++ state. The constructor sorts the atoms into
 * lists and sets the starting state, and cycle() then samples the outputs, works out the next
 * state from the present one and stores it. Values are looked up through input_value(), which adds
 * ties and inversion to what oterm_value() reads from the stored state. Callers should check ok()
 * first, since cycle() does not look at the error.
 */
#include "atom_cycle_eval.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "dev_device.h"

// The scan goes on after an atom it cannot model, so the error names the last such atom. Without a
// current device, writes are treated as unregistered.
ATOM_CYCLE_EVAL::ATOM_CYCLE_EVAL(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  m_registered_write = device && device->get_family() == 45;
  for (CDB_ATOM_NODE* atom : netlist->nodes()) {
    switch (atom->get_basic_type()) {
      case CDB_BASIC_INPUT_PIN:
        m_input_names.push_back(atom->get_name());
        break;
      case CDB_BASIC_OUTPUT_PIN:
        m_outputs.push_back(atom);
        break;
      case CDB_BASIC_FF:
        m_ffs.push_back(atom);
        m_ff_state[atom] = false;
        break;
      case CDB_BASIC_LUTRAM: {
        m_rams.push_back(atom);
        COLUMN& c = m_columns[atom];
        atom->get_bits_param(CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE + 0, &c.memory);
        break;
      }
      case CDB_BASIC_LCELL_COMB:
        if (atom->get_lutmask_value() != 0) m_error = atom->get_name() + ": only constant-0 LUTs are modelled";
        break;
      default:
        m_error = atom->get_name() + ": atom kind not modelled";
    }
  }
}

// A missing or unconnected input reads 0 whatever its inversion flag. Otherwise the comparison
// acts as an exclusive or: value 1 with inversion gives 0.
bool ATOM_CYCLE_EVAL::input_value(const CDB_ATOM_ITERM* iterm) {
  if (!iterm || !iterm->is_connected()) return false;
  const CDB_ATOM_OTERM* src = iterm->get_source();
  const bool v = src ? oterm_value(src) : true;  // a tie is 1, inverted 0
  return v != iterm->is_inverted();
}

// Reads stored state only and never follows an atom's inputs, so there is no recursion. An input
// pin the caller gave no value for reads 0.
bool ATOM_CYCLE_EVAL::oterm_value(const CDB_ATOM_OTERM* oterm) {
  const CDB_ATOM_NODE* atom = oterm->get_my_node();
  switch (atom->get_basic_type()) {
    case CDB_BASIC_INPUT_PIN: {
      auto it = m_inputs.find(atom->get_name());
      return it != m_inputs.end() && it->second;
    }
    case CDB_BASIC_FF:
      return m_ff_state[atom];
    case CDB_BASIC_LUTRAM:
      return m_columns[atom].out;
    default:
      return false;  // the constant-0 LUT
  }
}

bool ATOM_CYCLE_EVAL::value_of(const CDB_ATOM_OTERM* oterm) { return oterm_value(oterm); }

std::map<std::string, bool> ATOM_CYCLE_EVAL::cycle(const std::map<std::string, bool>& in) {
  m_inputs = in;
  std::map<std::string, bool> out;
  for (CDB_ATOM_NODE* o : m_outputs) out[o->get_name()] = input_value(o->get_input_term_by_type(DB_DATAIN));
  // An unconnected enable counts as on, whereas input_value() alone would return 0 for it.
  auto enabled = [this](const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    const CDB_ATOM_ITERM* e = atom->get_input_term_by_type(port);
    return !e || !e->is_connected() || input_value(e);
  };
  // Data is read from m_ff_state while results go into this copy, so a chain of flip-flops moves
  // by one stage per clock whatever the list order. A disabled flip-flop keeps its copied value.
  std::map<const CDB_ATOM_NODE*, bool> next_ff = m_ff_state;
  for (CDB_ATOM_NODE* ff : m_ffs)
    if (enabled(ff, DB_ENA)) next_ff[ff] = input_value(ff->get_input_term_by_type(DB_FF_DATA));
  // Addresses come from column outputs, so every column reads the present state first.
  struct EDGE {
    bool write = false;
    unsigned waddr = 0, raddr = 0;
    bool din = false;
  };
  std::map<const CDB_ATOM_NODE*, EDGE> edges;
  for (CDB_ATOM_NODE* ram : m_rams) {
    EDGE e;
    e.din = input_value(ram->get_input_term_by_type(DB_LUTRAM_DATA_IN));
    // The out-of-range read address makes the bounds check below fail, so the output holds. The
    // data input was sampled beforehand because a pending write needs it even now.
    if (!enabled(ram, DB_LUTRAM_ENA0)) {
      // Disabled: no read and no new write; a registered write asked for before still happens.
      e.raddr = ~0u;
      if (m_registered_write) edges[ram] = e;
      continue;
    }
    long long bits = 0;
    ram->get_int_param(128, &bits);
    // Port index i supplies address bit i: inputs 1, 0, 1 for i = 0 to 2 give address 5.
    for (int i = 0; i < bits; ++i) {
      e.waddr |= static_cast<unsigned>(input_value(ram->get_input_term_by_type(DB_LUTRAM_WADDR, i))) << i;
      e.raddr |= static_cast<unsigned>(input_value(ram->get_input_term_by_type(DB_LUTRAM_RADDR, i))) << i;
    }
    e.write = input_value(ram->get_input_term_by_type(DB_LUTRAM_WRITE_ENABLE));
    edges[ram] = e;
  }
  for (auto& [ram, e] : edges) {
    COLUMN& c = m_columns[ram];
    // The read precedes both kinds of write, so reading the address being written returns the old
    // word.
    if (e.raddr < c.memory.size()) c.out = c.memory[e.raddr];
    if (!m_registered_write) {
      if (e.write && e.waddr < c.memory.size()) c.memory[e.waddr] = e.din;
      continue;
    }
    // Uses the address kept from the previous clock with the present data, and must run before the
    // two lines below replace the request. A request for address 3 at clock 1 stores clock 2's
    // data there, and a read first sees it at clock 3.
    if (c.pending && c.pending_addr < c.memory.size()) c.memory[c.pending_addr] = e.din;
    c.pending = e.write;
    c.pending_addr = e.waddr;
  }
  m_ff_state = next_ff;
  return out;
}
