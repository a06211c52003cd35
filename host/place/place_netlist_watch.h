// Counts the edits of one atom netlist tree, so that the placer can tell that a netlist is as it
// was when it last built the problem from it. Host design choice: a listener on the root netlist
// counts every atom created or deleted, every input connected, tied, disconnected or moved, and
// every terminal deleted; these are all the changes that alter what the placer sees (atom kinds
// never change, and a load's place in its driver's fanout list only moves back by undo, after the
// reconnection it undoes).
#pragma once

#include <cstdint>

#include "cdb_atom_netlist.h"

class PLACE_NETLIST_WATCH : private CDB_ATOM_NETLIST_LISTENER {
 public:
  explicit PLACE_NETLIST_WATCH(CDB_ATOM_NETLIST* netlist);
  ~PLACE_NETLIST_WATCH() override;
  PLACE_NETLIST_WATCH(const PLACE_NETLIST_WATCH&) = delete;
  PLACE_NETLIST_WATCH& operator=(const PLACE_NETLIST_WATCH&) = delete;

  // Whether this watches `netlist`'s tree (false once that netlist is gone).
  bool watches(CDB_ATOM_NETLIST* netlist) const { return m_root && m_root == netlist->get_root(); }
  uint64_t edits() const { return m_edits; }

 private:
  void atom_created(CDB_ATOM_NODE*) override { ++m_edits; }
  void atom_deleting(CDB_ATOM_NODE*) override { ++m_edits; }
  void netlist_deleting(CDB_ATOM_NETLIST*) override { m_root = nullptr; }
  void iterm_changed(CDB_ATOM_ITERM*, CDB_ATOM_OTERM*) override { ++m_edits; }
  void iterm_deleting(CDB_ATOM_ITERM*) override { ++m_edits; }
  void oterm_deleting(CDB_ATOM_OTERM*) override { ++m_edits; }

  CDB_ATOM_NETLIST* m_root;
  uint64_t m_edits = 0;
};
