// The LAB legality check: early answers, verdict lines, the chip-level check, and the JSON dumps
// numbered per process.
#include <sys/stat.h>

#include <sstream>

#include "cfg.h"
#include "design_fixture.h"
#include "host_record.h"
#include "json_writer.h"
#include "lblk_lab.h"
#include "lblk_opts.h"
#include "lblk_tx_on_atoms.h"
#include "msg_debug.h"
#include "test_support.h"

namespace {

// The fixture leaves both atoms outside the LABs and makes no design model. Each test first
// arranges the LABs and the LAB manager, then calls init, so the model starts from that
// arrangement.
class CheckLegal : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("phopt_disable_retime_in_pr", "off");  // no construction line on the channel
    clk = b.input("clk");
    lut = b.lut("l", {b.out(b.input("a"))}, 0x1);
    ff = b.ff("f", b.out(lut), b.out(clk));
    labs = install_facade(2);
  }
  // LUT at slot 0 and its register at slot 1: legal.
  void fill_legal() {
    // A failed ASSERT leaves just this helper, not the test that called it, so the test would run
    // on with a half-filled LAB.
    ASSERT_TRUE(labs->add_atom_to_lab(lut, 0, 0, 0));
    ASSERT_TRUE(labs->add_atom_to_lab(ff, 0, 0, 1));
  }
  // A register at a LUT position: illegal.
  void fill_illegal() {
    // Slots 1 and 2 stay empty here. Slot 2 is empty after fill_legal too, so the slot listing
    // test can expect the same EMPTY line for both fills.
    ASSERT_TRUE(labs->add_atom_to_lab(ff, 0, 0, 0));
    ASSERT_TRUE(labs->add_atom_to_lab(lut, 0, 0, 3));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
    return out;
  }
  // The whole line must match: "LAB 0 LEGAL (has lutram)" does not count as "LAB 0 LEGAL".
  bool has_line(const std::string& text) {
    for (const auto& l : lines())
      if (l == text) return true;
    return false;
  }
  // The JSON text of the LAB's model as the checker builds it.
  std::string expected_json(int lab) {
    std::vector<CDB_ATOM_NODE*> slots;
    labs->get_lab_slots(lab, &slots);
    LBLK_TX_ON_ATOMS tx;
    // The index is the slot number, so empty slots are skipped in place and not squeezed out.
    // After fill_illegal the register goes in at 0 and the LUT at 3.
    for (size_t s = 0; s < slots.size(); ++s)
      if (slots[s]) tx.add_fixed(static_cast<int>(s), slots[s]);
    LBLK_OPTS opts;
    labs->fill_lab_check_options(&opts);
    LBLK_LAB model;
    // The result of apply is ignored because a model that breaks the rules is dumped as well.
    model.apply(tx, opts);
    std::ostringstream os;
    json::Writer::Write(model.toJson(netlist()), os);
    return os.str();
  }
  // The number of the file named by the "Wrote JSON file lab<n>.json" lines, in order.
  std::vector<int> written_numbers() {
    std::vector<int> n;
    // The prefix is 19 characters long and stoi stops at the dot, so "Wrote JSON file lab12.json"
    // gives 12.
    for (const auto& l : lines())
      if (l.rfind("Wrote JSON file lab", 0) == 0) n.push_back(std::stoi(l.substr(19)));
    return n;
  }

  CDB_ATOM_NODE* clk = nullptr;
  CDB_ATOM_NODE* lut = nullptr;
  CDB_ATOM_NODE* ff = nullptr;
  HOST_LAB_MANAGER* labs = nullptr;
};

// The illegal fill and verbosity 3 would otherwise give a false answer, a verdict line and a dump.
// True with an empty channel shows that the modifiable flag is looked at before all of that.
TEST_F(CheckLegal, UnmodifiableLabIsLegalWithoutAChecker) {
  fill_illegal();
  labs->set_lab_modifiable(0, false);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  test_support::SCOPED_TEMP_DIR dir;
  EXPECT_TRUE(d->check_legal(0, 3));
  EXPECT_TRUE(lines().empty());
}

