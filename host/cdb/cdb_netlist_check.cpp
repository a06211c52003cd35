/*
 * Walks a netlist and its child netlists and gathers one message per broken rule instead of
 * stopping at the first. Links are tested from both ends: an input looks itself up in its driver's
 * fanout, and an output looks at the source of its loads, so an edit made on one side only shows
 * up. Stored counts are compared with counts made during the walk. All levels append to the one
 * vector that cdb_check_netlist returns.
 */
#include "cdb_netlist_check.h"

#include <algorithm>

#include "cdb_atom_netlist.h"
#include "msg_format.h"

namespace {

void check(const CDB_ATOM_NETLIST& n, std::vector<std::string>& out) {
  size_t live = 0;
  for (size_t i = 0; i < n.get_atom_list_size(); ++i) {
    const CDB_ATOM_NODE* a = n.get_atom_list_entry(i);
    // Empty list slots are legal and stay out of the live count.
    if (!a) continue;
    ++live;
    const char* name = a->get_name().c_str();
    if (a->get_atom_netlist() != &n) out.push_back(msg_format("atom %s: wrong netlist", name));
    if (a->is_deleted()) out.push_back(msg_format("atom %s: deleted but listed", name));
    for (const CDB_ATOM_ITERM* t : a->iterms()) {
      if (t->get_my_node() != a) out.push_back(msg_format("atom %s: input of another atom", name));
      // An input without a source is accepted, whether or not it is marked connected.
      const CDB_ATOM_OTERM* s = t->get_source();
      if (s) {
        if (!t->is_connected()) out.push_back(msg_format("atom %s %s: source but not connected", name, t->get_wysiwyg_port_name().c_str()));
        if (s->get_my_node()->get_atom_netlist() != &n)
          out.push_back(msg_format("atom %s %s: driver on another level", name, t->get_wysiwyg_port_name().c_str()));
        const auto& f = s->get_raw_fanout();
        // Catches a missing entry (0) as well as a duplicate (2). The scan is linear for each
        // input, so a net with n loads costs about n * n steps.
        if (std::count(f.begin(), f.end(), t) != 1)
          out.push_back(msg_format("atom %s %s: not once in its driver's fanout", name, t->get_wysiwyg_port_name().c_str()));
      }
      if (const CDB_ATOM_OTERM* e = t->get_hier_equivalent())
        if (e->get_hier_equivalent() != t) out.push_back(msg_format("atom %s %s: pairing not mutual", name, t->get_wysiwyg_port_name().c_str()));
    }
    for (const CDB_ATOM_OTERM* o : a->oterms()) {
      if (o->get_my_node() != a) out.push_back(msg_format("atom %s: output of another atom", name));
      size_t boundary = 0;
      for (const CDB_ATOM_ITERM* l : o->get_raw_fanout()) {
        if (!l || l->get_source() != o) out.push_back(msg_format("atom %s %s: load without this source", name, o->get_wysiwyg_port_name().c_str()));
        if (l && l->get_hier_equivalent()) ++boundary;
      }
      // With three loads of which one has a hierarchy partner, the stored count must be 1. Null
      // loads are reported above and do not count.
      if (boundary != o->get_boundary_load_count())
        out.push_back(msg_format("atom %s %s: boundary-load count %zu, counted %zu", name, o->get_wysiwyg_port_name().c_str(),
                                 o->get_boundary_load_count(), boundary));
      if (const CDB_ATOM_ITERM* e = o->get_hier_equivalent())
        if (e->get_hier_equivalent() != o) out.push_back(msg_format("atom %s %s: pairing not mutual", name, o->get_wysiwyg_port_name().c_str()));
    }
    if (const CDB_ATOM_NETLIST* c = a->get_child_netlist()) {
      if (c->get_parent_atom() != a) out.push_back(msg_format("atom %s: child netlist of another box", name));
      check(*c, out);
    }
  }
  // Compared per level: atoms of a child netlist are counted in their own call, not in this one.
  if (live != n.get_atom_count())
    out.push_back(msg_format("netlist %s: %zu atoms listed, count says %zu", n.get_name().c_str(), live, n.get_atom_count()));
}

}  // namespace

std::vector<std::string> cdb_check_netlist(const CDB_ATOM_NETLIST& netlist) {
  std::vector<std::string> out;
  check(netlist, out);
  return out;
}
