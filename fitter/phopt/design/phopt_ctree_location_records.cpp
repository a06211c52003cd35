/*
 * Replays placement edits by writing either the old or the new location values through PHOPT_AMU.
 * Most records hold both sets of values and need no state, since undo() and redo() each write a
 * fixed set. The BLE record instead swaps its two coordinate pairs at each step and so depends on
 * strict alternation.
 */
#include "phopt_ctree_location_records.h"

#include <utility>

#include "cdb_atom_node.h"
#include "phopt_amu.h"
#include "phopt_msg.h"

namespace {

int id_of(const CDB_ATOM_NODE* atom) { return static_cast<int>(atom->get_id()); }

}  // namespace

void PHOPT_CTREE_SETLOC_RECORD::undo() {
  // A LAB of -1 leaves the LAB slot alone, so an atom that had no LAB is taken out of the new one.
  if (m_old_lab == -1 && m_new_lab != -1) PHOPT_AMU::Get()->add_to_lab_nt(m_atom, -1, -1, -1);
  // With old LAB -1 and new LAB 7, the call above empties the slot and this one restores the
  // coordinates. With old LAB 3, this call alone restores both.
  PHOPT_AMU::Get()->set_location_nt(m_atom, m_old_lab, m_old_ale, m_old_frag, m_old_x, m_old_y, m_anno);
}

void PHOPT_CTREE_SETLOC_RECORD::redo() {
  // Gives no ALE or fragment: the record stores these only for the old place.
  PHOPT_AMU::Get()->set_location_nt(m_atom, m_new_lab, -1, -1, m_new_x, m_new_y, m_anno);
}

void PHOPT_CTREE_SETLOC_RECORD::show() {
  phopt_msg_debug("Setloc atom %d to [%.1f,%.1f] lab %d %s", id_of(m_atom), static_cast<double>(m_new_x),
                  static_cast<double>(m_new_y), m_new_lab, m_anno ? "(anno)" : "");
}

void PHOPT_CTREE_ADD_TO_LAB_RECORD::undo() {
  PHOPT_AMU::Get()->add_to_lab_nt(m_atom, m_old_lab, m_old_ale, m_old_frag);
}

void PHOPT_CTREE_ADD_TO_LAB_RECORD::redo() { PHOPT_AMU::Get()->add_to_lab_nt(m_atom, m_lab, m_ale, m_frag); }

void PHOPT_CTREE_ADD_TO_LAB_RECORD::show() {
  phopt_msg_debug("Add atom %d to lab %d (ale: %d frag: %d)", id_of(m_atom), m_lab, m_ale, m_frag);
}

void PHOPT_CTREE_MOVE_TO_LAB_RECORD::undo() {
  PHOPT_AMU::Get()->move_to_lab_nt(m_atom, m_old_x, m_old_y, m_old_lab, m_old_ale, m_old_frag);
}

void PHOPT_CTREE_MOVE_TO_LAB_RECORD::redo() {
  PHOPT_AMU::Get()->move_to_lab_nt(m_atom, m_x, m_y, m_lab, m_ale, m_frag);
}

void PHOPT_CTREE_MOVE_TO_LAB_RECORD::show() {
  phopt_msg_debug("Atom %d move to lab %d (ale: %d  frag: %d)", id_of(m_atom), m_lab, m_ale, m_frag);
}

void PHOPT_CTREE_BLE_LOCATION_RECORD::flip() {
  // Must come before the swaps, which turn the target into the current pair. From [4, 5] with
  // other [1, 2], undo writes [1, 2] and leaves [4, 5] as the other pair for redo.
  PHOPT_AMU::Get()->upkeep()->set_atom_location(m_atom, m_other_x, m_other_y, false);
  std::swap(m_x, m_other_x);
  std::swap(m_y, m_other_y);
}

void PHOPT_CTREE_BLE_LOCATION_RECORD::show() {
  phopt_msg_debug("Atom %d has location set to [%d, %d].\n", id_of(m_atom), m_x, m_y);
}

void PHOPT_CTREE_GID_RECORD::undo() { PHOPT_AMU::Get()->set_gid_nt(m_atom, m_old, m_tarv); }

void PHOPT_CTREE_GID_RECORD::redo() { PHOPT_AMU::Get()->set_gid_nt(m_atom, m_new, m_tarv); }

// Prints the new GID even after an undo, as the record does not track which one is in force.
void PHOPT_CTREE_GID_RECORD::show() {
  phopt_msg_debug("Atom %d has GID set to %u%s.\n", id_of(m_atom), m_new, m_tarv ? "(Tarv Flop)" : "");
}
