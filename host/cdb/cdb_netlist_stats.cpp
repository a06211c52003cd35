/*
 * Gathers design totals in one recursive walk over a netlist and its children. The callback in
 * compute adds to the counters directly, while clock drivers go into a set whose size becomes the
 * clock count after the walk.
 */
#include "cdb_netlist_stats.h"

#include <set>

#include "cdb_atom_netlist.h"
#include "msg_format.h"

namespace {

template <typename FN>
void for_each_atom(const CDB_ATOM_NETLIST& n, FN&& fn) {
  for (size_t i = 0; i < n.get_atom_list_size(); ++i) {
    CDB_ATOM_NODE* a = n.get_atom_list_entry(i);
    if (!a) continue;
    fn(a);
    if (a->get_child_netlist()) for_each_atom(*a->get_child_netlist(), fn);
  }
}

}  // namespace

CDB_NETLIST_STATS CDB_NETLIST_STATS::compute(const CDB_ATOM_NETLIST& netlist) {
  CDB_NETLIST_STATS s;
  // Holds the driver's atom id with its port type and index packed into one int: type 10, index 0
  // gives 655360. Indexes below 65536 cannot collide.
  std::set<std::pair<unsigned, int>> clocks;
  for_each_atom(netlist, [&](CDB_ATOM_NODE* a) {
    ++s.atoms;
    ++s.atoms_by_kind[cdb_basic_type_name(a->get_basic_type())];
    // Pins count as primary only in a netlist without a parent atom.
    if (a->get_basic_type() == CDB_BASIC_INPUT_PIN && !a->get_atom_netlist()->get_parent_atom()) ++s.primary_inputs;
    if (a->get_basic_type() == CDB_BASIC_OUTPUT_PIN && !a->get_atom_netlist()->get_parent_atom()) ++s.primary_outputs;
    for (CDB_ATOM_OTERM* o : a->oterms())
      if (o->has_fanout()) ++s.nets;
    for (CDB_ATOM_ITERM* t : a->iterms()) {
      if (t->is_vcc_or_gnd()) ++s.constant_ties;
      if (t->get_source()) ++s.connections;
      if (t->get_port_type() == DB_CLOCK && t->get_source()) {
        // Traced through the hierarchy to the leaf driver, so a clock that enters several child
        // netlists counts once.
        CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
        if (src) clocks.emplace(src->get_my_node()->get_id(), src->get_port_type() * 65536 + src->get_port_index());
      }
    }
  });
  s.clocks = clocks.size();
  return s;
}
