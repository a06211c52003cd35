// Text views of the timing graph: debugger accessors for atoms and timing nodes, the numbered file
// dumps of the whole graph, of the register clock skews and of the interconnect estimates, one atom's
// timing cell, and the facade's edge, path and node-slack listings on the debug channel.
#include <climits>
#include <cstdio>
#include <set>

#include "cdb_atom_dump.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "fitcc_env.h"
#include "phopt_anno.h"
#include "phopt_design.h"
#include "kcu_framework.h"
#include "phopt_dump.h"
#include "phopt_msg.h"
#include "phopt_racad_mgr.h"
#include "phopt_tdb_4_delay.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {
// Files written by this process, per kind; the first carries the number 1.
int s_phopt_debug_dump_tdb_graph_cnt = 0;
int s_phopt_debug_dump_clock_skews_cnt = 0;
int phopt_tdb_show_ic_graph_cnt = 0;

const char* node_name(const TDB_NODE* node) { return node ? node->get_string_name(0).c_str() : "NIL"; }
// A null node prints as -1, which phopt_get_tdb_node_by_id turns back into null.
int node_id(const TDB_NODE* node) { return node ? static_cast<int>(node->get_id()) : -1; }

// The atom whose terminal the node stands for, or null for an internal node.
const CDB_ATOM_NODE* terminal_atom(const TDB_NODE* node) {
  // A node with neither an input nor an output terminal falls through to null, which
  // show_cell_node_edges treats as belonging to the cell.
  if (const CDB_ATOM_ITERM* i = node->get_iterm()) return i->get_my_node();
  if (const CDB_ATOM_OTERM* o = node->get_oterm()) return o->get_my_node();
  return nullptr;
}

// The fanout edges of one cell node, delays as max rise, max fall, min rise, min fall; edges into a
// terminal of another atom are left out.
void show_cell_node_edges(const TDB_NODE* node, const CDB_ATOM_NODE* atom) {
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it) {
    const TDB_EDGE* e = *it;
    const TDB_NODE* dst = e->get_dst_node();
    const CDB_ATOM_NODE* owner = dst ? terminal_atom(dst) : nullptr;
    // A null owner passes, so edges to internal nodes are listed, and so are edges without a
    // destination, shown with id -1. Fanout that leaves the atom for another atom's terminal is
    // dropped here.
    if (owner && owner != atom) continue;
    int d[4];
    e->get_4_delays(d);
    phopt_msg_debug("      Edge %10d: dst_node: %10d : [%5d %5d %5d %5d]", static_cast<int>(e->get_id()), node_id(dst),
                    d[TDB_MAX_RISE], d[TDB_MAX_FALL], d[TDB_MIN_RISE], d[TDB_MIN_FALL]);
  }
}
}  // namespace

// The atom must not be null; it is dereferenced without a test.
unsigned phopt_get_atom_id(CDB_ATOM_NODE* atom) { return atom->get_id(); }

// Each link of the chain is tested before the next is followed, so a framework that is only partly
// set up gives null instead of a crash. Callers have to handle that null.
CDB_CHIP_DB_ENTRY* phopt_get_chip_db() {
  KCU_FRAMEWORK* kcu = KCU_FRAMEWORK::get_kcu_instance();
  KCU_FACADE* facade = kcu ? kcu->get_facade() : nullptr;
  CMP_COMPILER_ENTRY* compiler = facade ? facade->get_compiler_entry() : nullptr;
  CDB_DB_ENTRIES* entries = compiler ? compiler->get_db_entries() : nullptr;
  return entries ? entries->get_chip_entry() : nullptr;
}

CDB_ATOM_NETLIST* phopt_get_atom_netlist() {
  CDB_CHIP_DB_ENTRY* chip = phopt_get_chip_db();
  return chip ? chip->get_atom_netlist() : nullptr;
}

// Scans the whole hierarchical netlist, so the cost grows with the number of atoms on each call.
// Null means either that there is no netlist or that no atom has this id.
CDB_ATOM_NODE* phopt_get_atom_by_id(unsigned id) {
  CDB_ATOM_NETLIST* netlist = phopt_get_atom_netlist();
  if (!netlist) return nullptr;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (atom->get_id() == id) return atom;
  return nullptr;
}

