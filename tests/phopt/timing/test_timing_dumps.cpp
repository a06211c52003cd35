// The timing dumps: numbered files per kind with their delay orders, the atom timing view, and the
// facade's edge, path and slack listings on the debug channel.
#include <algorithm>
#include <cstdio>

#include "cdb_atom_dump.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "msg_debug.h"
#include "kcu_framework.h"
#include "phopt_dump.h"
#include "phopt_phase.h"
#include "phopt_racad_mgr.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"
#include "test_support.h"
#include "timing_test_util.h"

namespace {

// The design is a -> l -> q -> o with q clocked by clk. init() is left to each test, because some
// dumps are checked before any timing exists.
class TimingDumps : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("phopt_disable_retime_in_pr", "off");
    clk = b.input("clk");
    lut = b.lut("l", {b.out(b.input("a"))}, 0x1);
    q = b.ff("q", b.out(lut), b.out(clk));
    b.output("o", b.out(q));
    // These positions reappear in the expected texts, as [4, 3] for q and as (2,1) -> (4,3) for
    // the edge from the LUT to the register.
    b.place(lut, 2.0f, 1.0f);
    b.place(q, 4.0f, 3.0f);
  }
  // Returns everything recorded so far, so tests clear the record just before the call whose
  // output they compare.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
    return out;
  }
  TDB_NODE* input_node(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    return tdb_api()->get_tdb_node_from_iterm(atom->get_input_term_by_type(port));
  }
  // Builds the expected slack lines straight from the incremental engine. They come out in the
  // map's domain order, so show_path must list domains in that order too.
  std::vector<std::string> slack_lines(TDB_NODE* node) {
    PHOPT_WNS_MAP values;
    tdb_api()->get_tdc_incr()->get_node_domain_values(node, values, true);
    std::vector<std::string> out;
    for (const auto& [d, v] : values)
      out.push_back("Domain: " + std::to_string(d.m_launch) + "-" + std::to_string(d.m_capture) +
                    "  Slack: " + std::to_string(v.m_worst_slack));
    return out;
  }

  CDB_ATOM_NODE *clk = nullptr, *lut = nullptr, *q = nullptr;
};

TEST_F(TimingDumps, GraphAndClockSkewFilesKeepTheirDelayOrdersAndCounters) {
  test_support::SCOPED_TEMP_DIR dir;
  // A graph of its own: a (no fanin) -> b by a data edge, b -> c (a register clock node) by a clock edge.
  const uint32_t a = m_tdb.create_node(0, "a")->get_id();
  const uint32_t bn = m_tdb.create_node(0, "b")->get_id();
  const uint32_t c = m_tdb.create_node(TDB_NODE_FLAG_KEEPER, "c")->get_id();
  // The graph file prints both maxima before both minima, so 1 2 3 4 appears as 1 3 2 4 and 5 6 7
  // 8 as 5 7 6 8. The skew file keeps the stored order, 5 6 7 8.
  const int d0[4] = {1, 2, 3, 4}, d1[4] = {5, 6, 7, 8};  // max rise, min rise, max fall, min fall
  m_tdb.set_4_delays(m_tdb.create_edge(a, bn, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), d0);
  m_tdb.set_4_delays(m_tdb.create_edge(bn, c, TDB_EDGE_FANIN_TYPE_CLOCK)->get_id(), d1);

  // The skew dump sits between two graph dumps to show that each kind has its own counter: the
  // second graph file is number 2 and the skew file is still number 1.
  phopt_dump_tdb_graph();
  phopt_dump_clock_skews();
  phopt_dump_tdb_graph();
  const std::string graph =
      "EDGE 0    delay: 1 3 2 4   (0 -> 1)  ((dangling) -> b)\n"
      "EDGE 1    delay: 5 7 6 8   (1 -> 2)  (b -> c)\n";
  EXPECT_EQ(test_support::read_file("phopt_dump_tdb_graph_1.txt"), graph);
  EXPECT_EQ(test_support::read_file("phopt_dump_tdb_graph_2.txt"), graph);
  // Only the clock edge into the keeper node is listed, under the name of its source node; the
  // data edge 0 is left out.
  EXPECT_EQ(test_support::read_file("phopt_dump_clock_skews_1.txt"), "EDGE 1  Skews: 5 6 7 8  b\n");
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists("phopt_dump_clock_skews_2.txt"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"Wrote file phopt_dump_tdb_graph_1.txt",
                                               "Wrote file phopt_dump_clock_skews_1.txt",
                                               "Wrote file phopt_dump_tdb_graph_2.txt"}));
  EXPECT_EQ(phopt_get_tdb_node_by_id(static_cast<int>(c))->get_string_name(0), "c");
  // Ids run from 0 to 2 here, so -1 and 3 are the nearest values outside the range on either side.
  // Both give null instead of an error.
  EXPECT_EQ(phopt_get_tdb_node_by_id(-1), nullptr);
  EXPECT_EQ(phopt_get_tdb_node_by_id(3), nullptr);
}

