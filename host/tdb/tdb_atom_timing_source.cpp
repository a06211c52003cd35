/*
 * Keeps a timing graph in step with the atom netlist. Each timed atom becomes a cell of input,
 * output and, for a register, keeper nodes; edges inside the cell carry cell delays and
 * interconnect edges between cells carry routing delays from the delay model. The constructor
 * builds or adopts the graph, makes the constraints and then listens for edits. Edit notices and
 * rebuilds mostly end in install_atom, which remakes a whole cell, or connect_from, which remakes
 * one connection. Nodes are found through atom ids, so the atom table and the cells must change
 * together.
 */
#include "tdb_atom_timing_source.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_oterm_sys.h"
#include "cdb_lutram_mode.h"
#include "cfg.h"
#include "cga_interface.h"
#include "dev_device.h"
#include "msg_internal_error.h"
#include "put_processor_manager.h"
#include "tdb_mac_timing.h"
#include "tdc_user_constraints.h"

TDB_ATOM_TIMING_SOURCE::TDB_ATOM_TIMING_SOURCE(CDB_ATOM_NETLIST* netlist, TDB_NETLIST* tdb_netlist,
                                               std::shared_ptr<const TDB_DELAY_MODEL> delays)
    : m_netlist(netlist), m_tdb(tdb_netlist), m_delays(std::move(delays)) {
  // Without a caller's model the default delay model is used, so the build below can rely on
  // m_delays being set.
  if (!m_delays) m_delays = std::make_shared<TDB_DEFAULT_DELAY_MODEL>();
  if (!m_netlist) MSG_INTERNAL_ERROR::report("netlist", "TDB", __FILE__, __LINE__);
  if (!m_tdb) {
    // A graph made here belongs to this object; one passed in stays the caller's.
    m_owned = std::make_unique<TDB_NETLIST>();
    m_tdb = m_owned.get();
  }
  // One walk of the design maps the atom ids and lists the pins the constraints are made from.
  m_atoms.reserve(m_netlist->get_atom_count() + 1);
  std::vector<CDB_ATOM_NODE*> inputs, outputs;
  for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    set_atom(atom->get_id(), atom);
    if (atom->get_basic_type() == CDB_BASIC_INPUT_PIN) inputs.push_back(atom);
    else if (atom->get_basic_type() == CDB_BASIC_OUTPUT_PIN) outputs.push_back(atom);
  }
  // A graph that already has nodes is adopted as it is, and only the atom table and the
  // constraints are made for it. Otherwise all cells are built before any connection, because
  // connect_fanin skips a driver that has no node yet.
  if (m_tdb->get_node_count() == 0) {
    for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
      if (is_timed(atom)) build_cell(atom);
    for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
      if (is_timed(atom)) connect_fanin(atom);
    m_tdb->mark_as_built();
  }
  build_constraints(inputs, outputs);
  // Listening starts last, so no edit notice can arrive while the graph and the constraints are
  // half built.
  m_netlist->get_root()->add_listener(this);
}

TDB_ATOM_TIMING_SOURCE::~TDB_ATOM_TIMING_SOURCE() {
  // The root holds a plain pointer to this object, which must be withdrawn before the object goes.
  if (m_netlist) m_netlist->get_root()->remove_listener(this);
}

bool TDB_ATOM_TIMING_SOURCE::is_timed(const CDB_ATOM_NODE* atom) { return !cdb_is_hierarchical(atom); }

// A bypassed register is timed as combinational logic: it gets no keeper, and its inputs lead
// straight to its outputs.
bool TDB_ATOM_TIMING_SOURCE::timed_register(const CDB_ATOM_NODE* atom) {
  return cdb_is_sequential(atom) && !cga_is_bypassed_register(atom);
}

CDB_ATOM_NODE* TDB_ATOM_TIMING_SOURCE::get_atom(uint32_t atom_id) {
  return atom_id < m_atoms.size() ? m_atoms[atom_id] : nullptr;
}

