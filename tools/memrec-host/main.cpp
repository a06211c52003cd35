// memrec-host: the synthesis side of the host. It provides the host services in this process,
// applies the command line's settings, loads libmemrec.so the way the host's synthesis step would,
// reads the designs given (Yosys JSON netlists, or Verilog run through yosys) into the synthesis
// gate netlist, reports what they hold and, with --write, writes the gate netlist back as Verilog.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "basex_elaborate_info.h"
#include "cdb_sgate_component.h"
#include "cdb_sgate_ram.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "fio_file_system.h"
#include "fio_interrupt_cleanup.h"
#include "hdb_sgate_option.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "opt_ram_resource_aware_selection.h"
#include "opt_rom_inference.h"
#include "opt_shift_reg_inference.h"
#include "rdb_report.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "report_tables.h"
#include "sfv_run_state.h"
#include "host_program.h"
#include "memory_block_report.h"
#include "host_record.h"
#include "sgate_verilog_writer.h"
#include "ssc_timing.h"
#include "verilog_design_input.h"
#include "yosys_json_reader.h"

namespace {

std::string option_value(const host_program::OPTIONS& options, const std::string& name) {
  for (const auto& [n, v] : options.extra)
    if (n == name) return v;
  return "";
}

bool has_flag(const host_program::OPTIONS& options, const std::string& name) {
  for (const auto& [n, v] : options.extra)
    if (n == name) return true;
  return false;
}

// The netlist's gates counted by kind.
std::map<std::string, int> gates_by_kind(const CDB_SGATE_NETLIST& netlist) {
  std::map<std::string, int> kinds;
  for (CDB_SGATE_NODE* n : netlist.get_nodes()) kinds[n->get_type_name()]++;
  return kinds;
}

constexpr const char* DECIDE_SYMBOL =
    "_Z45opt_decide_candidates_to_infer_resource_awareRSt6vectorIP23OPT_RAM_BLOCK_CANDIDATESaIS1_EEP17CDB_SGATE_"
    "NETLISTP15RTL_FAMILY_INFOP10CMP_FACADEPNSt7__cxx114listIP19CDB_SGATE_HIERARCHYSaISE_EEEbP23HDB_SGATE_INSTANCE_"
    "NAMESE_";

// The deliverable's entries, looked up in the loaded library by their linkage names.
struct MEMREC_ENTRIES {
  OPT_RAM_AI* (*create_ram_inferencer)();
  OPT_ROM_AI* (*create_rom_inferencer)();
  void (*convert_candidates)(std::vector<OPT_RAM_BLOCK_CANDIDATE*>&);
  void (*report_uninferred_rams)(std::list<MSG_POST*>&);
  OPT_SHIFT_REG_AI* (*create_shift_reg_inferencer)();
  void (*decide_candidates)(std::vector<OPT_RAM_BLOCK_CANDIDATE*>&, CDB_SGATE_NETLIST*, RTL_FAMILY_INFO*, CMP_FACADE*,
                            std::list<CDB_SGATE_HIERARCHY*>*, bool, HDB_SGATE_INSTANCE_NAME*, CDB_SGATE_HIERARCHY*);
  // The family's memory-block catalogue, for the per-kind block report.
  memrec_host::BLOCK_KINDS::CATALOGUE block_catalogue;

