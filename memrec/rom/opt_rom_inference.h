// The ROM inferencer: finds ROM slices in the gate netlist, groups them into ROMs and adapts each
// ROM's registers to the target memory component. The recognition, grouping and legality steps are
// reachable on the object so that the driver and its tests share them.
#pragma once

#include <list>

#include "opt_rom_potential_candidate.h"

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;

class OPT_ROM_INFERENCE {
 public:
  OPT_ROM_INFERENCE() = default;
  // Frees the list nodes only: the slices belong to whoever took them.
  ~OPT_ROM_INFERENCE() = default;
  OPT_ROM_INFERENCE(const OPT_ROM_INFERENCE&) = delete;
  OPT_ROM_INFERENCE& operator=(const OPT_ROM_INFERENCE&) = delete;

  // Hierarchy of the current call (its instance name stands in for gates without one).
  void set_hierarchy(CDB_SGATE_HIERARCHY* hierarchy) { m_hierarchy = hierarchy; }
  std::list<OPT_ROM_POTENTIAL_CANDIDATE*>& get_potential_rom_slices() { return m_potential_rom_slices; }

  // Makes a slice of a constant-data multiplexer with its absorbable registers and appends it to
  // the list of potential slices.
  void find_rom_slice(CDB_SGATE_OPERATOR* mux);
  void find_address_registers(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const;
  void find_output_register(CDB_SGATE_OPERATOR* mux, OPT_ROM_POTENTIAL_CANDIDATE* slice) const;
  // A register a ROM can absorb; with `first` its signals go to *signals, else they must have the
  // same sources as *signals.
  bool can_be_rom_dff(CDB_SGATE_NODE* node, RAM_SECONDARY_SIGNALS* signals, bool first) const;
  // Every input of `b` pairs with a different input of `a` of the same source.
  static bool address_vec_is_subset(const std::vector<CDB_SGATE_ITERM*>* a, const std::vector<CDB_SGATE_ITERM*>* b);
  bool can_slices_be_merged(const OPT_ROM_POTENTIAL_CANDIDATE* main, const OPT_ROM_POTENTIAL_CANDIDATE* other) const;
  // True when `a` comes before `b`: RAM slices first (by gate id, then bit), then multiplexer
  // slices, wider address first, then by the id of the gate their output feeds.
  static bool rom_slice_sort_func(const OPT_ROM_POTENTIAL_CANDIDATE* a, const OPT_ROM_POTENTIAL_CANDIDATE* b);
  // The synchronous memory component's ROM mode: the output register moves to the address side.
  bool can_orvsyncram_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const;
  // The lpm_rom component: only registers without enable and clear are absorbed.
  bool can_lpm_rom_be_used(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC* group) const;

 private:
  bool get_instance_option(const CDB_SGATE_NODE* node, int option, bool absent_value) const;

  CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
  std::list<OPT_ROM_POTENTIAL_CANDIDATE*> m_potential_rom_slices;
};
