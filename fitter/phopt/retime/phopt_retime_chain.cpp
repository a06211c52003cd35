// Moves over whole carry chains: a register crosses every cell of the chain at once, since the
// carries between the cells cannot be registered. Forward, the flops feeding the cells are replaced
// by one new flop on each used sum output; backward, the flops on the sum outputs are replaced by
// new (or existing) flops on every cell's data inputs. The power-up states of the carry (and share)
// signals travel from cell to cell, so the chain keeps the value it has at power-up. Everything runs
// in one move transaction that undoes the edits unless timing improved.
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"

namespace {

// Runs one cell's collection over the chain, stopping at the first failure; false when empty.
template <typename COLLECT>
bool collect_over_chain(const std::vector<CDB_ATOM_OTERM*>& chain, COLLECT collect) {
  if (chain.empty()) return false;
  for (CDB_ATOM_OTERM* cell : chain)
    if (!collect(cell)) return false;
  return true;
}

// The end of a chain move: finalized, then the failure text (with the WNS-changed flag) or the
// success text (with the chain length and the flag).
bool end_chain_move(PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, bool accepted, bool wns_changed, MSG_D_LEVEL level,
                    int id, size_t length, const char* failed, const char* succeeded) {
  state.Finalize();
  if (!accepted) {
    phopt_rtm_printf(level, failed, id, wns_changed ? 1 : 0);
    return false;
  }
  phopt_rtm_printf(level, succeeded, id, static_cast<int>(length), wns_changed ? 1 : 0);
  return true;
}

}  // namespace

bool PHOPT_RETIME::CollectFaninFlopsCC(const std::vector<CDB_ATOM_OTERM*>& chain,
                                       PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask, PHOPT_RTM_FLOP* ref) {
  return collect_over_chain(chain, [&](CDB_ATOM_OTERM* cell) { return CollectFaninFlops(cell, state, mask, ref); });
}

bool PHOPT_RETIME::CollectFanoutFlopsCC(const std::vector<CDB_ATOM_OTERM*>& chain,
                                        PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask, PHOPT_RTM_FLOP* ref) {
  return collect_over_chain(chain, [&](CDB_ATOM_OTERM* cell) { return CollectFanoutFlops(cell, state, mask, ref); });
}

bool PHOPT_RETIME::ForwardRetimeCC(CDB_ATOM_OTERM* sum_out, PHOPT_RTM_FLOP* flop) {
  const std::vector<CDB_ATOM_OTERM*> chain = GetChain(sum_out);
  if (chain.empty()) return false;
  const int id = static_cast<int>(sum_out->get_my_node()->get_id());
  auto fail = [&](const char* text) {
    phopt_rtm_printf(m_msg_level, text, id);
    return false;
  };
  // The transaction (and the record of a failed move) belongs to the chain's first cell, the
  // anchor the candidate queue keeps its records under.
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(chain.front()->get_my_node(), this, true);
  unsigned mask = 0;
  if (!CollectFaninFlopsCC(chain, state, &mask, flop))
    return fail("FwdFailedCC[%8d]: Flops at fanin are not compatible.\n");
  if (!CheckChain(chain)) return fail("FwdFailedCC[%8d]: This is not a retimeable carry-chain.\n");
  if (!state.CheckPartition()) return fail("FwdFailedCC[%8d]: Flops and chain not in the same partition\n");
  state.BeginOperation(m_dump_verilog, m_iteration);
  state.BuildUniqueFlops();
  const std::vector<PHOPT_RTM_FLOP*> unique(state.unique_flops().begin(), state.unique_flops().end());
  for (PHOPT_RTM_FLOP* f : unique) {
    CDB_ATOM_NODE* folded = nullptr;
    if (!DeMuxFlop(f, nullptr, mask, false, &folded, nullptr, &state)) return fail("FwdFailedCC[%8d]: Demux failed.\n");
  }
  PIN_STATE carry = DONT_CARE, share = DONT_CARE;
  std::vector<CDB_ATOM_NODE*> cells;
  for (CDB_ATOM_OTERM* cell : chain) {
    CDB_ATOM_NODE* new_flop = nullptr;
    if (!MoveForward(cell, flop, state, &new_flop, &carry, &share))
      return fail("FwdFailedCC[%8d]: Could not move the flop forward.\n");
    if (!LegalizeFwdRetime(cell->get_my_node(), new_flop, state)) return fail("FwdFailedCC[%8d]: Could not legalize.\n");
    cells.push_back(cell->get_my_node());
  }
  if (!flop->get_q()->has_fanout()) DeleteAtomFF(flop->get_node());
  if (!LegalizeDirtyLabs(cells)) return fail("FwdFailedCC[%8d]: Could not legalize2.\n");
  bool wns_changed = false;
  const bool accepted = state.SaveCost(&wns_changed);
  return end_chain_move(state, accepted, wns_changed, m_msg_level, id, chain.size(),
                        "FwdFailedCC[%8d]: Did not improve timing(%d).\n", "FwdSucessCC[%8d][%3d](%d)\n");
}

