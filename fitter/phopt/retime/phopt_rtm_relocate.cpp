// Relocation of flops along their wires after the move loop: a flop whose output side is tighter
// slides towards its most critical load, one whose input side is tighter towards the driver of its
// critical pin, by the share of the wire that matches the timing imbalance. A relocation stays only
// when the design's WNS cost does not get worse; an undone one restores the exact coordinates.
#include <cstdlib>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_anno.h"
#include "phopt_ctree.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_tdb_api.h"

namespace {

int manhattan(int x1, int y1, int x2, int y2) { return std::abs(x1 - x2) + std::abs(y1 - y2); }

// The point at fraction delay / ic of the way from (x, y) to (tx, ty), in single precision and
// truncated towards zero.
void interpolate(int delay, int ic, int x, int y, int tx, int ty, int* ox, int* oy) {
  // Weights of the far end and of the start. A delay of 250 on an ic of 1000 gives 0.25 and 0.75,
  // so going from x 10 to tx 20 yields 12.5, cut to 12. Both callers come here only with delay
  // below ic, which for a delay of 0 or more also keeps the divisor above zero.
  const float a = static_cast<float>(static_cast<double>(delay) / ic);
  const float b = static_cast<float>(static_cast<double>(ic - delay) / ic);
  *ox = static_cast<int>(static_cast<float>(tx) * a + static_cast<float>(x) * b);
  *oy = static_cast<int>(static_cast<float>(ty) * a + static_cast<float>(y) * b);
}

int ic_delay(const PHOPT_TDB_API* tdb, int x1, int y1, int x2, int y2, CDB_ATOM_ITERM* sink) {
  const PHOPT_ANNO* anno = tdb->get_anno();
  // With no annotator the wire counts as 0, and a delay of 0 or more is then not below it, so both
  // move methods aim for the far end.
  if (!anno) return 0;
  PHOPT_DELAY_HINT hint;
  hint.x1 = x1;
  hint.y1 = y1;
  hint.x2 = x2;
  hint.y2 = y2;
  hint.iterm = sink;
  PHOPT_TDB_4_DELAY d;
  return anno->get_ic_delay(hint, d);
}

void place_at(CDB_ATOM_NODE* atom, float x, float y) { PHOPT_AMU::Get()->set_location(atom, -1, x, y, true); }

}  // namespace

void PHOPT_RETIME::RetimeFlopsAlongWire(bool phase1) {
  if (!m_retime_along_wire || !m_flop_mgr) return;
  // The flops are listed against m_wns_map, so timing and the map are refreshed first.
  m_tdb_api->update_timing_graph();
  m_wns_map = m_tdb_api->get_wns_map();
  std::vector<PHOPT_RTM_FLOP*> list;
  m_flop_mgr->GetRetimeFlops(list, m_wns_map, 0, true, true, m_crit_range);
  for (PHOPT_RTM_FLOP* f : list)
    if (f && !PHOPT_RTM_FLOP::IsExpired(f) && f->m_is_valid) MoveFlopLocation(f, phase1);
}

void PHOPT_RETIME::MoveFlopLocation(PHOPT_RTM_FLOP* flop, bool phase1) {
  if (phase1)
    for (int slot : {PHOPT_RTM_FLOP::SYNCH_DATA, PHOPT_RTM_FLOP::SYNCH_CLEAR, PHOPT_RTM_FLOP::SYNCH_LOAD,
                     PHOPT_RTM_FLOP::ENABLE})
      if (flop->get_pin(slot)) return;
  // Done in 64 bits because the difference of two int margins can overflow an int. Margins of 500
  // in and 100 out give 400 - 10 = 390.
  const long long imbalance = std::llabs(static_cast<long long>(flop->get_in_margin()) - flop->get_out_margin()) - 10;
  if (imbalance < m_wire_retime_margin_diff) return;
  const int delay = static_cast<int>(std::min<long long>(imbalance, INT_MAX));
  const int cost0 = PHOPT_TDB_API::get_wns_cost(m_wns_map);
  CDB_ATOM_NODE* atom = flop->get_node();
  int x = 0, y = 0;
  if (!atom->get_eplace_location(&x, &y)) return;
  // The exact coordinates, for the undo.
  const float fx = atom->get_eplace_x(), fy = atom->get_eplace_y();
  // Stays null unless the forward move works through a copy, so it also tells the undo which kind
  // of move was made.
  PHOPT_CTREE_MARKER* marker = nullptr;
  if (flop->get_out_margin() < flop->get_in_margin()) {
    if (!FlopMoveForward(*flop, delay, x, y, &marker)) {
      // The marker is already taken when the duplication fails, and it is owned here.
      if (marker) PHOPT_AMU::Get()->ctree()->free_marker(marker);
      return;
    }
    ++m_fwd_wire_moves;
  } else {
    if (!FlopMoveBackward(*flop, delay, x, y)) return;
    ++m_bwd_wire_moves;
  }
  m_tdb_api->update_timing_graph();
  PHOPT_WNS_MAP fresh = m_tdb_api->get_wns_map();
  // A higher cost is the better one, and an equal cost keeps the move. The fresh map then becomes
  // the reference for the next flop; after an undo the old map stays in force.
  if (cost0 <= PHOPT_TDB_API::get_wns_cost(fresh)) {
    phopt_rtm_printf(m_msg_level, "Relocated flop %d along its wire.\n", static_cast<int>(atom->get_id()));
    m_wns_map = std::move(fresh);
  } else if (marker) {
    // The flop itself has not moved in this case; going back to the marker takes back the copy and
    // the rewiring of its loads.
    PHOPT_AMU::Get()->ctree()->goto_marker(marker);
  } else {
    place_at(atom, fx, fy);
  }
  if (marker) PHOPT_AMU::Get()->ctree()->free_marker(marker);
}

