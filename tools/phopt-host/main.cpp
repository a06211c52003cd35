// phopt-host: the place-and-route side of the host. It provides the host services in this process,
// applies the command line's settings, loads libphopt.so the way the host's fitter would, then reads
// the design (BLIF) into the fitter environment and reports its statistics.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include "blif_reader.h"
#include "cfg.h"
#include "blif_writer.h"
#include "cdb_netlist_stats.h"
#include "fitcc_env.h"
#include "dev_family_info.h"
#include "fmain_placer_facade.h"
#include "msg_debug.h"
#include "design_file_kind.h"
#include "host_program.h"
#include "host_record.h"
#include "instance_options_file.h"
#include "rdb_report.h"
#include "mem_release.h"
#include "place_design.h"
#include "rapid_recompile_op.h"
#include "tdb_atom_timing_source.h"
#include "tdb_loop_check.h"
#include "tdb_table_delay_model.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_setup_analysis.h"
#include "tdc_user_constraints.h"

namespace {

// Installs a timing netlist as the host's for one scope, and takes it out again however the scope
// ends, so no pointer to a destroyed netlist stays behind after an error.
class SCOPED_TDB_NETLIST {
 public:
  explicit SCOPED_TDB_NETLIST(TDB_NETLIST* netlist) { tdc_get_accessories()->set_tdb_netlist(netlist); }
  ~SCOPED_TDB_NETLIST() { tdc_get_accessories()->set_tdb_netlist(nullptr); }
  SCOPED_TDB_NETLIST(const SCOPED_TDB_NETLIST&) = delete;
  SCOPED_TDB_NETLIST& operator=(const SCOPED_TDB_NETLIST&) = delete;
};

// The design's timing netlist from its first report through its phases. A new placement state keeps
// it when it is still as built from the design (only interconnect delays follow the placement: they
// are re-annotated in one pass); otherwise a new one is built on first use. A re-placement lets the
// kept analysis go first (placement_changing); after the first placement, an analysis still kept
// re-times what changed, unless more than an eighth of the edges changed: then a full analysis is
// cheaper, and the kept one is let go before the new delays are written.
class DESIGN_TIMING {
 public:
  DESIGN_TIMING() { renew(); }
  // The host's flow re-places only to move to a new state (or to place every atom again after phase
  // 16): most interconnect delays change, so the kept analysis would be let go afterwards anyway.
  // Letting it go before the placer runs keeps the two from being held at once.
  void placement_changing() { tdc_get_accessories()->take_analysis(nullptr, nullptr); }
  void placement_changed() {
    TDB_NETLIST* tdb = m_tdb.get();
    auto many = [tdb](size_t changed) {
      if (changed > tdb->get_live_edge_count() / 8) tdc_get_accessories()->take_analysis(nullptr, nullptr);
    };
    if (!TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(tdb, nullptr, many)) renew();
    m_table_view = false;
  }
  // Phase 16 comes before the logic elements are placed: the host times the design as the optimiser
  // does then, with the table's placement-free interconnect delays; the next phase takes the placed
  // delays again.
  void set_table_view(bool on) {
    if (on == m_table_view) return;
    if (!on) return placement_changed();
    TDB_NETLIST* tdb = m_tdb.get();
    const TDB_TABLE_DELAY_MODEL table;
    if (!TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(tdb, &table, [](size_t) {
          tdc_get_accessories()->take_analysis(nullptr, nullptr);
        }))
      return;
    m_table_view = true;
  }
  TDB_NETLIST* get() const { return m_tdb.get(); }

