/*
 * Edits one level of an atom hierarchy: it creates and deletes atoms, wires their terminals and
 * builds child netlists under boxes. A connection is stored twice, as the input's source and as an
 * entry in the output's fanout, so the wiring methods go through unlink_iterm to keep both sides
 * and the boundary-load counts in step. Deleting leaves a hole in the atom list, which is squeezed
 * out later. While a walk is open the list is not compacted and dead atoms wait in a shared
 * graveyard. Listeners are kept at the root netlist and hear of edits on the levels below it.
 */
#include "cdb_atom_netlist.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "cdb_atom_term_extras.h"
#include "msg_internal_error.h"

namespace {

// A macro, because the message quotes the condition's own text and the line of the check.
#define CDB_CHECK(cond)                                                                  \
  do {                                                                                   \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "CDB", "cdb_atom_netlist.cpp", __LINE__); \
  } while (0)

// Counts the open walks of the whole process, so a walk over one netlist also delays frees in the
// others.
std::atomic<long> s_open_walks{0};
// Lets walk_closed return without taking the lock when nothing has been parked.
std::atomic<bool> s_graveyard_used{false};

// Built on first use, so a netlist that is itself a static object can reach it whatever the
// initialization order.
std::mutex& graveyard_lock() {
  static std::mutex m;
  return m;
}
std::vector<CDB_ATOM_NODE*>& graveyard() {
  static std::vector<CDB_ATOM_NODE*> g;
  return g;
}

// Removes one entry from a fanout list, keeping the order of the others.
void erase_load(std::vector<CDB_ATOM_ITERM*>& fanout, CDB_ATOM_ITERM* iterm) {
  // Loads are most often removed from the end (moves, disconnect of recent connections).
  for (size_t i = fanout.size(); i-- > 0;)
    if (fanout[i] == iterm) {
      fanout.erase(fanout.begin() + static_cast<long>(i));
      return;
    }
  MSG_INTERNAL_ERROR::report("load in its source's fanout", "CDB", "cdb_atom_netlist.cpp", __LINE__);
}

}  // namespace

void CDB_ATOM_NETLIST::walk_opened() { s_open_walks.fetch_add(1, std::memory_order_relaxed); }

void CDB_ATOM_NETLIST::walk_closed() {
  // fetch_sub returns the count before the decrement, so 1 means that this was the last open walk.
  if (s_open_walks.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (!s_graveyard_used.load(std::memory_order_acquire)) return;
  std::vector<CDB_ATOM_NODE*> dead;
  {
    std::lock_guard<std::mutex> g(graveyard_lock());
    // Emptied under the lock but deleted after it is released, so a destructor that gets back to
    // free_atom cannot deadlock on the mutex.
    dead.swap(graveyard());
    s_graveyard_used.store(false, std::memory_order_release);
  }
  for (CDB_ATOM_NODE* a : dead) delete a;
}

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST(std::string name) : m_name(std::move(name)) {}

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
  for (size_t i = m_atoms.size(); i-- > 0;)
    if (m_atoms[i]) delete_atom(m_atoms[i]);
  // Listeners hear of the atoms first and of the netlist last. The list is copied because a
  // callback may unregister its listener.
  std::vector<CDB_ATOM_NETLIST_LISTENER*> ls = m_listeners;
  for (auto* l : ls) l->netlist_deleting(this);
}

CDB_ATOM_NETLIST* CDB_ATOM_NETLIST::get_parent_netlist() const {
  return m_parent_atom ? m_parent_atom->get_atom_netlist() : nullptr;
}

CDB_ATOM_NETLIST* CDB_ATOM_NETLIST::get_root() {
  CDB_ATOM_NETLIST* n = this;
  while (n->get_parent_netlist()) n = n->get_parent_netlist();
  return n;
}

