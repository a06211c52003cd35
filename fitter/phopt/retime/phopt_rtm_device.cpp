/*
 * Evaluates LUT masks at power-up and edits LUT input connections for two device kinds, which
 * differ in mask layout and in which extended-mode inputs are paired. The mask checks turn input
 * states into a row number through RowOf, read the mask bit at that row and answer true when the
 * LUT outputs 0. The arithmetic checks also overwrite the carry they were given, so the LUTs of a
 * chain must be evaluated once each, in carry order. The input exchanges record drivers while
 * detaching terminals, then reconnect them crosswise through the editing unit.
 */
#include "phopt_rtm_device.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_absorb.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "cfg.h"
#include "phopt_amu.h"
#include "phopt_assert.h"

namespace {

enum { A = 0, B, C, D, E, F, G, H };

// Needs row below 64, because a longer shift of a 64-bit value is undefined. The largest index
// formed here is 63: quarter 3, row 15 of the extended check for families 15 and 47.
bool bit_of(unsigned long long mask, unsigned row) { return (mask >> row) & 1u; }

// DONT_CARE passes this test and is later read as low; only MUTABLE stops it.
void require_decided(const MASK_INPUT* inputs, int count) {
  for (int i = 0; i < count; ++i) PHOPT_ASSERT(inputs[i].state != MUTABLE);
}

CDB_ATOM_ITERM* data_term(const CDB_ATOM_NODE* lut, int port) { return lut->get_input_term_by_type(port); }

// One data terminal and the driver it had before the exchange.
struct SWAP_END {
  CDB_ATOM_ITERM* iterm = nullptr;
  // Null means that the terminal was unconnected when taken, which makes give do nothing.
  CDB_ATOM_OTERM* driver = nullptr;
  bool inverted = false;
};

// Disconnects a connected terminal and remembers its driver (which must exist).
SWAP_END take(CDB_ATOM_ITERM* iterm) {
  SWAP_END end;
  end.iterm = iterm;
  if (!iterm || !iterm->is_connected()) return end;
  // Driver and inversion are read before the disconnect, since they belong to the connection that
  // is about to be removed.
  end.driver = iterm->get_source(CDB_TRAVERSE::LOCAL);
  end.inverted = iterm->is_inverted();
  PHOPT_AMU::Get()->disconnect_iterm(iterm);
  return end;
}

// Connects `to` to the driver `from` had; nothing when `from` had none.
void give(const SWAP_END& from, CDB_ATOM_ITERM* to) {
  if (!from.driver) return;
  PHOPT_AMU_CONNECTION conn;
  conn.set(from.driver);
  conn.set_load(to);
  // The inversion travels with the driver, so the signal reaches its new terminal with the same
  // sense as before.
  conn.inverted = from.inverted;
  PHOPT_AMU::Get()->connect_iterm(&conn);
}

// With both terminals of a pair connected before, a mark on exactly one of them moves to the other.
void follow_mark(std::set<CDB_ATOM_ITERM*>* marked, CDB_ATOM_ITERM* x, CDB_ATOM_ITERM* y) {
  if (!marked) return;
  const bool has_x = marked->count(x) != 0, has_y = marked->count(y) != 0;
  // When both or neither are marked, the exchange leaves the set as it is.
  if (has_x == has_y) return;
  marked->erase(has_x ? x : y);
  marked->insert(has_x ? y : x);
}

// Carry-in of an arithmetic check as 0/1; internal error unless it is a constant.
unsigned carry_value(const PIN_STATE* carry) {
  // Stricter than the data inputs: DONT_CARE is refused here, because the addition needs a
  // definite 0 or 1.
  PHOPT_ASSERT(*carry == VCC || *carry == GND);
  return *carry == VCC ? 1u : 0u;
}

}  // namespace

// ---------------------------------------------------------------- base

unsigned long long PHOPT_RTM_DEVICE::ToRetimeForm(const CDB_ATOM_NODE* lut, unsigned long long host_mask) {
  // The polarity of input A stands for the whole LUT. Complementing the inputs flips the bits of
  // the row number, so the host's top row, where the inputs are all high, becomes row 0.
  if (cdb_lut_input_polarity(lut, DB_DATAA) == 0) return host_mask;
  CDB_LUTMASK m(host_mask, CDB_LUTMASK::max_num_inputs);
  m.complement_inputs();
  return m.get_value();
}

unsigned long long PHOPT_RTM_DEVICE::FromRetimeForm(const CDB_ATOM_NODE* lut, unsigned long long retime_mask) {
  return ToRetimeForm(lut, retime_mask);
}

// The position in order gives the bit weight, not the input's own index. With order A, B, G, D and
// states VCC, GND, DONT_CARE, VCC, bits 1 and 2 are set and the row is 6.
unsigned PHOPT_RTM_DEVICE::RowOf(const MASK_INPUT* inputs, const int* order, int count) {
  unsigned row = 0;
  for (int i = 0; i < count; ++i) {
    const PIN_STATE state = inputs[order[i]].state;
    if (state == MUTABLE) PHOPT_INTERNAL_ERROR("inputs[i].state != MUTABLE");
    if (state != VCC) row |= 1u << i;
  }
  return row;
}

