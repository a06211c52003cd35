// phopt-host: the place-and-route side of the host. It provides the host services in this process,
// applies the command line's settings, then loads libphopt.so the way the host's fitter would.
#include <cstdio>

#include "host_program.h"
#include "host_record.h"

namespace {

int run(const host_program::PROGRAM& program, int argc, char** argv) {
  host_program::OPTIONS options = host_program::parse(program, argc, argv);
  if (options.help) {
    std::fputs(host_program::usage(program).c_str(), stdout);
    return 0;
  }
  host_record::set_echo(true);
  std::string loaded;
  host_program::load_library(program, options, &loaded);
  std::printf("%s: loaded %s\n", program.name, loaded.c_str());

  nlohmann::json report = host_program::base_report(program, options);
  report["library"] = loaded;
  host_program::write_report(options.report_path, report);
  return host_record::errors().empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  host_program::PROGRAM program{"phopt-host", "libphopt.so",
                                "runs the physical-synthesis optimiser's phases on a placed design",
                                {},
                                {}};
  return host_program::run_guarded(program, run, argc, argv);
}
