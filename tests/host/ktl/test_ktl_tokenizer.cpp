/*
 * Compares whole token lists, so a lost, extra or reordered token fails its row. The table varies
 * separators, quotes, comment sign and the trim and drop flags; the last test chains two
 * tokenizers, feeding each command from the first to the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktl_tokenizer_sys.h"

TEST(KtlTokenizer, SplitsAsConfigured) {
  using TOKENS = std::vector<std::string>;
  struct CASE {
    const char* separators;
    const char* quotes;
    const char* comment;
    bool trim, drop_empty;
    const char* text;
    TOKENS tokens;
  } cases[] = {
      {";", "", "", true, true, "dup ; rtm;;  resyn ;", {"dup", "rtm", "resyn"}},
      {";", "", "", false, false, "a; b;;", {"a", " b", "", ""}},
      {";", "", "", true, false, " a ;  ; b", {"a", "", "b"}},
      {" ", "", "", true, true, "  set   x  1 ", {"set", "x", "1"}},
      {" ", "", "", false, false, "a  b", {"a", "", "b"}},
      {" ", "", "", true, true, "", {}},
      {" ", "", "", true, true, "\tcmd\targ\r\n", {"cmd\targ"}},
      {" ", "\"", "", true, true, "echo \"a b\" c", {"echo", "a b", "c"}},
      {" ", "\"", "", true, true, "x \"\" y", {"x", "", "y"}},
      {" ", "\"", "", true, true, "x \" padded \"", {"x", " padded "}},
      {" ", "\"", "", true, true, "x \"open", {"x", "open"}},
      {";", "", "#", true, true, "a;b # c;d\n;e;f", {"a", "b", "e", "f"}},
      {";", "\"", "#", true, true, "\"#x\";y#z", {"#x", "y"}},
  };
  // Quotes and comments win over separators: an unclosed quote runs to the end of the text, and in
  // "a;b # c;d" the part c;d is swallowed up to the newline, after which splitting resumes with e.
  for (const CASE& c : cases) {
    KTL_TOKENIZER t(c.separators, "", c.quotes, c.comment, c.trim, c.drop_empty);
    EXPECT_EQ(t.tokenize(c.text), c.tokens) << '"' << c.text << '"';
  }
}

TEST(KtlTokenizer, BlanksCanBeChosen) {
  // Only the dash is trimmed here, so b keeps its spaces, while --- shrinks to nothing and is
  // dropped.
  KTL_TOKENIZER t(",", "-", "", "", true, true);
  EXPECT_EQ(t.tokenize("--a-,- b ,---"), (std::vector<std::string>{"a", " b "}));
}

// A trick script splits into commands, each command into words, with the default flags.
TEST(KtlTokenizer, ScriptIntoCommandsIntoWords) {
  KTL_TOKENIZER commands(";", "", "", "");
  KTL_TOKENIZER words(" ", "", "", "");
  std::vector<std::vector<std::string>> parsed;
  // The script ends in a separator; the piece after it must be dropped, or parsed would gain a
  // fourth entry.
  for (const std::string& c : commands.tokenize("roll ; mdup -mi 30 ; resyn -bob -ma 4 ;"))
    parsed.push_back(words.tokenize(c));
  EXPECT_EQ(parsed, (std::vector<std::vector<std::string>>{
                        {"roll"}, {"mdup", "-mi", "30"}, {"resyn", "-bob", "-ma", "4"}}));
}
