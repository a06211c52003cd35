/*
 * Turns a netlist atom into the plain descriptor that the LAB checker works on. The kind is
 * settled first, because it decides how the input terminals are sorted into data and control nets.
 * Nets are packed numbers, so two inputs read the same net exactly when those numbers match.
 */
#include "lblk_cdb_describer.h"

#include "cdb_atom_netlist.h"

LBLK_NET LBLK_CDB_DESCRIBER::net_of(const CDB_ATOM_OTERM* o) {
  if (!o) return LBLK_NO_NET;
  // The masks keep the port fields from running into each other: node 5, port type 2, index 3
  // gives 83886080 + 512 + 3 = 83886595.
  return (static_cast<LBLK_NET>(o->get_my_node()->get_id()) << 24) |
         (static_cast<LBLK_NET>(o->get_port_type() & 0xFFFF) << 8) | static_cast<LBLK_NET>(o->get_port_index() & 0xFF);
}

const LBLK_CDB_DESCRIBER* LBLK_CDB_DESCRIBER::get() {
  static const LBLK_CDB_DESCRIBER s_describer;
  return &s_describer;
}

LBLK_ATOM_DESC LBLK_CDB_DESCRIBER::describe(CDB_ATOM_NODE* atom) const {
  LBLK_ATOM_DESC d;
  d.atom = atom;
  d.id = atom->get_id();
  d.name = atom->get_name();
  if (atom->is_lutram())
    d.kind = LBLK_ATOM_KIND::LUTRAM;
  else if (atom->is_lcell_comb())
    d.kind = LBLK_ATOM_KIND::LUT;
  else if (atom->is_ff())
    d.kind = LBLK_ATOM_KIND::FF;
  else
    d.kind = LBLK_ATOM_KIND::OTHER;
  auto source_net = [](const CDB_ATOM_ITERM* t) {
    return t && t->is_connected() ? net_of(t->get_source(CDB_TRAVERSE::LOCAL)) : LBLK_NO_NET;
  };
  for (CDB_ATOM_ITERM* t : atom->iterms()) {
    const int p = t->get_port_type();
    if (d.kind == LBLK_ATOM_KIND::FF) {
      // The data net goes to the front because the checker reads data_nets[0] as the register's
      // data.
      if (p == DB_FF_DATA) d.data_nets.insert(d.data_nets.begin(), source_net(t)), d.data_iterm = t;
      else if (p == DB_SDATA) d.data_nets.push_back(source_net(t));
      else if (p == DB_CLOCK) d.clock_net = source_net(t);
      else if (p == DB_ENA) d.ena_net = source_net(t);
      else if (p == DB_CLR) d.clear_net = source_net(t);
      else if (p == DB_SCLR) d.sclr_net = source_net(t);
    } else if (cdb_is_lut_data_port(p) && t->is_connected()) {
      // An input without a source net still counts as a connected input.
      ++d.num_data_inputs;
      if (LBLK_NET n = source_net(t); n != LBLK_NO_NET) d.data_nets.push_back(n);
    } else if (d.kind != LBLK_ATOM_KIND::OTHER && t->is_connected()) {
      // Carry, share and LUT-RAM write inputs also come in on LAB lines.
      if (LBLK_NET n = source_net(t); n != LBLK_NO_NET) d.data_nets.push_back(n);
    }
  }
  if (d.kind == LBLK_ATOM_KIND::FF && d.data_nets.empty()) d.data_nets.push_back(LBLK_NO_NET);
  for (CDB_ATOM_OTERM* o : atom->oterms()) d.out_nets.push_back(net_of(o));
  return d;
}
