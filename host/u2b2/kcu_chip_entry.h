// The chip entry of the compiler: what the post-placement tools (U2B2, the delay annotator) work
// on. In the stand-in it is one object a process: the fitter environment's atom netlist and the
// design's timing as the timing accessories hold it.
#pragma once

class CMP_FACADE;
class CDB_ATOM_NETLIST;
class TDB_ATOM_TIMING_SOURCE;
class TDC_INCR;

class KCU_CHIP_ENTRY {
 public:
  CDB_ATOM_NETLIST* get_atom_netlist() const;
  // The design's timer (TDC_ACCESSORIES::get_timer), or null.
  TDC_INCR* get_timer() const;
  // The atom-netlist timing source under the design's timer, or null when there is none.
  TDB_ATOM_TIMING_SOURCE* get_timing_source() const;
};

// The chip entry of the process (the facade does not select among chips: one design a process).
KCU_CHIP_ENTRY* kcu_get_chip_entry(const CMP_FACADE* cmp);