// Kinds with one standard output get it here, and for the others the caller adds terminals.
// Listeners are told last, when the atom already has its place in the list.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::create_atom(CDB_ATOM_BASIC_TYPE type, const std::string& name) {
  CDB_ATOM_NODE* a = nullptr;
  switch (type) {
    case CDB_BASIC_INPUT_PIN:
      a = new CDB_ATOM_PIN(this, type, name);
      a->add_oterm(DB_DATAOUT);
      break;
    case CDB_BASIC_OUTPUT_PIN: a = new CDB_ATOM_PIN(this, type, name); break;
    case CDB_BASIC_LCELL_COMB:
      a = new CDB_ATOM_LCELL_COMB(this, type, name);
      a->add_oterm(DB_COMB_OUT);
      break;
    case CDB_BASIC_FF:
      a = new CDB_ATOM_FF(this, type, name);
      a->add_oterm(DB_REGOUT);
      break;
    case CDB_BASIC_LUTRAM:
      a = new CDB_ATOM_LUTRAM(this, type, name);
      a->add_oterm(DB_LUTRAM_OUT);
      break;
    case CDB_BASIC_RAM: a = new CDB_ATOM_RAM(this, type, name); break;
    case CDB_BASIC_MAC: a = new CDB_ATOM_MAC(this, type, name); break;
    case CDB_BASIC_BLACK_BOX:
    case CDB_BASIC_BOUNDARY: a = new CDB_ATOM_HIER(this, type, name); break;
    default: MSG_INTERNAL_ERROR::report("known basic type", "CDB", "cdb_atom_netlist.cpp", __LINE__);
  }
  a->m_list_pos = m_atoms.size();
  m_atoms.push_back(a);
  ++m_live_count;
  notify_created(a);
  return a;
}

void CDB_ATOM_NETLIST::delete_atom(CDB_ATOM_NODE* atom) {
  CDB_CHECK(atom != nullptr);
  // An atom inside a box has to be deleted through the child netlist that holds it.
  CDB_CHECK(atom->m_netlist == this);
  CDB_CHECK(atom->m_list_pos < m_atoms.size() && m_atoms[atom->m_list_pos] == atom);
  // Sent before anything is cut, so listeners can still read the atom's connections and children.
  notify_deleting(atom);
  if (CDB_ATOM_NETLIST* child = atom->get_child_netlist())
    for (size_t i = child->m_atoms.size(); i-- > 0;)
      if (child->m_atoms[i]) child->delete_atom(child->m_atoms[i]);
  for (CDB_ATOM_ITERM* t : atom->get_iterm_slots()) {
    if (!t) continue;
    // The atom's own inputs are cut without an iterm_changed notice. The loads of its outputs
    // survive the atom, so they go through disconnect, which sends one and leaves them open.
    unlink_iterm(t);
    unpair(t);
  }
  for (CDB_ATOM_OTERM* t : atom->get_oterm_slots()) {
    if (!t) continue;
    while (!t->m_fanout.empty()) disconnect(t->m_fanout.back());
    unpair(t);
  }
  // Emptying the slot instead of erasing it keeps the list positions of the other atoms valid.
  m_atoms[atom->m_list_pos] = nullptr;
  --m_live_count;
  free_atom(atom);
  compact_if_worth_it();
}

namespace {
// Flagged atoms in list order; a flagged box takes its child netlist with it, so its child is not
// searched.
void collect_flagged(const CDB_ATOM_NETLIST& n, std::vector<CDB_ATOM_NODE*>& out) {
  for (size_t i = 0; i < n.get_atom_list_size(); ++i) {
    CDB_ATOM_NODE* a = n.get_atom_list_entry(i);
    if (!a) continue;
    if (a->is_flagged_for_deletion())
      out.push_back(a);
    else if (a->get_child_netlist())
      collect_flagged(*a->get_child_netlist(), out);
  }
}
}  // namespace

// Returns the number of flagged atoms deleted directly, so a flagged box counts as one whatever it
// contains. Atoms are gathered before the first deletion because deleting may compact the list
// being searched.
size_t CDB_ATOM_NETLIST::delete_flagged_nodes() {
  std::vector<CDB_ATOM_NODE*> doomed;
  collect_flagged(*this, doomed);
  // A flagged atom may stand in a child netlist, and delete_atom accepts only atoms of its own
  // netlist.
  for (CDB_ATOM_NODE* a : doomed) a->get_atom_netlist()->delete_atom(a);
  return doomed.size();
}

void CDB_ATOM_NETLIST::free_atom(CDB_ATOM_NODE* atom) {
  if (s_open_walks.load(std::memory_order_acquire) > 0) {
    // A walk may stand on it: keep the memory until the last walk ends.
    atom->m_deleted = true;
    std::lock_guard<std::mutex> g(graveyard_lock());
    graveyard().push_back(atom);
    // Set under the lock that walk_closed holds when it clears the flag, so the flag and the list
    // agree.
    s_graveyard_used.store(true, std::memory_order_release);
    return;
  }
  delete atom;
}

