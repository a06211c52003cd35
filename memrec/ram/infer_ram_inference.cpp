/*
 * Walks the netlist for logic that can become a memory block and hands multiplexers and
 * synchronous RAM gates to recognition. A separate pass, find_sync_ram, converts asynchronous RAM
 * gates to synchronous ones. Each entry first stores its context in members that the recognition
 * methods share. Messages about memories not inferred collect in an owned list until they are
 * reported, dropped or deleted, while ramstyle assignments read from the elaboration are looked up
 * later by register name.
 */
#include "infer_ram_inference.h"

#include <strings.h>

#include "basex_elaborate_info.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mem_initializer.h"
#include "msg_post.h"
#include "opt_ram_potential_candidate.h"
#include "sutil_stats.h"
#include "tag_usage.h"

namespace {

// The project-wide switch of automatic RAM replacement (option 460).
constexpr int INFER_OPTION_AUTO_RAM_REPLACEMENT = 460;

// The name an exported ramstyle assignment targets a register by: the register's own name.
const std::string& infer_assignment_target_name(const CDB_SGATE_NODE* reg) {
  return reg->get_name();
}

}  // namespace

OPT_RAM_INFERENCE::OPT_RAM_INFERENCE() : m_verbose(cfg_is_on("opt_ram_verbose", false)) {}

OPT_RAM_INFERENCE::~OPT_RAM_INFERENCE() { delete_uninferred_ram_msgs(); }

// The list owns its messages, and the map only refers to them by pointer, so both are emptied
// together.
void OPT_RAM_INFERENCE::delete_uninferred_ram_msgs() {
  for (MSG_POST* m : m_uninferred_ram_msg_list) delete m;
  m_uninferred_ram_msg_list.clear();
  m_uninferred_ram_msg_gates.clear();
}

void OPT_RAM_INFERENCE::add_uninferred_ram_msg(MSG_POST* msg) {
  if (msg) m_uninferred_ram_msg_list.push_back(msg);
}

// The gate's id is stored rather than its pointer, so a gate that has since been removed can be
// looked up without touching freed memory.
void OPT_RAM_INFERENCE::add_uninferred_ram_msg(MSG_POST* msg, const CDB_SGATE_NODE* ram) {
  if (msg == nullptr) return;
  add_uninferred_ram_msg(msg);
  if (ram != nullptr) m_uninferred_ram_msg_gates[msg] = ram->get_id();
}

// Removes messages whose RAM gate no longer exists, is no longer a RAM gate or has no fanout left.
// Messages recorded without a gate are kept. With no netlist set, no gate can be found, so every
// message tied to one is removed.
void OPT_RAM_INFERENCE::drop_uninferred_ram_msgs_of_gates_taken_over() {
  for (auto it = m_uninferred_ram_msg_list.begin(); it != m_uninferred_ram_msg_list.end();) {
    const auto gate = m_uninferred_ram_msg_gates.find(*it);
    const CDB_SGATE_NODE* ram =
        gate != m_uninferred_ram_msg_gates.end() && m_netlist != nullptr ? m_netlist->find_node(gate->second) : nullptr;
    const bool is_ram = ram != nullptr && (ram->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM ||
                                           ram->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM);
    if (gate == m_uninferred_ram_msg_gates.end() || (is_ram && ram->has_fanout())) {
      ++it;
      continue;
    }
    // The map entry must go with the message. A later message allocated at the same address would
    // otherwise inherit the old gate id.
    m_uninferred_ram_msg_gates.erase(gate);
    delete *it;
    it = m_uninferred_ram_msg_list.erase(it);
  }
}

void OPT_RAM_INFERENCE::reset_numbers_of_ram_blocks_created(int vrfx_created, int rtl_created) {
  m_vrfx_ram_blocks_created = vrfx_created;
  m_rtl_ram_blocks_created = rtl_created;
}

