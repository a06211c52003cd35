/*
 * Gives tests a private working directory, whole-file reading and writing, and equivalence proofs
 * through the external berkeley-abc program. The directory helper changes the working directory of
 * the whole process, so relative paths resolve there while it lives.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "blif_writer.h"

namespace test_support {

SCOPED_TEMP_DIR::SCOPED_TEMP_DIR() {
  char cwd[PATH_MAX];
  // If this fails, m_previous stays empty and the destructor does not try to go back.
  if (::getcwd(cwd, sizeof(cwd))) m_previous = cwd;
  std::string tmpl = (std::filesystem::temp_directory_path() / "phopt_test_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the template must be a writable string;
  // afterwards it holds the real path.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
  if (::chdir(m_path.c_str()) != 0) throw std::runtime_error("chdir failed");
}

SCOPED_TEMP_DIR::~SCOPED_TEMP_DIR() {
  // Leaves the directory before deleting it; a failure to go back is ignored.
  if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) {
  }
  // With an error code, remove_all reports a failure without throwing, which matters in a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

bool external_available() { return std::filesystem::is_directory(TEST_EXTERNAL_DIR); }

std::string external_file(const std::string& relative) {
  if (!external_available()) return std::string();
  return std::string(TEST_EXTERNAL_DIR) + "/" + relative;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  // Replaces any existing contents; the text is flushed when the stream is destroyed on return.
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << text;
}


bool abc_available() { return std::system("command -v berkeley-abc >/dev/null 2>&1") == 0; }

bool abc_equivalent(const char* command, const std::string& a, const std::string& b, std::string* log) {
  const std::string cmd = std::string("berkeley-abc -c \"") + command + " " + a + " " + b + "\" 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  if (log) *log = out;
  // The verdict rests on the printed text, not the exit status, so a missing program or unreadable
  // input counts as not equivalent.
  return out.find("Networks are equivalent") != std::string::npos;
}

bool abc_dsec_netlists(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b, const std::string& stem,
                       std::string* log) {
  // The process id keeps test processes running at the same time apart.
  const std::string base = ::testing::TempDir() + stem + "_" + std::to_string(getpid());
  const std::string fa = base + "_a.blif", fb = base + "_b.blif";
  BLIF_WRITER::write_file(a, fa);
  BLIF_WRITER::write_file(b, fb);
  const bool equal = abc_equivalent("dsec", fa, fb, log);
  // Kept for a look when the proof fails.
  if (equal) {
    std::remove(fa.c_str());
    std::remove(fb.c_str());
  }
  return equal;
}

}  // namespace test_support