bool PHOPT_RETIME::BackwardRetimeCC(CDB_ATOM_OTERM* sum_out, PHOPT_RTM_FLOP* flop) {
  const std::vector<CDB_ATOM_OTERM*> chain = GetChain(sum_out);
  if (chain.empty()) return false;
  const int id = static_cast<int>(sum_out->get_my_node()->get_id());
  auto fail = [&](const char* text) {
    phopt_rtm_printf(m_msg_level, text, id);
    return false;
  };
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(chain.front()->get_my_node(), this, false);
  unsigned mask = 0;
  if (!CollectFanoutFlopsCC(chain, state, &mask, flop))
    return fail("BwdFailedCC[%8d]: Flops at fanout of carry-chain cannot be merged\n");
  state.BuildUniqueFlops();
  const int unique = static_cast<int>(state.unique_flops().size());
  if (mask != 0 && unique > m_fanout_threshold) {
    phopt_rtm_printf(m_msg_level, "BwdFailedCC[%8d]: Too many fanouts need demuxing (%d/%d).\n", id, unique,
                     m_fanout_threshold);
    return false;
  }
  if (!CheckChain(chain)) return fail("BwdFailedCC[%8d]: This is not a retimeable carry-chain\n");
  if (!state.CheckPartition()) return fail("BwdFailedCC[%8d]: Flops not in the same partition\n");
  state.BeginOperation(m_dump_verilog, m_iteration);

  // One reference flop per cell (null for a cell whose sum has no loads); its other load flops are
  // merged into it.
  auto record_of = [&](CDB_ATOM_NODE* atom) {
    PHOPT_RTM_FLOP* rf = m_flop_mgr->GetFlop(atom);
    if (PHOPT_RTM_FLOP::IsExpired(rf)) rf = m_flop_mgr->CreateFlop(atom);
    return rf;
  };
  std::vector<PHOPT_RTM_FLOP*> retime_flops;
  PHOPT_RTM_FLOP* last_valid = nullptr;
  for (CDB_ATOM_OTERM* cell : chain) {
    const CDB_ATOM_ITERM* first = cell->get_first_fanout(CDB_TRAVERSE::LOCAL);
    if (!first) {
      retime_flops.push_back(nullptr);
      continue;
    }
    PHOPT_RTM_FLOP* ref = record_of(first->get_my_node());
    if (PHOPT_RTM_FLOP::IsExpired(ref)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(ref_rtm_flop)");
    ref = DemuxFanout(state, mask, ref, cell, nullptr);
    if (!ref) return fail("BwdFailedCC[%8d]: Demux Fanout failed.\n");
    if (!MergeFanoutFlops(cell, ref)) return fail("BwdFailedCC[%8d]: Demux Fanout failed.\n");
    CDB_ATOM_NODE* hop = nullptr;
    bool merged = false;
    if (!DeMuxHop(cell, 0, ref, state, &hop, &merged, nullptr)) return fail("BwdFailedCC[%8d]: Demux failed.\n");
    if (merged) PHOPT_INTERNAL_ERROR("!merged");
    if (hop) {
      // The hop left one new flop on the sum: it is the cell's reference now.
      const CDB_ATOM_ITERM* only = cell->get_first_fanout(CDB_TRAVERSE::LOCAL);
      PHOPT_ASSERT(only != nullptr && only->get_my_node()->is_ff());
      ref = record_of(only->get_my_node());
    }
    retime_flops.push_back(ref);
    if (!PHOPT_RTM_FLOP::IsExpired(ref)) last_valid = ref;
  }
  // The new flops of a cell without loads are modelled on the last cell's reference, or on the
  // nearest cell before it that has one when the chain's top sums are unused.
  if (retime_flops.size() != chain.size() || PHOPT_RTM_FLOP::IsExpired(last_valid))
    PHOPT_INTERNAL_ERROR("retime_flops.size() == chain.size() && (!PHOPT_RTM_FLOP::IsExpired(last_rtm_flop))");

  PIN_STATE carry = DONT_CARE, share = DONT_CARE;
  std::vector<CDB_ATOM_NODE*> used_flops;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (!MoveBack(retime_flops[i], state, chain[i], m_create_inv_luts, true, &used_flops, last_valid, &carry, &share))
      return fail("BwdFailedCC[%8d]: Could not move the flop backwards.\n");
    if (!LegalizeBwdRetime(chain[i], retime_flops[i], state, false)) return fail("BwdFailedCC[%8d]: Could not legalize.\n");
  }
  if (!CheckCarryChainLegaliztion(chain)) return fail("BwdFailedCC[%8d]: Carry chain could not legalize.\n");
  if (!LegalizeBwdDefer(state, used_flops)) return fail("BwdFailedCC[%8d]: Could not legalize2.\n");
  if (!CheckFanoutLegal(chain, state)) return fail("BwdFailedCC[%8d]: Carry chain fanout became illegal.\n");
  bool wns_changed = false;
  bool accepted = state.SaveCost(&wns_changed);
  if (!accepted && phase() == PHOPT_STRATEGY_POST_APL_BLE) accepted = DupExistingFlops(state, true, &wns_changed);
  return end_chain_move(state, accepted, wns_changed, m_msg_level, id, chain.size(),
                        "BwdFailedCC[%8d]: Did not improve timing(%d).\n", "BwdSucessCC[%8d][%3d](%d)\n");
}
