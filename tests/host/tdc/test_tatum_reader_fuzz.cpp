// Mutated .tatum files: every case loads or ends in an error naming the file, never in a crash or
// an exception of another kind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_mutator.h"
#include "tatum_reader.h"
#include "test_support.h"

TEST(TatumReaderFuzz, MutatedFilesLoadOrNameTheFile) {
  SKIP_WITHOUT_EXTERNAL();
  std::vector<std::string> seeds;
  for (const char* f : {"tatum/simple_comb.tatum", "tatum/simplest.single_clock.tatum"})
    seeds.push_back(test_support::read_file(test_support::external_file(f)));
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::FUZZ_MUTATOR m(21);
  int accepted = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = m.mutate(seeds[static_cast<size_t>(i) % seeds.size()]);
    test_support::write_file("f.tatum", text);
    try {
      tatum_test::read_tatum("f.tatum");
      ++accepted;
    } catch (const std::runtime_error& e) {
      ASSERT_EQ(std::string(e.what()).rfind("f.tatum:", 0), 0u) << e.what() << "\n--- input:\n" << text;
    }
  }
  EXPECT_GT(accepted, 0);
}