void TDB_ATOM_TIMING_SOURCE::set_atom(uint32_t atom_id, CDB_ATOM_NODE* atom) {
  if (atom_id >= m_atoms.size()) {
    if (!atom) return;
    // Growth is by half at least, so that rising ids do not resize the table each time: with 100
    // entries, id 100 gives 150 entries and id 400 gives 401. New entries are null.
    m_atoms.resize(std::max<size_t>(atom_id + 1, m_atoms.size() + m_atoms.size() / 2), nullptr);
  }
  m_atoms[atom_id] = atom;
}

namespace {

// The node of the atom's cell linked to the terminal: among the cell's input nodes for an input
// terminal, its output nodes for an output terminal.
template <class TERM>
TDB_NODE* node_of_term(const TDB_NETLIST& tdb, const TERM* term) {
  // The direction is fixed at compile time by the terminal type. The search is linear over the
  // cell's nodes and compares terminal pointers, so a node must have its terminal set before it
  // can be found here.
  constexpr bool INPUT = std::is_same_v<TERM, CDB_ATOM_ITERM>;
  const TDB_NETLIST_CELL* cell = term ? tdb.get_cell_from_atom_id(term->get_my_node()->get_id()) : nullptr;
  if (!cell) return nullptr;
  for (uint32_t id : INPUT ? cell->get_input_nodes() : cell->get_output_nodes()) {
    TDB_NODE* n = tdb.get_node(id);
    if constexpr (INPUT) {
      if (n && n->get_iterm() == term) return n;
    } else {
      if (n && n->get_oterm() == term) return n;
    }
  }
  return nullptr;
}

}  // namespace

TDB_NODE* TDB_ATOM_TIMING_SOURCE::get_node(const CDB_ATOM_ITERM* iterm) const { return node_of_term(*m_tdb, iterm); }

TDB_NODE* TDB_ATOM_TIMING_SOURCE::get_node(const CDB_ATOM_OTERM* oterm) const { return node_of_term(*m_tdb, oterm); }

// The keeper of a flip-flop cell (its internal node), or none.
static uint32_t keeper_of(const TDB_NETLIST& nl, uint32_t atom_id) {
  const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(atom_id);
  if (!cell) return TDB_INVALID_ID;
  for (uint32_t id : cell->get_internal_nodes())
    if (nl.get_node(id) && nl.get_node(id)->is_keeper()) return id;
  return TDB_INVALID_ID;
}

// Creates the node of one input and its arcs inside the cell. The arcs end at nodes that must
// already exist, the keeper or the outputs, which is why build_cell calls this last.
TDB_NODE* TDB_ATOM_TIMING_SOURCE::add_input_node(CDB_ATOM_ITERM* iterm) {
  CDB_ATOM_NODE* atom = iterm->get_my_node();
  TDB_NODE* in = m_tdb->create_node(0, atom->get_name() + "|" + iterm->get_wysiwyg_port_name(), atom->get_id(),
                                    TDB_NETLIST::CELL_INPUT);
  in->set_iterm(iterm);
  int port = iterm->get_port_type();
  // A staged MAC has its own internal nodes, so its input is joined to those instead of getting
  // the general arcs below.
  if (atom->is_mac() && TDB_MAC_TIMING::has_stages(*m_tdb, atom->get_id())) {
    TDB_MAC_TIMING::connect_input(*m_tdb, iterm, in->get_id(), *m_delays);
    return in;
  }
  uint32_t kind = 0;
  int q[4];
  // An input for which the model has no arc keeps its node, so it can still be connected, but no
  // path leads on from it.
  if (!m_delays->cell_arc_4(iterm, &kind, q)) return in;
  if (timed_register(atom)) {
    // At a register the arc ends at the keeper, so paths stop there and start again from the
    // keeper towards the outputs.
    uint32_t keeper = keeper_of(*m_tdb, atom->get_id());
    if (keeper != TDB_INVALID_ID) m_tdb->set_4_delays(m_tdb->create_edge(in->get_id(), keeper, kind, port)->get_id(), q);
    return in;
  }
  const TDB_NETLIST_CELL* cell = m_tdb->get_cell_from_atom_id(atom->get_id());
  // In a combinational cell the input gets one edge to each output, all with the same four delays.
  for (uint32_t out : cell->get_output_nodes()) m_tdb->set_4_delays(m_tdb->create_edge(in->get_id(), out, kind, port)->get_id(), q);
  return in;
}