// ---------------------------------------------------------------- families 25 and 45

PHOPT_RTM_DEVICE_OSL::PHOPT_RTM_DEVICE_OSL(int family)
    : PHOPT_RTM_DEVICE(family), m_arith_physical_lutmask(cfg_is_on("ossel_arith_physical_lutmask", true)) {
  if (!(family == 25 || family == 45)) PHOPT_INTERNAL_ERROR("family() == DEV_FAMILY_OSSEL || family() == DEV_FAMILY_TEMBRA");
}

bool PHOPT_RTM_DEVICE_OSL::AtomAbsorbInv(const CDB_ATOM_ITERM* input, bool* swap_needed,
                                         unsigned long long* mask) const {
  return cdb_atom_absorb_iterm_inv_osl(input, swap_needed, mask);
}

bool PHOPT_RTM_DEVICE_OSL::ExtendedModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) const {
  // All eight inputs must be decided, even those that the chosen half of the mask does not read.
  require_decided(inputs, 8);
  static const int row1[] = {A, B, C, D, E};
  static const int row2[] = {A, B, F, G, E};
  if (inputs[H].state == VCC) return !bit_of(mask & 0xFFFFFFFFull, RowOf(inputs, row1, 5));
  // H at GND or DONT_CARE lands here. With A, B, F and E high and G low the row is 8, so bit 40 of
  // the full mask is tested.
  return !bit_of(mask >> 32, RowOf(inputs, row2, 5));
}

bool PHOPT_RTM_DEVICE_OSL::ArithmeticModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs, bool shared,
                                                   PIN_STATE* carry, PIN_STATE*) const {
  const unsigned c = carry_value(carry);
  PHOPT_ASSERT(!shared);
  require_decided(inputs, 4);
  static const int order[] = {A, B, C, D};
  const unsigned r = RowOf(inputs, order, 4);
  // Bits 0 to 15 of the mask give d and bits 16 to 31 give s, both at the same row.
  const unsigned d = bit_of(mask, r);
  const unsigned s = bit_of(mask, 16 + r);
  if (!m_arith_physical_lutmask) {
    // Plain addition of the two mask bits and the carry. For d = 1, s = 1, c = 0 the sum is 2: the
    // carry leaves as VCC and the output bit is 0, so the result is true.
    const unsigned sum = d + s + c;
    *carry = (sum >> 1) & 1u ? VCC : GND;
    return (sum & 1u) == 0;
  }
  // Propagate/generate form: d propagates the carry, s generates it.
  *carry = (d ? c : s) ? VCC : GND;
  // The output is d XOR c, which is 0 when the two agree. For d = 0, s = 1, c = 0 the carry
  // becomes VCC through s and the result is true.
  return d == c;
}

// The four terminals must exist, but each pair needs only one connected end; its driver then moves
// across and leaves the old end unconnected.
void PHOPT_RTM_DEVICE_OSL::SwapExtInputs(CDB_ATOM_NODE* lut, std::set<CDB_ATOM_ITERM*>* marked) const {
  const CDB_ATOM_NODE* comb = lut;
  PHOPT_ASSERT(comb->is_lcell_comb() && comb->test_bit(CDB_ATOM_BITS_EXTENDED_LUT));
  CDB_ATOM_ITERM* data_c = data_term(lut, DB_DATAC);
  CDB_ATOM_ITERM* data_d = data_term(lut, DB_DATAD);
  CDB_ATOM_ITERM* data_f = data_term(lut, DB_DATAF);
  CDB_ATOM_ITERM* data_g = data_term(lut, DB_DATAG);
  PHOPT_ASSERT(data_c != nullptr && data_f != nullptr && data_d != nullptr && data_g != nullptr);
  // Connectivity is recorded before take, which disconnects the terminals; the driver checks and
  // the mark handling below depend on the earlier state.
  const bool data_c_is_connected = data_c->is_connected(), data_d_is_connected = data_d->is_connected();
  const bool data_f_is_connected = data_f->is_connected(), data_g_is_connected = data_g->is_connected();
  PHOPT_ASSERT((data_c_is_connected || data_f_is_connected) && (data_d_is_connected || data_g_is_connected));
  // All four ends are detached before any is reconnected, so no terminal has to hold two drivers
  // and no recorded driver is lost.
  const SWAP_END c = take(data_c), d = take(data_d), f = take(data_f), g = take(data_g);
  const CDB_ATOM_OTERM* driver_of_c = c.driver;
  const CDB_ATOM_OTERM* driver_of_d = d.driver;
  const CDB_ATOM_OTERM* driver_of_f = f.driver;
  const CDB_ATOM_OTERM* driver_of_g = g.driver;
  if (data_c_is_connected) PHOPT_ASSERT(driver_of_c != nullptr);
  if (data_d_is_connected) PHOPT_ASSERT(driver_of_d != nullptr);
  if (data_f_is_connected) PHOPT_ASSERT(driver_of_f != nullptr);
  if (data_g_is_connected) PHOPT_ASSERT(driver_of_g != nullptr);
  give(f, data_c);
  give(c, data_f);
  give(g, data_d);
  give(d, data_g);
  if (data_c_is_connected && data_f_is_connected) follow_mark(marked, data_c, data_f);
  if (data_d_is_connected && data_g_is_connected) follow_mark(marked, data_d, data_g);
}

