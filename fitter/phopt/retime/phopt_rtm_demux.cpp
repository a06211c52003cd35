// Demultiplexing of a flop: synchronous controls in which flops differ are moved out of the flop
// into a six-input multiplexer LUT "RTMUX" in front of its DATA. The flop then loads every cycle;
// the LUT reproduces enable (through a feedback from the flop's own output), clear and load. The
// LUT's inputs are ordered by the margins of their drivers, the most critical last.
#include <algorithm>
#include <climits>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "phopt.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_merge.h"
#include "phopt_retime.h"
#include "phopt_rtm_flop.h"
#include "phopt_tdb_api.h"

namespace {

// The values double as bit positions in a mask row number, so IN_F is bit 5 and selects rows 32 to
// 63.
enum { IN_A = 0, IN_B, IN_C, IN_D, IN_E, IN_F };

// The logical input each foldable slot feeds, and its value when the pin is not folded.
int input_of_slot(int slot) {
  // IN_A is missing because it belongs to the feedback, which is no pin of the flop. Slots that
  // cannot be folded give 6, one past the last input.
  switch (slot) {
    case PHOPT_RTM_FLOP::DATA: return IN_F;
    case PHOPT_RTM_FLOP::SYNCH_DATA: return IN_B;
    case PHOPT_RTM_FLOP::SYNCH_LOAD: return IN_C;
    case PHOPT_RTM_FLOP::SYNCH_CLEAR: return IN_D;
    case PHOPT_RTM_FLOP::ENABLE: return IN_E;
    default: return 6;
  }
}
// An enable that is not folded reads as 1 so that the LUT passes its data; an idle clear, load or
// data reads as 0.
bool idle_value_of_slot(int slot) { return slot == PHOPT_RTM_FLOP::ENABLE; }

// ((((C&B)|(!C&F))&!D)&E)|(!E&A) over logical inputs A..F at bits 0..5, active-high.
unsigned long long mux_equation() {
  unsigned long long m = 0;
  // Enable ranks above clear, and clear above load. Row 48 (E and F) gives 1 by passing F, row 56
  // adds D and gives 0, and row 1 (A alone) gives 1 because a disabled flop holds its value.
  for (unsigned r = 0; r < 64; ++r) {
    const bool a = r & 1u, b = r & 2u, c = r & 4u, d = r & 8u, e = r & 16u, f = r & 32u;
    if (((((c && b) || (!c && f)) && !d) && e) || (!e && a)) m |= 1ull << r;
  }
  return m;
}

bool present(const CDB_ATOM_ITERM* t) { return t && t->is_connected(); }

// Gives -1 both for an atom outside any LAB and when there is no LAB manager.
int lab_of(const CDB_ATOM_NODE* atom) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}

// Where a new LUT goes: nowhere before early placement, else at the model atom's location and in
// its LAB when it has one.
struct PLACE_AT {
  bool none = true;
  float x = -1.0f, y = -1.0f;
  int lab = -1;
};
PLACE_AT place_of(const CDB_ATOM_NODE* model) {
  PLACE_AT at;
  if (PHOPT_DESIGN::Get()->get_strategy() == PHOPT_STRATEGY_PRE_APL_BLE) return at;
  int x = -1, y = -1;
  // The integer coordinates serve only to prove that the model has a location; the stored ones
  // come from get_eplace_x and get_eplace_y.
  const bool found = model->get_eplace_location(&x, &y);
  PHOPT_ASSERT(found);
  at.none = false;
  at.x = model->get_eplace_x();
  at.y = model->get_eplace_y();
  at.lab = lab_of(model);
  return at;
}
void place(CDB_ATOM_NODE* lut, const PLACE_AT& at) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (at.none) {
    amu->set_location(lut, -1, -1.0f, -1.0f, false);
    return;
  }
  amu->set_location(lut, at.lab, at.x, at.y, false);
  if (at.lab != -1) amu->add_atom_to_lab(lut, at.lab, -1, -1);
}

}  // namespace

