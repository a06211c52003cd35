/*
 * Registers the watch on the root netlist and unregisters it unless that netlist went first.
 */
#include "place_netlist_watch.h"

PLACE_NETLIST_WATCH::PLACE_NETLIST_WATCH(CDB_ATOM_NETLIST* netlist) : m_root(netlist->get_root()) {
  m_root->add_listener(this);
}

PLACE_NETLIST_WATCH::~PLACE_NETLIST_WATCH() {
  if (m_root) m_root->remove_listener(this);
}
