// The equivalence check: rewrites of a cone that compute the same function over the same signals
// pass, whatever pins they use; a rewrite fed by another signal stops with "ret".
#include <vector>

#include "cdb_lutmask.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_verify.h"
#include "resyn_fixture.h"

namespace {

class PhoptVerify : public RESYN_FIXTURE {
 protected:
  // Old cone: l1 = a & b, root r = l1 | c. The pins a..d exist.
  void build_old() {
    for (const char* n : {"a", "b", "c", "d"}) pin[n] = b.out(b.input(n));
    l1 = b.lut("l1", {pin["a"], pin["b"]}, 0x8);
    r = b.lut("r", {b.out(l1), pin["c"]}, 0xE);
  }
  std::vector<std::string> debug_texts() {
    std::vector<std::string> out;
    for (const auto& d : host_record::debug_lines("PHOPT")) out.push_back(d.text);
    return out;
  }

  std::map<std::string, CDB_ATOM_OTERM*> pin;
  CDB_ATOM_NODE *l1 = nullptr, *r = nullptr;
};

// The new LUTs take their signals on other pins, with masks to match.
TEST_F(PhoptVerify, EqualConeOnOtherPinsPasses) {
  build_old();
  CDB_ATOM_NODE* n1 = b.lut("n1", {pin["b"], pin["a"]}, 0x8);
  CDB_ATOM_NODE* n2 = b.lut("n2", {pin["c"], b.out(n1)}, 0xE);
  start();
  MSG_D::set_channel_level("PHOPT", 2);
  PHOPT_VERIFY v(0);
  EXPECT_TRUE(v.verify({r, l1}, {n1, n2}));
  EXPECT_TRUE(debug_texts().empty());  // verbosity 0 prints nothing on success
  PHOPT_VERIFY loud(1);
  EXPECT_TRUE(loud.verify({r, l1}, {n1, n2}));
  const auto lines = debug_texts();
  EXPECT_EQ(lines.front(), "ROOT NODE r");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Verification SUCCEEDED");
}

// A single LUT and a copy whose inputs were rotated (mask and connections move together).
TEST_F(PhoptVerify, RotatedSingleLutPasses) {
  for (const char* n : {"a", "b", "c"}) pin[n] = b.out(b.input(n));
  CDB_ATOM_NODE* old_lut = b.lut("old", {pin["a"], pin["b"], pin["c"]}, 0xCA);
  CDB_LUTMASK m(0xCA, 3);
  m.rotate_inputs({2, 0, 1});  // a -> DATAC, b -> DATAA, c -> DATAB
  CDB_ATOM_NODE* rolled = b.lut("rolled", {pin["b"], pin["c"], pin["a"]}, m.get_value() & 0xFF);
  start();
  PHOPT_VERIFY v(0);
  EXPECT_TRUE(v.verify({old_lut}, {rolled}));
}

// An inverted input of the old cone against a new LUT that takes the signal plainly and inverts it
// in its mask.
TEST_F(PhoptVerify, InvertedInputAgainstInvertingMask) {
  build_old();
  data_in(l1, 1)->set_inverted(true);                          // l1 = a & !b
  CDB_ATOM_NODE* n1 = b.lut("n1", {pin["a"], pin["b"]}, 0x2);  // a & !b
  CDB_ATOM_NODE* n2 = b.lut("n2", {b.out(n1), pin["c"]}, 0xE);
  start();
  PHOPT_VERIFY v(0);
  EXPECT_TRUE(v.verify({r, l1}, {n1, n2}));
  EXPECT_TRUE(host_record::internal_errors().empty());
}

TEST_F(PhoptVerify, EmptyListsCompareNothing) {
  build_old();
  start();
  PHOPT_VERIFY v(0);
  EXPECT_FALSE(v.verify({}, {r}));
  EXPECT_FALSE(v.verify({r}, {}));
}

// n1 takes d where the old cone had b: the functions differ, the supports are printed (variables in
// the order the old cone met them: c, a, b, then d) and the check does not return.
TEST_F(PhoptVerify, OtherSignalStopsWithInternalError) {
  build_old();
  CDB_ATOM_NODE* n1 = b.lut("n1", {pin["a"], pin["d"]}, 0x8);
  CDB_ATOM_NODE* n2 = b.lut("n2", {b.out(n1), pin["c"]}, 0xE);
  start();
  MSG_D::set_channel_level("PHOPT", 2);
  PHOPT_VERIFY v(0);
  try {
    v.verify({r, l1}, {n1, n2});
    FAIL() << "no internal error";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(std::string(e.text()), "ret");
  }
  PHOPT_DESIGN* d = PHOPT_DESIGN::Get();
  const std::vector<std::string> expected{"Verification FAILED",
                                          "fn1 support:",
                                          " " + d->get_name(pin["c"]) + " " + d->get_name(pin["a"]) + " " +
                                              d->get_name(pin["b"]),
                                          "fn2 support:",
                                          " " + d->get_name(pin["c"]) + " " + d->get_name(pin["a"]) + " " +
                                              d->get_name(pin["d"])};
  EXPECT_EQ(debug_texts(), expected);
  ASSERT_EQ(host_record::internal_errors().size(), 1u);
  // The object can check again afterwards.
  CDB_ATOM_NODE* same = netlist()->find_atom_by_name("r");
  EXPECT_TRUE(v.verify({same}, {same}));
}

}  // namespace
