/*
 * Walks the atom netlist breadth first from each root in both directions and merges the atoms
 * found into one set; terminals whose other end lies outside that set become the stored boundary.
 * Enclosed nodes are found later by walking back from the stored outputs to the stored inputs, so
 * compute_boundary must run first. The atom set itself is not kept, so that second walk follows
 * the connections as they are when it is called.
 */
#include "phopt_netlist.h"

#include <functional>

#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "phopt_assert.h"

namespace {
constexpr CDB_TRAVERSE k_mode = CDB_TRAVERSE::HIERARCHICAL;
}

bool PHOPT_NETLIST::AtomCmp::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  return a->get_id() < b->get_id();
}

template <typename T>
bool PHOPT_NETLIST::TermCmp<T>::operator()(const T* a, const T* b) const {
  // The keys are read from the live netlist at each comparison, so a terminal held in a set must
  // keep its atom and port index, or lookups go wrong.
  unsigned ia = a->get_my_node()->get_id(), ib = b->get_my_node()->get_id();
  if (ia != ib) return ia < ib;
  if (a->get_port_index() != b->get_port_index()) return a->get_port_index() < b->get_port_index();
  if (a->get_port_type() != b->get_port_type()) return a->get_port_type() < b->get_port_type();
  return std::less<const T*>()(a, b);
}

template struct PHOPT_NETLIST::TermCmp<CDB_ATOM_ITERM>;
template struct PHOPT_NETLIST::TermCmp<CDB_ATOM_OTERM>;

void PHOPT_NETLIST::get_node_fanin(CDB_ATOM_NODE* atom, std::vector<CDB_ATOM_NODE*>* out) {
  for (CDB_ATOM_ITERM* iterm : atom->iterms())
    if (CDB_ATOM_OTERM* src = iterm->get_source(k_mode)) out->push_back(src->get_my_node());
}

void PHOPT_NETLIST::get_node_fanout(CDB_ATOM_NODE* atom, std::vector<CDB_ATOM_NODE*>* out) {
  for (CDB_ATOM_OTERM* oterm : atom->oterms())
    for (CDB_ATOM_ITERM* load : oterm->fanout(k_mode)) out->push_back(load->get_my_node());
}

void PHOPT_NETLIST::collect_nodes(CDB_ATOM_NODE* root, unsigned levels, DIRECTION dir, NODE_SET* out) {
  out->clear();
  out->insert(root);
  std::vector<CDB_ATOM_NODE*> frontier{root};
  std::vector<CDB_ATOM_NODE*> neighbours;
  for (unsigned i = 0; i < levels; ++i) {
    std::vector<CDB_ATOM_NODE*> current;
    current.swap(frontier);
    for (CDB_ATOM_NODE* node : current) {
      // Pads are filtered out before they are queued, so this can fail only for a root that is
      // itself a pad.
      PHOPT_ASSERT(!node->is_io_pad());
      if (dir == FANIN ? node->is_io_ibuf() : node->is_io_obuf()) continue;
      neighbours.clear();
      if (dir == FANIN)
        get_node_fanin(node, &neighbours);
      else
        get_node_fanout(node, &neighbours);
      for (CDB_ATOM_NODE* n : neighbours) {
        // The walk stops in front of a pad (see the header).
        if (n->is_io_pad()) continue;
        // The insert admits an atom once, which ends loops and keeps its shortest distance. With
        // levels 2, round 0 queues the direct neighbours and round 1 adds theirs without queueing
        // them.
        if (out->insert(n).second && i + 1 < levels) frontier.push_back(n);
      }
    }
  }
  out->erase(root);
}

void PHOPT_NETLIST::compute_boundary(CDB_ATOM_NODE* root, unsigned levels) {
  compute_boundary(std::vector<CDB_ATOM_NODE*>{root}, levels);
}

void PHOPT_NETLIST::compute_boundary(const std::vector<CDB_ATOM_NODE*>& roots, unsigned levels) {
  if (m_boundary_set) {
    m_boundary_iterms.clear();
    m_boundary_oterms.clear();
    m_boundary_set = false;
  }
  NODE_SET included, walked;
  for (CDB_ATOM_NODE* root : roots) {
    collect_nodes(root, levels, FANIN, &walked);
    included.insert(walked.begin(), walked.end());
    collect_nodes(root, levels, FANOUT, &walked);
    included.insert(walked.begin(), walked.end());
    // collect_nodes erases its root from the result, so the root is put back here; otherwise its
    // own terminals would be left out of the boundary test.
    included.insert(root);
  }
  for (CDB_ATOM_NODE* atom : included) {
    for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
      CDB_ATOM_OTERM* src = iterm->get_source(k_mode);
      if (src && !included.count(src->get_my_node())) m_boundary_iterms.insert(iterm);
    }
    for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
      for (CDB_ATOM_ITERM* load : oterm->fanout(k_mode)) {
        if (!included.count(load->get_my_node())) {
          m_boundary_oterms.insert(oterm);
          break;
        }
      }
    }
  }
  m_boundary_set = true;
}

PHOPT_NETLIST::NODE_SET PHOPT_NETLIST::get_enclosed_nodes() const {
  PHOPT_ASSERT(m_boundary_set);
  NODE_SET nodes;
  for (CDB_ATOM_OTERM* oterm : m_boundary_oterms) traverse_oterm(oterm, &nodes);
  return nodes;
}

void PHOPT_NETLIST::traverse_oterm(CDB_ATOM_OTERM* oterm, NODE_SET* nodes) const {
  // An atom already in the set counts as expanded, so overlapping cones are walked once. A caller
  // passing a filled set gets no walk through those atoms.
  if (!nodes->insert(oterm->get_my_node()).second) return;
  std::vector<CDB_ATOM_NODE*> stack{oterm->get_my_node()};
  while (!stack.empty()) {
    CDB_ATOM_NODE* atom = stack.back();
    stack.pop_back();
    for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
      if (m_boundary_iterms.count(iterm)) continue;
      CDB_ATOM_OTERM* src = iterm->get_source(k_mode);
      if (!src) continue;
      CDB_ATOM_NODE* driver_node = src->get_my_node();
      if (driver_node->is_io_pad() || driver_node->is_port()) continue;
      if (nodes->insert(driver_node).second) stack.push_back(driver_node);
    }
  }
}
