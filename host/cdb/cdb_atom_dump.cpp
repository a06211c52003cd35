/*
 * Prints atoms as text by reading them through their public accessors. The two netlist entry
 * points share one recursive walk, which goes into a box's child netlist right after the box
 * itself, so the output follows list order depth first. The single-atom entry point prints
 * attributes every time, while the netlist ones leave that to the caller.
 */
#include "cdb_atom_dump.h"

#include <fstream>

#include "amm_atom_mod_manager.h"
#include "cdb_atom_netlist.h"
#include "msg_format.h"

namespace {

void dump_one(std::ostream& os, const CDB_ATOM_NODE* a, bool with_attributes) {
  os << msg_format("atom %u %s \"%s\" mask=%s loc=%u ep=%g,%g\n", a->get_id(), cdb_basic_type_name(a->get_basic_type()),
                   a->get_name().c_str(), CDB_LUTMASK::get_string_value(a->get_lutmask(), 6).c_str(),
                   a->get_location_index(), static_cast<double>(a->get_eplace_x()), static_cast<double>(a->get_eplace_y()));
  for (const CDB_ATOM_ITERM* t : a->iterms()) {
    os << "  in " << t->get_wysiwyg_port_name() << msg_format(" flags=%02X ", t->get_flags());
    // A source is tested first. Without one, a connected terminal is a constant and an unconnected
    // one is open, so exactly one of the forms is printed.
    if (const CDB_ATOM_OTERM* s = t->get_source())
      os << "<- " << s->get_my_node()->get_id() << '.' << s->get_wysiwyg_port_name();
    else if (t->is_vcc_or_gnd())
      os << (t->is_logical_vcc() ? "const 1" : "const 0");
    else
      os << "open";
    os << '\n';
  }
  for (const CDB_ATOM_OTERM* o : a->oterms()) {
    os << "  out " << o->get_wysiwyg_port_name() << " ->";
    for (const CDB_ATOM_ITERM* l : o->get_raw_fanout())
      os << ' ' << l->get_my_node()->get_id() << '.' << l->get_wysiwyg_port_name();
    os << '\n';
  }
  if (with_attributes) AMM_ATOM_MOD_MANAGER::get(false)->dump_attributes(os, a);
}

void dump_all(std::ostream& os, const CDB_ATOM_NETLIST& n, bool with_attributes) {
  // Deleted atoms leave null entries in the list, which are skipped.
  for (size_t i = 0; i < n.get_atom_list_size(); ++i)
    if (const CDB_ATOM_NODE* a = n.get_atom_list_entry(i)) {
      dump_one(os, a, with_attributes);
      if (a->get_child_netlist()) dump_all(os, *a->get_child_netlist(), with_attributes);
    }
}

}  // namespace

void cdb_dump_atom(std::ostream& os, const CDB_ATOM_NODE* atom) { dump_one(os, atom, true); }

void cdb_dump_atom_netlist(std::ostream& os, const CDB_ATOM_NETLIST& netlist, bool with_attributes) {
  dump_all(os, netlist, with_attributes);
}

bool cdb_dump_atom_netlist(const std::string& path, const CDB_ATOM_NETLIST& netlist, bool with_attributes) {
  // Opening the stream this way empties an existing file, so an old dump is replaced rather than
  // extended.
  std::ofstream out(path);
  if (!out) return false;
  dump_all(out, netlist, with_attributes);
  return static_cast<bool>(out);
}
