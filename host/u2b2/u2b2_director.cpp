/*
 * Turns a timing request into a single call on the timing source: by atom ids, or by a list of
 * atoms collected from the netlist walk. The second class, independent of the first, copies an
 * atom's placed cell into its early-placement coordinates.
 */
#include "u2b2_director.h"

#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "kcu_chip_entry.h"
#include "pti_placed_connection_callbacks.h"
#include "tdb_atom_timing_source.h"
#include "tdc_atom_netlist_taint_manager.h"

bool U2B2_DIRECTOR::work(KCU_CHIP_ENTRY* chip, const U2B2_DIRECTOR_ARGS& args) {
  TDB_ATOM_TIMING_SOURCE* source = chip ? chip->get_timing_source() : nullptr;
  CDB_ATOM_NETLIST* netlist = chip ? chip->get_atom_netlist() : nullptr;
  if (!source || !netlist) return false;
  std::vector<CDB_ATOM_NODE*> atoms;
  std::vector<unsigned> gone;
  // Checked first, so with both flags set the location and deleted sets are ignored.
  if (args.m_rerun_for_atoms) {
    TDC_ATOM_NETLIST_TAINT_MANAGER ids;
    for (unsigned id : args.m_atom_ids) ids.indicate_that_atom_netlist_is_modified(id);
    source->retime_tainted(ids);
    return true;
  }
  // Atoms in the netlist's walk order.
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (cdb_is_hierarchical(atom) || atom->is_deleted()) continue;
    if (!args.m_postplace_incremental || args.m_location_ids.count(atom->get_location_index())) atoms.push_back(atom);
  }
  // The walk skips deleted atoms, so their ids have to be passed separately.
  if (args.m_postplace_incremental) gone.assign(args.m_deleted_ids.begin(), args.m_deleted_ids.end());
  source->rebuild_netlist_for_atoms(atoms, gone, {});
  return true;
}

bool U2B2_CONFIG_CREATOR_MODULE::set_single_atom_location(CDB_ATOM_NODE* atom) {
  if (!atom || atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) return false;
  // Kept so that a failed cell lookup can put the old coordinates back.
  const float x = atom->get_eplace_x(), y = atom->get_eplace_y();
  atom->set_eplace_location(-1.0f, -1.0f);  // the location index's cell only
  short cx = 0, cy = 0;
  if (!PTI_PLACED_CONNECTION_CALLBACKS::atom_cell(atom, &cx, &cy)) {
    atom->set_eplace_location(x, y);
    return false;
  }
  atom->set_eplace_location(cx, cy);
  return true;
}
