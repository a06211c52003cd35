/*
 * Edits the timing graph and keeps its parts in step: making, deleting or moving nodes and edges
 * updates the linked lists, cells and live counts, counts the edit and tells the observers. A node
 * holds its first fanin and last fanout edge while the edges hold the next links, so an edge must
 * be in both lists or in neither. Creation events run once the record is linked, deletion events
 * while it is still whole. Delay changes meet in set_4_delays, and store_delays then picks a
 * compact form where one fits. The iterators walk the same links by id.
 */
#include "tdb_netlist.h"

#include <algorithm>
#include <array>

#include "msg_internal_error.h"

// The do-while makes the macro a single statement, so it can stand under an if without braces.
#define TDB_CHECK(cond) \
  do { if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "TDB", __FILE__, __LINE__); } while (0)

TDB_NETLIST::TDB_NETLIST() : KTL::CALLBACK_MGR_BASE(TDB_CB_COUNT) {}

TDB_NETLIST::~TDB_NETLIST() {
  // Runs before the members are destroyed, so observers can still read nodes and edges.
  fire(TDB_CB_NETLIST_DELETE, [](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_netlist_delete(); });
}

TDB_NODE* TDB_NETLIST::live_node_or_die(uint32_t id) const {
  TDB_NODE* node = get_node(id);
  TDB_CHECK(node != nullptr);
  return node;
}

TDB_EDGE* TDB_NETLIST::live_edge_or_die(uint32_t id) const {
  TDB_EDGE* edge = get_edge(id);
  TDB_CHECK(edge != nullptr);
  return edge;
}

TDB_NODE* TDB_NETLIST::create_node(uint32_t flags, const std::string& name, uint32_t atom_id, CELL_ROLE role) {
  TDB_CHECK(atom_id != TDB_NODE::FREED);
  // Read before add, the table size is the id the new record gets.
  const uint32_t id = m_nodes.size();
  TDB_NODE* n = m_nodes.add();
  n->m_flags = flags;
  n->m_atom_id = atom_id;
  m_names.set(id, name);
  ++m_live_nodes;
  note_edit();
  // A node may carry an atom id with CELL_NONE and then joins no cell; remove_from_cell accepts
  // that when the node is deleted.
  if (atom_id != TDB_INVALID_ID && role != CELL_NONE) {
    TDB_NETLIST_CELL* cell = cell_slot(atom_id, true);
    cell->m_atom_id = atom_id;
    add_to_cell(cell, role, id);
  }
  fire(TDB_CB_NODE_CREATE, [n](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_node_create(n); });
  return n;
}

// Edges go first because delete_edge needs both end nodes live. The fanout loop takes the tail's
// next link, which is the oldest edge, and stops when the last removal empties the ring. Observers
// of the node event then see a node without edges that still has its name and its place in the
// cell.
void TDB_NETLIST::delete_node(uint32_t id) {
  TDB_NODE* n = live_node_or_die(id);
  while (n->m_first_fanin != TDB_INVALID_ID) delete_edge(n->m_first_fanin);
  while (n->m_last_fanout != TDB_INVALID_ID) delete_edge(m_edges.at(n->m_last_fanout)->m_next_fanout);
  fire(TDB_CB_NODE_DELETE, [n](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_node_delete(n); });
  if (n->m_atom_id != TDB_INVALID_ID) {
    if (TDB_NETLIST_CELL* cell = get_cell_from_atom_id(n->m_atom_id)) remove_from_cell(cell, id);
  }
  *n = TDB_NODE();
  m_names.clear(id);
  --m_live_nodes;
  note_edit();
}

void TDB_NETLIST::set_node_name(uint32_t id, const std::string& name) {
  live_node_or_die(id);
  m_names.set(id, name);
  note_edit();
}

void TDB_NETLIST::set_node_flag_bits(uint32_t id, uint32_t bits, bool on) {
  TDB_CHECK((bits & TDB_NODE_FLAG_KEEPER) == 0);
  TDB_NODE* n = live_node_or_die(id);
  n->m_flags = on ? (n->m_flags | bits) : (n->m_flags & ~bits);
  note_edit();
}

