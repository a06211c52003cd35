// The LUT merge: which pairs fold, the size test on the composed function's support, the new LUT
// taking over the sink's loads with the same logic, undo through a marker; and the
// characterisation copy of a real LUT.
#include <functional>
#include <vector>

#include "cdb_netlist_fingerprint.h"
#include "host_record.h"
#include "phopt_ctree.h"
#include "phopt_merge.h"
#include "phopt_net_util.h"
#include "phopt_tdb_api.h"
#include "resyn_fixture.h"
#include "tdb_netlist_cell.h"

namespace {

// A k-input AND has a single one in its mask, in the row where every input is 1: row 3 gives 0x8,
// row 7 gives 0x80 and row 15 gives 0x8000.
constexpr unsigned long long AND2 = 0x8, AND3 = 0x80, AND4 = 0x8000;

// Each test builds its netlist through b first, then calls start(), and only then merges. Atoms
// are mostly looked up by name, so a test that builds its own pair has to call them "drv" and
// "snk" and the observed output "o" if it uses those lookups.
class PhoptMerge : public RESYN_FIXTURE {
 protected:
  // Pins a..g.
  void make_pins() {
    // The one-letter names matter: truth_table() hands eval() its input values under the same
    // names.
    for (char c = 'a'; c <= 'g'; ++c) pin[c] = b.out(b.input(std::string(1, c)));
  }
  CDB_ATOM_NODE* atom(const char* name) { return netlist()->find_atom_by_name(name); }
  // The value at output pin o for every pattern of the pins a..g.
  std::vector<bool> truth_table() {
    // Starts from whatever drives "o" at the moment of the call, so the same call works on the
    // pair before a merge and on the new LUT after it.
    CDB_ATOM_OTERM* src = atom("o")->get_input_term_by_type(DB_DATAIN)->get_source();
    std::vector<bool> out;
    // Seven pins give 128 patterns, with bit i of p as the value of pin 'a' + i: p = 5 sets a and
    // c. Pins outside the function only repeat rows, so tables of different netlists stay
    // comparable.
    for (unsigned p = 0; p < 128; ++p) {
      std::map<std::string, bool> values;
      for (int i = 0; i < 7; ++i) values[std::string(1, static_cast<char>('a' + i))] = (p >> i) & 1;
      out.push_back(eval(src, values));
    }
    return out;
  }
  int connected_inputs(const CDB_ATOM_NODE* lut) {
    int n = 0;
    // An input that is absent and an input without a source both count as zero.
    for (int i = 0; i < 6; ++i) n += data_in(lut, i) && data_in(lut, i)->get_source() ? 1 : 0;
    return n;
  }

