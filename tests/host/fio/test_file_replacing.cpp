// Whole-file writes through a temporary beside the target: a failure leaves the earlier file as it
// was and nothing half-written, and a link of that name is replaced rather than followed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "fio_file_system.h"
#include "test_support.h"

namespace {

int entries_in(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

TEST(FioFileReplacing, WritesReplacesAndNeverFollowsALink) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::string error;
  ASSERT_TRUE(FIO_FILE_SYSTEM::write_file_replacing("out.txt", "first\n", &error)) << error;
  ASSERT_TRUE(FIO_FILE_SYSTEM::write_file_replacing("out.txt", "second\n", &error)) << error;
  EXPECT_EQ(test_support::read_file("out.txt"), "second\n");

  test_support::write_file("target.txt", "keep\n");
  ASSERT_EQ(::symlink("target.txt", "link.txt"), 0);
  ASSERT_TRUE(FIO_FILE_SYSTEM::write_file_replacing("link.txt", "new\n", &error)) << error;
  EXPECT_EQ(test_support::read_file("target.txt"), "keep\n");
  EXPECT_FALSE(std::filesystem::is_symlink("link.txt"));
  EXPECT_EQ(test_support::read_file("link.txt"), "new\n");
  EXPECT_EQ(entries_in("."), 3);
}

TEST(FioFileReplacing, FailuresNameTheFileAndLeaveNoPartialFile) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::string error;
  std::filesystem::create_directory("dir");
  EXPECT_FALSE(FIO_FILE_SYSTEM::write_file_replacing("dir", "x", &error));
  EXPECT_EQ(error, "dir: is a directory");
  EXPECT_FALSE(FIO_FILE_SYSTEM::write_file_replacing("missing/out.txt", "x", &error));
  EXPECT_EQ(error.rfind("missing/out.txt: cannot create a file beside it", 0), 0u) << error;

  // A write that runs out of room (here the file-size limit) keeps the earlier file whole.
  test_support::write_file("out.txt", "earlier\n");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = FIO_FILE_SYSTEM::write_file_replacing("out.txt", std::string(100000, 'x'), &error);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.rfind("out.txt: write failed", 0), 0u) << error;
  EXPECT_EQ(test_support::read_file("out.txt"), "earlier\n");
  EXPECT_EQ(entries_in("."), 2);  // dir and out.txt: no temporary left behind
}
