// The unit-command interpreter: tokenising and the command table, the token readers through the
// commands, the marker state, location files, scripts and the exported entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../design/design_fixture.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_tdb_api.h"
#include "phopt_unit.h"
#include "tdb_netlist.h"
#include "test_support.h"

namespace {

// clk, d -> a (FF) -> l (LUT) -> q (FF); c is a copy of a feeding r (FF). All placed.
class Unit : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    clk = b.input("clk");
    d = b.input("d");
    a = b.ff("a", b.out(d), b.out(clk));
    c = b.ff("c", b.out(d), b.out(clk));
    l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
    r = b.ff("r", b.out(c), b.out(clk));
    float x = 1;
    for (CDB_ATOM_NODE* atom : {clk, d, a, c, l, q, r}) b.place(atom, x++, 2.0f);
    init(PHOPT_STRATEGY_POST_QUENCH);
  }
  void TearDown() override {
    phopt_unit_run_cmd("placer_postlude");
    DESIGN_FIXTURE::TearDown();
  }
  // Module-channel lines from now on, without their line feeds.
  void mark() { m_first = host_record::debug_lines("PHOPT").size(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const auto all = host_record::debug_lines("PHOPT");
    for (size_t i = m_first; i < all.size(); ++i) {
      std::string t = all[i].text;
      if (!t.empty() && t.back() == '\n') t.pop_back();
      out.push_back(t);
    }
    return out;
  }
  // Names a timing node so the node readers find it.
  void name_node(TDB_NODE* node, const std::string& name) { m_tdb.set_node_name(node->get_id(), name); }
  TDB_NODE* data_node(CDB_ATOM_NODE* ff) {
    return PHOPT_DESIGN::Get()->get_tdb_api()->get_tdb_node_from_iterm(ff->get_input_term_by_type(DB_FF_DATA));
  }

  CDB_ATOM_NODE *clk, *d, *a, *c, *l, *q, *r;
  size_t m_first = 0;
};