// Makes the nodes and inner edges of one cell, without any connection to other cells. The order
// matters: the keeper first, since the output edges start from it, then the outputs, then the MAC
// stages, which look up output nodes, and the inputs last, since their arcs lead to all of these.
void TDB_ATOM_TIMING_SOURCE::build_cell(CDB_ATOM_NODE* atom) {
  uint32_t id = atom->get_id();
  set_atom(id, atom);
  uint32_t keeper = TDB_INVALID_ID;
  if (timed_register(atom)) keeper = m_tdb->create_node(TDB_NODE_FLAG_KEEPER, atom->get_name() + "|keeper", id, TDB_NETLIST::CELL_INTERNAL)->get_id();
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    TDB_NODE* out = m_tdb->create_node(0, atom->get_name() + "|" + o->get_wysiwyg_port_name(), id, TDB_NETLIST::CELL_OUTPUT);
    out->set_oterm(o);
    if (keeper != TDB_INVALID_ID) {
      int q[4];
      m_delays->clock_to_output_4(atom, q);
      m_tdb->set_4_delays(m_tdb->create_edge(keeper, out->get_id(), TDB_EDGE_FANIN_TYPE_DATA, DB_CLOCK)->get_id(), q);
    }
  }
  if (atom->is_mac() && TDB_MAC_TIMING::is_staged(atom))
    TDB_MAC_TIMING::build_internal(*m_tdb, atom, *m_delays, [this](const CDB_ATOM_OTERM* o) { return get_node(o); });
  for (CDB_ATOM_ITERM* i : atom->iterms()) add_input_node(i);
}

// Makes `driver_node` the one interconnect source of `load`, whatever drove it before, and sets
// the delay of that edge. The driver's atom is needed only for the delay and may be null when the
// driving node has no output terminal.
void TDB_ATOM_TIMING_SOURCE::connect_from(uint32_t driver_node, const CDB_ATOM_NODE* driver_atom, CDB_ATOM_ITERM* load) {
  CDB_ATOM_NODE* load_atom = load->get_my_node();
  if (!is_timed(load_atom)) MSG_INTERNAL_ERROR::report("!cdb_is_hierarchical(iterm->get_my_node())", "TDB", __FILE__, __LINE__);
  // A load atom without timing yet gets its whole cell from the netlist first.
  if (!m_tdb->get_cell_from_atom_id(load_atom->get_id())) install_atom(load_atom);
  TDB_NODE* in = get_node(load);
  if (!in) in = add_input_node(load);
  // Exactly one interconnect fanin edge afterwards.
  std::vector<uint32_t> old;
  // The ids are collected first because deleting edges would disturb the list being walked.
  for (auto it = in->begin_fanin_edges(); !it.at_end(); ++it)
    if ((*it)->is_interconnect()) old.push_back((*it)->get_id());
  // A single old edge is redirected and keeps its id. With none, or with several, the old ones are
  // deleted and a new edge is made, whose id takes the place of old[0] for the delay below.
  if (old.size() == 1) {
    m_tdb->swap_src_node(old[0], driver_node);
  } else {
    for (uint32_t e : old) m_tdb->delete_edge(e);
    old.assign(1, m_tdb->create_edge(driver_node, in->get_id(), TDB_EDGE_FANIN_TYPE_DATA, TDB_NO_INPUT_PORT)->get_id());
  }
  int q[4];
  m_delays->interconnect_to(driver_atom, load, q);
  m_tdb->set_4_delays(old[0], q);
}

