/*
 * Holds the process-wide default describer in an atomic pointer; null stands for the netlist
 * adapter, so setting null restores it.
 */
#include "lblk_describer.h"

#include <atomic>

#include "lblk_cdb_describer.h"

namespace {
std::atomic<const LBLK_ATOM_DESCRIBER*> s_default{nullptr};
}

const LBLK_ATOM_DESCRIBER* lblk_default_describer() {
  const LBLK_ATOM_DESCRIBER* d = s_default.load();
  return d ? d : LBLK_CDB_DESCRIBER::get();
}
void lblk_set_default_describer(const LBLK_ATOM_DESCRIBER* d) { s_default.store(d); }
