/*
 * Brackets one optimisation phase: the constructor makes the shared singletons, phopt() builds and
 * runs the strategy on them, and the destructor may clear early placements before it deletes them.
 * The phase type is kept in the design model, from which phopt() and the destructor read it back.
 * The placement check and the clearing walk the same set of atoms, ports and black boxes left out,
 * and both pass over an atom that has a location index.
 */
#include "phopt_phase.h"

#include <cmath>

#include "cdb_atom_dump.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "fitapi_msgs_common.h"
#include "fitcc_env.h"
#include "kcu_framework.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_design.h"
#include "phopt_dump.h"
#include "phopt_msg.h"
#include "phopt_racad_mgr.h"
#include "phopt_strategy.h"
#include "phopt_tdb_api.h"

namespace {

// Atoms the placement checks pass over before the port test: atoms that take no placement. In this
// host those are the black boxes; the walk reaches the atoms inside them.
bool takes_no_placement(const CDB_ATOM_NODE* atom) { return atom->is_black_box(); }

constexpr unsigned NO_LOCATION_INDEX = 0xFFFFFFFFu;

void dump_atom_netlist(const char* file) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design && design->get_atom_netlist()) cdb_dump_atom_netlist(file, *design->get_atom_netlist());
}

}  // namespace

bool check_ble_placement() {
  CDB_CHIP_DB_ENTRY* chip = phopt_get_chip_db();
  CDB_ATOM_NETLIST* netlist = chip ? chip->get_atom_netlist() : nullptr;
  // Without a chip database or an atom netlist there is nothing to reject, so the check passes.
  if (!netlist) return true;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (takes_no_placement(atom) || atom->is_port()) continue;
    // A location index settles the matter; the early coordinates of such an atom are not looked
    // at.
    if (atom->get_location_index() != NO_LOCATION_INDEX) continue;
    // A NaN coordinate is not negative.
    if (atom->get_eplace_x() < 0.0f || atom->get_eplace_y() < 0.0f) {
      FITAPI_MSGS_COMMON::FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT(atom->get_instance_name().get_hpath_to_root().c_str()).post();
      return false;
    }
  }
  return true;
}

PHOPT::PHOPT(PHOPT_STRATEGY_TYPE type) {
  try {
    if (!PHOPT_DESIGN::Get()) {
      PHOPT_DESIGN::Init(type);
      phopt_msg_debug(3, "Created the design model\n");
    }
    if (!PHOPT_RACAD_MGR::Get()) {
      PHOPT_RACAD_MGR::Init(type);
      phopt_msg_debug(3, "Created the clock-skew manager\n");
    }
    if (!PHOPT_AMU::Get()) {
      // The upkeep object is built on the design model and lent to the editor as a raw pointer, so
      // the design model has to be created first.
      m_amu_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
      PHOPT_AMU::Init(type != PHOPT_STRATEGY_POST_ROUTE, m_amu_upkeep.get());
      phopt_msg_debug(3, "Created the netlist editor\n");
    }
  } catch (...) {
    // C++ runs no destructor for an object whose constructor throws, so the singletons are removed
    // here by hand.
    teardown();
    throw;
  }
}

PHOPT::~PHOPT() {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // This must come before teardown, which deletes the design model that supplies both the strategy
  // type and the netlist.
  if (design && design->get_strategy() == PHOPT_STRATEGY_PRE_APL_BLE &&
      cfg_is_on("phopt_pre_apl_ble_clear_placement", true))
    clear_ble_placement(design->get_atom_netlist());
  teardown();
}

void PHOPT::teardown() noexcept {
  if (PHOPT_AMU* amu = PHOPT_AMU::Get()) {
    // An error that left a trial open: its edits are taken back before the editor goes. The error
    // already leaving the phase is the one reported, so a second one here is dropped; the editor is
    // gone either way.
    try {
      if (amu->is_tracking_enabled()) {
        PHOPT_CTREE* tree = amu->ctree();
        // Going back to the first marker in the list, not the last, is meant to cover nested
        // trials as well.
        tree->abandon_to_marker(tree->get_markers().front());
      }
    } catch (...) {
    }
    // A separate try block, so that a failed rollback does not keep the editor from being deleted.
    try {
      PHOPT_AMU::Delete();
      phopt_msg_debug(3, "Deleted the netlist editor\n");
    } catch (...) {
    }
  }
  // Released between the two deletions: the editor borrowed this object, and the object was built
  // on the design model.
  m_amu_upkeep.reset();
  if (PHOPT_RACAD_MGR::Get()) {
    PHOPT_RACAD_MGR::Delete();
    phopt_msg_debug(3, "Deleted the clock-skew manager\n");
  }
  if (PHOPT_DESIGN::Get()) {
    PHOPT_DESIGN::Delete();
    phopt_msg_debug(3, "Deleted the design model\n");
  }
}

int PHOPT::phopt() {
  const bool dump_netlist = cfg_is_on("phopt_dump_netlist", false);
  const bool report_fmax = cfg_is_on("report_fmax_per_phase", false);
  const bool report_racad_fmax = cfg_is_on("report_fmax_post_ble_racad_fmax", false);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_TDB_API* tdb = design->get_tdb_api();

  if (dump_netlist) dump_atom_netlist("Early_phopt.pre.atom");
  // The pass list is built here, after the first dump and before the first Fmax report, which
  // needs the strategy's name.
  PHOPT_STRATEGY strategy(design->get_strategy());
  if (report_fmax) tdb->show_fmax((strategy.get_name() + " Begin").c_str());
  strategy.Run();
  if (report_fmax) tdb->show_fmax((strategy.get_name() + " End").c_str());

  if (report_racad_fmax && strategy.get_type() == PHOPT_STRATEGY_POST_APL_BLE) {
    // The skew is switched on just for this report if it was off. The state is then read again, so
    // removal depends on what is enabled at that point and not on who enabled it.
    if (!PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::apply_racad(true);
    tdb->show_fmax("After Phopt Post-BLE RACAD");
    if (PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::remove_racad();
  }
  if (dump_netlist) dump_atom_netlist("Early_phopt.post.atom");
  return 1;
}

void PHOPT::clear_ble_placement(CDB_ATOM_NETLIST* netlist) {
  if (!netlist) return;
  int count = 0;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (takes_no_placement(atom) || atom->is_port()) continue;
    if (atom->get_location_index() != NO_LOCATION_INDEX) continue;
    // Both coordinates must be above 0: (3, 4) becomes (-1, -1), which check_ble_placement then
    // counts as unplaced, while (0, 5) stays as it is and still passes that check.
    if (atom->get_eplace_x() > 0.0f && atom->get_eplace_y() > 0.0f) {
      atom->set_eplace_location(-1.0f, -1.0f);
      ++count;
    }
  }
  if (count != 0) phopt_msg_debug("Cleared BLE placment on %d node\n", count);
}
