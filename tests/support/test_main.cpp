// Test main: every test starts on a host in its start state.
#include <gtest/gtest.h>

#include "host_test.h"

namespace {

class HOST_RESET_LISTENER : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { host_test::reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new HOST_RESET_LISTENER);
  return RUN_ALL_TESTS();
}
