/*
 * Checks how setting text and message text are interpreted and what is logged on the way. A
 * setting is stored as text under a name, directly or from a file, and is turned into a switch or
 * number when read; unusable text gives the caller's default and an error in host_record. Messages
 * go from fill_args through post into the same log, where the tests read them back. Tests that
 * expect exactly one entry rely on the log being empty beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "msg_post.h"
#include "test_support.h"

TEST(HostSettings, BooleanAndIntegerSyntax) {
  // The b and i fields count only when the flag before them is true. "1" and "0" pass both
  // parsers, while "on" is no integer and "-17" no switch. The whole text must be a number, so
  // "12abc" fails, and 99999999999 is refused as too large rather than cut down to fit.
  struct CASE {
    const char* text;
    bool is_bool;
    bool b;
    bool is_int;
    int i;
  } cases[] = {
      {"on", true, true, false, 0},     {"OFF", true, false, false, 0}, {"true", true, true, false, 0},
      {"False", true, false, false, 0}, {"1", true, true, true, 1},     {"0", true, false, true, 0},
      {"-17", false, false, true, -17}, {"0x10", false, false, true, 16}, {"maybe", false, false, false, 0},
      {"12abc", false, false, false, 0}, {"99999999999", false, false, false, 0},
  };
  for (const CASE& c : cases) {
    bool b = false;
    int i = 0;
    EXPECT_EQ(cfg_parse_bool(c.text, &b), c.is_bool) << c.text;
    if (c.is_bool) {
      EXPECT_EQ(b, c.b) << c.text;
    }
    EXPECT_EQ(cfg_parse_int(c.text, &i), c.is_int) << c.text;
    if (c.is_int) {
      EXPECT_EQ(i, c.i) << c.text;
    }
  }
}

TEST(HostSettings, DefaultsAndBadValues) {
  EXPECT_TRUE(cfg_is_on("unset_switch", true));
  EXPECT_EQ(cfg_get_int_value("unset_int", 42), 42);
  EXPECT_EQ(cfg_get_value("unset_text"), "");
  cfg_set_value("a_switch", "maybe");
  EXPECT_FALSE(cfg_is_on("a_switch", false));
  // One error in total also shows that the three unset reads above logged nothing: a missing
  // setting is normal, a malformed one is not.
  ASSERT_EQ(host_record::errors().size(), 1u);
  EXPECT_NE(host_record::errors()[0].find("\"a_switch\""), std::string::npos);
}

TEST(HostSettings, RangedIntegersNameTheSettingAndItsSource) {
  // Both bounds are inclusive, so 0 and 1000 pass. A value outside is not clamped: 1001 gives the
  // default 20, not 1000.
  struct CASE {
    const char* value;
    int expected;
    bool error;
  } cases[] = {{"7", 7, false}, {"0", 0, false}, {"1000", 1000, false}, {"1001", 20, true}, {"-1", 20, true},
               {"many", 20, true}, {"99999999999", 20, true}};
  for (const CASE& c : cases) {
    // Emptied for each case, so that the error count below belongs to this value alone.
    host_record::clear();
    cfg_set_value_from("ranged", c.value, "flow.txt:3");
    EXPECT_EQ(cfg_get_int_in_range("ranged", 20, 0, 1000), c.expected) << c.value;
    ASSERT_EQ(host_record::errors().size(), c.error ? 1u : 0u) << c.value;
    if (c.error) {
      EXPECT_EQ(host_record::errors()[0], std::string("flow.txt:3: setting \"ranged\" has the value \"") + c.value +
                                              "\", which is not an integer from 0 to 1000; the default is used");
    }
  }
}

TEST(HostSettings, SettingsFileNamesFileAndLine) {
  test_support::SCOPED_TEMP_DIR dir;
  // Comment lines, blank lines, spaces around the equals sign and trailing comments are all
  // dropped, so "second" reads as 7.
  test_support::write_file("s.txt", "# comment\nfirst = on\n\nsecond = 7 # trailing\n");
  cfg_load_settings_file("s.txt");
  EXPECT_TRUE(cfg_is_on("first", false));
  EXPECT_EQ(cfg_get_int_value("second", 0), 7);

  test_support::write_file("bad.txt", "third = 1\nno equals here\n");
  try {
    cfg_load_settings_file("bad.txt");
    FAIL() << "expected an error";
  } catch (const CFG_FILE_ERROR& e) {
    EXPECT_NE(std::string(e.what()).find("bad.txt:2"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(cfg_has_value("third")) << "nothing of a bad file is applied";
}

TEST(HostMessages, PlaceholdersAreFilledOnceInNumberOrder) {
  MSG_W m;
  // The first argument itself looks like a placeholder. It must come out as it went in, not be
  // filled with 64, so inserted text may not be scanned again. Both uses of %1 get the same
  // argument, and %%3 stays as written.
  m.fill_args("RAM \"%1!s!\" has %2!d! words; %1!s! again, %%3 literal/WINFER_X", "ram%2!d!", 64);
  EXPECT_EQ(m.get_text(), "RAM \"ram%2!d!\" has 64 words; ram%2!d! again, %%3 literal/WINFER_X");
  // The display text drops the "/WINFER_X" ending that get_text keeps.
  EXPECT_EQ(m.get_display_text(), "RAM \"ram%2!d!\" has 64 words; ram%2!d! again, %%3 literal");
  m.set_id(276014);
  auto* sub = new MSG_I;
  sub->fill_args("sub %1!s!", "one");
  m.add_sub_message(sub);
  // A null message leaves no trace, whether added as a sub-message or posted by itself, so one
  // message with one sub-message is logged.
  m.add_sub_message(new MSG_I_NULL);
  m.post();
  MSG_I_NULL().post();
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 276014u);
  EXPECT_EQ(posted[0].type, 2);
  ASSERT_EQ(posted[0].sub_messages.size(), 1u);
  EXPECT_EQ(posted[0].sub_messages[0].text, "sub one");
}

TEST(HostMessages, CountAndVisitFromAnIndexSeeEachPostedMessageOnceInOrder) {
  // Counting from here makes the test independent of messages that are already logged.
  const size_t before = host_record::message_count();
  for (const char* text : {"first", "second", "third"}) {
    MSG_I m;
    m.fill_args(text);
    m.post();
  }
  EXPECT_EQ(host_record::message_count(), before + 3);
  std::vector<std::string> seen;
  // The index is zero-based: before is "first", so starting at before + 1 visits "second" and
  // "third".
  host_record::visit_messages_from(before + 1, [&](const host_record::POSTED_MESSAGE& m) { seen.push_back(m.text); });
  EXPECT_EQ(seen, (std::vector<std::string>{"second", "third"}));
  seen.clear();
  // Starting at the count, or well past it, visits nothing.
  host_record::visit_messages_from(before + 3, [&](const host_record::POSTED_MESSAGE& m) { seen.push_back(m.text); });
  host_record::visit_messages_from(before + 10, [&](const host_record::POSTED_MESSAGE& m) { seen.push_back(m.text); });
  EXPECT_TRUE(seen.empty());
}

TEST(HostDebug, ChannelLevels) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  EXPECT_TRUE(MSG_D::debug_messages_enabled("PHOPT::Retime"));
  // Channel names are matched whole: a level on "PHOPT::Retime" does not switch on "PHOPT".
  EXPECT_FALSE(MSG_D::debug_messages_enabled("PHOPT"));
  // A message passes when its level is at most the channel's: 4 is above 3 and is refused, 3 is
  // accepted. The refused ones are not logged either.
  EXPECT_FALSE(msg_local_debug("PHOPT::Retime", 4, "too detailed"));
  EXPECT_TRUE(msg_local_debug("PHOPT::Retime", 3, "moved %d flops\n", 5));
  EXPECT_FALSE(msg_local_debug("PHOPT", 0, "off"));
  auto lines = host_record::debug_lines("PHOPT::Retime");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "moved 5 flops");
}

TEST(HostInternalError, ThrowsWithTextModuleFileLine) {
  try {
    MSG_INTERNAL_ERROR::report("m_new_atoms.empty()", "PHOPT", "phopt_tdb_api.cpp", 12);
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "m_new_atoms.empty()");
    EXPECT_EQ(e.module(), "PHOPT");
    EXPECT_EQ(e.file(), "phopt_tdb_api.cpp");
    EXPECT_EQ(e.line(), 12);
  }
  // The report is logged as well as thrown, so catching the exception does not hide it from
  // host_record.
  EXPECT_EQ(host_record::internal_errors().size(), 1u);
}
