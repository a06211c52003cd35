// The inspection helpers: the LAB dump files numbered per process, the atom view with source ids
// of tied and open inputs, the register-control listing, and the retimed-register name tests.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <algorithm>

#include "amm_connection_desc.h"
#include "cfg.h"
#include "cdb_atom_dump.h"
#include "cdb_atom_iterm.h"
#include "cdb_lutmask.h"
#include "cdb_atom_node.h"
#include "design_fixture.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_dump.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "test_support.h"

namespace {

// Numbered dumps never overwrite a file or write through a link; a name that cannot be created
// is said so.
TEST(NumberedDump, TakesTheNextFreeNameAndReportsFailures) {
  // The names below are relative, so the files land in this scratch directory.
  test_support::SCOPED_TEMP_DIR dir;
  MSG_D::set_channel_level("PHOPT", 2);
  test_support::write_file("target.txt", "keep");
  // The first candidate name is taken by a link. Opening it for writing would follow the link and
  // destroy the contents of target.txt.
  ASSERT_EQ(::symlink("target.txt", "probe_1.txt"), 0);
  int counter = 0;
  char name[128];
  FILE* f = phopt_open_numbered_dump("probe_%d.txt", &counter, name);
  ASSERT_NE(f, nullptr);
  // The counter went from 0 to 1, and as that name is taken a suffix is added to the same number.
  // The number itself does not move on to 2.
  EXPECT_STREQ(name, "probe_1_0.txt");
  std::fputs("new", f);
  phopt_close_numbered_dump(f, name);
  EXPECT_EQ(test_support::read_file("target.txt"), "keep");
  EXPECT_EQ(test_support::read_file("probe_1_0.txt"), "new");
  FILE* g = phopt_open_numbered_dump("probe_%d.txt", &counter, name);
  ASSERT_NE(g, nullptr);
  // The suffix of the previous file has no effect on the counter, so the next dump is simply
  // number 2.
  EXPECT_STREQ(name, "probe_2.txt");
  phopt_close_numbered_dump(g, name);
  host_record::clear();
  EXPECT_EQ(phopt_open_numbered_dump("no_such_dir/probe_%d.txt", &counter, name), nullptr);
  const auto lines = host_record::debug_lines("PHOPT");
  ASSERT_FALSE(lines.empty());
  // rfind() with position 0 can match only at the start, which makes this a prefix test. The rest
  // of the message is left open.
  EXPECT_EQ(lines.back().text.rfind("Could not create file ", 0), 0u) << lines.back().text;
}

// Fixture with the smallest useful netlist: input a feeds the LUT, and the LUT feeds a register
// clocked by clk. The design model is not built in SetUp(), because several helpers are tested
// both with and without it.
class Dumps : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("phopt_disable_retime_in_pr", "off");
    clk = b.input("clk");
    a = b.input("a");
    lut = b.lut("top|l", {b.out(a)}, 0x1);
    ff = b.ff("top|f", b.out(lut), b.out(clk));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
    return out;
  }
  // Three LABs: 0 modifiable at (1, 1) holding the LUT and its register, 1 unmodifiable at (4, 2)
  // holding a second LUT, 2 without location.
  void three_labs() {
    other = b.lut("o", {b.out(a)}, 0x2);
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(netlist());
    // The plain pointer must be taken before the manager is moved into the facade. The facade owns
    // it afterwards.
    labs = mgr.get();
    labs->add_lab(1, 1);
    labs->add_lab(4, 2);
    labs->add_lab(-1, 0);
    ASSERT_TRUE(labs->add_atom_to_lab(lut, 0, 0, 0));
    ASSERT_TRUE(labs->add_atom_to_lab(ff, 0, 0, 1));
    ASSERT_TRUE(labs->add_atom_to_lab(other, 1, 0, 0));
    labs->set_lab_modifiable(1, false);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
    // The model is built last, when the facade and the LAB contents are in place.
    init(PHOPT_STRATEGY_POST_QUENCH);
  }
  std::string id(const CDB_ATOM_NODE* atom) { return std::to_string(atom->get_id()); }

  CDB_ATOM_NODE *clk = nullptr, *a = nullptr, *lut = nullptr, *ff = nullptr, *other = nullptr;
  HOST_LAB_MANAGER* labs = nullptr;
};

