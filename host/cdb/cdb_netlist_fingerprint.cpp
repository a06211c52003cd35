/*
 * Writes a netlist hierarchy as text that can be compared as a string. collect fixes the order of
 * the atoms, their positions become their numbers, and only then is the text written, because a
 * connection may name an atom that comes later. Terminals and loads are printed in their stored
 * order, so the same loads in another order give another text.
 */
#include "cdb_netlist_fingerprint.h"

#include <map>
#include <vector>

#include "cdb_atom_netlist.h"
#include "msg_format.h"

namespace {

void collect(const CDB_ATOM_NETLIST& n, std::vector<const CDB_ATOM_NODE*>& order) {
  for (size_t i = 0; i < n.get_atom_list_size(); ++i) {
    const CDB_ATOM_NODE* a = n.get_atom_list_entry(i);
    if (!a) continue;
    // The box goes in before its children: a list of A, box B holding X, and C is numbered A 0, B
    // 1, X 2, C 3.
    order.push_back(a);
    if (a->get_child_netlist()) collect(*a->get_child_netlist(), order);
  }
}

}  // namespace

std::string cdb_netlist_fingerprint(const CDB_ATOM_NETLIST& netlist) {
  std::vector<const CDB_ATOM_NODE*> order;
  collect(netlist, order);
  // Keyed by pointer but used only for lookups. Iterating over it would bring memory addresses
  // into the order of the text.
  std::map<const CDB_ATOM_NODE*, size_t> number;
  for (size_t i = 0; i < order.size(); ++i) number[order[i]] = i;
  std::string out;
  for (size_t i = 0; i < order.size(); ++i) {
    const CDB_ATOM_NODE* a = order[i];
    out += msg_format("%zu %s %s mask=%016llX pu=%d impl=%d bits=", i, cdb_basic_type_name(a->get_basic_type()),
                      a->get_name().c_str(), a->get_lutmask_value(), a->get_power_up(), static_cast<int>(a->get_phys_impl()));
    for (int b = 0; b < 64; ++b)
      if (a->test_bit(b)) out += msg_format("%d,", b);
    out += msg_format(" loc=%u/%d ep=%g,%g", a->get_location_index(), a->get_location_element(),
                      static_cast<double>(a->get_eplace_x()), static_cast<double>(a->get_eplace_y()));
    // The prefixes p, s and b keep integer, string and bit parameters with equal ids apart;
    // integer parameter 38 set to 1 prints as p38=1.
    for (const auto& [id, v] : a->get_int_params()) out += msg_format(" p%d=%lld", id, v);
    for (const auto& [id, v] : a->get_string_params()) out += msg_format(" s%d=\"%s\"", id, v.c_str());
    for (const auto& [id, v] : a->get_bits_params()) {
      out += msg_format(" b%d=", id);
      for (bool bit : v) out += bit ? '1' : '0';
    }
    out += "\n";
    for (const CDB_ATOM_ITERM* t : a->iterms()) {
      out += msg_format("  in %s flags=%02X", t->get_wysiwyg_port_name().c_str(), t->get_flags());
      // at() throws when the driver was not collected, so every driver, load and partner must lie
      // within the walked hierarchy.
      if (const CDB_ATOM_OTERM* s = t->get_source())
        out += msg_format(" <- %zu.%s", number.at(s->get_my_node()), s->get_wysiwyg_port_name().c_str());
      out += "\n";
    }
    for (const CDB_ATOM_OTERM* o : a->oterms()) {
      out += msg_format("  out %s loads=", o->get_wysiwyg_port_name().c_str());
      for (const CDB_ATOM_ITERM* l : o->get_raw_fanout())
        out += msg_format("%zu.%s,", number.at(l->get_my_node()), l->get_wysiwyg_port_name().c_str());
      if (const CDB_ATOM_ITERM* e = o->get_hier_equivalent())
        out += msg_format(" pair=%zu.%s", number.at(e->get_my_node()), e->get_wysiwyg_port_name().c_str());
      out += "\n";
    }
  }
  return out;
}
