#include "verilog_design_input.h"

#include "design_file_kind.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "cfg.h"
#include "fio_interrupt_cleanup.h"

extern char** environ;

namespace host_program {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A temporary folder that is removed with everything in it.
class SCOPED_WORK_DIR {
 public:
  SCOPED_WORK_DIR() {
    std::string pattern = (std::filesystem::temp_directory_path() / "memrec-host-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) m_path = buf.data();
    if (!m_path.empty()) m_entry = FIO_INTERRUPT_CLEANUP::add(m_path, FIO_INTERRUPT_CLEANUP::KIND::FOLDER);
  }
  ~SCOPED_WORK_DIR() {
    std::error_code ec;
    if (m_path.empty()) return;
    FIO_INTERRUPT_CLEANUP::remove(m_entry);
    std::filesystem::remove_all(m_path, ec);
  }
  SCOPED_WORK_DIR(const SCOPED_WORK_DIR&) = delete;
  SCOPED_WORK_DIR& operator=(const SCOPED_WORK_DIR&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  int m_entry = -1;  // in the interrupt clean-up table
};

// The first line of yosys's output with "ERROR:" and the lines after it, else its last lines.
std::string yosys_failure(const std::string& log_path) {
  std::ifstream in(log_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("ERROR:") != std::string::npos) {
      from = i;
      break;
    }
  std::string text;
  for (size_t i = from; i < lines.size() && i < from + 5; ++i) text += (text.empty() ? "" : " ") + lines[i];
  return text.empty() ? "no output" : text;
}

// Runs the program args[0] (found on PATH) with `args`, its output into `log_path`. The exit code,
// or -1 with `error` set when it could not be started, was killed, or ran longer than
// `time_limit_s` seconds (0: no limit; it is killed then).
int run_child(const std::vector<std::string>& args, const std::string& log_path, int time_limit_s,
              std::string* error) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = std::string("cannot run ") + args[0] + ": " + std::strerror(rc);
    return -1;
  }
  // A stopping signal kills it too.
  FIO_INTERRUPT_CLEANUP::set_child(pid);
  struct CHILD_DONE {
    ~CHILD_DONE() { FIO_INTERRUPT_CLEANUP::set_child(0); }
  } child_done;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const pid_t done = waitpid(pid, &status, time_limit_s > 0 ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      *error = std::string("lost the ") + args[0] + " process";
      return -1;
    }
    if (done == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(time_limit_s)) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      *error = std::string(args[0]) + " did not finish within " + std::to_string(time_limit_s) +
               " s (setting \"" + YOSYS_TIME_LIMIT_SETTING + "\")";
      return -1;
    }
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) {
    // posix_spawnp may report a missing program through the child's exit code 127; a program
    // that ran and wrote its own reason keeps it.
    std::error_code ec;
    if (WEXITSTATUS(status) == 127 && std::filesystem::file_size(log_path, ec) == 0)
      *error = std::string("cannot run ") + args[0] + " (is it installed?)";
    return WEXITSTATUS(status);
  }
  *error = std::string(args[0]) + " was killed";
  return -1;
}

bool plain_module_name(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  return !std::isdigit(static_cast<unsigned char>(name[0])) && name[0] != '$';
}

// The component models read as black boxes before the design's hierarchy is checked, so that cells
// the design instantiates itself stay cells (a design's own module of that name is kept).
std::string memory_model_reads() {
  std::string reads;
  for (const char* model : {"orvsyncram", "orvdpram", "orvshift_taps", "lpm_rom"}) {
    const std::string file = std::string(MEMREC_HOST_MODEL_DIR) + "/" + model + ".v";
    if (std::filesystem::is_regular_file(file)) reads += "read_verilog -lib -nooverwrite " + file + "; ";
  }
  return reads;
}

}  // namespace

bool is_verilog_file(const std::string& path) { return ends_with(path, ".v") || ends_with(path, ".sv"); }

bool yosys_arguments(const std::string& verilog, const std::string& top, const std::string& json_path,
                     std::vector<std::string>* args, std::string* error, const char* prepare) {
  if (!top.empty() && !plain_module_name(top)) {
    *error = "--top " + top + ": not a module name (letters, digits, _ and $)";
    return false;
  }
  // The file names are arguments of their own, never part of the script; a name starting with
  // '-' (an option) or '~' (a home folder) is made relative, and the characters yosys would take
  // for a file pattern are escaped, so that yosys reads exactly the file given.
  std::string file = !verilog.empty() && (verilog[0] == '-' || verilog[0] == '~') ? "./" : "";
  for (char c : verilog) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\\') file += '\\';
    file += c;
  }
  const std::string script = memory_model_reads() + "hierarchy -check " + (top.empty() ? "-auto-top" : "-top " + top) + "; " +
                             prepare;
  *args = {"yosys", "-q", "-p", script, "-o", json_path, file};
  return true;
}

bool read_design(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                 std::string* error, const char* prepare) {
  if (!is_verilog_file(path)) return check_yosys_json_file(path, error) && yosys_json_read(path, options, out, error);
  if (!std::filesystem::is_regular_file(path)) {
    *error = path + ": cannot be read";
    return false;
  }
  SCOPED_WORK_DIR dir;
  if (dir.path().empty()) {
    *error = path + ": no temporary folder for yosys's output";
    return false;
  }
  const std::string json_path = dir.path() + "/design.json", log_path = dir.path() + "/yosys.log";
  std::vector<std::string> args;
  if (!yosys_arguments(path, options.top, json_path, &args, error, prepare)) {
    *error = path + ": " + *error;
    return false;
  }
  std::string run_error;
  const int rc = run_child(args, log_path, cfg_get_int_value(YOSYS_TIME_LIMIT_SETTING, 600), &run_error);
  if (rc != 0) {
    *error = path + ": yosys failed: " + (run_error.empty() ? yosys_failure(log_path) : run_error);
    return false;
  }
  YOSYS_JSON_READ_OPTIONS json_options = options;
  json_options.top.clear();  // the hierarchy top is marked in the JSON
  if (!yosys_json_read(json_path, json_options, out, error)) {
    // Name the Verilog file rather than the temporary JSON.
    const size_t at = error->find(json_path);
    if (at != std::string::npos) error->replace(at, json_path.size(), path + " (through yosys)");
    return false;
  }
  return true;
}

}  // namespace host_program
