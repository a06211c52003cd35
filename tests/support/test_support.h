// Helpers shared by the tests.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;

namespace test_support {

// Creates a fresh directory under the system's temporary folder and makes it the current directory;
// the destructor goes back and removes it with its contents.
class SCOPED_TEMP_DIR {
 public:
  SCOPED_TEMP_DIR();
  ~SCOPED_TEMP_DIR();
  SCOPED_TEMP_DIR(const SCOPED_TEMP_DIR&) = delete;
  SCOPED_TEMP_DIR& operator=(const SCOPED_TEMP_DIR&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_previous;
};

// Path of a file under the external test inputs; empty when that folder is absent.
std::string external_file(const std::string& relative);
bool external_available();
// Whole file as text; throws when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// True when berkeley-abc is on the PATH.
bool abc_available();
// Runs berkeley-abc's equivalence command ("cec" or "dsec") on two BLIF files; true when it reports
// the networks equivalent. Its output goes to *log when given.
bool abc_equivalent(const char* command, const std::string& a, const std::string& b, std::string* log);
// Writes both atom netlists as BLIF ("<stem>_a.blif", "<stem>_b.blif" in the test's temporary
// folder) and proves them sequentially equivalent with berkeley-abc's "dsec".
bool abc_dsec_netlists(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b, const std::string& stem,
                       std::string* log);

}  // namespace test_support

// Skips the current test, with the reason, when the external inputs are absent.
#define SKIP_WITHOUT_EXTERNAL()                                                        \
  do {                                                                                 \
    if (!test_support::external_available())                                           \
      GTEST_SKIP() << "external test inputs not found at " TEST_EXTERNAL_DIR;          \
  } while (0)