TDB_NODE* phopt_get_tdb_node_by_id(int id) {
  const TDB_NETLIST* tdb = tdc_get_accessories()->get_tdb_netlist();
  // Negative ids are turned away before the cast below, where -1 would become 4294967295.
  if (!tdb || id < 0) return nullptr;
  return tdb->get_node(static_cast<uint32_t>(id));
}

void phopt_dump_atom_netlist(const char* path) {
  // Fetches the chip database itself instead of calling phopt_get_atom_netlist, because that
  // helper returns null for both failures and the two messages could not be told apart.
  CDB_CHIP_DB_ENTRY* chip = phopt_get_chip_db();
  if (!chip) {
    phopt_msg_debug("Cannot get CHIP_DB");
    return;
  }
  const CDB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
  if (!netlist) {
    phopt_msg_debug("Cannot get ATOM_NETLIST");
    return;
  }
  cdb_dump_atom_netlist(path, *netlist, true);
}

void phopt_dump_tdb_graph() {
  char name[128];
  FILE* file = phopt_open_numbered_dump("phopt_dump_tdb_graph_%d.txt", &s_phopt_debug_dump_tdb_graph_cnt, name);
  if (!file) return;
  // Without a timing netlist the file is still opened and closed, just with no edge lines.
  if (const TDB_NETLIST* tdb = tdc_get_accessories()->get_tdb_netlist()) {
    for (uint32_t id = 0; id < tdb->get_edge_count(); ++id) {
      const TDB_EDGE* e = tdb->get_edge(id);
      // The edge count bounds the ids, but an id below it may have no edge, so each lookup is
      // tested. Printed edge numbers can therefore have gaps.
      if (!e) continue;
      const TDB_NODE* src = e->get_src_node();
      const TDB_NODE* dst = e->get_dst_node();
      // A source with no fanin is labelled "(dangling)" in place of its name, while its id is
      // still printed. A null source takes the other branch and shows as NIL with id -1.
      const char* src_name = src && src->get_first_fanin_id() == TDB_INVALID_ID ? "(dangling)" : node_name(src);
      int d[4];
      e->get_4_delays(d);
      std::fprintf(file, "EDGE %-3d  delay: %d %d %d %d   (%d -> %d)  (%s -> %s)\n", static_cast<int>(id),
                   d[TDB_MAX_RISE], d[TDB_MAX_FALL], d[TDB_MIN_RISE], d[TDB_MIN_FALL], node_id(src), node_id(dst),
                   src_name, node_name(dst));
    }
  }
  phopt_close_numbered_dump(file, name);
}

void phopt_dump_clock_skews() {
  char name[128];
  FILE* file = phopt_open_numbered_dump("phopt_dump_clock_skews_%d.txt", &s_phopt_debug_dump_clock_skews_cnt, name);
  if (!file) return;
  if (const TDB_NETLIST* tdb = tdc_get_accessories()->get_tdb_netlist()) {
    for (uint32_t id = 0; id < tdb->get_node_count(); ++id) {
      const TDB_NODE* node = tdb->get_node(id);
      // Clock edges are read from keeper nodes only; every other node is passed over.
      if (!node || !node->is_keeper()) continue;
      for (auto it = node->begin_clock_edges(); !it.at_end(); ++it) {
        const TDB_EDGE* e = *it;
        int d[4];
        e->get_4_delays(d);
        // The four skews are printed in array order: max rise, min rise, max fall, min fall. The
        // graph dump reorders its columns to max rise, max fall, min rise, min fall, so the two
        // files cannot be compared column by column.
        std::fprintf(file, "EDGE %d  Skews: %d %d %d %d  %s\n", static_cast<int>(e->get_id()), d[0], d[1], d[2], d[3],
                     node_name(e->get_src_node()));
      }
    }
  }
  phopt_close_numbered_dump(file, name);
}