bool PHOPT_RETIME::FlopMoveForward(const PHOPT_RTM_FLOP& flop, int delay, int x, int y, PHOPT_CTREE_MARKER** marker) {
  CDB_ATOM_OTERM* q = flop.get_q();
  if (!q) return false;
  // With a margin difference of 100 the window is 200, so an output margin of 50 takes in loads
  // with margins from -149 to 249.
  const long long window = 2LL * m_wire_retime_margin_diff;
  bool have_ref = false;
  int rx = 0, ry = 0;
  CDB_ATOM_ITERM* critical = nullptr;
  std::vector<CDB_ATOM_ITERM*> listed;
  unsigned counted = 0;
  for (CDB_ATOM_ITERM* load : q->fanout()) {
    ++counted;
    const TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(load);
    if (!node) continue;
    const int margin = m_tdb_api->get_node_min_margin(node, m_wns_map);
    if (std::llabs(static_cast<long long>(margin) - flop.get_out_margin()) >= window) continue;
    int lx = 0, ly = 0;
    if (!load->get_my_node()->get_eplace_location(&lx, &ly)) return false;
    // Once a critical load has set the reference, a near-critical load more than 2 away from it
    // ends the move, since one target could not serve both.
    if (have_ref && manhattan(lx, ly, rx, ry) > 2) return false;
    if (margin == flop.get_out_margin()) {
      critical = load;
      have_ref = true;
      rx = lx;
      ry = ly;
    }
    listed.push_back(load);
  }
  if (listed.empty() || !critical) return false;
  const int ic = ic_delay(m_tdb_api, x, y, rx, ry, critical);
  int tx = rx, ty = ry;
  if (delay < ic) interpolate(delay, ic, x, y, rx, ry, &tx, &ty);
  if (manhattan(tx, ty, x, y) <= m_wire_retime_distant) return false;
  if (manhattan(tx, ty, rx, ry) <= m_wire_retime_distant) tx = rx, ty = ry;
  if (tx == x && ty == y) return false;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (counted - static_cast<unsigned>(listed.size()) > static_cast<unsigned>(m_wire_retime_margin_diff)) {
    // Most loads are not critical: only the critical ones follow a copy of the flop.
    *marker = amu->ctree()->get_marker();
    CDB_ATOM_OTERM* copy = amu->dup_oterm(q, listed);
    if (!copy) return false;
    place_at(copy->get_my_node(), static_cast<float>(tx), static_cast<float>(ty));
    return true;
  }
  place_at(flop.get_node(), static_cast<float>(tx), static_cast<float>(ty));
  return true;
}

bool PHOPT_RETIME::FlopMoveBackward(const PHOPT_RTM_FLOP& flop, int delay, int x, int y) {
  const uint16_t pin = flop.get_crit_pin();
  CDB_ATOM_ITERM* term = pin < PHOPT_RTM_FLOP::MAX_INPUT_PINS ? flop.get_pin(pin) : nullptr;
  const CDB_ATOM_OTERM* driver = term ? term->get_source() : nullptr;
  int dx = 0, dy = 0;
  if (!driver || !driver->get_my_node()->get_eplace_location(&dx, &dy)) return false;
  const int ic = ic_delay(m_tdb_api, dx, dy, x, y, term);
  int tx = dx, ty = dy;
  if (ic > delay) interpolate(delay, ic, x, y, dx, dy, &tx, &ty);
  // The driver is tested first, so a short move is still made when it ends at the driver: with a
  // limit of 3 and a driver 2 away, the flop goes onto the driver. A short move that stops
  // elsewhere on the wire is dropped.
  if (manhattan(tx, ty, dx, dy) <= m_wire_retime_distant)
    tx = dx, ty = dy;
  else if (manhattan(tx, ty, x, y) <= m_wire_retime_distant)
    return false;
  if (tx == x && ty == y) return false;
  place_at(flop.get_node(), static_cast<float>(tx), static_cast<float>(ty));
  return true;
}
