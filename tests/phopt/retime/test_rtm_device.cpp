// Device-kind LUT rules of the retimer: power-up mask checks per LUT mode and family, the
// absorption of input inversions, and the exchange of extended inputs.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "blif_reader.h"
#include "cfg.h"
#include "cdb_lut_absorb.h"
#include "msg_internal_error.h"
#include "phopt_retime.h"
#include "phopt_rtm_device.h"
#include "retime_fixture.h"

namespace {

enum { A = 0, B, C, D, E, F, G, H };

// Inputs A..H at the given states (the rest DONT_CARE).
std::vector<MASK_INPUT> states(std::initializer_list<PIN_STATE> s) {
  std::vector<MASK_INPUT> in(PHOPT_RTM_LUT_INPUTS);
  int i = 0;
  for (PIN_STATE v : s) in[i++].state = v;
  return in;
}

TEST(RtmDevice, FamiliesGetTheirKindAndOthersNone) {
  struct ROW {
    int family;
    int kind;  // 1 OSL, 2 VRK, 0 none
  };
  for (const ROW& r : {ROW{25, 1}, ROW{45, 1}, ROW{15, 2}, ROW{47, 2}, ROW{8, 0}, ROW{56, 0}, ROW{3, 0}}) {
    std::unique_ptr<PHOPT_RTM_DEVICE> d = PHOPT_RETIME::CreateDevice(r.family);
    const int kind = !d ? 0 : dynamic_cast<PHOPT_RTM_DEVICE_OSL*>(d.get()) ? 1 : 2;
    EXPECT_EQ(kind, r.kind) << r.family;
    if (d) {
      EXPECT_EQ(d->family(), r.family);
    }
  }
  // The constructors hold their families.
  try {
    PHOPT_RTM_DEVICE_OSL wrong(15);
    ADD_FAILURE() << "family 15 accepted";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "family() == DEV_FAMILY_OSSEL || family() == DEV_FAMILY_TEMBRA");
  }
  EXPECT_THROW(PHOPT_RTM_DEVICE_VRK(25), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(RtmDevice, NormalModeSelectsTheRowOfTheInputsNotAtVcc) {
  struct ROW {
    std::vector<MASK_INPUT> in;
    unsigned row;
  };
  const std::vector<ROW> rows = {
      {states({VCC, VCC, VCC, VCC, VCC, VCC}), 0},
      {states({GND, GND, GND, GND, GND, GND}), 63},
      {states({GND, VCC, DONT_CARE, VCC, VCC, VCC}), 5},
      {states({VCC, VCC, VCC, VCC, VCC, GND}), 32},
  };
  for (const ROW& r : rows) {
    EXPECT_FALSE(PHOPT_RETIME::NormalModeMaskCheck(1ull << r.row, r.in.data())) << r.row;
    EXPECT_TRUE(PHOPT_RETIME::NormalModeMaskCheck(~(1ull << r.row), r.in.data())) << r.row;
  }
  try {
    PHOPT_RETIME::NormalModeMaskCheck(0, states({VCC, MUTABLE}).data());
    ADD_FAILURE() << "undecided input accepted";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "inputs[i].state != MUTABLE");
  }
}

TEST(RtmDevice, ExtendedModeRowsPerKind) {
  PHOPT_RTM_DEVICE_OSL osl(25);
  PHOPT_RTM_DEVICE_VRK vrk(15);
  struct ROW {
    const PHOPT_RTM_DEVICE* device;
    std::vector<MASK_INPUT> in;
    unsigned bit;  // the one mask bit the check reads
  };
  const std::vector<ROW> rows = {
      // H high: low half, row A B C D E.
      {&osl, states({GND, VCC, GND, VCC, VCC, GND, GND, VCC}), 0x5},
      // H low: high half, row A B F G E.
      {&osl, states({VCC, VCC, GND, GND, GND, GND, VCC, GND}), 32 + (0x4 | 0x10)},
      // E and F high: bits 0..15 with C.
      {&vrk, states({VCC, VCC, GND, VCC, VCC, VCC, VCC}), 4},
      // E low, F high: bits 16..31 with G in place of C.
      {&vrk, states({VCC, VCC, VCC, VCC, GND, VCC, GND}), 16 + 4},
      // E high, F low: bits 32..47 with C.
      {&vrk, states({GND, VCC, VCC, GND, VCC, GND, VCC}), 32 + 1 + 8},
      // Neither: bits 48..63 with G.
      {&vrk, states({VCC, GND, GND, VCC, GND, GND, VCC}), 48 + 2},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const ROW& r = rows[i];
    EXPECT_FALSE(r.device->ExtendedModeMaskCheck(1ull << r.bit, r.in.data())) << i;
    EXPECT_TRUE(r.device->ExtendedModeMaskCheck(~(1ull << r.bit), r.in.data())) << i;
  }
}

TEST(RtmDevice, ArithmeticModeSumsAndCarries) {
  cfg_set_value("ossel_arith_physical_lutmask", "off");
  PHOPT_RTM_DEVICE_OSL osl_sum(25);
  cfg_set_value("ossel_arith_physical_lutmask", "on");
  PHOPT_RTM_DEVICE_OSL osl_pg(45);
  PHOPT_RTM_DEVICE_VRK vrk(47);
  const std::vector<MASK_INPUT> all_high = states({VCC, VCC, VCC, VCC, VCC, VCC});
  struct ROW {
    const char* name;
    const PHOPT_RTM_DEVICE* device;
    unsigned long long mask;
    bool shared;
    PIN_STATE carry, share;
    bool pass;
    PIN_STATE carry_out, share_out;
  };
  // Row 0 everywhere (all inputs high): d = bit 0, s = bit 16, VRK hi = bit 32.
  const std::vector<ROW> rows = {
      {"sum form d=1 s=1 carry 0", &osl_sum, 0x10001, false, GND, DONT_CARE, true, VCC, DONT_CARE},
      {"sum form d=1 s=0 carry 0", &osl_sum, 0x1, false, GND, DONT_CARE, false, GND, DONT_CARE},
      {"sum form d=1 s=1 carry 1", &osl_sum, 0x10001, false, VCC, DONT_CARE, false, VCC, DONT_CARE},
      {"propagate d=1 carry 1", &osl_pg, 0x1, false, VCC, DONT_CARE, true, VCC, DONT_CARE},
      {"propagate d=1 carry 0", &osl_pg, 0x10001, false, GND, DONT_CARE, false, GND, DONT_CARE},
      {"generate d=0 s=1 carry 0", &osl_pg, 0x10000, false, GND, DONT_CARE, true, VCC, DONT_CARE},
      // VRK, unshared: second operand = !hi[rF]; hi bit 0 clear gives 1.
      {"vrk d=1 hi=0 carry 0", &vrk, 0x1, false, GND, GND, true, VCC, GND},
      {"vrk d=0 hi=1 carry 1", &vrk, 0x100000000ull, false, VCC, GND, false, GND, VCC},
      {"vrk shared share 1 carry 1", &vrk, 0x0, true, VCC, VCC, true, VCC, GND},
  };
  for (const ROW& r : rows) {
    PIN_STATE carry = r.carry, share = r.share;
    EXPECT_EQ(r.device->ArithmeticModeMaskCheck(r.mask, all_high.data(), r.shared, &carry, &share), r.pass) << r.name;
    EXPECT_EQ(carry, r.carry_out) << r.name;
    EXPECT_EQ(share, r.share_out) << r.name;
  }
  PIN_STATE carry = MUTABLE, share = GND;
  try {
    osl_pg.ArithmeticModeMaskCheck(0, all_high.data(), false, &carry, &share);
    ADD_FAILURE() << "undecided carry accepted";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "*carry == VCC || *carry == GND");
  }
  carry = GND;
  EXPECT_THROW(osl_pg.ArithmeticModeMaskCheck(0, all_high.data(), true, &carry, &share), MSG_INTERNAL_ERROR_EXCEPTION);
}