void TDB_ATOM_TIMING_SOURCE::connect_fanin(CDB_ATOM_NODE* atom) {
  for (CDB_ATOM_ITERM* i : atom->iterms()) {
    CDB_ATOM_OTERM* src = i->get_source(CDB_TRAVERSE::HIERARCHICAL);
    TDB_NODE* driver = src ? get_node(src) : nullptr;
    // An input without a source, or whose source has no node, is passed over; an edge it already
    // has is not removed here.
    if (driver) connect_from(driver->get_id(), src->get_my_node(), i);
  }
}

void TDB_ATOM_TIMING_SOURCE::connect_fanout(CDB_ATOM_OTERM* oterm) {
  TDB_NODE* driver = get_node(oterm);
  if (!driver) return;
  // Loads without a cell are skipped, since connect_from would otherwise install them in turn.
  // They get this connection through connect_fanin when their own cell is installed.
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL))
    if (load && is_timed(load->get_my_node()) && m_tdb->get_cell_from_atom_id(load->get_my_node()->get_id()))
      connect_from(driver->get_id(), oterm->get_my_node(), load);
}

// Builds the cell of an atom anew from the netlist, or for the first time, and joins it to its
// neighbours on both sides. Hierarchical atoms are ignored.
void TDB_ATOM_TIMING_SOURCE::install_atom(CDB_ATOM_NODE* atom) {
  if (!atom || !is_timed(atom)) return;
  // A rebuilt pin keeps its clock and its input or output constraints on its new nodes.
  std::vector<std::pair<const CDB_ATOM_ITERM*, uint32_t>> old_in;
  std::vector<std::pair<const CDB_ATOM_OTERM*, uint32_t>> old_out;
  // The old node ids must be noted before delete_atom, since the constraints refer to nodes by id
  // and the pins can no longer be looked up once the cell is gone.
  if (m_tdb->get_cell_from_atom_id(atom->get_id())) {
    for (CDB_ATOM_ITERM* i : atom->iterms())
      if (TDB_NODE* n = get_node(i)) old_in.emplace_back(i, n->get_id());
    for (CDB_ATOM_OTERM* o : atom->oterms())
      if (TDB_NODE* n = get_node(o)) old_out.emplace_back(o, n->get_id());
    delete_atom(atom);
  }
  // build_cell also puts the atom back into the table, from which delete_atom has just removed it.
  build_cell(atom);
  for (const auto& [i, id] : old_in)
    if (TDB_NODE* n = get_node(i)) m_constraints.move_node(id, n->get_id());
  for (const auto& [o, id] : old_out)
    if (TDB_NODE* n = get_node(o)) m_constraints.move_node(id, n->get_id());
  connect_fanin(atom);
  for (CDB_ATOM_OTERM* o : atom->oterms()) connect_fanout(o);
}

void TDB_ATOM_TIMING_SOURCE::rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& atoms,
                                                       const std::vector<unsigned>& deleted_ids,
                                                       const std::vector<CDB_ATOM_OTERM*>& modified) {
  // Deletions go first, so an id that also appears among `atoms` ends up with its new cell.
  // Changed terminals go last, when the drivers among the installed atoms have their nodes.
  for (unsigned id : deleted_ids) {
    forget_cell(id);
    set_atom(id, nullptr);
  }
  for (CDB_ATOM_NODE* atom : atoms) install_atom(atom);
  for (CDB_ATOM_OTERM* oterm : modified) {
    TDB_NODE* driver = get_node(oterm);
    if (!driver) continue;
    // Edges to loads the terminal no longer drives go; the current loads are connected.
    std::vector<uint32_t> stale;
    for (auto it = driver->begin_fanout_edges(); !it.at_end(); ++it) {
      const TDB_EDGE* e = *it;
      if (!e->is_interconnect()) continue;
      const CDB_ATOM_ITERM* load = m_tdb->get_node(e->get_dst_id())->get_iterm();
      // The netlist decides: an edge whose load now names another source is stale. Edges to loads
      // that are still driven stay and are only retimed by connect_fanout.
      if (!load || load->get_source(CDB_TRAVERSE::HIERARCHICAL) != oterm) stale.push_back(e->get_id());
    }
    for (uint32_t e : stale) m_tdb->delete_edge(e);
    connect_fanout(oterm);
  }
}

