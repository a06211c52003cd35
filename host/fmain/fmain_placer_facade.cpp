/*
 * Answers the optimiser's questions about the placed design from the current device, the atoms'
 * location indices and the delay tables. Terminal queries go through the atom that owns the
 * terminal, so its terminals share one location. The installed facade sits in a process-wide slot
 * that a host reset empties.
 */
#include "fmain_placer_facade.h"

#include <mutex>

#include "cdb_atom_netlist.h"
#include "csu_table_timing_model.h"
#include "fdi_cell_delay_types.h"
#include "dev_device.h"
#include "host_test.h"
#include "place_lab_manager.h"

FMAIN_PLACER_FACADE::FMAIN_PLACER_FACADE(std::unique_ptr<HOST_LAB_MANAGER> lab_mgr, int stage)
    : m_lab_mgr(std::move(lab_mgr)), m_stage(stage) {}

// Defined here because deleting the lab manager needs its full type, which the header just
// declares.
FMAIN_PLACER_FACADE::~FMAIN_PLACER_FACADE() = default;

PHOPT_LABMGR_INTERFACE* FMAIN_PLACER_FACADE::get_lab_manager() const { return m_lab_mgr.get(); }

namespace {
int current_family() {
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  // Family 0 stands for no current device, so the delay queries still have a family to pass on.
  return d ? d->get_family() : 0;
}
}  // namespace

double FMAIN_PLACER_FACADE::get_intra_lab_delay() const {
  // The percentage scales picoseconds before the change to seconds: at 50 percent, 200 ps would
  // become 100e-12.
  return CSU::INTRA_LAB_DELAY_PS * CSU::family_speed_percent(current_family()) / 100.0 * 1e-12;
}

bool FMAIN_PLACER_FACADE::atom_location(const CDB_ATOM_NODE* atom, float* x, float* y) const {
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  // Failure leaves *x and *y untouched; on success both pointers must be valid, as they are
  // written unchecked.
  if (!atom || !d || atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) return false;
  DYGR_PLACE_BLOCK b = d->get_die_info()->get_place_info()->get_place_block(atom->get_location_index());
  if (!b.is_valid()) return false;
  *x = b.x, *y = b.y;
  return true;
}

bool FMAIN_PLACER_FACADE::get_iterm_location(const CDB_ATOM_ITERM* iterm, float* x, float* y) const {
  return iterm && atom_location(iterm->get_my_node(), x, y);
}

bool FMAIN_PLACER_FACADE::get_oterm_location(const CDB_ATOM_OTERM* oterm, float* x, float* y) const {
  return oterm && atom_location(oterm->get_my_node(), x, y);
}

bool FMAIN_PLACER_FACADE::get_cell_delays(FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype, float out[8]) const {
  return FDI::lut_cell_delays(current_family(), type, subtype, false, out);
}

namespace {
std::unique_ptr<FMAIN_PLACER_FACADE>& installed() {
  static std::unique_ptr<FMAIN_PLACER_FACADE> s_facade;
  static std::once_flag hook;
  // call_once adds the hook on first access; the hook itself calls installed() later, when the
  // flag is already spent.
  std::call_once(hook, [] { host_test::add_reset_hook([] { installed().reset(); }); });
  return s_facade;
}
}  // namespace

FMAIN_PLACER_FACADE* FMAIN_ENV::get_placer_facade() { return installed().get(); }

void FMAIN_ENV::install_placer_facade(std::unique_ptr<FMAIN_PLACER_FACADE> facade) { installed() = std::move(facade); }
