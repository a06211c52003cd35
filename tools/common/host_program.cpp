#include "host_program.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

#include "cfg.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"

namespace host_program {
namespace {

std::string program_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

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

}  // namespace

std::string usage(const PROGRAM& program) {
  std::string u = std::string("usage: ") + program.name + " [options] [DESIGN]\n  " + program.summary + "\n\n" +
                  "options:\n"
                  "  --set KEY=VALUE        set a host setting (repeatable)\n"
                  "  --settings FILE        read settings, one \"key = value\" a line, '#' comments\n"
                  "  --debug CHANNEL=LEVEL  enable a debug channel up to LEVEL (0-4)\n"
                  "  --report FILE          write a JSON report of the run\n"
                  "  --lib PATH             load the deliverable from PATH\n"
                  "  --help                 this text\n";
  for (const auto& [name, help] : program.extra_options) {
    std::string left = "  --" + name + " VALUE";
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
  return u;
}

OPTIONS parse(const PROGRAM& program, int argc, char** argv) {
  OPTIONS o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(std::string("option ") + what + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--set") {
      cfg_set_from_assignment(value("--set"), "--set");
    } else if (a == "--settings") {
      cfg_load_settings_file(value("--settings"));
    } else if (a == "--debug") {
      std::string d = value("--debug");
      size_t eq = d.find('=');
      int level = 0;
      std::string channel = eq == std::string::npos ? d : d.substr(0, eq);
      if (channel.empty() || (eq != std::string::npos && !cfg_parse_int(d.substr(eq + 1), &level)) || level < 0 ||
          level > 4)
        throw std::runtime_error("--debug expects CHANNEL=LEVEL with LEVEL 0-4, got \"" + d + "\"");
      if (eq == std::string::npos) level = 2;
      MSG_D::set_channel_level(channel.c_str(), level);
    } else if (a == "--report") {
      o.report_path = value("--report");
    } else if (a == "--lib") {
      o.lib_path = value("--lib");
    } else if (a.rfind("--", 0) == 0 && is_extra_flag(program, a.substr(2))) {
      o.extra.emplace_back(a.substr(2), "");
    } else if (a.rfind("--", 0) == 0 && is_extra_option(program, a.substr(2))) {
      o.extra.emplace_back(a.substr(2), value(a.c_str()));
    } else if (a.rfind("--", 0) == 0) {
      throw std::runtime_error("unknown option " + a + " (see --help)");
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

void* load_library(const PROGRAM& program, const OPTIONS& options, std::string* loaded_path) {
  std::string path = options.lib_path;
  if (path.empty()) path = program_dir() + "/../lib/" + program.library;
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!h) {
    const char* e = ::dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (e ? e : "unknown error"));
  }
  if (loaded_path) {
    char resolved[PATH_MAX];
    *loaded_path = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  }
  return h;
}

void* find_symbol(void* handle, const char* symbol) {
  ::dlerror();
  void* s = ::dlsym(handle, symbol);
  if (!s) {
    const char* e = ::dlerror();
    throw std::runtime_error(std::string("symbol ") + symbol + " not found: " + (e ? e : "null"));
  }
  return s;
}

nlohmann::json base_report(const PROGRAM& program, const OPTIONS& options) {
  nlohmann::json r;
  r["program"] = program.name;
  r["settings"] = cfg_all_values();
  r["debug_channels"] = MSG_D::all_channel_levels();
  r["inputs"] = options.positional;
  nlohmann::json msgs = nlohmann::json::array();
  for (const auto& m : host_record::messages())
    msgs.push_back({{"id", m.id}, {"type", m.type}, {"text", m.text}});
  r["messages"] = msgs;
  r["host_errors"] = host_record::errors();
  return r;
}

void write_report(const std::string& path, const nlohmann::json& report) {
  if (path.empty()) return;
  std::string error;
  if (!FIO_FILE_SYSTEM::write_file_replacing(path, report.dump(2) + "\n", &error))
    throw std::runtime_error("cannot write report " + error);
}

int run_guarded(const PROGRAM& program, const std::function<int(const PROGRAM&, int, char**)>& body, int argc,
                char** argv) {
  try {
    return body(program, argc, argv);
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    std::fprintf(stderr, "%s: %s\n", program.name, e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.name, e.what());
  }
  return 1;
}

namespace {

int run_body(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load) {
  OPTIONS options = parse(program, argc, argv);
  if (options.help) {
    std::fputs(usage(program).c_str(), stdout);
    return 0;
  }
  host_record::set_echo(true);
  std::string loaded;
  void* handle = load_library(program, options, &loaded);
  std::printf("%s: loaded %s\n", program.name, loaded.c_str());
  nlohmann::json own = nlohmann::json::object();
  int rc = 0;
  try {
    rc = after_load ? after_load(program, options, handle, &own) : 0;
  } catch (const std::exception& e) {
    // A run that ends in an error still leaves its report, saying how it ended.
    nlohmann::json report = base_report(program, options);
    report["library"] = loaded;
    report.update(own);
    report["status"] = "failed";
    report["error"] = e.what();
    try {
      write_report(options.report_path, report);
    } catch (const std::exception& w) {
      std::fprintf(stderr, "%s: %s\n", program.name, w.what());
    }
    throw;
  }
  nlohmann::json report = base_report(program, options);
  report["library"] = loaded;
  report.update(own);
  report["status"] = rc == 0 && host_record::errors().empty() ? "ok" : "failed";
  write_report(options.report_path, report);
  if (rc != 0) return rc;
  return host_record::errors().empty() ? 0 : 1;
}

}  // namespace

int run_program(const PROGRAM& program, int argc, char** argv, AFTER_LOAD after_load) {
  return run_guarded(
      program, [after_load](const PROGRAM& p, int c, char** v) { return run_body(p, c, v, after_load); }, argc, argv);
}

}  // namespace host_program
