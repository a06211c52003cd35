/*
 * Keeps a working record of one flip-flop for retiming: its control terminals, whether it may be
 * moved, and how critical its two sides are. Refresh must succeed first, because ordering and
 * equality assert a valid record, and it skips its work until m_is_modified is set after an edit.
 * ComputeCostInt then fills the margins that operator< ranks by. ProcessIterm builds the pin array
 * for both the record and a bare flop node, so IsEqual can compare either kind slot by slot. The
 * static post-route mode tightens or relaxes the validity rules for all records.
 */
#include "phopt_rtm_flop.h"

#include <cstdlib>
#include <sstream>

#include "cdb_atom_dump.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cga_interface.h"
#include "fitcc_atom_mod_drc.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_rtm_msg.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

// Shared by all records. Changing it does not re-evaluate a valid, unmodified record, because
// Refresh returns early for those.
bool PHOPT_RTM_FLOP::s_post_route_mode = false;

namespace {

PHOPT_TDB_API* tdb_api() { return PHOPT_DESIGN::Get()->get_tdb_api(); }

// Usages 6..33 to slots; the rest are not pins.
PHOPT_RTM_FLOP::PIN_TYPE slot_of_usage(int usage) {
  switch (usage) {
    case DB_FF_DATA: return PHOPT_RTM_FLOP::DATA;
    case DB_CLOCK: return PHOPT_RTM_FLOP::CLOCK;
    case DB_SDATA: return PHOPT_RTM_FLOP::SYNCH_DATA;
    case DB_SCLR: return PHOPT_RTM_FLOP::SYNCH_CLEAR;
    case DB_SLOAD: return PHOPT_RTM_FLOP::SYNCH_LOAD;
    case DB_ENA: return PHOPT_RTM_FLOP::ENABLE;
    case DB_CLR: return PHOPT_RTM_FLOP::ASYNCH_CLEAR;
    default: return PHOPT_RTM_FLOP::NOT_A_PIN;
  }
}

// The constant at which a control does nothing: a terminal tied to it is ignored.
bool tied_inactive(PHOPT_RTM_FLOP::PIN_TYPE slot, const CDB_ATOM_ITERM* iterm) {
  // SYNCH_LOAD tied high is not inactive and keeps its slot; Refresh relies on that to recognise a
  // flop that always loads SYNCH_DATA.
  switch (slot) {
    case PHOPT_RTM_FLOP::SYNCH_CLEAR:
    case PHOPT_RTM_FLOP::SYNCH_LOAD:
    case PHOPT_RTM_FLOP::ASYNCH_CLEAR: return iterm->is_logical_gnd();
    case PHOPT_RTM_FLOP::ENABLE: return iterm->is_logical_vcc();
    default: return false;
  }
}

bool negative_real_slack(const TDB_NODE* node, bool flag) {
  // A terminal without a timing node counts as not negative.
  return node && tdb_api()->get_node_real_wns_sum(node, flag) < 0;
}

}  // namespace

PHOPT_RTM_FLOP::PHOPT_RTM_FLOP(CDB_ATOM_NODE* ff)
    : m_in_negative(false),
      m_out_negative(false),
      m_cost_computed(false),
      m_is_valid(false),
      m_is_modified(true),
      m_out_stale(false),
      m_in_stale(false),
      m_expired(false),
      m_node(ff) {
  // Cleared here as well as in Refresh, which can return before its own clearing when the node is
  // not a flop or must not be touched.
  for (CDB_ATOM_ITERM*& p : m_pins) p = nullptr;
  Refresh();
}

PHOPT_RTM_FLOP::PIN_TYPE PHOPT_RTM_FLOP::get_pin_type(const CDB_ATOM_ITERM* iterm) {
  const int usage = iterm->get_any_usage_as();
  if (usage < 6 || usage > 33) return NOT_A_PIN;
  return slot_of_usage(usage);
}

CDB_ATOM_OTERM* PHOPT_RTM_FLOP::GetItermSource(const CDB_ATOM_ITERM* iterm) {
  return iterm ? iterm->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
}

void PHOPT_RTM_FLOP::ProcessIterm(CDB_ATOM_ITERM** pins, CDB_ATOM_ITERM* iterm) {
  const PIN_TYPE slot = get_pin_type(iterm);
  // Leaving the slot null makes a tied-off control compare equal to an absent one.
  if (slot != NOT_A_PIN && tied_inactive(slot, iterm)) return;
  if (slot == NOT_A_PIN) {
    // A connection that no slot can represent would be lost from the record, so it stops the run
    // instead of being ignored.
    PHOPT_ASSERT(!iterm->is_connected());
    return;
  }
  // Slots are only filled, never cleared, so the caller must pass an array that starts out null.
  if (iterm->is_connected()) pins[slot] = iterm;
}

