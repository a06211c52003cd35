// The optimiser's trial-edit cycle on a generated netlist of about 10K atoms (direct mode, the
// editing layer's own timer): take a marker, make K tracked edits (move a LUT input to another
// register, change a LUT mask), bring timing up to date incrementally and read the worst slacks,
// then go back to the marker, free it and bring timing up to date again; and the same edits kept
// (freeing the marker commits them). Going back is linear in the number of edits. After the
// going-back runs the netlist fingerprint and the worst slacks must be those before them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "fitcc_env.h"
#include "gen_atom_netlist.h"
#include "phopt_amu.h"
#include "phopt_amu_host_upkeep.h"
#include "tdc_incr.h"

namespace {

struct SUBJECT {
  std::unique_ptr<PHOPT_AMU_HOST_UPKEEP> upkeep;
  std::vector<CDB_ATOM_ITERM*> lut_inputs;  // connected LUT data inputs
  std::vector<CDB_ATOM_OTERM*> registers;   // flip-flop outputs
  std::vector<CDB_ATOM_NODE*> luts;
};

SUBJECT& subject() {
  static SUBJECT s;
  if (s.upkeep) return s;
  FITCC_ENV::get()->set_atom_netlist(gen_atom_netlist(10000));
  CDB_ATOM_NETLIST* netlist = FITCC_ENV::get()->get_atom_netlist();
  for (size_t i = 0; i < netlist->get_atom_list_size(); ++i) {
    CDB_ATOM_NODE* a = netlist->get_atom_list_entry(i);
    if (!a) continue;
    if (a->is_ff()) s.registers.push_back(a->get_designated_output());
    if (!a->is_lcell_comb()) continue;
    s.luts.push_back(a);
    for (CDB_ATOM_ITERM* t : a->iterms())
      if (t->is_connected() && t->get_source(CDB_TRAVERSE::HIERARCHICAL)) s.lut_inputs.push_back(t);
  }
  s.upkeep = std::make_unique<PHOPT_AMU_HOST_UPKEEP>(netlist, nullptr, false);
  PHOPT_AMU::Init(false, s.upkeep.get());
  s.upkeep->update_timing();
  return s;
}

// Edit k of a trial: even edits move a LUT input to a register (registers only feed forward, so
// no loop appears), odd edits change a LUT's mask.
void edit(SUBJECT& s, PHOPT_AMU* amu, size_t k, size_t trial) {
  const size_t i = (trial * 7919 + k * 104729) % s.lut_inputs.size();
  if (k % 2 == 0) {
    CDB_ATOM_OTERM* to = s.registers[(i * 31 + trial) % s.registers.size()];
    if (s.lut_inputs[i]->get_source(CDB_TRAVERSE::LOCAL) != to) amu->change_iterms_source({s.lut_inputs[i]}, to);
  } else {
    amu->set_lutmask(s.luts[i % s.luts.size()], 0x6996ull + trial + k);
  }
}

// The trial's timing: incremental update, then the worst slack over the domains (as a move's cost
// would be read).
int timed_worst_slack(SUBJECT& s) {
  s.upkeep->update_timing();
  int worst = 0;
  for (const auto& [domain, v] : s.upkeep->get_timer()->get_wns_map()) worst = std::min(worst, v.m_worst_slack);
  return worst;
}

void BM_TrialThenGoBack(benchmark::State& state) {
  SUBJECT& s = subject();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  const size_t edits = static_cast<size_t>(state.range(0));
  const std::string before = cdb_netlist_fingerprint(*FITCC_ENV::get()->get_atom_netlist());
  const TDC_INCR::WNS_MAP wns_before = s.upkeep->get_timer()->get_wns_map();
  size_t trial = 0;
  for (auto _ : state) {
    PHOPT_CTREE_MARKER* m = amu->ctree()->get_marker();
    for (size_t k = 0; k < edits; ++k) edit(s, amu, k, trial);
    benchmark::DoNotOptimize(timed_worst_slack(s));
    amu->ctree()->goto_marker(m);
    amu->ctree()->free_marker(m);
    benchmark::DoNotOptimize(timed_worst_slack(s));
    ++trial;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * edits));
  if (cdb_netlist_fingerprint(*FITCC_ENV::get()->get_atom_netlist()) != before)
    state.SkipWithError("going back left the netlist changed");
  else if (s.upkeep->get_timer()->get_wns_map() != wns_before)
    state.SkipWithError("going back left the worst slacks changed");
}

void BM_TrialKept(benchmark::State& state) {
  SUBJECT& s = subject();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  const size_t edits = static_cast<size_t>(state.range(0));
  size_t trial = 1u << 20;
  for (auto _ : state) {
    PHOPT_CTREE_MARKER* m = amu->ctree()->get_marker();
    for (size_t k = 0; k < edits; ++k) edit(s, amu, k, trial);
    benchmark::DoNotOptimize(timed_worst_slack(s));
    amu->ctree()->free_marker(m);
    ++trial;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * edits));
}

}  // namespace

BENCHMARK(BM_TrialThenGoBack)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrialKept)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
