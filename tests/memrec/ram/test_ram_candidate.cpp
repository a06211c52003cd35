// The RAM candidate and its single-port kind: geometry queries, block counts and utilisation,
// read-during-write and timing order, the RAM-gate and multiplexer forms, and single-port packing.
#include <gtest/gtest.h>

#include <memory>

#include "../expect_internal_error.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cfg.h"
#include "opt_ram_block_info.h"
#include "opt_ram_candidate.h"
#include "rtl_family_info.h"

namespace {

// Builds RAM candidates by hand on a small netlist, with sizes and attributes set directly, and
// checks what their queries answer, so no inference runs here. The fixture supplies one RAM gate
// and one multiplexer, and its make function turns a geometry into a dual-port or single-port
// candidate. A test then sets attributes, or a block kind through set_block_info, before it asks.
// The packing fixture adds a second RAM gate and joins two single-port candidates into a pair.
// Queries whose preconditions are broken must raise an internal error, which is matched by the
// text of its condition.
struct GEOMETRY {
  int read_width = 8;
  int write_width = 8;
  int read_depth = 256;
  int write_depth = 256;
};

class RamCandidateTest : public ::testing::Test {
 protected:
  // The RAM gate goes into the netlist before any other node. RamNodeMatchesByIdAndObject counts
  // on that when it expects the first gate of a second netlist to have the same id.
  RamCandidateTest() {
    m_ram = new CDB_SGATE_SYNCHRONOUS_RAM("mem", 8, 8, 8, 8, 0, 0);
    m_netlist.add_node(m_ram);
    m_mux = new CDB_SGATE_OPERATOR("rd_mux", CDB_OPER_MUX);
    m_netlist.add_node(m_mux);
  }

  // KIND selects the candidate class to construct. Without a name node the candidate stands for
  // m_ram, while passing m_mux gives the multiplexer form. The family argument stays null, so a
  // test that needs family data has to construct its candidate itself.
  template <class KIND>
  std::unique_ptr<KIND> make(GEOMETRY g, CDB_SGATE_NODE* name_node = nullptr) {
    auto c = std::make_unique<KIND>(name_node ? name_node : m_ram, nullptr, nullptr, &m_netlist,
                                    nullptr, nullptr, nullptr);
    // Both address widths stay at 8 whatever the depth, and each depth is passed twice so that the
    // actual depths equal the logical ones. Tests that need differing address widths call
    // set_size_variables again.
    c->set_size_variables(g.read_width, 8, g.write_width, 8, g.read_depth, g.write_depth,
                          g.read_depth, g.write_depth, 0);
    return c;
  }
  std::unique_ptr<OPT_RAM_CANDIDATE> dual(GEOMETRY g = {}) { return make<OPT_RAM_CANDIDATE>(g); }
  std::unique_ptr<OPT_SINGLE_PORT_RAM_CANDIDATE> single(GEOMETRY g = {}) {
    return make<OPT_SINGLE_PORT_RAM_CANDIDATE>(g);
  }