void CDB_ATOM_NETLIST::compact_if_worth_it() {
  size_t holes = m_atoms.size() - m_live_count;
  // Compacts only with at least 64 holes that make up half the list or more: 64 holes in 100 slots
  // qualify, 64 in 200 do not. This spreads the cost of a full pass over many deletions.
  if (holes < 64 || holes * 2 < m_atoms.size()) return;
  // Moving entries could make an open walk skip or repeat atoms. The holes stay until a later
  // deletion tries again.
  if (s_open_walks.load(std::memory_order_acquire) > 0) return;
  // The write position never passes the read position, and the order is kept, which the binary
  // search in find_atom_by_id depends on.
  size_t w = 0;
  for (CDB_ATOM_NODE* a : m_atoms)
    if (a) {
      a->m_list_pos = w;
      m_atoms[w++] = a;
    }
  m_atoms.resize(w);
}

size_t CDB_ATOM_NETLIST::get_hier_atom_count() const {
  // A box counts as an atom of this level, and its contents are added on top.
  size_t n = m_live_count;
  for (CDB_ATOM_NODE* a : m_atoms)
    if (a && a->get_child_netlist()) n += a->get_child_netlist()->get_hier_atom_count();
  return n;
}

std::vector<CDB_ATOM_NODE*> CDB_ATOM_NETLIST::get_atoms() const {
  std::vector<CDB_ATOM_NODE*> v;
  v.reserve(m_live_count);
  for (CDB_ATOM_NODE* a : m_atoms)
    if (a) v.push_back(a);
  return v;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom_by_id(unsigned id) const {
  // Ids grow along the list; holes are stepped over.
  size_t lo = 0, hi = m_atoms.size();
  // With ids 3, hole, hole, 9 and 3 wanted, mid is 2 and the scan stops at 9, so hi becomes 2.
  // Then mid is 1, only a hole lies before hi, and hi becomes 1. Slot 0 then matches.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    size_t p = mid;
    while (p < hi && !m_atoms[p]) ++p;
    // Everything from mid up to hi is a hole, so only the left part can hold the id.
    if (p == hi) {
      hi = mid;
      continue;
    }
    unsigned pid = m_atoms[p]->get_id();
    if (pid == id) return m_atoms[p];
    if (pid < id)
      lo = p + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// A linear scan of this level only; atoms inside boxes are not found, and the first match wins.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom_by_name(const std::string& hpath) const {
  for (CDB_ATOM_NODE* a : m_atoms)
    if (a && a->get_name() == hpath) return a;
  return nullptr;
}

// Leaves the flags alone. A terminal still marked connected would now read as a constant, so
// callers that keep the terminal set its flags next.
void CDB_ATOM_NETLIST::unlink_iterm(CDB_ATOM_ITERM* iterm) {
  if (iterm->m_source) {
    erase_load(iterm->m_source->m_fanout, iterm);
    // A paired input counts as a boundary load of its source, so the count has to drop along with
    // the fanout entry.
    if (iterm->m_extras & CDB_ATOM_TERM_EXTRAS::s_paired) CDB_ATOM_TERM_EXTRAS::add_boundary_loads(iterm->m_source, -1);
  }
  iterm->m_source = nullptr;
}

void CDB_ATOM_NETLIST::pair(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
  // An input that is already connected becomes a boundary load now. One that already had a partner
  // was counted before and must not be counted twice.
  if (iterm->m_source && !iterm->get_hier_equivalent()) CDB_ATOM_TERM_EXTRAS::add_boundary_loads(iterm->m_source, 1);
  CDB_ATOM_TERM_EXTRAS::set_pair(iterm, oterm);
}

void CDB_ATOM_NETLIST::unpair(CDB_ATOM_ITERM* iterm) {
  // The partner is read first because clearing either side loses the way to the other.
  CDB_ATOM_OTERM* partner = iterm->get_hier_equivalent();
  if (!partner) return;
  if (iterm->m_source) CDB_ATOM_TERM_EXTRAS::add_boundary_loads(iterm->m_source, -1);
  CDB_ATOM_TERM_EXTRAS::clear_partner(partner);
  CDB_ATOM_TERM_EXTRAS::clear_partner(iterm);
}

// Forwards to the input side, since the boundary-load count belongs to that input's source.
void CDB_ATOM_NETLIST::unpair(CDB_ATOM_OTERM* oterm) {
  if (CDB_ATOM_ITERM* partner = oterm->get_hier_equivalent()) unpair(partner);
}

void CDB_ATOM_NETLIST::connect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
  CDB_CHECK(iterm != nullptr && oterm != nullptr);
  // A direct connection never crosses a hierarchy level; signals pass through paired boundary
  // terminals instead.
  CDB_CHECK(iterm->get_my_node()->get_atom_netlist() == oterm->get_my_node()->get_atom_netlist());
  // A constant tie's inverted bit means "zero"; it does not carry over to a real driver.
  if (iterm->is_vcc_or_gnd()) iterm->set_inverted(false);
  // Kept for the listeners, because unlinking clears it. Reconnecting to the same driver is
  // allowed and moves the load to the end of the fanout.
  CDB_ATOM_OTERM* old = iterm->m_source;
  unlink_iterm(iterm);
  iterm->m_source = oterm;
  iterm->m_flags |= CDB_ITERM_FLAG_CONNECTED;
  oterm->m_fanout.push_back(iterm);
  if (iterm->m_extras & CDB_ATOM_TERM_EXTRAS::s_paired) CDB_ATOM_TERM_EXTRAS::add_boundary_loads(oterm, 1);
  notify_iterm_changed(iterm, old);
}

