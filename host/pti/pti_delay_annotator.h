// The host's delay annotator: gives the design's timing netlist its initial delays (the device
// model, tdb_delay_model.h) and rebuilds the timing of changed atoms from current connectivity.
#pragma once

#include <vector>

class CMP_FACADE;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PTI_DELAY_ANNOTATOR {
 public:
  explicit PTI_DELAY_ANNOTATOR(const CMP_FACADE* cmp) : m_cmp(cmp) {}
  // (Re)builds the timing cell and fanin interconnect edges of each listed atom (and its fanout
  // edges), drops the timing of the deleted ids, and re-derives the fanout edges of each modified
  // output terminal, all with the device model's delays. The routing mode (0 after routing, 1
  // before) does not change the estimate: the stand-in has no routing delays. False when the
  // design has no atom-netlist timing.
  bool rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& new_atoms, const std::vector<unsigned>& deleted_ids,
                                 const std::vector<CDB_ATOM_OTERM*>& modified_oterms, int routing_mode);

 private:
  const CMP_FACADE* m_cmp;
};
