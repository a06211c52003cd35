/*
 * Checks which debug lines reach the host, by setting a host channel's level, printing through
 * PHOPT_MSG or phopt_msg_debug, and comparing what host_record captured. The order of calls
 * matters: a PHOPT_MSG takes its level when it is built, so the host level is set first. Building
 * one can itself record a line, so the place of the clear() call decides whether that line is part
 * of the expectation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_record.h"
#include "msg_debug.h"
#include "phopt_msg.h"

namespace {

// Puts level and text in one string, such as "3 at 3", so one comparison covers both.
std::vector<std::string> texts(const std::string& channel) {
  std::vector<std::string> t;
  for (const auto& l : host_record::debug_lines(channel)) t.push_back(std::to_string(l.level) + " " + l.text);
  return t;
}

}  // namespace

TEST(PhoptMsg, LevelProbedOnceAtConstruction) {
  struct CASE {
    int host_level;  // -1: channel off
    int level;
    std::vector<std::string> probe_lines;
  } cases[] = {
      {-1, -1, {}}, {0, 0, {"0 LevelDbg"}}, {2, 2, {"2 LevelDbg"}}, {3, 3, {"3 LevelDbg"}}, {4, 4, {"4 LevelDbg"}}};
  for (const CASE& c : cases) {
    // Cleared before construction, because the line printed by the constructor is what is under
    // test here.
    host_record::clear();
    MSG_D::set_channel_level("PHOPT::Retime", c.host_level);
    PHOPT_MSG msg("Retime");
    EXPECT_EQ(msg.get_name(), "PHOPT::Retime");
    EXPECT_EQ(msg.get_level(), c.level) << c.host_level;
    EXPECT_EQ(texts("PHOPT::Retime"), c.probe_lines) << c.host_level;
  }
}

TEST(PhoptMsg, PrintsUpToItsLevel) {
  struct CASE {
    int host_level;
    std::vector<int> results;  // printf(4), printf(3), printf(0); level-less vprintf
    std::vector<std::string> lines;
  } cases[] = {
      {3, {0, 1, 1, 1}, {"3 at 3", "0 at 0", "2 plain", "2 plain 7"}},
      {1, {0, 0, 1, 0}, {"0 at 0"}},
      {-1, {0, 0, 0, 0}, {}},
  };
  for (const CASE& c : cases) {
    MSG_D::set_channel_level("PHOPT::Verify", c.host_level);
    PHOPT_MSG msg("Verify");
    // Drops the line the constructor recorded ("3 LevelDbg" at host level 3), which is not in the
    // expected lists.
    host_record::clear();
    std::vector<int> results;
    results.push_back(msg.printf(4, "at %d", 4));
    results.push_back(msg.printf(3, "at %d", 3));
    results.push_back(msg.printf(0, "at %d", 0));
    // Without a level the line goes out at level 2, so it shows at host level 3 and not at 1. Its
    // result is not collected, which is why four results stand beside up to four lines from five
    // calls.
    msg.printf("plain");
    // vprintf needs a va_list, and only a function with C variadic arguments can make one.
    auto vp = [&](const char* f, ...) {
      va_list ap;
      va_start(ap, f);
      int r = msg.vprintf(f, ap);
      va_end(ap);
      return r;
    };
    results.push_back(vp("plain %d", 7));
    EXPECT_EQ(results, c.results) << c.host_level;
    EXPECT_EQ(texts("PHOPT::Verify"), c.lines) << c.host_level;
  }
}

// A channel's level is fixed when it is built.
TEST(PhoptMsg, LaterHostChangesAreNotSeen) {
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  PHOPT_MSG msg("Retime");
  MSG_D::set_channel_level("PHOPT::Retime", 4);
  host_record::clear();
  EXPECT_EQ(msg.printf(3, "detail"), 0);
  EXPECT_TRUE(host_record::debug_lines("PHOPT::Retime").empty());
}

TEST(PhoptMsgDebug, ModuleChannel) {
  MSG_D::set_channel_level("PHOPT", 2);
  phopt_msg_debug("Starting %s", "phase");
  // Level 3 is above the channel's 2, so this line must be missing from the record.
  phopt_msg_debug(3, "hidden %d", 3);
  phopt_msg_debug(1, "shown %d", 1);
  EXPECT_EQ(texts("PHOPT"), (std::vector<std::string>{"2 Starting phase", "1 shown 1"}));
}

// Long lines are printed whole (no fixed buffer).
TEST(PhoptMsgDebug, LongLinesAreNotCut) {
  MSG_D::set_channel_level("PHOPT", 2);
  std::string long_text(10000, 'x');
  phopt_msg_debug("%s!", long_text.c_str());
  ASSERT_EQ(host_record::debug_lines("PHOPT").size(), 1u);
  EXPECT_EQ(host_record::debug_lines("PHOPT")[0].text, long_text + "!");
}