// With slots asked for, a modifiable LAB lists its 60 slots, while an unmodifiable one gives only
// its header line. LAB 2 has no location and appears in neither file.
TEST_F(Dumps, LabDumpsAreNumberedAndListOnlyLabsWithALocation) {
  test_support::SCOPED_TEMP_DIR dir;
  three_labs();
  std::string slots = "SLOT 0  : Atom " + id(lut) + " (LUT)\n  Atom top|l\n    DATAA  src: " + id(a) + "\n" +
                      "SLOT 1  : Atom " + id(ff) + " (FF) \n  Atom top|f\n";
  // The expected lines are built from the register's own input list, so they follow its order and
  // ports.
  for (const CDB_ATOM_ITERM* i : ff->iterms())
    slots += "    " + i->get_wysiwyg_port_name() + "  src: " + std::to_string(i->get_source()->get_my_node()->get_id()) + "\n";
  // Slots 0 and 1 are filled, the rest up to 59 are empty. One-digit numbers are padded to keep
  // the colons aligned.
  for (int s = 2; s < 60; ++s) slots += "SLOT " + std::string(s < 10 ? std::to_string(s) + " " : std::to_string(s)) + " : EMPTY\n";
  const std::string lab_lines = "LAB: 0  LOC: 1 1  MODIFIABLE: 1\n";
  const std::string unmodifiable = "LAB: 1  LOC: 4 2  MODIFIABLE: 0\n";

  // Both forms draw on one counter, which lives as long as the process. The names expected below
  // start at 1, so no LAB dump may have been written earlier in the same run.
  phopt_dump_labs(true);
  phopt_dump_labs(false);
  EXPECT_EQ(test_support::read_file("dump_labs_1.txt"), lab_lines + slots + unmodifiable);
  EXPECT_EQ(test_support::read_file("dump_labs_2.txt"), lab_lines + unmodifiable);
  const std::vector<std::string> l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), "Wrote file dump_labs_1.txt"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "Wrote file dump_labs_2.txt"), l.end());
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists("dump_labs_3.txt"));
}

TEST_F(Dumps, LabViewsWithoutFacadeOrLocationSayWhy) {
  test_support::SCOPED_TEMP_DIR dir;
  // The model exists but no placer facade was installed, so there are no LABs to show.
  init(PHOPT_STRATEGY_POST_QUENCH);
  phopt_dump_labs(true);
  phopt_show_lab_by_id(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"No facade", "No facade"}));
  // Without a facade the dump stops before a file is created.
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists("dump_labs_1.txt"));
  // three_labs() builds the model again, this time with a facade, so the present one is removed
  // first.
  PHOPT_DESIGN::Delete();

  host_record::clear();
  three_labs();
  phopt_show_lab_by_id(2);  // no location: nothing
  phopt_show_lab_by_id(1);  // unmodifiable: no slots
  EXPECT_EQ(lines(), (std::vector<std::string>{"LAB: 1  LOC: 4 2  MODIFIABLE: 0"}));
}

// Covers the source ids printed for inputs that no atom drives: -2 for an input tied to vcc, -3
// for gnd and -1 for an open one. DATAA keeps a real source for comparison.
TEST_F(Dumps, AtomViewShowsTiedAndOpenInputsAndTimingNodes) {
  AMM_CONNECTION_DESC desc;
  desc.inode = lut;
  desc.iport = DB_DATAB;
  desc.vcc = true;
  FITCC_ENV::get()->get_algorithm_independent_amu()->connect(desc);
  desc.iport = DB_DATAC;
  // The descriptor is reused, so vcc must be cleared before gnd is set; otherwise the input would
  // ask for both.
  desc.vcc = false;
  desc.gnd = true;
  FITCC_ENV::get()->get_algorithm_independent_amu()->connect(desc);
  // An input term that is added but never connected is the open case.
  lut->add_iterm(DB_DATAD);
  b.place(lut, 3.0f, 5.0f);

  // Without the design model: no coordinates and no timing nodes (there is no timing yet).
  phopt_show_atom(lut);
  const std::string header = "Atom: " + id(lut) + "  (LUT)  top|l [-1, -1] {";
  // The LUT was placed at (3, 5), yet the header shows -1, -1, because coordinates are printed
  // only with the design model present.
  EXPECT_EQ(lines().front(), header);
  host_record::clear();

  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  // Mirrors the printed form, in which a terminal without a timing node shows as -1. It can be
  // used only after init(), when the api exists.
  auto node = [&](DB_INPUT_PORT_TYPE p) {
    const TDB_NODE* n = api->get_tdb_node_from_iterm(lut->get_input_term_by_type(p));
    return std::to_string(n ? static_cast<int>(n->get_id()) : -1);
  };
  const TDB_NODE* out = api->get_tdb_node_from_oterm(b.out(lut));
  ASSERT_NE(out, nullptr);
  phopt_show_atom_by_id(lut->get_id());
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Atom: " + id(lut) + "  (LUT)  top|l [3, 5] {",
                         "  Iterms {",
                         "    DATAA  src: " + id(a) + " tdb_node_id: " + node(DB_DATAA),
                         "    DATAB  src: -2 tdb_node_id: " + node(DB_DATAB),
                         "    DATAC  src: -3 tdb_node_id: " + node(DB_DATAC),
                         "    DATAD  src: -1 tdb_node_id: " + node(DB_DATAD),
                         "  }",
                         "  Oterms {",
                         "    COMBOUT  num_fanout: 1 tdb_node_id: " + std::to_string(out->get_id()),
                         "  }",
                         "}",
                     }));
  host_record::clear();
  phopt_show_atom_fanout_by_id(lut->get_id());
  phopt_show_atom_by_id(99999);
  const std::vector<std::string> l = lines();
  // The fanout view takes seven lines: header, Oterms, the output, its one load and three closing
  // braces. The unknown id adds the eighth.
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[1], "  Oterms {");
  EXPECT_EQ(l[2], "    COMBOUT  num_fanout: 1 {");
  EXPECT_EQ(l[3], "      " + id(ff) + " (D)");
  EXPECT_EQ(l[7], "Not Found");
}