void PHOPT_RTM_FLOP::Refresh() {
  if (m_is_valid && !m_is_modified) return;
  // Stays false on each early return below, so the next call tries again even if nothing was
  // modified in between.
  m_is_valid = false;
  if (!m_node || !m_node->is_ff()) return;
  m_q = m_node->get_output_term_by_type(DB_REGOUT);
  const bool verbose = phopt_rtm_msg_enabled(3);
  if (IsDontTouch(m_node, verbose)) return;
  // Drops terminals filed by an earlier refresh that may since have been disconnected.
  for (CDB_ATOM_ITERM*& p : m_pins) p = nullptr;
  for (CDB_ATOM_ITERM* t : m_node->iterms()) ProcessIterm(m_pins, t);
  auto driven = [&](int slot) { return m_pins[slot] && GetItermSource(m_pins[slot]); };
  auto undriven_control = [&](int slot) { return m_pins[slot] && !GetItermSource(m_pins[slot]); };
  // With the load permanently on, the flop takes SYNCH_DATA and its DATA pin may be undriven.
  const bool load_always = m_pins[SYNCH_LOAD] && m_pins[SYNCH_LOAD]->is_logical_vcc();
  // A usable flop has a driven clock, a data source and an output with fanout, and its filed
  // clears and enable have drivers. A load without SYNCH_DATA is rejected, as is an asynchronous
  // clear in post-route mode. The clock network test comes last, so its timing queries run only
  // for flops that pass the rest.
  const bool invalid = !driven(CLOCK) || (!driven(DATA) && !load_always) || !m_q || !m_q->has_fanout() ||
                       undriven_control(SYNCH_CLEAR) || undriven_control(ASYNCH_CLEAR) || undriven_control(ENABLE) ||
                       (m_pins[SYNCH_LOAD] && !m_pins[SYNCH_DATA]) || (s_post_route_mode && m_pins[ASYNCH_CLEAR]) ||
                       HasClk2DataConnection();
  if (invalid) {
    if (verbose) phopt_rtm_printf(3, "Ignoring invalid connection flop: %d\n", static_cast<int>(m_node->get_id()));
    return;
  }
  m_is_valid = true;
  m_is_modified = false;
  m_out_stale = false;
  m_in_stale = false;
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  // Stays -1 when there is no LAB manager.
  m_lab = lab_mgr ? lab_mgr->get_lab(m_node, nullptr, nullptr) : -1;
}

bool PHOPT_RTM_FLOP::IsDontTouch(CDB_ATOM_NODE* ff, bool verbose) {
  const bool checks = !s_post_route_mode;
  const bool dont_touch = PHOPT_DESIGN::Get()->is_atom_dont_touch(ff, AMM_OP_RETIME, false, checks, checks);
  if (dont_touch && verbose) phopt_rtm_printf(3, "Ignoring dont_touch flop: %d\n", static_cast<int>(ff->get_id()));
  return dont_touch;
}

bool PHOPT_RTM_FLOP::HasClk2DataConnection() const {
  PHOPT_TDB_API* api = tdb_api();
  for (const CDB_ATOM_ITERM* t : m_node->iterms()) {
    // The clock pin is expected to be on a clock network; on other pins such a driver disqualifies
    // the flop.
    if (get_pin_type(t) == CLOCK) continue;
    const TDB_NODE* node = api->get_tdb_node_from_iterm(t);
    if (node && api->is_driven_by_clock_network(node)) return true;
  }
  const TDB_NODE* q = m_q ? api->get_tdb_node_from_oterm(m_q) : nullptr;
  // An output that itself feeds a clock network, as in a clock divider, disqualifies the flop too.
  return q && api->is_node_in_clock_network(q);
}

