/*
 * Recognises cells by name in two ways. blif_library_cell searches a constant table, whose logic
 * entries carry a function from packed input bits to the output value. blif_flop_cell decodes the
 * name itself, as a prefix followed by one letter per control. It has three outcomes: false for a
 * name it does not know, true with an empty error and a filled cell, or true with an error text
 * for a cell that is refused. A caller must therefore look at the error before it uses the cell.
 */
#include "blif_cell_library.h"

namespace {

bool bit(unsigned in, int i) { return ((in >> i) & 1u) != 0; }

// The order of a cell's inputs fixes the bit numbers its function reads, so the two must change
// together. For $_MUX4_, S is bit 4 and T bit 5: with S=1 and T=0 the index is 1 and the output is
// B.
const BLIF_LIBRARY_CELL kCells[] = {
    {BLIF_LIBRARY_CELL::LOGIC, "$_BUF_", {"A"}, "Y", [](unsigned in) { return bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NOT_", {"A"}, "Y", [](unsigned in) { return !bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AND_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) && bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NAND_", {"A", "B"}, "Y", [](unsigned in) { return !(bit(in, 0) && bit(in, 1)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) || bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NOR_", {"A", "B"}, "Y", [](unsigned in) { return !(bit(in, 0) || bit(in, 1)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_XOR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) != bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_XNOR_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) == bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_ANDNOT_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) && !bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_ORNOT_", {"A", "B"}, "Y", [](unsigned in) { return bit(in, 0) || !bit(in, 1); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_MUX_", {"A", "B", "S"}, "Y", [](unsigned in) { return bit(in, 2) ? bit(in, 1) : bit(in, 0); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_NMUX_", {"A", "B", "S"}, "Y", [](unsigned in) { return !(bit(in, 2) ? bit(in, 1) : bit(in, 0)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AOI3_", {"A", "B", "C"}, "Y", [](unsigned in) { return !((bit(in, 0) && bit(in, 1)) || bit(in, 2)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OAI3_", {"A", "B", "C"}, "Y", [](unsigned in) { return !((bit(in, 0) || bit(in, 1)) && bit(in, 2)); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_AOI4_", {"A", "B", "C", "D"}, "Y",
     [](unsigned in) { return !((bit(in, 0) && bit(in, 1)) || (bit(in, 2) && bit(in, 3))); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_OAI4_", {"A", "B", "C", "D"}, "Y",
     [](unsigned in) { return !((bit(in, 0) || bit(in, 1)) && (bit(in, 2) || bit(in, 3))); }, false, false},
    {BLIF_LIBRARY_CELL::LOGIC, "$_MUX4_", {"A", "B", "C", "D", "S", "T"}, "Y",
     [](unsigned in) { return bit(in, (bit(in, 5) ? 2 : 0) + (bit(in, 4) ? 1 : 0)); }, false, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$dff", {"D", "CLK"}, "Q", nullptr, false, false},
    {BLIF_LIBRARY_CELL::FLIP_FLOP, "$_FF_", {"D"}, "Q", nullptr, false, true},
};

}  // namespace

// The result points into the static table: it stays valid for the whole run and the caller does
// not own it.
const BLIF_LIBRARY_CELL* blif_library_cell(const std::string& name) {
  for (const BLIF_LIBRARY_CELL& c : kCells)
    if (name == c.name) return &c;
  return nullptr;
}

bool blif_flop_cell(const std::string& name, BLIF_FLOP_CELL* cell, std::string* error) {
  error->clear();
  *cell = BLIF_FLOP_CELL();
  struct FORM {
    const char* prefix;
    const char* letters;  // what each letter of the suffix gives: C clock, R reset, V value, E enable
    BLIF_FLOP_CELL::RESET reset;
  };
  // Two forms may share a prefix; the length tells them apart. "$_DFF_P_" has 6+1+1 characters and
  // "$_DFF_PN0_" has 6+3+1.
  static const FORM kForms[] = {
      {"$_DFF_", "C", BLIF_FLOP_CELL::NO_RESET},        {"$_DFF_", "CRV", BLIF_FLOP_CELL::ASYNC},
      {"$_DFFE_", "CE", BLIF_FLOP_CELL::NO_RESET},      {"$_DFFE_", "CRVE", BLIF_FLOP_CELL::ASYNC},
      {"$_SDFF_", "CRV", BLIF_FLOP_CELL::SYNC},         {"$_SDFFE_", "CRVE", BLIF_FLOP_CELL::SYNC},
      {"$_SDFFCE_", "CRVE", BLIF_FLOP_CELL::SYNC_GATED}};
  for (const FORM& f : kForms) {
    const std::string prefix = f.prefix, letters = f.letters;
    if (name.size() != prefix.size() + letters.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.back() != '_')
      continue;
    BLIF_FLOP_CELL c;
    c.reset = f.reset;
    bool ok = true;
    // Letter i of the form says what character i after the prefix means. "$_DFFE_PN0P_" reads as
    // C=P rising clock, R=N active-low reset, V=0 reset value, E=P active-high enable. The loop
    // stops at the first character that does not fit.
    for (size_t i = 0; i < letters.size() && ok; ++i) {
      const char v = name[prefix.size() + i];
      if (letters[i] == 'V') {
        ok = v == '0' || v == '1';
        c.reset_value = v == '1';
        continue;
      }
      ok = v == 'P' || v == 'N';
      const bool inverted = v == 'N';
      if (letters[i] == 'C') c.clock_inverted = inverted;
      if (letters[i] == 'R') c.reset_inverted = inverted;
      if (letters[i] == 'E') {
        c.has_enable = true;
        c.enable_inverted = inverted;
      }
    }
    // A bad letter only rules out this form. A name such as "$_DFF_X_" fits none and ends in
    // false, with the cell at its defaults.
    if (!ok) continue;
    // Only the asynchronous set is refused; a synchronous reset to 1 passes.
    if (c.reset == BLIF_FLOP_CELL::ASYNC && c.reset_value) {
      *error = "cell '" + name + "': a flip-flop with an asynchronous set is not supported (the flip-flop has no preset)";
      return true;
    }
    *cell = c;
    return true;
  }
  // The prefix alone decides here, whatever the polarity letters are. The closing underscore keeps
  // "$_DFFSR_" from also matching the "$_DFFSRE_" names.
  for (const char* prefix : {"$_DFFSR_", "$_DFFSRE_", "$_ALDFF_", "$_ALDFFE_", "$_DLATCH_", "$_DLATCHSR_", "$_SR_"})
    if (name.compare(0, std::string(prefix).size(), prefix) == 0) {
      *error = "cell '" + name + "' is not supported (set-reset, asynchronous-load and level-sensitive cells have no flip-flop atom)";
      return true;
    }
  return false;
}