// Fanin lists stay grouped by kind (clock, data, async); within a kind, in creation order.
void TDB_NETLIST::link_fanin(TDB_NODE* dst, TDB_EDGE* e) {
  // link points at the field that will hold the new id, either the node's head or an edge's next
  // field, so inserting at the front needs no case of its own. Stopping at the first higher kind
  // puts the edge behind its equals: a 1 added to kinds 0, 1, 2 lands just before the 2.
  uint32_t* link = &dst->m_first_fanin;
  while (*link != TDB_INVALID_ID) {
    TDB_EDGE* cur = m_edges.at(*link);
    if (cur->m_kind > e->m_kind) break;
    link = &cur->m_next_fanin;
  }
  e->m_next_fanin = *link;
  *link = TDB_RECORD_PAGES<TDB_EDGE>::id_of(e);
}

// Fanout lists keep creation order in a ring closed at the tail the node keeps, so appending is
// constant time.
void TDB_NETLIST::link_fanout(TDB_NODE* src, TDB_EDGE* e) {
  const uint32_t id = TDB_RECORD_PAGES<TDB_EDGE>::id_of(e);
  if (src->m_last_fanout == TDB_INVALID_ID) {
    // A lone edge links to itself, which is how unlink_fanout recognises it.
    e->m_next_fanout = id;
  } else {
    // The tail's next link is the head. Appending C to a ring A, B with tail B: C takes over B's
    // link to A, B links to C, and C becomes the tail.
    TDB_EDGE* tail = m_edges.at(src->m_last_fanout);
    e->m_next_fanout = tail->m_next_fanout;
    tail->m_next_fanout = id;
  }
  src->m_last_fanout = id;
}

void TDB_NETLIST::unlink_fanin(TDB_NODE* dst, TDB_EDGE* e) {
  const uint32_t id = TDB_RECORD_PAGES<TDB_EDGE>::id_of(e);
  uint32_t* link = &dst->m_first_fanin;
  while (*link != id) {
    // Reaching the end of the list means the edge is not in this node's fanin.
    TDB_CHECK(*link != TDB_INVALID_ID);
    link = &m_edges.at(*link)->m_next_fanin;
  }
  *link = e->m_next_fanin;
  e->m_next_fanin = TDB_INVALID_ID;
}

void TDB_NETLIST::unlink_fanout(TDB_NODE* src, TDB_EDGE* e) {
  const uint32_t id = TDB_RECORD_PAGES<TDB_EDGE>::id_of(e);
  const uint32_t tail = src->m_last_fanout;
  TDB_CHECK(tail != TDB_INVALID_ID);
  // The walk starts at the tail, so it finds the edge's predecessor even for the head.
  uint32_t prev = tail;
  TDB_EDGE* p = m_edges.at(prev);
  while (p->m_next_fanout != id) {
    prev = p->m_next_fanout;
    // Back at the tail after a full lap, so the edge is not in this ring.
    TDB_CHECK(prev != tail);
    p = m_edges.at(prev);
  }
  // The predecessor is the edge itself only in a ring of one. In a ring A, B, C with tail C,
  // removing A makes C link to B, and removing C makes B link to A and become the tail.
  if (prev == id) {
    src->m_last_fanout = TDB_INVALID_ID;  // it was the only edge
  } else {
    p->m_next_fanout = e->m_next_fanout;
    if (tail == id) src->m_last_fanout = prev;
  }
  e->m_next_fanout = TDB_INVALID_ID;
}

