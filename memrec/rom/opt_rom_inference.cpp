// The ROM inferencer's entries and its driver: the walk over the netlist, the grouping of slices
// into ROMs, the four gates (family, legality, formal verification, timing) and the conversion of
// the accepted ROMs.
#include "opt_rom_inference.h"

#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cfg.h"
#include "hdb_sgate_option.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_block_candidate.h"
#include "infer_utility.h"
#include "opt_fv_stuff_for_rom_ra.h"
#include "opt_rom_candidate.h"
#include "opt_rom_timing.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "tag_usage.h"

namespace {

constexpr ACF_ENUM_VALUE_ENUM RAMSTYLE_AUTO = 52;
constexpr ACF_ENUM_VALUE_ENUM RAMSTYLE_LOGIC = 110;
// Either of these styles on a ROM's multiplexer lets it skip the family's size check in
// create_rom_blocks.
constexpr ACF_ENUM_VALUE_ENUM RAMSTYLE_MUX_ROM_1 = 115;
constexpr ACF_ENUM_VALUE_ENUM RAMSTYLE_MUX_ROM_2 = 117;

// Decides for a whole run whether accepted ROMs become synchronous memory candidates or lpm_rom
// components, and which legality check applies.
bool has_sync_block_ram(const RTL_FAMILY_INFO* family) {
  return family->has_sync_block_ram_1() || family->has_sync_block_ram_2();
}

bool is_mux_operator(const CDB_SGATE_NODE* node) {
  return node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
         static_cast<const CDB_SGATE_OPERATOR*>(node)->get_oper_type() == CDB_OPER_MUX;
}

}  // namespace

OPT_ROM_AI* infer_create_rom_inferencer() { return new OPT_ROM_INFERENCE(); }

// A map supplied from outside, or already taken through get_timing_info, belongs to someone else
// and is left alone.
OPT_ROM_INFERENCE::~OPT_ROM_INFERENCE() {
  if (m_owns_timing_info) delete m_timing_info;
}

// Replaces the map and leaves ownership with the caller. A map made here is deleted first, unless
// the caller hands back that same map, which would otherwise be freed and then used.
void OPT_ROM_INFERENCE::set_timing_info(SSC_TIMING_MAP* timing_info, int value) {
  if (m_owns_timing_info && m_timing_info != timing_info) delete m_timing_info;
  m_timing_info = timing_info;
  m_timing_info_value = value;
  m_owns_timing_info = false;
}

// The inferencer keeps using the returned map, so the taker must not free it while another timing
// check may follow. The result is null when no map was set or computed.
SSC_TIMING_MAP* OPT_ROM_INFERENCE::get_timing_info(int* value) {
  if (value != nullptr) *value = m_timing_info_value;
  m_owns_timing_info = false;  // the taker owns the map from now on
  return m_timing_info;
}

bool OPT_ROM_INFERENCE::get_bool_acf_value(const CDB_SGATE_NODE* node, int option) const {
  return get_instance_option(node, option, false);
}

// Stores the context that the other methods read from members, collects slices in one walk over
// the netlist and then hands them to create_rom_blocks. Grouping waits for the end of the walk
// because slices of one ROM can sit anywhere in the node list, and because conversion adds nodes
// to that netlist.
void OPT_ROM_INFERENCE::infer_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                                  CDB_SGATE_HIERARCHY* hierarchy, RTL_FAMILY_INFO* family_info,
                                  std::list<MSG_POST*>* msg_list) {
  tag_it(26);
  m_elaborate_info = elab_info;
  m_netlist = netlist;
  m_facade = facade;
  m_hierarchy = hierarchy;
  m_family_info = family_info;
  m_msg_list = msg_list;
  m_netlist_id = netlist->get_id();
  if (!family_info->can_infer_rom_1() && !family_info->can_infer_rom_2()) return;
  m_potential_rom_slices.clear();
  for (CDB_SGATE_NODE* node : netlist->get_nodes()) {
    if (!node->has_fanout()) continue;
    if (is_mux_operator(node)) {
      // A multiplexer with neither a name nor an instance name is passed over, since nothing could
      // identify the resulting ROM in messages or options.
      if (node->get_name().empty() && node->get_instance_name() == nullptr) continue;
      const bool rom_inference = get_instance_option(node, HDB_OPTION_ROM_INFERENCE, true);
      if (get_ramstyle(node, m_hierarchy) == RAMSTYLE_LOGIC || !rom_inference) continue;
      auto* mux = static_cast<CDB_SGATE_OPERATOR*>(node);
      if (rtl_is_constant_data_mux(mux)) find_rom_slice(mux);
    } else if (node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
      auto* ram = static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node);
      // Only a single-port RAM gate can be a ROM here, and one that a candidate already holds must
      // not be taken twice.
      if (ram->has_port_b() || ram_gate_is_passed_over(ram) ||
          opt_ram_node_already_a_candidate(ram, m_block_ram_candidates))
        continue;
      const ACF_ENUM_VALUE_ENUM ramstyle = get_ramstyle(ram, m_hierarchy);
      // An explicit style is written into the gate before it is processed; with the automatic
      // style the gate keeps the block type it already has.
      if (ramstyle != RAMSTYLE_AUTO) ram->set_ram_block_type(get_ram_type(ramstyle));
      process_synchronous_ram_sgate(ram);
    }
  }
  create_rom_blocks();
}