void phopt_show_atom_timing(CDB_ATOM_NODE* atom) {
  if (!atom) return;
  // The header comes before the cell lookup, so the "No TDB_CELL found." message appears under the
  // atom it is about.
  phopt_show_atom_header(atom);
  const TDB_NETLIST* tdb = tdc_get_accessories()->get_tdb_netlist();
  const TDB_NETLIST_CELL* cell = tdb ? tdb->get_cell_from_atom_id(atom->get_id()) : nullptr;
  if (!cell) {
    phopt_msg_debug("No TDB_CELL found.");
    return;
  }
  phopt_msg_debug("  Input Nodes {");
  for (uint32_t id : cell->get_input_nodes()) {
    const TDB_NODE* node = tdb->get_node(id);
    const CDB_ATOM_ITERM* iterm = node ? node->get_iterm() : nullptr;
    // Only nodes whose input terminal belongs to this atom are printed. The null part of the test
    // also protects the port name read on the next line.
    if (!iterm || iterm->get_my_node() != atom) continue;
    phopt_msg_debug("    Node %d (%s) {", static_cast<int>(id), iterm->get_wysiwyg_port_name().c_str());
    show_cell_node_edges(node, atom);
    phopt_msg_debug("    }");
  }
  phopt_msg_debug("  }");
  // This block is left out when the cell has no internal nodes, whereas the input block is printed
  // even when it is empty.
  if (!cell->get_internal_nodes().empty()) {
    phopt_msg_debug("  Burried Nodes {");
    for (uint32_t id : cell->get_internal_nodes()) {
      const TDB_NODE* node = tdb->get_node(id);
      if (!node) continue;
      phopt_msg_debug("    Node %d {", static_cast<int>(id));
      show_cell_node_edges(node, atom);
      phopt_msg_debug("    }");
    }
    phopt_msg_debug("  }");
  }
  phopt_msg_debug("}");
}

void phopt_show_atom_timing_by_id(unsigned id) {
  CDB_ATOM_NODE* atom = phopt_get_atom_by_id(id);
  if (!atom) {
    phopt_msg_debug("Not Found");
    return;
  }
  phopt_show_atom_timing(atom);
}

// The manager's skew view takes registers only (anything else is an internal error there), so other
// atoms, which have no register clock edge to show, are passed over.
void phopt_show_flop_clock_skew(CDB_ATOM_NODE* atom) {
  PHOPT_RACAD_MGR* mgr = PHOPT_RACAD_MGR::Get();
  if (mgr && atom && atom->is_ff()) mgr->show_flop_skew(atom);
}

// Applies the register view to each flip-flop among the design's LOCAL atoms, optionally limited
// to one domain. Nothing is printed when the design, its netlist or the manager is absent.
void phopt_show_netlist_clock_skew(TDC_INCR_WNS_DOMAIN* domain) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_RACAD_MGR* mgr = PHOPT_RACAD_MGR::Get();
  if (!design || !design->get_atom_netlist() || !mgr) return;
  // A null domain, like the all-ones key, stands for every domain.
  const bool one_domain = domain && !(domain->m_launch == -1 && domain->m_capture == -1);
  const PHOPT_TDB_API* tdb = design->get_tdb_api();
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::LOCAL)) {
    if (!atom->is_ff()) continue;  // as in phopt_show_flop_clock_skew
    // Membership can be tested only through the timing facade. If one domain is asked for and
    // there is no facade, every register is skipped; with no domain filter the facade is not
    // needed.
    if (one_domain && !(tdb && tdb->ff_in_domain(atom, domain, true))) continue;
    mgr->show_flop_skew(atom);
  }
}

// ---------------------------------------------------------------- facade views

// Host choice: the estimate column shows -1 in phase 32 (the facade owns no delay annotation) and
// for a connection with an end of unknown location (the estimate needs both).
void PHOPT_TDB_API::show_ic_graph() {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  char name[128];
  FILE* file = phopt_open_numbered_dump("phopt_dump_edge_delays_%d.txt", &phopt_tdb_show_ic_graph_cnt, name);
  if (!file) return;
  // The netlist pointer is part of the loop condition, so a facade without a netlist writes an
  // empty file.
  for (uint32_t id = 0; m_tdb_netlist && id < m_tdb_netlist->get_edge_count(); ++id) {
    const TDB_EDGE* e = m_tdb_netlist->get_edge(id);
    if (!e || !e->is_interconnect()) continue;
    const TDB_NODE* dst = e->get_dst_node();
    CDB_ATOM_ITERM* load = dst ? dst->get_iterm() : nullptr;
    const CDB_ATOM_OTERM* driver = load ? load->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr;
    // A line needs both ends of the connection: the load is the edge's destination terminal and
    // the driver is found from it through the atom netlist. Edges that lack either are skipped.
    if (!driver) continue;
    PHOPT_DELAY_HINT hint;
    hint.iterm = load;
    // These two exist only because get_real_lab_id takes their addresses; nothing below reads
    // them.
    int ale = -1, frag = -1;
    if (design) {
      design->get_oterm_location(driver, &hint.x1, &hint.y1);
      design->get_iterm_location(load, &hint.x2, &hint.y2);
      hint.src_lab = design->get_real_lab_id(driver->get_my_node(), &ale, &frag);
      hint.dst_lab = design->get_real_lab_id(load->get_my_node(), &ale, &frag);
    }
    PHOPT_TDB_4_DELAY estimate;
    const bool located = hint.x1 != -1 && hint.y1 != -1 && hint.x2 != -1 && hint.y2 != -1;
    const int ic = m_anno && located ? m_anno->get_ic_delay(hint, estimate) : -1;
    // The ids are those of the driving and loading atoms, not of timing nodes. The estimate is
    // followed by the graph's own maximum delay in brackets, so "12 -> 40  (3,5) -> (7,5)  310
    // (295)" means an estimate of 310 against 295 in the graph.
    std::fprintf(file, "%d -> %d  (%d,%d) -> (%d,%d)  %d (%d)\n", static_cast<int>(driver->get_my_node()->get_id()),
                 static_cast<int>(load->get_my_node()->get_id()), hint.x1, hint.y1, hint.x2, hint.y2, ic,
                 e->get_max_delay());
  }
  phopt_close_numbered_dump(file, name);
}