 private:
  void renew() {
    m_installed.reset();
    m_tdb = std::make_unique<TDB_NETLIST>();
    m_installed.emplace(m_tdb.get());
  }
  std::unique_ptr<TDB_NETLIST> m_tdb;
  std::optional<SCOPED_TDB_NETLIST> m_installed;
  bool m_table_view = false;
};

// The step the run is in, for the error when memory runs out.
std::string s_step;

// The phase whose design state the placement installs (after clustering and legalisation).
constexpr int PHOPT_PHASE_FOR_REPORT = 8;

using GET_LOAD_SETTING = int (*)(const char*, int*);
using REPORT_WNS = int (*)(int, int, int*, int*, int*, int*, int*);
using PHOPT_ENTRY = int (*)(int);
using CRITICAL_PATHS = const char* (*)();
using GET_LOAD_SETTING_NAME = const char* (*)(int);
using TRICK_STATS = const char* (*)();
using RESET_TRICK_STATS = void (*)();

// The values the library read at load, so a run shows which settings it took.
nlohmann::json load_settings(void* handle) {
  auto get = reinterpret_cast<GET_LOAD_SETTING>(host_program::find_symbol(handle, "phopt_get_load_setting"));
  auto name = reinterpret_cast<GET_LOAD_SETTING_NAME>(host_program::find_symbol(handle, "phopt_get_load_setting_name"));
  nlohmann::json values = nlohmann::json::object();
  for (int i = 0; const char* n = name(i); ++i) {
    int v = 0;
    if (get(n, &v)) values[n] = v;
  }
  return values;
}

// Places the design (or applies --place), installs the state after clustering and legalisation, and
// describes the placement, with a random legal placement's wire length beside it for comparison.
nlohmann::json place_section(CDB_ATOM_NETLIST* netlist, const std::string& place_file, const std::string& write_place,
                             bool* failed) {
  PLACE_SUMMARY summary;
  std::string error;
  PLACE_OPTIONS options = place_default_options();
  options.random_baseline_seed = 1;  // the comparison figure, made alongside the placement
  bool ok = place_file.empty() ? place_netlist(netlist, options, PLACE_STAGE::LEGAL, &summary, &error)
                               : place_apply_file(netlist, place_file, PLACE_STAGE::LEGAL, &summary, &error);
  mem_return_free_memory();
  if (!ok) {
    host_record::add_error(error);
    *failed = true;
    return {{"error", error}};
  }
  std::string why;
  bool legal = place_all_labs_legal(&why);
  nlohmann::json p = {{"atoms", summary.atoms},
                      {"labs", summary.labs},
                      {"wire_length", summary.wire_length},
                      {"random_wire_length", summary.random_wire_length >= 0 || !summary.random_error.empty()
                                                 ? summary.random_wire_length
                                                 : place_random_wire_length(netlist, 1, &error)},
                      {"all_labs_legal", legal}};
  if (!place_file.empty()) p["placement_file"] = place_file;
  if (!legal) {
    p["first_illegal_lab"] = why;
    *failed = true;
  }
  if (!write_place.empty()) {
    if (place_write_file(netlist, write_place, &error)) {
      p["written_to"] = write_place;
      host_program::note_file_written(write_place);
    } else {
      host_record::add_error(error);
      *failed = true;
    }
  }
  return p;
}

// Per clock of an Fmax report: name -> period, worst slack (ps).
using FMAX_CLOCKS = std::map<std::string, std::pair<int, int>>;

// The optimiser's view of the placed design's timing: worst slack per clock domain and the WNS cost,
// and the Fmax report; its clocks also into *clocks when given.
nlohmann::json wns_section(void* handle, int phase = PHOPT_PHASE_FOR_REPORT,
                           bool print = true, FMAX_CLOCKS* clocks = nullptr) {
  auto report_wns = reinterpret_cast<REPORT_WNS>(host_program::find_symbol(handle, "phopt_report_wns"));
  // The host's timing netlist: the one of a running flow, else one for this report only.
  TDB_NETLIST own_tdb;
  std::optional<SCOPED_TDB_NETLIST> own;
  if (tdc_get_accessories()->get_tdb_netlist() == nullptr) own.emplace(&own_tdb);
  constexpr int MAX_DOMAINS = 256;
  std::vector<int> launch(MAX_DOMAINS), capture(MAX_DOMAINS), slack(MAX_DOMAINS), real(MAX_DOMAINS);
  int cost = 0;
  int n = std::min(MAX_DOMAINS, report_wns(phase, MAX_DOMAINS, launch.data(), capture.data(),
                                           slack.data(), real.data(), &cost));
  nlohmann::json domains = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    if (print)
      host_program::say("domain %d-%d: worst slack %d ps (real %d ps)", launch[i], capture[i], slack[i], real[i]);
    domains.push_back({{"launch", launch[i]}, {"capture", capture[i]}, {"slack", slack[i]}, {"real_slack", real[i]}});
  }
  if (print) host_program::say("WNS cost %d ps", cost);
  nlohmann::json w = {{"domains", domains}, {"cost", cost}};
  const auto& reports = tdc_get_accessories()->get_reports();
  if (!reports.empty()) w["fmax"] = reports.back();
  if (clocks) {
    clocks->clear();
    for (const TDC_ACCESSORIES::FMAX_CLOCK& c : tdc_get_accessories()->get_last_fmax_clocks())
      (*clocks)[c.m_name] = {c.m_period, c.m_worst_slack};
  }
  // The most critical path of each clock domain: its nodes with their delays and margins.
  auto paths = reinterpret_cast<CRITICAL_PATHS>(host_program::find_symbol(handle, "phopt_report_critical_paths"));
  if (print) w["critical_paths"] = nlohmann::json::parse(paths());
  return w;
}