// Recomputes the interconnect delays on both sides of a cell after a move, leaving the graph's
// structure alone. Connections with an unplaced or deleted end keep their delays.
void TDB_ATOM_TIMING_SOURCE::retime_placed_connections(const CDB_ATOM_NODE* atom, std::vector<TDB_EDGE*>* changed) {
  const TDB_NETLIST_CELL* cell = atom ? m_tdb->get_cell_from_atom_id(atom->get_id()) : nullptr;
  if (!cell) return;
  auto placed = [](const CDB_ATOM_NODE* a) { return a && a->get_location_index() != DEV_ILLEGAL_GLOBAL_ID; };
  auto retime = [&](TDB_EDGE* e) {
    if (!e->is_interconnect()) return;
    const TDB_NODE* src = m_tdb->get_node(e->get_src_id());
    const TDB_NODE* dst = m_tdb->get_node(e->get_dst_id());
    CDB_ATOM_ITERM* load = dst ? dst->get_iterm() : nullptr;
    CDB_ATOM_NODE* driver = src ? get_atom(src->get_atom_id()) : nullptr;
    CDB_ATOM_NODE* load_atom = dst ? get_atom(dst->get_atom_id()) : nullptr;
    if (!load || !placed(driver) || !placed(load_atom) || driver->is_deleted() || load_atom->is_deleted()) return;
    int q[4], now[4];
    m_delays->interconnect_to(driver, load, q);
    e->get_4_delays(now);
    // Equal delays are not written, so `changed` lists only edges whose values really differ. It
    // is appended to, not cleared, and may be null.
    if (std::equal(q, q + 4, now)) return;
    m_tdb->set_4_delays(e->get_id(), q);
    if (changed) changed->push_back(e);
  };
  for (uint32_t id : cell->get_input_nodes())
    if (const TDB_NODE* n = m_tdb->get_node(id))
      for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) retime(*it);
  for (uint32_t id : cell->get_output_nodes())
    if (const TDB_NODE* n = m_tdb->get_node(id))
      for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) retime(*it);
}

// Computes every interconnect delay again for a graph that is still as built, and otherwise
// returns false without touching it. It works in two steps: a scan that may run on several threads
// and only lists delay changes, then a single-threaded write. `before_writing` runs between them
// with the number of changes, which may be 0.
bool TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays(TDB_NETLIST* tdb, const TDB_DELAY_MODEL* delays,
                                                      const std::function<void(size_t)>& before_writing) {
  if (!tdb || !tdb->is_as_built()) return false;
  const TDB_DEFAULT_DELAY_MODEL device;
  // The device's model only reads the atoms and the device, so its lookups may share threads;
  // another model is asked on this thread alone.
  const bool shareable = !delays;
  if (!delays) delays = &device;
  if (shareable) DMGR_UTILITY::get_current_device();  // made here, before any thread asks for it
  struct CHANGE {
    uint32_t edge;
    int q[4];
  };
  // Each chunk of edge ids lists its changes; the chunks are joined in id order, so the changes and
  // their order are those of one pass, whatever the thread count.
  constexpr uint32_t CHUNK = 1u << 15;
  const uint32_t edges = tdb->get_edge_count();
  // Rounds up: 70000 edges give three chunks of at most 32768, the last covering ids 65536 to
  // 69999. No edges give no chunks.
  const size_t chunks = (static_cast<size_t>(edges) + CHUNK - 1) / CHUNK;
  std::vector<std::vector<CHANGE>> found(chunks);
  auto scan = [&](size_t chunk) {
    // Each chunk fills only its own list, and each edge belongs to one chunk, so the scan needs no
    // lock.
    std::vector<CHANGE>& changes = found[chunk];
    const uint32_t end = static_cast<uint32_t>(std::min<size_t>(edges, (chunk + 1) * static_cast<size_t>(CHUNK)));
    for (uint32_t id = static_cast<uint32_t>(chunk * CHUNK); id < end; ++id) {
      TDB_EDGE* e = tdb->get_edge(id);
      if (!e) continue;
      // Flags and second word are cleared on every live edge, cell arcs included, and already
      // during the scan, before `before_writing` is called.
      e->set_flags(0);
      e->set_second_word(0);
      if (!e->is_interconnect()) continue;
      const TDB_NODE* src = tdb->get_node(e->get_src_id());
      const TDB_NODE* dst = tdb->get_node(e->get_dst_id());
      const CDB_ATOM_OTERM* driver = src ? src->get_oterm() : nullptr;
      const CDB_ATOM_ITERM* load = dst ? dst->get_iterm() : nullptr;
      if (!load) continue;
      CHANGE c{id, {}};
      delays->interconnect_to(driver ? driver->get_my_node() : nullptr, load, c.q);
      int now[4];
      e->get_4_delays(now);
      if (!std::equal(c.q, c.q + 4, now)) changes.push_back(c);
    }
  };
  constexpr int MAX_THREADS = 8;
  // A single chunk is not worth an arena, so it is scanned on the calling thread.
  const int threads = shareable && chunks > 1 ? PUT_PROCESSOR_MANAGER::get_max_threads(MAX_THREADS) : 1;
  if (threads > 1) {
    tbb::task_arena arena(threads);
    arena.execute([&] { tbb::parallel_for(size_t(0), chunks, [&](size_t chunk) { scan(chunk); }); });
  } else {
    for (size_t chunk = 0; chunk < chunks; ++chunk) scan(chunk);
  }
  size_t changed = 0;
  for (const std::vector<CHANGE>& changes : found) changed += changes.size();
  if (before_writing) before_writing(changed);
  for (const std::vector<CHANGE>& changes : found)
    for (const CHANGE& c : changes) tdb->set_4_delays(c.edge, c.q);
  return true;
}