// The output side is updated first because the choice of the critical input pin reads
// m_out_margin. m_cost_computed is not set here, so CostStr keeps printing "[NA]" until the flag
// is set.
void PHOPT_RTM_FLOP::ComputeCostInt(const PHOPT_WNS_MAP& wns_map, bool input, bool output, bool flag) {
  PHOPT_TDB_API* api = tdb_api();
  bool recompute_input = input;
  if (output) {
    const bool was_out_first = m_out_margin < m_in_margin;
    const TDB_NODE* q = api->get_tdb_node_from_oterm(m_q);
    m_out_margin = q ? api->get_node_min_margin(q, wns_map, flag) : INT_MAX;
    m_out_negative = negative_real_slack(q, flag);
    // The input result depends on which side is more critical. If the input margin is 30 and the
    // output margin drops from 50 to 20, the relation flips and the input side is recomputed even
    // without being asked for.
    if ((m_out_margin < m_in_margin) != was_out_first) recompute_input = true;
  }
  if (!recompute_input) return;
  m_in_negative = false;
  m_in_margin = INT_MAX;
  m_crit_pin = MAX_INPUT_PINS;
  const TDB_NODE* tdb_cell = m_q ? api->get_tdb_node_from_oterm(m_q) : nullptr;
  PHOPT_ASSERT(tdb_cell != nullptr);
  const TDB_NODE* data_node = nullptr;
  for (const CDB_ATOM_ITERM* t : m_node->iterms()) {
    const TDB_NODE* node = api->get_tdb_node_from_iterm(t);
    if (!node) continue;
    const PIN_TYPE pin_type = get_pin_type(t);
    // Also fails for NOT_A_PIN, so a terminal of unknown usage must not have a timing node.
    PHOPT_ASSERT(pin_type < MAX_INPUT_PINS);
    if (pin_type == CLOCK) continue;
    if (pin_type == DATA) data_node = node;
    const int margin = api->get_node_min_margin(node, wns_map, flag);
    // Strictly smaller, so the first terminal visited keeps the role on a tie.
    if (margin < m_in_margin) {
      m_in_margin = margin;
      m_crit_pin = pin_type;
      m_in_negative = negative_real_slack(node, flag);
    }
    // A control pin is the critical side only while the output side is not the more critical.
    if (m_crit_pin != DATA && data_node && m_out_margin < m_in_margin) {
      // With ENABLE at 40, DATA at 70 and the output at 30, the input side is restated as DATA
      // with margin 70. The test runs after each terminal, so it also works when DATA is visited
      // after the control.
      m_crit_pin = DATA;
      m_in_margin = api->get_node_min_margin(data_node, wns_map, flag);
      m_in_negative = negative_real_slack(data_node, flag);
    }
  }
}

std::string PHOPT_RTM_FLOP::CostStr() const {
  if (!m_cost_computed) return "[NA]";
  // An unconstrained side prints as the value of INT_MAX.
  return "[" + std::to_string(m_in_margin) + "::" + std::to_string(m_in_negative ? 1 : 0) + "][" +
         std::to_string(m_out_margin) + "::" + std::to_string(m_out_negative ? 1 : 0) + "]";
}

bool PHOPT_RTM_FLOP::operator<(const PHOPT_RTM_FLOP& other) const {
  PHOPT_ASSERT(m_is_valid && other.m_is_valid);
  // Margins 70 and 30 rank by 30, ahead of margins 40 and 90, which rank by 40. The order reads
  // stored margins, so recomputing costs while flops sit in a sorted container would break its
  // ordering.
  const int mine = std::min(m_out_margin, m_in_margin), theirs = std::min(other.m_out_margin, other.m_in_margin);
  if (mine != theirs) return mine < theirs;
  const bool split = m_in_negative != m_out_negative, other_split = other.m_in_negative != other.m_out_negative;
  if (split != other_split) return split;
  // Widened before subtracting, because INT_MAX minus a negative margin overflows an int.
  const long long diff = std::llabs(static_cast<long long>(m_in_margin) - m_out_margin);
  const long long other_diff = std::llabs(static_cast<long long>(other.m_in_margin) - other.m_out_margin);
  if (diff != other_diff) return diff > other_diff;
  // The id settles remaining ties, so two different flops do not compare as equivalent in an
  // ordered set.
  return m_node->get_id() < other.m_node->get_id();
}

// Different terminals are equal when they carry the same signal: same driver, same inversion, same
// connection state. Two absent terminals match through the first test; one absent terminal never
// matches a present one.
bool PHOPT_RTM_FLOP::EqualIterms(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->is_inverted() == b->is_inverted() && a->is_connected() == b->is_connected() &&
         a->get_source(CDB_TRAVERSE::LOCAL) == b->get_source(CDB_TRAVERSE::LOCAL);
}

bool PHOPT_RTM_FLOP::IsPowerUpDontCare(const CGA_INTERFACE* cga) const {
  bool v = false;
  // A failed query reads as false, meaning that the power-up state matters.
  return cga->get_bool_data(m_node, CGA_BOOL_POWER_UP_DONT_CARE, &v) && v;
}

