// phopt-host: the place-and-route side of the host. It provides the host services in this process,
// applies the command line's settings, then loads libphopt.so the way the host's fitter would.
#include "host_program.h"

namespace {

using GET_LOAD_SETTING = int (*)(const char*, int*);
using GET_LOAD_SETTING_NAME = const char* (*)(int);

// Reports the values the library read at load, so a run shows which settings it took.
int after_load(const host_program::PROGRAM&, const host_program::OPTIONS&, void* handle, nlohmann::json* report) {
  auto get = reinterpret_cast<GET_LOAD_SETTING>(host_program::find_symbol(handle, "phopt_get_load_setting"));
  auto name = reinterpret_cast<GET_LOAD_SETTING_NAME>(host_program::find_symbol(handle, "phopt_get_load_setting_name"));
  nlohmann::json values = nlohmann::json::object();
  for (int i = 0; const char* n = name(i); ++i) {
    int v = 0;
    if (get(n, &v)) values[n] = v;
  }
  (*report)["load_settings"] = values;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host_program::PROGRAM program{"phopt-host", "libphopt.so",
                                "runs the physical-synthesis optimiser's phases on a placed design",
                                {},
                                {}};
  return host_program::run_program(program, argc, argv, after_load);
}