// Rebuilds every tainted atom that is still alive and drops the cells of the others. No modified
// terminals are passed, because install_atom already remakes the connections on both sides of an
// atom.
void TDB_ATOM_TIMING_SOURCE::retime_tainted(const TDC_ATOM_NETLIST_TAINT_MANAGER& taint) {
  std::vector<CDB_ATOM_NODE*> atoms;
  std::vector<unsigned> gone;
  for (unsigned id : taint.get_tainted_atom_ids()) {
    CDB_ATOM_NODE* atom = get_atom(id);
    if (atom && !atom->is_deleted()) atoms.push_back(atom);
    else gone.push_back(id);
  }
  rebuild_netlist_for_atoms(atoms, gone, {});
}

// Turns input pins into clocks or data inputs and gives the ports their delays. The graph's nodes
// must exist, since clocks and delays are attached to node ids. `periods` runs parallel to the
// clock numbers, so each add_clock must be followed by one push.
void TDB_ATOM_TIMING_SOURCE::build_constraints(const std::vector<CDB_ATOM_NODE*>& pins,
                                               const std::vector<CDB_ATOM_NODE*>& outputs) {
  const int period = cfg_get_int_value("tdc_clock_period", 5000);
  const TDC_USER_CONSTRAINTS& user = TDC_USER_CONSTRAINTS::get();
  std::vector<CDB_ATOM_NODE*> data_pins;
  std::map<std::string, int> clock_ids;
  std::vector<int> periods;
  for (CDB_ATOM_NODE* pin : pins) {
    CDB_ATOM_OTERM* o = pin->get_designated_output();
    bool is_clock = false;
    if (o)
      for (CDB_ATOM_ITERM* load : o->fanout(CDB_TRAVERSE::HIERARCHICAL))
        if (load && load->get_port_type() == DB_CLOCK) is_clock = true;
    TDB_NODE* node = o ? get_node(o) : nullptr;
    if (is_clock && node) {
      // A clock the user constrained takes its name and period; the others the setting's period.
      const TDC_USER_CONSTRAINTS::CLOCK* uc = user.find_clock_of_port(pin->get_name());
      const std::string name = uc ? uc->name : pin->get_name();
      auto known = clock_ids.find(name);
      if (known != clock_ids.end()) continue;  // a second port of the same clock
      int c = m_constraints.add_clock(name, node->get_id());
      clock_ids[name] = c;
      periods.push_back(uc ? uc->period : period);
    } else if (node) {
      data_pins.push_back(pin);
    }
  }
  // Virtual clocks of the user's constraints: launch and capture of port delays only.
  for (const TDC_USER_CONSTRAINTS::CLOCK& uc : user.get_clocks())
    if (uc.ports.empty() && !clock_ids.count(uc.name)) {
      clock_ids[uc.name] = m_constraints.add_clock(uc.name);
      periods.push_back(uc.period);
    }
  // Without a clock there is nothing to relate or to measure port delays against; the defaults
  // below rely on clock 0 existing.
  if (m_constraints.get_clock_count() == 0) return;
  // Each clock times its own paths; with the user's constraints the paths between clocks are timed
  // too (the nearest edges), except false paths.
  for (int a = 0; a < m_constraints.get_clock_count(); ++a)
    for (int b = 0; b < m_constraints.get_clock_count(); ++b) {
      // Without user constraints only a clock's paths to itself are related: two clocks then give
      // the pairs 0-0 and 1-1, but not 0-1 or 1-0.
      if (a != b && user.empty()) continue;
      if (user.is_false_path(m_constraints.get_clock(a).m_name, m_constraints.get_clock(b).m_name)) continue;
      m_constraints.set_setup_relation(a, b, TDC_USER_CONSTRAINTS::edge_relation(periods[a], periods[b]));
    }
  // Port delays the user gave, else 0 against the first clock.
  auto add_delays = [&](const std::vector<TDC_USER_CONSTRAINTS::IO_DELAY>& delays, const std::string& port,
                        uint32_t node, bool input) {
    bool any = false;
    for (const auto& d : delays) {
      auto c = clock_ids.find(d.clock);
      // A delay that names an unknown clock is ignored. If no delay of the port remains, the port
      // falls back to 0 against clock 0, so it is still timed.
      if (d.port != port || c == clock_ids.end()) continue;
      if (input) m_constraints.add_input_constraint(node, c->second, d.delay);
      else m_constraints.add_output_constraint(node, c->second, d.delay);
      any = true;
    }
    if (any) return;
    if (input) m_constraints.add_input_constraint(node, 0, 0);
    else m_constraints.add_output_constraint(node, 0, 0);
  };
  // The node lookup cannot fail here, since a pin enters data_pins only when its output has a
  // node.
  for (CDB_ATOM_NODE* pin : data_pins)
    add_delays(user.get_input_delays(), pin->get_name(), get_node(pin->get_designated_output())->get_id(), true);
  for (CDB_ATOM_NODE* atom : outputs)
    for (CDB_ATOM_ITERM* i : atom->iterms())
      if (TDB_NODE* n = get_node(i)) add_delays(user.get_output_delays(), atom->get_name(), n->get_id(), false);
}