TEST_F(TimingDumps, AtomViewListsCellEdgesWithMaxDelaysFirst) {
  // The header shows [-1, -1] although q was placed in SetUp; the same view shows [4, 3] once
  // init() has run.
  phopt_show_atom_timing(q);  // no timing built yet
  EXPECT_EQ(lines(), (std::vector<std::string>{"Atom: " + std::to_string(q->get_id()) + "  (FF)  q [-1, -1] {",
                                               "No TDB_CELL found."}));
  host_record::clear();
  // No atom of this small design has this id, and the lookup reports that with a single line.
  phopt_show_atom_timing_by_id(123456);
  EXPECT_EQ(lines(), std::vector<std::string>{"Not Found"});

  init(PHOPT_STRATEGY_POST_QUENCH);
  TDB_NODE* d = input_node(q, DB_FF_DATA);
  ASSERT_NE(d, nullptr);
  // The fanout of the D pin stays inside the register, so this is a cell edge, the kind the view
  // lists.
  TDB_EDGE* cell_edge = *d->begin_fanout_edges();
  // Four different values make the print order visible: 10 20 30 40 is listed as 10 30 20 40,
  // maxima first.
  const int delays[4] = {10, 20, 30, 40};
  m_tdb.set_4_delays(cell_edge->get_id(), delays);
  host_record::clear();
  phopt_show_atom_timing_by_id(q->get_id());
  char edge_line[200];
  std::snprintf(edge_line, sizeof edge_line, "      Edge %10d: dst_node: %10d : [%5d %5d %5d %5d]", cell_edge->get_id(),
                cell_edge->get_dst_id(), 10, 30, 20, 40);
  // Only the first two lines and the last are checked by position. The node and edge lines are
  // searched for, so the order of nodes within a group is left open.
  const std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0], "Atom: " + std::to_string(q->get_id()) + "  (FF)  q [4, 3] {");
  EXPECT_EQ(l[1], "  Input Nodes {");
  EXPECT_NE(std::find(l.begin(), l.end(), "    Node " + std::to_string(d->get_id()) + " (D) {"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), edge_line), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "  Burried Nodes {"), l.end());
  EXPECT_EQ(l.back(), "}");
  // No output node is listed.
  const TDB_NODE* qout = tdb_api()->get_tdb_node_from_oterm(b.out(q));
  ASSERT_NE(qout, nullptr);
  for (const std::string& line : l) EXPECT_NE(line, "    Node " + std::to_string(qout->get_id()) + " {");
}

