/*
 * Answers small questions about gates, finds logic left without loads, names registers and writes
 * a netlist out as text. The orphan search only records registers in the caller's vector; marking
 * them is a separate call that takes such a vector. Dumps live in one map guarded by a mutex,
 * where a later dump under the same name replaces the earlier one, and a test reset empties the
 * map.
 */
#include "opt_sgate_host_util.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "host_test.h"
#include "msg_format.h"

namespace {

std::mutex s_lock;
std::map<std::string, std::string> s_dumps;

void reset_dumps() {
  std::lock_guard<std::mutex> g(s_lock);
  s_dumps.clear();
}

}  // namespace

bool opt_dff_can_be_used_to_infer(const CDB_SGATE_NODE* node) { return sutil_is_a_dff(node) && !node->is_preserved(); }

bool opt_is_marked_as_ram(const CDB_SGATE_NODE* ram) { return ram != nullptr && ram->is_marked_as_ram(); }

bool opt_oterm_feeds_d_input(const CDB_SGATE_OTERM* oterm, const CDB_SGATE_NODE* node) {
  if (oterm == nullptr || !sutil_is_a_dff(node)) return false;
  const CDB_SGATE_ITERM* d = node->get_ordered_input_term(0);
  return d != nullptr && d->get_source() == oterm;
}

// An empty vector, or one holding only nulls, counts as not connected.
bool opt_is_vec_connected(const std::vector<CDB_SGATE_OTERM*>& oterms) {
  for (const CDB_SGATE_OTERM* ot : oterms)
    if (ot != nullptr && ot->has_fanout()) return true;
  return false;
}

bool opt_is_io(const CDB_SGATE_NODE* node) { return node != nullptr && node->get_sgate_type() == CDB_SGATE_IO_ENUM; }

void opt_isolate_orphaned_gates_and_record_dffs(CDB_SGATE_OTERM* oterm, std::vector<CDB_SGATE_NODE*>* dffs) {
  if (oterm == nullptr || dffs == nullptr || oterm->has_fanout()) return;
  // A gate is orphaned when every load of its outputs (other than itself) sits on an orphaned gate.
  // Each gate reached keeps the number of its loads not yet orphaned; a gate whose count reaches
  // zero is orphaned and takes one off the count of each of its drivers, so every connection is
  // looked at a bounded number of times.
  std::unordered_map<const CDB_SGATE_NODE*, size_t> loads_left;
  // Loads on the gate itself are left out, so a register that feeds back to its own input can
  // still be orphaned.
  auto loads_on_others = [](const CDB_SGATE_NODE* n) {
    size_t count = 0;
    for (const CDB_SGATE_OTERM* ot : n->get_oterms())
      for (const CDB_SGATE_ITERM* load : ot->get_fanouts())
        if (load->get_my_node() != n) ++count;
    return count;
  };
  std::vector<CDB_SGATE_NODE*> work;
  std::vector<CDB_SGATE_NODE*> found;
  CDB_SGATE_NODE* first = oterm->get_my_node();
  // The search starts only if the driving gate has no load left on any of its outputs, not just on
  // `oterm`, and the sweep rules allow its removal. Otherwise nothing is found and `dffs` stays as
  // it was.
  if (cdb_sgate_sweep_may_remove(first, false) && loads_on_others(first) == 0) {
    loads_left[first] = 0;
    work.push_back(first);
  }
  // Example: the first gate F is fed by B and C, and both are fed by A. B and C each start at 1
  // and drop to 0, then A starts at 2 and drops to 0 after both are handled. If A also fed a gate
  // still in use, it would start at 3, stop at 1 and be kept.
  while (!work.empty()) {
    CDB_SGATE_NODE* n = work.back();
    work.pop_back();
    found.push_back(n);
    for (const CDB_SGATE_ITERM* in : n->get_iterms()) {
      // A gate's connection to itself was not counted as a load, so it must not be taken off
      // either; the unsigned count would otherwise no longer match the loads.
      if (in->get_source() == nullptr || in->get_source()->get_my_node() == n) continue;
      CDB_SGATE_NODE* d = in->get_source()->get_my_node();
      if (!cdb_sgate_sweep_may_remove(d, false)) continue;
      // The loads are counted only when a driver is first reached. A driver feeding two inputs of
      // the same gate is counted twice and also reduced twice, so the total still works out.
      auto [it, fresh] = loads_left.try_emplace(d, 0);
      if (fresh) it->second = loads_on_others(d);
      else if (it->second == 0) continue;  // already orphaned
      if (--it->second == 0) work.push_back(d);
    }
  }
  // Recorded in id order; registers already recorded (by earlier calls with the same vector) are
  // not recorded twice.
  std::sort(found.begin(), found.end(),
            [](const CDB_SGATE_NODE* x, const CDB_SGATE_NODE* y) { return x->get_id() < y->get_id(); });
  std::unordered_set<const CDB_SGATE_NODE*> recorded(dffs->begin(), dffs->end());
  for (CDB_SGATE_NODE* n : found)
    if (sutil_is_a_dff(n) && recorded.insert(n).second) dffs->push_back(n);
}

