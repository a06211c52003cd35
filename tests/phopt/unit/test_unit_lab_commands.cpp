// Unit commands that build LABs, add atoms to them, insert register chains, load fixed delays and
// run the KHD test; script refusals with their positions; the exported entry's ALE set-up.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>

#include <string>
#include <tuple>
#include <vector>

#include "../design/design_fixture.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "host_record.h"
#include "lblk_lab.h"
#include "msg_format.h"
#include "msg_internal_error.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_anno.h"
#include "phopt_ctree.h"
#include "phopt_delay_hint.h"
#include "phopt_tdb_api.h"
#include "phopt_unit.h"
#include "tdb_netlist.h"
#include "test_support.h"

namespace {

// clk, d -> a (FF) -> l (LUT) -> q (FF), placed at x = 1..5, with three LABs at (1, 1), (2, 1), (3, 1).
class UnitLab : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    m_mgr = install_facade(3);
    clk = b.input("clk");
    d = b.input("d");
    a = b.ff("a", b.out(d), b.out(clk));
    l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
    float x = 1;
    for (CDB_ATOM_NODE* atom : {clk, d, a, l, q}) b.place(atom, x++, 2.0f);
    init(PHOPT_STRATEGY_POST_QUENCH);
  }
  void TearDown() override {
    phopt_unit_run_cmd("placer_postlude");
    DESIGN_FIXTURE::TearDown();
  }
  std::vector<std::string> run(PHOPT_UNIT& unit, const std::string& line) {
    const size_t first = host_record::debug_lines("PHOPT").size();
    unit.run_cmd(line);
    std::vector<std::string> out;
    const auto all = host_record::debug_lines("PHOPT");
    for (size_t i = first + 1; i < all.size(); ++i) {
      std::string t = all[i].text;
      if (!t.empty() && t.back() == '\n') t.pop_back();
      out.push_back(t);
    }
    return out;
  }
  // A timing line with its seconds field taken out.
  static std::string without_seconds(const std::string& line) {
    const size_t colon = line.find(": "), atoms = line.find("  Atoms:");
    if (colon == std::string::npos || atoms == std::string::npos) return line;
    return line.substr(0, colon + 1) + line.substr(atoms);
  }
  static size_t open_files() {
    size_t n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (readdir(dir)) ++n;
      closedir(dir);
    }
    return n;
  }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  CDB_ATOM_NODE *clk, *d, *a, *l, *q;
};

TEST_F(UnitLab, RegChainInsertsRegistersBehindTheDriverAndUndoesUnderAMarker) {
  PHOPT_UNIT unit(nullptr, nullptr);
  const size_t atoms = netlist()->get_hier_atom_count();
  unit.run_cmd("marker get");
  // The counter is per process: the first timed command of this one shows 1.
  const std::vector<std::string> first = run(unit, "reg_chain a 3");
  ASSERT_EQ(first.size(), 1u);
  int count = 0;
  ASSERT_EQ(std::sscanf(first[0].c_str(), "REG_CHAIN TIME %d:", &count), 1);
  EXPECT_EQ(without_seconds(first[0]), msg_format("REG_CHAIN TIME %d:  Atoms: %zu -> %zu", count, atoms, atoms + 3));
  // a -> dude -> dude -> dude -> l: every register at a's place, the last one feeds l.
  CDB_ATOM_OTERM* src = l->get_input_term_by_type(DB_DATAA)->get_source();
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(src, nullptr);
    CDB_ATOM_NODE* reg = src->get_my_node();
    ASSERT_TRUE(reg->is_ff());
    EXPECT_EQ(reg->get_instance_name().get_short_hpath().rfind("dude", 0), 0u);
    EXPECT_FLOAT_EQ(reg->get_eplace_x(), a->get_eplace_x());
    src = reg->get_input_term_by_type(DB_FF_DATA)->get_source();
  }
  EXPECT_EQ(src, b.out(a));
  const auto bins = host_record::profile_events();
  ASSERT_GE(bins.size(), 2u);
  EXPECT_EQ(bins[bins.size() - 2].name, "reg_chain");
  // The chain is undone with the marker.
  unit.run_cmd("marker goto");
  EXPECT_EQ(netlist()->get_hier_atom_count(), atoms);
  EXPECT_EQ(l->get_input_term_by_type(DB_DATAA)->get_source(), b.out(a));
  unit.run_cmd("marker free");
  // A driver without a location adds nothing; the timing line still comes.
  a->set_eplace_location(-1, -1);
  const std::vector<std::string> second = run(unit, "reg_chain a");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(without_seconds(second[0]), msg_format("REG_CHAIN TIME %d:  Atoms: %zu -> %zu", count + 1, atoms, atoms));
}

