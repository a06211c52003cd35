// Trick scripts: the small language in which the dispatch flows and the settings name the solution
// generators of one apply-loop run, for example "roll ; mdup -mi 30 ; resyn -bob -ma 4".
//
// A script is a list of tricks separated by ";", optionally wrapped in double quotes. A trick is a
// keyword, matched by prefix in the order rdup, roll, move, dup, mdup, bdup, resyn, followed by
// space-separated switches in any order: "-bob" (batch mode: per-driver flag off), "-mi N"
// (minimum margin improvement), "-ma N" (accepted solutions per run) and, for resyn, "-ml N" (the
// resynthesis LUT limit, -1 without it). apply_tricks builds the generators, runs them through one
// apply engine, destroys the engine and then the generators.
//
// Host choices: a script that begins with a double quote loses that quote, and its last character
// only when that is a double quote too; pieces that are empty or only spaces (";;", a trailing
// ";") and repeated spaces between words are dropped; a switch value converts as a signed base-10
// number from its leading characters, 0 without digits, limited to the int range.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tdc_incr_types.h"

class PHOPT_SOLN_GENERATOR;

class PHOPT_TRICK {
 public:
  using GENERATORS = std::vector<std::unique_ptr<PHOPT_SOLN_GENERATOR>>;

  // Runs the script: a crit range of 0 or less runs the critical-path loop on the domain (null: all
  // domains), above 0 one iteration of the new-form TNS loop. An empty script does nothing. The
  // quotes are stripped from the caller's string. An unknown keyword is the internal error "trick".
  static void apply_tricks(std::string& script, int crit_range, TDC_INCR_WNS_DOMAIN* domain);
  // The generators of a non-empty script in script order, with their switches applied; strips the
  // quotes from the caller's string. An unknown keyword is the internal error "trick" (nothing built
  // is left behind).
  static GENERATORS build_generators(std::string& script);
  // The trick script of a setting; one holding an unknown keyword is a host error naming the
  // setting and the word, and gives the empty script.
  static std::string get_setting(const char* name);
  // True when one of the trick's space-separated words equals the name.
  static bool getSwitch(std::string& trick, const char* name);
  // The number after the first word equal to the name that has a following word; the default when
  // there is none (a name that is the last word is ignored).
  static int getIntSwitch(std::string& trick, const char* name, int default_value);
  // The token at the index, advancing the index; null at the end.
  static std::string* nextToken(std::vector<std::string>& tokens, unsigned& index);
};