// With no pin, the input is tied to the value: each row copies the row where that input has the
// value, so the result no longer depends on it. Tying input 4 to 1 makes row 0 take bit 16. With
// an inverted pin, rows differing in that bit are swapped, which moves the inversion into the
// mask. A plain pin changes nothing, and value is ignored whenever a pin is given.
void PHOPT_RTM_FLOP::AdjustMask(CDB_LUTMASK& mask, const CDB_ATOM_ITERM* pin, int input, bool value) {
  const unsigned long long old = mask.get_value();
  const unsigned bit = 1u << input;
  unsigned long long out = 0;
  if (!pin) {
    for (unsigned r = 0; r < 64; ++r) {
      const unsigned from = value ? (r | bit) : (r & ~bit);
      if ((old >> from) & 1u) out |= 1ull << r;
    }
  } else if (pin->is_inverted()) {
    for (unsigned r = 0; r < 64; ++r)
      if ((old >> (r ^ bit)) & 1u) out |= 1ull << r;
  } else {
    return;
  }
  mask.set_value(out, CDB_LUTMASK::max_num_inputs);
}

// When several pins share the driver, the lowest slot is returned. A null source gives -1.
int PHOPT_RTM_FLOP::SlotDrivenBy(const CDB_ATOM_OTERM* src) const {
  for (int k = 0; k < MAX_INPUT_PINS && src; ++k)
    if (m_pins[k] && m_pins[k]->get_source() == src) return k;
  return -1;
}

// Adds bits without clearing those already set, so several sources can be collected in one mask.
void PHOPT_RTM_FLOP::UpdateMask(CDB_ATOM_OTERM* src, unsigned* mask) const {
  for (int k = 0; k < MAX_INPUT_PINS; ++k)
    if (m_pins[k] && m_pins[k]->get_source() == src) *mask |= 1u << k;
}

// Reorders the entries in place and returns the mask permuted to match. Callers must connect entry
// k to physical input k afterwards, or the function of the LUT changes.
unsigned long long PHOPT_RTM_FLOP::RotateInputs(LutInput* inputs, unsigned long long mask) {
  // The largest margin comes first. On equal margins empty entries precede used ones, and the
  // input number settles the rest, so the order is fully determined.
  std::stable_sort(inputs, inputs + 6, [](const LutInput& x, const LutInput& y) {
    if (x.order != y.order) return x.order > y.order;
    if (x.empty() != y.empty()) return x.empty();
    return x.lut_input < y.lut_input;
  });
  // A leading empty entry goes to the end and the others move down by one: with e for empty,
  // e,e,p,q,r,s becomes e,p,q,r,s,e.
  if (inputs[0].empty()) std::rotate(inputs, inputs + 1, inputs + 6);
  std::vector<int> rot(6, -1);
  bool taken[6] = {false, false, false, false, false, false};
  for (int k = 0; k < 6; ++k)
    if (inputs[k].lut_input < 6) {
      // Indexed by logical input, giving its new position; if input 5 was sorted into place 2,
      // rot[5] is 2.
      rot[inputs[k].lut_input] = k;
      taken[k] = true;
    }
  // Logical inputs without an entry take the free positions in order.
  int free_pos = 0;
  for (int i = 0; i < 6; ++i) {
    if (rot[i] != -1) continue;
    while (taken[free_pos]) ++free_pos;
    rot[i] = free_pos;
    taken[free_pos] = true;
  }
  CDB_LUTMASK m(mask, 6);
  m.rotate_inputs(rot);
  return m.get_value();
}

