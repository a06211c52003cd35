// KTL_TOKENIZER: splits a text into tokens.
//   separators  every character of it ends a token (";" for scripts, " " for commands);
//   blanks      characters trimmed from both ends of a token when trim_blanks is set
//               ("" stands for space, tab, carriage return and newline);
//   quotes      characters that open a quoted run closed by the same character; separators inside
//               do not split and the quote characters are dropped ("" for none; an unclosed quote
//               runs to the end of the text);
//   comment     text from its first occurrence outside quotes to the end of the line is ignored
//               ("" for none);
//   drop_empty  tokens that are empty (after trimming) are left out.
// Both flags are on unless given: "roll ; mdup -mi 30 ;" splits into "roll" and "mdup -mi 30".
#pragma once

#include <string>
#include <vector>

class KTL_TOKENIZER {
 public:
  KTL_TOKENIZER(const std::string& separators, const std::string& blanks, const std::string& quotes,
                const std::string& comment, bool trim_blanks = true, bool drop_empty = true);

  std::vector<std::string> tokenize(const std::string& text) const;

 private:
  std::string m_separators;
  std::string m_blanks;
  std::string m_quotes;
  std::string m_comment;
  bool m_trim_blanks;
  bool m_drop_empty;
};