TEST_F(Unit, CommandTableAndMessages) {
  struct CASE {
    std::string line;
    std::vector<std::string> out;
  } cases[] = {
      {"", {"CMD: "}},
      {"bogus 1 2", {"CMD: bogus 1 2", "Unrecognized command: bogus"}},
      {"Marker get", {"CMD: Marker get", "Unrecognized command: Marker"}},
      {"roll_one nope", {"CMD: roll_one nope", "Atom not found in roll_one"}},
      {"dup_one nope only_dup", {"CMD: dup_one nope only_dup", "Atom not found in dup_one"}},
      {"tim_dup", {"CMD: tim_dup", "Atom not found in dup_one"}},
      {"dup_undup nope", {"CMD: dup_undup nope", "Atom not found in dup_undup"}},
      {"reg_chain nope", {"CMD: reg_chain nope", "Atom not found in reg_chain"}},
      {"reg_chain q 2", {"CMD: reg_chain q 2", "Oterm not found in reg_chain"}},
      {"create_lab_database", {"CMD: create_lab_database", "Bad size in create_lab_database"}},
      {"create_lab_database 0", {"CMD: create_lab_database 0", "Bad size in create_lab_database"}},
      {"add_atom_to_lab nope 1", {"CMD: add_atom_to_lab nope 1", "Atom not found in add_atom_to_lab"}},
      {"add_atom_to_lab a -1", {"CMD: add_atom_to_lab a -1", "Bad lab_id in add_atom_to_lab"}},
      {"add_atom_to_lab_loc a 3", {"CMD: add_atom_to_lab_loc a 3", "Bad x,y in add_atom_to_lab_loc"}},
      {"run_khd_test", {"CMD: run_khd_test"}},
      {"check_legal_lab", {"CMD: check_legal_lab", "Bad lab_id in check_legal_lab"}},
      {"set_loc 1", {"CMD: set_loc 1", "Bad x,y in set_loc"}},
      {"set_loc 1 2 nope", {"CMD: set_loc 1 2 nope", "Atom not found in set_loc"}},
      {"undup a", {"CMD: undup a", "Atom not found in undup"}},
      {"tim_disconnect nonode", {"CMD: tim_disconnect nonode", "Iterm not found in disconnect"}},
      {"anno_ff", {"CMD: anno_ff", "Bad delay in anno_ff"}},
      {"anno_ff 5 nonode", {"CMD: anno_ff 5 nonode", "Node not found in anno_ff"}},
      {"load_fdi", {"CMD: load_fdi", "Bad filename in load_fdi"}},
      {"load_locs", {"CMD: load_locs", "Bad filename in load_locs"}},
      {"load_locs missing.txt", {"CMD: load_locs missing.txt", "Cannot open file in load_locs"}},
      {"set_lutmask", {"CMD: set_lutmask", "Bad mask in set_lutmask"}},
      {"set_lutmask 0x6 nope", {"CMD: set_lutmask 0x6 nope", "Atom not found in set_lutmask"}},
      {"set_lutmask 0x6 l", {"CMD: set_lutmask 0x6 l", "NEW LUTMASK: 0000000000000006"}},
      {"marker goto", {"CMD: marker goto", "No marker held in marker goto"}},
      // Numbers are whole words in range.
      {"set_loc 1e30 2 a", {"CMD: set_loc 1e30 2 a", "Bad x,y in set_loc"}},
      {"set_loc 3x 2 a", {"CMD: set_loc 3x 2 a", "Bad x,y in set_loc"}},
      {"set_loc nan 2 a", {"CMD: set_loc nan 2 a", "Bad x,y in set_loc"}},
      {"anno_ff 5x nonode", {"CMD: anno_ff 5x nonode", "Bad delay in anno_ff"}},
      {"anno_ff 99999999999 nonode", {"CMD: anno_ff 99999999999 nonode", "Bad delay in anno_ff"}},
      {"set_lutmask -1 l", {"CMD: set_lutmask -1 l", "Bad mask in set_lutmask"}},
      {"reg_chain a 2000000000", {"CMD: reg_chain a 2000000000", "Bad count in reg_chain (at most 100000)"}},
      {"reg_chain a two", {"CMD: reg_chain a two", "Bad count in reg_chain (at most 100000)"}},
      {"dup_undup a 1e9", {"CMD: dup_undup a 1e9", "Bad count in dup_undup (at most 100000)"}},
      {"create_lab_database 2000000", {"CMD: create_lab_database 2000000", "Bad size in create_lab_database"}},
  };
  PHOPT_UNIT unit(nullptr, nullptr);
  for (const CASE& k : cases) {
    mark();
    unit.run_cmd(k.line);
    EXPECT_EQ(lines(), k.out) << k.line;
  }
  EXPECT_EQ(l->get_lutmask_value() & 0xF, 0x6u);
}

// "run_retime" runs a retiming pass of the design's phase over all domains, framed by the atom
// counts and the endpoint depth histograms.
TEST_F(Unit, RunRetimeRunsThePass) {
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  cfg_set_value("phopt_run_late_retime", "on");
  PHOPT_UNIT unit(nullptr, nullptr);
  mark();
  host_record::clear();
  m_first = 0;
  unit.run_cmd("run_retime");
  std::vector<std::string> frame;
  for (const std::string& t : lines())
    if (t.rfind("COMBS:", 0) == 0 || t.rfind("Starting", 0) == 0 || t.rfind("Done", 0) == 0 ||
        t == "Endpoint Depth Histogram")
      frame.push_back(t);
  EXPECT_EQ(frame, (std::vector<std::string>{"COMBS: 1      FFS: 4    ", "Endpoint Depth Histogram",
                                             "Starting phopt_retime", "Done running phopt_retime",
                                             "COMBS: 1      FFS: 4    ", "Endpoint Depth Histogram"}));
  std::vector<std::string> retime;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime")) retime.push_back(line.text);
  EXPECT_NE(std::find(retime.begin(), retime.end(), "PHOPT Retiming Statistics:"), retime.end());
}