TEST_F(TimingDumps, GraphShowsInfOnTheClockNetwork) {
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = tdb_api();
  const PHOPT_WNS_MAP map = api->get_tdc_incr()->get_wns_map();
  TDB_NODE* clk_in = input_node(q, DB_CLOCK);
  TDB_NODE* d_in = input_node(q, DB_FF_DATA);
  ASSERT_TRUE(clk_in && d_in);
  ASSERT_TRUE(api->is_node_in_clock_network(clk_in));
  const TDB_EDGE* clk_edge = api->get_input_ic_edge_clk_ok(clk_in);
  const TDB_EDGE* d_edge = api->get_input_ic_edge(d_in);
  ASSERT_TRUE(clk_edge && d_edge);
  host_record::clear();
  api->show_graph();
  // The margin comes in as ready-made text, so one helper serves both the number and INF. Each
  // caller must pad it to five characters, as the listing does.
  auto line = [](const TDB_EDGE* e, const char* margin) {
    char text[400];
    std::snprintf(text, sizeof text, "EDGE %-3d  delay: %-5d margin: %s  (%d -> %d)  (%s -> %s)", e->get_id(),
                  e->get_max_delay(), margin, e->get_src_id(), e->get_dst_id(), e->get_src_node()->get_string_name().c_str(),
                  e->get_dst_node()->get_string_name().c_str());
    return std::string(text);
  };
  char margin[32];
  std::snprintf(margin, sizeof margin, "%-5d", api->get_node_min_margin(d_in, map));
  const std::vector<std::string> l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), line(clk_edge, "INF  ")), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), line(d_edge, margin)), l.end());
  // One line per live edge and nothing else: a header or a skipped edge would break this count.
  EXPECT_EQ(l.size(), static_cast<size_t>(m_tdb.get_live_edge_count()));
}

TEST_F(TimingDumps, PathWalksBackThroughThePathNodes) {
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = tdb_api();
  TDB_NODE* d_in = input_node(q, DB_FF_DATA);
  TDB_NODE* lut_out = api->get_tdb_node_from_oterm(b.out(lut));
  ASSERT_TRUE(d_in && lut_out);
  // The map limits the walk. Going back from the D input it meets the output of the LUT, which is
  // in the map, and stops there because the input of the LUT is not.
  std::map<TDB_NODE*, int> path{{d_in, 1}, {lut_out, 2}};
  host_record::clear();
  api->show_path(d_in, path);
  std::vector<std::string> expected{"Path:", "Node: " + d_in->get_string_name(), "Slack:"};
  for (const std::string& s : slack_lines(d_in)) expected.push_back(s);
  expected.push_back("Node: " + lut_out->get_string_name());
  expected.push_back("Slack:");
  for (const std::string& s : slack_lines(lut_out)) expected.push_back(s);
  EXPECT_EQ(lines(), expected);
  // Without this check the comparison above would also pass if no slack had been found for the
  // node.
  EXPECT_FALSE(slack_lines(d_in).empty());

  host_record::clear();
  // A null start is accepted: the heading is printed and the walk ends at once.
  api->show_path(nullptr, path);
  EXPECT_EQ(lines(), std::vector<std::string>{"Path:"});
}

TEST_F(TimingDumps, EdgeDelayFileAndAtomNetlistDump) {
  test_support::SCOPED_TEMP_DIR dir;
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = tdb_api();
  const TDB_EDGE* d_edge = api->get_input_ic_edge(input_node(q, DB_FF_DATA));
  ASSERT_NE(d_edge, nullptr);
  api->show_ic_graph();
  // Must come out as number 1 although an edge delay file was just written, since the two kinds
  // are numbered separately.
  phopt_dump_tdb_graph();
  const std::string text = test_support::read_file("phopt_dump_edge_delays_1.txt");
  // The LUT at (2, 1) drives the register at (4, 3) across an interconnect edge.
  const std::string prefix = std::to_string(lut->get_id()) + " -> " + std::to_string(q->get_id()) + "  (2,1) -> (4,3)  ";
  const std::string suffix = " (" + std::to_string(d_edge->get_max_delay()) + ")\n";
  const size_t at = text.find(prefix);
  ASSERT_NE(at, std::string::npos) << text;
  // The suffix includes the newline, so the compared piece starts suffix.size() characters before
  // the end of the matched line. What lies between prefix and suffix is not compared.
  EXPECT_EQ(text.substr(text.find('\n', at) + 1 - suffix.size(), suffix.size()), suffix);
  EXPECT_TRUE(FIO_FILE_SYSTEM::exists("phopt_dump_tdb_graph_1.txt"));

  phopt_dump_atom_netlist("netlist.atom");
  // The reference is written from the same netlist by the database's own dump, so the debugger
  // entry must add nothing and leave nothing out.
  ASSERT_TRUE(cdb_dump_atom_netlist(std::string("expected.atom"), *netlist(), true));
  EXPECT_EQ(test_support::read_file("netlist.atom"), test_support::read_file("expected.atom"));
  EXPECT_EQ(phopt_get_atom_by_id(q->get_id()), q);
  EXPECT_EQ(phopt_get_atom_id(q), q->get_id());
}