TEST_F(UnitLab, LabDatabaseAndAtomsAddedByIndexOrLocation) {
  PHOPT_UNIT unit(nullptr, nullptr);
  int ale = -2, frag = -2;
  EXPECT_TRUE(run(unit, "add_atom_to_lab l 1 2 3").empty());
  EXPECT_EQ(m_mgr->get_lab(l, &ale, &frag), 1);
  EXPECT_EQ(ale, 2);
  EXPECT_EQ(frag, 3);
  EXPECT_TRUE(run(unit, "add_atom_to_lab_loc a 3 1").empty());
  EXPECT_EQ(m_mgr->get_lab(a, &ale, &frag), 2);
  EXPECT_EQ(ale, -1);
  EXPECT_EQ(frag, -1);
  EXPECT_EQ(run(unit, "add_atom_to_lab_loc q 9 9"),
            std::vector<std::string>{"Lab not found at x,y in add_atom_to_lab_loc"});
  EXPECT_EQ(m_mgr->get_lab(q, nullptr, nullptr), -1);
  // A new database of five LABs replaces the old one.
  EXPECT_TRUE(run(unit, "create_lab_database 5").empty());
  EXPECT_EQ(m_mgr->num_labs(), 5);
  EXPECT_EQ(m_mgr->get_lab(l, nullptr, nullptr), -1);
  EXPECT_TRUE(run(unit, "add_atom_to_lab q 4").empty());
  EXPECT_EQ(m_mgr->get_lab(q, nullptr, nullptr), 4);
}

TEST_F(UnitLab, KhdTestRunsTheNamedGenerator) {
  PHOPT_UNIT unit(nullptr, nullptr);
  for (const char* line : {"run_khd_test dup all", "run_khd_test resyn", "run_khd_test roll", "run_khd_test other"}) {
    host_record::clear();
    run(unit, line);
    EXPECT_TRUE(host_record::internal_errors().empty()) << line;
  }
}

TEST_F(UnitLab, LoadFdiReadsWholeIntegersAndNamesTheLineOfABadOne) {
  test_support::SCOPED_TEMP_DIR dir;
  PHOPT_UNIT unit(nullptr, nullptr);
  // Records run across lines; the second file's third record has a number out of range.
  test_support::write_file("fdi.txt", "1 2 3 4 55\n5 6\n7 8 66\n");
  test_support::write_file("big.txt", "1 1 1 1 5\n\n2 2 2 2 99999999999\n3 3 3 3 7\n");
  test_support::write_file("short.txt", "9 9 9 9\n");
  test_support::write_file("word.txt", "4 4 4 4 x1\n");
  EXPECT_TRUE(run(unit, "load_fdi fdi.txt").empty());
  EXPECT_EQ(run(unit, "load_fdi big.txt"),
            std::vector<std::string>{"big.txt:3: not an integer in load_fdi: 99999999999"});
  EXPECT_EQ(run(unit, "load_fdi short.txt"), std::vector<std::string>{"short.txt:2: incomplete record in load_fdi"});
  EXPECT_EQ(run(unit, "load_fdi word.txt"), std::vector<std::string>{"word.txt:1: not an integer in load_fdi: x1"});
  EXPECT_TRUE(run(unit, "load_fdi absent.txt").empty());
  // What was read before the bad word stays in the fixed-delay table.
  PHOPT_ANNO* anno = PHOPT_DESIGN::Get()->get_tdb_api()->get_anno();
  ASSERT_NE(anno, nullptr);
  CDB_ATOM_ITERM* in = l->get_input_term_by_type(DB_DATAA);
  for (const auto& [x1, y1, x2, y2, want] :
       std::vector<std::tuple<int, int, int, int, int>>{{1, 2, 3, 4, 55}, {5, 6, 7, 8, 66}, {1, 1, 1, 1, 5}}) {
    PHOPT_DELAY_HINT hint;
    hint.x1 = x1, hint.y1 = y1, hint.x2 = x2, hint.y2 = y2, hint.iterm = in;
    int rise = 0;
    anno->get_fdi_delay(hint, &rise, nullptr);
    EXPECT_EQ(rise, want) << x1 << "," << y1;
  }
}