// ---- edit notices ----

void TDB_ATOM_TIMING_SOURCE::connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) {
  if (!driver || !load) MSG_INTERNAL_ERROR::report("driver && load", "TDB", __FILE__, __LINE__);
  TDB_NODE* d = get_node(driver);
  // A driver that has no cell yet, such as a newly created atom, is installed on demand before the
  // connection is made.
  if (!d && is_timed(driver->get_my_node()) && !m_tdb->get_cell_from_atom_id(driver->get_my_node()->get_id())) {
    install_atom(driver->get_my_node());
    d = get_node(driver);
  }
  if (!d) MSG_INTERNAL_ERROR::report("driver node", "TDB", __FILE__, __LINE__);
  connect_from(d->get_id(), driver->get_my_node(), load);
}

void TDB_ATOM_TIMING_SOURCE::connect(TDB_NODE* driver, CDB_ATOM_ITERM* load) {
  if (!driver || !load) MSG_INTERNAL_ERROR::report("driver && load", "TDB", __FILE__, __LINE__);
  CDB_ATOM_OTERM* o = driver->get_oterm();
  connect_from(driver->get_id(), o ? o->get_my_node() : nullptr, load);
}

// Removes the interconnect edges but keeps the input node with its inner arcs, so a later connect
// finds it again.
void TDB_ATOM_TIMING_SOURCE::disconnect(CDB_ATOM_ITERM* load) {
  TDB_NODE* in = load ? get_node(load) : nullptr;
  if (!in) return;
  std::vector<uint32_t> ic;
  for (auto it = in->begin_fanin_edges(); !it.at_end(); ++it)
    if ((*it)->is_interconnect()) ic.push_back((*it)->get_id());
  for (uint32_t e : ic) m_tdb->delete_edge(e);
}