// Changes the caller's pin array: a slot set to null is either left in the flop or tied in the
// mask. Each driver of a folded pin needs a key in order.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::CreateLUT(CDB_ATOM_ITERM** pins, unsigned demux_pin, const ORDER_MAP& order) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // Without a load signal the equation never selects B, so the synchronous data is dropped.
  if (!present(pins[SYNCH_LOAD])) pins[SYNCH_DATA] = nullptr;
  // Folding a control also folds the ones it outranks. If enable moved into the LUT while clear
  // stayed on the flop, clear would act even when the flop is disabled. Controls that outrank the
  // folded pin can stay on the flop and read as idle in the mask.
  if (demux_pin == DATA || demux_pin == SYNCH_DATA || demux_pin == SYNCH_LOAD) {
    pins[SYNCH_CLEAR] = nullptr;
    pins[ENABLE] = nullptr;
  } else if (demux_pin == SYNCH_CLEAR) {
    pins[ENABLE] = nullptr;
  }
  CDB_LUTMASK mask(mux_equation(), 6);
  LutInput entries[6];
  for (int i = 0; i < 6; ++i) entries[i].lut_input = i;
  // A constant synchronous data becomes a tied input.
  if (CDB_ATOM_ITERM* sd = pins[SYNCH_DATA]) {
    const CDB_ATOM_OTERM* drv = sd->get_source();
    bool ones = false;
    if (!drv) {
      AdjustMask(mask, nullptr, IN_B, sd->is_logical_vcc());
      amu->disconnect_iterm(sd);
      pins[SYNCH_DATA] = nullptr;
    } else if (PHOPT_DESIGN::is_constant(drv->get_my_node(), &ones)) {
      // The pin's inversion is applied to the constant: a driver of constant 1 behind an inverted
      // pin ties B to 0.
      AdjustMask(mask, nullptr, IN_B, ones != sd->is_inverted());
      amu->disconnect_iterm(sd);
      pins[SYNCH_DATA] = nullptr;
    }
  } else {
    AdjustMask(mask, nullptr, IN_B, false);
  }
  for (int slot : {DATA, SYNCH_DATA, SYNCH_CLEAR, SYNCH_LOAD, ENABLE}) {
    const int in = input_of_slot(slot);
    CDB_ATOM_ITERM* t = pins[slot];
    if (slot == SYNCH_DATA && !t) continue;  // tied above
    if (!present(t)) {
      AdjustMask(mask, nullptr, in, idle_value_of_slot(slot));
      continue;
    }
    CDB_ATOM_OTERM* drv = t->get_source();
    if (!drv) continue;
    // Any inversion goes into the mask here because the new connection below is made without one.
    AdjustMask(mask, t, in, false);
    auto it = order.find(drv);
    PHOPT_ASSERT(it != order.end());
    entries[in].order = it->second;
    entries[in].flop_pin = slot;
  }
  // The feedback is needed only with a folded enable: at E = 0 the LUT returns the flop's own
  // output, which the flop then reloads. Otherwise A is tied to 0.
  if (present(pins[ENABLE]) && pins[ENABLE]->get_source()) {
    auto it = order.find(m_q);
    // Without a known margin the feedback counts as least critical.
    entries[IN_A].order = it == order.end() ? INT_MAX : it->second;
    entries[IN_A].flop_pin = FEEDBACK;
  } else {
    AdjustMask(mask, nullptr, IN_A, false);
  }
  unsigned long long rotated = RotateInputs(entries, mask.get_value());
  // The equation and the rotation assume active-high inputs. For polarity 0 the input sense of the
  // finished mask is complemented once, after the rotation.
  if (cdb_lut_input_polarity(m_node, DB_DATAA) == 0) {
    CDB_LUTMASK m(rotated, 6);
    m.complement_inputs();
    rotated = m.get_value();
  }
  CDB_ATOM_NODE* lut = amu->create_comb_node(m_node, "RTMUX", CDB_LUTMASK(rotated, 6));
  // After sorting, k is the physical input while flop_pin still names the slot that feeds it.
  for (int k = 0; k < 6; ++k) {
    const LutInput& e = entries[k];
    if (e.empty()) continue;
    PHOPT_AMU_CONNECTION conn;
    if (e.flop_pin == FEEDBACK) {
      conn.set(m_q);
    } else {
      CDB_ATOM_ITERM* t = pins[e.flop_pin];
      // The connection and its source are read before the pin is disconnected, since the pin no
      // longer gives them afterwards.
      amu->describe_iterm(t, &conn);
      CDB_ATOM_OTERM* drv = t->get_source();
      amu->disconnect_iterm(t, nullptr, e.flop_pin != DATA);
      conn.set(drv);
    }
    conn.inverted = false;
    conn.inode = lut;
    conn.iport = static_cast<DB_INPUT_PORT_TYPE>(DB_DATAA + k);
    conn.m_iport_usage = conn.iport;
    conn.iport_index = 0;
    conn.iterm = lut->get_input_term_by_type(DB_DATAA + k);
    amu->connect_iterm(&conn);
  }
  CDB_ATOM_ITERM* data = m_node->get_input_term_by_type(DB_FF_DATA);
  // The flop's data pin must be free before it takes the LUT's output; it can still be connected
  // if the loop above did not fold it.
  if (data && data->is_connected()) amu->disconnect_iterm(data);
  PHOPT_AMU_CONNECTION out;
  out.set(lut->get_output_term_by_type(DB_COMB_OUT));
  out.inode = m_node;
  out.iport = DB_FF_DATA;
  out.m_iport_usage = DB_FF_DATA;
  out.iterm = data;
  amu->connect_iterm(&out);
  place(lut, place_of(m_node));
  return lut;
}

