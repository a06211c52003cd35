// Runs a check in a forked child, so that a library loaded there is loaded afresh (its static
// initialiser runs again) whatever the test program loaded before.
#pragma once

#include <functional>
#include <string>

namespace test_tools {

// body returns "" when its checks passed, else what failed. The result is the child's text, or a
// note that the child died.
std::string run_in_child(const std::function<std::string()>& body);

}  // namespace test_tools