  explicit MEMREC_ENTRIES(void* handle)
      : create_ram_inferencer(reinterpret_cast<OPT_RAM_AI* (*)()>(
            host_program::find_symbol(handle, "_Z27infer_create_ram_inferencerv"))),
        create_rom_inferencer(reinterpret_cast<OPT_ROM_AI* (*)()>(
            host_program::find_symbol(handle, "_Z27infer_create_rom_inferencerv"))),
        convert_candidates(reinterpret_cast<void (*)(std::vector<OPT_RAM_BLOCK_CANDIDATE*>&)>(
            host_program::find_symbol(handle, "_Z22opt_convert_candidatesRSt6vectorIP23OPT_RAM_BLOCK_CANDIDATESaIS1_EE"))),
        report_uninferred_rams(reinterpret_cast<void (*)(std::list<MSG_POST*>&)>(host_program::find_symbol(
            handle, "_Z26opt_report_uninferred_ramsRNSt7__cxx114listIP8MSG_POSTSaIS2_EEE"))),
        create_shift_reg_inferencer(reinterpret_cast<OPT_SHIFT_REG_AI* (*)()>(
            host_program::find_symbol(handle, "_Z33infer_create_shift_reg_inferencerv"))),
        decide_candidates(reinterpret_cast<decltype(decide_candidates)>(
            host_program::find_symbol(handle, DECIDE_SYMBOL))),
        block_catalogue(reinterpret_cast<memrec_host::BLOCK_KINDS::CATALOGUE>(host_program::find_symbol(
            handle, "_Z37opt_ram_get_ram_block_info_for_familyRP18OPT_RAM_BLOCK_INFOS1_S1_P15RTL_FAMILY_INFO"))) {
    memrec_host::set_blocks_for_candidate_entry(host_program::find_symbol(
        handle, "_ZNK18OPT_RAM_BLOCK_INFO28get_number_of_blocks_for_ramEPK23OPT_RAM_BLOCK_CANDIDATE"));
  }
};

// The ROM part of the report: ROM candidates converted into the synchronous memory, and every
// lpm_rom and ROM-mode memory component in the netlist with its size and MIF file.
nlohmann::json rom_report(const OPT_ROM_AI* rom, const CDB_SGATE_NETLIST* netlist) {
  nlohmann::json components = nlohmann::json::array();
  for (const CDB_SGATE_NODE* n : netlist->get_nodes()) {
    if (n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
    const auto* c = static_cast<const RTL_COMPONENT*>(n);
    const std::string kind = c->get_component_name();
    const bool lpm = kind == "lpm_rom";
    if (!lpm && c->get_parameter_text("OPERATION_MODE") != "ROM") continue;
    components.push_back({{"name", c->get_name()},
                          {"component", kind},
                          {"depth", c->get_parameter_text(lpm ? "LPM_NUMWORDS" : "NUMWORDS_A")},
                          {"width", c->get_parameter_text(lpm ? "LPM_WIDTH" : "WIDTH_A")},
                          {"mif", c->get_parameter_text(lpm ? "LPM_FILE" : "INIT_FILE")}});
  }
  return {{"rom_blocks_created", rom->get_rom_blocks_created()}, {"roms", components}};
}

// The shift-register part of the report: the count of components the inferencer made and the
// shape of each orvshift_taps component the netlist holds.
nlohmann::json shift_register_report(const OPT_SHIFT_REG_AI* sr, const CDB_SGATE_NETLIST* netlist) {
  nlohmann::json components = nlohmann::json::array();
  for (const CDB_SGATE_NODE* n : netlist->get_nodes()) {
    if (n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
    const auto* c = static_cast<const CDB_SGATE_COMPONENT*>(n);
    if (c->get_component_type() != 5) continue;
    nlohmann::json parameters = c->get_int_parameters();
    for (const auto& [k, v] : c->get_string_parameters()) parameters[k] = v;
    components.push_back({{"name", c->get_name()}, {"parameters", parameters}});
  }
  return {{"shift_registers_created", sr->get_shift_registers_created()}, {"components", components}};
}

// The worst slack (ps) of the host's synthesis timing analysis of the netlist; INT_MAX when nothing
// is constrained or the analysis cannot run.
int worst_slack(CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist) {
  SSC_TIMING_MAP timing;
  if (!sutil_ssc_perform_timing_analysis(facade, netlist->get_hierarchy(), netlist, &timing, nullptr, nullptr, nullptr,
                                         true, nullptr, false))
    return INT_MAX;
  int worst = INT_MAX;
  for (const auto& [iterm, info] : timing) worst = std::min(worst, info.get_slack());
  return worst;
}

// Runs memory inference on the design in the host's synthesis order: the RAM inferencer with a
// candidate vector, synchronous-RAM search and RAM recognition; ROM and then shift-register
// recognition into the same vector (the ROM inferencer's timing analysis handed on); the
// resource-aware decision (on the device of --device, when given, its counts not given taken from
// the stand-in device, and kept within them); conversion of the chosen candidates; the sweep of
// what they left without loads; never-written RAM gates left back to multiplexers; conversion of
// the RAM gates left and a sweep; and the summary of the RAMs left uninferred. Returns what was
// found, what the selection chose and what the netlist holds afterwards.
nlohmann::json run_inference(const MEMREC_ENTRIES& memrec, CDB_SGATE_NETLIST* netlist,
                             const memrec_host::DEVICE_ARGUMENTS& device_given) {
  const int family = cfg_get_int_value("host_device_family", 45);
  RTL_FAMILY_INFO family_info(family);
  CMP_FACADE facade(family);
  // Counts --device does not give are the device's own.
  memrec_host::DEVICE_ARGUMENTS device = device_given;
  if (device.given)
    for (const auto& [number, count] : memrec_host::device_own_resources(family)) device.resources.emplace(number, count);
  // The passes report into the compilation's report (the formal-verification tables among them).
  facade.set_report(RDB_REPORT::get_default_report());
  memrec_host::apply_device_arguments(device, &facade, netlist);
  // With a device the run also says how the memories' implementation changed the worst path.
  const int slack_before = device.given ? worst_slack(&facade, netlist) : INT_MAX;
  BASEX_ELABORATE_INFO elab;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  // Candidates still in the vector when the run stops early (an internal error) are freed here;
  // conversion frees the others and leaves null behind.
  struct CANDIDATES_OWNER {
    std::vector<OPT_RAM_BLOCK_CANDIDATE*>& v;
    ~CANDIDATES_OWNER() {
      for (OPT_RAM_BLOCK_CANDIDATE* c : v) delete c;
    }
  } candidates_owner{candidates};
  std::list<MSG_POST*> messages;
  const size_t posted_before = host_record::message_count();

  std::unique_ptr<OPT_RAM_AI> ram(memrec.create_ram_inferencer());
  ram->set_vec_of_block_ram_candidates(&candidates);
  ram->set_is_single_hier_mode(false);
  // The project default of pass-through logic for inferred RAMs (per-instance option 385) is on.
  hdb_set_option(netlist->get_hierarchy()->get_instance_name(), HDB_OPTION_RAM_PASS_THROUGH, 1);
  ram->find_sync_ram(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info);
  ram->infer_ram_blocks(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info, &messages, false);
  // The project default of ROM inference (per-instance option 459) is on for the whole design.
  hdb_set_option(netlist->get_hierarchy()->get_instance_name(), HDB_OPTION_ROM_INFERENCE, 1);
  std::unique_ptr<OPT_ROM_AI> rom(memrec.create_rom_inferencer());
  rom->set_vec_of_block_ram_candidates(&candidates);
  rom->infer_rom(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info, &messages);
  // The host takes the timing analysis the ROM inferencer made (it owns it from here) for the
  // shift-register inference, and frees it when synthesis is done with it.
  int timing_value = 0;
  std::unique_ptr<SSC_TIMING_MAP> timing(rom->get_timing_info(&timing_value));
  // The shift-register inferencer reads that analysis (it never frees a map it is handed) and lives
  // until its candidates are converted, since their conversion counts in it.
  // Shift-register recognition has rules for the LUT-RAM families only; the host runs it there.
  std::unique_ptr<OPT_SHIFT_REG_AI> sr(memrec.create_shift_reg_inferencer());
  sr->set_vec_of_block_ram_candidates(&candidates);
  if (timing) sr->set_timing_info(timing.get(), timing_value);
  const bool shift_reg_family = family == 25 || family == 45 || family == 47;
  if (shift_reg_family)
    sr->recognize_shift_registers(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info, &messages, true,
                                  false);

  nlohmann::json found = nlohmann::json::array();
  for (const OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
    if (c == nullptr) continue;
    found.push_back({{"name", c->get_string_name()},
                     {"depth", c->get_ram_read_depth()},
                     {"width", c->get_read_data_width()},
                     {"bits", c->get_n_bits()}});
  }
  const memrec_host::BLOCK_KINDS kinds(memrec.block_catalogue, &family_info);
  const std::vector<std::vector<int>> asked = memrec_host::blocks_asked(candidates, kinds);
  memrec.decide_candidates(candidates, netlist, &family_info, &facade, nullptr, false, nullptr, netlist->get_hierarchy());
  memrec_host::keep_within_device(candidates, asked, device);
  nlohmann::json selection = memrec_host::selection_report(candidates, asked, kinds, device);
  memrec.convert_candidates(candidates);
  // As synthesis does between these steps: what the conversion left without loads (the RAM gates
  // and registers a memory component replaced) goes, so that nothing replaced is converted again.
  netlist->sweep();
  rom->convert_uninferred_rom(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info);
  bool all_converted = ram->convert_ram_nodes(&elab, netlist, &facade, netlist->get_hierarchy(), &family_info, false);
  // The RAM gates made logic are left without loads: synthesis sweeps them.
  netlist->sweep();
  memrec.report_uninferred_rams(*ram->get_uninferred_ram_msg_list());
  if (device.given) {
    selection["worst_slack_before"] = slack_before;
    selection["worst_slack_after"] = worst_slack(&facade, netlist);
  }
  msg_post_and_delete_list(messages);
  nlohmann::json r = {{"family", family},
                      {"candidates", found},
                     {"selection", selection},
                      {"ram_gates_converted", all_converted},
                      {"rtl_ram_blocks_created", ram->get_rtl_ram_blocks_created()},
                      {"rom", rom_report(rom.get(), netlist)},
                      {"shift_registers", shift_register_report(sr.get(), netlist)},
                      {"messages_posted", host_record::message_count() - posted_before},
                      {"gates_after_by_kind", gates_by_kind(*netlist)}};
  return r;
}

// The outcome of each RAM gate the design held: inferred (the component, its block kind and
// geometry) or not (the uninferred-RAM message that names it). `gates` are the RAM gates' names and
// instance paths before inference; `posted_from` is the first message posted by the inference;
// `selection` the memory-block selection's outcome of each candidate (a candidate it left out says so).
nlohmann::json ram_gate_outcomes(const std::vector<std::pair<std::string, std::string>>& gates,
                                 const CDB_SGATE_NETLIST& netlist, size_t posted_from, const nlohmann::json& selection,
                                 const nlohmann::json& candidates) {
  // The first message (in posting order, each followed by its sub-messages) naming each quoted name:
  // a name without quotes is quoted in a text exactly where two successive quotes enclose it.
  struct NAMING {
    unsigned id;
    std::string text;
  };
  std::unordered_map<std::string, NAMING> first_naming;
  std::vector<std::pair<unsigned, std::string>> quoting_texts;  // texts for names that hold a quote
  bool any_quoted_path = false;
  for (const auto& gate : gates) any_quoted_path |= gate.second.find('"') != std::string::npos;
  std::function<void(const host_record::POSTED_MESSAGE&)> index = [&](const host_record::POSTED_MESSAGE& m) {
    size_t open = m.text.find('"');
    while (open != std::string::npos) {
      const size_t close = m.text.find('"', open + 1);
      if (close == std::string::npos) break;
      first_naming.try_emplace(m.text.substr(open + 1, close - open - 1), m.id, m.text);
      open = close;
    }
    if (any_quoted_path) quoting_texts.emplace_back(m.id, m.text);
    for (const auto& sub : m.sub_messages) index(sub);
  };
  host_record::visit_messages_from(posted_from, index);
  auto naming_message = [&](const std::string& path) -> std::optional<NAMING> {
    if (path.empty()) return std::nullopt;
    if (path.find('"') == std::string::npos) {
      auto it = first_naming.find(path);
      if (it != first_naming.end()) return it->second;
      return std::nullopt;
    }
    for (const auto& [id, text] : quoting_texts)
      if (text.find("\"" + path + "\"") != std::string::npos) return NAMING{id, text};
    return std::nullopt;
  };
  // The components by name with their place in the gate list, read once: a gate's component is the
  // first in list order whose name starts with the gate's name and "_rtl_".
  std::vector<std::pair<std::string, size_t>> components;
  size_t place = 0;
  for (CDB_SGATE_NODE_ITERATOR it(netlist.get_node_list()); it; ++it, ++place)
    if ((*it)->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) components.push_back({(*it)->get_name(), place});
  std::sort(components.begin(), components.end());
  std::vector<const CDB_SGATE_NODE*> by_place(place, nullptr);
  place = 0;
  for (CDB_SGATE_NODE_ITERATOR it(netlist.get_node_list()); it; ++it, ++place) by_place[place] = *it;
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, path] : gates) {
    nlohmann::json g = {{"name", name}};
    const std::string prefix = name + "_rtl_";
    size_t first = SIZE_MAX;
    for (auto it = std::lower_bound(components.begin(), components.end(), std::pair<std::string, size_t>{prefix, 0});
         it != components.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      first = std::min(first, it->second);
    if (first != SIZE_MAX) {
      const auto* c = static_cast<const RTL_COMPONENT*>(by_place[first]);
      auto text = [&](const char* p, const char* fallback) {
        std::string v = c->get_parameter_text(p);
        return v.empty() ? std::string(fallback) : v;
      };
      g["inferred"] = true;
      g["component"] = c->get_component_name();
      g["instance"] = c->get_name();
      g["block_kind"] = text("RAM_BLOCK_TYPE", "AUTO");
      g["mode"] = text("OPERATION_MODE", "");
      // The shape from the component's parameters (a ROM's LPM ones), else the candidate's read
      // shape; none when neither knows it.
      const std::string words = text("NUMWORDS_A", text("LPM_NUMWORDS", "").c_str());
      const std::string width = text("WIDTH_A", text("LPM_WIDTH", "").c_str());
      if (!words.empty() && !width.empty()) {
        g["geometry"] = words + "x" + width;
        const std::string words_b = text("NUMWORDS_B", ""), width_b = text("WIDTH_B", "");
        if (!words_b.empty() && !width_b.empty()) g["geometry"] = g["geometry"].get<std::string>() + " / " + words_b + "x" + width_b;
      } else {
        for (const auto& candidate : candidates)
          if (candidate["name"] == name && candidate["depth"].get<long long>() > 0 && candidate["width"].get<long long>() > 0)
            g["geometry"] = std::to_string(candidate["depth"].get<long long>()) + "x" +
                            std::to_string(candidate["width"].get<long long>());
      }
    }
    if (!g.contains("inferred")) {
      g["inferred"] = false;
      if (const std::optional<NAMING> m = naming_message(path)) {
        g["message_id"] = m->id;
        g["reason"] = m->text;
      }
      if (!g.contains("reason"))
        for (const auto& c : selection["candidates"])
          if (c["name"] == name && !c["kept"].get<bool>())
            g["reason"] = "left out of memory blocks by the selection (" + c["reason"].get<std::string>() + ")";
    }
    out.push_back(g);
  }
  return out;
}

// A memory read combinationally that no block holds (276007) fits a LUT RAM, which the ramstyle
// says: the outcome carries a hint naming it. `gates` are the design's RAM gates before inference,
// in the order of `outcomes`.
void add_lut_ram_hints(const nlohmann::json& gates, nlohmann::json* outcomes) {
  for (size_t i = 0; i < outcomes->size() && i < gates.size(); ++i) {
    nlohmann::json& g = (*outcomes)[i];
    if (g["inferred"].get<bool>() || !g.contains("message_id") || g["message_id"] != 276007) continue;
    if (gates[i]["kind"] != static_cast<int>(CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)) continue;
    g["hint"] = "a LUT RAM holds a combinational read: give the memory the ramstyle \"lumtab\" "
                "((* ramstyle = \"lumtab\" *) on its declaration)";
  }
}

void print_ram_gate_outcomes(const std::string& file, const nlohmann::json& outcomes) {
  for (const auto& g : outcomes) {
    if (g["inferred"].get<bool>()) {
      std::string shape = g["mode"].get<std::string>();
      if (g.contains("geometry")) shape += (shape.empty() ? "" : ", ") + g["geometry"].get<std::string>();
      host_program::say("%s: RAM %s inferred as %s (block %s%s%s)", file.c_str(), g["name"].get<std::string>().c_str(),
                        g["component"].get<std::string>().c_str(), g["block_kind"].get<std::string>().c_str(),
                        shape.empty() ? "" : ", ", shape.c_str());
    } else {
      host_program::say("%s: RAM %s not inferred: %s", file.c_str(), g["name"].get<std::string>().c_str(),
                        g.contains("reason") ? g["reason"].get<std::string>().c_str()
                                             : "no message posted (--debug INFER=2 names the rule)");
    }
    if (g.contains("hint"))
      host_program::say("%s: RAM %s: %s", file.c_str(), g["name"].get<std::string>().c_str(),
                        g["hint"].get<std::string>().c_str());
  }
}

// The design section: gates by kind and every RAM gate with its geometry.
nlohmann::json design_report(const std::string& path, const YOSYS_JSON_DESIGN& design) {
  nlohmann::json d;
  d["file"] = path;
  d["top"] = design.top;
  nlohmann::json rams = nlohmann::json::array();
  for (CDB_SGATE_NODE* n : design.netlist->get_nodes()) {
    if (n->get_sgate_type() != CDB_SGATE_SYNCHRONOUS_RAM_ENUM && n->get_sgate_type() != CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)
      continue;
    const auto* ram = static_cast<const CDB_SGATE_RAM_BASE*>(n);
    const CDB_SGATE_RAM_SIZES& s = ram->get_sizes();
    nlohmann::json r;
    r["name"] = ram->get_name();
    r["kind"] = static_cast<int>(ram->get_sgate_type());
    r["port_a"] = {{"write_address_width", s.write_address_width_a}, {"write_data_width", s.write_data_width_a},
                   {"read_address_width", s.read_address_width_a},   {"read_data_width", s.read_data_width_a},
                   {"byte_enable_width", s.byte_enable_width_a}};
    if (ram->has_port_b())
      r["port_b"] = {{"write_address_width", s.write_address_width_b}, {"write_data_width", s.write_data_width_b},
                     {"read_address_width", s.read_address_width_b},   {"read_data_width", s.read_data_width_b},
                     {"byte_enable_width", s.byte_enable_width_b}};
    r["write_depth"] = ram->get_actual_write_depth();
    r["read_depth"] = ram->get_actual_read_depth();
    r["true_dual_port"] = ram->is_true_dual_port();
    r["read_during_write"] = {ram->get_rdw_behavior(0), ram->get_rdw_behavior(1), ram->get_rdw_behavior(2),
                              ram->get_rdw_behavior(3)};
    r["mif"] = ram->get_mif_file() != nullptr ? ram->get_mif_file() : "";
    rams.push_back(r);
  }
  d["gates"] = design.netlist->get_node_count();
  d["gates_by_kind"] = gates_by_kind(*design.netlist);
  d["ram_gates"] = rams;
  return d;
}

// A private temporary folder, removed with everything in it when the object goes.
class SCRATCH_DIR {
 public:
  SCRATCH_DIR() = default;
  SCRATCH_DIR(const SCRATCH_DIR&) = delete;
  SCRATCH_DIR& operator=(const SCRATCH_DIR&) = delete;
  ~SCRATCH_DIR() {
    std::error_code ec;
    if (m_path.empty()) return;
    FIO_INTERRUPT_CLEANUP::remove(m_entry);
    std::filesystem::remove_all(m_path, ec);
  }
  std::filesystem::path make() {
    std::string pattern = (std::filesystem::temp_directory_path() / "memrec-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder for MIF files");
    m_path = pattern;
    // An interrupted run removes it too.
    m_entry = FIO_INTERRUPT_CLEANUP::add(m_path.string(), FIO_INTERRUPT_CLEANUP::KIND::FOLDER);
    return m_path;
  }

 private:
  std::filesystem::path m_path;
  int m_entry = -1;  // in the interrupt clean-up table
};

int after_load(const host_program::PROGRAM& program, const host_program::OPTIONS& options, void* handle,
               nlohmann::json* report) {
  const MEMREC_ENTRIES memrec(handle);
  // Formal-verification mode: memories are inferred only where the verification can box them,
  // and what was and was not inferred goes into the report's formal-verification tables.
  const bool formal_verification = has_flag(options, "formal-verification");
  sfv_set_formal_verification(formal_verification);
  const memrec_host::DEVICE_ARGUMENTS device =
      memrec_host::parse_device_arguments(option_value(options, "device"), option_value(options, "limit"),
                                          has_flag(options, "timing-driven"));
  const std::string write_path = option_value(options, "write");
  if (!write_path.empty() && options.positional.size() != 1)
    throw std::runtime_error("--write needs exactly one design");
  std::filesystem::path mif_dir = option_value(options, "mif-dir");
  if (!mif_dir.empty()) {
    // The folder the user named is made when it does not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(mif_dir, ec);
    if (!std::filesystem::is_directory(mif_dir)) throw std::runtime_error("--mif-dir: " + mif_dir.string() + " is not a folder");
  }
  if (mif_dir.empty() && !write_path.empty()) {
    mif_dir = std::filesystem::path(write_path).parent_path();
    if (mif_dir.empty()) mif_dir = std::filesystem::path(".");
  }
  // Without --mif-dir or --write the initial-content files live in a private folder that goes away
  // with the run: the program writes files only where the user said.
  SCRATCH_DIR scratch;
  if (mif_dir.empty()) mif_dir = scratch.make();
  // MIF names stored in the design (the reader's and the ROMs' "mifs/..." files) are relative to it.
  FIO_FILE_SYSTEM::set_project_directory(mif_dir.string());

  // Synthesis knows a fixed set of families: another family number is the user's error, found
  // before any design is read.
  const int family = cfg_get_int_value("host_device_family", 45);
  if (!RTL_FAMILY_INFO(family).get_caps().known) {
    const std::string origin = cfg_get_origin("host_device_family");
    throw std::runtime_error((origin.empty() ? std::string() : origin + ": ") +
                             "setting \"host_device_family\": unknown device family " + std::to_string(family));
  }

  nlohmann::json designs = nlohmann::json::array();
  int failures = 0;
  for (const std::string& path : options.positional) {
    YOSYS_JSON_READ_OPTIONS read_options;
    read_options.mif_dir = mif_dir.string();
    read_options.top = option_value(options, "top");
    const std::string memories = option_value(options, "memories");
    if (memories != "" && memories != "gates" && memories != "registers")
      throw std::runtime_error("--memories: \"" + memories + "\" is neither gates nor registers");
    read_options.memories_as_registers = memories == "registers";
    const std::string roms = option_value(options, "roms");
    if (roms != "" && roms != "gates" && roms != "multiplexers")
      throw std::runtime_error("--roms: \"" + roms + "\" is neither gates nor multiplexers");
    const char* prepare = roms == "multiplexers" ? host_program::YOSYS_PREPARE_SCRIPT_ROMS_AS_MULTIPLEXERS
                                                 : host_program::YOSYS_PREPARE_SCRIPT;
    YOSYS_JSON_DESIGN design;
    std::string error;
    if (!host_program::read_design(path, read_options, &design, &error, prepare)) {
      std::fprintf(stderr, "%s: error: %s\n", program.name, error.c_str());
      designs.push_back({{"file", path}, {"error", error}});
      ++failures;
      continue;
    }
    nlohmann::json d = design_report(path, design);
    if (read_options.top.empty() && !host_program::is_verilog_file(path)) {
      // A netlist of several modules: say which one was taken as the top.
      if (design.modules > 1)
        host_program::say("%s: top module %s chosen of %zu modules (--top names another)", path.c_str(),
                          design.top.c_str(), design.modules);
    }
    host_program::say("%s: %d gates, %d RAM gates", path.c_str(), d["gates"].get<int>(),
                static_cast<int>(d["ram_gates"].size()));
    std::vector<std::pair<std::string, std::string>> ram_gates;
    for (CDB_SGATE_NODE* n : design.netlist->get_nodes())
      if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || n->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)
        ram_gates.emplace_back(n->get_name(), n->get_instance_name() ? n->get_instance_name()->get_hpath_to_root() : "");
    const size_t posted_from = host_record::message_count();
    d["inference"] = run_inference(memrec, design.netlist.get(), device);
    d["inference"]["ram_gates"] = ram_gate_outcomes(ram_gates, *design.netlist, posted_from, d["inference"]["selection"],
                                                    d["inference"]["candidates"]);
    add_lut_ram_hints(d["ram_gates"], &d["inference"]["ram_gates"]);
    memrec_host::print_selection_report(path, d["inference"]["selection"]);
    print_ram_gate_outcomes(path, d["inference"]["ram_gates"]);
    host_program::say("%s: %zu memory candidates", path.c_str(), d["inference"]["candidates"].size());
    for (const auto& r : d["inference"]["rom"]["roms"])
      host_program::say("%s: ROM %s inferred as %s (%s words of %s bits, MIF %s)", path.c_str(),
                  r["name"].get<std::string>().c_str(), r["component"].get<std::string>().c_str(),
                  r["depth"].get<std::string>().c_str(), r["width"].get<std::string>().c_str(),
                  r["mif"].get<std::string>().c_str());
    host_program::say("%s: %d shift registers inferred", path.c_str(),
                d["inference"]["shift_registers"]["shift_registers_created"].get<int>());
    {
      // The closing summary: memories inferred by kind.
      std::map<std::string, int> by_kind;
      for (const auto& g : d["inference"]["ram_gates"])
        if (g["inferred"].get<bool>() && g["mode"] != "ROM") by_kind["RAM as " + g["component"].get<std::string>()]++;
      for (const auto& r : d["inference"]["rom"]["roms"]) by_kind["ROM as " + r["component"].get<std::string>()]++;
      const int shift_registers = d["inference"]["shift_registers"]["shift_registers_created"].get<int>();
      if (shift_registers > 0) by_kind["shift register"] = shift_registers;
      std::string kinds;
      for (const auto& [kind, count] : by_kind) kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
      d["inferred_by_kind"] = by_kind;
      host_program::summary("%s: memories inferred: %s", path.c_str(), kinds.empty() ? "none" : kinds.c_str());
    }
    if (!write_path.empty()) {
      SGATE_VERILOG_WRITE_OPTIONS write_options;
      write_options.mif_dir = mif_dir.string();
      if (!sgate_verilog_write(*design.netlist, write_path, write_options, &error)) {
        std::fprintf(stderr, "%s: error: %s\n", program.name, error.c_str());
        d["error"] = error;
        ++failures;
      } else {
        d["written"] = write_path;
        host_program::note_file_written(write_path);
      }
    }
    designs.push_back(d);
  }
  (*report)["design"] = designs;
  (*report)["formal_verification"] = formal_verification;
  const RDB_FOLDER_OBJECT* root = RDB_REPORT::get_default_report()->get_root_folder();
  (*report)["report_tables"] = memrec_host::report_tables(root);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  host_program::PROGRAM program{"memrec-host", "libmemrec.so",
                                "infers RAMs, ROMs and shift registers in a gate netlist",
                                {{"write", "write the design's gate netlist as Verilog to this file"},
                                 {"mif-dir", "folder for initial-content files (default: that of --write; without either, a temporary folder removed at the end)"},
                                 {"top", "the design's top module (Verilog: the hierarchy top; default: found)"},
                                 {"device", "the device's resources, key=count,...: small, medium, large (memory blocks), lumtabs, lutram-cells, registers, les, le-combs, le-ffs; makes the memory selection resource-aware"},
                                 {"limit", "the user's limits on the device, key=count,...: small, medium, large (memory blocks), labs"},
                                 {"memories", "how memories come in: gates (RAM gates, the default) or registers (register arrays read through multiplexers)"},
                                 {"roms", "how a Verilog design's case-statement ROMs come in: gates (never-written RAM gates, the default) or multiplexers (constant-data multiplexers, which the ROM timing gate checks)"}},
                                {"timing-driven", "formal-verification"},
                                {"write"},
                                {"mif-dir"},
                                true};
  program.flag_help = {{"formal-verification",
                        "formal-verification mode: RAMs are inferred and their entities black-boxed (the top cannot be: "
                        "error 276036), ROMs and "
                        "shift registers stay logic outside black boxes; the report lists them"}};
  return host_program::run_program(program, argc, argv, after_load);
}
