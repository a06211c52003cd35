// A timing netlist kept across new placement states: re-annotating its interconnect delays leaves it
// as a new build over the same placement would make it, and the analysis taken over re-times to the
// results of a fresh one. A netlist edited since its build is not kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "gen_atom_netlist.h"
#include "place_design.h"
#include "put_processor_manager.h"
#include "tdb_atom_timing_source.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"
#include "tdc_setup_analysis.h"

namespace {

// The ids of a node's fanin (fanout) list in list order.
std::string edge_list(TDB_EDGE_ITER it) {
  std::string out;
  for (; !it.at_end(); ++it) out += " " + std::to_string(it.get_current_id());
  return out;
}

// Every node and edge record with its own id and netlist, its name, links, marks and delays, and
// each node's fanin and fanout lists in order, in id order.
std::vector<std::string> records(const TDB_NETLIST& nl) {
  std::vector<std::string> out;
  for (uint32_t id = 0; id < nl.get_node_count(); ++id) {
    const TDB_NODE* n = nl.get_node(id);
    if (!n) {
      out.push_back("node " + std::to_string(id) + " freed");
      continue;
    }
    out.push_back("node " + std::to_string(n->get_id()) + (n->get_netlist() == &nl ? "" : " elsewhere") + " " +
                  n->get_string_name() + " flags " + std::to_string(n->get_flags()) + " atom " +
                  std::to_string(n->get_atom_id()) + (n->get_iterm() ? " in" : "") + (n->get_oterm() ? " out" : "") +
                  " fanin" + edge_list(n->begin_fanin_edges()) + " fanout" + edge_list(n->begin_fanout_edges()));
  }
  for (uint32_t id = 0; id < nl.get_edge_count(); ++id) {
    const TDB_EDGE* e = nl.get_edge(id);
    if (!e) {
      out.push_back("edge " + std::to_string(id) + " freed");
      continue;
    }
    std::string line = "edge " + std::to_string(e->get_id()) + (e->get_netlist() == &nl ? " " : " elsewhere ") +
                       std::to_string(e->get_src_id()) + "->" +
                       std::to_string(e->get_dst_id()) + " kind " + std::to_string(e->get_kind()) + " port " +
                       std::to_string(e->deprecated_get_input_type()) + " marks " + std::to_string(e->get_flags()) + "/" +
                       std::to_string(e->get_second_word()) + " delays";
    for (int i = 0; i < 4; ++i) line += " " + std::to_string(e->get_delay(i));
    out.push_back(line);
  }
  return out;
}

std::vector<int> interconnect_delays(const TDB_NETLIST& nl) {
  std::vector<int> out;
  for (uint32_t id = 0; id < nl.get_edge_count(); ++id)
    if (const TDB_EDGE* e = nl.get_edge(id); e && e->is_interconnect()) out.push_back(e->get_max_delay());
  return out;
}

// Two analyses of netlists with the same records: clock, arrivals and required times node by node.
::testing::AssertionResult same_values(const TDC_SETUP_ANALYSIS& a, const TDC_SETUP_ANALYSIS& b, const TDB_NETLIST& nl) {
  for (uint32_t id = 0; id < nl.get_node_count(); ++id) {
    if (!nl.get_node(id)) continue;
    if (a.is_clock_network(id) != b.is_clock_network(id) || a.get_clock(id) != b.get_clock(id) ||
        a.get_clock_delay(id) != b.get_clock_delay(id))
      return ::testing::AssertionFailure() << "clock of node " << id;
    if (!(a.get_arrivals(id) == b.get_arrivals(id))) return ::testing::AssertionFailure() << "arrival of node " << id;
    if (!(a.get_required(id) == b.get_required(id))) return ::testing::AssertionFailure() << "required of node " << id;
  }
  return ::testing::AssertionSuccess();
}

uint32_t first_edge(const TDB_NETLIST& nl, bool interconnect) {
  for (uint32_t id = 0; id < nl.get_edge_count(); ++id)
    if (const TDB_EDGE* e = nl.get_edge(id); e && e->is_interconnect() == interconnect) return id;
  return TDB_INVALID_ID;
}

TEST(KeptTimingNetlist, ReannotatedAfterEachStateChangeEqualsAFreshBuild) {
  auto netlist = gen_atom_netlist(600, 5);
  TDB_NETLIST* kept = tdc_get_accessories()->create_tdb_netlist();
  std::vector<int> previous;
  for (PLACE_STAGE stage : {PLACE_STAGE::EARLY, PLACE_STAGE::LEGAL, PLACE_STAGE::ROUTED}) {
    SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage));
    PLACE_SUMMARY summary;
    std::string error;
    if (stage == PLACE_STAGE::EARLY)
      ASSERT_TRUE(place_netlist(netlist.get(), place_default_options(), stage, &summary, &error)) << error;
    else
      ASSERT_TRUE(place_netlist_continue(netlist.get(), place_default_options(), stage, &summary, &error)) << error;
    ASSERT_TRUE(summary.state_changed);
    if (stage != PLACE_STAGE::EARLY) {
      // Marks and delays an optimiser may have left: the re-annotation gives a new build's.
      const uint32_t ic = first_edge(*kept, true);
      ASSERT_NE(ic, TDB_INVALID_ID);
      const int slow[4] = {77777, 77777, 77777, 77777};
      kept->set_4_delays(ic, slow);
      kept->get_edge(ic)->set_flags(3);
      kept->get_edge(first_edge(*kept, false))->set_second_word(0x30000u);
      ASSERT_TRUE(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(kept));
    }
    std::unique_ptr<TDC_INCR> timer(TDC_INCR::create_tdc_incr(netlist.get(), kept, nullptr));
    TDB_NETLIST fresh;
    std::unique_ptr<TDC_INCR> rebuilt(TDC_INCR::create_tdc_incr(netlist.get(), &fresh, nullptr));
    EXPECT_EQ(records(*kept), records(fresh));
    EXPECT_TRUE(same_values(timer->get_analysis(), rebuilt->get_analysis(), fresh));
    EXPECT_EQ(timer->get_wns_map(), rebuilt->get_wns_map());
    EXPECT_TRUE(timer->check_slack());
    // The analysis left by the timer before re-timed what the new delays changed (routes leave the
    // estimates of legal locations as they were).
    if (stage != PLACE_STAGE::EARLY) {
      EXPECT_EQ(timer->get_full_update_count(), 0u);
    }
    if (stage == PLACE_STAGE::LEGAL) {
      EXPECT_NE(interconnect_delays(*kept), previous);
    }
    EXPECT_TRUE(kept->is_as_built());
    previous = interconnect_delays(*kept);
  }
}

