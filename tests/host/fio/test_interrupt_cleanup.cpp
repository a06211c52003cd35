// A stopping signal removes the registered files and folders (with what they hold), kills the
// registered child, leaves what was taken off the table, and then goes on to the handler the
// process had before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "fio_interrupt_cleanup.h"
#include "test_support.h"

namespace {
void earlier_handler(int) { ::_exit(7); }
}  // namespace

TEST(FioInterruptCleanup, ASignalRemovesWhatIsRegisteredThenRunsTheEarlierHandler) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::filesystem::create_directories("tree/a/b/c");
  test_support::write_file("tree/top.txt", "x");
  test_support::write_file("tree/a/b/c/deep.txt", "x");
  test_support::write_file("file.txt", "x");
  test_support::write_file("kept.txt", "x");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGTERM, earlier_handler);
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
      ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    test_support::write_file("sleeper.pid", std::to_string(sleeper));
    FIO_INTERRUPT_CLEANUP::set_child(sleeper);
    FIO_INTERRUPT_CLEANUP::add("tree", FIO_INTERRUPT_CLEANUP::KIND::FOLDER);
    FIO_INTERRUPT_CLEANUP::add("file.txt", FIO_INTERRUPT_CLEANUP::KIND::FILE);
    FIO_INTERRUPT_CLEANUP::remove(FIO_INTERRUPT_CLEANUP::add("kept.txt", FIO_INTERRUPT_CLEANUP::KIND::FILE));
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(126);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const pid_t sleeper = std::stoi(test_support::read_file("sleeper.pid"));
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_FALSE(std::filesystem::exists("tree"));
  EXPECT_FALSE(std::filesystem::exists("file.txt"));
  EXPECT_TRUE(std::filesystem::exists("kept.txt"));
  // The child's child was killed: it is a zombie or gone, no longer asleep.
  for (int i = 0; i < 500 && ::kill(sleeper, 0) == 0; ++i) {
    const std::string stat = test_support::read_file("/proc/" + std::to_string(sleeper) + "/stat");
    if (stat.find(") Z") != std::string::npos) break;
    ::usleep(10000);
  }
  const std::string stat = std::filesystem::exists("/proc/" + std::to_string(sleeper)) ? test_support::read_file("/proc/" + std::to_string(sleeper) + "/stat") : "";
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
  ::close(ready[0]);
  ::close(ready[1]);
}