TEST_F(UnitLab, ScriptRefusalsCarryTheirPositionAndTheFileIsClosedOnAThrow) {
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("s.txt", "set_loc 3 4 q\nfrobnicate\nreg_chain nobody\nadd_atom_to_lab l 0\n");
  PHOPT_UNIT unit(nullptr, nullptr);
  EXPECT_EQ(unit.run_file("s.txt"), 2);
  EXPECT_EQ(unit.get_script_errors(), (std::vector<std::string>{"s.txt:2: Unrecognized command: frobnicate",
                                                                "s.txt:3: Atom not found in reg_chain"}));
  EXPECT_EQ(m_mgr->get_lab(l, nullptr, nullptr), 0);
  EXPECT_EQ(unit.run_file("absent.txt"), -1);
  // Outside a script a refusal has no position and is not kept.
  EXPECT_EQ(run(unit, "reg_chain nobody"), std::vector<std::string>{"Atom not found in reg_chain"});
  EXPECT_TRUE(unit.get_script_errors().empty());
  // Merging an atom without loads (q) would leave nothing to move.
  EXPECT_EQ(run(unit, "undup q a"), std::vector<std::string>{"Atom has no loads in undup"});
  // A command that stops in an internal error (a trial while a marker is held outside the
  // interpreter) leaves no open file behind.
  test_support::write_file("throw.txt", "roll_one l\nset_loc 9 9 q\n");
  const size_t files = open_files();
  PHOPT_CTREE_MARKER* held = PHOPT_AMU::Get()->ctree()->get_marker();
  EXPECT_THROW(unit.run_file("throw.txt"), MSG_INTERNAL_ERROR_EXCEPTION);
  PHOPT_AMU::Get()->ctree()->free_marker(held);
  EXPECT_EQ(open_files(), files);
  EXPECT_NE(q->get_eplace_x(), 9.0f);
  // The position is gone with the script.
  EXPECT_EQ(run(unit, "reg_chain nobody"), std::vector<std::string>{"Atom not found in reg_chain"});
}

TEST(UnitEntryScript, ExportedScriptRunInitialisesTheAleTablesOnce) {
  TDB_NETLIST tdb;
  tdc_get_accessories()->set_tdb_netlist(&tdb);
  test_support::SCOPED_TEMP_DIR dir;
  CDB_TEST_BUILDER b(FITCC_ENV::get()->get_atom_netlist());
  CDB_ATOM_NODE* in = b.input("in");
  test_support::write_file("u.txt", "set_loc 5 6 in\nset_loc 1\n");
  const int before = LBLK_ALE::initialize_count();
  EXPECT_EQ(phopt_unit_run_script("u.txt"), 1);
  EXPECT_STREQ(phopt_unit_script_error(0), "u.txt:2: Bad x,y in set_loc");
  EXPECT_EQ(phopt_unit_script_error(1), nullptr);
  EXPECT_FLOAT_EQ(in->get_eplace_x(), 5.0f);
  phopt_unit_run_cmd("assign_gid");
  EXPECT_EQ(LBLK_ALE::initialize_count(), before + 1);
  EXPECT_EQ(phopt_unit_run_script("none.txt"), -1);
  phopt_unit_run_cmd("placer_postlude");
  EXPECT_EQ(phopt_unit_script_error(0), nullptr);
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(PHOPT_AMU::Get(), nullptr);
  tdc_get_accessories()->set_tdb_netlist(nullptr);
}

}  // namespace
