/*
 * Turns a netlist, and optionally its LAB placement and timing graph, into text that can be
 * compared between states or builds. Atoms are first gathered and numbered, then written one by
 * one with their terminals, which refer to other atoms by number. Timing edges and nodes are
 * written by name and sorted, since their ids may differ between builds. No pointer or timing id
 * enters the text. The diff function works on the finished texts alone.
 */
#include "amu_fingerprint.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "msg_format.h"
#include "phopt_labmgr_interface.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"

namespace {

// Walks depth first, with a child netlist's atoms directly after their parent. Null entries are
// skipped before numbering, so an emptied slot does not shift the numbers of later atoms.
void collect(const CDB_ATOM_NETLIST& n, std::vector<const CDB_ATOM_NODE*>& order) {
  for (size_t i = 0; i < n.get_atom_list_size(); ++i) {
    const CDB_ATOM_NODE* a = n.get_atom_list_entry(i);
    if (!a) continue;
    order.push_back(a);
    if (a->get_child_netlist()) collect(*a->get_child_netlist(), order);
  }
}

std::string node_text(const TDB_NODE* n) { return n ? n->get_string_name() : std::string("NIL"); }

}  // namespace

std::string amu_fingerprint(const CDB_ATOM_NETLIST& netlist, const PHOPT_LABMGR_INTERFACE* labmgr,
                            const TDC_INCR* timer) {
  std::vector<const CDB_ATOM_NODE*> order;
  collect(netlist, order);
  std::map<const CDB_ATOM_NODE*, size_t> number;
  for (size_t i = 0; i < order.size(); ++i) number[order[i]] = i;
  // at() throws if a connection leads to an atom the walk did not reach, so a stray link stops the
  // fingerprint instead of printing a made-up number.
  auto term = [&](const CDB_ATOM_NODE* a, const std::string& port) {
    return msg_format("%zu.%s", number.at(a), port.c_str());
  };

  std::string out;
  for (size_t i = 0; i < order.size(); ++i) {
    const CDB_ATOM_NODE* a = order[i];
    out += msg_format("%zu %s %s mask=%016llX pu=%d impl=%d bits=", i, a->get_wysiwyg_type(), a->get_name().c_str(),
                      a->get_lutmask_value(), a->get_power_up(), static_cast<int>(a->get_phys_impl()));
    for (int b = 0; b < 64; ++b)
      if (a->test_bit(b)) out += msg_format("%d,", b);
    // %g keeps six significant digits, so 1 and 1.0000001 print alike; smaller drifts in the
    // coordinates do not show.
    out += msg_format(" loc=%u/%d ep=%g,%g", a->get_location_index(), a->get_location_element(),
                      static_cast<double>(a->get_eplace_x()), static_cast<double>(a->get_eplace_y()));
    if (labmgr) {
      // Starting at -1 gives the output defined values even if get_lab leaves them unset.
      int ale = -1, frag = -1;
      const int lab = labmgr->get_lab(a, &ale, &frag);
      out += msg_format(" lab=%d/%d/%d", lab, ale, frag);
    }
    // Parameters are sorted by id in a local copy, so the order in which they were set makes no
    // difference.
    auto ints = a->get_int_params();
    std::sort(ints.begin(), ints.end());
    for (const auto& [id, v] : ints) out += msg_format(" p%d=%lld", id, v);
    auto strs = a->get_string_params();
    std::sort(strs.begin(), strs.end());
    for (const auto& [id, v] : strs) out += msg_format(" s%d=\"%s\"", id, v.c_str());
    out += "\n";
    // Goes over the slots, not just the live terminals: a deleted input still prints a line, so an
    // edit that leaves an empty slot behind is visible.
    for (const CDB_ATOM_ITERM* t : a->get_iterm_slots()) {
      if (!t) {
        out += "  in (deleted)\n";
        continue;
      }
      out += msg_format("  in %s flags=%02X", t->get_wysiwyg_port_name().c_str(), t->get_flags());
      if (const CDB_ATOM_OTERM* s = t->get_source()) out += " <- " + term(s->get_my_node(), s->get_wysiwyg_port_name());
      out += "\n";
    }
    for (const CDB_ATOM_OTERM* o : a->oterms()) {
      out += msg_format("  out %s loads=", o->get_wysiwyg_port_name().c_str());
      // Loads are deliberately not sorted here; the same loads in another order count as a
      // difference.
      for (const CDB_ATOM_ITERM* l : o->get_raw_fanout()) out += term(l->get_my_node(), l->get_wysiwyg_port_name()) + ",";
      out += "\n";
    }
  }
  if (!timer) return out;

  const TDB_NETLIST* tdb = timer->get_tdb_netlist();
  std::vector<std::string> lines;
  for (uint32_t id = 0; id < tdb->get_edge_count(); ++id) {
    const TDB_EDGE* e = tdb->get_edge(id);
    // Invalid edges are skipped, so leftovers of removed edges do not affect the text.
    if (!e || !e->is_valid()) continue;
    int d[4];
    e->get_4_delays(d);
    lines.push_back(msg_format("edge %s -> %s kind=%u port=%d delays=%d,%d,%d,%d", node_text(e->get_src_node()).c_str(),
                               node_text(e->get_dst_node()).c_str(), e->get_kind(), e->deprecated_get_input_type(),
                               d[0], d[1], d[2], d[3]));
  }
  for (uint32_t id = 0; id < tdb->get_node_count(); ++id) {
    const TDB_NODE* n = tdb->get_node(id);
    if (!n || !n->is_valid()) continue;
    TDC_INCR::WNS_MAP values;
    timer->get_node_domain_values(n, values, true);
    std::string line = "node " + n->get_string_name() + msg_format(" flags=%X", n->get_flags());
    for (const auto& [dom, v] : values)
      line += msg_format(" (%d,%d)=%d/%d", dom.m_launch, dom.m_capture, v.m_worst_slack, v.m_real_worst_slack);
    lines.push_back(line);
  }
  // Edge and node lines are gathered in id order, and sorting removes that order from the result.
  // Worst-slack lines follow afterwards in the map's own order.
  std::sort(lines.begin(), lines.end());
  for (const auto& l : lines) out += l + "\n";
  for (const auto& [dom, v] : timer->get_wns_map())
    out += msg_format("wns (%d,%d)=%d/%d\n", dom.m_launch, dom.m_capture, v.m_worst_slack, v.m_real_worst_slack);
  return out;
}

// Compares lines as multisets, so repeats count: a line held twice by the first text and once by
// the second gives one "- " line. Position plays no part. The multiset also supplies the sorted
// ranges that set_difference requires.
std::string amu_fingerprint_diff(const std::string& first, const std::string& second) {
  auto lines = [](const std::string& s) {
    std::multiset<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
      size_t end = s.find('\n', pos);
      // A last line without a newline still counts as a line.
      if (end == std::string::npos) end = s.size();
      out.insert(s.substr(pos, end - pos));
      pos = end + 1;
    }
    return out;
  };
  const auto a = lines(first);
  const auto b = lines(second);
  std::vector<std::string> only_a, only_b;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
  std::string out;
  for (const auto& l : only_a) out += "- " + l + "\n";
  for (const auto& l : only_b) out += "+ " + l + "\n";
  return out;
}