void PHOPT_TDB_API::show_graph() {
  check_no_pending_atoms();
  // One map is fetched before the loop and used for every edge, so all margins in a listing are
  // measured against the same worst slacks.
  const PHOPT_WNS_MAP map = m_tdc_incr->get_wns_map();
  for (uint32_t id = 0; m_tdb_netlist && id < m_tdb_netlist->get_edge_count(); ++id) {
    const TDB_EDGE* e = m_tdb_netlist->get_edge(id);
    if (!e) continue;
    const TDB_NODE* src = e->get_src_node();
    const TDB_NODE* dst = e->get_dst_node();
    // The margin shown is the destination's when it is an atom input, else the source's.
    const TDB_NODE* shown = dst && dst->is_atom_input() ? dst : src;
    const int margin = get_node_min_margin(shown, map);
    // INT_MAX stands for a node without a margin and would otherwise print as 2147483647. Nodes in
    // the clock network are shown as INF whatever margin was computed for them.
    if (!shown || is_node_in_clock_network(shown) || margin == INT_MAX)
      phopt_msg_debug("EDGE %-3d  delay: %-5d margin: INF    (%d -> %d)  (%s -> %s)", static_cast<int>(id),
                      e->get_max_delay(), node_id(src), node_id(dst), node_name(src), node_name(dst));
    else
      phopt_msg_debug("EDGE %-3d  delay: %-5d margin: %-5d  (%d -> %d)  (%s -> %s)", static_cast<int>(id),
                      e->get_max_delay(), margin, node_id(src), node_id(dst), node_name(src), node_name(dst));
  }
}

void PHOPT_TDB_API::show_node_slacks(TDB_NODE* node) {
  if (!node) return;
  PHOPT_WNS_MAP values;
  // The call fills the map with one entry per launch and capture domain pair. A node that gets no
  // entries prints nothing.
  m_tdc_incr->get_node_domain_values(node, values, true);
  for (const auto& [domain, value] : values)
    phopt_msg_debug("Domain: %d-%d  Slack: %d", domain.m_launch, domain.m_capture, value.m_worst_slack);
}

// Walks backwards from the node, at each step taking the first fanin source that is a key of the
// path; the mapped integers are not read. With A feeding B feeding C and all three in the path,
// starting at C prints C, B, A. The start node is printed even if it is not in the path.
void PHOPT_TDB_API::show_path(TDB_NODE* node, std::map<TDB_NODE*, int>& path) {
  phopt_msg_debug("Path:");
  // A node is shown once, so a cycle among the path's nodes cannot keep the walk going.
  std::set<uint32_t> shown;
  while (node && shown.insert(node->get_id()).second) {
    phopt_msg_debug("Node: %s", node_name(node));
    phopt_msg_debug("Slack:");
    show_node_slacks(node);
    TDB_NODE* next = nullptr;
    for (auto it = node->begin_fanin_edges(); !it.at_end() && !next; ++it) {
      TDB_NODE* src = (*it)->get_src_node();
      if (src && path.count(src) != 0) next = src;
    }
    // Null here means no fanin source lies on the path, which ends the walk at the path's start.
    node = next;
  }
}
