/*
 * Decides whether the logic next to a gate output is complicated by walking the netlist for two
 * levels and stopping as soon as a limit is passed. Both queries look for a scripted answer first
 * and walk only when that side has none. The fan-in walk covers all inputs of the output's gate,
 * while the fan-out walk starts from the one output.
 */
#include "sutil_cone_info.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_node.h"
#include "cdb_sgate_terms.h"

namespace {

std::map<const CDB_SGATE_OTERM*, std::pair<int, int>>& scripted() {
  static std::map<const CDB_SGATE_OTERM*, std::pair<int, int>> s_scripted;
  return s_scripted;
}

bool is_buffer(const CDB_SGATE_NODE* node) { return node->get_sgate_type() == CDB_SGATE_BUFFER_ENUM; }

bool is_logic(const CDB_SGATE_NODE* node) {
  const int type = node->get_sgate_type();
  return type == CDB_SGATE_COMB_ENUM || type == CDB_SGATE_OPERATOR_ENUM || type == CDB_SGATE_MUX_ENUM;
}

// Gates within two logic levels, walking backward (fan-in) or forward (fan-out) from `start`.
bool complicated(const CDB_SGATE_NODE* start, const CDB_SGATE_OTERM* oterm, bool forward) {
  // The start gate is not entered here, so if a feedback path leads back to it, it is treated like
  // any other gate reached.
  std::set<const CDB_SGATE_NODE*> seen;
  std::vector<std::pair<const CDB_SGATE_NODE*, int>> work;
  auto next_of = [&](const CDB_SGATE_NODE* node, int level) {
    std::vector<const CDB_SGATE_NODE*> next;
    if (forward) {
      // Only the start gate is held to the output being asked about; gates further on are followed
      // through all their outputs.
      for (const CDB_SGATE_OTERM* out : (node == start && oterm ? std::vector<const CDB_SGATE_OTERM*>{oterm}
                                                                 : std::vector<const CDB_SGATE_OTERM*>(
                                                                       node->get_oterms().begin(), node->get_oterms().end())))
        for (const CDB_SGATE_ITERM* load : out->get_fanouts()) next.push_back(load->get_my_node());
    } else {
      for (const CDB_SGATE_ITERM* in : node->get_iterms())
        if (in->get_source()) next.push_back(in->get_source()->get_my_node());
    }
    for (const CDB_SGATE_NODE* n : next) work.push_back({n, level});
  };
  next_of(start, 1);
  int gates = 0;
  while (!work.empty()) {
    auto [node, level] = work.back();
    work.pop_back();
    // A gate reached over several paths is counted once, which also ends the walk in loops.
    if (!node || !seen.insert(node).second) continue;
    // A buffer hands its own level on, so a chain of buffers uses up no depth.
    if (is_buffer(node)) {
      next_of(node, level);
      continue;
    }
    if (!is_logic(node)) continue;
    // With the limit at 4, the fifth gate makes the cone complicated; a single gate with five
    // inputs does so alone.
    if (++gates > SUTIL_CONE_INFO::MAX_SIMPLE_GATES) return true;
    if (static_cast<int>(node->get_iterms().size()) > SUTIL_CONE_INFO::MAX_SIMPLE_INPUTS) return true;
    // Gates at level 2 are still counted and checked, but nothing beyond them is visited.
    if (level < 2) next_of(node, level + 1);
  }
  return false;
}

}  // namespace

bool SUTIL_CONE_INFO::has_complicated_two_level_fanin() const {
  if (!m_oterm || !m_oterm->get_my_node()) return false;
  auto it = scripted().find(m_oterm);
  // A script of {1, -1} answers true for the fan-in and leaves the fan-out to the walk.
  if (it != scripted().end() && it->second.first >= 0) return it->second.first != 0;
  return complicated(m_oterm->get_my_node(), nullptr, false);
}

bool SUTIL_CONE_INFO::has_complicated_two_level_fanout() const {
  if (!m_oterm || !m_oterm->get_my_node()) return false;
  auto it = scripted().find(m_oterm);
  if (it != scripted().end() && it->second.second >= 0) return it->second.second != 0;
  return complicated(m_oterm->get_my_node(), m_oterm, true);
}

void sutil_cone_info_script(const CDB_SGATE_OTERM* oterm, int fanin, int fanout) {
  if (!oterm) {
    scripted().clear();
    return;
  }
  scripted()[oterm] = {fanin, fanout};
}
