/*
 * Carries a command-line host program from its arguments to its exit status. run_program wraps
 * run_body in run_guarded, which turns the exceptions it catches into error lines and exit status
 * 1. run_body parses the arguments, checks settings and output paths, loads the program's shared
 * library and passes its handle to the program's callback, then writes the JSON report and the
 * summary line. Terminal output and report draw on one RUN object behind run_state(), while
 * settings live in the process-wide cfg store, which parse fills as it reads. The echo sink and
 * the worker threads are set up before the library is loaded, so both are in place when its code
 * first runs.
 */
#include "host_program.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "address_space_threads.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "host_settings.h"
#include "json_report_text.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "msg_internal_error.h"

#ifndef HOST_PROGRAMS_VERSION
#define HOST_PROGRAMS_VERSION "0.0.0"
#endif

namespace host_program {
namespace {

// The run's state the terminal output and the report share.
struct RUN {
  // Not owned. It is null until run_body sets it, and until then program_name() answers "host".
  const PROGRAM* program = nullptr;
  // Holds the defaults until parse has returned, so -q and the wanted debug channels have no
  // effect on output made during parsing.
  OPTIONS options;
  // Paths in the order they were noted; base_report copies the list as it stands at that moment.
  std::vector<std::string> files_written;
  // Taken when run_state() is first called; the progress times and total_s both count from here.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

RUN& run_state() {
  static RUN r;
  return r;
}

const char* program_name() { return run_state().program ? run_state().program->name : "host"; }

// Folder of the running executable, such as "/opt/tools/bin" for "/opt/tools/bin/phopt-host", or
// "." when the link cannot be read. readlink writes no terminating zero, so the string is built
// from the returned length.
std::string program_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The name is compared without its leading dashes, as parse cuts them off first.
bool is_extra_flag(const PROGRAM& program, const std::string& name) {
  for (const auto& f : program.extra_flags)
    if (f == name) return true;
  return false;
}

bool is_extra_option(const PROGRAM& program, const std::string& name) {
  for (const auto& [n, help] : program.extra_options)
    if (n == name) return true;
  return false;
}

bool is_debug_channel(const std::string& name) {
  for (const auto& [channel, meaning] : debug_channels())
    if (channel == name) return true;
  return false;
}

// "/TAG" at the end of a message text (after a blank or the closing quote of a name): the help tag
// of the message, upper-case letters, digits and '_'.
std::string without_help_tag(const std::string& text) {
  const size_t slash = text.rfind('/');
  // A tag needs at least three characters after the slash: "/AB" stays in the text, "/ABC" can be
  // cut.
  if (slash == std::string::npos || slash + 4 > text.size()) return text;
  // One character of another kind means this is no tag, and the text is returned whole: "cannot
  // open a/b.txt" stops at the lower-case b.
  for (size_t i = slash + 1; i < text.size(); ++i)
    if (!(std::isupper(static_cast<unsigned char>(text[i])) || std::isdigit(static_cast<unsigned char>(text[i])) ||
          text[i] == '_'))
      return text;
  // Blanks before the slash go with the tag, so "Cannot open x /E_12" becomes "Cannot open x".
  size_t end = slash;
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Type 0 is an error, 2 a warning, and others print as info; type 1 goes to stdout and the rest to
// stderr. Sub-messages follow by recursion, indented four blanks a level, without program name,
// kind or id.
void print_message(const host_record::POSTED_MESSAGE& m, int depth) {
  const RUN& r = run_state();
  // Returning here also drops the sub-messages of a quiet info message, whatever their own type.
  if (m.type == 1 && r.options.quiet) return;
  const std::string text = r.program && r.program->strip_help_tag ? without_help_tag(m.text) : m.text;
  const char* kind = m.type == 0 ? "error" : m.type == 2 ? "warning" : "info";
  std::FILE* out = m.type == 1 ? stdout : stderr;
  if (depth == 0)
    std::fprintf(out, "%s: %s: %s%s\n", program_name(), kind, text.c_str(),
                 m.id ? (" (" + std::to_string(m.id) + ")").c_str() : "");
  else
    std::fprintf(out, "%*s%s\n", 4 * depth, "", text.c_str());
  for (const auto& s : m.sub_messages) print_message(s, depth + 1);
}

void echo_message(const host_record::POSTED_MESSAGE& m) {
  // stdout is buffered and stderr is not, so without the flush a warning could appear ahead of
  // text printed before it when both go to one log.
  std::fflush(stdout);
  print_message(m, 0);
}

void echo_debug_line(const host_record::DEBUG_LINE& d) {
  // The optimiser's pass starts, which the program reads for its pass list, make the progress.
  if (d.channel == "PHOPT" && d.text.rfind("Starting ", 0) == 0) progress("pass %s", d.text.c_str() + 9);
  // Independent of the progress line above: with PHOPT wanted at this level, a pass start may show
  // up both as progress and as a debug line.
  if (debug_line_wanted(d.channel, d.level))
    std::fprintf(stderr, "%s: debug: [%s:%d] %s\n", program_name(), d.channel.c_str(), d.level, d.text.c_str());
}

void echo_error(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: error: %s\n", program_name(), text.c_str());
}

// Needs static lifetime, as run_body hands out its address and messages may arrive until the run
// ends.
const host_record::ECHO_SINK k_echo_sink{echo_message, echo_debug_line, echo_error};

// A setting the user gave that no reader knows, or a value its reader cannot use: one line each.
std::vector<std::string> setting_errors() {
  std::vector<std::string> errors;
  // Walks the whole store, so values from --set, from settings files and from the preset are all
  // checked; the recorded origin tells the user which of them to correct.
  for (const auto& [key, value] : cfg_all_values()) {
    std::string origin = cfg_get_origin(key.c_str());
    if (origin.empty()) origin = "setting";
    const SETTING_INFO* s = find_setting(key);
    if (s == nullptr) {
      errors.push_back(origin + ": unknown setting \"" + key + "\" (did you mean \"" + closest_setting(key) + "\"?)");
      continue;
    }
    // An empty answer means the value is usable; otherwise it is the wording of what was expected,
    // which completes the sentence "which is not ...".
    const std::string expected = check_setting_value(*s, value);
    if (!expected.empty())
      errors.push_back(origin + ": setting \"" + key + "\" has the value \"" + value + "\", which is not " + expected);
  }
  return errors;
}

// The folder a file is to be written in must exist and be writable.
std::string output_path_error(const std::string& option, const std::string& path, bool folder) {
  // Returns "" when the path looks writable. Nothing is created; the check runs before the library
  // is loaded, so a mistyped folder does not surface only after a long run.
  if (path.empty()) return option + ": needs a file name";
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "r.json" has an empty parent, which would fail the tests below although
  // the file belongs in the current folder.
  if (parent.empty()) parent = ".";
  // With an error code the filesystem calls report failure by their result instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(parent, ec))
    return option + ": cannot write " + path + " (" + parent.string() + ": " + std::strerror(ENOENT) + ")";
  if (!std::filesystem::is_directory(parent, ec))
    return option + ": cannot write " + path + " (" + parent.string() + ": " + std::strerror(ENOTDIR) + ")";
  if (::access(parent.c_str(), W_OK) != 0)
    return option + ": cannot write " + path + " (" + parent.string() + ": " + std::strerror(errno) + ")";
  // An existing folder is refused only where a file is to be written; for a folder option it is a
  // fine target.
  if (!folder && std::filesystem::is_directory(path, ec))
    return option + ": cannot write " + path + " (" + std::strerror(EISDIR) + ")";
  return "";
}

std::vector<std::string> output_errors(const PROGRAM& program, const OPTIONS& options) {
  std::vector<std::string> errors;
  if (!options.report_path.empty()) {
    std::string e = output_path_error("--report", options.report_path, false);
    if (!e.empty()) errors.push_back(e);
  }
  // Extra options are stored without dashes, as are the names in the two output lists, so the
  // dashes are put back for the error text.
  for (const auto& [name, value] : options.extra) {
    std::string e;
    for (const std::string& output : program.output_options)
      if (name == output) e = output_path_error("--" + name, value, false);
    for (const std::string& output : program.output_folder_options)
      if (name == output) e = output_path_error("--" + name, value, true);
    if (!e.empty()) errors.push_back(e);
  }
  return errors;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

void vprint(std::FILE* out, const char* infix, const char* format, va_list args) {
  // The text is formatted in full first, then printed with prefix and newline in one call; callers
  // give no newline of their own.
  std::string text = msg_vformat(format, args);
  std::fprintf(out, "%s: %s%s\n", program_name(), infix, text.c_str());
}

}  // namespace

const char* version() { return HOST_PROGRAMS_VERSION; }

const std::vector<std::pair<std::string, std::string>>& debug_channels() {
  // One list for three uses: parse accepts only these names after --debug, -v turns on each of
  // them, and --list-debug prints them. A channel left out here cannot be asked for.
  static const std::vector<std::pair<std::string, std::string>> s_channels = {
      {"PHOPT", "the optimiser: passes started and finished, tricks, unit commands"},
      {"PHOPT::Retime", "the optimiser's retiming: moves tried and kept, statistics"},
      {"PHOPT::Verify", "the optimiser's verification of its edits"},
      {"INFER", "memory inference: candidates, decisions, conversions"},
      {"RTM", "the host's retiming utility (clock skew of registers)"},
      {"TDC", "the host's timing reports"},
      {"SUTIL_STATS", "the host's netlist statistics during synthesis"},
  };
  return s_channels;
}

bool debug_line_wanted(const std::string& channel, int level) {
  const auto& wanted = run_state().options.debug;
  auto it = wanted.find(channel);
  // The wanted level is an upper bound: after --debug PHOPT=2, levels 0, 1 and 2 print and 3 does
  // not. A channel nobody asked for prints nothing.
  return it != wanted.end() && level <= it->second;
}

void say(const char* format, ...) {
  if (run_state().options.quiet) return;
  va_list ap;
  va_start(ap, format);
  vprint(stdout, "", format, ap);
  va_end(ap);
}

// Does not look at the quiet option, unlike say: the summary is the line a quiet run still prints.
void summary(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vprint(stdout, "summary: ", format, ap);
  va_end(ap);
}

void progress(const char* format, ...) {
  const RUN& run = run_state();
  // Nothing is printed in the first three seconds, so short runs stay free of progress lines.
  constexpr double QUIET_SECONDS = 3.0;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count();
  if (run.options.quiet || elapsed < QUIET_SECONDS) return;
  va_list ap;
  va_start(ap, format);
  const std::string text = msg_vformat(format, ap);
  va_end(ap);
  // Asked once per process. When stderr is a terminal, progress goes there and leaves stdout for
  // the results; otherwise it goes to stdout and keeps its place among the other lines of a log.
  static const bool terminal = ::isatty(2) != 0;
  std::fprintf(terminal ? stderr : stdout, "%s: progress: %.1f s: %s\n", program_name(), elapsed, text.c_str());
}

void note_file_written(const std::string& path) { run_state().files_written.push_back(path); }

std::string usage(const PROGRAM& program) {
  std::string u = std::string("usage: ") + program.name + " [options] DESIGN...\n  " + program.summary + "\n\n" +
                  "options:\n"
                  "  --set KEY=VALUE        set a host setting (repeatable)\n"
                  "  --settings FILE        read settings, one \"key = value\" a line, '#' comments\n"
                  "  --list-settings        list every setting: type, default, range, meaning\n"
                  "  --debug CHANNEL=LEVEL  print a debug channel up to LEVEL (0-4; without =LEVEL: 2)\n"
                  "  --list-debug           list the debug channels\n"
                  "  -v, --verbose          print every debug channel up to level 1\n"
                  "  -q, --quiet            print only warnings, errors and the summary\n"
                  "  --preset NAME          default (the program's preset settings) or none (the libraries' defaults)\n"
                  "  --report FILE          write a JSON report of the run\n"
                  "  --lib PATH             load the deliverable from PATH\n"
                  "  --version              print the version\n"
                  "  --help                 this text\n";
  for (const auto& [name, help] : program.extra_options) {
    std::string left = "  --" + name + " VALUE";
    // Pads to the column where the fixed options' help starts: "  --phases VALUE" has 16
    // characters and gets 9 blanks.
    if (left.size() < 25) left.resize(25, ' ');
    u += left + help + "\n";
  }
  for (const auto& name : program.extra_flags) {
    std::string left = "  --" + name;
    if (left.size() < 25) left.resize(25, ' ');
    const auto help = program.flag_help.find(name);
    u += left + (help != program.flag_help.end() ? help->second : "") + "\n";
  }
  u += "\nBoolean settings accept on/off, true/false, yes/no and 1/0.\n";
  u += program.help_notes;
  return u;
}

// Reads from left to right and acts at once: settings go into the cfg store and debug levels into
// MSG_D while the loop runs. A bad argument throws std::runtime_error, which run_guarded prints.
OPTIONS parse(const PROGRAM& program, int argc, char** argv) {
  OPTIONS o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument by advancing i, so the loop does not see it again. It is taken
    // whatever it looks like, even when it begins with a dash.
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(std::string("option ") + what + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      // Only noted here; parsing goes on, so an unknown option later on the line still ends the
      // run with an error instead of the help.
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--list-settings") {
      o.list_settings = true;
    } else if (a == "--list-debug") {
      o.list_debug = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      // emplace leaves an existing entry alone, while --debug assigns. "--debug PHOPT=3 -v" and
      // "-v --debug PHOPT=3" therefore both give PHOPT level 3 and the other channels level 1.
      for (const auto& [channel, meaning] : debug_channels()) o.debug.emplace(channel, 1);
    } else if (a == "--set") {
      cfg_set_from_assignment(value("--set"), "--set");
    } else if (a == "--settings") {
      cfg_load_settings_file(value("--settings"));
    } else if (a == "--debug") {
      std::string d = value("--debug");
      size_t eq = d.find('=');
      int level = 0;
      std::string channel = eq == std::string::npos ? d : d.substr(0, eq);
      // Without "=" the level is still 0 here and passes the range test; the default of 2 is
      // filled in further down.
      if (channel.empty() || (eq != std::string::npos && !cfg_parse_int(d.substr(eq + 1), &level)) || level < 0 ||
          level > 4)
        throw std::runtime_error("--debug expects CHANNEL=LEVEL with LEVEL 0-4, got \"" + d + "\"");
      if (!is_debug_channel(channel))
        throw std::runtime_error("--debug: unknown channel \"" + channel + "\" (see --list-debug)");
      if (eq == std::string::npos) level = 2;
      o.debug[channel] = level;
      MSG_D::set_channel_level(channel.c_str(), level);
    } else if (a == "--preset") {
      o.preset = value("--preset");
      if (o.preset != "default" && o.preset != "none")
        throw std::runtime_error("--preset: \"" + o.preset + "\" is neither default nor none");
    } else if (a == "--report") {
      o.report_path = value("--report");
    } else if (a == "--lib") {
      o.lib_path = value("--lib");
    } else if (a.rfind("--", 0) == 0 && is_extra_flag(program, a.substr(2))) {
      // A flag takes no value and is stored with an empty one, so the program finds flags and
      // options in the same list.
      o.extra.emplace_back(a.substr(2), "");
    } else if (a.rfind("--", 0) == 0 && is_extra_option(program, a.substr(2))) {
      o.extra.emplace_back(a.substr(2), value(a.c_str()));
    } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
      // A lone "-" is not an option and falls through to the positional arguments.
      throw std::runtime_error("unknown option " + a + " (see --help)");
    } else {
      o.positional.push_back(a);
    }
  }
  // The preset fills what the command line left unset.
  if (o.preset == "default")
    for (const auto& [key, value] : program.preset)
      if (!cfg_has_value(key.c_str())) cfg_set_value_from(key.c_str(), value.c_str(), "--preset default");
  // -v turns the channels on as well (a channel --debug named keeps its level).
  for (const auto& [channel, level] : o.debug)
    if (MSG_D::get_channel_level(channel.c_str()) < level) MSG_D::set_channel_level(channel.c_str(), level);
  return o;
}

// Throws when the library cannot be loaded. The handle is not closed here and goes to the caller;
// loaded_path may be null.
void* load_library(const PROGRAM& program, const OPTIONS& options, std::string* loaded_path) {
  std::string path = options.lib_path;
  // The default is found from the executable, not the current folder: a program in /opt/tools/bin
  // loads from /opt/tools/bin/../lib.
  if (path.empty()) path = program_dir() + "/../lib/" + program.library;
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first call
  // in mid-run. RTLD_GLOBAL offers the library's symbols to libraries loaded later.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!h) {
    const char* e = ::dlerror();
    throw std::runtime_error("cannot load " + path + " (" + (e ? e : "unknown error") + ")");
  }
  if (loaded_path) {
    char resolved[PATH_MAX];
    *loaded_path = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  }
  return h;
}

// The first dlerror call discards any older error, so the text in the exception belongs to this
// lookup. A symbol whose address is null counts as not found, and dlerror may then have no text.
void* find_symbol(void* handle, const char* symbol) {
  ::dlerror();
  void* s = ::dlsym(handle, symbol);
  if (!s) {
    const char* e = ::dlerror();
    throw std::runtime_error(std::string("symbol ") + symbol + " not found (" + (e ? e : "null") + ")");
  }
  return s;
}

// A snapshot of the run so far: messages, errors, files and times added later are not in it, so it
// is built after the callback has ended.
nlohmann::json base_report(const PROGRAM& program, const OPTIONS& options) {
  const RUN& run = run_state();
  nlohmann::json r;
  r["program"] = program.name;
  r["version"] = version();
  r["settings"] = cfg_all_values();
  r["preset"] = options.preset;
  r["debug_channels"] = options.debug;
  r["inputs"] = options.positional;
  // Only top-level messages are listed, without their sub-messages, and with the text as posted: a
  // help tag cut on the terminal is still here.
  nlohmann::json msgs = nlohmann::json::array();
  for (const auto& m : host_record::messages())
    msgs.push_back({{"id", m.id}, {"type", m.type}, {"text", m.text}});
  r["messages"] = msgs;
  r["host_errors"] = host_record::errors();
  r["files_written"] = run.files_written;
  r["times"] = {{"total_s", std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count()}};
  return r;
}

void write_report(const std::string& path, const nlohmann::json& report) {
  // An empty path means no report was asked for, which lets callers call this without a test.
  if (path.empty()) return;
  std::string error;
  if (!FIO_FILE_SYSTEM::write_file_replacing(path, json_report_text(report, 2) + "\n", &error))
    throw std::runtime_error("cannot write report " + error);
}

int run_guarded(const PROGRAM& program, const std::function<int(const PROGRAM&, int, char**)>& body, int argc,
                char** argv) {
  // Kept outside the try because the exception object, and the text it owns, may be gone once its
  // handler ends.
  std::string what;
  try {
    return body(program, argc, argv);
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
  }
  std::fflush(stdout);
  // The text may hold several errors, such as the joined setting errors; each line gets its own
  // "error:" prefix.
  std::istringstream lines(what);
  for (std::string line; std::getline(lines, line);) std::fprintf(stderr, "%s: error: %s\n", program.name, line.c_str());
  return 1;
}

namespace {

// Errors the run posted as messages: they end it as failed.
size_t posted_errors() {
  size_t n = 0;
  for (const auto& m : host_record::messages()) n += m.type == 0;
  return n;
}

// The program's part of the report goes beside the common part; its times join the common times.
void merge_own(nlohmann::json* report, const nlohmann::json& own) {
  // Saved first because update replaces a whole top-level value: common times {"total_s": 9} and
  // own times {"load_s": 2} would otherwise leave only load_s. Under the same key the program's
  // own value wins.
  nlohmann::json times = (*report)["times"];
  report->update(own);
  if (own.contains("times")) {
    times.update(own["times"]);
    (*report)["times"] = times;
  }
}

int run_body(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load) {
  RUN& run = run_state();
  // Set before parsing, so output made from here on carries the program's name.
  run.program = &program;
  OPTIONS options = parse(program, argc, argv);
  run.options = options;
  // The four informational options are answered before settings are checked or the library is
  // loaded, so they work without a design. With several given, the first tested here wins.
  if (options.help) {
    std::fputs(usage(program).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s (%s %s)\n", program.name, version(), program.library, version());
    return 0;
  }
  if (options.list_settings) {
    std::fputs(list_settings().c_str(), stdout);
    return 0;
  }
  if (options.list_debug) {
    for (const auto& [channel, meaning] : debug_channels()) std::printf("%-15s %s\n", channel.c_str(), meaning.c_str());
    return 0;
  }
  // Setting and output errors are gathered before throwing, so the user sees them all in one run.
  std::vector<std::string> errors = setting_errors();
  const std::vector<std::string> outputs = output_errors(program, options);
  errors.insert(errors.end(), outputs.begin(), outputs.end());
  if (!errors.empty()) throw std::runtime_error(join_lines(errors));
  if (options.positional.empty()) {
    std::fputs(usage(program).c_str(), stderr);
    throw std::runtime_error("no design given");
  }
  host_record::set_echo_sink(&k_echo_sink);
  host_record::set_echo(true);
  // Has to precede the library load and the program's work, which use up address space the workers
  // need. Without a limit it does nothing.
  start_threads_within_address_space();
  std::string loaded;
  // Outside the try below: a library that cannot be loaded ends the run with an error line but no
  // report.
  void* handle = load_library(program, options, &loaded);
  say("loaded %s", loaded.c_str());
  // The callback fills this through a pointer, so whatever it stored before throwing still reaches
  // the failed report.
  nlohmann::json own = nlohmann::json::object();
  int rc = 0;
  try {
    rc = after_load ? after_load(program, options, handle, &own) : 0;
  } catch (const std::exception& e) {
    // A run that ends in an error still leaves its report, saying how it ended.
    nlohmann::json report = base_report(program, options);
    report["library"] = loaded;
    merge_own(&report, own);
    // Set after the merge, so the program's own part cannot overwrite the outcome.
    report["status"] = "failed";
    report["error"] = e.what();
    try {
      write_report(options.report_path, report);
    } catch (const std::exception& w) {
      // A report that cannot be written is only printed as a further error; the rethrow below
      // still passes on the exception that ended the run.
      std::fprintf(stderr, "%s: error: %s\n", program.name, w.what());
    }
    throw;
  }
  // A callback returning 0 is not enough: one recorded host error or one posted message of type 0
  // makes the run failed.
  const bool ok = rc == 0 && host_record::errors().empty() && posted_errors() == 0;
  nlohmann::json report = base_report(program, options);
  report["library"] = loaded;
  merge_own(&report, own);
  report["status"] = ok ? "ok" : "failed";
  write_report(options.report_path, report);
  // Noted after the report is built and written, so the report does not list itself but the
  // summary does.
  if (!options.report_path.empty()) note_file_written(options.report_path);
  std::string files;
  for (const std::string& f : run.files_written) files += (files.empty() ? "" : ", ") + f;
  summary("%s in %.1f s; files written: %s", ok ? "ok" : "failed", report["times"]["total_s"].get<double>(),
          files.empty() ? "none" : files.c_str());
  // The callback's own nonzero status is kept; a run that failed only through errors, with status
  // 0, exits with 1.
  return ok ? 0 : (rc != 0 ? rc : 1);
}

}  // namespace

// Line buffering is set before anything is printed, as setvbuf may only be used before other
// operations on the stream.
int run_program(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load) {
  // A log of a long run fills as it runs, in the order the lines were printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return run_guarded(
      program, [after_load](const PROGRAM& p, int c, char** v) { return run_body(p, c, v, after_load); }, argc, argv);
}

}  // namespace host_program