// Edits after the build that a new placement cannot explain: the netlist is left as it is, so the
// host builds a new one.
TEST(KeptTimingNetlist, EditedNetlistIsNotReannotated) {
  struct CASE {
    const char* what;
    std::function<void(TDB_NETLIST&)> edit;
    bool kept;
  };
  const int d[4] = {4321, 4321, 4321, 4321};
  const std::vector<CASE> cases = {
      {"interconnect delay", [&](TDB_NETLIST& nl) { nl.set_4_delays(first_edge(nl, true), d); }, true},
      {"cell arc delay", [&](TDB_NETLIST& nl) { nl.set_4_delays(first_edge(nl, false), d); }, false},
      {"new edge", [](TDB_NETLIST& nl) { nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA); }, false},
      {"deleted edge", [](TDB_NETLIST& nl) { nl.delete_edge(first_edge(nl, true)); }, false},
      {"swapped source",
       [](TDB_NETLIST& nl) {
         const TDB_EDGE* e = nl.get_edge(first_edge(nl, true));
         nl.swap_src_node(e->get_id(), e->get_dst_id() == 0 ? 1 : 0);
       },
       false},
      {"node flag", [](TDB_NETLIST& nl) { nl.set_node_flag_bits(0, TDB_NODE_FLAG_EXCLUDED, true); }, false},
      {"node name", [](TDB_NETLIST& nl) { nl.set_node_name(0, "renamed"); }, false},
      {"terminal link",
       [](TDB_NETLIST& nl) {
         nl.get_node(nl.get_edge(first_edge(nl, true))->get_dst_id())->set_iterm(nullptr);
       },
       false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    auto netlist = gen_atom_netlist(120, 2);
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
      atom->set_eplace_location(static_cast<float>(atom->get_id() % 7), static_cast<float>(atom->get_id() % 5));
    TDB_NETLIST nl;
    { TDB_ATOM_TIMING_SOURCE build(netlist.get(), &nl); }
    ASSERT_TRUE(nl.is_as_built());
    c.edit(nl);
    const std::vector<std::string> before = records(nl);
    EXPECT_EQ(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(&nl), c.kept);
    if (c.kept) {
      TDB_NETLIST fresh;
      { TDB_ATOM_TIMING_SOURCE build(netlist.get(), &fresh); }
      EXPECT_EQ(records(nl), records(fresh));
    } else {
      EXPECT_EQ(records(nl), before);
    }
  }
  // A netlist nobody built from an atom netlist is never taken for one.
  TDB_NETLIST empty;
  EXPECT_FALSE(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(&empty));
  EXPECT_FALSE(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(nullptr));
}

}  // namespace

// Re-annotating a netlist large enough to be scanned on several threads: the same records and the
// same count of changed edges on one thread and on several, and those of a fresh build.
TEST(KeptTimingNetlist, ReannotationOnSeveralThreadsEqualsOneThread) {
  auto netlist = gen_atom_netlist(20000, 3);
  auto place = [&](int shift) {
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
      atom->set_eplace_location(static_cast<float>((atom->get_id() + shift) % 31),
                                static_cast<float>((atom->get_id() * 7 + shift) % 29));
  };
  place(0);
  TDB_NETLIST one, several;
  { TDB_ATOM_TIMING_SOURCE build(netlist.get(), &one); }
  { TDB_ATOM_TIMING_SOURCE build(netlist.get(), &several); }
  ASSERT_GT(one.get_edge_count(), 100000u);  // several chunks of edges
  place(5);
  size_t changed_one = 0, changed_several = 0;
  PUT_PROCESSOR_MANAGER::set_max_threads(1);
  EXPECT_TRUE(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(&one, nullptr, [&](size_t n) { changed_one = n; }));
  PUT_PROCESSOR_MANAGER::set_max_threads(6);
  EXPECT_TRUE(TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(&several, nullptr, [&](size_t n) { changed_several = n; }));
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  EXPECT_GT(changed_one, 0u);
  EXPECT_EQ(changed_one, changed_several);
  const std::vector<std::string> records_one = records(one);
  EXPECT_EQ(records_one, records(several));
  TDB_NETLIST fresh;
  { TDB_ATOM_TIMING_SOURCE build(netlist.get(), &fresh); }
  EXPECT_EQ(records_one, records(fresh));
}