// The pointer arguments carry state across the ROMs of one create_rom_blocks run. Analysis is put
// off until the first multiplexer ROM gets this far, so a run without one never pays for it; ROMs
// without a multiplexer pass unchecked.
bool OPT_ROM_INFERENCE::passes_timing_gate(OPT_ROM_SLICE_VEC* group, bool* timing_usable, bool* first_check,
                                           int* input_threshold, int* output_threshold) {
  OPT_ROM_POTENTIAL_CANDIDATE* main = (*group)[0];
  if (!*timing_usable || !main->has_mux()) return true;
  if (*first_check) {
    // A map set earlier is used as it is; only without one is the analysis run here, and its
    // result then belongs to this object.
    if (m_timing_info == nullptr) {
      m_timing_info = new SSC_TIMING_MAP();
      m_owns_timing_info = true;
      if (!sutil_ssc_perform_timing_analysis(m_facade, m_hierarchy, m_netlist, m_timing_info, nullptr,
                                             &m_timing_info_value, nullptr, true, nullptr, false)) {
        // A failed analysis leaves no usable map. Dropping it and clearing timing_usable lets this
        // ROM and the later ones pass instead of being rejected without data.
        delete m_timing_info;
        m_timing_info = nullptr;
        m_owns_timing_info = false;
        *timing_usable = false;
        return true;
      }
    }
    // The thresholds are computed once and then reused for the remaining ROMs of the run.
    opt_compute_threshold_slacks_for_rom(m_facade, nullptr, 0, input_threshold, output_threshold);
  }
  *first_check = false;
  return opt_check_timing_for_rom(main, *group, m_timing_info, *input_threshold, *output_threshold);
}

