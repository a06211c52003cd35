// Mutated inputs for the host's text readers: every case ends in success or in an error that names
// the file, never in a crash (the sanitizer build runs these too), a hang or a half-applied file.
#include <gtest/gtest.h>

#include <string>

#include "blif_reader.h"
#include "cdb_test_builder.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "fuzz_mutator.h"
#include "host_record.h"
#include "io_file_error.h"
#include "mif_file.h"
#include "msg_internal_error.h"
#include "placement_file.h"
#include "test_support.h"

namespace {

// With three seeds picked by i % 3, as in the MIF test, this gives each seed 1000 mutants.
constexpr int CASES = 3000;

// rfind with start position 0 can match only at the front, so this is a prefix test: "f.mif:3:
// ..." passes, a message that mentions f.mif later on does not.
bool names_file(const std::string& error, const std::string& file) { return error.rfind(file + ":", 0) == 0; }

}  // namespace

TEST(ReaderFuzz, MifFiles) {
  // The seeds cover different ground for the mutator: a range that later lines partly overwrite,
  // lower-case keywords with both comment forms, and a 70-bit word holding 2^70 - 1, which no
  // 64-bit integer can take.
  const std::string seeds[] = {
      "WIDTH=8;\nDEPTH=8;\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\nCONTENT BEGIN\n  [0..7] : 0A;\n  2 : FF 10;\n"
      "  [5..6] : 01 02;\nEND;\n",
      "-- c\nwidth = 12; depth = 4;\naddress_radix = dec; data_radix = bin;\n% block %\ncontent begin\n"
      "0 : 101010101010;\n1 : 000000000001;\n[2..3] : 111111111111;\nend;\n",
      "WIDTH=70;\nDEPTH=2;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : 1180591620717411303423;\n1 : 0;\nEND;\n"};
  test_support::FUZZ_MUTATOR m(11);
  int accepted = 0;
  for (int i = 0; i < CASES; ++i) {
    const std::string text = m.mutate(seeds[i % 3]);
    // A fresh object for each mutant, so the comparison with an empty MIF_CONTENT after a failure
    // sees only what this parse left behind.
    MIF_CONTENT content;
    std::string error;
    if (MIF_FILE::parse(text, "f.mif", content, &error)) {
      ++accepted;
    } else {
      ASSERT_TRUE(names_file(error, "f.mif")) << error << "\n--- input:\n" << text;
      ASSERT_EQ(content, MIF_CONTENT()) << "nothing is returned from a bad file";
    }
  }
  // Without this the test would also pass with a parser that refuses everything, and the success
  // path would go unexercised.
  EXPECT_GT(accepted, 0);
}

TEST(ReaderFuzz, SettingsFiles) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string seeds[] = {"# settings\n\nfirst_key = 12   # trailing comment\nsecond.key=some text\n",
                               "phopt_domain_max_iter = 3\nhost_place_effort=50\nflag = on\n"};
  test_support::FUZZ_MUTATOR m(12);
  for (int i = 0; i < CASES; ++i) {
    const std::string text = m.mutate(seeds[i % 2]);
    test_support::write_file("s.txt", text);
    // Has to come before the load: values from an earlier accepted mutant would otherwise still be
    // there and fail the check that a bad file applied nothing.
    cfg_clear_all();
    try {
      cfg_load_settings_file("s.txt");
    } catch (const CFG_FILE_ERROR& e) {
      ASSERT_TRUE(names_file(e.what(), "s.txt")) << e.what() << "\n--- input:\n" << text;
      ASSERT_TRUE(cfg_all_values().empty()) << "nothing of a bad file is applied";
    }
  }
}

TEST(ReaderFuzz, PlacementFiles) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  b.lut("k", {b.out(l)}, 0x2);
  CDB_ATOM_NETLIST* netlist = b.netlist();
  const std::string seed =
      "Netlist file: x.net Architecture file: y.xml\nArray size: 4 x 4 logic blocks\n# block x y sub\n"
      "a 0 2\nl 3.5 1 2  # a comment\nk 7 7 0\n";
  test_support::FUZZ_MUTATOR m(13);
  for (int i = 0; i < CASES; ++i) {
    const std::string text = m.mutate(seed);
    // Taken anew for each mutant, because an accepted one may have moved atoms of this shared
    // netlist. A refused file is compared with the state just before it, not with the netlist as
    // built.
    const std::string before = cdb_netlist_fingerprint(*netlist);
    try {
      PLACEMENT_FILE::read_string(text, "p.place", *netlist);
    } catch (const IO_FILE_ERROR& e) {
      ASSERT_TRUE(names_file(e.what(), "p.place")) << e.what() << "\n--- input:\n" << text;
      ASSERT_EQ(cdb_netlist_fingerprint(*netlist), before) << "a bad file changes nothing";
    }
  }
}

TEST(ReaderFuzz, BlifFiles) {
  const std::vector<std::string> seeds = test_support::fuzz_seeds(
      {".model top\n.inputs a b clk\n.outputs o1 o2\n.subckt half x=a y=b s=n1\n.subckt half x=n1 y=a s=o2\n"
       ".latch n1 o1 re clk 0\n.end\n.model half\n.inputs x y\n.outputs s\n.names x y s\n10 1\n01 1\n.end\n",
       ".model m\n.inputs a b c\n.outputs y z\n.names a b \\\n c y\n1-1 1\n-11 1\n.gate $_AND_ A=a B=b Y=t\n"
       ".names t z\n0 1\n.conn a w\n.end\n"},
      TEST_EXTERNAL_DIR, {"tatum/simple_comb.blif", "tatum/simple_singleclock.blif", "tatum/simplest.single_clock.blif"});
  test_support::FUZZ_MUTATOR m(14);
  int accepted = 0;
  for (int i = 0; i < CASES; ++i) {
    const std::string text = m.mutate(seeds[static_cast<size_t>(i) % seeds.size()]);
    // Refused texts leave an error in the host record; clearing it keeps the record from growing
    // over the whole run.
    host_record::clear();
    try {
      // The netlist is dropped at once: an accepted mutant only has to be read to its end. An
      // exception of another type than IO_FILE_ERROR escapes the loop and fails the test.
      BLIF_READER::read_string(text, "f.blif");
      ++accepted;
    } catch (const IO_FILE_ERROR& e) {
      ASSERT_TRUE(names_file(e.what(), "f.blif")) << e.what() << "\n--- input:\n" << text;
    }
  }
  EXPECT_GT(accepted, 0);
}