// The edge is in both lists before observers hear of it. The older events come first, in the order
// creation, source, destination, and the combined event last. Nothing merges edges, so two calls
// with the same nodes give two edges.
TDB_EDGE* TDB_NETLIST::create_edge(uint32_t src, uint32_t dst, uint32_t kind, int input_type) {
  TDB_NODE* s = live_node_or_die(src);
  TDB_NODE* d = live_node_or_die(dst);
  TDB_CHECK(kind < TDB_EDGE_FANIN_TYPE_ANY);
  TDB_CHECK(input_type >= INT16_MIN && input_type <= INT16_MAX);
  const uint32_t code = input_code(input_type);
  TDB_EDGE* e = m_edges.add();
  e->m_src = src;
  e->m_dst = dst;
  e->m_kind = static_cast<uint16_t>(kind) & 3u;
  // input_code keeps codes below 1 << INPUT_CODE_BITS, so the mask drops nothing.
  e->m_input_code = static_cast<uint16_t>(code) & ((1u << TDB_EDGE::INPUT_CODE_BITS) - 1);
  link_fanin(d, e);
  link_fanout(s, e);
  ++m_live_edges;
  note_edit();
  fire(TDB_CB_DEPRECATED_EDGE_CREATE, [e](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_create(e); });
  fire(TDB_CB_DEPRECATED_EDGE_CONNECT_SRC, [e, s](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_connect_src_node(e, s); });
  fire(TDB_CB_DEPRECATED_EDGE_CONNECT_DST, [e, d](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_connect_dst_node(e, d); });
  fire(TDB_CB_EDGE_CREATE, [e, this](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_create(e, this); });
  return e;
}

// Turns a port type into a small number that fits in the edge record. The first real type gets
// code 1, the next new one 2. A type must stay at its index, since edges keep only the code.
uint32_t TDB_NETLIST::input_code(int input_type) {
  if (input_type == TDB_NO_INPUT_PORT) return 0;
  // A design has a few dozen distinct port types: a scan from the last one found is short.
  if (m_input_types.empty()) m_input_types.push_back(TDB_NO_INPUT_PORT);
  if (m_last_input_code < m_input_types.size() && m_input_types[m_last_input_code] == input_type) return m_last_input_code;
  auto it = std::find(m_input_types.begin() + 1, m_input_types.end(), input_type);
  if (it == m_input_types.end()) {
    TDB_CHECK(m_input_types.size() < (1u << TDB_EDGE::INPUT_CODE_BITS));
    // insert returns a fresh iterator; the old one may be invalid once the vector grows.
    it = m_input_types.insert(it, input_type);
  }
  m_last_input_code = static_cast<uint32_t>(it - m_input_types.begin());
  return m_last_input_code;
}

int TDB_EDGE::deprecated_get_input_type() const {
  // Code 0 is answered without the table, which may still be empty. Other codes are looked up in
  // the netlist that owns the edge's page.
  return m_input_code == 0 ? TDB_NO_INPUT_PORT : TDB_RECORD_PAGES<TDB_EDGE>::owner_of(this)->m_input_types[m_input_code];
}

// The order matters: observers are told while both ends can still be read, the edge then leaves
// both lists, which needs its next links, and a delay row is released while m_delay still holds
// its index. The record is reset last.
void TDB_NETLIST::delete_edge(uint32_t id) {
  TDB_EDGE* e = live_edge_or_die(id);
  TDB_NODE* s = live_node_or_die(e->m_src);
  TDB_NODE* d = live_node_or_die(e->m_dst);
  fire(TDB_CB_DEPRECATED_EDGE_DISCONNECT_SRC, [e, s](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_disconnect_src_node(e, s); });
  fire(TDB_CB_DEPRECATED_EDGE_DISCONNECT_DST, [e, d](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_disconnect_dst_node(e, d); });
  fire(TDB_CB_DEPRECATED_EDGE_DELETE, [e](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_delete(e); });
  fire(TDB_CB_EDGE_DELETE, [e, this](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_delete(e, this); });
  unlink_fanin(d, e);
  unlink_fanout(s, e);
  if (e->m_delay_form == TDB_EDGE::DELAYS_TABLE) m_delay_free_rows.push_back(static_cast<uint32_t>(e->m_delay));
  *e = TDB_EDGE();
  --m_live_edges;
  note_edit();
}

// The edge keeps its id and delays. The combined and disconnect events run while it still names
// the old source, the connect event after the move. It goes to the end of the new node's fanout
// order. Swapping to the same source gives no event and no edit.
void TDB_NETLIST::swap_src_node(uint32_t edge, uint32_t new_src) {
  TDB_EDGE* e = live_edge_or_die(edge);
  TDB_NODE* old_node = live_node_or_die(e->m_src);
  TDB_NODE* new_node = live_node_or_die(new_src);
  if (old_node == new_node) return;
  note_edit();
  fire(TDB_CB_EDGE_SWAP_SRC_NODE, [e, new_node, this](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_swap_src_node(e, new_node, this); });
  fire(TDB_CB_DEPRECATED_EDGE_DISCONNECT_SRC, [e, old_node](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_disconnect_src_node(e, old_node); });
  unlink_fanout(old_node, e);
  e->m_src = new_src;
  link_fanout(new_node, e);
  fire(TDB_CB_DEPRECATED_EDGE_CONNECT_SRC, [e, new_node](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_connect_src_node(e, new_node); });
}