// The debugger entries walk the host's chip-database chain; with a step missing they find nothing
// and the BLE placement check has nothing to refuse.
TEST_F(TimingDumps, ChipDatabaseThroughTheHostChain) {
  test_support::SCOPED_TEMP_DIR dir;
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_NE(phopt_get_chip_db(), nullptr);
  EXPECT_EQ(phopt_get_atom_netlist(), netlist());
  // Takes the register off the grid, which makes the placement check fail while the chain is
  // whole.
  q->set_eplace_location(-1, -1);
  EXPECT_FALSE(check_ble_placement());
  // Breaks one step of the chain. The lookups that worked above now give null, and the placement
  // check passes although q is still at (-1, -1).
  KCU_FRAMEWORK::set_facade_present(false);
  EXPECT_EQ(phopt_get_chip_db(), nullptr);
  EXPECT_EQ(phopt_get_atom_netlist(), nullptr);
  EXPECT_EQ(phopt_get_atom_by_id(q->get_id()), nullptr);
  EXPECT_TRUE(check_ble_placement());
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  phopt_dump_atom_netlist("n.atom");
  const auto lines = host_record::debug_lines("PHOPT");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Cannot get CHIP_DB");
  // The missing database is noticed before the output is opened, so not even an empty file is left
  // behind.
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists("n.atom"));
  KCU_FRAMEWORK::set_facade_present(true);
}

TEST_F(TimingDumps, GraphRefusesWhileAddedAtomsWait) {
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The notice leaves n in the list of new atoms. No update follows, so the listing meets a graph
  // that does not yet hold n and must refuse.
  tdb_api()->notify_add_atom(b.lut("n", {b.out(clk)}, 0x1));
  expect_internal_error([] { tdb_api()->show_graph(); }, "m_new_atoms.empty()");
}

TEST_F(TimingDumps, ClockSkewViewsGoThroughTheSkewManager) {
  init(PHOPT_STRATEGY_POST_APL_BLE);
  // Left as constructed, this stands for every domain and not for one particular pair of clocks.
  TDC_INCR_WNS_DOMAIN every;  // both ids all ones
  phopt_show_flop_clock_skew(q);
  phopt_show_netlist_clock_skew(&every);
  EXPECT_TRUE(lines().empty());  // no manager

  tdc_get_accessories()->create_rtm_utility();
  PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_POST_APL_BLE);
  host_record::clear();
  phopt_show_flop_clock_skew(lut);  // not a register: nothing (and no internal error)
  EXPECT_TRUE(lines().empty());
  phopt_show_flop_clock_skew(q);
  // Kept as the reference for the netlist views below: q is the only register, so listing all
  // registers must give exactly these lines.
  const std::vector<std::string> one = lines();
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.front().rfind("Clock ", 0), 0u);

  // Every atom: only the register has clock edges to show; the other atoms are passed over.
  host_record::clear();
  phopt_show_netlist_clock_skew(&every);
  EXPECT_EQ(lines(), one);
  // A particular domain: the registers in it.
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  // With one clock there is one domain, which is why taking the first entry of the map is enough.
  ASSERT_EQ(map.size(), 1u);
  TDC_INCR_WNS_DOMAIN domain = map.begin()->first;
  host_record::clear();
  phopt_show_netlist_clock_skew(&domain);
  EXPECT_EQ(lines(), one);
  // Shifting both ids by 7 gives a domain that no register here belongs to, so the filter must
  // leave nothing.
  TDC_INCR_WNS_DOMAIN other{domain.m_launch + 7, domain.m_capture + 7};
  host_record::clear();
  phopt_show_netlist_clock_skew(&other);
  EXPECT_TRUE(lines().empty());
  // The manager was set up through a static call and is not owned by the fixture, so the test
  // removes it itself.
  PHOPT_RACAD_MGR::Delete();
}

}  // namespace