// The design state each phase expects: early coordinates before clustering (16, 1), LAB slots after
// legalisation (2, 4, 8), routes after routing (32).
PLACE_STAGE stage_of_phase(int phase) {
  if (phase == 16 || phase == 1) return PLACE_STAGE::EARLY;
  if (phase == 32) return PLACE_STAGE::ROUTED;
  return PLACE_STAGE::LEGAL;
}

std::vector<int> parse_phases(const std::string& text) {
  std::vector<int> phases;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int phase = 0;
    if (!cfg_parse_int(item, &phase) || (phase != 1 && phase != 2 && phase != 4 && phase != 8 && phase != 16 && phase != 32))
      throw std::runtime_error("--phases: \"" + item + "\" is not a phase (1, 2, 4, 8, 16 or 32)");
    if (!phases.empty() && stage_of_phase(phase) < stage_of_phase(phases.back()))
      throw std::runtime_error("--phases: phase " + item + " cannot follow phase " + std::to_string(phases.back()) +
                               " (the design's state only moves forward: 16 and 1, then 2, 4, 8, then 32)");
    phases.push_back(phase);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return phases;
}

// Host design choice: the retiming runs of a phase are read from their statistics lines on the
// "PHOPT::Retime" channel: how many runs printed them, the moves tried and succeeded over all of
// them, and the success rate (succeeded / tried, 0 when none).
nlohmann::json retime_section(const std::vector<host_record::DEBUG_LINE>& lines, size_t first) {
  long long runs = 0, tried = 0, succeeded = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (lines[i].channel != "PHOPT::Retime") continue;
    unsigned value = 0;
    if (std::sscanf(lines[i].text.c_str(), "Num Moves Tried: %u", &value) == 1) {
      ++runs;
      tried += value;
    } else if (std::sscanf(lines[i].text.c_str(), "Num Moves Succeeded: %u", &value) == 1) {
      succeeded += value;
    }
  }
  return {{"runs", runs},
          {"tried", tried},
          {"succeeded", succeeded},
          {"success_rate", tried == 0 ? 0.0 : static_cast<double>(succeeded) / static_cast<double>(tried)}};
}

// The refusals of the last unit script the library ran, "file:line: message" each.
nlohmann::json unit_script_errors(void* handle) {
  using SCRIPT_ERROR = const char* (*)(int);
  auto error = reinterpret_cast<SCRIPT_ERROR>(host_program::find_symbol(handle, "phopt_unit_script_error"));
  nlohmann::json errors = nlohmann::json::array();
  for (int i = 0; const char* e = error(i); ++i) errors.push_back(e);
  return errors;
}

