// Whole text files read for settings, instance options and designs: NUL bytes (a binary file, an
// endless source such as /dev/zero) end the reading with an error naming file and line, instead of
// reading for ever or into nothing.
#include <gtest/gtest.h>

#include <string>

#include "cfg.h"
#include "fio_file_system.h"
#include "instance_options_file.h"
#include "io_file_error.h"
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