void OPT_RAM_INFERENCE::set_context_variables(BASEX_ELABORATE_INFO* elab_info,
                                              CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                                              CDB_SGATE_HIERARCHY* hierarchy,
                                              RTL_FAMILY_INFO* family_info,
                                              std::list<MSG_POST*>* messages) {
  m_elab_info = elab_info;
  m_netlist = netlist;
  m_facade = facade;
  m_hierarchy = hierarchy;
  m_family_info = family_info;
  m_messages = messages;
}

void OPT_RAM_INFERENCE::dump_read_during_write_behavior(char read_port, char write_port,
                                                        int mode) const {
  // The mode is checked only past this point, so an unrecognized value raises the internal error
  // in verbose runs alone.
  if (!m_verbose) return;
  const char* text = nullptr;
  switch (mode) {
    case 0:
      text = "old data";
      break;
    case 1:
      text = "new data";
      break;
    case 2:
      text = "delayed new data";
      break;
    case 3:
      text = "don't care";
      break;
    default:
      INFER_INTERNAL_ERROR("unrecognized read-during-write behavior");
  }
  infer_msg_debug("read %c during write %c behavior = %s\n", read_port, write_port, text);
}

void OPT_RAM_INFERENCE::dump_read_during_write_behavior(const OPT_RAM_POTENTIAL_CANDIDATE& record, bool split) const {
  dump_read_during_write_behavior('a', 'a', record.m_read_during_write_behavior);
  // The other port and the two cross-port cases apply only to a true dual-port memory kept whole;
  // otherwise the port a line is all that is printed.
  if (!record.is_intact_true_dual_port() || split) return;
  dump_read_during_write_behavior('b', 'b', record.m_read_during_write_behavior_b);
  dump_read_during_write_behavior('a', 'b', record.m_rdw_read_a_write_b);
  dump_read_during_write_behavior('b', 'a', record.m_rdw_read_b_write_a);
}

OPT_RAM_AI* infer_create_ram_inferencer() { return new (MEM_ALLOC_ZERO_TAG()) OPT_RAM_INFERENCE(); }

// Posts all messages as children of one summary that carries their count, and leaves the list
// empty. An empty list posts nothing.
void opt_report_uninferred_rams(std::list<MSG_POST*>& messages) {
  if (messages.empty()) return;
  MSG_I* summary = MSG_INFER::I::UNINFERRED_RAM_SUMMARY(static_cast<int>(messages.size()));
  // The summary owns its sub-messages from here on; the list lets go of them.
  for (MSG_POST* m : messages) summary->add_sub_message(m);
  messages.clear();
  summary->post();
  delete summary;
}

// Collects ramstyles per target and two switches, for RAM and ROM replacement. A later ramstyle
// for the same target overwrites an earlier one.
void OPT_RAM_INFERENCE::read_exported_assignments() {
  const std::vector<BASEX_EXPORTED_ASSIGNMENT>* assignments =
      BASEX_ELAB_INFO_CORE::export_assignment(m_elab_info);
  if (!assignments) return;
  for (const BASEX_EXPORTED_ASSIGNMENT& a : *assignments) {
    if (a.option == HDB_OPTION_RAMSTYLE) {
      m_ramstyles[a.target] = a.value;
      continue;
    }
    if (a.option != INFER_OPTION_AUTO_RAM_REPLACEMENT && a.option != HDB_OPTION_ROM_INFERENCE)
      continue;
    // The switches are project-wide, so an assignment with a scope or a target is ignored.
    if (!a.scope.empty() || !a.target.empty()) continue;
    int8_t& replacement = a.option == INFER_OPTION_AUTO_RAM_REPLACEMENT ? m_auto_ram_replacement
                                                                        : m_auto_rom_replacement;
    // The comparison ignores case. Text other than on or off leaves the switch as it was, so it
    // does not count as off.
    if (strcasecmp(a.value.c_str(), "off") == 0)
      replacement = 0;
    else if (strcasecmp(a.value.c_str(), "on") == 0)
      replacement = 1;
  }
}