// Runs the optimiser's phases in order on the design, moving the design's state forward between them
// as the host's flow does, and reports per phase the passes run, the debug lines printed and the
// timing before and after; the clocks after the last phase run go into *last_clocks.
nlohmann::json run_phases(void* handle, CDB_ATOM_NETLIST* netlist, const std::vector<int>& phases, DESIGN_TIMING* timing,
                          bool* failed, FMAX_CLOCKS* last_clocks) {
  auto phopt = reinterpret_cast<PHOPT_ENTRY>(host_program::find_symbol(handle, "_Z5phopt19PHOPT_STRATEGY_TYPE"));
  auto trick_stats = reinterpret_cast<TRICK_STATS>(host_program::find_symbol(handle, "phopt_report_trick_stats"));
  auto reset_stats = reinterpret_cast<RESET_TRICK_STATS>(host_program::find_symbol(handle, "phopt_reset_trick_stats"));
  // The pass list is read from the module channel's lines, the retiming statistics from the
  // retiming channel's.
  if (MSG_D::get_channel_level("PHOPT") < 2) MSG_D::set_channel_level("PHOPT", 2);
  if (MSG_D::get_channel_level("PHOPT::Retime") < 1) MSG_D::set_channel_level("PHOPT::Retime", 1);
  nlohmann::json out = nlohmann::json::array();
  bool placed = false;
  int previous = 0;
  PLACE_STAGE stage = PLACE_STAGE::EARLY;
  for (int phase : phases) {
    std::string error;
    PLACE_STAGE need = stage_of_phase(phase);
    bool ok = true;
    PLACE_SUMMARY summary;
    s_step = "placing for phase " + std::to_string(phase);
    // Between phases 16 and 1 the host's placer places the basic logic elements again (phase 16
    // clears their early placement).
    if (!placed) {
      ok = place_netlist(netlist, place_default_options(), need, &summary, &error);
    } else if (need != stage || (phase == 1 && previous == 16)) {
      timing->placement_changing();
      ok = place_netlist_continue(netlist, place_default_options(), need, &summary, &error);
    } else {
      summary.state_changed = false;
    }
    previous = phase;
    // The placer's problem and search state are gone: their pages go back before the phase runs.
    if (summary.state_changed) mem_return_free_memory();
    if (!ok) {
      host_record::add_error(error);
      *failed = true;
      break;
    }
    placed = true;
    stage = need;
    // After routing the placer's facade is gone.
    if (phase == 32) FMAIN_ENV::install_placer_facade(nullptr);

    if (summary.state_changed) timing->placement_changed();
    timing->set_table_view(phase == 16);
    nlohmann::json p = {{"phase", phase}};
    s_step = "phase " + std::to_string(phase);
    p["wns_before"] = wns_section(handle, phase, false);
    const size_t lines_before = host_record::debug_lines().size();
    const size_t messages_before = host_record::messages().size();
    reset_stats();
    const auto started = std::chrono::steady_clock::now();
    p["result"] = phopt(phase);
    p["time_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The phase's own analyses and trials are gone too.
    mem_return_free_memory();
    p["tricks"] = nlohmann::json::parse(trick_stats());
    std::vector<host_record::DEBUG_LINE> lines = host_record::debug_lines();
    nlohmann::json passes = nlohmann::json::array(), debug = nlohmann::json::array();
    for (size_t i = lines_before; i < lines.size(); ++i) {
      if (host_program::debug_line_wanted(lines[i].channel, lines[i].level))
        debug.push_back(lines[i].channel + ": " + lines[i].text);
      if (lines[i].channel == "PHOPT" && lines[i].text.rfind("Starting ", 0) == 0) passes.push_back(lines[i].text.substr(9));
    }
    nlohmann::json messages = nlohmann::json::array();
    std::vector<host_record::POSTED_MESSAGE> posted = host_record::messages();
    for (size_t i = messages_before; i < posted.size(); ++i) messages.push_back(posted[i].text);
    p["passes"] = passes;
    // The refusals of the phase's unit script are errors of the run, as those of --unit-script.
    if (std::find(passes.begin(), passes.end(), "Unit Tester") != passes.end()) {
      nlohmann::json errors = unit_script_errors(handle);
      for (const auto& e : errors) host_record::add_error(e.get<std::string>());
      if (!errors.empty()) *failed = true;
      p["unit_script_errors"] = errors;
    }
    p["retime"] = retime_section(lines, lines_before);
    if (!debug.empty()) p["debug_lines"] = debug;
    p["messages"] = messages;
    p["wns_after"] = wns_section(handle, phase, false, last_clocks);
    // What the kept edits gained against what the phase's delay estimates moved on their own.
    long long gain = 0;
    // A trial inside another one is counted in the outer trial's gain already.
    for (const auto& [trick, t] : p["tricks"].items())
      gain += t["cost_gain"].get<long long>() - t["nested_cost_gain"].get<long long>();
    const long long change = p["wns_after"]["cost"].get<long long>() - p["wns_before"]["cost"].get<long long>();
    p["edit_cost_gain"] = gain;
    p["estimate_shift"] = change - gain;
    if (change != gain)
      p["note"] = "the phase's delay estimates moved the WNS cost by " + std::to_string(change - gain) +
                  " ps beside the kept edits";
    std::string worst_before, worst_after;
    for (const auto& d : p["wns_before"]["domains"]) worst_before += " " + std::to_string(d["slack"].get<int>());
    for (const auto& d : p["wns_after"]["domains"]) worst_after += " " + std::to_string(d["slack"].get<int>());
    long long tried = 0, kept = 0;
    for (const auto& [trick, t] : p["tricks"].items()) {
      tried += t["solutions_tried"].get<long long>();
      kept += t["accepted"].get<long long>();
    }
    p["trials"] = {{"tried", tried}, {"kept", kept}};
    int worst = INT_MAX;
    for (const auto& d : p["wns_after"]["domains"]) worst = std::min(worst, d["slack"].get<int>());
    host_program::progress("phase %d done: %lld trials tried, %lld kept, worst slack %d ps", phase, tried, kept, worst);
    host_program::say("phase %d: %.1f s, result %d, %zu passes, %lld trials tried, %lld kept, %lld retiming moves kept, "
                      "worst slack per domain (ps)%s ->%s, WNS cost %d -> %d",
                      phase, p["time_s"].get<double>(), p["result"].get<int>(), passes.size(), tried, kept,
                      p["retime"]["succeeded"].get<long long>(), worst_before.c_str(), worst_after.c_str(),
                      p["wns_before"]["cost"].get<int>(), p["wns_after"]["cost"].get<int>());
    out.push_back(p);
  }
  return out;
}

// Runs a unit-command script on the design as it stands (after the phases, when any ran), through
// the library's standalone interpreter, which is ended afterwards. Every refused command line is a
// host error "file:line: message"; a script that cannot be opened is one too.
nlohmann::json run_unit_script(void* handle, const std::string& script, bool* failed) {
  using RUN_SCRIPT = int (*)(const char*);
  using RUN_CMD = void (*)(const char*);
  auto run = reinterpret_cast<RUN_SCRIPT>(host_program::find_symbol(handle, "phopt_unit_run_script"));
  auto cmd = reinterpret_cast<RUN_CMD>(host_program::find_symbol(handle, "_Z18phopt_unit_run_cmdPKc"));
  if (MSG_D::get_channel_level("PHOPT") < 2) MSG_D::set_channel_level("PHOPT", 2);
  TDB_NETLIST tdb;
  // However the script ends (an error thrown from a command too), the interpreter and the design
  // model it made over this timing netlist go before the netlist does, and the host lets go of it.
  struct ENDING {
    RUN_CMD cmd;
    ~ENDING() { cmd("placer_postlude"); }
  };
  const SCOPED_TDB_NETLIST installed(&tdb);
  const ENDING ending{cmd};
  const size_t lines_before = host_record::debug_lines().size();
  const int refused = run(script.c_str());
  nlohmann::json errors = nlohmann::json::array();
  if (refused < 0) {
    std::error_code ec;
    const bool dir = std::filesystem::is_directory(script, ec);
    errors.push_back(script + (dir ? ": is a directory, not a unit script" : ": cannot open the unit script"));
  } else {
    errors = unit_script_errors(handle);
  }
  nlohmann::json debug = nlohmann::json::array();
  const std::vector<host_record::DEBUG_LINE> lines = host_record::debug_lines();
  for (size_t i = lines_before; i < lines.size(); ++i)
    if (host_program::debug_line_wanted(lines[i].channel, lines[i].level))
      debug.push_back(lines[i].channel + ": " + lines[i].text);
  for (const auto& e : errors) host_record::add_error(e.get<std::string>());
  if (!errors.empty()) *failed = true;
  return {{"file", script}, {"refused", errors.size()}, {"errors", errors}, {"debug_lines", debug}};
}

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

// The user's clock constraints name ports and clocks of the design: a name the design lacks is an
// error naming where it was given.
std::vector<std::string> check_user_constraints(const CDB_ATOM_NETLIST& netlist) {
  std::set<std::string> inputs, outputs;
  for (size_t i = 0; i < netlist.get_atom_list_size(); ++i) {
    const CDB_ATOM_NODE* a = netlist.get_atom_list_entry(i);
    if (a && a->get_basic_type() == CDB_BASIC_INPUT_PIN) inputs.insert(a->get_name());
    if (a && a->get_basic_type() == CDB_BASIC_OUTPUT_PIN) outputs.insert(a->get_name());
  }
  const TDC_USER_CONSTRAINTS& user = TDC_USER_CONSTRAINTS::get();
  std::vector<std::string> errors;
  std::set<std::string> clocks;
  for (const auto& c : user.get_clocks()) {
    clocks.insert(c.name);
    for (const std::string& p : c.ports)
      if (!inputs.count(p)) errors.push_back(c.origin + ": no input port \"" + p + "\" in the design for clock \"" + c.name + "\"");
  }
  auto check_clock = [&](const std::string& name, const std::string& origin) {
    if (!name.empty() && !clocks.count(name) && !inputs.count(name))
      errors.push_back(origin + ": no clock \"" + name + "\" (create_clock defines one)");
  };
  for (const auto& d : user.get_input_delays()) {
    check_clock(d.clock, d.origin);
    if (!inputs.count(d.port)) errors.push_back(d.origin + ": no input port \"" + d.port + "\" in the design");
  }
  for (const auto& d : user.get_output_delays()) {
    check_clock(d.clock, d.origin);
    if (!outputs.count(d.port)) errors.push_back(d.origin + ": no output port \"" + d.port + "\" in the design");
  }
  for (const auto& f : user.get_false_paths()) {
    check_clock(f.from, f.origin);
    check_clock(f.to, f.origin);
  }
  return errors;
}

// Per clock domain, the worst slack and Fmax after placement and at the end of the run, with the
// time and trials of each phase, as the run's closing summary.
nlohmann::json print_summary(const nlohmann::json& design, const FMAX_CLOCKS& placed, const FMAX_CLOCKS& last) {
  nlohmann::json out = nlohmann::json::object();
  if (!design.contains("wns")) return out;
  const nlohmann::json& placed_wns = design["wns"];
  const nlohmann::json& last_wns =
      design.contains("phases") && !design["phases"].empty() ? design["phases"].back()["wns_after"] : placed_wns;
  const std::string& file = design["file"].get_ref<const std::string&>();
  if (placed_wns["domains"].empty()) {
    host_program::summary("%s: no clock: nothing to time", file.c_str());
    out["clocks"] = nlohmann::json::object();
    return out;
  }
  auto fmax = [](int period, int slack) { return period - slack > 0 ? 1.0e6 / (period - slack) : 0.0; };
  for (const auto& [name, before] : placed) {
    const auto at_end = last.count(name) ? last.at(name) : before;
    out["clocks"][name] = {{"period", before.first},
                           {"placed", {{"worst_slack", before.second}, {"fmax_mhz", fmax(before.first, before.second)}}},
                           {"end", {{"worst_slack", at_end.second}, {"fmax_mhz", fmax(at_end.first, at_end.second)}}}};
    host_program::summary("clock %s (period %d ps): worst slack %d ps, Fmax %.1f MHz after placement; %d ps, %.1f MHz "
                          "at the end",
                          name.c_str(), before.first, before.second, fmax(before.first, before.second), at_end.second,
                          fmax(at_end.first, at_end.second));
  }
  // Paths between clocks (timed when the user's constraints relate them).
  const nlohmann::json& end_domains = last_wns["domains"];
  for (size_t i = 0; i < placed_wns["domains"].size() && i < end_domains.size(); ++i) {
    const auto& d = placed_wns["domains"][i];
    if (d["launch"] == d["capture"]) continue;
    host_program::summary("clock domain %d-%d: worst slack %d ps after placement, %d ps at the end",
                          d["launch"].get<int>(), d["capture"].get<int>(), d["slack"].get<int>(),
                          end_domains[i]["slack"].get<int>());
  }
  if (!design.contains("phases")) return out;
  for (const auto& p : design["phases"])
    host_program::summary("phase %d: %.1f s, %lld trials kept of %lld, %lld retiming moves kept", p["phase"].get<int>(),
                          p["time_s"].get<double>(), p["trials"]["kept"].get<long long>(),
                          p["trials"]["tried"].get<long long>(), p["retime"]["succeeded"].get<long long>());
  return out;
}

int run_designs(const host_program::PROGRAM&, const host_program::OPTIONS& options, void* handle,
                nlohmann::json* report) {
  // The device family is the user's error when unknown: stop before any design is read.
  const int family = cfg_get_int_value("host_device_family", 25);
  if (!DEV_FAMILY_MANAGER::is_known_family(family)) {
    const std::string origin = cfg_get_origin("host_device_family");
    host_record::add_error((origin.empty() ? std::string() : origin + ": ") + "setting \"host_device_family\": unknown device family " +
                           std::to_string(family));
    return 1;
  }
  (*report)["load_settings"] = load_settings(handle);

  // Each design in turn becomes the fitter environment's netlist; a design that does not read is
  // reported (file and line) and leaves the environment as it was.
  std::string place_file, write_place, write_blif, unit_script, instance_options;
  std::vector<int> phases;
  for (const auto& [name, value] : options.extra) {
    if (name == "phases") phases = parse_phases(value);
    if (name == "place") place_file = value;
    if (name == "write-place") write_place = value;
    if (name == "write-blif") write_blif = value;
    if (name == "unit-script") unit_script = value;
    if (name == "instance-options") instance_options = value;
    if (name == "place-fixup") {
      bool on = false;
      if (!cfg_parse_bool(value, &on)) {
        host_record::add_error("--place-fixup: \"" + value + "\" is not on or off");
        return 1;
      }
      // Read by the optimiser when it builds its design model, in every phase.
      RAPID_RECOMPILE_OP::set_recompile_place_fixup(on);
      (*report)["place_fixup"] = on;
    }
    try {
      if (name == "sdc") TDC_USER_CONSTRAINTS::get().read_sdc_file(value);
      if (name == "clock") TDC_USER_CONSTRAINTS::get().add_clock_assignment(value);
    } catch (const TDC_SDC_ERROR& e) {
      host_record::add_error(e.what());
      return 1;
    }
  }
  if (!instance_options.empty()) {
    s_step = "reading " + instance_options;
    try {
      (*report)["instance_options"] = INSTANCE_OPTIONS_FILE::apply_file(instance_options);
    } catch (const IO_FILE_ERROR&) {
      return 1;  // recorded as a host error with its file and line
    }
  }
  nlohmann::json designs = nlohmann::json::array();
  bool failed = false;
  for (const std::string& file : options.positional) {
    s_step = "reading " + file;
    std::string kind_error;
    if (!host_program::check_blif_file(file, &kind_error)) {
      host_record::add_error(kind_error);
      designs.push_back({{"file", file}, {"error", kind_error}});
      failed = true;
      continue;
    }
    try {
      FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_file(file, BLIF_OPTIONS::for_current_device()));
    } catch (const IO_FILE_ERROR&) {
      failed = true;  // recorded as a host error with its file and line (echoed to stderr)
      continue;
    }
    // The reader's parse state is gone: its pages go back before placement builds its own.
    mem_return_free_memory();
    CDB_ATOM_NETLIST& n = *FITCC_ENV::get()->get_atom_netlist();
    nlohmann::json d = design_section(file, n);
    const std::vector<std::string> constraint_errors = check_user_constraints(n);
    if (!constraint_errors.empty()) {
      for (const std::string& e : constraint_errors) host_record::add_error(e);
      d["error"] = constraint_errors[0];
      designs.push_back(d);
      failed = true;
      continue;
    }
    // Timing needs an order of its arcs: a combinational loop (also one closed through a register's
    // clock) is an error of the design file.
    const std::string loop = tdb_describe_atom_netlist_loop(&n);
    if (!loop.empty()) {
      d["error"] = file + ": combinational loop: " + loop;
      host_record::add_error(d["error"]);
      designs.push_back(d);
      failed = true;
      continue;
    }
    host_program::say("design %s: %zu atoms, %zu nets, %zu clocks, %zu inputs, %zu outputs", file.c_str(), d["atoms"].get<size_t>(), d["nets"].get<size_t>(), d["clocks"].get<size_t>(),
                d["primary_inputs"].get<size_t>(), d["primary_outputs"].get<size_t>());
    s_step = "placing " + file;
    d["placement"] = place_section(&n, place_file, write_place, &failed);
    const auto& p = d["placement"];
    FMAX_CLOCKS placed_clocks, last_clocks;
    if (!p.contains("error")) {
      host_program::say("placed %zu atoms in %zu LABs, wire length %lld (random legal placement: %lld), LABs %s",
                        p["atoms"].get<size_t>(), p["labs"].get<size_t>(), p["wire_length"].get<long long>(),
                  p["random_wire_length"].get<long long>(), p["all_labs_legal"].get<bool>() ? "legal" : "ILLEGAL");
      {
        s_step = "timing " + file;
        DESIGN_TIMING timing;
        d["wns"] = wns_section(handle, PHOPT_PHASE_FOR_REPORT, true, &placed_clocks);
        last_clocks = placed_clocks;
        if (!phases.empty()) d["phases"] = run_phases(handle, &n, phases, &timing, &failed, &last_clocks);
      }
      if (!unit_script.empty()) {
        s_step = "running the unit script " + unit_script;
        d["unit_script"] = run_unit_script(handle, unit_script, &failed);
      }
      // The fitter's report (the duplication table and the like), when a step wrote into it.
      const RDB_FOLDER_OBJECT* root = FITCC_ENV::get()->get_report()->get_root_folder();
      if (!root->get_children().empty()) {
        d["fitter_report"] = FITCC_ENV::get()->get_report()->dump();
        if (!options.quiet) std::printf("%s", d["fitter_report"].get<std::string>().c_str());
      }
    }
    d["summary"] = print_summary(d, placed_clocks, last_clocks);
    designs.push_back(d);
    if (!write_blif.empty()) {
      s_step = "writing " + write_blif;
      try {
        BLIF_WRITER::write_file(n, write_blif, BLIF_OPTIONS::for_current_device());
        host_program::note_file_written(write_blif);
      } catch (const IO_FILE_ERROR& e) {
        host_record::add_error(e.what());
        failed = true;
      }
    }
  }
  (*report)["designs"] = designs;
  if (designs.size() == 1) (*report)["design"] = designs[0];
  nlohmann::json phase_times = nlohmann::json::array();
  for (const auto& d : designs)
    if (d.contains("phases"))
      for (const auto& p : d["phases"]) phase_times.push_back({{"design", d["file"]}, {"phase", p["phase"]}, {"time_s", p["time_s"]}});
  (*report)["times"]["phases"] = phase_times;
  return failed ? 1 : 0;
}