// Follows the order of swap_src_node on the fanin side; link_fanin puts the edge last within its
// kind at the new node.
void TDB_NETLIST::swap_dst_node(uint32_t edge, uint32_t new_dst) {
  TDB_EDGE* e = live_edge_or_die(edge);
  TDB_NODE* old_node = live_node_or_die(e->m_dst);
  TDB_NODE* new_node = live_node_or_die(new_dst);
  if (old_node == new_node) return;
  note_edit();
  fire(TDB_CB_EDGE_SWAP_DST_NODE, [e, new_node, this](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_swap_dst_node(e, new_node, this); });
  fire(TDB_CB_DEPRECATED_EDGE_DISCONNECT_DST, [e, old_node](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_disconnect_dst_node(e, old_node); });
  unlink_fanin(old_node, e);
  e->m_dst = new_dst;
  link_fanin(new_node, e);
  fire(TDB_CB_DEPRECATED_EDGE_CONNECT_DST, [e, new_node](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_deprecated_edge_connect_dst_node(e, new_node); });
}

void TDB_NETLIST::set_4_delays(uint32_t edge, const int delays[4]) {
  TDB_EDGE* e = live_edge_or_die(edge);
  int now[4];
  e->get_4_delays(now);
  // Unchanged delays cause no store, no edit and no event.
  if (std::equal(delays, delays + 4, now)) return;
  store_delays(e, delays);
  if (!e->is_interconnect()) note_edit();
  fire(TDB_CB_EDGE_DELAY_CHANGE, [e](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_delay_change(e); });
}

// What m_delay means depends on the form: 0 for unset, the max rise value for DELAYS_SAME and
// DELAYS_QUAD, a row index for DELAYS_TABLE. So {100, 100, 100, 100} is kept as 100 without a row,
// while four values that fit no pattern take one.
void TDB_NETLIST::store_delays(TDB_EDGE* e, const int d[4]) {
  uint8_t form = TDB_EDGE::DELAYS_TABLE;
  int quad[4];
  // These are the four values tdb_delay_quad derives from max rise alone; if they equal d, storing
  // max rise is enough.
  tdb_delay_quad(d[TDB_MAX_RISE], quad);
  if (d[0] == TDB_UNSET_MAX_DELAY && d[1] == TDB_UNSET_MIN_DELAY && d[2] == TDB_UNSET_MAX_DELAY && d[3] == TDB_UNSET_MIN_DELAY)
    form = TDB_EDGE::DELAYS_UNSET;
  else if (d[1] == d[0] && d[2] == d[0] && d[3] == d[0])
    form = TDB_EDGE::DELAYS_SAME;
  else if (std::equal(d, d + 4, quad))
    form = TDB_EDGE::DELAYS_QUAD;
  // Taken before the form and m_delay are overwritten, because the old m_delay is then the row to
  // give back or reuse.
  const bool had_row = e->m_delay_form == TDB_EDGE::DELAYS_TABLE;
  if (form != TDB_EDGE::DELAYS_TABLE) {
    if (had_row) m_delay_free_rows.push_back(static_cast<uint32_t>(e->m_delay));
    e->m_delay = form == TDB_EDGE::DELAYS_UNSET ? 0 : d[TDB_MAX_RISE];
  } else {
    // An edge that already has a row keeps it and only gets new contents.
    if (!had_row) {
      if (m_delay_free_rows.empty()) {
        TDB_CHECK(m_delay_rows.size() < 0x7fffffffu);
        m_delay_rows.emplace_back();
        e->m_delay = static_cast<int32_t>(m_delay_rows.size() - 1);
      } else {
        e->m_delay = static_cast<int32_t>(m_delay_free_rows.back());
        m_delay_free_rows.pop_back();
      }
    }
    std::copy(d, d + 4, m_delay_rows[static_cast<size_t>(e->m_delay)].begin());
  }
  e->m_delay_form = form;
}

