// The placement facade: what the placer tells the optimiser about the placed design. The placer
// stage counts the placer's passes (1 after the first placement, 2 once LABs are legal); the
// intra-LAB delay is the delay model's same-LAB connection delay; a terminal's location is the cell
// of its atom's location index; cell delays are the table model's LUT input delays.
// FMAIN_ENV holds the facade of the process: null until a placement is installed.
#pragma once

#include <memory>

#include "fdi_cell_delay_types.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_ATOM_NODE;
class PHOPT_LABMGR_INTERFACE;
class HOST_LAB_MANAGER;


class FMAIN_PLACER_FACADE {
 public:
  explicit FMAIN_PLACER_FACADE(std::unique_ptr<HOST_LAB_MANAGER> lab_mgr, int stage);
  ~FMAIN_PLACER_FACADE();

  PHOPT_LABMGR_INTERFACE* get_lab_manager() const;
  HOST_LAB_MANAGER* get_host_lab_manager() const { return m_lab_mgr.get(); }
  int get_placer_stage() const { return m_stage; }
  void set_placer_stage(int stage) { m_stage = stage; }
  // Seconds.
  double get_intra_lab_delay() const;
  // The cell of the terminal's atom, from its location index; false when it has none.
  bool get_iterm_location(const CDB_ATOM_ITERM* iterm, float* x, float* y) const;
  bool get_oterm_location(const CDB_ATOM_OTERM* oterm, float* x, float* y) const;
  // Eight delays in seconds of LUT input `type`, in the numbers of the loaded cell-delay model
  // (FDI_TIMING_MODEL) but with the minimum group first: (rise, fall, alternate rise, alternate
  // fall) minimum, then maximum. False for a type outside 0..5 or a subtype other than 1.
  bool get_cell_delays(FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype, float out[8]) const;

 private:
  bool atom_location(const CDB_ATOM_NODE* atom, float* x, float* y) const;
  std::unique_ptr<HOST_LAB_MANAGER> m_lab_mgr;
  int m_stage;
};

class FMAIN_ENV {
 public:
  // The facade of the current placement, or null.
  static FMAIN_PLACER_FACADE* get_placer_facade();
  // Installs a facade (the previous one is deleted); null removes it.
  static void install_placer_facade(std::unique_ptr<FMAIN_PLACER_FACADE> facade);
};