// Only clocked registers are listed. The LUT and the unclocked register stand in the same LAB but
// give no line, and an unmodifiable LAB gives a single message instead of a listing.
TEST_F(Dumps, RegisterControlsOfALab) {
  CDB_ATOM_NODE* en = b.input("en");
  CDB_ATOM_NODE* clr = b.input("clr");
  CDB_ATOM_NODE* ctl = b.ff("g", b.out(lut), b.out(clk), b.out(en), b.out(clr));
  CDB_ATOM_NODE* unclocked = b.ff("u", b.out(lut), nullptr);
  HOST_LAB_MANAGER* mgr = install_facade(2);
  ASSERT_TRUE(mgr->add_atom_to_lab(lut, 0, 0, 0));
  ASSERT_TRUE(mgr->add_atom_to_lab(ff, 0, 0, 1));
  ASSERT_TRUE(mgr->add_atom_to_lab(ctl, 0, 0, 2));
  ASSERT_TRUE(mgr->add_atom_to_lab(unclocked, 0, 1, 1));
  mgr->set_lab_modifiable(1, false);
  PHOPT_DESIGN* design = init(PHOPT_STRATEGY_POST_QUENCH);
  // Drops whatever building the model printed, as the whole list is compared below.
  host_record::clear();
  design->show_tbff(0);
  design->show_tbff(1);
  char f_line[200], g_line[200];
  // A control that is not connected prints as -1; ff has neither clear nor enable.
  std::snprintf(f_line, sizeof f_line, "  FF: %-8d  CLR: %-8d CLK: %-8d  CLKEN: %-8d  Pulse: %d", ff->get_id(), -1,
                clk->get_id(), -1, PHOPT_DESIGN::get_pulse_width(ff));
  std::snprintf(g_line, sizeof g_line, "  FF: %-8d  CLR: %-8d CLK: %-8d  CLKEN: %-8d  Pulse: %d", ctl->get_id(),
                clr->get_id(), clk->get_id(), en->get_id(), PHOPT_DESIGN::get_pulse_width(ctl));
  EXPECT_EQ(lines(), (std::vector<std::string>{f_line, g_line, "Lab 1 not modifiable"}));
}