// Running out of memory anywhere ends the run with an error naming the step (the report is still
// written); outputs are only ever written whole.
int after_load(const host_program::PROGRAM& program, const host_program::OPTIONS& options, void* handle,
               nlohmann::json* report) {
  s_step = "starting";
  try {
    return run_designs(program, options, handle, report);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory while " + s_step);
  }
}

}  // namespace

// The default preset: retiming in phases 16, 1 and 8 and post-quench flow 4, the combination that
// gained most worst slack over the example, generated and benchmark designs (README).
const std::vector<std::pair<std::string, std::string>> k_default_preset = {
    {"phopt_run_pre_apl_retime", "on"},
    {"phopt_run_early_retime", "on"},
    {"phopt_run_late_retime", "on"},
    {"phopt_run_post_quench_flow", "4"},
};

constexpr const char* k_help_notes =
    "\nThe default preset sets phopt_run_pre_apl_retime, phopt_run_early_retime and phopt_run_late_retime on\n"
    "and phopt_run_post_quench_flow 4 (retiming in phases 16, 1 and 8; the post-quench tricks\n"
    "\"roll ; mdup -mi 30 ; resyn -bob -ma 4\", TNS \"roll ; move -mi 30\", the tricks again).\n"
    "--set and --settings override it; --preset none runs the libraries' own defaults.\n";