// ---------------------------------------------------------------- design-level cases

using RtmDeviceDesign = RETIME_FIXTURE;

// A buffer outputs 0 when its input powers up at 0, an inverter 1, whichever way the family stores
// its masks: the retiming form read from the stored mask decides.
TEST_F(RtmDeviceDesign, BufferAndInverterPowerUpPerFamily) {
  const char* text = ".model m\n.inputs a\n.outputs y z\n.names a y\n1 1\n.names a z\n0 1\n.end\n";
  for (int family : {15, 25, 45, 47}) {
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(family));
    auto n = BLIF_READER::read_string(text, "t.blif", BLIF_OPTIONS::for_current_device());
    for (const char* name : {"y", "z"}) {
      const CDB_ATOM_NODE* lut = n->find_atom_by_name(name);
      MASK_INPUT in[PHOPT_RTM_LUT_INPUTS];
      PIN_STATE carry = DONT_CARE, share = DONT_CARE;
      LUT_MODE mode = LUT_MODE_NONE;
      PHOPT_RETIME::GetLUTInputs(lut, in, &carry, &share, &mode);
      EXPECT_EQ(mode, LUT_MODE_NORMAL);
      EXPECT_EQ(in[A].state, MUTABLE);
      EXPECT_EQ(in[B].state, DONT_CARE);
      const unsigned long long mask = PHOPT_RTM_DEVICE::ToRetimeForm(lut, lut->get_lutmask_value());
      EXPECT_EQ(PHOPT_RTM_DEVICE::FromRetimeForm(lut, mask), lut->get_lutmask_value());
      const bool buffer = std::string(name) == "y";
      for (int i = 1; i < PHOPT_RTM_LUT_INPUTS; ++i) in[i].state = VCC;
      in[A].state = GND;
      EXPECT_EQ(PHOPT_RETIME::NormalModeMaskCheck(mask, in), buffer) << family << name;
      in[A].state = VCC;
      EXPECT_EQ(PHOPT_RETIME::NormalModeMaskCheck(mask, in), !buffer) << family << name;
    }
  }
}