// Builds a replacement and deletes the LUT passed in, so only the returned node may be used
// afterwards. Each driver of the old LUT needs a key in order.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::RotateLUT(CDB_ATOM_NODE* lut, const ORDER_MAP& order) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  LutInput entries[6];
  for (int k = 0; k < 6; ++k) {
    entries[k].lut_input = k;
    CDB_ATOM_ITERM* t = lut->get_input_term_by_type(DB_DATAA + k);
    if (!present(t)) continue;
    entries[k].iterm = t;
    if (CDB_ATOM_OTERM* drv = t->get_source()) {
      auto it = order.find(drv);
      PHOPT_ASSERT(it != order.end());
      entries[k].order = it->second;
    }
  }
  const unsigned long long mask = RotateInputs(entries, lut->get_lutmask_value());
  CDB_ATOM_NODE* rot = amu->create_comb_node(lut, "ROT", CDB_LUTMASK(mask, 6));
  for (int k = 0; k < 6; ++k) {
    if (!entries[k].iterm) continue;
    PHOPT_AMU_CONNECTION conn;
    amu->describe_iterm(entries[k].iterm, &conn);
    conn.set_new_load(rot, static_cast<DB_INPUT_PORT_TYPE>(DB_DATAA + k));
    amu->connect_iterm(&conn);
  }
  // The loads are copied to a vector first, as moving them changes the fanout being walked.
  std::vector<CDB_ATOM_ITERM*> loads;
  PHOPT_DESIGN::get_local_loads(lut->get_output_term_by_type(DB_COMB_OUT), loads);
  if (!loads.empty()) amu->change_iterms_source(loads, rot->get_output_term_by_type(DB_COMB_OUT));
  amu->delete_node(lut);
  return rot;
}

// Returns null when the merge is refused, and the caller then goes on with its LUT. On success the
// returned node replaces it.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::MergeLUT(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* lut, const ORDER_MAP& order) {
  // The driver's place and cycle count are read before the merge, which may consume the driver,
  // and are put on the result at the end.
  const PLACE_AT at = place_of(driver);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const int domain = design->ccycle_report() ? get_domain_id() : -1;
  const int ccycles = domain != -1 ? design->get_ccycle_cnt(driver, domain) : 0;
  CDB_ATOM_NODE* merged = nullptr;
  {
    PHOPT_MERGE merge;
    merged = merge.merge(lut, driver);
  }
  if (!merged) return nullptr;
  CDB_ATOM_NODE* rot = RotateLUT(merged, order);
  place(rot, at);
  if (ccycles != 0) design->set_ccycle_cnt(rot, domain, ccycles);
  return rot;
}

