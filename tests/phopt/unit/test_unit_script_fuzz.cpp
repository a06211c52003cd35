// Mutated unit scripts on a small placed design: every case runs to its end, each refused line is
// reported with the script's name and line, and nothing crashes (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <string>

#include "../design/design_fixture.h"
#include "fuzz_mutator.h"
#include "msg_internal_error.h"
#include "phopt_unit.h"
#include "test_support.h"

namespace {

// Each test gets a chain d -> a -> l -> q, with clk driving both flip-flops; these are the names
// the seed scripts use, so an unmutated command can find its atom.
class UnitScriptFuzz : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    CDB_ATOM_NODE* a = b.ff("a", b.out(d), b.out(clk));
    CDB_ATOM_NODE* l = b.lut("l", {b.out(a)}, 0x1);
    CDB_ATOM_NODE* q = b.ff("q", b.out(l), b.out(clk));
    float x = 1;
    // The five atoms land at x = 1, 2, 3, 4 and 5 in list order, all at y = 2.
    for (CDB_ATOM_NODE* atom : {clk, d, a, l, q}) b.place(atom, x++, 2.0f);
    install_facade(2);
    init(PHOPT_STRATEGY_POST_QUENCH);
  }
};

// Accepts only the form "file:digits: message". For "s.txt:3: bad" the scan starts at index 6,
// takes one digit and must then find ": " at index 7; "s.txt:: bad" fails for want of a digit.
bool names_line(const std::string& error, const std::string& file) {
  if (error.rfind(file + ":", 0) != 0) return false;
  size_t i = file.size() + 1, digits = 0;
  while (i < error.size() && std::isdigit(static_cast<unsigned char>(error[i]))) ++i, ++digits;
  return digits > 0 && error.compare(i, 2, ": ") == 0;
}

}  // namespace

TEST_F(UnitScriptFuzz, MutatedScriptsEndInResultsOrLineErrors) {
  test_support::SCOPED_TEMP_DIR dir;
  const std::string seeds[] = {
      "set_loc 3 4 q\nmarker get\nreg_chain a 2\nmarker goto\nset_lutmask 0x6 l\ncheck_legal_lab 99\n",
      "create_lab_database 2\nadd_atom_to_lab a 1 0 0\nadd_atom_to_lab_loc l 2 1\ndump_locs locs.txt\n"
      "load_locs locs.txt\nanno_ff 5 nonode\n",
      "dup_undup a 2\nundup a\nroll_one l\nmarker get\nset_loc 1.5 2.5 a\nmarker goto\nmarker get\n"};
  const std::string script = "s.txt";
  // The fixed seed makes each run produce the same 1500 scripts, 500 from each seed text.
  test_support::FUZZ_MUTATOR m(21);
  int clean = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text = m.mutate(seeds[i % 3]);
    test_support::write_file(script, text);
    std::string path = script;
    // The unit is new for each script, but the design is built once in SetUp, so whatever one
    // script leaves edited is what the next one starts from.
    PHOPT_UNIT unit(nullptr, &path);
    try {
      unit.Run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      FAIL() << "internal error: " << e.what() << "\n--- script:\n" << text;
    }
    for (const std::string& error : unit.get_script_errors())
      ASSERT_TRUE(names_line(error, script)) << error << "\n--- script:\n" << text;
    if (unit.get_script_errors().empty()) ++clean;
  }
  // If every script were refused, the loop would have exercised only error paths; at least one
  // must run without an error.
  EXPECT_GT(clean, 0);
}