void CDB_ATOM_NETLIST::tie(CDB_ATOM_ITERM* iterm, bool value) {
  CDB_CHECK(iterm != nullptr);
  CDB_ATOM_OTERM* old = iterm->m_source;
  unlink_iterm(iterm);
  iterm->m_flags |= CDB_ITERM_FLAG_CONNECTED;
  // Tying to false sets the inverted bit, which on a connected terminal without a source reads as
  // logic 0.
  iterm->set_inverted(!value);
  notify_iterm_changed(iterm, old);
}

void CDB_ATOM_NETLIST::disconnect(CDB_ATOM_ITERM* iterm) {
  CDB_CHECK(iterm != nullptr);
  // A terminal that was already open sends no notice.
  bool was = iterm->is_connected();
  CDB_ATOM_OTERM* old = iterm->m_source;
  unlink_iterm(iterm);
  // The inverted bit goes too, so a later connection starts uninverted.
  iterm->m_flags &= static_cast<unsigned char>(~(CDB_ITERM_FLAG_CONNECTED | CDB_ITERM_FLAG_INVERTED));
  if (was) notify_iterm_changed(iterm, old);
}

void CDB_ATOM_NETLIST::move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  CDB_CHECK(from != nullptr && to != nullptr);
  if (from == to) return;
  // A copy, because each connect erases an entry from the list being moved. The loads keep their
  // order and their inverted bits.
  std::vector<CDB_ATOM_ITERM*> loads = from->m_fanout;
  for (CDB_ATOM_ITERM* t : loads) connect(t, to);
}

size_t CDB_ATOM_NETLIST::get_load_position(const CDB_ATOM_ITERM* iterm) {
  CDB_CHECK(iterm != nullptr && iterm->m_source != nullptr);
  const auto& fanout = iterm->m_source->m_fanout;
  // Searched from the end: a load just reconnected by undo stands last.
  for (size_t i = fanout.size(); i-- > 0;)
    if (fanout[i] == iterm) return i;
  MSG_INTERNAL_ERROR::report("load in its source's fanout", "CDB", "cdb_atom_netlist.cpp", __LINE__);
}

void CDB_ATOM_NETLIST::set_load_position(CDB_ATOM_ITERM* iterm, size_t position) {
  const size_t at = get_load_position(iterm);
  auto& fanout = iterm->m_source->m_fanout;
  // A position past the end means the last place. The fanout holds at least this load, so the
  // subtraction cannot wrap.
  const size_t to = std::min(position, fanout.size() - 1);
  const auto begin = fanout.begin();
  // Rotating shifts the loads in between by one and keeps their order: with loads 1 2 3 4, moving
  // position 3 to 1 gives 1 4 2 3, and moving position 0 to 2 gives 2 3 1 4.
  if (to < at)
    std::rotate(begin + static_cast<long>(to), begin + static_cast<long>(at), begin + static_cast<long>(at) + 1);
  else if (to > at)
    std::rotate(begin + static_cast<long>(at), begin + static_cast<long>(at) + 1, begin + static_cast<long>(to) + 1);
}

CDB_ATOM_NETLIST* CDB_ATOM_NETLIST::create_child_netlist(CDB_ATOM_NODE* box) {
  CDB_CHECK(box != nullptr && box->get_basic_type() == CDB_BASIC_BLACK_BOX);
  std::unique_ptr<CDB_ATOM_NETLIST>& child = box->params().child;
  // A second call returns the existing child, so ports can be added to a box one at a time.
  if (!child) {
    child = std::make_unique<CDB_ATOM_NETLIST>(box->get_name());
    // Set before any atom is created inside, because notices climb this link to reach the root's
    // listeners.
    child->m_parent_atom = box;
  }
  return child.get();
}

