// The per-instance option file: options set by instance path, comments and blank lines skipped, and
// every malformed line an error naming the file and line that sets nothing.
#include <gtest/gtest.h>

#include <string>

#include "hdb_derived_option.h"
#include "host_record.h"
#include "instance_options_file.h"
#include "io_file_error.h"
#include "test_support.h"

TEST(InstanceOptionsFile, SetsEveryOptionOfAGoodFile) {
  test_support::SCOPED_TEMP_DIR tmp;
  // Five lines, three options: the comment line and the blank line are skipped, and the text from
  // "#" on is dropped from the hub line. The count returned is of options set, not of lines read.
  test_support::write_file("opts.txt", "# duplication\nhub 883 4   # four copies\n\nwb 612 ON\ntop|r 504 100\n");
  EXPECT_EQ(INSTANCE_OPTIONS_FILE::apply_file("opts.txt"), 3u);
  // The null check must be an ASSERT, because the next line follows the pointer.
  ASSERT_NE(HDB_DERIVED_OPTION::get_single_option("hub", 883, false), nullptr);
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("hub", 883, false)->get_int_value(), 4);
  EXPECT_TRUE(HDB_DERIVED_OPTION::get_single_option("wb", 612, false)->get_bool_value());
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("top|r", 504, false)->get_int_value(), 100);
}

// "*" sets the design-wide value: read on the empty path, inherited by instances without their own.
TEST(InstanceOptionsFile, StarSetsTheDesignWideValue) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("opts.txt", "* 464 ON\n* 504 20\nhub 504 3\n");
  EXPECT_EQ(INSTANCE_OPTIONS_FILE::apply_file("opts.txt"), 3u);
  ASSERT_NE(HDB_DERIVED_OPTION::get_single_option(std::string(), 464, false), nullptr);
  EXPECT_TRUE(HDB_DERIVED_OPTION::get_single_option(std::string(), 464, false)->get_bool_value());
  // The star is only file syntax. The value is stored under the empty path, so a lookup of an
  // instance called "*" finds nothing.
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("*", 464, false), nullptr);
  // With true as the last argument the lookup falls back to the design-wide value: "other" has no
  // line of its own and reads 20, while hub keeps its own 3.
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("other", 504, true)->get_int_value(), 20);
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("hub", 504, true)->get_int_value(), 3);
}

TEST(InstanceOptionsFile, BadLinesNameFileAndLineAndSetNothing) {
  struct CASE {
    std::string text;
    const char* error;
  };
  const CASE cases[] = {
      {"a 504 3\nb 504\n", "f.txt:2: expected \"<instance> <option number> <value>\""},
      {"a 504 3 extra\n", "f.txt:1: unexpected text after the value: \"extra\""},
      {"a x 3\n", "f.txt:1: \"x\" is not an option number (1 to 99999)"},
      {"a 0 3\n", "f.txt:1: \"0\" is not an option number (1 to 99999)"},
      {"a 504 many\n", "f.txt:1: option 504 takes an integer, not \"many\""},
      {"a 883 99999999999\n", "f.txt:1: option 883 takes an integer, not \"99999999999\""},
      {"# c\na 612 maybe\n", "f.txt:2: option 612 takes ON or OFF, not \"maybe\""},
      {"* 464 2\n", "f.txt:1: option 464 takes ON or OFF, not \"2\""},
      {std::string("a 504 ") + std::string(5000, '1') + "\n", "f.txt:1: line longer than 4096 characters"},
  };
  for (const CASE& c : cases) {
    // Emptied for each case, so that the size check below sees the errors of this case only.
    host_record::clear();
    try {
      INSTANCE_OPTIONS_FILE::parse(c.text, "f.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // A failure is both thrown and recorded, and recorded just once.
    ASSERT_EQ(host_record::errors().size(), 1u);
  }
  test_support::SCOPED_TEMP_DIR tmp;
  // The first line is good and only the second is bad. Option 504 of "a" must still be unset
  // afterwards, so no line may be applied before the whole file has been accepted.
  test_support::write_file("bad.txt", "a 504 3\nb 612 2\n");
  EXPECT_THROW(INSTANCE_OPTIONS_FILE::apply_file("bad.txt"), IO_FILE_ERROR);
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("a", 504, false), nullptr);
}