// Prepares the shared state for one run. The context is set first, and the multiplexer list of the
// last run is cleared before recognition can fill it again.
void OPT_RAM_INFERENCE::init_ram_inference(BASEX_ELABORATE_INFO* elab_info,
                                           CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                                           CDB_SGATE_HIERARCHY* hierarchy,
                                           RTL_FAMILY_INFO* family_info,
                                           std::list<MSG_POST*>* messages) {
  set_context_variables(elab_info, netlist, facade, hierarchy, family_info, messages);
  // Messages of the previous call that were never reported go now; reported ones already belong
  // to their summary and are no longer listed.
  delete_uninferred_ram_msgs();
  if (m_verbose) SUTIL_STATS(netlist, -1, "BEFORE_INFER_RAM", false).report();
  m_muxes.clear();
  read_exported_assignments();
}

// One run over the netlist. With mux_only set, the pre-optimization and the synchronous RAM gates
// are skipped and only multiplexers are offered.
void OPT_RAM_INFERENCE::infer_ram_blocks(BASEX_ELABORATE_INFO* elab_info,
                                         CDB_SGATE_NETLIST* netlist, CMP_FACADE* facade,
                                         CDB_SGATE_HIERARCHY* hierarchy,
                                         RTL_FAMILY_INFO* family_info,
                                         std::list<MSG_POST*>* messages, bool mux_only) {
  if (m_run.first_tag(32)) tag_it(32);
  INFER_ASSERT(netlist != NULL);
  init_ram_inference(elab_info, netlist, facade, hierarchy, family_info, messages);
  if (!mux_only) opt_pre_optimize_ram_nodes(netlist, facade ? facade->get_family() : 0);
  const bool dont_infer_from_muxes = cfg_is_on("opt_dont_infer_from_muxes", false);
  m_muxes_handed = 0;
  m_rams_handed = 0;
  // The candidate count on entry is kept, because the vector may already hold candidates from
  // before this run. Without a vector it is 0.
  m_candidates_before = m_vec_of_block_ram_candidates ? m_vec_of_block_ram_candidates->size() : 0;
  m_candidates_appended = 0;
  m_appended_ram_gates.clear();
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    CDB_SGATE_NODE* node = *it;
    // A node that drives nothing is skipped, since a memory built from it would have no reader.
    if (!node->has_fanout()) continue;
    // When inference from multiplexers is turned off, operator nodes fall to the next test and
    // fail it. If mux_only is also set, nothing is handed over.
    if (!dont_infer_from_muxes && node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM) {
      if (is_mux(node)) try_to_infer_from_mux(static_cast<CDB_SGATE_OPERATOR*>(node));
    } else if (!mux_only && node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
      try_to_infer_from_sgate_ram(static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node));
    }
  }
  if (m_verbose)
    infer_msg_debug(
        "RAM inference handed %d multiplexers and %d synchronous RAM gates to recognition",
        m_muxes_handed, m_rams_handed);
  // Without a candidate vector the messages are final and are reported now. With one they stay
  // listed after this call, so they can still be dropped if their gate is taken over.
  if (!m_vec_of_block_ram_candidates) {
    opt_report_uninferred_rams(m_uninferred_ram_msg_list);
    // The report emptied the list, so the pointers used as keys here must not be kept.
    m_uninferred_ram_msg_gates.clear();
  }
}