TEST_F(RtmDeviceDesign, LutInputsModesAndCarryStates) {
  CDB_TEST_BUILDER& t = b;
  CDB_ATOM_OTERM* x = t.out(t.input("x"));
  CDB_ATOM_NODE* plain = t.lut("plain", {x, nullptr, x}, 0x6);
  CDB_ATOM_NODE* ext = t.lut("ext", {x}, 0x2);
  ext->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  CDB_ATOM_NODE* arith = t.arith("arith", {x}, nullptr, 0x2);
  netlist()->tie(arith->get_input_term_by_type(DB_CIN), true);
  CDB_ATOM_NODE* shared = t.arith("shared", {x}, arith->get_output_term_by_type(DB_COUT), 0x2);
  shared->set_bit(CDB_ATOM_BITS_SHARED_ARITH, true);
  struct ROW {
    CDB_ATOM_NODE* lut;
    LUT_MODE mode;
    PIN_STATE carry;  // starting at GND
  };
  for (const ROW& r : {ROW{plain, LUT_MODE_NORMAL, GND}, ROW{ext, LUT_MODE_EXTENDED, GND},
                       ROW{arith, LUT_MODE_ARITHMETIC, VCC}, ROW{shared, LUT_MODE_SHARED_ARITHMETIC, GND}}) {
    MASK_INPUT in[PHOPT_RTM_LUT_INPUTS];
    PIN_STATE carry = GND, share = GND;
    LUT_MODE mode = LUT_MODE_NONE;
    PHOPT_RETIME::GetLUTInputs(r.lut, in, &carry, &share, &mode);
    EXPECT_EQ(mode, r.mode) << r.lut->get_name();
    EXPECT_EQ(carry, r.carry) << r.lut->get_name();
    EXPECT_EQ(in[A].driver, x) << r.lut->get_name();
  }
  MASK_INPUT in[PHOPT_RTM_LUT_INPUTS];
  PIN_STATE carry = GND, share = GND;
  LUT_MODE mode = LUT_MODE_NONE;
  PHOPT_RETIME::GetLUTInputs(plain, in, &carry, &share, &mode);
  EXPECT_EQ(in[B].state, DONT_CARE);
  EXPECT_EQ(in[C].state, MUTABLE);
  // An open carry input leaves the cell in normal mode and the carry state at DONT_CARE.
  CDB_ATOM_NODE* open = t.arith("open", {x}, nullptr, 0x2);
  carry = GND;
  PHOPT_RETIME::GetLUTInputs(open, in, &carry, &share, &mode);
  EXPECT_EQ(mode, LUT_MODE_NORMAL);
  EXPECT_EQ(carry, DONT_CARE);
}

