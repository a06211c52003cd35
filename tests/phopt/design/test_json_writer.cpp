// The JSON text writer's exact output.
#include <gtest/gtest.h>

#include <sstream>

#include "json_writer.h"

namespace {

// Compares the JSON writer's entire output text, so a change of one tab, space or newline fails.
// Tests build an object, and this helper sends it through the static `Write` into a fresh stream
// and returns the text. Members come out in insertion order with one tab per depth, and nothing
// follows the closing brace.
std::string write(const json::Object& o) {
  std::ostringstream os;
  json::Writer::Write(o, os);
  return os.str();
}

TEST(JsonWriter, ObjectWithNumberAndArray) {
  json::Object o;
  o.Insert("a", 1);
  json::Array b;
  b.Insert(true);
  b.Insert(json::Null());
  o.Insert("b", b);
  EXPECT_EQ(write(o), "{\n\t\"a\" : 1,\n\t\"b\" : [\n\t\ttrue,\n\t\tnull\n\t]\n}");
}

TEST(JsonWriter, EmptyContainers) {
  EXPECT_EQ(write(json::Object()), "{}");
  json::Object o;
  o.Insert("o", json::Object());
  o.Insert("a", json::Array());
  o.Insert("f", false);
  EXPECT_EQ(write(o), "{\n\t\"o\" : {},\n\t\"a\" : [],\n\t\"f\" : false\n}");
}

TEST(JsonWriter, NestedObjectsIndentByDepth) {
  json::Object inner;
  inner.Insert("x", 2);
  json::Object mid;
  mid.Insert("in", inner);
  json::Object o;
  o.Insert("mid", mid);
  EXPECT_EQ(write(o), "{\n\t\"mid\" : {\n\t\t\"in\" : {\n\t\t\t\"x\" : 2\n\t\t}\n\t}\n}");
}

TEST(JsonWriter, StartDepthIndentsInnerLinesOnly) {
  json::Object o;
  o.Insert("k", 1);
  std::ostringstream os;
  // The constructor form takes a start depth. The opening brace gets no indent, the member gets 2
  // + 1 = 3 tabs and the closing brace gets 2.
  json::Writer(os, 2).Write(o);
  EXPECT_EQ(os.str(), "{\n\t\t\t\"k\" : 1\n\t\t}");
}

struct STRING_CASE {
  std::string value;
  // The expected text includes the surrounding quotes.
  std::string written;
};

class JsonWriterStrings : public ::testing::TestWithParam<STRING_CASE> {};

TEST_P(JsonWriterStrings, EscapesOnlyTheListedCharacters) {
  json::Object o;
  o.Insert("s", GetParam().value);
  EXPECT_EQ(write(o), "{\n\t\"s\" : " + GetParam().written + "\n}");
}

// The explicit lengths 4 and 5 count the control byte 0x01, which must come out raw, as must the
// slash, 0x7f and the two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWriterStrings,
    ::testing::Values(STRING_CASE{"plain", "\"plain\""}, STRING_CASE{"a\tb\"c", "\"a\\tb\\\"c\""},
                      STRING_CASE{"back\\slash", "\"back\\\\slash\""},
                      STRING_CASE{"\b\f\n\r", "\"\\b\\f\\n\\r\""},
                      STRING_CASE{std::string("raw\x01", 4) + "/", std::string("\"raw\x01", 5) + "/\""},
                      STRING_CASE{"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""}));

TEST(JsonWriter, MemberNamesAreWrittenUnescaped) {
  json::Object o;
  o.Insert("we\"ird\tname", json::Null());
  EXPECT_EQ(write(o), "{\n\t\"we\"ird\tname\" : null\n}");
}

TEST(JsonWriter, NumbersUseTwentySignificantDigitsAndKeepThePrecision) {
  json::Object o;
  o.Insert("third", 1.0 / 3.0);
  o.Insert("big", 1e25);
  o.Insert("neg", -2.5);
  // The test keeps its own stream because it checks the precision after the call. The writer
  // leaves it at 20, so later numbers on the same stream are affected too.
  std::ostringstream os;
  json::Writer::Write(o, os);
  EXPECT_EQ(os.str(), "{\n\t\"third\" : 0.33333333333333331483,\n\t\"big\" : 1.0000000000000000906e+25,\n"
                      "\t\"neg\" : -2.5\n}");
  EXPECT_EQ(os.precision(), 20);
}

TEST(JsonWriter, ArrayOfObjects) {
  json::Array a;
  json::Object e;
  e.Insert("i", 0);
  a.Insert(e);
  a.Insert("s");
  json::Object o;
  o.Insert("list", a);
  EXPECT_EQ(write(o), "{\n\t\"list\" : [\n\t\t{\n\t\t\t\"i\" : 0\n\t\t},\n\t\t\"s\"\n\t]\n}");
}

}  // namespace