// Returns null without a LUT in two cases, told apart by created: it is false when there is
// nothing to fold and true when the flop was rewired without needing one.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::DeMuxInt(const PHOPT_WNS_MAP& wns_map, CDB_ATOM_OTERM* src, bool* created,
                                        bool* merged) {
  int demux_pin = SlotDrivenBy(src);
  if (demux_pin == -1) demux_pin = DATA;
  if (!(demux_pin != CLOCK && demux_pin != ASYNCH_CLEAR && m_pins[demux_pin] != nullptr))
    PHOPT_INTERNAL_ERROR("demux_pin != CLOCK && demux_pin != ASYNCH_CLEAR && m_pins[demux_pin] != nullptr");
  *created = false;
  *merged = false;
  if (!present(m_pins[SYNCH_LOAD]) && demux_pin == DATA) return nullptr;
  *created = true;
  CDB_ATOM_ITERM* pins[MAX_INPUT_PINS];
  // A working copy, because CreateLUT nulls slots and m_pins must not change with it.
  for (int k = 0; k < MAX_INPUT_PINS; ++k) pins[k] = m_pins[k];
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  // The margins below become sort keys, so timing has to be current before the first is read and
  // before the netlist is edited.
  api->update_timing_graph();
  ORDER_MAP order;
  // A LUT driving a pin may later be merged into the multiplexer LUT; its inputs get sort keys too.
  CDB_ATOM_NODE* candidates[MAX_INPUT_PINS] = {};
  for (int k = 0; k < MAX_INPUT_PINS; ++k) {
    if (k == CLOCK || k == ASYNCH_CLEAR || !pins[k]) continue;
    CDB_ATOM_OTERM* drv = pins[k]->get_source();
    if (!drv) continue;
    order[drv] = api->get_min_margin(pins[k], wns_map);
    CDB_ATOM_NODE* atom = drv->get_my_node();
    if (!PHOPT_RETIME::IsRetimableComb(atom, false, false, false)) continue;
    candidates[k] = atom;
    for (CDB_ATOM_ITERM* t : atom->iterms())
      if (CDB_ATOM_OTERM* in = t->get_source()) order[in] = api->get_min_margin(t, wns_map);
  }
  // Set last so that it replaces a key the loop may have stored for the flop's own output.
  order[m_q] = m_out_margin;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (present(pins[SYNCH_LOAD]) && pins[SYNCH_LOAD]->is_logical_vcc()) {
    // Always loading: DATA takes the synchronous data and the load goes idle.
    CDB_ATOM_ITERM* data_in = m_node->get_input_term_by_type(DB_FF_DATA);
    if (!(data_in == nullptr || !data_in->is_connected() || data_in->is_vcc_or_gnd()))
      PHOPT_INTERNAL_ERROR("data_in == nullptr || data_in->is_vcc_or_gnd()");
    CDB_ATOM_ITERM* sdata = pins[SYNCH_DATA];
    PHOPT_AMU_CONNECTION conn;
    amu->describe_iterm(sdata, &conn);
    CDB_ATOM_OTERM* drv = sdata->get_source();
    if (data_in && data_in->is_connected()) amu->disconnect_iterm(data_in);
    amu->disconnect_iterm(sdata);
    conn.set(drv);
    conn.inode = m_node;
    conn.iport = DB_FF_DATA;
    conn.m_iport_usage = DB_FF_DATA;
    conn.iterm = data_in;
    amu->connect_iterm(&conn);
    amu->disconnect_iterm(pins[SYNCH_LOAD]);
    // The rewiring alone was enough here. Since created is already true, DeMux still marks the
    // flop as modified.
    if (demux_pin == DATA) return nullptr;
    // Fetched again because the pin may have been missing or unconnected when the array was
    // filled.
    pins[DATA] = m_node->get_input_term_by_type(DB_FF_DATA);
    pins[SYNCH_DATA] = nullptr;
    pins[SYNCH_LOAD] = nullptr;
  }
  CDB_ATOM_NODE* lut = CreateLUT(pins, static_cast<unsigned>(demux_pin), order);
  // The critical pin is used only once the cost has been computed; before that the LUT is returned
  // unmerged.
  if (!m_cost_computed || m_crit_pin >= MAX_INPUT_PINS) return lut;
  // A candidate is offered once its pin feeds the new LUT: the critical pin's first, then the
  // others in slot order.
  const CDB_ATOM_OTERM* lut_out = lut->get_output_term_by_type(DB_COMB_OUT);
  // Deletion is tested first so that no output of a deleted node is read. A LUT whose pin stayed
  // on the flop does not feed the new LUT and is passed over.
  auto feeds_lut = [&](const CDB_ATOM_NODE* cand) {
    if (!cand || amu->is_deleted(cand)) return false;
    const CDB_ATOM_OTERM* out = cand->get_output_term_by_type(DB_COMB_OUT);
    if (!out || out == lut_out) return false;
    for (const CDB_ATOM_ITERM* t : out->fanout())
      if (t->get_my_node() == lut) return true;
    return false;
  };
  int tries[MAX_INPUT_PINS];
  int n = 0;
  tries[n++] = m_crit_pin;
  for (int k = 0; k < MAX_INPUT_PINS; ++k)
    if (k != CLOCK && k != ASYNCH_CLEAR && k != m_crit_pin) tries[n++] = k;
  // At most one candidate is merged: the first success returns, as the LUT the others were tested
  // against is then gone.
  for (int i = 0; i < n; ++i) {
    CDB_ATOM_NODE* cand = candidates[tries[i]];
    if (!feeds_lut(cand)) continue;
    if (CDB_ATOM_NODE* rot = MergeLUT(cand, lut, order)) {
      *merged = true;
      return rot;
    }
  }
  return lut;
}