TEST_F(Dumps, RetimedRegisterNames) {
  struct CASE {
    // The name is the only thing that marks a retimed register.
    const char* name;
    bool is_ff;
    bool ff_retimed;
    bool atom_retimed;
  };
  // Letter case does not matter. "~rtm" counts for both tests, "~rtinv" only for the atom test,
  // and the shorter "~RTI" for neither. A LUT with a matching name is rejected by both, as they
  // accept registers only.
  const CASE cases[] = {
      {"x~rtm_0", true, true, true},      {"x~RTM", true, true, true},     {"x~RTINV", true, false, true},
      {"x~rtinv_1", true, false, true},   {"x~RTI", true, false, false},   {"x~rtm", false, false, false},
      {"plain", true, false, false},
  };
  for (const CASE& c : cases) {
    CDB_ATOM_NODE* atom = c.is_ff ? b.ff(c.name, b.out(a), b.out(clk))
                                  : b.lut(c.name, {b.out(a)}, 0x1);
    EXPECT_EQ(phopt_ff_was_retimed(atom), c.ff_retimed) << c.name;
    EXPECT_EQ(phopt_atom_was_retimed(atom), c.atom_retimed) << c.name;
  }
  EXPECT_FALSE(phopt_ff_was_retimed(nullptr));
  EXPECT_FALSE(phopt_atom_was_retimed(nullptr));
}

TEST_F(Dumps, InterconnectDelayDumpListsEdgesBetweenAtomTerminals) {
  test_support::SCOPED_TEMP_DIR dir;
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The edge of interest runs from the LUT output to the register's data input, so it is reached
  // through the fanin of that input.
  const TDB_NODE* load = PHOPT_DESIGN::Get()->get_tdb_api()->get_tdb_node_from_iterm(ff->get_input_term_by_type(DB_FF_DATA));
  ASSERT_NE(load, nullptr);
  TDB_EDGE* e = *load->begin_fanin_edges(TDB_EDGE_FANIN_TYPE_DATA);
  // The dump prints the values in another order: both maxima first, then both minima. Thus 11, 22,
  // 33, 44 appears as 11, 33, 22, 44, and four distinct numbers reveal any mix-up.
  const int delays[4] = {11, 22, 33, 44};  // host order: max rise, min rise, max fall, min fall
  m_tdb.set_4_delays(e->get_id(), delays);
  phopt_dump_ic_delays();
  phopt_dump_ic_delays();
  char expected[200];
  std::snprintf(expected, sizeof expected, "EDGE: %-5d delay: [%5d %5d %5d %5d] (%u/%u:%u -> %u/%u:%u)\n", e->get_id(), 11,
                33, 22, 44, lut->get_id(), unsigned(DB_COMB_OUT), 0u, ff->get_id(), unsigned(DB_FF_DATA), 0u);
  const std::string text = test_support::read_file("phopt_dump_ic_delay_1.txt");
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // A second dump goes to the next number with identical text, so dumping leaves the timing data
  // as it was.
  EXPECT_EQ(test_support::read_file("phopt_dump_ic_delay_2.txt"), text);
  // Every line joins an output terminal to an input terminal: as many lines as such edges.
  size_t edges = 0;
  // Ids may have gaps, hence the null check. Edges with an end that is not an atom terminal are
  // left out of the count, as they are out of the dump.
  for (uint32_t id = 0; id < m_tdb.get_edge_count(); ++id) {
    const TDB_EDGE* x = m_tdb.get_edge(id);
    if (x && x->get_src_node() && x->get_src_node()->get_oterm() && x->get_dst_node() && x->get_dst_node()->get_iterm()) ++edges;
  }
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), edges);
}

TEST_F(Dumps, TerminalNamesLutMaskAndAtomNetlistFile) {
  test_support::SCOPED_TEMP_DIR dir;
  phopt_show_oterm_name(b.out(lut));  // no design model: nothing
  PHOPT_DESIGN* design = init(PHOPT_STRATEGY_POST_QUENCH);
  CDB_ATOM_ITERM* d = ff->get_input_term_by_type(DB_FF_DATA);
  phopt_show_oterm_name(b.out(lut));
  phopt_show_iterm_name(d);
  // Null terminals are accepted and print nothing; the exact list below would show any extra line.
  phopt_show_oterm_name(nullptr);
  phopt_show_iterm_name(nullptr);
  phopt_show_lutmask(lut);
  design->DumpAtomNetlist("all.atom");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "oterm name: " + design->get_name(b.out(lut)),
                         "iterm name: " + design->get_name(d),
                         "LUTMASK: " + CDB_LUTMASK::get_string_value(lut->get_lutmask(), CDB_LUTMASK::max_num_inputs),
                         "Dumping atom netlist to file - all.atom",
                     }));
  // The reference file comes from calling the netlist dump directly, so the method has to write
  // exactly what that call writes.
  ASSERT_TRUE(cdb_dump_atom_netlist(std::string("expected.atom"), *netlist(), true));
  EXPECT_EQ(test_support::read_file("all.atom"), test_support::read_file("expected.atom"));
}

}  // namespace
