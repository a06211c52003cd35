// The candidate queue: the pair order, which LUTs a flop offers in which direction, the per-LUT
// records that keep a LUT from being offered again, and the refresh that queues one flop's pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "gen_pipeline_netlist.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_retime.h"
#include "retime_fixture.h"

namespace {

using PAIR = PHOPT_RETIME::RTM_PAIR;

class RtmQueue : public RETIME_FIXTURE {
 protected:
  // clk; d1 -> a, d2 -> c (at 1,1); l = AND(a, c) at (30, 1) -> q -> o; n = NOT(d3) -> m = NOT(n)
  // -> r -> o2; d4 -> e -> k = NOT(e) -> s -> o4, all at (1, 1), far from critical; l also loads u
  // twice (DATA and enable) when `twice`.
  void build(bool twice = false) {
    CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
    a = b.ff("a", b.out(b.input("d1")), clk);
    c = b.ff("c", b.out(b.input("d2")), clk);
    l = b.lut("l", {b.out(a), b.out(c)}, 0x8);
    q = b.ff("q", b.out(l), clk);
    b.output("o", b.out(q));
    CDB_ATOM_NODE* n = b.lut("n", {b.out(b.input("d3"))}, 0x1);
    m = b.lut("m", {b.out(n)}, 0x1);
    b.output("o2", b.out(b.ff("r", b.out(m), clk)));
    e = b.ff("e", b.out(b.input("d4")), clk);
    k = b.lut("k", {b.out(e)}, 0x1);
    CDB_ATOM_NODE* s = b.ff("s", b.out(k), clk);
    b.output("o4", b.out(s));
    for (CDB_ATOM_NODE* x : {e, k, s}) b.place(x, 1.0f, 1.0f);
    if (twice) b.output("o3", b.out(b.ff("u", b.out(l), clk, b.out(l))));
    b.place(a, 1.0f, 1.0f);
    b.place(c, 1.0f, 1.0f);
    b.place(l, 30.0f, 1.0f);
    b.place(q, 30.0f, 1.0f);
  }
  void prepare() {
    start(25, PHOPT_STRATEGY_POST_QUENCH);
    pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    pass->Init();
    pass->m_wns_map = tdb_api()->get_wns_map();
    pass->get_flop_mgr()->CollectFlops(100, INT_MAX, 0);
    for (CDB_ATOM_NODE* x : netlist()->nodes())
      if (PHOPT_RTM_FLOP* f = pass->get_flop_mgr()->GetFlop(x)) f->ComputeCostInt(pass->m_wns_map, true, true, false);
  }
  std::vector<PAIR> offer(CDB_ATOM_NODE* lut, bool forward) {
    std::unordered_set<CDB_ATOM_OTERM*> seen{b.out(lut)};
    std::vector<PAIR> queue;
    pass->ProcessNode(b.out(lut), forward, seen, queue);
    return queue;
  }
  void record(CDB_ATOM_NODE* lut, int slack, int gain, bool forward) {
    PAIR p;
    p.lut = b.out(lut);
    p.slack = slack;
    p.gain = gain;
    p.forward = forward;
    pass->SetRetimeLUTInfo(p);
  }
  void TearDown() override {
    if (pass) pass->UnInit();
    pass.reset();
    RETIME_FIXTURE::TearDown();
  }
  PHOPT_RTM_FLOP* rec(CDB_ATOM_NODE* x) { return pass->get_flop_mgr()->GetFlop(x); }

  std::unique_ptr<PHOPT_RETIME> pass;
  CDB_ATOM_NODE *a = nullptr, *c = nullptr, *l = nullptr, *q = nullptr, *m = nullptr, *e = nullptr, *k = nullptr;
};

// Unflagged first, smaller slack, larger gain, forward before backward, smaller anchor id: a strict
// order, so any shuffle sorts into the same queue.
TEST_F(RtmQueue, PairOrderIsStrict) {
  build();
  CDB_ATOM_OTERM* lo = b.out(a);  // a has the smaller id
  CDB_ATOM_OTERM* hi = b.out(l);
  ASSERT_LT(a->get_id(), l->get_id());
  const std::vector<PAIR> expected = {
      {hi, nullptr, -50, 10, true, false},  {lo, nullptr, -40, 30, true, false}, {lo, nullptr, -40, 20, true, false},
      {hi, nullptr, -40, 20, true, false},  {lo, nullptr, -40, 20, false, false}, {hi, nullptr, -40, 20, false, false},
      {lo, nullptr, 10, 90, true, false},   {lo, nullptr, -90, 5, true, true},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FALSE(expected[i] < expected[i]) << i;
    for (size_t j = i + 1; j < expected.size(); ++j) {
      EXPECT_TRUE(expected[i] < expected[j]) << i << " " << j;
      EXPECT_FALSE(expected[j] < expected[i]) << i << " " << j;
    }
  }
  std::vector<PAIR> shuffled(expected.rbegin(), expected.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
  std::sort(shuffled.begin(), shuffled.end());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shuffled[i].lut, expected[i].lut) << i;
    EXPECT_EQ(shuffled[i].slack, expected[i].slack) << i;
    EXPECT_EQ(shuffled[i].forward, expected[i].forward) << i;
  }
}

