/*
 * Small helpers shared by memory inference: mapping a ramstyle value to an internal code, tests on
 * registers, and building messages that carry a short hierarchy path and a source location. The
 * message helpers accept missing nodes and names, so callers need not check them first.
 */
#include "infer_utility.h"

#include <cstdint>

#include "cfg.h"
#include "gen_profile_bins.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mem_initializer.h"

int get_ram_type(ACF_ENUM_VALUE_ENUM ramstyle) {
  // Codes of the values 110 (logic) .. 118 (KORBAN).
  static const uint8_t s_codes[9] = {4, 1, 2, 6, 9, 8, 7, 5, 3};
  // Values outside 110 to 118 give 0. For example, 112 gives index 2 and reads the third entry.
  int index = static_cast<int>(ramstyle) - 110;
  return index >= 0 && index < 9 ? s_codes[index] : 0;
}

// Appends to the vector without clearing it, so several ports can be gathered by successive calls,
// each in index order.
void opt_get_iterms_from_sync_ram_input_port(const CDB_SGATE_SYNCHRONOUS_RAM* ram,
                                             DB_INPUT_PORT_TYPE port, unsigned count,
                                             std::vector<CDB_SGATE_ITERM*>* out) {
  for (unsigned i = 0; i < count; ++i)
    out->push_back(ram->get_iterm_by_type(port, static_cast<int>(i)));
}

bool infer_is_a_dff(CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_DFF_ENUM;
}

// Power-up one needs bits 0x4 and 0x1 set and 0x2 clear: 5 passes, while 7 and 4 fail.
bool infer_is_power_up_one(CDB_SGATE_NODE* node) {
  if (!infer_is_a_dff(node)) return false;
  uint8_t p = static_cast<CDB_SGATE_DFF*>(node)->get_power_up();
  return (p & 0x4) != 0 && (p & 0x2) == 0 && (p & 0x1) != 0;
}

std::string infer_short_hpath(const CDB_SGATE_NODE* node) {
  if (!node || !node->get_instance_name()) return "";
  return node->get_instance_name()->get_short_hpath();
}

// Does nothing when the message, node, instance name or location is missing; the message can still
// be posted without a location.
void infer_attach_location(MSG_POST* msg, CDB_SGATE_NODE* node) {
  if (!msg || !node || !node->get_instance_name()) return;
  const MSG_LOCATION_SCHEMA* location = node->get_instance_name()->get_location();
  if (!location) return;
  const MSG_TEXT_LOCATION_SCHEMA* text = location->cast_to_text();
  msg->set_location(text->get_file() + ":" + std::to_string(text->get_line()));
}

// Returns the flag it was given, so a caller can warn and branch in one step. The message is
// created, posted and deleted here.
bool warn_lutram_tdp(bool is_true_dual_port, CDB_SGATE_NODE* node) {
  if (!is_true_dual_port) return false;
  MSG_W* msg = MSG_INFER::W::ILLEGAL_TDP_LUTRAM(infer_short_hpath(node));
  infer_attach_location(msg, node);
  msg->post();
  delete msg;
  return true;
}

void opt_pre_optimize_ram_nodes(CDB_SGATE_NETLIST* netlist, int family) {
  static const char* const s_bin = "Optimize RAMs Before Inference";
  GEN_PROFILE_BINS::open_with_tag("INFER", s_bin, 2147483647, "INFER");
  static const bool s_pre_optimize = cfg_is_on("infer_pre_optimize_rams", true);
  if (s_pre_optimize) {
    // TMP: the host's RAM optimisation steps
    (void)netlist;
    (void)family;
  }
  GEN_PROFILE_BINS::close(s_bin);
}
