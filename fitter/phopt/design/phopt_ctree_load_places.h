// Where loads stood in their drivers' fanout lists before an edit took them off. A record that
// moves or disconnects loads keeps one; after the record's undo has connected the loads back (each
// appended at the end of its driver's list) the places are restored in reverse order, so every
// fanout list is exactly as before the edit and a netlist fingerprint taken then compares equal.
#pragma once

#include <cstddef>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class PHOPT_CTREE_LOAD_PLACES {
 public:
  // Notes the places of the loads (those with a driver) as the edit takes them off one after the
  // other, in this order. Call before the edit.
  void note(const std::vector<CDB_ATOM_ITERM*>& loads);
  void note(CDB_ATOM_ITERM* load) { note(std::vector<CDB_ATOM_ITERM*>{load}); }
  // Puts each load back at its place, last noted first; a load no longer on its old driver is left.
  void restore() const;
  bool empty() const { return m_places.empty(); }

 private:
  struct PLACE {
    CDB_ATOM_ITERM* load;
    CDB_ATOM_OTERM* driver;
    size_t position;  // in the driver's list with the loads noted before it already taken off
  };
  std::vector<PLACE> m_places;
};
