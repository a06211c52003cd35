// Shared by the apply-engine, packer and legaliser tests: a design fixture that brings up the phase's editing singleton
// and an engine over the design model, a LUT cell-delay change with a chosen timing effect, and the
// module channel's debug lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../design/design_fixture.h"
#include "../timing/timing_test_util.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "host_record.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_apply.h"
#include "phopt_tdb_cell_delay.h"

// The LUT's cell edge from its first data input.
inline TDB_EDGE* lut_cell_edge(CDB_ATOM_NODE* lut) {
  return PHOPT_TDB_API::get_fwd_cell_edge(tdb_api()->get_tdb_node_from_iterm(lut->get_input_term_by_type(DB_DATAA)));
}

// Changes every cell delay of the LUT from its first data input by delta: through the editing
// singleton (recorded while a trial's marker is open), or straight on the timing facade.
inline void add_lut_delay(CDB_ATOM_NODE* lut, int delta, bool tracked = true) {
  TDB_EDGE* edge = lut_cell_edge(lut);
  PHOPT_TDB_CELL_DELAY d = phopt_read_cell_delay(edge);
  for (int& v : d.delays) v += delta;
  if (tracked)
    PHOPT_AMU::Get()->annotate_cell_edge(edge, d);
  else
    tdb_api()->annotate_cell_edge(edge, d);
}

// The lines printed on the module channel that start with prefix (all of them for "").
inline std::vector<std::string> phopt_debug_lines(const std::string& prefix = "") {
  std::vector<std::string> out;
  for (const auto& line : host_record::debug_lines("PHOPT"))
    if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
  return out;
}

class APPLY_FIXTURE : public DESIGN_FIXTURE {
 protected:
  // The editing singleton over the design model (after init()).
  void start_editing(bool use_dem = true) {
    m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    PHOPT_AMU::Init(use_dem, m_upkeep.get());
  }
  // A fresh engine that has read the present timing, as a loop's entry does; what the host saw is
  // cleared.
  void start_engine() {
    engine = std::make_unique<PHOPT_APPLY>();
    engine->refresh_wns_map();
    host_record::clear();
  }
  void TearDown() override {
    engine.reset();
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    DESIGN_FIXTURE::TearDown();
  }

  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
  std::unique_ptr<PHOPT_APPLY> engine;
};