  // Filled by make_pins(), which must run first: indexing the map with a missing letter would
  // quietly insert a null pin.
  std::map<char, CDB_ATOM_OTERM*> pin;
};

struct REFUSAL_CASE {
  const char* name;
  std::function<void(CDB_TEST_BUILDER&, std::map<char, CDB_ATOM_OTERM*>&)> build;  // makes "drv" and "snk"
};

class PhoptMergeRefusal : public PhoptMerge, public ::testing::WithParamInterface<REFUSAL_CASE> {};

TEST_P(PhoptMergeRefusal, NothingChanges) {
  make_pins();
  GetParam().build(b, pin);
  start();
  // Selected by the case's text, so renaming the case would skip this setup. The pair is otherwise
  // foldable, with one load and three inputs in total, which leaves the partition as the only
  // obstacle.
  if (std::string(GetParam().name) == "different partitions") {
    FITCC_ENV::get()->enable_boundary_port_manager(true);
    PHOPT_DESIGN::Get()->set_partition_id(atom("drv"), 2);
  }
  // Taken after the partition setup, so the comparison covers only what merge() does.
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_MERGE m;
  EXPECT_EQ(m.merge(atom("snk"), atom("drv")), nullptr) << GetParam().name;
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before) << GetParam().name;
  EXPECT_TRUE(host_record::internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoptMergeRefusal,
    ::testing::Values(
        REFUSAL_CASE{"two loads",
                     [](CDB_TEST_BUILDER& b, auto& p) {
                       auto* d = b.lut("drv", {p['a'], p['b']}, AND2);
                       b.output("o", b.out(b.lut("snk", {b.out(d), p['c']}, AND2)));
                       // This second load still needs the driver's value after a fold into snk, so
                       // drv could not be removed.
                       b.output("o2", b.out(d));
                     }},
        REFUSAL_CASE{"feeds the sink twice",
                     [](CDB_TEST_BUILDER& b, auto& p) {
                       auto* d = b.lut("drv", {p['a'], p['b']}, AND2);
                       // Size is not the obstacle here: the composed function is a & b & c. What
                       // differs from a foldable pair is that the driver's output has two loads,
                       // both on one cell.
                       b.output("o", b.out(b.lut("snk", {b.out(d), p['c'], b.out(d)}, AND3)));
                     }},
        REFUSAL_CASE{"second output with fanout",
                     [](CDB_TEST_BUILDER& b, auto& p) {
                       auto* d = b.arith("drv", {p['a'], p['b']}, nullptr, AND2);
                       // The combinational output has just one load, but the carry output feeds
                       // this cell, so removing drv would cut the carry.
                       b.arith("next", {p['c']}, d->get_output_term_by_type(DB_COUT), 0x2);
                       b.output("o", b.out(b.lut("snk", {d->get_output_term_by_type(DB_COMB_OUT), p['c']}, AND2)));
                     }},
        REFUSAL_CASE{"different partitions",
                     [](CDB_TEST_BUILDER& b, auto& p) {
                       auto* d = b.lut("drv", {p['a'], p['b']}, AND2);
                       b.output("o", b.out(b.lut("snk", {b.out(d), p['c']}, AND2)));
                     }},
        REFUSAL_CASE{"support of K + 1",
                     [](CDB_TEST_BUILDER& b, auto& p) {
                       // Four driver inputs plus the sink's other three, e, f and g, make seven,
                       // one more than a six-input LUT holds.
                       auto* d = b.lut("drv", {p['a'], p['b'], p['c'], p['d']}, AND4);
                       b.output("o", b.out(b.lut("snk", {b.out(d), p['e'], p['f'], p['g']}, AND4)));
                     }},
        REFUSAL_CASE{"sink is a register", [](CDB_TEST_BUILDER& b, auto& p) {
                       auto* d = b.lut("drv", {p['a'], p['b']}, AND2);
                       b.output("o", b.out(b.ff("snk", b.out(d), p['c'])));
                     }}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so "support of K + 1" becomes
      // "support_of_K___1".
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

struct FOLD_CASE {
  const char* name;
  std::vector<char> drv_ins;
  unsigned long long drv_mask;
  // Position in the list is the bit position in the mask's row number: with {'a', '*'}, a is bit 0
  // and the driver bit 1.
  std::vector<char> snk_ins;  // '*' is the driver
  unsigned long long snk_mask;
  int support;                // inputs of the merged LUT
};

class PhoptMergeFold : public PhoptMerge, public ::testing::WithParamInterface<FOLD_CASE> {
 protected:
  void build() {
    make_pins();
    std::vector<CDB_ATOM_OTERM*> d, s;
    for (char c : GetParam().drv_ins) d.push_back(pin[c]);
    auto* drv = b.lut("drv", d, GetParam().drv_mask);
    // The driver has to exist by now, because '*' stands for its output.
    for (char c : GetParam().snk_ins) s.push_back(c == '*' ? b.out(drv) : pin[c]);
    b.output("o", b.out(b.lut("snk", s, GetParam().snk_mask)));
  }
};

// The merged LUT computes what the pair computed, on the composed function's support only.
TEST_P(PhoptMergeFold, NewLutReplacesBoth) {
  build();
  start();
  // Recorded before the merge, since both original LUTs are gone afterwards.
  const std::vector<bool> before = truth_table();
  PHOPT_MERGE m;
  CDB_ATOM_ITERM* fed = nullptr;
  // Also hands back the sink input that the driver feeds. The assertion stops the test before that
  // pointer is used.
  ASSERT_TRUE(m.is_valid(atom("snk"), atom("drv"), &fed));
  EXPECT_EQ(fed->get_source(), atom("drv")->get_designated_output());
  CDB_ATOM_NODE* merged = m.merge(atom("snk"), atom("drv"));
  ASSERT_NE(merged, nullptr) << GetParam().name;
  EXPECT_EQ(merged->get_name(), "MERGE");
  EXPECT_EQ(connected_inputs(merged), GetParam().support);
  EXPECT_EQ(atom("snk"), nullptr);
  EXPECT_EQ(atom("drv"), nullptr);
  EXPECT_EQ(atom("o")->get_input_term_by_type(DB_DATAIN)->get_source(), merged->get_designated_output());
  EXPECT_EQ(truth_table(), before) << GetParam().name;
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// The first sink is the majority of drv, e and f, so a to d plus e and f fill all six inputs. The
// last sink, 0xB, is a OR NOT drv; swapping its two inputs would need 0xD, so a merge that mixed
// up the positions would change the truth table.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoptMergeFold,
    ::testing::Values(
        // Exactly K variables.
        FOLD_CASE{"six", {'a', 'b', 'c', 'd'}, AND4, {'*', 'e', 'f'}, 0xE8, 6},
        // 4 + 4 inputs, but a feeds both and the sink ignores g: (drv & a) ^ e has five.
        FOLD_CASE{"shared and dropped", {'a', 'b', 'c', 'd'}, 0x6996, {'*', 'a', 'e', 'g'}, 0x7878, 5},
        // The driver's output on the sink's last used input.
        FOLD_CASE{"driver on a high input", {'b', 'c'}, 0x6, {'a', '*'}, 0xB, 3}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// In a family whose masks count inputs active-low the merged mask is built the same way round, and
// an inverted input of the sink is folded into the mask.
TEST_F(PhoptMerge, ActiveLowFamilyAndInvertedInput) {
  make_pins();
  auto* drv = b.lut("drv", {pin['a'], pin['b'], pin['c']}, 0xE8);
  // Neither mask survives a reversal of its rows: 0xE8 would become 0x17 and 0x6A would become
  // 0x56. Confusing the two row orders therefore changes what either LUT computes.
  auto* snk = b.lut("snk", {pin['d'], b.out(drv), pin['e']}, 0x6A);
  data_in(snk, 1)->set_inverted(true);
  b.output("o", b.out(snk));
  start(15);
  const std::vector<bool> before = truth_table();
  PHOPT_MERGE m;
  CDB_ATOM_NODE* merged = m.merge(snk, drv);
  ASSERT_NE(merged, nullptr);
  // The support is a to e, on inputs 0 to 4. An inversion left on an input as well as folded into
  // the mask would be applied twice.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(data_in(merged, i)->is_inverted()) << i;
  EXPECT_EQ(truth_table(), before);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// Under a marker the fold goes back exactly; freeing the marker keeps it.
TEST_F(PhoptMerge, MarkerUndoesAndCommitKeeps) {
  make_pins();
  auto* drv = b.lut("drv", {pin['a'], pin['b'], pin['c']}, 0x96);
  b.output("o", b.out(b.lut("snk", {pin['d'], b.out(drv)}, 0x6)));
  start();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const std::vector<bool> logic = truth_table();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* mark = tree->get_marker();
  {
    // The block ends the merge object's life before the netlist is rolled back.
    PHOPT_MERGE m;
    ASSERT_NE(m.merge(atom("snk"), atom("drv")), nullptr);
  }
  EXPECT_TRUE(PHOPT_AMU::Get()->is_deleted(atom("snk")));
  // The order matters: going to the marker undoes the fold, while freeing it first would commit
  // the fold, as the second half of the test does.
  tree->goto_marker(mark);
  tree->free_marker(mark);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  EXPECT_EQ(atom("MERGE"), nullptr);

  // The first marker has been freed, so the second fold needs its own.
  mark = tree->get_marker();
  PHOPT_MERGE m;
  CDB_ATOM_NODE* merged = m.merge(atom("snk"), atom("drv"));
  ASSERT_NE(merged, nullptr);
  tree->free_marker(mark);
  EXPECT_EQ(atom("snk"), nullptr);
  EXPECT_EQ(atom("drv"), nullptr);
  // The table from before the first fold is still the reference, because the rollback restored the
  // same netlist.
  EXPECT_EQ(truth_table(), logic);
}

// The copy has the real LUT's mask and every data input on its own output, each input arc timed.
TEST_F(PhoptMerge, CharacterisationCopyHasTimedInputArcs) {
  make_pins();
  // An irregular mask, so a truncated or reordered copy would not compare equal.
  auto* real = b.lut("real", {pin['a'], pin['b'], pin['c'], pin['d'], pin['e'], pin['f']}, 0x123456789ABCDEFull);
  b.output("o", b.out(real));
  b.place(real, 2, 2);
  start();
  PHOPT_NET_UTIL util;
  CDB_ATOM_NODE* copy = util.create_charz_lut(real);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->get_name(), "RESYN_CHARZ");
  EXPECT_EQ(copy->get_lutmask_value(), real->get_lutmask_value());
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  for (int i = 0; i < 6; ++i) {
    CDB_ATOM_ITERM* t = data_in(copy, i);
    ASSERT_NE(t, nullptr) << i;
    // Each input loops back to the copy's own output, so the copy adds no load to the nets of the
    // real design.
    EXPECT_EQ(t->get_source(), copy->get_designated_output());
    const TDB_NODE* node = api->get_tdb_node_from_iterm(t);
    ASSERT_NE(node, nullptr) << i;
    const TDB_EDGE* cell = PHOPT_TDB_API::get_fwd_cell_edge(node);
    ASSERT_NE(cell, nullptr) << i;
    EXPECT_GT(cell->get_max_delay(), 0) << i;
  }
  // The copy's inputs are loads of its own output, so they are disconnected before the node is
  // deleted.
  PHOPT_AMU::Get()->disconnect_all_iterms(copy, false, false);
  PHOPT_AMU::Get()->delete_node(copy);
  EXPECT_EQ(atom("RESYN_CHARZ"), nullptr);
}

}  // namespace