// The flops feeding l have the tighter output side: one forward pair, its flop the smaller record,
// its slack and gain from the two sides' margins. Backward, q (whose input side is the tight one)
// gives the pair; a LUT fed by a LUT gives none.
TEST_F(RtmQueue, ForwardPairOfALutFedByFlops) {
  build();
  prepare();
  const std::vector<PAIR> fwd = offer(l, true);
  ASSERT_EQ(fwd.size(), 1u);
  PHOPT_RTM_FLOP *ra = rec(a), *rc = rec(c);
  const PHOPT_RTM_FLOP* rep = *rc < *ra ? rc : ra;
  EXPECT_EQ(fwd[0].flop, rep);
  EXPECT_EQ(fwd[0].lut, b.out(l));
  const int in = std::min(ra->get_in_margin(), rc->get_in_margin());
  EXPECT_LT(rep->get_out_margin(), in);
  EXPECT_EQ(fwd[0].slack, rep->get_out_margin());
  EXPECT_EQ(fwd[0].gain, in - rep->get_out_margin());
  EXPECT_TRUE(fwd[0].forward);
  EXPECT_FALSE(fwd[0].flagged);
  const std::vector<PAIR> bwd = offer(l, false);
  ASSERT_EQ(bwd.size(), 1u);
  EXPECT_EQ(bwd[0].flop, rec(q));
  EXPECT_FALSE(bwd[0].forward);
  EXPECT_EQ(bwd[0].slack, rec(q)->get_in_margin());
  EXPECT_TRUE(offer(m, true).empty());
  // An invalid record never takes part.
  ra->m_is_valid = false;
  EXPECT_TRUE(offer(l, true).empty());
}

// A LUT tried before is offered again only when it became more critical, or equally critical with
// a larger gain; never after a failed try, nor after it was retimed the other way.
TEST_F(RtmQueue, RecordsOfEarlierTries) {
  build();
  prepare();
  const std::vector<PAIR> first = offer(l, true);
  ASSERT_EQ(first.size(), 1u);
  const int s = first[0].slack, g = first[0].gain;
  struct ROW {
    int slack, gain;
    bool offered;
  };
  const ROW rows[] = {{s, g, false}, {s, g - 10, true}, {s, g + 10, false}, {s - 50, g, false}, {s + 50, g, true}};
  for (const ROW& r : rows) {
    record(l, r.slack, r.gain, true);
    EXPECT_EQ(offer(l, true).size(), r.offered ? 1u : 0u) << r.slack << " " << r.gain;
  }
  record(l, s + 50, g, true);
  pass->SetFailedMove(l, true);
  EXPECT_TRUE(offer(l, true).empty());
  // A kept move forgets the record; retimed backward, the LUT is not offered forward.
  pass->SetRetimedLUT(l, true);
  EXPECT_EQ(offer(l, true).size(), 1u);
  pass->SetRetimedLUT(l, false);
  EXPECT_TRUE(offer(l, true).empty());
}

TEST_F(RtmQueue, CriticalRangeAndBackwardPairs) {
  build(true);
  prepare();
  const std::vector<PAIR> fwd = offer(k, true);
  ASSERT_EQ(fwd.size(), 1u);
  ASSERT_GT(fwd[0].slack, 1);
  pass->set_crit_range(fwd[0].slack - 1);
  EXPECT_TRUE(offer(k, true).empty());
  pass->set_crit_range(fwd[0].slack);
  EXPECT_EQ(offer(k, true).size(), 1u);
  pass->set_crit_range(0);
  // l loads u on two pins: no backward pair however tight u's input side is.
  EXPECT_TRUE(offer(l, false).empty());
}

// A refresh queues the pairs of the first listed flop that has any, sorted, and says how many.
TEST_F(RtmQueue, RefreshQueuesOneFlopsPairsInOrder) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  cfg_set_value("tdc_clock_period", "1000");
  GEN_PIPELINE_PARAMS p;
  p.lanes = 6;
  gen_pipeline_netlist(b, p);
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass->Init();
  pass->m_wns_map = tdb_api()->get_wns_map();
  pass->get_flop_mgr()->CollectFlops(100, INT_MAX, 0);
  std::vector<PAIR> queue;
  std::vector<PHOPT_RTM_FLOP*> flops;
  host_record::clear();
  pass->RefreshFlops(queue, flops, true, true);
  ASSERT_FALSE(queue.empty());
  EXPECT_GE(pass->get_next_flop(), 0);
  for (size_t i = 1; i < queue.size(); ++i) EXPECT_FALSE(queue[i] < queue[i - 1]) << i;
  std::vector<std::string> texts;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime")) texts.push_back(line.text);
  const std::string found = "Found " + std::to_string(queue.size()) + " flops for retiming.";
  auto at = std::find(texts.begin(), texts.end(), found);
  ASSERT_NE(at, texts.end());
  ASSERT_GE(texts.end() - at, static_cast<long>(queue.size()) + 3);
  EXPECT_EQ(*(at + 1), "Retime Flop List {");
  EXPECT_EQ(*(at + 2), "  LUT: " + std::to_string(queue[0].lut->get_my_node()->get_id()) +
                           ", Flop: " + std::to_string(queue[0].flop->get_node()->get_id()) +
                           ", Cost: " + queue[0].flop->CostStr());
  EXPECT_EQ(*(at + 2 + queue.size()), "}");
  // The dump writes one line per pair.
  const std::string file = ::testing::TempDir() + "rtm_queue.txt";
  EXPECT_EQ(pass->DumpQueue(file.c_str(), queue), 0);
  EXPECT_EQ(pass->DumpQueue((::testing::TempDir() + "no/such/dir/q.txt").c_str(), queue), EOF);
}

}  // namespace
