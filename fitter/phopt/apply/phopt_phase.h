// The phase object: creates the three singletons of a phase call (design model, clock-skew manager,
// netlist editor), runs the phase's strategy and tears everything down again in reverse order.
// check_ble_placement tells whether every atom has an early placement before the post-APL-BLE phase.
#pragma once

#include <memory>

#include "phopt.h"

class CDB_ATOM_NETLIST;
class PHOPT_AMU_UPKEEP;

class PHOPT {
 public:
  // Creates PHOPT_DESIGN for the type, then PHOPT_RACAD_MGR, then PHOPT_AMU (with the delay
  // estimation model unless type 32), each unless one exists. When a creation fails, what was
  // created is deleted again before the error leaves.
  explicit PHOPT(PHOPT_STRATEGY_TYPE type);
  // Teardown: clears the BLE placement after phase 16 ("phopt_pre_apl_ble_clear_placement", on),
  // then deletes the editor, the clock-skew manager and the design model. An exception in here ends
  // the process.
  ~PHOPT();
  PHOPT(const PHOPT&) = delete;
  PHOPT& operator=(const PHOPT&) = delete;

  // Runs the phase's strategy with the optional netlist dumps and Fmax reports; always 1.
  int phopt();
  // Sets the early placement of every non-port atom without a location index whose x and y are
  // both above 0 to (-1, -1). Null does nothing.
  void clear_ble_placement(CDB_ATOM_NETLIST* netlist);

 private:
  void teardown() noexcept;
  // What the editor keeps in step with its edits: the design model's timing facade and annotation,
  // so the phase has one timer. Lives as long as the editor.
  std::unique_ptr<PHOPT_AMU_UPKEEP> m_amu_upkeep;
};

// True when the placed atom netlist may enter the post-APL-BLE phase: no atom (ports and atoms that
// take no placement aside) lacks both a location index and a non-negative early placement. The
// first such atom is named in FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT.
bool check_ble_placement();
