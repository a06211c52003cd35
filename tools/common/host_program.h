// What both host programs share: the command line (--set, --settings, --debug, --report, --lib,
// --help, ...), the check of settings and output paths before the run, loading the deliverable into
// the process the way the host would, the messages on the terminal and the JSON report.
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
  bool version = false;
  bool list_settings = false;
  bool list_debug = false;
  bool quiet = false;  // -q: only warnings, errors and the summary
  std::string preset = "default";  // --preset: "default" or "none"
  // The debug channels the user asked for (--debug, -v), with their levels. The programs may turn
  // channels on for their own bookkeeping; only these print and go into the report.
  std::map<std::string, int> debug;
};

struct PROGRAM {
  const char* name;          // "phopt-host"
  const char* library;       // "libphopt.so"
  const char* summary;       // one line for --help
  std::vector<std::pair<std::string, std::string>> extra_options;  // name -> help text (all take a value)
  std::vector<std::string> extra_flags;  // options without a value
  // Extra options naming files the run writes: their folders are checked before the run.
  std::vector<std::string> output_options = {};
  // Extra options naming folders the run writes into (made when missing): their parents are checked.
  std::vector<std::string> output_folder_options = {};
  // Drop the help tag (" /TAG") that ends a message text on the terminal (the report keeps it).
  bool strip_help_tag = false;
  // More --help text (the program's defaults and the like).
  const char* help_notes = "";
  // The settings the program's default preset gives (--preset none leaves them to the libraries);
  // --set and --settings override them.
  std::vector<std::pair<std::string, std::string>> preset = {};
  std::map<std::string, std::string> flag_help = {};  // help text of a flag, by name (optional)
};

// The version of the programs and of the libraries built with them.
const char* version();

// The debug channels the libraries and the stand-in print on, with one line of meaning each.
const std::vector<std::pair<std::string, std::string>>& debug_channels();

// Parses the command line and applies --set, --settings and --debug to the host at once (before the
// deliverable is loaded, so its load-time settings see them). Throws std::runtime_error on bad use.
OPTIONS parse(const PROGRAM& program, int argc, char** argv);
std::string usage(const PROGRAM& program);

// Loads the deliverable (RTLD_NOW | RTLD_GLOBAL); throws std::runtime_error with dlerror's text.
void* load_library(const PROGRAM& program, const OPTIONS& options, std::string* loaded_path);
// Looks up a symbol; throws when it is missing.
void* find_symbol(void* handle, const char* symbol);

// Whether a debug line on the channel at the level is one the user asked for.
bool debug_line_wanted(const std::string& channel, int level);
// Prints a line of the run on stdout ("program: text"), unless -q asked for quiet.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a summary line on stdout ("program: summary: text"), also under -q.
void summary(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A progress line ("program: progress: ELAPSED s: text") once the run has taken a few seconds: on
// stderr when it is a terminal, else on stdout (the log); none under -q.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records a file the run wrote, for the summary and the report.
void note_file_written(const std::string& path);

// The part of the report every program writes: program, version, settings in force, debug channels
// asked for, messages posted, host errors, times and files written.
nlohmann::json base_report(const PROGRAM& program, const OPTIONS& options);
void write_report(const std::string& path, const nlohmann::json& report);

// What a program does once its deliverable is loaded: adds its part to the report and returns the
// exit code (0 success).
using AFTER_LOAD = int (*)(const PROGRAM& program, const OPTIONS& options, void* handle, nlohmann::json* report);

// The whole run of a host program: parse the command line (applying settings and debug channels),
// print --help, or load the deliverable, run after_load, write the report. Exit code 1 on bad use,
// on a failure, when the host noted errors or when an error message was posted.
int run_program(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load);

// Runs body and turns exceptions into "program: error: ..." lines on stderr and exit code 1.
int run_guarded(const PROGRAM& program, const std::function<int(const PROGRAM&, int, char**)>& body, int argc,
                char** argv);

}  // namespace host_program