// Rewrites gates in place and passes no message list, so m_messages is null after this call.
// LUT-RAM write logic is retimed only when its setting is on.
void OPT_RAM_INFERENCE::find_sync_ram(BASEX_ELABORATE_INFO* elab_info, CDB_SGATE_NETLIST* netlist,
                                      CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                      RTL_FAMILY_INFO* family_info) {
  INFER_ASSERT(netlist != NULL);
  const bool retime_lumtab_inputs = cfg_is_on("opt_retime_lumtab_inputs", false);
  set_context_variables(elab_info, netlist, facade, hierarchy, family_info, nullptr);
  bool changed = false;
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    CDB_SGATE_NODE* node = *it;
    if (!node->has_fanout()) continue;
    if (node->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM) {
      if (convert_asynchronous_ram_sgate_to_synchronous(
              static_cast<CDB_SGATE_ASYNCHRONOUS_RAM*>(node)))
        changed = true;
    } else if (retime_lumtab_inputs && node->get_sgate_type() == CDB_SGATE_WYSIWYG_LUTRAM_ENUM) {
      if (retime_lumtab_write_logic_if_necessary(static_cast<CDB_SGATE_WYSIWYG_LUTRAM*>(node)))
        changed = true;
    }
  }
  // The netlist is prepared and swept once, after the walk, so the iterator is no longer in use.
  // An unchanged netlist skips this work.
  if (changed) {
    netlist->prepare_for_use();
    netlist->sweep(false);
  }
}

// ---- recognition entry points ----
// Recognition from multiplexers is in opt_ram_mux_recognition.cpp, asynchronous RAM gates are made
// synchronous in opt_ram_async_to_sync.cpp, LUT-RAM atoms' write logic is retimed in
// opt_ram_lutram_retiming.cpp.

// ---- ramstyles ----

bool OPT_RAM_INFERENCE::is_mux(CDB_SGATE_NODE* node) {
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
         static_cast<CDB_SGATE_OPERATOR*>(node)->get_oper_type() == CDB_OPER_MUX;
}

// No assignment gives AUTO. LOGIC and LUMTAB must match exactly, including case, and any other
// assigned text gives HOLMET.
ACF_ENUM_VALUE_ENUM OPT_RAM_INFERENCE::get_register_ramstyle(CDB_SGATE_NODE* reg) const {
  auto it = m_ramstyles.find(infer_assignment_target_name(reg));
  if (it == m_ramstyles.end()) return ACF_RAMSTYLE_AUTO;
  if (it->second == "LOGIC") return ACF_RAMSTYLE_LOGIC;
  if (it->second == "LUMTAB") return ACF_RAMSTYLE_LUMTAB;
  return ACF_RAMSTYLE_HOLMET;
}

// Finds the ramstyle that applies to a register or multiplexer through the registers next to it.
// Outside single-hierarchy mode the answer is AUTO before the node is even checked.
ACF_ENUM_VALUE_ENUM OPT_RAM_INFERENCE::get_single_hier_ramstyle(CDB_SGATE_NODE* node) {
  if (!m_is_single_hier_mode) return ACF_RAMSTYLE_AUTO;
  INFER_ASSERT(node != NULL);
  if (node->get_sgate_type() == CDB_SGATE_DFF_ENUM) return get_register_ramstyle(node);
  if (!is_mux(node)) return ACF_RAMSTYLE_AUTO;
  CDB_SGATE_OTERM* out = node->get_oterm(0);
  // The register fed by the output is asked first, and only when it is the sole load and is read
  // without inversion. If it has no assignment, the search goes on to the data side.
  if (out && out->has_fanout_exactly(1)) {
    CDB_SGATE_ITERM* load = out->get_fanout(0);
    if (!load->is_inverted() && load->get_my_node()->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
      ACF_ENUM_VALUE_ENUM style = get_register_ramstyle(load->get_my_node());
      if (style != ACF_RAMSTYLE_AUTO) return style;
    }
  }
  CDB_SGATE_OPER_PORT_ENTRY* data =
      static_cast<CDB_SGATE_OPERATOR*>(node)->get_port(CDB_OPER_PORT_DATA);
  // Only the first data input is examined. The register driving it supplies the style for the
  // whole multiplexer, provided the connection is not inverted.
  CDB_SGATE_ITERM* first = data ? data->get_iterm(0) : nullptr;
  if (first && first->has_source() && !first->is_inverted() &&
      first->get_source()->get_my_node()->get_sgate_type() == CDB_SGATE_DFF_ENUM)
    return get_register_ramstyle(first->get_source()->get_my_node());
  return ACF_RAMSTYLE_AUTO;
}