TEST_F(Unit, LocationsDumpAndLoad) {
  test_support::SCOPED_TEMP_DIR dir;
  PHOPT_UNIT unit(nullptr, nullptr);
  unit.run_cmd("set_loc 7.5 3.25 q");
  EXPECT_FLOAT_EQ(q->get_eplace_x(), 7.5f);
  EXPECT_FLOAT_EQ(q->get_eplace_y(), 3.25f);
  d->set_eplace_location(-1, -1);
  mark();
  unit.run_cmd("dump_locs");
  std::vector<std::string> out = lines();
  ASSERT_EQ(out.size(), 7u);  // the command line and six placed atoms
  EXPECT_EQ(out[1], "DUMPLOC: 1.00 2.00 clk");
  EXPECT_EQ(out[5], "DUMPLOC: 7.50 3.25 q");
  // The second record has only two fields: reading stops there.
  test_support::write_file("locs.txt", "4 5 r\nghost 1\n9 9 q\n");
  test_support::write_file("bad.txt", "1 1 nobody 2 2 r\n");
  mark();
  unit.run_cmd("load_locs locs.txt");
  EXPECT_EQ(lines(), (std::vector<std::string>{"CMD: load_locs locs.txt", "Set 1 locations"}));
  EXPECT_FLOAT_EQ(r->get_eplace_x(), 4.0f);
  EXPECT_FLOAT_EQ(q->get_eplace_x(), 7.5f);
  mark();
  unit.run_cmd("load_locs bad.txt");
  EXPECT_EQ(lines(), (std::vector<std::string>{"CMD: load_locs bad.txt", "Atom not found in set_locs: nobody",
                                               "Set 1 locations"}));
  EXPECT_FLOAT_EQ(r->get_eplace_x(), 2.0f);
}

TEST_F(Unit, MarkerUndoesUndupAndStaysHeld) {
  PHOPT_UNIT unit(nullptr, nullptr);
  CDB_ATOM_NETLIST* nl = netlist();
  const size_t atoms = nl->get_hier_atom_count();
  unit.run_cmd("marker get");
  EXPECT_TRUE(unit.has_marker());
  mark();
  unit.run_cmd("marker get");
  EXPECT_EQ(lines().back(), "Marker already held in marker get");
  // c merges into a: r is fed from a and c goes.
  unit.run_cmd("tim_undup c a");
  EXPECT_EQ(r->get_input_term_by_type(DB_FF_DATA)->get_source(), b.out(a));
  unit.run_cmd("marker goto");
  EXPECT_TRUE(unit.has_marker());
  EXPECT_EQ(nl->get_hier_atom_count(), atoms);
  CDB_ATOM_NODE* c_again = nl->find_atom_by_name("c");
  ASSERT_NE(c_again, nullptr);
  EXPECT_EQ(r->get_input_term_by_type(DB_FF_DATA)->get_source(), b.out(c_again));
  mark();
  unit.run_cmd("marker goto");
  EXPECT_EQ(lines(), (std::vector<std::string>{"CMD: marker goto"}));
  // The trial engine starts from an empty change tree: its commands wait for the marker's release.
  mark();
  unit.run_cmd("roll_one l");
  EXPECT_EQ(lines(), (std::vector<std::string>{"CMD: roll_one l", "Marker held in roll_one: free it first"}));
  unit.run_cmd("marker free");
  EXPECT_FALSE(unit.has_marker());
  EXPECT_FALSE(PHOPT_AMU::Get()->is_tracking_enabled());
}

TEST_F(Unit, NodeCommandsDisconnectAndAnnotate) {
  PHOPT_UNIT unit(nullptr, nullptr);
  TDB_NODE* qd = data_node(q);
  ASSERT_NE(qd, nullptr);
  name_node(qd, "q|d");
  // Fanin edges of q's data input whose source is a keeper get the delay; this one has none.
  unit.run_cmd("anno_ff 123 q|d");
  TDB_NODE* rd = data_node(r);
  name_node(rd, "r|d");
  CDB_ATOM_ITERM* rd_term = r->get_input_term_by_type(DB_FF_DATA);
  unit.run_cmd("tim_disconnect r|d");
  EXPECT_EQ(rd_term->get_source(), nullptr);
  // Connect r's data input to l's output again through the timing-node names.
  name_node(PHOPT_DESIGN::Get()->get_tdb_api()->get_tdb_node_from_oterm(b.out(l)), "l|out");
  mark();
  unit.run_cmd("tim_connect nonode r|d");
  unit.run_cmd("tim_connect l|out nonode");
  unit.run_cmd("annotate_ic_delays nope");
  EXPECT_EQ(lines(), (std::vector<std::string>{"CMD: tim_connect nonode r|d", "Src oterm not found in connect",
                                               "CMD: tim_connect l|out nonode", "Dst iterm not found in connect",
                                               "CMD: annotate_ic_delays nope",
                                               "Atom not found in annotate_ic_delays"}));
  unit.run_cmd("tim_connect l|out r|d");
  EXPECT_EQ(rd_term->get_source(), b.out(l));
  unit.run_cmd("annotate_ic_delays r");
}