void TDB_EDGE::table_delays(int out[4]) const {
  const std::array<int, 4>& row = get_netlist()->m_delay_rows[static_cast<size_t>(m_delay)];
  std::copy(row.begin(), row.end(), out);
}

void TDB_NETLIST::set_delay(uint32_t edge, TDB_DELAY_EDGE transition, TDB_MAXMIN maxmin, int value) {
  // Reads all four values, replaces one and stores them together, so the form, the edit count and
  // the event are handled in set_4_delays. A max value for a fall transition, for example,
  // replaces only d[TDB_MAX_FALL].
  TDB_EDGE* e = live_edge_or_die(edge);
  int d[4];
  e->get_4_delays(d);
  // Transitions 3 and 5 are rise, 4 and 6 are fall.
  bool rise = transition == TDB_DELAY_EDGE_RISE || transition == TDB_DELAY_EDGE_RISE_ALT;
  d[rise ? (maxmin == TDB_MAX ? TDB_MAX_RISE : TDB_MIN_RISE) : (maxmin == TDB_MAX ? TDB_MAX_FALL : TDB_MIN_FALL)] = value;
  set_4_delays(edge, d);
}

// The netlist itself changes nothing here; it checks that both nodes are live and passes the pair
// on.
void TDB_NETLIST::mark_node_as_duplicate(uint32_t original, uint32_t copy) {
  const TDB_NODE* a = live_node_or_die(original);
  TDB_NODE* b = live_node_or_die(copy);
  fire(TDB_CB_NODE_MARKED_AS_DUPLICATE, [a, b](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_node_was_marked_as_duplicate(a, b); });
}

void TDB_NETLIST::mark_edge_as_duplicate(uint32_t original, uint32_t copy) {
  const TDB_EDGE* a = live_edge_or_die(original);
  TDB_EDGE* b = live_edge_or_die(copy);
  // Delivered on both event numbers of the edge-duplicate mark, once per observer.
  std::vector<KTL::OBSERVER_BASE*> seen = snapshot(TDB_CB_EDGE_MARKED_AS_DUPLICATE);
  fire(TDB_CB_EDGE_MARKED_AS_DUPLICATE, [a, b](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_edge_was_marked_as_duplicate(a, b); });
  // seen was taken before the first round, so an observer that detaches during that round is still
  // recognised here.
  fire(TDB_CB_EDGE_MARKED_AS_DUPLICATE_ALT, [a, b, &seen](TDB_CALLBACK_INTERFACE* o) {
    if (std::find(seen.begin(), seen.end(), static_cast<KTL::OBSERVER_BASE*>(o)) == seen.end())
      o->tdb_callback_edge_was_marked_as_duplicate(a, b);
  });
}

TDB_NETLIST_CELL* TDB_NETLIST::cell_slot(uint32_t atom_id, bool make) const {
  return tdb_paged_slot(m_cell_pages, CELL_PAGE_BITS, atom_id, make);
}

TDB_NETLIST_CELL* TDB_NETLIST::get_cell_from_atom_id(uint32_t atom_id) const {
  // A slot can exist without holding a cell, for instance after remove_cell emptied it, so being
  // live is tested separately.
  TDB_NETLIST_CELL* cell = cell_slot(atom_id, false);
  return cell && cell->is_live() ? cell : nullptr;
}

void TDB_NETLIST::remove_cell(uint32_t atom_id) {
  TDB_NETLIST_CELL* cell = get_cell_from_atom_id(atom_id);
  if (!cell) return;
  fire(TDB_CB_REMOVE_CELL_FROM_NETLIST, [cell](TDB_CALLBACK_INTERFACE* o) { o->tdb_callback_remove_cell_from_netlist(cell); });
  // Each delete_node also takes its id out of this cell, which can move consecutive ids into a
  // run, so whether there is a run to give back is known only after the loop.
  for (uint32_t id : cell->get_nodes()) delete_node(id);
  // The slot is emptied, its run given back.
  if (cell->m_ids) m_cell_ids.give_back(cell->m_ids, cell->m_size_class);
  *cell = TDB_NETLIST_CELL();
}

