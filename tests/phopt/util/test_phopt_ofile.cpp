/*
 * Exercises the life of a PHOPT_OFILE: the constructor checks the name, makes the directory, picks
 * a free file name and opens it, and the destructor closes the file and reports the outcome. Tests
 * run in a SCOPED_TEMP_DIR, so relative names resolve in an empty folder. Notes are read back from
 * the "PHOPT::Verify" host channel, whose level is set before the PHOPT_MSG is built. Failures are
 * observed as internal errors, through construction_error() or a local catch.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_msg.h"
#include "phopt_ofile.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Levels are left out; only the text and order of the notes are compared.
std::vector<std::string> notes() {
  std::vector<std::string> t;
  for (const auto& l : host_record::debug_lines("PHOPT::Verify")) t.push_back(l.text);
  return t;
}

// The text of the internal error that constructing the file raises, "" when none.
std::string construction_error(const char* dir, const char* name, const char* ext, PHOPT_MSG* msg = nullptr) {
  try {
    PHOPT_OFILE f(dir, name, ext, msg);
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    // The module is checked here, so the callers need to compare only the text.
    EXPECT_EQ(e.module(), "PHOPT");
    return e.text();
  }
  // Also reached after a successful construction, by which time the file object has been destroyed
  // and its file closed.
  return "";
}

}  // namespace

TEST(PhoptOfile, NamesNeverOverwrite) {
  struct CASE {
    const char* dir;
    std::vector<std::string> names;
  } cases[] = {{"vdump", {"vdump/top.v", "vdump/top_0.v", "vdump/top_1.v"}},
               {nullptr, {"top.v", "top_0.v", "top_1.v"}}};
  for (const CASE& c : cases) {
    test_support::SCOPED_TEMP_DIR tmp;
    MSG_D::set_channel_level("PHOPT::Verify", 2);
    PHOPT_MSG msg("Verify");
    host_record::clear();
    // The object dies at the end of each pass, so its file is flushed and closed before the next
    // one opens. That gives the strict opened/closed pairs expected below and lets the contents be
    // read afterwards.
    for (size_t i = 0; i < c.names.size(); ++i) {
      PHOPT_OFILE f(c.dir, "top", "v", &msg);
      EXPECT_EQ(f.get_filename(), c.names[i]);
      f.m_file << "file " << i << "\n";
    }
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(test_support::read_file(c.names[i]), "file " + std::to_string(i) + "\n");
    std::vector<std::string> expect;
    if (c.dir) expect.push_back("Created Directory: vdump");  // once: later objects find it
    for (const std::string& n : c.names) {
      expect.push_back("Opened file " + n + " for write.");
      expect.push_back("Closed file " + n + ".");
    }
    // For "vdump" this is seven notes: one for the directory, then two for each of three files.
    EXPECT_EQ(notes(), expect);
  }
}

// The name is taken by creating the file exclusively: whatever already holds a name (a file with
// contents, a dangling link) is passed over, never written.
TEST(PhoptOfile, ExistingEntriesAreNotTouched) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("top.v", "keep");
  // A check that follows links would call this name free, and a plain open would then create
  // missing_target through the link.
  fs::create_symlink("missing_target", "top_0.v");
  {
    PHOPT_OFILE f(nullptr, "top", "v", nullptr);
    EXPECT_EQ(f.get_filename(), "top_1.v");
    f.m_file << "new";
  }
  EXPECT_EQ(test_support::read_file("top.v"), "keep");
  EXPECT_FALSE(fs::exists("missing_target"));
  EXPECT_EQ(test_support::read_file("top_1.v"), "new");
}

TEST(PhoptOfile, FailuresAreInternalErrors) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("plain_file", "x");
  std::string n123(123, 'n');  // "<n123>.v" is 125 characters, "<n123>_0.v" 127
  std::string n124(124, 'n');  // 126 and 128
  std::string n126(126, 'n');  // 128
  // The limit applies to the whole path, directory and separator included: 127 characters pass and
  // 128 fail. "d/" + 124 + ".v" makes 128. A numbered candidate adds two characters for "_0", so a
  // name that fits at first can fail once its plain form is taken.
  struct CASE {
    const char* what;
    const char* dir;
    std::string name;
    const char* ext;
    bool pre_create;  // create name.ext first, so that a numbered candidate is needed
    std::string error;
  } cases[] = {
      {"directory names a file", "plain_file", "top", "v", false, "Cannot create directory plain_file."},
      {"directory cannot be created", "no_such/sub", "top", "v", false, "Cannot create directory no_such/sub."},
      {"127 characters", nullptr, std::string(125, 'a'), "v", false, ""},
      {"128 characters", nullptr, n126, "v", false, "num_chars < BUF_SIZE"},
      {"numbered candidate of 127", nullptr, n123, "v", true, ""},
      {"numbered candidate of 128", nullptr, n124, "v", true, "num_chars < BUF_SIZE"},
      {"with directory: 128", "d", std::string(124, 'b'), "v", false, "num_chars < BUF_SIZE"},
      {"name climbs up", nullptr, "../escape", "v", false,
       "Output file name \"../escape\" with extension \"v\" is not a plain file name."},
      {"name with a slash", "vdump", "sub/top", "v", false,
       "Output file name \"sub/top\" with extension \"v\" is not a plain file name."},
      {"name is ..", "vdump", "..", "v", false,
       "Output file name \"..\" with extension \"v\" is not a plain file name."},
      {"extension climbs up", "vdump", "top", "v/../../escape", false,
       "Output file name \"top\" with extension \"v/../../escape\" is not a plain file name."},
      {"empty name", nullptr, "", "v", false, "Output file name \"\" with extension \"v\" is not a plain file name."},
  };
  for (const CASE& c : cases) {
    // Occupies the plain name, which forces the constructor on to the "_0" candidate.
    if (c.pre_create) test_support::write_file(c.name + "." + c.ext, "");
    EXPECT_EQ(construction_error(c.dir, c.name.c_str(), c.ext), c.error) << c.what;
  }
  EXPECT_FALSE(fs::exists("../escape.v"));
  EXPECT_FALSE(fs::exists("vdump"));  // refused before the directory is made
  // A null name is refused with the same message as an empty one.
  EXPECT_EQ(construction_error(nullptr, nullptr, "v"),
            "Output file name \"\" with extension \"v\" is not a plain file name.");
}

// When the file cannot be created, nothing claims it was opened or written, and no file is left.
TEST(PhoptOfile, OpenFailureIsNotReportedAsSuccess) {
  test_support::SCOPED_TEMP_DIR tmp;
  fs::create_directory("locked");
  // Read and execute without write: the directory can be entered and listed, but an ordinary user
  // can create nothing in it.
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct CASE {
    const char* dir;  // an existing directory in which no file can be created
    // Permission bits do not bind a privileged process, so access() decides at run time whether
    // "locked" is a meaningful case. /proc/self refuses new files whoever asks.
    bool usable;
  } cases[] = {{"/proc/self", true}, {"locked", ::access("locked", W_OK) != 0}};
  for (const CASE& c : cases) {
    if (!c.usable) continue;  // a process that may write anywhere
    MSG_D::set_channel_level("PHOPT::Verify", 2);
    PHOPT_MSG msg("Verify");
    host_record::clear();
    EXPECT_EQ(construction_error(c.dir, "top", "v", &msg), "m_file.is_open()") << c.dir;
    EXPECT_TRUE(notes().empty()) << c.dir;
  }
  // Write permission comes back so that the temporary directory's cleanup could delete an entry
  // left inside.
  fs::permissions("locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty("locked"));
}

TEST(PhoptOfile, CloseNotes) {
  struct CASE {
    const char* what;
    int action;  // 0 none, 1 stream failure, 2 closed early
    std::string note;
    bool throws;
  } cases[] = {{"normal", 0, "Closed file top.v.", false},
               {"write failure", 1, "Could not write file top.v.", false},
               {"closed by the user", 2, "", true}};
  for (const CASE& c : cases) {
    test_support::SCOPED_TEMP_DIR tmp;
    MSG_D::set_channel_level("PHOPT::Verify", 2);
    PHOPT_MSG msg("Verify");
    bool threw = false;
    // The object's scope ends inside the try block, so an error raised by its destructor reaches
    // the handler. This relies on the destructor being allowed to throw; otherwise the program
    // would terminate.
    try {
      PHOPT_OFILE f(nullptr, "top", "v", &msg);
      // Setting badbit stands in for a failed write; the file stays open, so the destructor
      // reports the failure in its note and does not throw.
      if (c.action == 1) f.m_file.setstate(std::ios::badbit);
      if (c.action == 2) f.m_file.close();
      // Comes last in the scope to drop the opening note; what remains in the record was written
      // by the destructor.
      host_record::clear();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      threw = true;
      EXPECT_EQ(e.text(), "m_file.is_open()");
    }
    EXPECT_EQ(threw, c.throws) << c.what;
    EXPECT_EQ(notes(), c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}) << c.what;
  }
}