int main(int argc, char** argv) {
  host_program::PROGRAM program{"phopt-host", "libphopt.so",
                                "runs the physical-synthesis optimiser's phases on a placed design (BLIF)",
                                {{"place", "placement file of the design (full placement, or early placement to continue from)"},
                                 {"write-place", "write the design's placement to this file"},
                                 {"phases", "run these optimiser phases in order, e.g. 16,1,2,4,8 (32: after routing)"},
                                 {"write-blif", "write the design as it stands after the last phase run (as read without --phases) as BLIF to this file"},
                                 {"unit-script", "run this unit-command script on the design (after the phases)"},
                                 {"instance-options", "per-instance options file: lines \"<instance> <option number> <value>\" (\"*\": the whole design)"},
                                 {"place-fixup", "on: run the phases as a rapid recompile in place-fixup mode (phases 2, 4 and 8 run the post-route dispatch flow, \"phopt_run_post_route_flow\")"},
                                 {"sdc", "clock constraints (create_clock, set_input_delay, set_output_delay, set_false_path between clocks; times in ns)"},
                                 {"clock", "NAME=PERIOD: the period of a clock (by clock or port name; ns, or with ns/ps), repeatable"}},
                                {},
                                {"write-place", "write-blif"},
                                {},
                                false,
                                k_help_notes,
                                k_default_preset};
  mem_map_large_blocks();
  const int rc = host_program::run_program(program, argc, argv, after_load);
#if !defined(HOST_EXIT_TEARDOWN) && !defined(__SANITIZE_ADDRESS__)
  // Everything is written and closed by now: the design's millions of small blocks are left to the
  // operating system instead of being freed one by one (seconds at a million atoms). Builds that
  // look for leaks tear everything down.
  std::fflush(nullptr);
  std::_Exit(rc);
#endif
  return rc;
}