bool PHOPT_RTM_FLOP::IsEqual(const PHOPT_RTM_FLOP& other, bool ignore_data, bool ignore_powerup, bool* demuxable,
                             unsigned* mismatch) const {
  PHOPT_ASSERT(m_is_valid && other.m_is_valid);
  PHOPT_ASSERT(!m_is_modified && !other.m_is_modified);
  if (demuxable) {
    *demuxable = false;
    if (mismatch) *mismatch = 0;
  }
  // Flops in different subdomains are unequal, and demuxable stays false for them.
  if (!tdc_get_accessories()->nodes_are_part_of_same_subdomain(m_q, other.m_q)) return false;
  unsigned mask = 0;
  for (int k = 0; k < MAX_INPUT_PINS; ++k)
    if (!EqualIterms(m_pins[k], other.m_pins[k])) mask |= 1u << k;
  // Bit 0 is the DATA slot.
  if (ignore_data) mask &= ~1u;
  if (mask != 0) {
    // A differing clock or asynchronous clear cannot be folded into logic in front of DATA. If
    // DATA and ENABLE differ, the mask is 1 + 32 = 33 and is reported as demuxable; if CLOCK
    // differs as well, it is 35 and is not.
    if (demuxable && !(mask & (1u << CLOCK)) && !(mask & (1u << ASYNCH_CLEAR))) {
      *demuxable = true;
      if (mismatch) *mismatch = mask;
    }
    return false;
  }
  const CGA_INTERFACE* cga = cga_current_interface();
  return ignore_powerup || IsPowerUpDontCare(cga) == other.IsPowerUpDontCare(cga);
}

// Compares with a flop that has no record, so its pins are filed into a temporary array by the
// same rules.
bool PHOPT_RTM_FLOP::IsEqual(CDB_ATOM_NODE* ff, bool ignore_data, bool ignore_powerup) const {
  PHOPT_ASSERT(m_is_valid && ff->is_ff());
  if (IsDontTouch(ff, false)) return false;
  CDB_ATOM_ITERM* pins[MAX_INPUT_PINS] = {};
  for (CDB_ATOM_ITERM* t : ff->iterms()) ProcessIterm(pins, t);
  for (int k = ignore_data ? 1 : 0; k < MAX_INPUT_PINS; ++k) {
    // A pin disconnected since the last refresh counts as absent, matching how ProcessIterm leaves
    // unconnected terminals out of the other array.
    const CDB_ATOM_ITERM* mine = m_pins[k] && m_pins[k]->is_connected() ? m_pins[k] : nullptr;
    if (!EqualIterms(mine, pins[k])) return false;
  }
  if (ignore_powerup) return true;
  const CGA_INTERFACE* cga = cga_current_interface();
  bool theirs = false;
  theirs = cga->get_bool_data(ff, CGA_BOOL_POWER_UP_DONT_CARE, &theirs) && theirs;
  return IsPowerUpDontCare(cga) == theirs;
}

int PHOPT_RTM_FLOP::get_domain_id() const {
  const TDB_NODE* q = m_q ? tdb_api()->get_tdb_node_from_oterm(m_q) : nullptr;
  if (!q) return -1;
  PHOPT_WNS_MAP values;
  tdb_api()->get_tdc_incr()->get_node_domain_values(q, values, false);
  // When the output belongs to several domains, the map's iteration order decides which one is
  // reported.
  for (const auto& [domain, v] : values) {
    if (!domain.is_valid()) continue;
    return domain.clock_index();
  }
  return -1;
}

bool PHOPT_RTM_FLOP::IsTarv() const { return PHOPT_DESIGN::Get()->is_tarv_reg(m_node); }

std::ostream& operator<<(std::ostream& os, const PHOPT_RTM_FLOP& flop) {
  if (!flop.m_is_valid) return os << "Invalid Flop.";
  os << "Flop: \n";
  cdb_dump_atom(os, flop.m_node);
  if (!flop.m_cost_computed) return os << "Cost not computed.";
  // INT_MAX is what ComputeCostInt leaves when no timing node gave a margin, so it is shown as
  // unconstrained.
  if (flop.m_in_margin == INT_MAX)
    os << "Input is unconstrained.";
  else
    os << "Input -ve slack  ? " << (flop.m_in_negative ? 1 : 0) << "\nInput Min Margin : " << flop.m_in_margin;
  os << "\n";
  if (flop.m_out_margin == INT_MAX)
    os << "Output is unconstrained.";
  else
    os << "Output -ve slack ? " << (flop.m_out_negative ? 1 : 0) << "\nOutput Min Margin: " << flop.m_out_margin;
  return os << "\n";
}

void PHOPT_RTM_FLOP::Show(MSG_D_LEVEL level) const {
  // Checked before formatting, so the atom dump is not built for a message level that is off.
  if (!phopt_rtm_msg_enabled(level)) return;
  std::ostringstream os;
  os << *this;
  phopt_rtm_printf(level, "%s\n", os.str().c_str());
}
