/*
 * Decides whether a group of ROM slices has enough slack to move into a memory block. The device
 * family fixes an input threshold, and the output threshold is derived from it. The check then
 * takes each slice in turn, first the loads behind its output and then its address inputs, and
 * lets opt_timing_okay judge each terminal. Each slice's m_actual_address_iterm_vec must be set
 * beforehand, as the two register legality rules do when they accept a group. Slack values looked
 * up directly here serve the debug lines and not the verdict.
 */
#include "opt_rom_timing.h"

#include <climits>

#include "cdb_sgate_node.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_terms.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "tag_usage.h"

namespace {

// A new family needs a case here. The value also scales the output threshold: 325 leads to 1625,
// and 900 to 4500.
int input_threshold_of_family(int family) {
  switch (family) {
    case 6: case 34: return 500;
    case 7: case 8: case 25: case 36: case 45: case 47: case 56: case 59: return 325;
    case 14: case 52: return 800;
    case 17: return 900;
    case 35: case 50: case 60: return 410;
    default: INFER_INTERNAL_ERROR("Unexpected family");
  }
  return 0;
}

// The entry of a terminal for the debug lines, without adding one to the shared map.
SSC_ITERM_TIMING_INFO lookup(const SSC_TIMING_MAP* timing, CDB_SGATE_ITERM* iterm) {
  SSC_ITERM_TIMING_INFO none;
  // The zeros stand for a terminal without an entry. opt_timing_okay gets the map itself, so a
  // printed slack of 0 does not show how it judged that terminal.
  none.m_slack = 0;
  none.m_slack_ratio = 0.0f;
  if (timing == nullptr) return none;
  auto it = timing->find(iterm);
  return it != timing->end() ? it->second : none;
}

// The result is printed with %s, which needs a valid string, so a slice without a multiplexer
// gives an empty name.
const char* debug_name(const CDB_SGATE_NODE* node) { return node != nullptr ? node->get_string_name() : ""; }

}  // namespace

void opt_compute_threshold_slacks_for_rom(CMP_FACADE* facade, HDB_INSTANCE_NAME*, int, int* input_threshold,
                                          int* output_threshold) {
  *input_threshold = input_threshold_of_family(facade->get_family());
  *output_threshold = 5 * *input_threshold;
  infer_msg_debug("Timing-driven ROM inference is using input threshold slack %d and output threshold slack %d",
                  *input_threshold, *output_threshold);
  tag_it(30, *input_threshold, *output_threshold);
}

bool opt_check_timing_for_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC& group, SSC_TIMING_MAP* timing,
                              int input_threshold, int output_threshold) {
  const bool verbose = cfg_is_on("opt_rom_inference_verbose", false);
  bool ok = true;
  for (OPT_ROM_POTENTIAL_CANDIDATE* slice : group) {
    const char* rom = debug_name(slice->get_mux());
    // An lpm_rom may keep its output unregistered: its data output's loads are then the ones the
    // component will drive.
    CDB_SGATE_OTERM* q = slice->m_output_register_q != nullptr ? slice->m_output_register_q : slice->m_output_oterm;
    if (q == nullptr) INFER_INTERNAL_ERROR("oterm != 0");
    CDB_SGATE_NODE* reg = q->get_my_node();
    // fanouts_ok covers this slice's loads only and controls its okay line, while ok covers the
    // whole group and becomes the result.
    bool fanouts_ok = true;
    int min_slack = INT_MAX;
    for (CDB_SGATE_ITERM* load : q->get_fanouts()) {
      const SSC_ITERM_TIMING_INFO info = lookup(timing, load);
      if (info.m_slack < min_slack) min_slack = info.m_slack;
      if (opt_timing_okay(load, timing, output_threshold)) continue;
      fanouts_ok = ok = false;
      if (!verbose) return false;
      infer_msg_debug("ROM %s rejected for timing on fanout %s %s of output register %s %s: slack is %d, slack ratio is %.2f",
                      rom, load->get_my_node()->get_type_name(), debug_name(load->get_my_node()),
                      reg->get_string_hpath().c_str(), debug_name(reg), info.m_slack,
                      static_cast<double>(info.m_slack_ratio));
    }
    if (verbose && fanouts_ok)
      infer_msg_debug("ROM %s timing for %d fanouts of output register %s %s is okay: minimum slack is %d", rom,
                      q->get_fanout_count(), reg->get_string_hpath().c_str(), debug_name(reg), min_slack);
    if (slice->m_actual_address_iterm_vec == nullptr)
      INFER_INTERNAL_ERROR("data_ptr->m_actual_address_iterm_vec != 0");
    for (CDB_SGATE_ITERM* address : *slice->m_actual_address_iterm_vec) {
      // An address bit without a driver has no incoming path that could lose slack, so it is
      // skipped instead of failing the group.
      if (address == nullptr || !address->has_source() || !cdb_iterm_is_connected(address)) continue;
      const bool passed = opt_timing_okay(address, timing, input_threshold);
      if (!passed) {
        ok = false;
        if (!verbose) return false;
      }
      if (!verbose) continue;
      const SSC_ITERM_TIMING_INFO info = lookup(timing, address);
      CDB_SGATE_NODE* gate = address->get_my_node();
      if (passed)
        infer_msg_debug("ROM %s timing okay for read address input %s %s: slack is %d", rom, gate->get_type_name(),
                        debug_name(gate), info.m_slack);
      else
        infer_msg_debug("ROM %s rejected for timing on fanin from read address input %s %s: slack is %d, slack ratio is %.2f",
                        rom, gate->get_type_name(), debug_name(gate), info.m_slack,
                        static_cast<double>(info.m_slack_ratio));
    }
  }
  // The group holds one slice per data bit, so its size is printed as the data width.
  if (verbose)
    infer_msg_debug("Timing for ROM %s of data width %d, address width %d is %s", debug_name(main->get_mux()),
                    static_cast<int>(group.size()), main->get_address_width(), ok ? "OKAY" : "BAD");
  // An empty group passes, since no terminal could clear ok.
  return ok;
}