namespace {
// One above the highest index in use for the port, not the number of terminals: indexes 0 and 2
// give 3, and none gives 0.
template <typename TERMS>
unsigned short next_index(const TERMS& slots, int port) {
  int next = 0;
  for (auto* t : slots)
    if (t && t->get_port_type() == port) next = std::max(next, t->get_port_index() + 1);
  return static_cast<unsigned short>(next);
}
}  // namespace

// The box's input and the output of a boundary atom inside stand for the same signal on two
// levels. Listeners hear of the boundary atom before it has its terminal and partner.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::add_box_input(CDB_ATOM_NODE* box, const std::string& name) {
  CDB_ATOM_NETLIST* child = create_child_netlist(box);
  CDB_ATOM_ITERM* outer = box->add_iterm(DB_DATAIN, next_index(box->get_iterm_slots(), DB_DATAIN));
  CDB_ATOM_NODE* b = child->create_atom(CDB_BASIC_BOUNDARY, box->get_instance_name().make_child(name).get_hpath_to_root());
  CDB_ATOM_OTERM* inner = b->add_oterm(DB_DATAOUT);
  pair(outer, inner);
  return b;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::add_box_output(CDB_ATOM_NODE* box, const std::string& name) {
  CDB_ATOM_NETLIST* child = create_child_netlist(box);
  CDB_ATOM_OTERM* outer = box->add_oterm(DB_DATAOUT, next_index(box->get_oterm_slots(), DB_DATAOUT));
  CDB_ATOM_NODE* b = child->create_atom(CDB_BASIC_BOUNDARY, box->get_instance_name().make_child(name).get_hpath_to_root());
  // Mirrored from add_box_input: the signal leaves the child, so the boundary atom has the input
  // and the box the output.
  CDB_ATOM_ITERM* inner = b->add_iterm(DB_DATAIN);
  pair(inner, outer);
  return b;
}

void CDB_ATOM_NETLIST::add_listener(CDB_ATOM_NETLIST_LISTENER* l) {
  CDB_ATOM_NETLIST* root = get_root();
  // Adding the same listener twice has no effect, so it gets each notice once.
  if (std::find(root->m_listeners.begin(), root->m_listeners.end(), l) == root->m_listeners.end())
    root->m_listeners.push_back(l);
}

void CDB_ATOM_NETLIST::remove_listener(CDB_ATOM_NETLIST_LISTENER* l) {
  CDB_ATOM_NETLIST* root = get_root();
  std::erase(root->m_listeners, l);
}

void CDB_ATOM_NETLIST::notify_created(CDB_ATOM_NODE* atom) {
  // The copy lets a callback add or remove listeners without disturbing this loop.
  std::vector<CDB_ATOM_NETLIST_LISTENER*> ls = get_root()->m_listeners;
  for (auto* l : ls) l->atom_created(atom);
}

void CDB_ATOM_NETLIST::notify_deleting(CDB_ATOM_NODE* atom) {
  std::vector<CDB_ATOM_NETLIST_LISTENER*> ls = get_root()->m_listeners;
  for (auto* l : ls) l->atom_deleting(atom);
}

void CDB_ATOM_NETLIST::notify_iterm_changed(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* old_source) {
  CDB_ATOM_NETLIST* root = get_root();
  // Wiring changes are frequent, so the copy is skipped when nobody listens.
  if (root->m_listeners.empty()) return;
  std::vector<CDB_ATOM_NETLIST_LISTENER*> ls = root->m_listeners;
  for (auto* l : ls) l->iterm_changed(iterm, old_source);
}

void CDB_ATOM_NETLIST::notify_terminal_deleting(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
  CDB_ATOM_NETLIST* root = get_root();
  if (root->m_listeners.empty()) return;
  std::vector<CDB_ATOM_NETLIST_LISTENER*> ls = root->m_listeners;
  for (auto* l : ls) {
    // Either terminal may be null, and only those given are reported.
    if (iterm) l->iterm_deleting(iterm);
    if (oterm) l->oterm_deleting(oterm);
  }
}

void CDB_ATOM_NETLIST::add_new_atom_to_created_from_map(const std::string& new_name, const std::string& old_name) {
  // A repeated new name replaces its earlier entry.
  m_created_from[new_name] = old_name;
}
