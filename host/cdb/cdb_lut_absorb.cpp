/*
 * Rewrites the 64 rows of a LUT mask so that they take up an inversion on one terminal of the
 * cell. Both input entry points go through absorb, which refuses cells that are not plain LUTs,
 * picks a row-index bit and a region from the port and the extended-LUT flag, and hands them to
 * exchange_rows. The atom is only read. The mask and the swap flag belong to the caller, and a
 * refusal changes neither.
 */
#include "cdb_lut_absorb.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"

namespace {

constexpr unsigned long long ALL = ~0ull;
constexpr unsigned long long LOW_HALF = 0x00000000FFFFFFFFull;
constexpr unsigned long long HIGH_HALF = 0xFFFFFFFF00000000ull;
constexpr unsigned long long QUARTERS_0_2 = 0x0000FFFF0000FFFFull;
constexpr unsigned long long QUARTERS_1_3 = 0xFFFF0000FFFF0000ull;

// Rows whose index has bit b clear, for b = 0..5.
constexpr unsigned long long ROWS_BIT_CLEAR[6] = {0x5555555555555555ull, 0x3333333333333333ull,
                                                  0x0F0F0F0F0F0F0F0Full, 0x00FF00FF00FF00FFull,
                                                  0x0000FFFF0000FFFFull, 0x00000000FFFFFFFFull};

// new row r = old row (r ^ 2^b) for the rows in `region` (a region closed under that exchange).
unsigned long long exchange_rows(unsigned long long mask, int b, unsigned long long region) {
  // With b = 0 and mask 0x8 (only row 3 set), shift is 1 and the result is 0x4: the set row moves
  // from A high, B high to A low, B high.
  const unsigned shift = 1u << b;
  const unsigned long long lo = ROWS_BIT_CLEAR[b];
  const unsigned long long swapped = ((mask & lo) << shift) | ((mask >> shift) & lo);
  // Rows outside the region keep their value. A region that split an exchanged pair would lose one
  // row and duplicate another.
  return (swapped & region) | (mask & ~region);
}

// Decided by which terminals the cell lists, without asking whether they are connected.
bool is_arithmetic(const CDB_ATOM_NODE* lut) {
  for (const CDB_ATOM_ITERM* i : lut->iterms()) {
    const int port = i->get_port_type();
    if (port == DB_CIN || port == DB_SHARE_IN) return true;
  }
  for (const CDB_ATOM_OTERM* o : lut->oterms()) {
    const int port = o->get_port_type();
    if (port == DB_SUM_OUT || port == DB_COUT || port == DB_SHARE_OUT) return true;
  }
  return false;
}

// The LUT of a data input, or null when the terminal is not one of a plain LUT.
const CDB_ATOM_NODE* plain_lut_of(const CDB_ATOM_ITERM* iterm) {
  if (!iterm) return nullptr;
  const CDB_ATOM_NODE* lut = iterm->get_my_node();
  if (!lut || !lut->is_lcell_comb() || is_arithmetic(lut)) return nullptr;
  const int port = iterm->get_port_type();
  // DATAA to DATAH are the consecutive values 12 to 19, so absorb gets k from 0 to 7.
  if (port < DB_DATAA || port > DB_DATAH) return nullptr;
  return lut;
}

struct EXCHANGE {
  int bit = -1;  // row-index bit; -1: the input does not exist in this mode
  unsigned long long region = ALL;
  bool swap = false;
};

EXCHANGE normal_mode(int k) {
  // G and H give the default exchange, whose bit of -1 makes absorb refuse.
  if (k > 5) return {};
  return {k, ALL, false};
}

EXCHANGE extended_osl(int k) {
  switch (k) {
    case 0: case 1: return {k, ALL, false};   // A, B
    // The high half reads F at this same bit, so exchanging all rows would invert F as well.
    case 2: return {2, LOW_HALF, false};       // C
    case 3: return {3, LOW_HALF, false};       // D
    case 4: return {4, ALL, false};            // E
    case 5: return {2, HIGH_HALF, false};      // F
    case 6: return {3, HIGH_HALF, false};      // G
    default: return {5, ALL, true};            // H
  }
}

EXCHANGE extended_vrk(int k) {
  switch (k) {
    case 0: case 1: case 3: return {k, ALL, false};  // A, B, D
    case 2: return {2, QUARTERS_0_2, false};          // C
    case 4: return {4, ALL, true};                    // E
    // F exchanges quarters 0/2 and 1/3. Both quarters of a pair read the same input at bit 2, so
    // unlike E this asks for no input swap.
    case 5: return {5, ALL, false};                   // F
    case 6: return {2, QUARTERS_1_3, false};          // G
    default: return {};                               // H
  }
}

bool absorb(const CDB_ATOM_ITERM* iterm, bool* swap_needed, unsigned long long* mask, bool osl_layout) {
  const CDB_ATOM_NODE* lut = plain_lut_of(iterm);
  if (!lut || !mask) return false;
  const int k = iterm->get_port_type() - DB_DATAA;
  EXCHANGE e;
  if (!lut->test_bit(CDB_ATOM_BITS_EXTENDED_LUT))
    e = normal_mode(k);
  else
    e = osl_layout ? extended_osl(k) : extended_vrk(k);
  // Must come before the mask is touched, as a bit of -1 is no valid shift.
  if (e.bit < 0) return false;
  *mask = exchange_rows(*mask, e.bit, e.region);
  // The flag is only raised here, never cleared, so the caller sets its starting value.
  if (e.swap && swap_needed) *swap_needed = true;
  return true;
}

}  // namespace

bool cdb_atom_absorb_iterm_inv(const CDB_ATOM_ITERM* iterm, bool* swap_needed, unsigned long long* mask) {
  return absorb(iterm, swap_needed, mask, false);
}

bool cdb_atom_absorb_iterm_inv_osl(const CDB_ATOM_ITERM* iterm, bool* swap_needed, unsigned long long* mask) {
  return absorb(iterm, swap_needed, mask, true);
}

bool cdb_atom_absorb_oterm_inv(const CDB_ATOM_OTERM* oterm, unsigned long long* mask) {
  if (!oterm || !mask || oterm->get_port_type() != DB_COMB_OUT) return false;
  const CDB_ATOM_NODE* lut = oterm->get_my_node();
  if (!lut || !lut->is_lcell_comb() || is_arithmetic(lut)) return false;
  *mask = ~*mask;
  return true;
}
