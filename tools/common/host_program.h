// What both host programs share: the command line (--set, --settings, --debug, --report, --lib,
// --help), loading the deliverable into the process the way the host would, and the JSON report.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host_program {

struct OPTIONS {
  std::vector<std::string> positional;  // design files and the like
  std::vector<std::pair<std::string, std::string>> extra;  // program-specific "--name value" options
  std::string report_path;
  std::string lib_path;  // empty: the deliverable next to the program
  bool help = false;
};

struct PROGRAM {
  const char* name;          // "phopt-host"
  const char* library;       // "libphopt.so"
  const char* summary;       // one line for --help
  std::vector<std::pair<std::string, std::string>> extra_options;  // name -> help text (all take a value)
  std::vector<std::string> extra_flags;  // options without a value
  std::map<std::string, std::string> flag_help = {};  // help text of a flag, by name (optional)
};

// Parses the command line and applies --set, --settings and --debug to the host at once (before the
// deliverable is loaded, so its load-time settings see them). Throws std::runtime_error on bad use.
OPTIONS parse(const PROGRAM& program, int argc, char** argv);
std::string usage(const PROGRAM& program);

// Loads the deliverable (RTLD_NOW | RTLD_GLOBAL); throws std::runtime_error with dlerror's text.
void* load_library(const PROGRAM& program, const OPTIONS& options, std::string* loaded_path);
// Looks up a symbol; throws when it is missing.
void* find_symbol(void* handle, const char* symbol);

// The part of the report every program writes: settings in force, debug channels enabled, messages
// posted and host errors noted.
nlohmann::json base_report(const PROGRAM& program, const OPTIONS& options);
void write_report(const std::string& path, const nlohmann::json& report);

// What a program does once its deliverable is loaded: adds its part to the report and returns the
// exit code (0 success).
using AFTER_LOAD = int (*)(const PROGRAM& program, const OPTIONS& options, void* handle, nlohmann::json* report);

// The whole run of a host program: parse the command line (applying settings and debug channels),
// print --help, or load the deliverable, run after_load, write the report. Exit code 1 on bad use,
// on a failure, or when the host noted errors (such as a malformed setting value).
int run_program(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load);

// Runs body and turns exceptions into a message on stderr and exit code 1.
int run_guarded(const PROGRAM& program, const std::function<int(const PROGRAM&, int, char**)>& body, int argc,
                char** argv);

}  // namespace host_program
