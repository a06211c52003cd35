// The memory-block catalogue: the data of each kind, block counts, widest port per depth,
// utilisation, which candidates a kind takes, single-port packing and the family table.
#include <gtest/gtest.h>

#include <memory>
#include <typeindex>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "fake_candidate.h"
#include "opt_ram_block_info.h"

namespace {

using KIND_PTR = std::unique_ptr<OPT_RAM_BLOCK_INFO>;

// An unknown name gives a null pointer, and the tests use the result without checking it. Names in
// the tables must match this list exactly.
KIND_PTR make(const std::string& kind) {
  if (kind == "VASK") return std::make_unique<OPT_RAM_VASK>(nullptr);
  if (kind == "DROBE") return std::make_unique<OPT_RAM_DROBE>(nullptr);
  if (kind == "FENNIK") return std::make_unique<OPT_RAM_FENNIK>(nullptr);
  if (kind == "GARLO") return std::make_unique<OPT_RAM_GARLO>(nullptr);
  if (kind == "HOLMET") return std::make_unique<OPT_RAM_HOLMET>(nullptr);
  if (kind == "JASPEK") return std::make_unique<OPT_RAM_JASPEK>(nullptr);
  if (kind == "KORBAN") return std::make_unique<OPT_RAM_KORBAN>(nullptr);
  if (kind == "LUMTAB") return std::make_unique<OPT_RAM_LUMTAB>(nullptr);
  if (kind == "LUMTAB_KORA") return std::make_unique<OPT_RAM_LUMTAB_KORA>(nullptr);
  if (kind == "LUMTAB_LUNE") return std::make_unique<OPT_RAM_LUMTAB_LUNE>(nullptr);
  if (kind == "LUMTAB_MIRA") return std::make_unique<OPT_RAM_LUMTAB_MIRA>(nullptr);
  return nullptr;
}

struct KIND_DATA {
  const char* kind;
  int bits_with_parity, bits_without_parity, max_width;
  std::vector<int> parity_widths;
  // These are pairs of depth and width, from the shallowest and widest to the deepest and
  // narrowest.
  std::vector<std::pair<int, int>> configurations;
  // True means that every configuration except the first has its flag set; false means that none
  // has.
  bool flags_after_first;
};

// The bit counts and the configurations have to agree. For FENNIK, 256 x 36 = 9216 uses the parity
// bits, while 2048 x 4 = 8192 has a width outside the parity list and reaches only the count
// without parity.
TEST(RamBlockInfo, KindsCarryTheirCatalogueData) {
  const std::vector<KIND_DATA> table = {
      {"VASK", 576, 512, 18, {9, 18}, {{32, 18}, {64, 9}, {128, 4}, {256, 2}, {512, 1}}, false},
      {"DROBE",
       4608,
       4096,
       36,
       {9, 18, 36},
       {{128, 36}, {256, 18}, {512, 9}, {1024, 4}, {2048, 2}, {4096, 1}},
       true},
      {"FENNIK",
       9216,
       8192,
       36,
       {9, 18, 36},
       {{256, 36}, {512, 18}, {1024, 9}, {2048, 4}, {4096, 2}, {8192, 1}},
       true},
      {"GARLO",
       10240,
       8192,
       40,
       {5, 10, 20, 40},
       {{256, 40}, {512, 20}, {1024, 10}, {2048, 5}, {4096, 2}, {8192, 1}},
       true},
      {"HOLMET",
       20480,
       16384,
       40,
       {5, 10, 20, 40},
       {{512, 40}, {1024, 20}, {2048, 10}, {4096, 5}, {8192, 2}, {16384, 1}},
       true},
      {"JASPEK",
       147456,
       131072,
       72,
       {9, 18, 36, 72},
       {{2048, 72}, {4096, 36}, {8192, 18}, {16384, 9}},
       true},
      {"KORBAN",
       589824,
       524288,
       144,
       {18, 72, 144},
       {{4096, 144}, {8192, 72}, {16384, 36}, {32768, 18}, {65536, 9}},
       true},
      {"LUMTAB", 320, 256, 20, {20}, {{16, 20}}, false},
      {"LUMTAB_KORA", 640, 512, 20, {10, 20}, {{32, 20}, {64, 10}}, false},
      {"LUMTAB_LUNE", 640, 512, 20, {10, 20}, {{32, 20}, {64, 10}}, false},
      {"LUMTAB_MIRA", 640, 512, 20, {10, 20}, {{32, 20}}, false},
  };
  for (const KIND_DATA& d : table) {
    SCOPED_TRACE(d.kind);
    KIND_PTR k = make(d.kind);
    EXPECT_EQ(k->get_bits_with_parity(), d.bits_with_parity);
    EXPECT_EQ(k->get_bits_without_parity(), d.bits_without_parity);
    EXPECT_EQ(k->get_max_width(), d.max_width);
    EXPECT_EQ(k->get_parity_widths(), d.parity_widths);
    // This has to be an ASSERT, since the loop below indexes both lists by the same position.
    ASSERT_EQ(k->get_configurations().size(), d.configurations.size());
    for (size_t i = 0; i < d.configurations.size(); ++i) {
      EXPECT_EQ(k->get_configurations()[i].depth, d.configurations[i].first);
      EXPECT_EQ(k->get_configurations()[i].width, d.configurations[i].second);
      EXPECT_EQ(k->get_configurations()[i].flag, d.flags_after_first && i > 0);
    }
    EXPECT_TRUE(k->can_use_parity_bits(1));
    EXPECT_TRUE(k->can_use_parity_bits(7));
  }
}

struct BLOCKS_CASE {
  const char* kind;
  int depth, width, other_width;
  int blocks;
};

// The block count has to satisfy both the total bits and the port widths. For 4097 x 2 on FENNIK,
// 8194 bits would fit in one block, but that depth needs the 8192 x 1 configuration, so two blocks
// are required. Zero size gives zero blocks.
TEST(RamBlockInfo, BlocksNeededForDepthAndWidth) {
  const std::vector<BLOCKS_CASE> table = {
      {"FENNIK", 256, 36, 36, 1},   // exactly one block
      {"FENNIK", 300, 36, 36, 2},   // bits exceed one block; 512x18 needs two
      {"FENNIK", 16384, 1, 1, 2},   // deeper than every configuration: by bits alone
      {"FENNIK", 1024, 16, 16, 2},  // 1024x9 gives two
      {"FENNIK", 100, 72, 72, 2},   // the port is wider than the kind
      {"FENNIK", 100, 8, 72, 2},    // so is the other port
      {"FENNIK", 4097, 2, 2, 2},    // 8192x1 gives two
      {"VASK", 512, 1, 1, 1},
      {"VASK", 32, 36, 18, 2},
      {"KORBAN", 65536, 9, 9, 1},
      {"KORBAN", 65536, 18, 18, 2},
      // 2^32 bits: counted without overflow.
      {"KORBAN", 1 << 20, 4096, 4096, 7282},
      {"LUMTAB_MIRA", 33, 20, 20, 2},
      {"LUMTAB", 16, 20, 20, 1},
      {"JASPEK", 2048, 72, 72, 1},
      {"GARLO", 256, 40, 40, 1},
      {"HOLMET", 1024, 40, 40, 2},
      {"DROBE", 0, 0, 0, 0},
  };
  // The largest case is 2^20 x 4096 = 2^32 bits, which no longer fits in 32 bits. Divided by
  // KORBAN's 589824 it is about 7281.8, rounded up to 7282.
  for (const BLOCKS_CASE& c : table) {
    KIND_PTR k = make(c.kind);
    EXPECT_EQ(k->get_number_of_blocks_for_ram(c.depth, c.width, c.other_width), c.blocks)
        << c.kind << " " << c.depth << "x" << c.width << "/" << c.other_width;
  }
}

// The width comes from the shallowest configuration that is deep enough: depth 300 on FENNIK uses
// 512 x 18 and gives 18. A depth beyond every configuration gives the width of the deepest one, so
// LUMTAB_MIRA answers 20 for depth 64.
TEST(RamBlockInfo, WidestPortForDepth) {
  const std::vector<std::tuple<const char*, int, int>> table = {
      {"FENNIK", 100000, 1},   {"FENNIK", 300, 18},     {"FENNIK", 256, 36},
      {"FENNIK", 1, 36},       {"VASK", 512, 1},        {"VASK", 33, 9},
      {"LUMTAB_MIRA", 64, 20}, {"LUMTAB_KORA", 64, 10}, {"KORBAN", 8192, 72}};
  for (const auto& [kind, depth, width] : table)
    EXPECT_EQ(make(kind)->get_max_port_width_for_depth(depth), width) << kind << " " << depth;
}

// Both ports get the same size, and everything else keeps the defaults of the fake's shape.
FAKE_CANDIDATE_SHAPE shape(int depth, int width) {
  FAKE_CANDIDATE_SHAPE s;
  s.read_depth = s.write_depth = depth;
  s.read_width = s.write_width = width;
  return s;
}

TEST(RamBlockInfo, Utilisation) {
  KIND_PTR fennik = make("FENNIK");
  FAKE_CANDIDATE a("a", nullptr, shape(256, 36));
  EXPECT_DOUBLE_EQ(fennik->get_min_memory_utilization(&a), 1.0);
  FAKE_CANDIDATE b("b", nullptr, shape(300, 36));
  // 300 x 36 = 10800 bits take two blocks, so about 0.59 of the 18432 available bits is used.
  EXPECT_DOUBLE_EQ(fennik->get_min_memory_utilization(&b), 10800.0 / (2 * 9216));
  FAKE_CANDIDATE empty("empty", nullptr, shape(0, 0));
  // An empty candidate needs zero blocks, which would become the divisor. The kind raises an
  // internal error before that happens.
  expect_infer_internal_error([&] { fennik->get_min_memory_utilization(&empty); }, "n_rams > 0");
}

TEST(RamBlockInfo, JaspekBiasesTrueDualPortAndRoms) {
  KIND_PTR jaspek = make("JASPEK");
  // 2048 x 72 fills one JASPEK block exactly. The unbiased utilisation is 1.0, so the expected
  // values below are the bias factors themselves.
  FAKE_CANDIDATE_SHAPE s = shape(2048, 72);
  FAKE_CANDIDATE plain("plain", nullptr, s);
  // The same shape is edited between the constructions, so the order of these lines decides the
  // flags: true dual port, then both, then ROM only.
  s.true_dual_port = true;
  FAKE_CANDIDATE tdp("tdp", nullptr, s);
  s.rom = true;
  FAKE_CANDIDATE tdp_rom("tdp_rom", nullptr, s);
  s.true_dual_port = false;
  FAKE_CANDIDATE rom("rom", nullptr, s);
  EXPECT_DOUBLE_EQ(jaspek->get_min_memory_utilization(&plain), 1.0);
  EXPECT_DOUBLE_EQ(jaspek->get_min_memory_utilization(&tdp), 1.25);
  EXPECT_DOUBLE_EQ(jaspek->get_min_memory_utilization(&tdp_rom), 1.25 * 0.75);
  // The ROM factor applies only together with true dual port. A plain ROM stays at 1.0, while the
  // combination gives 1.25 x 0.75 = 0.9375.
  EXPECT_DOUBLE_EQ(jaspek->get_min_memory_utilization(&rom), 1.0);
  // The biases are read when the kind is made.
  cfg_set_value("opt_ram_tdp_to_ram_bias", "200");
  cfg_set_value("opt_ram_rom_to_ram_bias", "50");
  EXPECT_DOUBLE_EQ(jaspek->get_min_memory_utilization(&tdp_rom), 1.25 * 0.75);
  // A kind made after the change uses the new percentages: 200 and 50 give 2.0 x 0.5 = 1.0. The
  // kind made earlier keeps its old factors.
  EXPECT_DOUBLE_EQ(make("JASPEK")->get_min_memory_utilization(&tdp_rom), 1.0);
}

struct TAKE_CASE {
  const char* kind;
  FAKE_CANDIDATE_SHAPE shape;
  bool takes;
};

// The shape is taken by value, so the edit affects only the returned copy. Calls can be nested to
// combine edits, as the FENNIK row does with true dual port and ROM.
FAKE_CANDIDATE_SHAPE with(FAKE_CANDIDATE_SHAPE s,
                          const std::function<void(FAKE_CANDIDATE_SHAPE&)>& f) {
  f(s);
  return s;
}

// Most rows change one property of an otherwise acceptable shape, so a refusal can be traced to
// that property. Depth limits are tried on both sides, such as 512 and 513 for VASK.
TEST(RamBlockInfo, WhichCandidatesAKindTakes) {
  auto tdp = [](FAKE_CANDIDATE_SHAPE& s) { s.true_dual_port = true; };
  auto mixed = [](FAKE_CANDIDATE_SHAPE& s) { s.mixed_width = true; };
  auto rdw = [](FAKE_CANDIDATE_SHAPE& s) { s.rdw_dont_care = false; };
  auto rom = [](FAKE_CANDIDATE_SHAPE& s) { s.rom = true; };
  auto mif = [](FAKE_CANDIDATE_SHAPE& s) { s.mif = true; };
  // 513 is one above VASK's limit while the read depth stays at 16, so this row fails only if the
  // write depth is checked as well.
  auto deep_write = [](FAKE_CANDIDATE_SHAPE& s) { s.write_depth = 513; };
  const std::vector<TAKE_CASE> table = {
      {"VASK", shape(512, 1), true},
      {"VASK", shape(513, 1), false},
      {"VASK", with(shape(16, 1), deep_write), false},
      {"VASK", with(shape(16, 1), tdp), false},
      {"LUMTAB", shape(64, 8), true},
      {"LUMTAB", shape(65, 8), false},
      {"LUMTAB", with(shape(16, 8), rdw), false},
      {"LUMTAB", with(shape(16, 8), mixed), false},
      {"LUMTAB_KORA", with(shape(16, 8), rdw), false},
      {"LUMTAB_KORA", with(shape(16, 8), tdp), false},
      {"LUMTAB_LUNE", with(shape(64, 8), rdw), true},
      {"LUMTAB_LUNE", with(shape(16, 8), mixed), false},
      {"LUMTAB_MIRA", shape(32, 8), true},
      {"LUMTAB_MIRA", shape(33, 8), false},
      {"KORBAN", shape(65536, 9), true},
      {"KORBAN", with(shape(16, 8), rom), false},
      {"KORBAN", with(shape(16, 8), mif), false},
      {"FENNIK", with(with(shape(100000, 8), tdp), rom), true},
      {"DROBE", with(shape(16, 8), mixed), true},
      {"GARLO", with(shape(16, 8), mif), true},
      {"HOLMET", with(shape(16, 8), rdw), true},
      {"JASPEK", with(shape(16, 8), tdp), true},
  };
  for (const TAKE_CASE& c : table) {
    FAKE_CANDIDATE cand("c", nullptr, c.shape);
    EXPECT_EQ(make(c.kind)->can_take_candidate(&cand), c.takes)
        << c.kind << " depth " << c.shape.read_depth << "/" << c.shape.write_depth;
  }
}

// To share a block, a single-port candidate may use at most half of the bits, and twice its width
// must fit the widest port at its depth. For 256 x 18 both limits are met exactly: 4608 of 9216
// bits and 2 x 18 = 36.
TEST(RamBlockInfo, SinglePortCandidatesThatFitInHalfABlockPack) {
  KIND_PTR fennik = make("FENNIK");
  auto sp = [](int depth, int width) {
    FAKE_CANDIDATE_SHAPE s = shape(depth, width);
    s.single_port = true;
    return s;
  };
  FAKE_CANDIDATE a("a", nullptr, sp(256, 16));        // 4096 bits of 9216
  FAKE_CANDIDATE b("b", nullptr, sp(256, 18));        // exactly half
  FAKE_CANDIDATE c("c", nullptr, sp(512, 9));         // 2 x 9 <= 18 at depth 512, half full
  FAKE_CANDIDATE wide("wide", nullptr, sp(256, 20));  // 40 > 36
  FAKE_CANDIDATE full("full", nullptr, sp(512, 17));  // 2 x 17 > 18 at depth 512
  FAKE_CANDIDATE not_sp("not_sp", nullptr, shape(256, 16));
  FAKE_CANDIDATE_SHAPE m = sp(256, 8);
  // The read width stays at 8, so the candidate is single port with unequal widths. It is refused
  // although even 256 x 16 would fit in half a block.
  m.write_width = 16;
  FAKE_CANDIDATE mixed("mixed", nullptr, m);
  EXPECT_TRUE(fennik->can_fit_in_half(&a));
  EXPECT_TRUE(fennik->can_fit_in_half(&b));
  EXPECT_TRUE(fennik->can_fit_in_half(&c));
  EXPECT_FALSE(fennik->can_fit_in_half(&wide));
  EXPECT_FALSE(fennik->can_fit_in_half(&full));
  EXPECT_FALSE(fennik->can_fit_in_half(&not_sp));
  EXPECT_FALSE(fennik->can_fit_in_half(&mixed));
  EXPECT_TRUE(fennik->can_pack_sps(&a, &b));
  // Both candidates must fit in half a block. The unsuitable one is second here and first in the
  // next check, so each argument is tested.
  EXPECT_FALSE(fennik->can_pack_sps(&a, &wide));
  EXPECT_FALSE(fennik->can_pack_sps(&not_sp, &a));
}

struct FAMILY_CASE {
  // All families in a row share the same three kinds.
  std::vector<int> families;
  std::type_index small, medium, large;
};

// Because typeid is applied to the object, it gives the concrete kind and not the base class. A
// null pointer maps to the type of void, which the table uses as its mark for no kind.
std::type_index kind_of(const OPT_RAM_BLOCK_INFO* k) {
  return k ? std::type_index(typeid(*k)) : std::type_index(typeid(void));
}

TEST(RamBlockInfo, FamilyTable) {
  const std::type_index none = typeid(void);
  const std::vector<FAMILY_CASE> table = {
      {{52, 58, 14, 18}, none, typeid(OPT_RAM_FENNIK), none},
      {{17, 61}, none, typeid(OPT_RAM_DROBE), none},
      {{65, 6, 34}, typeid(OPT_RAM_VASK), typeid(OPT_RAM_DROBE), typeid(OPT_RAM_KORBAN)},
      {{60}, typeid(OPT_RAM_LUMTAB), typeid(OPT_RAM_FENNIK), typeid(OPT_RAM_JASPEK)},
      {{59, 35, 36, 7},
       typeid(OPT_RAM_LUMTAB_KORA),
       typeid(OPT_RAM_FENNIK),
       typeid(OPT_RAM_JASPEK)},
      {{50}, typeid(OPT_RAM_LUMTAB_KORA), typeid(OPT_RAM_FENNIK), none},
      {{56, 9, 15, 47, 45, 25}, typeid(OPT_RAM_LUMTAB_LUNE), typeid(OPT_RAM_HOLMET), none},
      {{8}, typeid(OPT_RAM_LUMTAB_MIRA), typeid(OPT_RAM_GARLO), none},
  };
  for (const FAMILY_CASE& row : table) {
    for (int family : row.families) {
      SCOPED_TRACE(family);
      OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
      // A family in the table succeeds even when some sizes have no kind; those pointers are null,
      // and deleting them below is harmless.
      ASSERT_TRUE(
          opt_ram_get_ram_block_info_for_family_number(small, medium, large, family, nullptr));
      EXPECT_EQ(kind_of(small), row.small);
      EXPECT_EQ(kind_of(medium), row.medium);
      EXPECT_EQ(kind_of(large), row.large);
      delete small;
      delete medium;
      delete large;
    }
  }
  // Numbers outside the table must be refused, including zero and a negative one.
  for (int family : {0, 1, 5, 99, -1}) {
    // The pointers start out non-null, so the null checks below prove that a refused family still
    // resets all three. release() hands the object over to this test.
    OPT_RAM_BLOCK_INFO* stale = make("VASK").release();
    OPT_RAM_BLOCK_INFO *small = stale, *medium = stale, *large = stale;
    EXPECT_FALSE(
        opt_ram_get_ram_block_info_for_family_number(small, medium, large, family, nullptr));
    EXPECT_EQ(small, nullptr);
    EXPECT_EQ(medium, nullptr);
    EXPECT_EQ(large, nullptr);
    // The function overwrites the pointers without deleting what they pointed to, so the object is
    // still owned here and is freed once.
    delete stale;
  }
}

}  // namespace
