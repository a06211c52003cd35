// phopt-host: the place-and-route side of the host. It provides the host services in this process,
// applies the command line's settings, loads libphopt.so the way the host's fitter would, then reads
// the design (BLIF) into the fitter environment and reports its statistics.
#include <cstdio>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_stats.h"
#include "fitcc_env.h"
#include "host_program.h"
#include "host_record.h"
#include "placement_file.h"

namespace {

using GET_LOAD_SETTING = int (*)(const char*, int*);
using GET_LOAD_SETTING_NAME = const char* (*)(int);

nlohmann::json design_section(const std::string& file, const CDB_ATOM_NETLIST& netlist) {
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(netlist);
  nlohmann::json kinds = nlohmann::json::object();
  for (const auto& [kind, count] : s.atoms_by_kind) kinds[kind] = count;
  return {{"file", file},
          {"model", netlist.get_name()},
          {"atoms", s.atoms},
          {"atoms_by_kind", kinds},
          {"nets", s.nets},
          {"connections", s.connections},
          {"constant_ties", s.constant_ties},
          {"clocks", s.clocks},
          {"primary_inputs", s.primary_inputs},
          {"primary_outputs", s.primary_outputs}};
}

// Reports the values the library read at load, so a run shows which settings it took; then each
// design in turn becomes the fitter environment's netlist.
int after_load(const host_program::PROGRAM& program, const host_program::OPTIONS& options, void* handle,
               nlohmann::json* report) {
  auto get = reinterpret_cast<GET_LOAD_SETTING>(host_program::find_symbol(handle, "phopt_get_load_setting"));
  auto name = reinterpret_cast<GET_LOAD_SETTING_NAME>(host_program::find_symbol(handle, "phopt_get_load_setting_name"));
  nlohmann::json values = nlohmann::json::object();
  for (int i = 0; const char* n = name(i); ++i) {
    int v = 0;
    if (get(n, &v)) values[n] = v;
  }
  (*report)["load_settings"] = values;

  // A design that does not read is reported (file and line) and leaves the environment as it was.
  std::string place_file, write_blif;
  for (const auto& [name, value] : options.extra) {
    if (name == "place") place_file = value;
    if (name == "write-blif") write_blif = value;
  }
  nlohmann::json designs = nlohmann::json::array();
  bool failed = false;
  for (const std::string& file : options.positional) {
    size_t placed = 0;
    try {
      auto netlist = BLIF_READER::read_file(file);
      if (!place_file.empty()) placed = PLACEMENT_FILE::read_file(place_file, *netlist);
      FITCC_ENV::get()->set_atom_netlist(std::move(netlist));
    } catch (const IO_FILE_ERROR&) {
      failed = true;  // recorded as a host error with its file and line
      continue;
    }
    const CDB_ATOM_NETLIST& n = *FITCC_ENV::get()->get_atom_netlist();
    nlohmann::json d = design_section(file, n);
    if (!place_file.empty()) {
      d["placement_file"] = place_file;
      d["placed_atoms"] = placed;
    }
    std::printf("%s: design %s: %zu atoms, %zu nets, %zu clocks, %zu inputs, %zu outputs\n", program.name,
                file.c_str(), d["atoms"].get<size_t>(), d["nets"].get<size_t>(), d["clocks"].get<size_t>(),
                d["primary_inputs"].get<size_t>(), d["primary_outputs"].get<size_t>());
    designs.push_back(d);
    if (!write_blif.empty()) {
      try {
        BLIF_WRITER::write_file(n, write_blif);
      } catch (const IO_FILE_ERROR& e) {
        host_record::add_error(e.what());
        failed = true;
      }
    }
  }
  (*report)["designs"] = designs;
  if (designs.size() == 1) (*report)["design"] = designs[0];
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  host_program::PROGRAM program{"phopt-host", "libphopt.so",
                                "runs the physical-synthesis optimiser's phases on a placed design (BLIF)",
                                {{"place", "early-placement file of the design (atom name, x, y, [subblock])"},
                                 {"write-blif", "write the design read back out as BLIF to this file"}},
                                {}};
  return host_program::run_program(program, argc, argv, after_load);
}