// Splits the slices into groups, puts each group through the gates and converts the survivors in a
// second pass. No conversion happens before the last decision, so the timing checks see the
// netlist as it was before any ROM was replaced.
void OPT_ROM_INFERENCE::create_rom_blocks() {
  const bool timing_setting = cfg_is_on("opt_timing_driven_rom_inference", true);
  if (m_potential_rom_slices.empty()) {
    infer_msg_debug("No potential ROMs found");
    return;
  }
  bool timing_usable = timing_setting && sutil_ssc_can_run_timing_analysis_in_rom_inference(m_facade, m_hierarchy);
  const bool verbose = cfg_is_on("opt_rom_inference_verbose", false);
  OPT_FV_STUFF_FOR_ROM_RA fv(m_facade, &m_run);
  const bool fv_mode = CDB_SGATE_NETLIST::formal_verification_is_on();
  if (fv_mode && cdb_sgate_synthesis_is_running_in_parallel()) INFER_INTERNAL_ERROR("!fv_mode");
  if (fv_mode) fv.initialize();

  // Sorting decides which slice heads a group, and thus becomes its main slice and data bit 0, and
  // in what order the others follow.
  m_potential_rom_slices.sort(rom_slice_sort_func);
  int potential = 0, family_rejected = 0, legality_rejected = 0, timing_rejected = 0, fv_rejected = 0;
  std::vector<OPT_ROM_SLICE_VEC*> accepted;
  bool first_check = true;
  int input_threshold = 0, output_threshold = 0;
  const bool sync_block_ram = has_sync_block_ram(m_family_info);

  while (!m_potential_rom_slices.empty()) {
    ++potential;
    auto* group = new OPT_ROM_SLICE_VEC();
    OPT_ROM_POTENTIAL_CANDIDATE* main = m_potential_rom_slices.front();
    m_potential_rom_slices.pop_front();
    group->push_back(main);
    // Slices are compared with the main slice only, not with each other. If A heads the list A, B,
    // C, D and only B and D can join it, the group is A, B, D and C heads the next one. Each pass
    // removes at least the front slice, so the outer loop ends.
    for (auto it = m_potential_rom_slices.begin(); it != m_potential_rom_slices.end();) {
      if (can_slices_be_merged(main, *it)) {
        group->push_back(*it);
        it = m_potential_rom_slices.erase(it);
      } else {
        ++it;
      }
    }
    const long depth = main->get_depth();
    const int width = static_cast<int>(group->size());
    const char* rejection = nullptr;

    const ACF_ENUM_VALUE_ENUM mux_style = main->has_mux() ? get_ramstyle(main->get_mux(), m_hierarchy) : RAMSTYLE_AUTO;
    // A user ROM, a gate marked as RAM or a multiplexer with one of the two ROM styles bypasses
    // the family's limits on depth and width; other ROMs must meet them.
    const bool family_ok = main->m_user_rom || (main->m_ram != nullptr && opt_is_marked_as_ram(main->m_ram)) ||
                           (main->has_mux() && (mux_style == RAMSTYLE_MUX_ROM_1 || mux_style == RAMSTYLE_MUX_ROM_2)) ||
                           m_family_info->can_infer_rom(depth, width);
    // The first failing gate ends the chain, so each ROM is counted under one reason. The order
    // matters: the formal-verification gate issues warnings and should see only ROMs that are
    // otherwise possible, and timing comes last because it may start an analysis.
    if (!family_ok) {
      ++family_rejected;
      rejection = "family requirements";
    } else if (!(sync_block_ram ? can_orvsyncram_be_used(main, group) : can_lpm_rom_be_used(main, group))) {
      ++legality_rejected;
      rejection = "legality";
    } else if (fv_mode && !fv.check_and_report_rom(main, *group, m_hierarchy)) {
      ++fv_rejected;
      rejection = "formal verification";
    } else if (!passes_timing_gate(group, &timing_usable, &first_check, &input_threshold, &output_threshold)) {
      ++timing_rejected;
      rejection = "timing";
    }
    if (rejection != nullptr) {
      if (verbose) infer_msg_debug("ROM rejected for %s (depth %ld, width %d)", rejection, depth, width);
      // A rejected group is freed here with its slices; accepted groups stay alive until the
      // second pass.
      opt_destroy_rom_slice_vec(group);
      continue;
    }
    accepted.push_back(group);
  }
  if (!timing_usable && timing_setting) infer_msg_debug("Couldn't use timing info for ROM inference");

  for (OPT_ROM_SLICE_VEC* group : accepted) {
    if (group->empty()) INFER_INTERNAL_ERROR("!rom_slice_vec->empty()");
    if (sync_block_ram) {
      // The candidate takes over the group, so the destroy call at the end of the loop body must
      // be skipped.
      create_rom_candidate(group);
      continue;
    }
    OPT_ROM_POTENTIAL_CANDIDATE* main = (*group)[0];
    if (create_lpm_rom(main, group) && verbose)
      infer_msg_debug("ROM replaced (depth %ld, width %d)", main->get_depth(), static_cast<int>(group->size()));
    // The group is freed whether or not the lpm_rom was created.
    opt_destroy_rom_slice_vec(group);
  }
  if (fv_mode) fv.clean_up();
  // The numbers add up: 10 potential ROMs with 3, 2, 1 and 0 rejections leave 4 in the accepted
  // list.
  infer_msg_debug("Replaced %d ROMs out of %d potential ROMs. Rejected %d for family requirement, %d for legality, "
                  "%d for timing, %d for fv",
                  static_cast<int>(accepted.size()), potential, family_rejected, legality_rejected, timing_rejected,
                  fv_rejected);
  if (timing_rejected > 0) tag_it(31, timing_rejected);
}

void OPT_ROM_INFERENCE::create_rom_candidate(OPT_ROM_SLICE_VEC* group) {
  auto* candidate = new OPT_ROM_CANDIDATE(group, m_elaborate_info, m_facade, m_netlist, m_family_info, m_hierarchy,
                                          this);
  // The message list must be set before conversion, which passes it on for the inferred info.
  candidate->set_messages(m_msg_list);
  // With a shared list the candidate is handed over unconverted and must not be touched again
  // here. Otherwise it is converted at once and deleted, which also frees its group.
  if (m_block_ram_candidates != nullptr) {
    m_block_ram_candidates->push_back(candidate);
    return;
  }
  candidate->convert_to_component();
  if (cfg_is_on("opt_rom_inference_verbose", false))
    infer_msg_debug("ROM replaced (depth %d, width %d)", candidate->get_ram_depth(), candidate->get_data_width());
  delete candidate;
}

// Turns the remaining loaded single-port RAM gates into multiplexers. The context is stored again
// because this entry can be called without infer_rom. Unlike that walk, it looks at neither styles
// nor existing candidates.
void OPT_ROM_INFERENCE::convert_uninferred_rom(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                               CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                               RTL_FAMILY_INFO* family_info) {
  m_elaborate_info = elab_info;
  m_netlist = netlist;
  m_facade = facade;
  m_hierarchy = hierarchy;
  m_family_info = family_info;
  for (CDB_SGATE_NODE* node : netlist->get_nodes()) {
    if (!node->has_fanout() || node->get_sgate_type() != CDB_SGATE_SYNCHRONOUS_RAM_ENUM) continue;
    auto* ram = static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node);
    if (!ram->has_port_b()) convert_rom_to_muxes(ram);
  }
}
