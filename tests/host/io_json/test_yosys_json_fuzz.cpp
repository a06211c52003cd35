// Mutated Yosys JSON netlists: every case loads or ends in an error naming the file, never in a
// crash (the sanitizer build runs this too), a hang or a half-loaded design.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_mutator.h"
#include "test_support.h"
#include "yosys_json_reader.h"

TEST(ReaderFuzz, YosysJsonFiles) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::vector<std::string> seeds = test_support::fuzz_seeds(
      {R"({"modules": {"top": {"ports": {"a": {"direction": "input", "bits": [2, 3]},
        "y": {"direction": "output", "bits": [5, 6]}},
        "cells": {"g": {"type": "$and", "parameters": {"A_WIDTH": "10", "B_WIDTH": 2, "Y_WIDTH": "00000010"},
                        "connections": {"A": [2, 3], "B": [3, "1"], "Y": [4, 5]}},
                  "s": {"type": "$shiftx", "parameters": {"A_SIGNED": 0, "B_SIGNED": 0, "A_WIDTH": 2, "B_WIDTH": 1,
                        "Y_WIDTH": 1}, "connections": {"A": [2, 3], "B": [4], "Y": [6]}}},
        "netnames": {"w": {"hide_name": 0, "bits": [4, 5], "attributes": {"init": "01"}}}}}})"},
      TEST_SOURCE_DIR, {"examples/memrec/small_rom.json", "examples/memrec/small_dual_port_ram.json"});
  test_support::FUZZ_MUTATOR m(15);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = m.mutate(seeds[static_cast<size_t>(i) % seeds.size()]);
    YOSYS_JSON_DESIGN design;
    std::string error;
    if (yosys_json_read_text(text, "f.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) {
      ++accepted;
    } else {
      ASSERT_TRUE(error.rfind("f.json:", 0) == 0) << error << "\n--- input:\n" << text;
      ASSERT_EQ(design.netlist, nullptr) << "nothing is returned from a bad file";
    }
  }
  EXPECT_GT(accepted, 0);
}