// Ids are ordered internal, output, input, and the three counts mark the borders. While they are
// consecutive in that order, m_first and the counts describe them and m_ids is null; otherwise
// m_ids points at a run. With m_first 10 and three internal nodes, an output 13 keeps the short
// form, while an output 15 needs a run.
void TDB_NETLIST::add_to_cell(TDB_NETLIST_CELL* cell, CELL_ROLE role, uint32_t id) {
  const uint32_t size = cell->size();
  // Keeps each of the three counts within its 16 bits.
  TDB_CHECK(size < 0xffffu);
  uint16_t* count = role == CELL_OUTPUT ? &cell->m_outputs : role == CELL_INTERNAL ? &cell->m_internal : &cell->m_inputs;
  if (!cell->m_ids) {
    // Consecutive ids stay so while the new id is the next one and goes at the end of the order.
    const bool at_end = role == CELL_INPUT || (role == CELL_OUTPUT && cell->m_inputs == 0) ||
                        (cell->m_outputs == 0 && cell->m_inputs == 0);
    if (size == 0 || (at_end && id == cell->m_first + size)) {
      if (size == 0) cell->m_first = id;
      ++*count;
      return;
    }
    store_cell_ids(cell, size + 1);
  } else if (size == TDB_CELL_NODE_STORE::run_size(cell->m_size_class)) {
    store_cell_ids(cell, size + 1);
  }
  // The new id goes at the end of its role's part.
  uint32_t at = size;
  // With 2 internal, 1 output and 3 inputs, a new output goes to index 3 and the inputs move up
  // one; a new internal goes to index 2, and a new input to index 6.
  if (role == CELL_OUTPUT) at = cell->m_internal + cell->m_outputs;
  else if (role == CELL_INTERNAL) at = cell->m_internal;
  // The ranges overlap with the target higher up, so the copy must run from the back. When at
  // equals size nothing moves.
  std::copy_backward(cell->m_ids + at, cell->m_ids + size, cell->m_ids + size + 1);
  cell->m_ids[at] = id;
  ++*count;
}

void TDB_NETLIST::store_cell_ids(TDB_NETLIST_CELL* cell, uint32_t capacity) {
  // A first run holds at least 8 ids (a LUT's inputs and output, a register's with its keeper); a
  // full run moves to one twice its size.
  const uint8_t size_class = cell->m_ids ? static_cast<uint8_t>(cell->m_size_class + 1) : TDB_CELL_NODE_STORE::class_for(capacity);
  uint32_t* run = m_cell_ids.take(size_class);
  const uint32_t size = cell->size();
  if (cell->m_ids) {
    std::copy(cell->m_ids, cell->m_ids + size, run);
    m_cell_ids.give_back(cell->m_ids, cell->m_size_class);
  } else {
    // The cell had no list so far, so its ids are written out from the first one and the count.
    for (uint32_t i = 0; i < size; ++i) run[i] = cell->m_first + i;
  }
  cell->m_ids = run;
  cell->m_size_class = size_class;
}

void TDB_NETLIST::remove_from_cell(TDB_NETLIST_CELL* cell, uint32_t id) {
  if (!cell->m_ids) {
    // The unsigned subtraction also turns away ids below m_first: with m_first 10 and 3 ids, id 9
    // wraps to a huge value and returns, while id 11 gives 1 and goes on.
    if (id - cell->m_first >= cell->size()) return;
    // Removing an id can leave a gap that a first id and a count cannot express, so the ids are
    // written out before the search.
    store_cell_ids(cell, cell->size());
  }
  uint32_t* end = cell->m_ids + cell->size();
  uint32_t* at = std::find(cell->m_ids, end, id);
  if (at == end) return;
  const uint32_t pos = static_cast<uint32_t>(at - cell->m_ids);
  // The position tells which role loses a node: with 2 internal and 1 output, position 2 is the
  // output and position 3 an input.
  uint16_t* count = pos < cell->m_internal ? &cell->m_internal
                    : pos < uint32_t{cell->m_internal} + cell->m_outputs ? &cell->m_outputs
                                                                        : &cell->m_inputs;
  std::copy(at + 1, end, at);
  --*count;
}