  CDB_SGATE_NETLIST m_netlist;
  CDB_SGATE_SYNCHRONOUS_RAM* m_ram;
  CDB_SGATE_OPERATOR* m_mux;
};

TEST_F(RamCandidateTest, NewCandidateDefaults) {
  auto c = dual();
  EXPECT_EQ(c->get_name_node(), m_ram);
  EXPECT_STREQ(c->get_string_name(), "mem");
  EXPECT_TRUE(c->is_read_during_write_dont_care());
  EXPECT_FALSE(c->is_single_port());
  EXPECT_FALSE(c->has_mif());
  EXPECT_FALSE(c->is_rom());
  EXPECT_FALSE(c->has_byte_enable());
  EXPECT_EQ(c->get_n_regs_in_netlist(), 0);
  // The default geometry gives 8 * 256 = 2048 bits.
  EXPECT_EQ(c->get_n_bits(), 2048);
  c->set_mif_name("init.mif");
  EXPECT_TRUE(c->has_mif());
  auto sp = single();
  EXPECT_TRUE(sp->is_single_port());
  EXPECT_FALSE(sp->is_packed_with_other_sp());
  EXPECT_FALSE(sp->is_representative());
  EXPECT_FALSE(sp->is_represented());
}

// Queries that return one value for both sides are valid only while the read and write sides
// agree. With 8x256 against 16x128 the separate getters still answer, but the shared ones stop
// with an internal error.
TEST_F(RamCandidateTest, MixedGeometryQueriesAreInternalErrors) {
  auto c = dual({.read_width = 8, .write_width = 16, .read_depth = 256, .write_depth = 128});
  EXPECT_EQ(c->get_read_data_width(), 8);
  EXPECT_EQ(c->get_write_data_width(), 16);
  EXPECT_EQ(c->get_ram_read_depth(), 256);
  EXPECT_EQ(c->get_ram_write_depth(), 128);
  EXPECT_TRUE(c->is_mixed_width());
  expect_infer_internal_error([&] { c->get_data_width(); }, "m_read_data_width == m_write_data_width");
  expect_infer_internal_error([&] { c->get_ram_depth(); }, "m_ram_read_depth == m_ram_write_depth");
  expect_infer_internal_error([&] { c->get_actual_depth(); },
                              "m_actual_read_depth == m_actual_write_depth");
  // The depths now agree and only the address widths differ, 8 against 9. The address query
  // therefore still fails, while the depth query gets past its equality check and reaches the
  // single-port check behind it.
  c->set_size_variables(8, 8, 8, 9, 256, 256, 256, 256, 0);
  expect_infer_internal_error([&] { c->get_address_width(); },
                              "m_read_address_width == m_write_address_width");
  // Equal depths still need a single-port candidate.
  expect_infer_internal_error([&] { c->get_ram_depth(); }, "is_single_port()");
  EXPECT_EQ(single()->get_ram_depth(), 256);
  expect_infer_internal_error([&] { c->has_port_byte_enable('c'); }, "Unknown port");
}

// Both candidates have widths 8 and 16, which would count as mixed on a plain candidate. The ROM
// flag or true dual-port mode alone turns the answer to false.
TEST_F(RamCandidateTest, MixedWidthExcludesRomAndTrueDualPort) {
  auto rom = dual({.read_width = 8, .write_width = 16});
  rom->set_ram_attributes(CDB_RAM_RDW_DONT_CARE, false, RTL_RAM_CHANGED_NONE, true, false, false);
  EXPECT_FALSE(rom->is_mixed_width());
  auto tdp = dual({.read_width = 8, .write_width = 16});
  tdp->set_true_dual_port(true, false, nullptr);
  EXPECT_FALSE(tdp->is_mixed_width());
  EXPECT_TRUE(tdp->is_true_dual_port());
}

TEST_F(RamCandidateTest, BlockCountWithoutBlockKindIsTheCeiling) {
  // With no block kind set, the count is the number of bits divided by the block size, rounded up:
  // 4097 bits need 2 blocks of 4096, and 16 * 1024 = 16384 bits need 4.
  struct CASE {
    int width, depth, blocks;
  } cases[] = {{1, 4097, 2}, {1, 4096, 1}, {1, 1, 1}, {16, 1024, 4}};
  for (const CASE& k : cases) {
    auto c = dual({.read_width = k.width, .write_width = k.width, .read_depth = k.depth,
                   .write_depth = k.depth});
    EXPECT_EQ(c->get_n_blocks_used(4096, 36), k.blocks) << k.width << "x" << k.depth;
    int blocks = 0;
    int regs = 0;
    const double u = c->get_min_memory_utilization(4096, 36, blocks, regs);
    EXPECT_EQ(blocks, k.blocks);
    // The second out parameter receives the full bit count, not a remainder after the blocks are
    // filled.
    EXPECT_EQ(regs, k.width * k.depth);
    // Utilisation is measured against whole blocks, so one bit over the limit nearly halves it:
    // 4097 / 8192 is about 0.5.
    EXPECT_DOUBLE_EQ(u, static_cast<double>(k.width * k.depth) / (4096.0 * k.blocks));
  }
}

TEST_F(RamCandidateTest, BlockCountWithChosenBlockKind) {
  OPT_RAM_FENNIK fennik(nullptr);
  auto c = dual({.read_width = 36, .write_width = 36, .read_depth = 300, .write_depth = 300});
  // Once a block kind is set, utilisation comes from that kind instead of the plain bit ratio. The
  // RAM has 36 * 300 = 10800 bits, more than one block of 9216, hence two blocks.
  c->set_block_info(&fennik, 9216, 36);
  EXPECT_EQ(c->get_n_blocks_used(9216, 36), 2);
  int blocks = 0;
  int regs = 0;
  EXPECT_DOUBLE_EQ(c->get_min_memory_utilization(9216, 36, blocks, regs),
                   fennik.get_min_memory_utilization(c.get()));
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(regs, 36 * 300);
}

TEST_F(RamCandidateTest, HugeRamBitCountSaturates) {
  // The product is 2^32 bits, which does not fit an int and would wrap to 0 in 32 bits. The count
  // has to stop at INT_MAX, and rounding up to blocks from there must not overflow into a negative
  // result.
  auto c = dual({.read_width = 1 << 16, .write_width = 1 << 16, .read_depth = 1 << 16,
                 .write_depth = 1 << 16});
  EXPECT_EQ(c->get_n_bits(), INT_MAX);
  EXPECT_GT(c->get_n_blocks_used(4096, 36), 0);
}

TEST_F(RamCandidateTest, ReadDuringWriteDontCare) {
  enum KIND { PLAIN, ROM, SP_PASS_THROUGH, SP_NO_PASS_THROUGH, TDP };
  // A plain candidate looks at the same-port setting alone, and a ROM is don't-care whatever the
  // settings say. A single-port candidate with new data counts as don't-care only when
  // pass-through is allowed. For true dual port, a different value in mixed_b or port_b is enough
  // to make the answer false.
  struct CASE {
    KIND kind;
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR same_port, mixed_a, mixed_b, port_b;
    bool dont_care;
  } cases[] = {
      {PLAIN, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, true},
      {PLAIN, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, false},
      {ROM, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, true},
      {SP_PASS_THROUGH, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, CDB_RAM_RDW_OLD_DATA, true},
      {SP_NO_PASS_THROUGH, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, false},
      {TDP, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, true},
      {TDP, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_NEW_DATA, CDB_RAM_RDW_DONT_CARE, false},
      {TDP, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_DONT_CARE, CDB_RAM_RDW_OLD_DATA, false},
  };
  int row = 0;
  for (const CASE& k : cases) {
    std::unique_ptr<OPT_RAM_CANDIDATE> c;
    if (k.kind == SP_PASS_THROUGH || k.kind == SP_NO_PASS_THROUGH)
      c = single();
    else
      c = dual();
    c->set_ram_attributes(k.same_port, c->is_single_port(), RTL_RAM_CHANGED_NONE, k.kind == ROM,
                          false, false);
    c->set_bypass_related_attributes(true, k.kind != SP_NO_PASS_THROUGH, true, false);
    // These settings are given to every kind, but they count only in true dual-port mode. The
    // first two rows show this by holding values there that contradict the expected answer.
    c->set_tdp_rdw(k.mixed_a, k.mixed_b, k.port_b);
    if (k.kind == TDP) c->set_true_dual_port(true, false, nullptr);
    EXPECT_EQ(c->is_read_during_write_dont_care(), k.dont_care) << "row " << row;
    ++row;
  }
}

TEST_F(RamCandidateTest, MixedPortsOldData) {
  RTL_FAMILY_CAPS caps = rtl_family_info_row(static_cast<DEV_FAMILY_ENUM>(45));
  // The capability is switched off before the family object is constructed, so the large-block row
  // below gets a known answer whatever the family's own table says.
  caps.large_block_old_data = false;
  rtl_family_info_set_row(static_cast<DEV_FAMILY_ENUM>(45), caps);
  RTL_FAMILY_INFO family(static_cast<DEV_FAMILY_ENUM>(45));
  // Old data asks for the mode unless the RAM is in a large block, which lacks it here, or has two
  // clocks. New data needs a byte enable, delayed new data needs a byte enable or dout_as_raddr,
  // and don't-care never asks for it, even with both present.
  struct CASE {
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool byte_enable, dout_as_raddr, large_block, dual_clock, old;
  } cases[] = {
      {CDB_RAM_RDW_OLD_DATA, false, false, false, false, true},
      {CDB_RAM_RDW_OLD_DATA, false, false, true, false, false},
      {CDB_RAM_RDW_OLD_DATA, false, false, false, true, false},
      {CDB_RAM_RDW_NEW_DATA, false, true, false, false, false},
      {CDB_RAM_RDW_NEW_DATA, true, false, false, false, true},
      {CDB_RAM_RDW_DELAYED_NEW_DATA, false, false, false, false, false},
      {CDB_RAM_RDW_DELAYED_NEW_DATA, false, true, false, false, true},
      {CDB_RAM_RDW_DELAYED_NEW_DATA, true, false, false, false, true},
      {CDB_RAM_RDW_DONT_CARE, true, true, false, false, false},
  };
  CDB_SGATE_ITERM* be = m_ram->create_input_term(static_cast<DB_INPUT_PORT_TYPE>(20));
  int row = 0;
  for (const CASE& k : cases) {
    // Constructed directly because make passes a null family, and the large-block row depends on
    // the capability changed above.
    auto c = std::make_unique<OPT_RAM_CANDIDATE>(m_ram, nullptr, nullptr, &m_netlist, &family,
                                                 nullptr, nullptr);
    c->set_ram_attributes(k.rdw, false, RTL_RAM_CHANGED_NONE, false, k.large_block, k.dual_clock);
    c->set_bypass_related_attributes(false, true, k.dout_as_raddr, false);
    if (k.byte_enable) c->set_component_signals(nullptr, nullptr, nullptr, {}, {}, {be}, {}, {}, {}, {},
                                                nullptr, nullptr, {}, {});
    EXPECT_EQ(c->should_set_rdw_mode_mixed_ports_to_old(), k.old) << "row " << row;
    ++row;
  }
  EXPECT_FALSE(single()->should_set_rdw_mode_mixed_ports_to_old());
}

// Forces the critical answer so that the ordering can be tested without timing data. The inherited
// constructors let make build it like the other kinds.
class CRITICAL_RAM_CANDIDATE : public OPT_RAM_CANDIDATE {
 public:
  using OPT_RAM_CANDIDATE::OPT_RAM_CANDIDATE;
  bool is_timing_critical() const override { return true; }
};

TEST_F(RamCandidateTest, TimingOrder) {
  // Only the depth differs, 128 against 256, and the shallower RAM counts as more critical. Equal
  // candidates give false in both directions, which keeps the order strict.
  auto small = dual({.read_depth = 128, .write_depth = 128});
  auto big = dual();
  auto same = dual();
  EXPECT_TRUE(small->is_more_timing_critical_than_other(big.get()));
  EXPECT_FALSE(big->is_more_timing_critical_than_other(small.get()));
  EXPECT_FALSE(big->is_more_timing_critical_than_other(same.get()));
  EXPECT_FALSE(same->is_more_timing_critical_than_other(big.get()));
  // The critical candidates are 256 deep, deeper than small, so winning against it shows that the
  // critical flag outranks size. Two critical candidates cannot be ordered and end in an internal
  // error.
  auto critical = make<CRITICAL_RAM_CANDIDATE>({});
  auto critical2 = make<CRITICAL_RAM_CANDIDATE>({});
  EXPECT_TRUE(critical->is_more_timing_critical_than_other(small.get()));
  EXPECT_FALSE(small->is_more_timing_critical_than_other(critical.get()));
  expect_infer_internal_error([&] { critical->is_more_timing_critical_than_other(critical2.get()); },
                              "RAM timing critical comparison not ready yet");
}

TEST_F(RamCandidateTest, RamGateAndMultiplexerForms) {
  auto gate = dual();
  EXPECT_EQ(gate->get_ram_block_type(), 0);
  EXPECT_FALSE(gate->has_to_go_to_block_ram());
  // The type is changed after the candidate was made, and the candidate reports the new value
  // because it asks the gate on each query. Type 0 leaves the choice open, while 3 demands block
  // RAM.
  m_ram->set_ram_block_type(3);
  EXPECT_EQ(gate->get_ram_block_type(), 3);
  EXPECT_TRUE(gate->has_to_go_to_block_ram());
  EXPECT_TRUE(gate->has_ram_node(m_ram));

  // A candidate named by a multiplexer has no RAM gate behind it, so the type 3 still set on m_ram
  // does not show. Its own type is 0 until set_lutram turns it into 5.
  auto from_mux = make<OPT_RAM_CANDIDATE>({}, m_mux);
  EXPECT_TRUE(from_mux->is_from_muxes());
  EXPECT_EQ(from_mux->get_ram_block_type(), 0);
  EXPECT_FALSE(from_mux->has_to_go_to_block_ram());
  EXPECT_FALSE(from_mux->has_ram_node(m_ram));
  from_mux->set_lutram(true);
  EXPECT_EQ(from_mux->get_ram_block_type(), 5);
  EXPECT_TRUE(from_mux->has_to_go_to_block_ram());

  // Back to type 0, so that only true dual-port mode can be what forces the gate into block RAM.
  m_ram->set_ram_block_type(0);
  gate->set_true_dual_port(true, false, nullptr);
  EXPECT_TRUE(gate->has_to_go_to_block_ram());

  // The multiplexer candidate comes first, so the search has to pass over one without a RAM gate
  // before it finds the match.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{from_mux.get(), gate.get()};
  EXPECT_TRUE(opt_ram_node_already_a_candidate(m_ram, &candidates));
}

TEST_F(RamCandidateTest, RamNodeMatchesByIdAndObject) {
  // A gate of another netlist that carries the same id as the candidate's gate.
  CDB_SGATE_NETLIST other;
  auto* twin = new CDB_SGATE_SYNCHRONOUS_RAM("twin", 8, 8, 8, 8, 0, 0);
  other.add_node(twin);
  auto* stranger = new CDB_SGATE_SYNCHRONOUS_RAM("stranger", 8, 8, 8, 8, 0, 0);
  // This gate shares a netlist with m_ram and so has another id, which gives a plain false. The
  // twin has the same id but is another object, and that mismatch is an internal error.
  m_netlist.add_node(stranger);
  ASSERT_EQ(twin->get_id(), m_ram->get_id());
  auto c = dual();
  EXPECT_FALSE(c->has_ram_node(stranger));
  expect_infer_internal_error([&] { c->has_ram_node(twin); }, "get_name_node() == ram_node");
}

class SinglePortPackingTest : public RamCandidateTest {
 protected:
  SinglePortPackingTest() {
    m_other_ram = new CDB_SGATE_SYNCHRONOUS_RAM("mem2", 8, 8, 8, 8, 0, 0);
    m_netlist.add_node(m_other_ram);
  }
  // A packed pair of 2048 and 1024 bits; `a` is the representative.
  void pack() {
    m_a = single();
    // The partner gets its own gate, so that the pair's combined name shows two different names.
    m_b = make<OPT_SINGLE_PORT_RAM_CANDIDATE>({.read_depth = 128, .write_depth = 128}, m_other_ram);
    m_a->pack_with_and_make_representative(m_b.get());
  }
  CDB_SGATE_SYNCHRONOUS_RAM* m_other_ram;
  std::unique_ptr<OPT_SINGLE_PORT_RAM_CANDIDATE> m_a, m_b;
};

TEST_F(SinglePortPackingTest, PackedPairCountsAsOneBlock) {
  pack();
  EXPECT_TRUE(m_a->is_representative());
  EXPECT_FALSE(m_a->is_represented());
  EXPECT_TRUE(m_b->is_represented());
  EXPECT_EQ(m_a->get_partner(), m_b.get());
  EXPECT_EQ(m_b->get_partner(), m_a.get());
  // The representative answers for the pair, 2048 + 1024 = 3072 bits, while its partner still
  // reports its own 1024. The block goes to the representative and 0 to the partner, so a sum over
  // both candidates counts the shared block once.
  EXPECT_EQ(m_a->get_n_bits(), 3072);
  EXPECT_EQ(m_b->get_n_bits(), 1024);
  EXPECT_EQ(m_a->get_n_blocks_used(4096, 36), 1);
  EXPECT_EQ(m_b->get_n_blocks_used(4096, 36), 0);
  EXPECT_EQ(m_a->get_hier_name(), "( mem , mem2 ) ");
  EXPECT_EQ(m_b->get_hier_name(), "mem2");

  // Resetting clears only the candidate it is called on. The other side keeps its partner and its
  // role until it is reset too, so dissolving a pair takes both calls.
  m_b->reset_packing();
  EXPECT_FALSE(m_b->is_packed_with_other_sp());
  EXPECT_EQ(m_a->get_partner(), m_b.get());
  EXPECT_TRUE(m_a->is_representative());
  m_a->reset_packing();
  EXPECT_EQ(m_a->get_n_bits(), 2048);
  EXPECT_EQ(m_a->get_hier_name(), "mem");
}

TEST_F(SinglePortPackingTest, RepresentativePassesMarksOn) {
  pack();
  m_a->set_implement_in_block_ram(false, "too small");
  EXPECT_FALSE(m_b->get_implement_in_block_ram());
  EXPECT_EQ(m_b->get_reason(), "too small");
  m_a->set_assigned_to_large_ram();
  m_a->set_assigned_to_lumtab();
  EXPECT_TRUE(m_b->is_assigned_to_large_ram());
  EXPECT_TRUE(m_b->is_assigned_to_lumtab());
  // The represented candidate does not pass marks back.
  m_b->set_implement_in_block_ram(true, nullptr);
  EXPECT_FALSE(m_a->get_implement_in_block_ram());
  // A null reason does not erase the text stored earlier, here the one handed over by the
  // representative.
  EXPECT_EQ(m_b->get_reason(), "too small");
}

TEST_F(SinglePortPackingTest, UtilisationOfAPairWithoutBlockKind) {
  pack();
  // Starting at -1 proves that the call writes both out parameters.
  int blocks = -1;
  int regs = -1;
  EXPECT_DOUBLE_EQ(m_a->get_min_memory_utilization(4096, 36, blocks, regs), 3072.0 / 4096.0);
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(regs, 3072);
  // With a null kind the block size is still stored, and the overload without arguments uses it to
  // reach the same 0.75.
  m_a->set_block_info(nullptr, 4096, 36);
  EXPECT_DOUBLE_EQ(m_a->get_min_memory_utilization(), 3072.0 / 4096.0);
}

TEST_F(SinglePortPackingTest, UtilisationOfAPairWithBlockKind) {
  OPT_RAM_DROBE drobe(nullptr);
  pack();
  m_a->set_block_info(&drobe, 4608, 36);
  m_b->set_block_info(&drobe, 4608, 36);
  int blocks = -1;
  int regs = -1;
  const double u = m_a->get_min_memory_utilization(4608, 36, blocks, regs);
  // With a block kind, the pair's utilisation is the sum of what the kind reports for each half,
  // although the pair occupies one block.
  EXPECT_DOUBLE_EQ(u, drobe.get_min_memory_utilization(m_a.get()) +
                          drobe.get_min_memory_utilization(m_b.get()));
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(regs, 3072);
  EXPECT_DOUBLE_EQ(m_a->get_min_memory_utilization(), u);
}

TEST_F(SinglePortPackingTest, SanityChecks) {
  pack();
  auto c = single();
  // m_a already has a partner, so it may not be packed again. The next check fails for another
  // reason: m_b is the represented half and cannot represent anyone else.
  expect_infer_internal_error([&] { m_a->pack_with_and_make_representative(c.get()); },
                              "!m_do_sanity_checks || !is_packed_with_other_sp()");
  expect_infer_internal_error([&] { c->pack_with(m_b.get()); },
                              "!m_do_sanity_checks || other_candidate->is_representative()");
  // A pair that does not fit one block.
  expect_infer_internal_error(
      [&] { m_a->get_n_blocks_used(2048, 36); },
      "!is_packed_with_other_sp() || OPT_RAM_CANDIDATE::get_n_blocks_used(number_of_bits_in_medium_"
      "ram, max_port_width_in_medium_ram) == 1");
  // With a block kind, a representative too wide for one block.
  OPT_RAM_DROBE drobe(nullptr);
  // Its 72 * 16 = 1152 bits would fit into 4608, but 72 data bits exceed the port width of 36. The
  // width alone makes it need more than one block.
  auto wide = single({.read_width = 72, .write_width = 72, .read_depth = 16, .write_depth = 16});
  auto narrow = single({.read_width = 1, .write_width = 1, .read_depth = 16, .write_depth = 16});
  wide->pack_with_and_make_representative(narrow.get());
  wide->set_block_info(&drobe, 4608, 36);
  int blocks = 0;
  int regs = 0;
  expect_infer_internal_error([&] { wide->get_min_memory_utilization(4608, 36, blocks, regs); },
                              "!m_do_sanity_checks || n_blocks_removed == 1");

  // The setting is read when a candidate is created.
  cfg_set_value("opt_ram_single_port_sanity_checks", "off");
  auto lax = single();
  // Here c represents nobody, which would be an error with the checks on. The second pack_with
  // then replaces the partner of a candidate that is already packed.
  lax->pack_with(c.get());
  EXPECT_TRUE(lax->is_represented());
  lax->pack_with(m_a.get());
  EXPECT_EQ(lax->get_partner(), m_a.get());
}

}  // namespace
