// Whole-file writes through a temporary beside the target: a failure leaves the earlier file as it
// was and nothing half-written, and a link of that name is replaced rather than followed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A replaced file keeps its permissions; a target that is no regular file (a device, or a link to
// one) is written in place and stays what it was.
TEST(FioFileReplacing, KeepsPermissionsAndWritesDevicesInPlace) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::string error;
  test_support::write_file("secret.txt", "old\n");
  ASSERT_EQ(::chmod("secret.txt", 0600), 0);
  ASSERT_TRUE(FIO_FILE_SYSTEM::write_file_replacing("secret.txt", "new\n", &error)) << error;
  struct stat st;
  ASSERT_EQ(::stat("secret.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(test_support::read_file("secret.txt"), "new\n");

  ASSERT_EQ(::symlink("/dev/null", "null_link"), 0);
  for (const char* target : {"/dev/null", "null_link"}) {
    ASSERT_TRUE(FIO_FILE_SYSTEM::write_file_replacing(target, "x\n", &error)) << target << ": " << error;
    EXPECT_TRUE(std::filesystem::is_character_file(target)) << target;
  }
  EXPECT_TRUE(std::filesystem::is_symlink("null_link"));
  // A pipe that nobody reads is an error at once (no wait), and stays the pipe.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_FALSE(FIO_FILE_SYSTEM::write_file_replacing("pipe", "x\n", &error));
  EXPECT_EQ(error.rfind("pipe: cannot open for writing", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
  // A full device is an error, and stays the device.
  EXPECT_FALSE(FIO_FILE_SYSTEM::write_file_replacing("/dev/full", "x\n", &error));
  EXPECT_EQ(error.rfind("/dev/full: write failed", 0), 0u) << error;
  // /dev/stdout is this process's output: the text is appended after what was printed.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::freopen("out.log", "w", stdout)) ::_exit(2);
    std::printf("printed\n");
    std::string e;
    ::_exit(FIO_FILE_SYSTEM::write_file_replacing("/dev/stdout", "written\n", &e) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test_support::read_file("out.log"), "printed\nwritten\n");
  EXPECT_EQ(entries_in("."), 4);
}

// An interrupt while a file is written removes the temporary: a child writes a large file over
// and over until it is interrupted; afterwards only the target (whole or absent) is there.
TEST(FioFileReplacing, AnInterruptLeavesNoTemporary) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::filesystem::create_directory("out");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string text(32 << 20, 'x');
    std::string e;
    for (;;) FIO_FILE_SYSTEM::write_file_replacing("out/big.txt", text, &e);
  }
  // Wait for a temporary to appear (the child is then between its open and its rename).
  for (bool seen = false; !seen;) {
    for (const auto& entry : std::filesystem::directory_iterator("out"))
      seen = seen || entry.path().filename().string().find(".tmp") != std::string::npos;
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  for (const auto& entry : std::filesystem::directory_iterator("out"))
    EXPECT_EQ(entry.path().filename(), "big.txt");
}