void TDB_NETLIST::attach_or_detach_observer(TDB_CALLBACK_INTERFACE* observer, const std::vector<int>& types, bool attach) {
  for (int t : types) {
    TDB_CHECK(t >= 0 && t < TDB_CB_COUNT);
    if (attach) this->attach(observer, t);
    else this->detach(observer, t);
  }
}

// ---- iterator, node and edge helpers ----

uint32_t TDB_NODE::get_first_fanout_id() const {
  if (m_last_fanout == TDB_INVALID_ID) return TDB_INVALID_ID;
  // The ring's tail links to its head, so the oldest fanout edge is one step away.
  return get_netlist()->m_edges.at(m_last_fanout)->m_next_fanout;
}

uint32_t TDB_EDGE::get_next_fanout_id() const {
  if (!is_valid()) return TDB_INVALID_ID;
  return get_netlist()->next_fanout(get_id(), this);
}

// m_term holds either kind of terminal, told apart by its low bit: 0 for an input terminal, 1 for
// an output terminal. Setting one kind therefore replaces the other, and the pointers must be
// even. Only a real change on a valid node counts as an edit.
void TDB_NODE::set_iterm(CDB_ATOM_ITERM* iterm) {
  const uintptr_t term = reinterpret_cast<uintptr_t>(iterm);
  TDB_CHECK((term & 1) == 0);
  if (is_valid() && m_term != term) get_netlist()->note_edit();
  m_term = term;
}

void TDB_NODE::set_oterm(CDB_ATOM_OTERM* oterm) {
  TDB_CHECK((reinterpret_cast<uintptr_t>(oterm) & 1) == 0);
  // Null is stored as plain 0 without the tag, so both setters clear the field in the same way.
  const uintptr_t term = oterm ? (reinterpret_cast<uintptr_t>(oterm) | 1) : 0;
  if (is_valid() && m_term != term) get_netlist()->note_edit();
  m_term = term;
}

const std::string& TDB_NODE::get_string_name(int format) const {
  (void)format;
  // The function returns a reference, so the empty name for a node without a netlist must outlive
  // the call.
  static const std::string s_none;
  const TDB_NETLIST* nl = get_netlist();
  return nl ? nl->get_node_name(get_id()) : s_none;
}

TDB_NODE* TDB_EDGE::get_src_node() const { return is_valid() ? get_netlist()->get_node(m_src) : nullptr; }
TDB_NODE* TDB_EDGE::get_dst_node() const { return is_valid() ? get_netlist()->get_node(m_dst) : nullptr; }

void TDB_EDGE::set_flags(uint32_t flags) {
  TDB_CHECK(flags <= 0xffffu);
  m_flags = static_cast<uint16_t>(flags);
}

void TDB_EDGE::set_second_word(uint32_t word) {
  // Only bits 16 and 17 may be set. They are kept shifted down, so 0x20000 is stored as 2.
  TDB_CHECK((word & ~0x30000u) == 0);
  m_second_word = static_cast<uint16_t>(word >> 16) & 3u;
}

void TDB_EDGE::set_4_delays(const int delays[4]) {
  if (!is_valid()) MSG_INTERNAL_ERROR::report("edge->is_valid()", "TDB", __FILE__, __LINE__);
  get_netlist()->set_4_delays(get_id(), delays);
}

void TDB_EDGE::set_delay(TDB_DELAY_EDGE transition, TDB_MAXMIN maxmin, int value) {
  if (!is_valid()) MSG_INTERNAL_ERROR::report("edge->is_valid()", "TDB", __FILE__, __LINE__);
  get_netlist()->set_delay(get_id(), transition, maxmin, value);
}

TDB_EDGE* TDB_EDGE_ITER::operator*() const {
  if (m_current == TDB_INVALID_ID) return nullptr;
  return m_netlist->get_edge(m_current);
}