// ---------------------------------------------------------------- inversion absorption

// Output of a LUT for signals s[A..H] (1 = high) in each layout; the stored mask counts as the
// host counts it (row bit k = signal k high on family 25, low on 15).
bool lut_value(unsigned long long mask, bool extended, bool osl, bool active_high, const bool* s) {
  auto bit = [&](int k) { return s[k] == active_high; };
  auto row = [&](std::initializer_list<int> order) {
    unsigned r = 0, i = 0;
    for (int k : order) r |= (bit(k) ? 1u : 0u) << i++;
    return r;
  };
  if (!extended) return (mask >> row({A, B, C, D, E, F})) & 1u;
  if (osl) return bit(H) ? (mask >> (32 + row({A, B, F, G, E}))) & 1u : (mask >> row({A, B, C, D, E})) & 1u;
  const unsigned q = (bit(E) ? 1u : 0u) + (bit(F) ? 2u : 0u);
  return (mask >> (16 * q + ((q & 1u) ? row({A, B, G, D}) : row({A, B, C, D})))) & 1u;
}

// For every layout and input, and many masks: after absorbing the inversion of input k (and the
// exchange it asks for) the LUT fed the inverted signal computes what it computed before.
TEST_F(RtmDeviceDesign, AbsorbedInversionKeepsTheFunction) {
  start(25);
  CDB_ATOM_OTERM* x = b.out(b.input("x"));
  std::vector<CDB_ATOM_OTERM*> ins(6, x);
  CDB_ATOM_NODE* lut = b.lut("l", ins, 0);
  for (int port : {DB_DATAG, DB_DATAH}) netlist()->connect(lut->get_or_add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port)), x);
  uint64_t seed = 12345;
  for (bool extended : {false, true}) {
    lut->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, extended);
    for (bool osl : {true, false}) {
      for (int k = 0; k < 8; ++k) {
        const CDB_ATOM_ITERM* term = lut->get_input_term_by_type(DB_DATAA + k);
        const bool exists = extended ? (osl || k != H) : k < G;
        for (int trial = 0; trial < 20; ++trial) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          const unsigned long long before = seed ^ (seed >> 29);
          unsigned long long after = before;
          bool swap = false;
          const bool ok = osl ? cdb_atom_absorb_iterm_inv_osl(term, &swap, &after)
                              : cdb_atom_absorb_iterm_inv(term, &swap, &after);
          ASSERT_EQ(ok, exists) << extended << osl << k;
          if (!ok) {
            EXPECT_EQ(after, before);
            continue;
          }
          EXPECT_EQ(swap, extended && (osl ? k == H : k == E)) << osl << k;
          for (unsigned v = 0; v < 256; ++v) {
            bool s[8], t[8];
            for (int i = 0; i < 8; ++i) s[i] = (v >> i) & 1u;
            for (int i = 0; i < 8; ++i) t[i] = s[i];
            t[k] = !t[k];  // the signal now arrives inverted
            if (swap && osl) {
              std::swap(t[C], t[F]);
              std::swap(t[D], t[G]);
            } else if (swap) {
              std::swap(t[C], t[G]);
            }
            for (bool high : {true, false})
              ASSERT_EQ(lut_value(after, extended, osl, high, t), lut_value(before, extended, osl, high, s))
                  << extended << osl << k << " v=" << v;
          }
        }
      }
    }
  }
  // Arithmetic cells and non-data terminals are refused; the output form complements the rows.
  CDB_ATOM_NODE* arith = b.arith("a", {x}, nullptr, 0x2);
  unsigned long long m = 0x2;
  bool swap = false;
  EXPECT_FALSE(cdb_atom_absorb_iterm_inv(arith->get_input_term_by_type(DB_DATAA), &swap, &m));
  CDB_ATOM_NODE* ff = b.ff("f", x, x);
  EXPECT_FALSE(cdb_atom_absorb_iterm_inv_osl(ff->get_input_term_by_type(DB_FF_DATA), &swap, &m));
  EXPECT_EQ(m, 0x2u);
  EXPECT_TRUE(cdb_atom_absorb_oterm_inv(lut->get_output_term_by_type(DB_COMB_OUT), &m));
  EXPECT_EQ(m, ~0x2ull);
  EXPECT_FALSE(cdb_atom_absorb_oterm_inv(ff->get_output_term_by_type(DB_REGOUT), &m));
  // The device objects call the form of their family.
  PHOPT_RTM_DEVICE_OSL osl(25);
  lut->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  unsigned long long a = 0x123456789abcdefull, b2 = a;
  EXPECT_TRUE(osl.AtomAbsorbInv(lut->get_input_term_by_type(DB_DATAH), &swap, &a));
  EXPECT_TRUE(cdb_atom_absorb_iterm_inv_osl(lut->get_input_term_by_type(DB_DATAH), &swap, &b2));
  EXPECT_EQ(a, b2);
  PHOPT_RTM_DEVICE_VRK vrk(15);
  EXPECT_FALSE(vrk.AtomAbsorbInv(lut->get_input_term_by_type(DB_DATAH), &swap, &a));
}