// A null result does not prove that the flop is unchanged, because an always-loading flop is
// rewired without a LUT; m_is_modified tells. A flop already modified must not be passed again,
// which the assertion enforces.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::DeMux(const PHOPT_WNS_MAP& wns_map, CDB_ATOM_OTERM* src, bool* merged) {
  *merged = false;
  const int slot = SlotDrivenBy(src);
  if ((slot == -1 || slot == DATA) && !present(m_pins[SYNCH_LOAD])) return nullptr;
  PHOPT_ASSERT(!m_is_modified);
  bool created = false;
  CDB_ATOM_NODE* lut = DeMuxInt(wns_map, src, &created, merged);
  m_is_modified = created;
  return lut;
}

// Picks the highest-ranking pin that must be folded, and CreateLUT then folds what ranks below it.
// An enable mismatch on a flop without an enable falls back to its clear, since the flop that has
// the enable folds its clear as well. Without either, DATA stands for the rest.
CDB_ATOM_NODE* PHOPT_RTM_FLOP::DeMux(const PHOPT_WNS_MAP& wns_map, unsigned mismatch, bool* merged) {
  *merged = false;
  const CDB_ATOM_ITERM* pin = nullptr;
  if ((mismatch & (1u << ENABLE)) && m_pins[ENABLE])
    pin = m_pins[ENABLE];
  else if ((mismatch & ((1u << SYNCH_CLEAR) | (1u << ENABLE))) && m_pins[SYNCH_CLEAR])
    pin = m_pins[SYNCH_CLEAR];
  else if (mismatch & ((1u << DATA) | (1u << SYNCH_DATA) | (1u << SYNCH_CLEAR) | (1u << SYNCH_LOAD) | (1u << ENABLE)))
    pin = m_pins[DATA];
  if (!pin || !pin->get_source()) return nullptr;
  return DeMux(wns_map, pin->get_source(), merged);
}