TDB_EDGE_ITER& TDB_EDGE_ITER::operator++() {
  if (m_current == TDB_INVALID_ID) return *this;
  TDB_EDGE* e = m_netlist->get_edge(m_current);
  // If the current edge was deleted in the meantime its links are gone and the walk ends, so a
  // loop that deletes edges must step on before it deletes.
  if (!e) {
    m_current = TDB_INVALID_ID;
    return *this;
  }
  uint32_t next = m_list == FANIN ? e->get_next_fanin_id() : m_netlist->next_fanout(m_current, e);
  // Fanin lists are grouped by kind, so the first edge of another kind ends a filtered walk.
  if (m_list == FANIN && next != TDB_INVALID_ID && m_kind_filter != TDB_EDGE_FANIN_TYPE_ANY) {
    TDB_EDGE* n = m_netlist->get_edge(next);
    if (!n || n->get_kind() != m_kind_filter) next = TDB_INVALID_ID;
  }
  m_current = next;
  return *this;
}

TDB_EDGE_ITER TDB_NODE::begin_fanin_edges(uint32_t kind) const {
  uint32_t id = m_first_fanin;
  if (kind != TDB_EDGE_FANIN_TYPE_ANY) {
    // The group of that kind is contiguous; start at its first edge.
    while (id != TDB_INVALID_ID) {
      TDB_EDGE* e = get_netlist()->get_edge(id);
      if (e->get_kind() == kind) break;
      // Kinds rise along the list: asked for kind 1 in a list 0, 0, 2, the search passes two edges
      // and gives up at the 2.
      if (e->get_kind() > kind) { id = TDB_INVALID_ID; break; }
      id = e->get_next_fanin_id();
    }
  }
  return TDB_EDGE_ITER(get_netlist(), id, kind, TDB_EDGE_ITER::FANIN);
}

TDB_EDGE_ITER TDB_NODE::begin_fanout_edges() const {
  return TDB_EDGE_ITER(get_netlist(), get_first_fanout_id(), TDB_EDGE_FANIN_TYPE_ANY, TDB_EDGE_ITER::FANOUT);
}

// Holds TDB_INVALID_ID, the position operator++ reaches after the last edge of either kind of
// list.
TDB_EDGE_ITER TDB_NODE::end_edges() const {
  return TDB_EDGE_ITER(get_netlist(), TDB_INVALID_ID, TDB_EDGE_FANIN_TYPE_ANY, TDB_EDGE_ITER::FANIN);
}

// ---- default bodies of the observer interface: new callbacks in terms of the deprecated ones ----

void TDB_CALLBACK_INTERFACE::tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST* netlist) {
  // Lets an observer that implements only the older callbacks attach to the new events. The
  // netlist fires the older events as well, so with these default bodies an observer attached to
  // both is told twice.
  tdb_callback_deprecated_edge_create(edge);
  tdb_callback_deprecated_edge_connect_src_node(edge, netlist->get_node(edge->get_src_id()));
  tdb_callback_deprecated_edge_connect_dst_node(edge, netlist->get_node(edge->get_dst_id()));
}

void TDB_CALLBACK_INTERFACE::tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST* netlist) {
  // delete_edge fires this before unlinking, so both end ids still lead to live nodes.
  tdb_callback_deprecated_edge_disconnect_src_node(edge, netlist->get_node(edge->get_src_id()));
  tdb_callback_deprecated_edge_disconnect_dst_node(edge, netlist->get_node(edge->get_dst_id()));
  tdb_callback_deprecated_edge_delete(edge);
}

void TDB_CALLBACK_INTERFACE::tdb_callback_edge_swap_src_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist) {
  // swap_src_node fires this before it moves the edge, so the edge still names the old source,
  // even during the connect call. The new node has to come from the argument.
  tdb_callback_deprecated_edge_disconnect_src_node(edge, netlist->get_node(edge->get_src_id()));
  tdb_callback_deprecated_edge_connect_src_node(edge, new_node);
}

void TDB_CALLBACK_INTERFACE::tdb_callback_edge_swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist) {
  // The timing is the same as for the source: the edge still names the node it is leaving.
  tdb_callback_deprecated_edge_disconnect_dst_node(edge, netlist->get_node(edge->get_dst_id()));
  tdb_callback_deprecated_edge_connect_dst_node(edge, new_node);
}