TEST_F(Unit, ScriptLinesWithPositionsAndLongLines) {
  test_support::SCOPED_TEMP_DIR dir;
  std::string script = "unit.txt";
  // Line 3 is over the limit and is refused whole (never run as two commands); a line of exactly
  // the limit, also the last one without a line feed, still runs.
  const std::string longest = "set_loc 5 6 q" + std::string(1023 - 13, ' ');
  test_support::write_file(script, "set_loc 3 4 q\nfrobnicate\n" + std::string(3000, 'x') + "\nroll_one nope\n" +
                                       longest + "\nset_loc 7 8 r");
  PHOPT_UNIT unit(nullptr, &script);
  mark();
  EXPECT_TRUE(unit.Run());
  std::vector<std::string> cmds, other;
  for (const std::string& t : lines()) (t.rfind("CMD: ", 0) == 0 ? cmds : other).push_back(t);
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[3].size(), 5u + 1023u);
  EXPECT_FLOAT_EQ(q->get_eplace_x(), 5.0f);
  EXPECT_FLOAT_EQ(r->get_eplace_x(), 7.0f);
  EXPECT_EQ(unit.get_script_errors(),
            (std::vector<std::string>{"unit.txt:2: Unrecognized command: frobnicate",
                                      "unit.txt:3: Line longer than 1023 characters",
                                      "unit.txt:4: Atom not found in roll_one"}));
}

TEST_F(Unit, MissingScriptIsEmpty) {
  std::string none = "absent_script.txt";
  PHOPT_UNIT unit(nullptr, &none);
  mark();
  EXPECT_TRUE(unit.Run());
  EXPECT_TRUE(lines().empty());
}

// The exported entry: the first line creates a standalone interpreter with its own design model,
// "placer_postlude" deletes both; with no interpreter it does nothing.
TEST(UnitEntry, StandaloneLifecycle) {
  TDB_NETLIST tdb;
  tdc_get_accessories()->set_tdb_netlist(&tdb);
  CDB_TEST_BUILDER b(FITCC_ENV::get()->get_atom_netlist());
  CDB_ATOM_NODE* in = b.input("in");
  phopt_unit_run_cmd("placer_postlude");
  EXPECT_FALSE(PHOPT_UNIT::IsEnabled());
  phopt_unit_run_cmd("set_loc 5 6 in");
  EXPECT_TRUE(PHOPT_UNIT::IsEnabled());
  ASSERT_NE(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(PHOPT_DESIGN::Get()->get_strategy(), PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_NE(PHOPT_AMU::Get(), nullptr);
  EXPECT_FLOAT_EQ(in->get_eplace_x(), 5.0f);
  // A marker held at the end is released with the interpreter.
  phopt_unit_run_cmd("marker get");
  phopt_unit_run_cmd("placer_postlude");
  EXPECT_FALSE(PHOPT_UNIT::IsEnabled());
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(PHOPT_AMU::Get(), nullptr);
  // Next time the setting picks the design's strategy type.
  cfg_set_value("phopt_stgy", "phopt_pre_apl");
  phopt_unit_run_cmd("assign_gid");
  ASSERT_NE(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(PHOPT_DESIGN::Get()->get_strategy(), PHOPT_STRATEGY_PRE_APL_BLE);
  phopt_unit_run_cmd("placer_postlude");
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
}

}  // namespace
