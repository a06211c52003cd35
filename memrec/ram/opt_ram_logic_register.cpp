/*
 * Creates the nine inputs of a register in slot order 0 to 8 and settles each as it is made: tied
 * to a constant, given a copied signal, or, for the data input, left open.
 */
#include "opt_ram_logic_register.h"

#include "sutil_sgate_util.h"

CDB_SGATE_ITERM* opt_ram_add_ordered_input(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, int slot) {
  CDB_SGATE_ITERM* it = node->create_input_term(type);
  node->set_ordered_input_term(slot, it);
  return it;
}

void opt_ram_copy_or_tie(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to, bool idle_vcc) {
  // The null test comes first, so an absent terminal never reaches the connection query.
  if (from != nullptr && cdb_iterm_is_connected(from))
    sutil_copy_fanin(from, to);
  else if (idle_vcc)
    to->set_vcc();
  else
    to->set_gnd();
}

CDB_SGATE_DFF* opt_ram_create_logic_register(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* name_node,
                                             const CDB_SGATE_ITERM* clock, const CDB_SGATE_ITERM* clear,
                                             const CDB_SGATE_ITERM* enable) {
  CDB_SGATE_DFF* dff = new CDB_SGATE_DFF(nullptr, true);
  netlist->add_node(dff, true);
  sutil_create_real_or_temp_name(dff, name_node, "dff");
  // Nothing drives slot 0 here, so the caller has to connect the data.
  opt_ram_add_ordered_input(dff, DB_IN_DATAIN, 0);
  opt_ram_copy_or_tie(clock, opt_ram_add_ordered_input(dff, DB_IN_CLK, 1), false);
  opt_ram_copy_or_tie(clear, opt_ram_add_ordered_input(dff, DB_IN_ACLR, 2), false);
  opt_ram_add_ordered_input(dff, DB_IN_APRESET, 3)->set_gnd();
  // The enable idles at 1 because a 0 would keep the register from loading.
  opt_ram_copy_or_tie(enable, opt_ram_add_ordered_input(dff, DB_IN_ENA, 4), true);
  opt_ram_add_ordered_input(dff, DB_IN_SYNC_CTRL_GATE, 5)->set_vcc();
  opt_ram_add_ordered_input(dff, DB_IN_SCLR, 6)->set_gnd();
  opt_ram_add_ordered_input(dff, DB_IN_SSET, 7)->set_gnd();
  opt_ram_add_ordered_input(dff, DB_IN_RESERVED_33, 8)->set_gnd();
  return dff;
}