// ---------------------------------------------------------------- extended input exchange

TEST_F(RtmDeviceDesign, SwapExtInputsExchangesPairsAndMovesMarks) {
  start(25);
  CDB_ATOM_OTERM* c = b.out(b.input("c"));
  CDB_ATOM_OTERM* d = b.out(b.input("d"));
  CDB_ATOM_OTERM* g = b.out(b.input("g"));
  CDB_ATOM_NODE* lut = b.lut("l", {b.out(b.input("a")), nullptr, c, d, nullptr, nullptr}, 0x5a);
  lut->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  netlist()->connect(lut->get_or_add_iterm(DB_DATAG), g);
  lut->get_or_add_iterm(DB_DATAF);
  b.output("o", b.out(lut));
  auto term = [&](int port) { return lut->get_input_term_by_type(port); };
  std::set<CDB_ATOM_ITERM*> marked = {term(DB_DATAC), term(DB_DATAD)};
  PHOPT_RTM_DEVICE_OSL osl(25);
  osl.SwapExtInputs(lut, &marked);
  // C was connected and F not: C's driver moves to F and C stays open; the mark does not move.
  EXPECT_FALSE(term(DB_DATAC)->is_connected());
  EXPECT_EQ(term(DB_DATAF)->get_source(), c);
  // D and G were both connected: they exchange drivers and the mark follows D's driver to G.
  EXPECT_EQ(term(DB_DATAD)->get_source(), g);
  EXPECT_EQ(term(DB_DATAG)->get_source(), d);
  EXPECT_EQ(marked, (std::set<CDB_ATOM_ITERM*>{term(DB_DATAC), term(DB_DATAG)}));

  PHOPT_RTM_DEVICE_VRK vrk(15);
  netlist()->connect(term(DB_DATAC), c);
  std::set<CDB_ATOM_ITERM*> one = {term(DB_DATAC)};
  vrk.SwapExtInputs(lut, &one);
  EXPECT_EQ(term(DB_DATAC)->get_source(), d);
  EXPECT_EQ(term(DB_DATAG)->get_source(), c);
  EXPECT_EQ(one, (std::set<CDB_ATOM_ITERM*>{term(DB_DATAG)}));
  vrk.SwapExtInputs(lut, nullptr);
  EXPECT_EQ(term(DB_DATAC)->get_source(), c);

  lut->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, false);
  try {
    vrk.SwapExtInputs(lut, nullptr);
    ADD_FAILURE() << "normal-mode LUT accepted";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "comb->is_lcell_comb() && comb->test_bit(CDB_ATOM_BITS_EXTENDED_LUT)");
  }
}

}  // namespace