// No separate disconnect is needed, because connect_from replaces the load's previous source.
void TDB_ATOM_TIMING_SOURCE::move_load(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) { connect(driver, load); }

// Installs the copy's atom first, so that both terminals have nodes, and then marks the pair as
// duplicates. For anything but two registers with keepers the work ends there.
void TDB_ATOM_TIMING_SOURCE::dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  if (!from || !to) MSG_INTERNAL_ERROR::report("from && to", "TDB", __FILE__, __LINE__);
  CDB_ATOM_NODE* copy = to->get_my_node();
  install_atom(copy);
  TDB_NODE* a = get_node(from);
  TDB_NODE* b = get_node(to);
  if (!a || !b) return;
  m_tdb->mark_node_as_duplicate(a->get_id(), b->get_id());
  // The copy's register clock edges are duplicates of the original's: observers that keep clock
  // delays (the clock-skew manager) carry them over; the copy takes the original's delays.
  uint32_t ka = keeper_of(*m_tdb, from->get_my_node()->get_id());
  uint32_t kb = keeper_of(*m_tdb, copy->get_id());
  if (ka == TDB_INVALID_ID || kb == TDB_INVALID_ID) return;
  auto ea = m_tdb->get_node(ka)->begin_clock_edges();
  auto eb = m_tdb->get_node(kb)->begin_clock_edges();
  // The clock edges are paired by position, and the walk stops at the shorter list. The delays are
  // copied before the pair is marked, so whoever reacts to the mark finds them in place.
  for (; !ea.at_end() && !eb.at_end(); ++ea, ++eb) {
    int d[4];
    (*ea)->get_4_delays(d);
    m_tdb->set_4_delays((*eb)->get_id(), d);
    m_tdb->mark_edge_as_duplicate((*ea)->get_id(), (*eb)->get_id());
  }
}

void TDB_ATOM_TIMING_SOURCE::forget_cell(uint32_t atom_id) { m_tdb->remove_cell(atom_id); }

// Unlike forget_cell this also clears the table entry, so get_atom returns null for the id
// afterwards.
void TDB_ATOM_TIMING_SOURCE::delete_atom(CDB_ATOM_NODE* atom) {
  if (!atom) return;
  forget_cell(atom->get_id());
  set_atom(atom->get_id(), nullptr);
}

// The caller may pass the node, the terminal or both; the terminal is used for a lookup only when
// the node is null.
void TDB_ATOM_TIMING_SOURCE::delete_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm) {
  if (!node && iterm) node = get_node(iterm);
  if (node) m_tdb->delete_node(node->get_id());
}

// Copies the four delays from the first interconnect edge into `from` to the first one into `to`.
// If either input has no such edge, nothing changes.
void TDB_ATOM_TIMING_SOURCE::inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) {
  TDB_NODE* a = from ? get_node(from) : nullptr;
  TDB_NODE* b = to ? get_node(to) : nullptr;
  if (!a || !b) return;
  const TDB_EDGE* ea = nullptr;
  for (auto it = a->begin_fanin_edges(); !it.at_end() && !ea; ++it)
    if ((*it)->is_interconnect()) ea = *it;
  for (auto it = b->begin_fanin_edges(); !it.at_end() && ea; ++it)
    if ((*it)->is_interconnect()) {
      int d[4];
      ea->get_4_delays(d);
      m_tdb->set_4_delays((*it)->get_id(), d);
      break;
    }
}
