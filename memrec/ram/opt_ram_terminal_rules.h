// How the RAM recognition reads a control terminal: which clock enables and clears can act, when a
// clock is driven, and when a register control is idle.
#pragma once

#include "cdb_sgate_terms.h"
#include "rtl_sgate_util.h"

// A clock enable that can act: connected and not tied to 1 (else null).
inline CDB_SGATE_ITERM* opt_ram_usable_clock_enable(CDB_SGATE_ITERM* iterm) {
  if (!cdb_iterm_is_connected(iterm) || iterm->is_vcc()) return nullptr;
  return iterm;
}

// A clear (or preset, or synchronous control) that can act: connected and not tied to 0 (else null).
inline CDB_SGATE_ITERM* opt_ram_usable_clear(CDB_SGATE_ITERM* iterm) {
  if (!cdb_iterm_is_connected(iterm) || iterm->is_gnd()) return nullptr;
  return iterm;
}

// Connected and driven, itself or through its connected parent input.
inline bool opt_ram_is_driven(const CDB_SGATE_ITERM* iterm) {
  if (iterm == nullptr) return false;
  if (iterm->is_connected() && iterm->has_source()) return true;
  return cdb_is_parent_connected(iterm) && iterm->get_parent_input()->has_source();
}

// A control that never acts: absent, unconnected or tied to 0.
inline bool opt_ram_is_idle(const CDB_SGATE_ITERM* iterm) {
  return iterm == nullptr || !cdb_iterm_is_connected(iterm) || iterm->is_gnd();
}

inline bool opt_ram_is_tied_to_gnd(const CDB_SGATE_ITERM* iterm) { return iterm != nullptr && iterm->is_gnd(); }

// The two inputs see the same value: the same source (or constant) read with the same inversion.
// Two absent inputs count as the same.
inline bool opt_ram_same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  if (!rtl_iterms_have_same_source(a, b)) return false;
  if (a == nullptr || b == nullptr || !a->has_source()) return true;
  return a->is_inverted() == b->is_inverted();
}
