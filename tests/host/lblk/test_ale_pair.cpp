// The single-ALE check of two consecutive carry-chain cells (fragments 0 and 3).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "lblk_lab.h"

namespace {

// All rows share one builder and one set of twelve inputs, so two LUTs given the same index really
// read the same net. That makes the number of distinct inputs, not the sum, decide the fit.
TEST(AlePair, TwoCellsFitOneAleUnlessTheirInputsOverflowIt) {
  CDB_TEST_BUILDER b;
  std::vector<CDB_ATOM_OTERM*> in;
  for (int i = 0; i < 12; ++i) in.push_back(b.out(b.input("i" + std::to_string(i))));
  struct ROW {
    const char* name;
    std::vector<int> first, second;  // input indexes of the two LUTs
    bool fits;
  };
  const std::vector<ROW> rows = {
      {"shared four inputs", {0, 1, 2, 3}, {0, 1, 2, 3}, true},
      {"eight distinct inputs", {0, 1, 2, 3}, {4, 5, 6, 7}, true},
      {"twelve distinct inputs", {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, false},
  };
  // Keeps running across rows so that LUT and output names stay unique in the builder.
  int n = 0;
  for (const ROW& r : rows) {
    auto lut = [&](const std::vector<int>& idx) {
      std::vector<CDB_ATOM_OTERM*> ins;
      for (int i : idx) ins.push_back(in[static_cast<size_t>(i)]);
      CDB_ATOM_NODE* l = b.lut("l" + std::to_string(n++), ins, 0x6996);
      b.output("o" + std::to_string(n), b.out(l));
      return l;
    };
    CDB_ATOM_NODE* first = lut(r.first);
    CDB_ATOM_NODE* second = lut(r.second);
    const long long before = LBLK_LAB::num_calls();
    EXPECT_EQ(LBLK_ALE::check_pair(first, second), r.fits) << r.name;
    // The counter is static, so only its difference counts: one pair check costs exactly one LAB
    // check.
    EXPECT_EQ(LBLK_LAB::num_calls(), before + 1) << r.name;
  }
}

}  // namespace