// The other atoms still break the rules, so true can come only from the early answer for a
// LUT-RAM. Verbosity 0 must stay silent, because the last check compares the whole channel with
// the single line of the second call.
TEST_F(CheckLegal, LutRamLabIsLegalWithoutApplying) {
  fill_illegal();
  CDB_ATOM_NODE* ram = b.lutram("r", {b.out(b.input("ad"))}, b.out(b.input("w")), b.out(clk));
  ASSERT_TRUE(labs->add_atom_to_lab(ram, 0, 5, 0));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->has_lutram(0));
  EXPECT_TRUE(d->check_legal(0, 0));
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(d->check_legal(0, 1));
  EXPECT_EQ(lines(), (std::vector<std::string>{"LAB 0 LEGAL (has lutram)"}));
}

struct VERBOSITY_CASE {
  bool legal;
  int verbosity;
  // The test looks only at whether this is null; the expected text follows from the legal field.
  const char* verdict;  // null: no line
  bool dumped;
};

class CheckLegalVerbosity : public CheckLegal, public ::testing::WithParamInterface<VERBOSITY_CASE> {};

TEST_P(CheckLegalVerbosity, VerdictAndDump) {
  const VERBOSITY_CASE& c = GetParam();
  if (c.legal)
    fill_legal();
  else
    fill_illegal();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  test_support::SCOPED_TEMP_DIR dir;
  // The returned verdict must not depend on the verbosity, so it is checked at level 0 as well.
  EXPECT_EQ(d->check_legal(0, c.verbosity), c.legal);
  EXPECT_EQ(has_line(c.legal ? "LAB 0 LEGAL" : "LAB 0 ILLEGAL"), c.verdict != nullptr);
  if (!c.verdict) {
    EXPECT_TRUE(lines().empty());
  }
  // The number is read back from the channel because tests run earlier in the same process may
  // have moved the counter on.
  const std::vector<int> files = written_numbers();
  EXPECT_EQ(files.size(), c.dumped ? 1u : 0u);
  if (!files.empty()) {
    const std::string name = "lab" + std::to_string(files[0]) + ".json";
    EXPECT_EQ(test_support::read_file(name), expected_json(0));
    // The slot listing comes before the file.
    EXPECT_TRUE(has_line(c.legal ? "SLOT 0  : Atom " + std::to_string(lut->get_id()) + " (LUT)"
                                 : "SLOT 0  : Atom " + std::to_string(ff->get_id()) + " (FF) "));
    EXPECT_TRUE(has_line("SLOT 2  : EMPTY"));
  }
}

// An illegal LAB is dumped from verbosity 2 on, a legal one from 3. At 2 the legal fill therefore
// gives its verdict and no file, while the illegal fill gives both.
INSTANTIATE_TEST_SUITE_P(Cases, CheckLegalVerbosity,
                         ::testing::Values(VERBOSITY_CASE{true, 0, nullptr, false},
                                           VERBOSITY_CASE{false, 0, nullptr, false},
                                           VERBOSITY_CASE{true, 1, "LEGAL", false},
                                           VERBOSITY_CASE{false, 1, "ILLEGAL", false},
                                           VERBOSITY_CASE{true, 2, "LEGAL", false},
                                           VERBOSITY_CASE{false, 2, "ILLEGAL", true},
                                           VERBOSITY_CASE{true, 3, "LEGAL", true},
                                           VERBOSITY_CASE{false, 3, "ILLEGAL", true}));

