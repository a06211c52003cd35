/*
 * Edits the gate netlist in place: inputs are rewired, inversions are moved across registers,
 * unloaded gates are removed and created gates get their names. The naming entry points all end in
 * name_gate, which draws its number from the gate's netlist, so a gate should belong to its
 * netlist before it is named. The record of invalidated inputs is shared state behind a mutex; it
 * keeps ids and indexes instead of pointers, and a reset hook empties it.
 */
#include "sutil_sgate_util.h"

#include <mutex>

#include "host_test.h"
#include "msg_format.h"
#include "msg_internal_error.h"

namespace {

std::mutex s_lock;
std::vector<std::pair<int, int>> s_invalidated;

void reset_invalidated() {
  std::lock_guard<std::mutex> g(s_lock);
  s_invalidated.clear();
}

// Source path "top|a|r", base "dup" and number 7 give the text "top|a|r~dup_7"; cutting off the
// path's length leaves "~dup_7", which is appended to the source's own name for the instance. The
// number is drawn once, so both names share it. Without a netlist the gate's id serves as the
// number and no instance name is set.
void name_gate(CDB_SGATE_NODE* gate, const HDB_INSTANCE_NAME* source, const std::string& source_text,
               const char* base) {
  CDB_SGATE_NETLIST* netlist = gate->get_netlist();
  const std::string text = msg_format("%s~%s_%d", source_text.c_str(), base != nullptr ? base : "gate",
                                      netlist != nullptr ? netlist->next_name_number() : gate->get_id());
  gate->set_name(text);
  if (netlist != nullptr && source != nullptr) {
    // Beside the source: under the source's parent, so the path reads "<parent>|<source>~<base>_<n>".
    gate->set_instance_name(netlist->get_name_table().get_or_create(
        source->get_name() + text.substr(source_text.size()), source->get_parent(), source->get_unit_name_str()));
  }
}

}  // namespace

void sutil_copy_fanin(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
  if (to == nullptr) return;
  if (from == nullptr || !cdb_iterm_is_connected(from)) {
    to->disconnect();
    to->clear_invert();
    return;
  }
  // A connected input without a source is a constant and is rebuilt as VCC; the flag copied
  // afterwards gives it the right polarity.
  if (from->get_source() != nullptr)
    from->get_source()->insert_fanout(to);
  else
    to->set_vcc();
  to->set_inverted(from->is_inverted());
}

int sutil_kill_orphaned_gates(CDB_SGATE_OTERM* oterm) {
  if (oterm == nullptr || oterm->has_fanout()) return 0;
  CDB_SGATE_NODE* first = oterm->get_my_node();
  CDB_SGATE_NETLIST* netlist = first != nullptr ? first->get_netlist() : nullptr;
  if (netlist == nullptr) return 0;
  // The starting gate may itself be deleted here, so a caller must not use `oterm` after a nonzero
  // result.
  return netlist->delete_unloaded_gates({first->get_id()}, false);
}

bool sutil_not_gate_push(CDB_SGATE_DFF* dff) {
  if (dff == nullptr) return false;
  for (int slot : {2, 3}) {
    CDB_SGATE_ITERM* c = dff->get_slot(slot);
    if (c != nullptr && cdb_iterm_is_connected(c) && !c->is_gnd()) return false;
  }
  CDB_SGATE_ITERM* d = dff->get_slot(0);
  if (d != nullptr) d->invert();
  // A load may be the register's own data input. It is then flipped twice, which is right: the
  // stored value and the value fed back are both inverted.
  for (CDB_SGATE_OTERM* ot : dff->get_oterms())
    for (CDB_SGATE_ITERM* load : ot->get_fanouts()) load->invert();
  uint8_t pu = dff->get_power_up();
  // The low bit flips only when bit 0x4 is set: 0x4 becomes 0x5 and 0x5 becomes 0x4, while 0x1
  // stays 0x1.
  if (pu & 0x4) dff->set_power_up(static_cast<uint8_t>(pu ^ 0x1));
  if (dff->is_marked_power_up_high()) {
    dff->set_marked_power_up_high(false);
    dff->set_inverted_power_up(true);
  }
  return true;
}

void sutil_invalidate_d_iterm_for_llis(CDB_SGATE_NETLIST*, CDB_SGATE_ITERM* iterm) {
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_invalidated);
    return true;
  }();
  (void)hooked;
  if (iterm == nullptr) return;
  std::lock_guard<std::mutex> g(s_lock);
  s_invalidated.emplace_back(iterm->get_my_node() != nullptr ? iterm->get_my_node()->get_id() : -1,
                             iterm->get_index());
}

void sutil_invalidate_d_iterm_vec_for_llis(CDB_SGATE_NETLIST* netlist, const std::vector<CDB_SGATE_ITERM*>& v) {
  for (CDB_SGATE_ITERM* it : v) sutil_invalidate_d_iterm_for_llis(netlist, it);
}

std::vector<std::pair<int, int>> sutil_invalidated_d_iterms() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_invalidated;
}

bool sutil_is_a_two_and(const CDB_SGATE_NODE* node) {
  // The type test must come before the cast, which is valid only for a combinational gate.
  return node != nullptr && node->get_sgate_type() == CDB_SGATE_COMB_ENUM &&
         static_cast<const CDB_SGATE_COMB*>(node)->get_comb_type() == CDB_COMB_AND && node->get_iterm_count() == 2;
}

CDB_SGATE_ITERM* sutil_get_dff_data(const CDB_SGATE_NODE* node) {
  return sutil_is_a_dff(node) ? node->get_ordered_input_term(0) : nullptr;
}

CDB_SGATE_ITERM* sutil_get_dff_enable(const CDB_SGATE_NODE* node) {
  return sutil_is_a_dff(node) ? node->get_ordered_input_term(4) : nullptr;
}

void sutil_create_real_or_temp_name(CDB_SGATE_NODE* gate, const HDB_INSTANCE_NAME* source, const char* base) {
  if (gate == nullptr) return;
  name_gate(gate, source, source != nullptr ? source->get_hierarchy_path() : std::string("unnamed"), base);
}

void sutil_create_real_or_temp_name(CDB_SGATE_NODE* gate, const CDB_SGATE_NODE* source, const char* base) {
  if (gate == nullptr) return;
  name_gate(gate, source != nullptr ? source->get_instance_name() : nullptr,
            source != nullptr ? source->get_string_hpath() : std::string("unnamed"), base);
}

void sutil_create_synthesized_name(CDB_SGATE_NODE* gate, const CDB_SGATE_NODE* name_node, const char* base) {
  sutil_create_real_or_temp_name(gate, name_node, base);
}

void sutil_create_synthesized_name(CDB_SGATE_NODE* gate, const HDB_INSTANCE_NAME* name_node, const char* base) {
  sutil_create_real_or_temp_name(gate, name_node, base);
}
