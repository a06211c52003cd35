/*
 * Parses a trick script into generator objects and runs them through one apply engine. The text is
 * cut at ";" into tricks, the start of each trick picks the generator class, and the switches are
 * then looked up by name in the trick's words. get_setting checks the keywords of a configured
 * script beforehand, so that a user's typing error is reported against the setting and does not
 * end as an internal error in build_generators.
 */
#include "phopt_trick.h"

#include <climits>
#include <cstdlib>

#include "cfg.h"
#include "ktl_tokenizer_sys.h"
#include "phopt_apply.h"
#include "phopt_assert.h"
#include "phopt_trick_generators.h"

namespace {

std::vector<std::string> split(const std::string& text, const char* separator) {
  return KTL_TOKENIZER(separator, " ", "", "", true, true).tokenize(text);
}

// Leading sign and digits as a base-10 int; 0 without digits, saturated at the int range.
int to_int(const std::string& word) {
  const long value = std::strtol(word.c_str(), nullptr, 10);
  // Where long has 64 bits, 3000000000 is cut to INT_MAX here; where it has 32, strtol has already
  // saturated.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The keywords in matching order; a trick is the first whose keyword begins it.
const char* const s_keywords[] = {"rdup", "roll", "move", "dup", "mdup", "bdup", "resyn"};
// The values index s_keywords, so both lists must keep the same order, and NONE must stay last
// because it is also the loop bound.
enum KEYWORD { RDUP, ROLL, MOVE, DUP, MDUP, BDUP, RESYN, NONE };

KEYWORD keyword_of(const std::string& trick) {
  // rfind with position 0 matches only at the start, so "mdup -mi 30" is not taken for "dup". No
  // keyword begins another one, but a longer word such as "rolling" still counts as "roll".
  for (int k = RDUP; k < NONE; ++k)
    if (trick.rfind(s_keywords[k], 0) == 0) return static_cast<KEYWORD>(k);
  return NONE;
}

std::unique_ptr<PHOPT_SOLN_GENERATOR> make_generator(std::string& trick) {
  switch (keyword_of(trick)) {
    case RDUP: return std::make_unique<PHOPT_RDUP>(0);
    case ROLL: return std::make_unique<PHOPT_ROLLER>();
    // Three keywords share this class and differ only in the first argument: 2 for move, 1 for
    // dup, 0 for mdup.
    case MOVE: return std::make_unique<PHOPT_MDUP>(2, false);
    case DUP: return std::make_unique<PHOPT_MDUP>(1, false);
    case MDUP: return std::make_unique<PHOPT_MDUP>(0, false);
    case BDUP: return std::make_unique<PHOPT_BDUP>();
    // "-ml" is read here and not with the other switches because the constructor needs it.
    case RESYN: return std::make_unique<PHOPT_RES>(PHOPT_TRICK::getIntSwitch(trick, "-ml", -1), false);
    case NONE: break;
  }
  PHOPT_INTERNAL_ERROR("trick");
  return nullptr;
}

}  // namespace

PHOPT_TRICK::GENERATORS PHOPT_TRICK::build_generators(std::string& script) {
  if (!script.empty() && script.front() == '"') {
    script.erase(0, 1);
    if (!script.empty() && script.back() == '"') script.pop_back();
  }
  GENERATORS gens;
  for (std::string trick : split(script, ";")) {
    std::unique_ptr<PHOPT_SOLN_GENERATOR> gen = make_generator(trick);
    gen->m_per_driver = !getSwitch(trick, "-bob");
    gen->m_min_margin_improve = getIntSwitch(trick, "-mi", 0);
    gen->m_max_accepts = getIntSwitch(trick, "-ma", 0);
    // The name is the first word as written, without switches: "mdup -mi 30" gives "mdup".
    gen->m_trick = split(trick, " ").empty() ? trick : split(trick, " ").front();
    gens.push_back(std::move(gen));
  }
  return gens;
}

std::string PHOPT_TRICK::get_setting(const char* name) {
  std::string script = cfg_get_value(name);
  std::string text = script;
  // Only the opening quote has to go, since it would hide the first keyword; a closing quote after
  // a keyword does not disturb a prefix match. The stripping is done on a copy, so the returned
  // script keeps its quotes for build_generators to remove.
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  for (const std::string& trick : split(text, ";")) {
    if (keyword_of(trick) != NONE) continue;
    // A long value is named by its beginning only.
    const std::string word = split(trick, " ").empty() ? trick : split(trick, " ").front();
    const std::string shown = word.size() > 40 ? word.substr(0, 40) + "..." : word;
    const std::string expected = "a list of tricks (\"" + shown + "\" is none of rdup, roll, move, dup, mdup, bdup, resyn)";
    cfg_report_bad_value(name, expected.c_str());
    return std::string();
  }
  return script;
}

void PHOPT_TRICK::apply_tricks(std::string& script, int crit_range, TDC_INCR_WNS_DOMAIN* domain) {
  if (script.empty()) return;
  GENERATORS owned = build_generators(script);
  // The engine gets plain pointers, while the generators stay owned by the list above.
  std::vector<PHOPT_SOLN_GENERATOR*> gens;
  for (const auto& gen : owned) gens.push_back(gen.get());
  {
    // The inner block ends the engine's life before the generators are released. The domain is
    // used only by the critical-path call.
    PHOPT_APPLY engine;
    if (crit_range > 0)
      engine.apply_tns(gens, crit_range, 1, true);  // one iteration, in the new form
    else
      engine.apply_crit_paths(gens, domain);
  }
  // The engine is gone before the generators, which go in list order.
  for (auto& gen : owned) gen.reset();
}

bool PHOPT_TRICK::getSwitch(std::string& trick, const char* name) {
  std::vector<std::string> words = split(trick, " ");
  unsigned index = 0;
  while (std::string* word = nextToken(words, index))
    if (*word == name) return true;
  return false;
}

int PHOPT_TRICK::getIntSwitch(std::string& trick, const char* name, int default_value) {
  std::vector<std::string> words = split(trick, " ");
  unsigned index = 0;
  while (std::string* word = nextToken(words, index)) {
    if (*word != name) continue;
    // A copy of the index is advanced, so the word taken as a value is still examined as a
    // possible name. In "-mi -ma 4", "-mi" takes "-ma" as its value and gives 0, while a lookup of
    // "-ma" still gives 4.
    unsigned next = index;
    if (std::string* value = nextToken(words, next)) return to_int(*value);
  }
  return default_value;
}

std::string* PHOPT_TRICK::nextToken(std::vector<std::string>& tokens, unsigned& index) {
  if (index >= tokens.size()) return nullptr;
  // The pointer refers into the caller's vector and is valid only as long as that vector is
  // unchanged.
  return &tokens[index++];
}
