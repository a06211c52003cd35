// Whole text files read for settings, instance options and designs: NUL bytes (a binary file, an
// endless source such as /dev/zero) end the reading with an error naming file and line, instead of
// reading for ever or into nothing; an error quotes at most a short prefix of a value.
#include <gtest/gtest.h>

#include <string>

#include "cfg.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "instance_options_file.h"
#include "io_file_error.h"
#include "msg_format.h"
#include "test_support.h"

TEST(FioTextFile, ReadsTextAndStopsAtANulByte) {
  test_support::SCOPED_TEMP_DIR tmp;
  std::string text, what;
  int line = -1;
  test_support::write_file("ok.txt", "a = 1\nb = 2\n");
  ASSERT_TRUE(FIO_FILE_SYSTEM::read_text_file("ok.txt", &text, &what, &line));
  EXPECT_EQ(text, "a = 1\nb = 2\n");
  test_support::write_file("nul.txt", std::string("a = 1\nb = \0\n", 12));
  EXPECT_FALSE(FIO_FILE_SYSTEM::read_text_file("nul.txt", &text, &what, &line));
  EXPECT_EQ(what, "NUL byte: not a text file");
  EXPECT_EQ(line, 2);
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(FIO_FILE_SYSTEM::read_text_file("/dev/zero", &text, &what, &line));
  EXPECT_EQ(line, 1);
  EXPECT_FALSE(FIO_FILE_SYSTEM::read_text_file("absent.txt", &text, &what, &line));
  EXPECT_EQ(what, "cannot open the file");
  EXPECT_EQ(line, 0);
}

TEST(FioTextFile, EndlessSourcesAreErrorsOfSettingsAndInstanceOptions) {
  try {
    cfg_load_settings_file("/dev/zero");
    FAIL() << "no error";
  } catch (const CFG_FILE_ERROR& e) {
    EXPECT_STREQ(e.what(), "/dev/zero:1: NUL byte: not a text file");
  }
  try {
    INSTANCE_OPTIONS_FILE::apply_file("/dev/zero");
    FAIL() << "no error";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_STREQ(e.what(), "/dev/zero:1: NUL byte: not a text file");
  }
}

// An error quoting a value of a megabyte quotes its first characters only.
TEST(FioTextFile, ErrorsQuoteAShortPrefixOfALongValue) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string huge(1 << 20, 'y');
  const std::string shown = std::string(kMaxQuoted, 'y') + "...";
  test_support::write_file("s.txt", "key " + huge + "\n");
  try {
    cfg_load_settings_file("s.txt");
    FAIL() << "no error";
  } catch (const CFG_FILE_ERROR& e) {
    EXPECT_EQ(std::string(e.what()), "s.txt:1: expected \"key = value\", got \"key " + std::string(kMaxQuoted - 4, 'y') + "...\"");
  }
  test_support::write_file("o.txt", "inst 504 " + huge + "\n");
  try {
    INSTANCE_OPTIONS_FILE::apply_file("o.txt");
    FAIL() << "no error";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(std::string(e.what()), "o.txt:1: line longer than 4096 characters");
  }
  test_support::write_file("o.txt", "inst 504 " + huge.substr(0, 4000) + "\n");
  try {
    INSTANCE_OPTIONS_FILE::apply_file("o.txt");
    FAIL() << "no error";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(std::string(e.what()), "o.txt:1: option 504 takes an integer, not \"" + shown + "\"");
  }
  host_record::clear();
  cfg_set_value_from("phopt_domain_max_iter", huge.c_str(), "--set");
  cfg_get_int_in_range("phopt_domain_max_iter", 20, 0, 1000);
  ASSERT_EQ(host_record::errors().size(), 1u);
  EXPECT_EQ(host_record::errors()[0].rfind("--set: setting \"phopt_domain_max_iter\" has the value \"" + shown + "\"", 0), 0u)
      << host_record::errors()[0].substr(0, 200);
  // Text without long quotes, and a text long without quotes, are cut at most to their ends.
  EXPECT_EQ(msg_shorten_quotes("a 'b' \"c\""), "a 'b' \"c\"");
  const std::string cut = msg_shorten_quotes(huge);
  EXPECT_EQ(cut.size(), kMaxMessage);
}