// ---------------------------------------------------------------- families 15 and 47

PHOPT_RTM_DEVICE_VRK::PHOPT_RTM_DEVICE_VRK(int family) : PHOPT_RTM_DEVICE(family) {
  if (!(family == 15 || family == 47)) PHOPT_INTERNAL_ERROR("family() == DEV_FAMILY_VARNAK || family() == DEV_FAMILY_LORENT");
}

bool PHOPT_RTM_DEVICE_VRK::AtomAbsorbInv(const CDB_ATOM_ITERM* input, bool* swap_needed,
                                         unsigned long long* mask) const {
  return cdb_atom_absorb_iterm_inv(input, swap_needed, mask);
}

bool PHOPT_RTM_DEVICE_VRK::ExtendedModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) const {
  // H plays no part in this layout, so it may stay undecided.
  require_decided(inputs, 7);
  static const int row_c[] = {A, B, C, D};
  static const int row_g[] = {A, B, G, D};
  const bool e_high = inputs[E].state == VCC, f_high = inputs[F].state == VCC;
  // E and F follow the same low-is-1 rule as the row bits, with weights 16 and 32. E low and F
  // high give quarter 1; with A, B and D high and G low the row is 4, so bit 20 is tested.
  const unsigned quarter = (e_high ? 0u : 1u) + (f_high ? 0u : 2u);
  const unsigned row = RowOf(inputs, (quarter & 1u) ? row_g : row_c, 4);
  return !bit_of(mask, 16 * quarter + row);
}

bool PHOPT_RTM_DEVICE_VRK::ArithmeticModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs, bool shared,
                                                   PIN_STATE* carry, PIN_STATE* share) const {
  const unsigned c = carry_value(carry);
  // The incoming share is read only in shared mode, so only there must it be a constant.
  PHOPT_ASSERT(!shared || *share == VCC || *share == GND);
  require_decided(inputs, 6);
  static const int order_d[] = {A, B, C, D};
  static const int order_f[] = {A, B, C, F};
  const unsigned r_d = RowOf(inputs, order_d, 4);
  const unsigned r_f = RowOf(inputs, order_f, 4);
  const unsigned d = bit_of(mask, r_d);
  const unsigned long long hi = (mask >> 32) & 0xFFFFull;
  // The second addend is the incoming share, or else the complement of the upper mask bit at row A
  // B C F. It must be taken before *share is overwritten below. Unshared with d = 1, c = 0 and
  // that bit 0, the addend is 1 and the sum 2: carry VCC, output 0.
  const unsigned second = shared ? (*share == VCC ? 1u : 0u) : (bit_of(hi, r_f) ? 0u : 1u);
  const unsigned sum = d + c + second;
  *carry = (sum >> 1) & 1u ? VCC : GND;
  *share = bit_of(hi, r_d) ? VCC : GND;
  return (sum & 1u) == 0;
}

void PHOPT_RTM_DEVICE_VRK::SwapExtInputs(CDB_ATOM_NODE* lut, std::set<CDB_ATOM_ITERM*>* marked) const {
  const CDB_ATOM_NODE* comb = lut;
  PHOPT_ASSERT(comb->is_lcell_comb() && comb->test_bit(CDB_ATOM_BITS_EXTENDED_LUT));
  CDB_ATOM_ITERM* data_c = data_term(lut, DB_DATAC);
  CDB_ATOM_ITERM* data_g = data_term(lut, DB_DATAG);
  // Treating an unconnected terminal as missing lets one assertion cover both cases. Unlike
  // families 25 and 45, this pair must be connected at both ends.
  if (data_c && !data_c->is_connected()) data_c = nullptr;
  if (data_g && !data_g->is_connected()) data_g = nullptr;
  PHOPT_ASSERT(data_c != nullptr && data_g != nullptr);
  const SWAP_END c = take(data_c), g = take(data_g);
  const CDB_ATOM_OTERM* driver_of_c = c.driver;
  const CDB_ATOM_OTERM* driver_of_g = g.driver;
  PHOPT_ASSERT(driver_of_c != nullptr && driver_of_g != nullptr);
  give(g, data_c);
  give(c, data_g);
  // Needs no connectivity test, since both ends were asserted to be connected.
  follow_mark(marked, data_c, data_g);
}
