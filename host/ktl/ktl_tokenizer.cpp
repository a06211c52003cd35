/*
 * Splits text in one pass, building the current token character by character and handing it to a
 * local closure at each separator and once more at the end of the text. The closure trims, filters
 * and stores the token, then resets the state for the next one. Quote characters are dropped, so
 * the quoted span is kept as offsets into the token itself.
 */
#include "ktl_tokenizer_sys.h"

KTL_TOKENIZER::KTL_TOKENIZER(const std::string& separators, const std::string& blanks, const std::string& quotes,
                             const std::string& comment, bool trim_blanks, bool drop_empty)
    : m_separators(separators),
      m_blanks(blanks.empty() ? std::string(" \t\r\n") : blanks),
      m_quotes(quotes),
      m_comment(comment),
      m_trim_blanks(trim_blanks),
      m_drop_empty(drop_empty) {}

std::vector<std::string> KTL_TOKENIZER::tokenize(const std::string& text) const {
  std::vector<std::string> tokens;
  std::string token;
  // Quoted characters are never trimmed: remember the span of the token that came from quotes.
  std::string::size_type quoted_first = std::string::npos, quoted_last = 0;
  auto finish = [&]() {
    std::string::size_type b = 0, e = token.size();
    if (m_trim_blanks) {
      while (b < e && (quoted_first == std::string::npos || b < quoted_first) &&
             m_blanks.find(token[b]) != std::string::npos)
        ++b;
      while (e > b && (quoted_first == std::string::npos || e > quoted_last) &&
             m_blanks.find(token[e - 1]) != std::string::npos)
        --e;
    }
    std::string t = token.substr(b, e - b);
    // A token that had quotes is kept even when empty, so a pair of quotes with nothing between
    // them still yields an empty token.
    if (!(m_drop_empty && t.empty() && quoted_first == std::string::npos)) tokens.push_back(t);
    token.clear();
    quoted_first = std::string::npos;
    quoted_last = 0;
  };

  char open_quote = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (open_quote) {
      if (c == open_quote) {
        open_quote = 0;
        quoted_last = token.size();
      } else {
        token += c;
      }
      continue;
    }
    if (!m_comment.empty() && text.compare(i, m_comment.size(), m_comment) == 0) {
      std::string::size_type eol = text.find('\n', i);
      if (eol == std::string::npos) break;
      i = eol - 1;  // the newline itself is handled as an ordinary character next
      continue;
    }
    if (m_quotes.find(c) != std::string::npos) {
      open_quote = c;
      if (quoted_first == std::string::npos) quoted_first = token.size();
      quoted_last = token.size();
      continue;
    }
    if (m_separators.find(c) != std::string::npos) {
      finish();
      continue;
    }
    token += c;
  }
  // An unclosed quote counts as quoted up to the end of the text, so its trailing blanks survive
  // the trimming in finish.
  if (open_quote) quoted_last = token.size();
  finish();
  return tokens;
}
