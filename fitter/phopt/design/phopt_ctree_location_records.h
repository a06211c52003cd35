// Change records of placement edits: early-placement location with an optional LAB, LAB slot,
// move to another LAB, and the BLE location.
#pragma once

#include "phopt_ctree_change.h"

class CDB_ATOM_NODE;

// Coordinates are floats here, unlike the integer ones of the LAB move and BLE records.
class PHOPT_CTREE_SETLOC_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // Takes old_frag before old_ale, while undo() passes the ALE first. All are plain ints, so a
  // swapped pair compiles without complaint.
  PHOPT_CTREE_SETLOC_RECORD(CDB_ATOM_NODE* atom, int new_lab, float new_x, float new_y, int old_lab, int old_frag,
                            int old_ale, float old_x, float old_y, bool anno)
      : m_atom(atom),
        m_new_lab(new_lab),
        m_new_x(new_x),
        m_new_y(new_y),
        m_old_lab(old_lab),
        m_old_frag(old_frag),
        m_old_ale(old_ale),
        m_old_x(old_x),
        m_old_y(old_y),
        m_anno(anno) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  // The value -1 means that the edit set only coordinates and no LAB.
  int m_new_lab;
  float m_new_x, m_new_y;
  // An old LAB of -1 records that the atom had none, which undo() must handle as a separate step.
  int m_old_lab, m_old_frag, m_old_ale;
  float m_old_x, m_old_y;
  bool m_anno;
};

// Changes only the LAB slot and holds no coordinates, so neither direction passes any.
class PHOPT_CTREE_ADD_TO_LAB_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // The new slot comes as lab, ale, frag but the old one as lab, frag, ale; keep to this order at
  // the call.
  PHOPT_CTREE_ADD_TO_LAB_RECORD(CDB_ATOM_NODE* atom, int lab, int ale, int frag, int old_lab, int old_frag, int old_ale)
      : m_atom(atom),
        m_lab(lab),
        m_ale(ale),
        m_frag(frag),
        m_old_lab(old_lab),
        m_old_frag(old_frag),
        m_old_ale(old_ale) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  int m_lab, m_ale, m_frag;
  int m_old_lab, m_old_frag, m_old_ale;
};

// Holds coordinates and slot together, so one call in each direction moves the atom with both.
class PHOPT_CTREE_MOVE_TO_LAB_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // Here the old slot is given as lab, ale, frag, unlike in the two records above.
  PHOPT_CTREE_MOVE_TO_LAB_RECORD(CDB_ATOM_NODE* atom, int x, int y, int old_x, int old_y, int lab, int ale, int frag,
                                 int old_lab, int old_ale, int old_frag)
      : m_atom(atom),
        m_x(x),
        m_y(y),
        m_old_x(old_x),
        m_old_y(old_y),
        m_lab(lab),
        m_ale(ale),
        m_frag(frag),
        m_old_lab(old_lab),
        m_old_ale(old_ale),
        m_old_frag(old_frag) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  int m_x, m_y, m_old_x, m_old_y;
  int m_lab, m_ale, m_frag;
  int m_old_lab, m_old_ale, m_old_frag;
};

// Keeps no state flag: each undo or redo moves the atom to the other location and swaps the pairs.
class PHOPT_CTREE_BLE_LOCATION_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // The first pair is where the atom is now, the other pair where the first undo sends it.
  PHOPT_CTREE_BLE_LOCATION_RECORD(CDB_ATOM_NODE* atom, int x, int y, int other_x, int other_y)
      : m_atom(atom), m_x(x), m_y(y), m_other_x(other_x), m_other_y(other_y) {}
  void undo() override { flip(); }
  void redo() override { flip(); }
  void show() override;

 private:
  void flip();
  CDB_ATOM_NODE* m_atom;
  // m_x and m_y follow the atom's current location, which is what show() prints; two flips in a
  // row restore both pairs.
  int m_x, m_y, m_other_x, m_other_y;
};

// Both directions pass the same m_tarv, so only the GID differs between undo and redo.
class PHOPT_CTREE_GID_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_GID_RECORD(CDB_ATOM_NODE* atom, bool tarv, unsigned old_gid, unsigned new_gid)
      : m_atom(atom), m_tarv(tarv), m_old(old_gid), m_new(new_gid) {}
  void undo() override;
  void redo() override;
  void show() override;

 private:
  CDB_ATOM_NODE* m_atom;
  bool m_tarv;
  unsigned m_old;
  unsigned m_new;
};
