// MIF files: the written form, round trips, geometry checks, malformed input and file names made
// from design names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fio_file_system.h"
#include "mif_file.h"
#include "mif_project_files.h"
#include "test_support.h"

namespace {

// 4 words of 2 bits: 01, 00, 10, 11.
MIF_CONTENT small_rom() {
  // Depth comes first, then width. set_word takes the word as a number, so the value 2 at address
  // 2 is the bit pattern 10.
  MIF_CONTENT c(4, 2);
  const uint64_t words[] = {1, 0, 2, 3};
  for (unsigned a = 0; a < 4; ++a) c.set_word(a, words[a]);
  return c;
}

TEST(MifFiles, WrittenFormIsExactAndReadsBackEqual) {
  test_support::SCOPED_TEMP_DIR dir;
  // The project directory is set through a static call rather than on an object, so a test that
  // writes project files points it at its own folder first.
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  std::string rel, error;
  // The two numbers appear in the file name in reverse order of the arguments: 0, 1 gives
  // rom_1_0.mif. The path handed back is relative to the project, which is why it goes through
  // mif_resolve_path before the file is opened.
  ASSERT_TRUE(mif_write_project_file(mif_make_file_name("rom", 0, 1), small_rom(), &rel, &error)) << error;
  EXPECT_EQ(rel, "mifs/rom_1_0.mif");
  EXPECT_EQ(test_support::read_file(mif_resolve_path(rel)),
            "WIDTH=2;\nDEPTH=4;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n"
            "\t0 : 01;\n\t1 : 00;\n\t2 : 10;\n\t3 : 11;\nEND;\n");
  MIF_CONTENT back;
  ASSERT_TRUE(MIF_FILE::read(mif_resolve_path(rel), 4, 2, back, &error)) << error;
  EXPECT_EQ(back, small_rom());
  EXPECT_TRUE(back.get(2, 1));  // bit b of word w sits at b * depth + w
  // Word 2 holds 10, so its bit 1 is set; with a depth of 4 that bit is at index 1 * 4 + 2 = 6.
  EXPECT_TRUE(back.bits()[1 * 4 + 2]);
}

TEST(MifFiles, WideRandomContentRoundTrips) {
  test_support::SCOPED_TEMP_DIR dir;
  // 70 bits do not fit the uint64_t words used elsewhere in these tests, so the content is set bit
  // by bit.
  MIF_CONTENT c(37, 70);
  unsigned seed = 5;
  // A fixed seed gives the same content on every run. The bit is taken from position 16 because
  // the low bits of such a generator repeat quickly; the lowest one simply alternates.
  for (unsigned w = 0; w < 37; ++w)
    for (unsigned b = 0; b < 70; ++b) c.set(w, b, ((seed = seed * 1103515245u + 12345u) >> 16) & 1);
  ASSERT_TRUE(MIF_FILE::write("w.mif", c));
  MIF_CONTENT back;
  ASSERT_TRUE(MIF_FILE::read("w.mif", back));
  EXPECT_EQ(back, c);
}

TEST(MifFiles, GeometryMismatchFailsAndLeavesContentAlone) {
  test_support::SCOPED_TEMP_DIR dir;
  ASSERT_TRUE(MIF_FILE::write("r.mif", small_rom()));
  // A 1 x 1 content matches neither the file nor the geometries asked for, so a failed read that
  // touched it would show up in the comparison below.
  MIF_CONTENT out(1, 1);
  std::string error;
  EXPECT_FALSE(MIF_FILE::read("r.mif", 4, 4, out, &error));
  EXPECT_NE(error.find("holds 4 words of 2 bits, expected 4 words of 4 bits"), std::string::npos);
  // The width is right this time and only the depth differs; the error argument may be left out.
  EXPECT_FALSE(MIF_FILE::read("r.mif", 8, 2, out));
  EXPECT_EQ(out, MIF_CONTENT(1, 1));
  EXPECT_FALSE(MIF_FILE::read("absent.mif", out, &error));
  EXPECT_NE(error.find("absent.mif: cannot open"), std::string::npos);
}

TEST(MifFiles, CommonVariationsAreRead) {
  MIF_CONTENT c;
  std::string error;
  // Later lines win over earlier ones. The range first fills all eight words with 0A, then "2 : FF
  // 10" sets words 2 and 3 because a list continues at the following addresses, and the last line
  // sets words 5 and 6. Words 0, 1, 4 and 7 keep 0A.
  const char* text =
      "-- initial content\n"
      "depth = 8; width = 8;\n"
      "address_radix = hex; data_radix = hex;\n"
      "% block\n comment %\n"
      "CONTENT BEGIN\n"
      "  [0..7] : 0A;\n"
      "  2 : FF 10;\n"
      "  [5..6] : 01 02;\n"
      "END;\n";
  ASSERT_TRUE(MIF_FILE::parse(text, "v.mif", c, &error)) << error;
  std::vector<uint64_t> words;
  for (unsigned a = 0; a < 8; ++a) words.push_back(c.get_word(a));
  EXPECT_EQ(words, (std::vector<uint64_t>{0x0A, 0x0A, 0xFF, 0x10, 0x0A, 0x01, 0x02, 0x0A}));
}

// Work stays linear in the file: long values are not converted digit by digit over all their
// limbs, and overlapping ranges write each word once (the last line still wins).
TEST(MifFiles, LongValuesAndManyOverlappingRangesStayLinear) {
  // 250000 hex digits of 4 bits fill the width of 1000000 exactly. Word 1 has one digit more, but
  // it is a leading zero and so is accepted. The 7 after it leaves bit 999999 clear and bit 999998
  // set, and the final 8 sets bit 3 and leaves bits 0 to 2 clear.
  std::string hex(250000, 'F');
  std::string text = "WIDTH=1000000;\nDEPTH=2;\nDATA_RADIX=HEX;\nCONTENT BEGIN\n0 : " + hex + ";\n1 : 07" + hex.substr(2) +
                     "8;\nEND;\n";
  MIF_CONTENT c;
  std::string error;
  ASSERT_TRUE(MIF_FILE::parse(text, "w.mif", c, &error)) << error;
  EXPECT_TRUE(c.get(0, 0) && c.get(0, 999999));
  EXPECT_TRUE(!c.get(1, 0) && c.get(1, 3) && c.get(1, 999998) && !c.get(1, 999999));

  std::string ranges = "WIDTH=4;\nDEPTH=65536;\nADDRESS_RADIX=DEC;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n";
  // Writing every range out in full would take 40000 * 65536, about 2.6 billion, word writes.
  for (int i = 0; i < 40000; ++i) ranges += "[0..65535] : " + std::to_string(i % 7) + ";\n";
  ranges += "[100..199] : 9 10;\n";
  ranges += "END;\n";
  ASSERT_TRUE(MIF_FILE::parse(ranges, "r.mif", c, &error)) << error;
  // 39999 is 7 * 5714 + 1, so the last full range writes 1. The list 9 10 then repeats over 100 to
  // 199: even addresses get 9 and odd ones 10, hence 10 at address 199.
  const uint64_t last = 39999 % 7;
  EXPECT_EQ(c.get_word(0), last);
  EXPECT_EQ(c.get_word(99), last);
  EXPECT_EQ(c.get_word(100), 9u);
  EXPECT_EQ(c.get_word(101), 10u);
  EXPECT_EQ(c.get_word(199), 10u);
  EXPECT_EQ(c.get_word(65535), last);

  // 30000 decimal digits need just under 100000 bits, well within the width of 200000, so it is
  // the digit limit that refuses this value and not its size.
  std::string decimal = "WIDTH=200000;\nDEPTH=1;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0 : " + std::string(30000, '7') + ";\nEND;\n";
  EXPECT_FALSE(MIF_FILE::parse(decimal, "d.mif", c, &error));
  EXPECT_NE(error.find("d.mif:5: data value"), std::string::npos) << error;
  EXPECT_NE(error.find("longer than 20000 digits"), std::string::npos) << error;
}

TEST(MifFiles, MalformedFilesNameFileAndLine) {
  struct CASE {
    const char* text;
    const char* error;
  } cases[] = {
      {"WIDTH=2;\nDEPTH=4;\nCONTENT BEGIN\n\t4 : 01;\nEND;\n", "m.mif:4: address \"4\" past the depth"},
      {"WIDTH=2;\nDEPTH=4;\nCONTENT BEGIN\n\t0 : 101;\nEND;\n", "m.mif:4: data value \"101\" wider than 2 bits"},
      {"WIDTH=2;\nDEPTH=4;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n0 : 12;\nEND;\n", "m.mif:5: bad data value \"12\""},
      {"WIDTH=2;\nDEPTH=4;\nCONTENT BEGIN\n\t0 : 01;\n", "m.mif:4: missing END"},
      {"WIDTH=2;\nCONTENT BEGIN\nEND;\n", "m.mif:2: WIDTH and DEPTH must come before CONTENT"},
      {"WIDTH=0;\nDEPTH=4;\n", "m.mif:1: bad WIDTH \"0\""},
      {"WIDTH=2;\nDEPTH=4;\nCOLOR=RED;\n", "m.mif:3: unknown key \"COLOR\""},
      {"WIDTH=65536;\nDEPTH=65536;\nCONTENT BEGIN\nEND;\n", "m.mif:3: content of 65536 x 65536 bits is too large"},
      {"WIDTH=2;\nDEPTH=4;\nCONTENT BEGIN\n\t0 : 01\n\t1 : 10;\nEND;\n", "m.mif:5: expected \";\", found \":\""},
      {"WIDTH=2;\nDEPTH=4;\nCONTENT BEGIN\n\t0 : 01;\nEND;\nEXTRA\n", "m.mif:6: text after END"},
      {"WIDTH=2;\nDEPTH=4;\n# comment\n", "m.mif:3: unexpected character '#'"},
  };
  for (const CASE& k : cases) {
    MIF_CONTENT c;
    std::string error;
    EXPECT_FALSE(MIF_FILE::parse(k.text, "m.mif", c, &error)) << k.text;
    // The whole message is compared, so a change of wording or line number has to be made in the
    // table too.
    EXPECT_EQ(error, k.error) << k.text;
    // A failed parse must leave the caller's content as it was, here still default-constructed.
    EXPECT_EQ(c, MIF_CONTENT());
  }
}

TEST(MifFiles, HostileDesignNamesStayInTheMifFolder) {
  test_support::SCOPED_TEMP_DIR dir;
  std::filesystem::create_directories("proj");
  FIO_FILE_SYSTEM::set_project_directory(dir.path() + "/proj");
  // The explicit length of 3 keeps the NUL and the y after it; without it the string would end at
  // x.
  const std::string hostile[] = {"../../etc/passwd", "/abs/path", "..", "a\\b", std::string("x\0y", 3), ""};
  std::set<std::string> names;
  for (int i = 0; i < 6; ++i) {
    std::string name = mif_make_file_name(hostile[i], i, 0);
    EXPECT_TRUE(mif_is_plain_file_name(name)) << name;
    names.insert(name);
    std::string rel;
    ASSERT_TRUE(mif_write_project_file(name, small_rom(), &rel));
    // Resolving both paths before comparing them means that a ".." or a link in the way cannot
    // hide where the file really went.
    auto full = std::filesystem::weakly_canonical(dir.path() + "/proj/" + rel);
    EXPECT_EQ(full.parent_path(), std::filesystem::weakly_canonical(dir.path() + "/proj/mifs")) << rel;
  }
  EXPECT_EQ(names.size(), 6u);
  // Each dot and slash becomes an underscore, so "../../" turns into six of them, and the two
  // numbers follow in reverse order.
  EXPECT_EQ(mif_make_file_name("../../etc/passwd", 3, 2), "______etc_passwd_2_3.mif");
  // Names that are not plain are refused, never written.
  std::string error;
  EXPECT_FALSE(mif_write_project_file("../escape.mif", small_rom(), nullptr, &error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/escape.mif"));
  EXPECT_FALSE(mif_write_project_file("..", small_rom(), nullptr));
}

TEST(MifFiles, MifFolderThatIsALinkIsRefused) {
  test_support::SCOPED_TEMP_DIR dir;
  std::filesystem::create_directories("proj");
  std::filesystem::create_directories("elsewhere");
  // The link target is absolute because a relative one would be looked up from proj, where the
  // link itself lives.
  std::filesystem::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/proj/mifs");
  FIO_FILE_SYSTEM::set_project_directory(dir.path() + "/proj");
  std::string error;
  EXPECT_FALSE(mif_write_project_file("a.mif", small_rom(), nullptr, &error));
  EXPECT_NE(error.find("cannot use as MIF folder"), std::string::npos);
  // The refusal has to come before anything is created, so the folder behind the link stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/elsewhere"));
}

}  // namespace