TEST_F(CheckLegal, DumpsAreNumberedFromOneAcrossPhases) {
  fill_illegal();
  test_support::SCOPED_TEMP_DIR dir;
  init(PHOPT_STRATEGY_POST_QUENCH)->check_legal(0, 2);
  // Without this, the second init would hand back the existing model, and the test would not show
  // that the counter outlives a model.
  PHOPT_DESIGN::Delete();
  init(PHOPT_STRATEGY_POST_LEGALIZER)->check_legal(0, 2);
  const std::vector<int> n = written_numbers();
  ASSERT_EQ(n.size(), 2u);
  // Other tests may have taken numbers before, so the step between the two is checked here, and
  // the start at 1 only when this test runs alone.
  EXPECT_EQ(n[1], n[0] + 1);
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(n[0], 1);  // a process of its own
  }
  struct stat st;
  EXPECT_EQ(stat(("lab" + std::to_string(n[0]) + ".json").c_str(), &st), 0);
  EXPECT_EQ(stat(("lab" + std::to_string(n[1]) + ".json").c_str(), &st), 0);
}

// Opening a directory for writing fails, which forces the error path. The names must reach past
// the counter's current value, which is above zero when other tests have dumped in this process.
// The LAB must still be answered as illegal.
TEST_F(CheckLegal, AFileThatCannotBeWrittenIsReportedSo) {
  fill_illegal();
  test_support::SCOPED_TEMP_DIR dir;
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // Every name the counter can give next is taken by a directory.
  for (int i = 1; i <= 64; ++i) ::mkdir(("lab" + std::to_string(i) + ".json").c_str(), 0755);
  EXPECT_FALSE(d->check_legal(0, 2));
  EXPECT_TRUE(written_numbers().empty());
  bool reported = false;
  for (const auto& l : lines()) reported = reported || l.rfind("Could not write JSON file lab", 0) == 0;
  EXPECT_TRUE(reported);
}

TEST_F(CheckLegal, ChipCheckRefusesUnlessNoLabIsNamed) {
  fill_legal();
  // The LAB itself is legal, so the false answer comes from the refusal. Its line appears even at
  // verbosity 0.
  labs->set_lchip_refusal(0, true);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_FALSE(d->check_legal(0, 0));
  EXPECT_TRUE(has_line("REJECTED BY LCHIP!"));
  LBLK_TX_ON_ATOMS tx;
  tx.add_fixed(0, lut);
  tx.add_fixed(1, ff);
  LBLK_LAB model;
  // LAB number -1 names no LAB, so the refusal set for LAB 0 does not apply. The same transaction
  // with LAB 0 then fails, on a fresh model so that nothing is left over from the first call.
  EXPECT_TRUE(d->apply_tx_to_lab(model, tx, -1));
  LBLK_LAB again;
  EXPECT_FALSE(d->apply_tx_to_lab(again, tx, 0));
}

TEST_F(CheckLegal, AllLabsAreCheckedEvenAfterAFailure) {
  fill_illegal();
  CDB_ATOM_NODE* other = b.ff("g", b.out(lut), b.out(clk));
  // A register at slot 0 makes LAB 1 illegal in the same way as LAB 0. Its verdict line appears
  // only if the check goes on after the first failure.
  ASSERT_TRUE(labs->add_atom_to_lab(other, 1, 0, 0));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  test_support::SCOPED_TEMP_DIR dir;
  EXPECT_FALSE(d->check_legal_labs());
  EXPECT_TRUE(has_line("LAB 0 ILLEGAL"));
  EXPECT_TRUE(has_line("LAB 1 ILLEGAL"));
  EXPECT_FALSE(phopt_is_lab_legal(1));
  EXPECT_FALSE(phopt_is_ble_netlist_legal());
}

TEST_F(CheckLegal, BleNetlistEntryWithoutFacade) {
  // The facade goes before init, so the model is built without one. The entry point must then
  // answer false and say why.
  FMAIN_ENV::install_placer_facade(nullptr);
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_FALSE(phopt_is_ble_netlist_legal());
  EXPECT_EQ(lines(), (std::vector<std::string>{"No facade"}));
}

}  // namespace
