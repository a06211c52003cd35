// Counter contents of a shift-register memory, its MIF file byte for byte, and the confined
// "mifs" folder of a partition.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "fio_file_system.h"
#include "kdb_database.h"
#include "khd_root.h"
#include "phopt_shiftreg_mif.h"
#include "test_support.h"

namespace {

// The MIF folder of the root partition below a project directory.
std::string root_partition_dir(const std::string& project) { return project + "/" + std::string("root"); }

std::vector<KTL_BOOL_VECTOR> columns_of(int width, int depth, int n) {
  std::vector<KTL_BOOL_VECTOR> cols(width);
  for (KTL_BOOL_VECTOR& c : cols) c.resize(1u << n, false);
  create_content(width, depth, n, cols);
  return cols;
}

// The value the counter columns [first, first + n) hold at address a.
unsigned counter_at(const std::vector<KTL_BOOL_VECTOR>& cols, int first, int n, unsigned a) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<unsigned>(cols[first + i][a]) << i;
  return v;
}

TEST(ShiftRegisterMif, CounterContentsStepTheReadAddressAndKeepTheWriteAddressAhead) {
  struct CASE {
    int width, depth, n;
  };
  for (const CASE& c : std::vector<CASE>{{7, 8, 3}, {12, 31, 5}, {10, 16, 4}, {9, 9, 4}, {3, 5, 3}}) {
    const auto cols = columns_of(c.width, c.depth, c.n);
    const unsigned words = 1u << c.n;
    const int counters = std::min(2 * c.n, c.width);
    for (unsigned a = 0; a < words; ++a) {
      if (counters >= c.n) {
        EXPECT_EQ(counter_at(cols, 0, c.n, a), (c.depth + a) % words) << c.depth << " @" << a;
      }
      if (counters == 2 * c.n) {
        EXPECT_EQ(counter_at(cols, c.n, c.n, a), (a + 1) % words) << c.depth << " @" << a;
      }
      for (int k = counters; k < c.width; ++k) EXPECT_FALSE(cols[k][a]);
    }
  }
  // Depth equal to the word count: the write address is the address itself.
  const auto cols = columns_of(10, 16, 4);
  for (unsigned a = 0; a < 16; ++a) EXPECT_EQ(counter_at(cols, 0, 4, a), a);
}

TEST(ShiftRegisterMif, FileIsWrittenByteForByteAndReplacesAnOldOne) {
  test_support::SCOPED_TEMP_DIR tmp;
  auto cols = columns_of(7, 8, 3);
  const FIO_PATH path(tmp.path(), "m.mif");
  test_support::write_file(path.fullpath(), "an older, longer file that must go away entirely\n\n\n\n\n\n\n\n\n\n\n");
  std::string error;
  ASSERT_TRUE(create_mif_file(path, 7, 8, 3, cols, &error)) << error;
  EXPECT_EQ(test_support::read_file(path.fullpath()),
            test_support::read_file(std::string(TEST_FIXTURE_DIR) + "/shiftreg/depth8_width7.mif"));

  auto wide = columns_of(12, 20, 5);
  ASSERT_TRUE(create_mif_file(path, 12, 20, 5, wide, &error)) << error;
  const std::string text = test_support::read_file(path.fullpath());
  EXPECT_EQ(text.rfind("WIDTH=12;\nDEPTH=32;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n\t31 :\t", 0), 0u);
  EXPECT_NE(text.find("\n\t0 :\t"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "END;\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find(" \n"), std::string::npos);
  size_t rows = 0;
  for (size_t p = text.find(" :\t"); p != std::string::npos; p = text.find(" :\t", p + 1)) {
    EXPECT_EQ(text.find(";\n", p), p + 3 + 12) << "12 digits a row";
    ++rows;
  }
  EXPECT_EQ(rows, 32u);
}

TEST(ShiftRegisterMif, FailuresAreReportedAndLeaveNoFileOrTouchNothingElse) {
  test_support::SCOPED_TEMP_DIR tmp;
  auto cols = columns_of(7, 8, 3);
  std::string error;
  // No such folder.
  EXPECT_FALSE(create_mif_file(FIO_PATH(tmp.path() + "/missing", "m.mif"), 7, 8, 3, cols, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // A folder in the file's place stays.
  ASSERT_TRUE(FIO_FILE_SYSTEM::mkdir((tmp.path() + "/dir.mif").c_str()));
  EXPECT_FALSE(create_mif_file(FIO_PATH(tmp.path(), "dir.mif"), 7, 8, 3, cols, &error));
  EXPECT_TRUE(FIO_FILE_SYSTEM::is_directory((tmp.path() + "/dir.mif").c_str()));
  // A link is not followed.
  test_support::write_file(tmp.path() + "/target", "keep");
  ASSERT_EQ(::symlink((tmp.path() + "/target").c_str(), (tmp.path() + "/link.mif").c_str()), 0);
  EXPECT_FALSE(create_mif_file(FIO_PATH(tmp.path(), "link.mif"), 7, 8, 3, cols, &error));
  EXPECT_EQ(test_support::read_file(tmp.path() + "/target"), "keep");
  // A device in the file's place is not written to.
  if (FIO_FILE_SYSTEM::exists("/dev/full")) {
    EXPECT_FALSE(create_mif_file(FIO_PATH("/dev", "full"), 7, 8, 3, cols, &error));
  }
  // Columns too short for the words asked.
  EXPECT_FALSE(create_mif_file(FIO_PATH(tmp.path(), "short.mif"), 7, 8, 4, cols, &error));
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists((tmp.path() + "/short.mif").c_str()));
}

TEST(ShiftRegisterMif, PartitionFolderIsConfinedToTheProject) {
  test_support::SCOPED_TEMP_DIR tmp;
  FIO_FILE_SYSTEM::set_project_directory(tmp.path());
  KHD_ROOT::reset();
  KHD_ROOT* root = KHD_ROOT::get();
  // The root partition gets "<project>/root/mifs", made on first use.
  const std::string dir = phopt_shiftreg_mif_directory(root->get_root_partition());
  EXPECT_EQ(dir, root_partition_dir(tmp.path()) + "/mifs");
  EXPECT_TRUE(FIO_FILE_SYSTEM::is_directory(dir.c_str()));
  EXPECT_EQ(phopt_shiftreg_mif_directory(root->get_root_partition()), dir);  // found again
  // Partition names that would leave the project folder give no folder.
  for (const char* bad : {"../up", "a/b", "..", "."}) {
    KHD_PARTITION* p = root->add_partition(bad, std::string("inst_") + bad, false);
    EXPECT_EQ(phopt_shiftreg_mif_directory(p), "") << bad;
  }
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists((tmp.path() + "/../up").c_str()));
  // Something other than a directory in the way: no folder, and the file stays.
  KHD_PARTITION* f = root->add_partition("filed", "inst_f", false);
  ASSERT_TRUE(FIO_FILE_SYSTEM::mkdir((tmp.path() + "/filed").c_str()));
  test_support::write_file(tmp.path() + "/filed/mifs", "user file");
  EXPECT_EQ(phopt_shiftreg_mif_directory(f), "");
  EXPECT_EQ(test_support::read_file(tmp.path() + "/filed/mifs"), "user file");
  KHD_PARTITION* l = root->add_partition("linked", "inst_l", false);
  ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp.path() + "/linked").c_str()), 0);
  EXPECT_EQ(phopt_shiftreg_mif_directory(l), "");
  FIO_FILE_SYSTEM::set_project_directory(".");
}

}  // namespace