void opt_mark_orphaned_dffs(const std::vector<CDB_SGATE_NODE*>& dffs) {
  for (CDB_SGATE_NODE* n : dffs)
    if (n != nullptr) n->set_marked_orphaned(true);
}

std::string opt_replace_string_punctuation(const std::string& text) {
  std::string out = text;
  // The cast keeps std::isalnum defined for bytes that are negative as plain char. Example:
  // "a.b[3]" becomes "a_b_3_".
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  return out;
}

void opt_process_bypass_dff_name(HDB_INSTANCE_NAME* containing, const std::string& base,
                                 const std::vector<CDB_SGATE_NODE*>& registers, BASEX_ELABORATE_INFO*, CMP_FACADE*,
                                 bool) {
  // The index is the position in the vector, so a skipped entry leaves a gap in the numbering
  // instead of shifting the later registers.
  for (size_t i = 0; i < registers.size(); ++i) {
    CDB_SGATE_NODE* r = registers[i];
    if (r == nullptr || r->get_netlist() == nullptr) continue;
    HDB_SGATE_NAME_TABLE& names = r->get_netlist()->get_name_table();
    std::string text = msg_format("%s[%d]", base.c_str(), static_cast<int>(i));
    // Tries "q[2]", then "q[2]~1", "q[2]~2" and so on until the name is free under `containing`.
    // Searching first matters because get_or_create would hand back a name that is already there.
    for (int n = 1; names.find(text, containing) != nullptr; ++n)
      text = msg_format("%s[%d]~%d", base.c_str(), static_cast<int>(i), n);
    r->set_instance_name(names.get_or_create(text, containing));
    r->set_name(text);
  }
}

bool sutil_is_iname_id_in_set(unsigned id, const std::set<unsigned>& ids) { return ids.count(id) != 0; }

void rtl_dump_sgate_netlist(const CDB_SGATE_NETLIST* netlist, const char* name) {
  // The static initializer registers the reset hook once, on the first call, even if that call
  // returns early on a null argument.
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_dumps);
    return true;
  }();
  (void)hooked;
  if (netlist == nullptr || name == nullptr) return;
  std::ostringstream out;
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    const CDB_SGATE_NODE* n = *it;
    out << n->get_id() << " " << n->get_type_name() << " " << n->get_string_hpath();
    // Each input prints its port type, a colon and its source: "0:~7.1" is an inverted connection
    // to output 1 of gate 7. A connected input without a source prints a constant, 0 when inverted
    // and 1 otherwise, and "-" means unconnected.
    for (const CDB_SGATE_ITERM* in : n->get_iterms()) {
      out << " " << static_cast<int>(in->get_port_type()) << ":";
      if (in->get_source() != nullptr)
        out << (in->is_inverted() ? "~" : "") << in->get_source()->get_my_node()->get_id() << "."
            << in->get_source()->get_index();
      else if (cdb_iterm_is_connected(in))
        out << (in->is_inverted() ? "0" : "1");
      else
        out << "-";
    }
    out << "\n";
  }
  // The text is complete by now, so the lock is held only while it is stored.
  std::lock_guard<std::mutex> g(s_lock);
  s_dumps[name] = out.str();
}

std::string rtl_sgate_netlist_dump(const std::string& name) {
  std::lock_guard<std::mutex> g(s_lock);
  // Uses find rather than operator[], so asking for an unknown name returns an empty string
  // without adding an entry.
  auto i = s_dumps.find(name);
  return i == s_dumps.end() ? std::string() : i->second;
}
