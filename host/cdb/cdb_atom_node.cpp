/*
 * Implements atoms and their input and output terminals: creating and deleting terminals,
 * following connections through the hierarchy, and storing atom parameters. An atom keeps its
 * terminals in one buffer of pointers, outputs first and inputs after them; deleting a terminal
 * leaves a null slot, so readers of the buffer must skip nulls. Edits to connections go through
 * the owning netlist, which tells listeners and keeps fanout lists and pairings in step. Rarely
 * used data sits outside the records: terminal extras in CDB_ATOM_TERM_EXTRAS, parameters in a
 * block made on first write. Atoms, terminals and short slot buffers come from block pools.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>

#include "cdb_atom_block_pool.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_oterm_sys.h"
#include "cdb_atom_term_extras.h"
#include "cfg.h"
#include "msg_format.h"
#include "msg_internal_error.h"

// ---- input terminals ----

namespace {
// Never destroyed: see cdb_atom_block_pool.h.
CDB_ATOM_BLOCK_POOL& iterm_pool() {
  static CDB_ATOM_BLOCK_POOL* s_pool = new CDB_ATOM_BLOCK_POOL(sizeof(CDB_ATOM_ITERM));
  return *s_pool;
}
CDB_ATOM_BLOCK_POOL& oterm_pool() {
  static CDB_ATOM_BLOCK_POOL* s_pool = new CDB_ATOM_BLOCK_POOL(sizeof(CDB_ATOM_OTERM));
  return *s_pool;
}
}  // namespace

// The size argument is ignored because the pool hands out blocks of exactly
// sizeof(CDB_ATOM_ITERM). A larger derived class would not fit in them.
void* CDB_ATOM_ITERM::operator new(size_t) { return iterm_pool().allocate(); }
void CDB_ATOM_ITERM::operator delete(void* block) { iterm_pool().release(block); }
void* CDB_ATOM_OTERM::operator new(size_t) { return oterm_pool().allocate(); }
void CDB_ATOM_OTERM::operator delete(void* block) { oterm_pool().release(block); }

CDB_ATOM_ITERM::CDB_ATOM_ITERM(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned short index)
    : m_node(node), m_port_type(port), m_port_index(index) {}

// Extra usages and the hierarchy partner are held outside the terminal and looked up by its
// pointer, so they must be dropped with it. A later terminal at the same address would otherwise
// inherit them.
CDB_ATOM_ITERM::~CDB_ATOM_ITERM() { CDB_ATOM_TERM_EXTRAS::forget(this); }
CDB_ATOM_OTERM::~CDB_ATOM_OTERM() { CDB_ATOM_TERM_EXTRAS::forget(this); }

CDB_ATOM_OTERM* CDB_ATOM_ITERM::paired_oterm() const { return CDB_ATOM_TERM_EXTRAS::partner(this); }
CDB_ATOM_ITERM* CDB_ATOM_OTERM::paired_iterm() const { return CDB_ATOM_TERM_EXTRAS::partner(this); }
size_t CDB_ATOM_OTERM::counted_boundary_loads() const { return CDB_ATOM_TERM_EXTRAS::boundary_loads(this); }

void CDB_ATOM_ITERM::set_inverted(bool on) {
  if (on)
    m_flags |= CDB_ITERM_FLAG_INVERTED;
  else
    m_flags &= static_cast<unsigned char>(~CDB_ITERM_FLAG_INVERTED);
}

// Reads the masked bits as a five-bit signed number: 15 stays 15, 16 becomes -16 and 31 becomes
// -1.
int CDB_ATOM_ITERM::get_global_signal_type() const {
  int v = m_flags & CDB_ITERM_FLAG_GLOBAL_MASK;
  return v >= 16 ? v - 32 : v;
}

// Replaces only the bits under the mask, leaving flags such as inverted alone. A type too wide for
// the field is cut to the mask, not rejected. A negative type keeps its low bits, which the getter
// turns back into a sign.
void CDB_ATOM_ITERM::set_global_signal_type(int type) {
  m_flags = static_cast<unsigned char>((m_flags & ~CDB_ITERM_FLAG_GLOBAL_MASK) |
                                       (static_cast<unsigned>(type) & CDB_ITERM_FLAG_GLOBAL_MASK));
}

// LOCAL gives the direct driver. Otherwise, a driver paired with an input terminal on the other
// side of a boundary is only a pass-through, and the search goes on from that input's own driver.
// For example, a load inside a box driven by a boundary atom's output leads to the box's input
// terminal, then to whatever drives that in the parent netlist. The result is null when the chain
// reaches an unconnected or tied input.
CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(CDB_TRAVERSE mode) const {
  CDB_ATOM_OTERM* src = m_source;
  if (mode == CDB_TRAVERSE::LOCAL) return src;
  // Cross boundaries until a leaf driver; the depth bound guards against a cyclic pairing.
  for (int depth = 0; src && depth < 4096; ++depth) {
    CDB_ATOM_ITERM* across = src->get_hier_equivalent();
    if (!across) return src;
    // Pairing must hold in both directions; a one-sided link would lead the search into an
    // unrelated net.
    if (across->get_hier_equivalent() != src)
      MSG_INTERNAL_ERROR::report("cdb_hier_get_equivalent_oterm(iterm) == oterm", "CDB", "cdb_atom_node.cpp", __LINE__);
    src = across->m_source;
  }
  // A driver still in hand here means 4096 crossings found no leaf. A chain that merely ran out of
  // drivers leaves src null and is a normal result.
  if (src) MSG_INTERNAL_ERROR::report("hierarchy depth", "CDB", "cdb_atom_node.cpp", __LINE__);
  return nullptr;
}

// A terminal can serve as several ports at once: its own port type plus extra usages. The flag bit
// in m_extras spares the lookup, and the vector it returns, for terminals without extras.
bool CDB_ATOM_ITERM::is_used_as(int port) const {
  if (port == m_port_type) return true;
  if (!(m_extras & CDB_ATOM_TERM_EXTRAS::s_usages)) return false;
  const std::vector<DB_INPUT_PORT_TYPE> extra = CDB_ATOM_TERM_EXTRAS::usages(this);
  return std::find(extra.begin(), extra.end(), port) != extra.end();
}

DB_INPUT_PORT_TYPE CDB_ATOM_ITERM::get_any_usage_as() const { return m_port_type; }

// The terminal's own port type comes first, then the extra usages.
std::vector<DB_INPUT_PORT_TYPE> CDB_ATOM_ITERM::get_usages() const {
  std::vector<DB_INPUT_PORT_TYPE> v{m_port_type};
  const std::vector<DB_INPUT_PORT_TYPE> extra = CDB_ATOM_TERM_EXTRAS::usages(this);
  v.insert(v.end(), extra.begin(), extra.end());
  return v;
}

// The check also covers the terminal's own port type, so neither that nor a repeated usage is
// stored.
void CDB_ATOM_ITERM::add_usage(DB_INPUT_PORT_TYPE port) {
  if (is_used_as(port)) return;
  CDB_ATOM_TERM_EXTRAS::add_usage(this, port);
}

// Index 0 gets no suffix, so a port's first terminal has the bare port name, while index 3 appends
// [3].
std::string CDB_ATOM_ITERM::get_wysiwyg_port_name() const {
  std::string s = cdb_input_port_name(m_port_type);
  if (m_port_index) s += msg_format("[%u]", static_cast<unsigned>(m_port_index));
  return s;
}

// Both the atom and its netlist must allow changes; either one alone can lock the terminal.
void CDB_ATOM_ITERM::check_is_modifiable_or_die() const {
  if (!m_node->is_modifiable() || !m_node->get_atom_netlist()->is_modifiable())
    MSG_INTERNAL_ERROR::report("is_modifiable()", "CDB", "cdb_atom_node.cpp", __LINE__);
}

// The setting is read once, on the first call, so changing it later in the process has no effect.
void CDB_ATOM_ITERM::check_is_modifiable_or_die_header() const {
  static const bool s_skip = cfg_is_on("cdb_skip_atom_is_modifiable_check_in_header", false);
  if (!s_skip) check_is_modifiable_or_die();
}

bool cdb_is_connected(const CDB_ATOM_ITERM* iterm) { return iterm && iterm->is_connected(); }

CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm) {
  return iterm ? iterm->get_hier_equivalent() : nullptr;
}

// ---- output terminals ----

std::string CDB_ATOM_OTERM::get_wysiwyg_port_name() const {
  std::string s = cdb_output_port_name(m_port_type);
  if (m_port_index) s += msg_format("[%u]", static_cast<unsigned>(m_port_index));
  return s;
}

bool CDB_ATOM_OTERM::has_fanout(CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return !m_fanout.empty();
  return get_first_fanout(mode) != nullptr;
}

// The hierarchical walk stops at load n+1, so asking about a small n stays cheap on a large net.
// With n = 2 it returns true at the third load.
bool CDB_ATOM_OTERM::has_fanout_greater_than(size_t n, CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return m_fanout.size() > n;
  size_t count = 0;
  for (CDB_ATOM_ITERM* it : fanout(mode)) {
    (void)it;
    if (++count > n) return true;
  }
  return false;
}

// Nothing moves for a null or identical driver. The move runs through this output's netlist, so
// both outputs must be on the same level.
void CDB_ATOM_OTERM::adopt_fanouts(CDB_ATOM_OTERM* old) {
  if (old == nullptr || old == this) return;
  m_node->get_atom_netlist()->move_all_loads(old, this);
}

// LOCAL is the size of this output's own list, in which a box input or boundary input counts as
// one load. Other modes count what the fanout walk yields, at a cost that grows with the net.
size_t CDB_ATOM_OTERM::get_fanout_count(CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return m_fanout.size();
  size_t count = 0;
  for (CDB_ATOM_ITERM* it : fanout(mode)) {
    (void)it;
    ++count;
  }
  return count;
}

// The temporary iterator counts as an open walk until it is destroyed on return. It yields null
// when the walk finds no load, which has_fanout relies on.
CDB_ATOM_ITERM* CDB_ATOM_OTERM::get_first_fanout(CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return m_fanout.empty() ? nullptr : m_fanout.front();
  CDB_ATOM_FANOUT_ITERATOR<false> it(this, mode);
  return *it;
}

CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm) {
  return oterm ? oterm->get_hier_equivalent() : nullptr;
}

// ---- terminal slot iterators ----

CDB_ATOM_VALID_ITERM_ITER::CDB_ATOM_VALID_ITERM_ITER(const CDB_ATOM_NODE* node, size_t index)
    : m_node(node), m_index(index) {
  settle();
}
// The slot is read afresh through the node on each access. Since only an index is held, the
// iterator survives the slot buffer being moved, and it reads null if its terminal has since been
// deleted.
CDB_ATOM_ITERM* CDB_ATOM_VALID_ITERM_ITER::operator*() const {
  return m_index < m_node->m_num_iterms ? m_node->iterm_slots()[m_index] : nullptr;
}
CDB_ATOM_VALID_ITERM_ITER& CDB_ATOM_VALID_ITERM_ITER::operator++() {
  if (m_index < m_node->m_num_iterms) ++m_index;
  settle();
  return *this;
}
// Moves forward to the next non-null slot, or to the slot count when none is left. The clamp keeps
// an index beyond the list from passing the end.
void CDB_ATOM_VALID_ITERM_ITER::settle() {
  const auto slots = m_node->get_iterm_slots();
  if (m_index > slots.size()) m_index = slots.size();
  while (m_index < slots.size() && !slots[m_index]) ++m_index;
}

CDB_ATOM_VALID_OTERM_ITER::CDB_ATOM_VALID_OTERM_ITER(const CDB_ATOM_NODE* node, size_t index)
    : m_node(node), m_index(index) {
  settle();
}
CDB_ATOM_OTERM* CDB_ATOM_VALID_OTERM_ITER::operator*() const {
  return m_index < m_node->m_num_oterms ? m_node->oterm_slots()[m_index] : nullptr;
}
CDB_ATOM_VALID_OTERM_ITER& CDB_ATOM_VALID_OTERM_ITER::operator++() {
  if (m_index < m_node->m_num_oterms) ++m_index;
  settle();
  return *this;
}
void CDB_ATOM_VALID_OTERM_ITER::settle() {
  const auto slots = m_node->get_oterm_slots();
  if (m_index > slots.size()) m_index = slots.size();
  while (m_index < slots.size() && !slots[m_index]) ++m_index;
}

// ---- atoms ----

namespace {
// Ids start at 1 and are shared by all netlists of the process. Relaxed ordering is enough because
// only the uniqueness of the number matters, not its order against other memory operations.
unsigned next_atom_id() {
  static std::atomic<unsigned> s_next{1};
  return s_next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, CDB_ATOM_BASIC_TYPE type, std::string name)
    : m_netlist(netlist), m_name(std::move(name)), m_basic_type(static_cast<unsigned short>(type)), m_id(next_atom_id()) {}

// Breaks the build when a new field pushes the atom record over 112 bytes. Data that few atoms
// need can go in PARAMS, which costs an atom only a pointer until used.
static_assert(sizeof(CDB_ATOM_NODE) <= 112, "atom record grew");

namespace {
// Never destroyed: see cdb_atom_block_pool.h.
CDB_ATOM_BLOCK_POOL& node_pool() {
  static CDB_ATOM_BLOCK_POOL* s_pool = new CDB_ATOM_BLOCK_POOL(sizeof(CDB_ATOM_NODE));
  return *s_pool;
}
}  // namespace

// Pool blocks fit exactly one CDB_ATOM_NODE, so any other size, such as a derived class, goes to
// the global heap. Operator delete must make the same test on the size, or a block would return to
// the wrong allocator.
void* CDB_ATOM_NODE::operator new(size_t size) {
  return size == sizeof(CDB_ATOM_NODE) ? node_pool().allocate() : ::operator new(size);
}

void CDB_ATOM_NODE::operator delete(void* block, size_t size) {
  if (size == sizeof(CDB_ATOM_NODE))
    node_pool().release(block);
  else
    ::operator delete(block);
}

// The capacity of a slot buffer is not stored but derived from the number of slots, so allocation,
// growth and release must all use this function. Up to s_pooled_slots the buffer fits exactly;
// above that it is rounded up to a power of two, so 20 slots, if over the limit, get room for 32.
size_t CDB_ATOM_NODE::slot_capacity(size_t n) { return n <= s_pooled_slots ? n : std::bit_ceil(n); }

namespace {
// One pool per buffer length up to that many slots, never destroyed (see cdb_atom_block_pool.h).
CDB_ATOM_BLOCK_POOL& slot_pool(size_t capacity, size_t pools) {
  // The array of pools is built on the first call and keeps the size passed then, so every caller
  // has to pass the same pools value. Entry i serves buffers of i + 1 pointers: capacity 3 uses
  // entry 2. Capacity 0 has no pool.
  static CDB_ATOM_BLOCK_POOL* const* s_pools = [pools] {
    auto** made = new CDB_ATOM_BLOCK_POOL*[pools];
    for (size_t i = 0; i < pools; ++i) made[i] = new CDB_ATOM_BLOCK_POOL((i + 1) * sizeof(void*));
    return made;
  }();
  return *s_pools[capacity - 1];
}
}  // namespace

// The capacity must be at least 1. make_slot_room ensures this by asking for the capacity of n + 1
// slots.
std::byte* CDB_ATOM_NODE::allocate_slots(size_t capacity) {
  if (capacity > s_pooled_slots) return static_cast<std::byte*>(::operator new(capacity * sizeof(void*)));
  return static_cast<std::byte*>(slot_pool(capacity, s_pooled_slots).allocate());
}

// The capacity must be the one the buffer was allocated with, as it selects between heap and pool.
// Capacity 0 means the atom never had a buffer.
void CDB_ATOM_NODE::release_slots(std::byte* slots, size_t capacity) {
  if (capacity > s_pooled_slots)
    ::operator delete(slots);
  else if (capacity > 0)
    slot_pool(capacity, s_pooled_slots).release(slots);
}

// Makes room for one more slot but leaves the counts alone; the caller fills the slot and raises
// the count at once. For an output the inputs shift up by one, leaving the gap right after the
// last output: O0 I0 I1 becomes O0 _ I0 I1. Until m_num_oterms is raised, the input slots do not
// match the layout. For an input the free slot is at the end.
void CDB_ATOM_NODE::make_slot_room(bool for_output) {
  const size_t n = size_t{m_num_oterms} + m_num_iterms;
  const size_t cap = slot_capacity(n);
  // An exact-fit buffer is always full, so each added terminal moves it to a new one; only the
  // rounded-up sizes have spare slots. Pointers into the old buffer are invalid after a move.
  std::byte* dst = n < cap ? m_slots : allocate_slots(slot_capacity(n + 1));
  CDB_ATOM_OTERM** outs = oterm_slots();
  CDB_ATOM_ITERM** ins = iterm_slots();
  const size_t shift = for_output ? 1 : 0;
  // Inputs first, from the top: in place they move up over themselves.
  if (dst != m_slots || shift)
    for (size_t i = m_num_iterms; i-- > 0;) new (dst + (m_num_oterms + shift + i) * sizeof(void*)) CDB_ATOM_ITERM*(ins[i]);
  // In place the outputs already stand where they belong, and the buffer must not be released.
  if (dst == m_slots) return;
  for (size_t i = 0; i < m_num_oterms; ++i) new (dst + i * sizeof(void*)) CDB_ATOM_OTERM*(outs[i]);
  // cap is the capacity for the old count, which is what m_slots was allocated with. For the first
  // terminal it is 0 and nothing is released.
  release_slots(m_slots, cap);
  m_slots = dst;
}

// Deletes the terminals without disconnecting them or telling listeners, so drivers, loads and
// pairings must have been unlinked by the netlist before this runs. Null slots are harmless to
// delete.
CDB_ATOM_NODE::~CDB_ATOM_NODE() {
  for (CDB_ATOM_ITERM* t : get_iterm_slots()) delete t;
  for (CDB_ATOM_OTERM* t : get_oterm_slots()) delete t;
  release_slots(m_slots, slot_capacity(size_t{m_num_oterms} + m_num_iterms));
}

// A LUT counts as arithmetic as soon as it has a carry input, sum output or carry output terminal,
// whether or not that terminal is connected.
bool CDB_ATOM_NODE::is_arithmetic() const {
  if (!is_lcell_comb()) return false;
  return get_input_term_by_type(DB_CIN) || get_output_term_by_type(DB_SUM_OUT) || get_output_term_by_type(DB_COUT);
}

CDB_TERM_RANGE<CDB_ATOM_VALID_ITERM_ITER> CDB_ATOM_NODE::iterms() const {
  return {CDB_ATOM_VALID_ITERM_ITER(this, 0), CDB_ATOM_VALID_ITERM_ITER(this, m_num_iterms)};
}
CDB_TERM_RANGE<CDB_ATOM_VALID_OTERM_ITER> CDB_ATOM_NODE::oterms() const {
  return {CDB_ATOM_VALID_OTERM_ITER(this, 0), CDB_ATOM_VALID_OTERM_ITER(this, m_num_oterms)};
}

// Counts live terminals, while m_num_iterms counts slots, including those emptied by delete_iterm.
size_t CDB_ATOM_NODE::get_input_count() const {
  const auto slots = get_iterm_slots();
  return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](auto* t) { return t != nullptr; }));
}
size_t CDB_ATOM_NODE::get_output_count() const {
  const auto slots = get_oterm_slots();
  return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](auto* t) { return t != nullptr; }));
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(int port, unsigned short index) const {
  for (CDB_ATOM_ITERM* t : get_iterm_slots())
    if (t && t->get_port_type() == port && t->get_port_index() == index) return t;
  return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(int port, unsigned short index) const {
  for (CDB_ATOM_OTERM* t : get_oterm_slots())
    if (t && t->get_port_type() == port && t->get_port_index() == index) return t;
  return nullptr;
}

// Picks the main output of the atom's kind. If the kind has none, or that terminal is missing, the
// first live output in slot order is taken; null means the atom has no outputs.
CDB_ATOM_OTERM* CDB_ATOM_NODE::get_designated_output() const {
  CDB_ATOM_OTERM* o = nullptr;
  switch (m_basic_type) {
    case CDB_BASIC_LCELL_COMB: o = get_output_term_by_type(DB_COMB_OUT); break;
    case CDB_BASIC_FF: o = get_output_term_by_type(DB_REGOUT); break;
    case CDB_BASIC_LUTRAM: o = get_output_term_by_type(DB_LUTRAM_OUT); break;
    default: break;
  }
  if (o) return o;
  for (CDB_ATOM_OTERM* t : get_oterm_slots())
    if (t) return t;
  return nullptr;
}

// Port type and index together identify an input, so a pair already present is an internal error;
// get_or_add_iterm is for callers that accept an existing one. The new terminal is always
// appended: a slot emptied earlier is not reused, which keeps the positions of the others.
CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index) {
  if (get_input_term_by_type(port, index))
    MSG_INTERNAL_ERROR::report("!get_input_term_by_type(port, index)", "CDB", "cdb_atom_node.cpp", __LINE__);
  auto* t = new CDB_ATOM_ITERM(this, port, index);
  make_slot_room(false);
  // The slot address is taken only after make_slot_room, which may have replaced the buffer.
  new (iterm_slots() + m_num_iterms) CDB_ATOM_ITERM*(t);
  ++m_num_iterms;
  return t;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(DB_OUTPUT_PORT_TYPE port, unsigned short index) {
  if (get_output_term_by_type(port, index))
    MSG_INTERNAL_ERROR::report("!get_output_term_by_type(port, index)", "CDB", "cdb_atom_node.cpp", __LINE__);
  auto* t = new CDB_ATOM_OTERM(this, port, index);
  // Adding an output shifts every input slot, so pointers to input slots taken earlier no longer
  // match. Input positions counted from the first input stay the same.
  make_slot_room(true);
  new (oterm_slots() + m_num_oterms) CDB_ATOM_OTERM*(t);
  ++m_num_oterms;
  return t;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_or_add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index) {
  CDB_ATOM_ITERM* t = get_input_term_by_type(port, index);
  return t ? t : add_iterm(port, index);
}

// Listeners are told first, while the terminal is still connected and paired. It is then unlinked
// from its driver and its partner before its memory goes, so neither keeps a pointer to it. The
// slot stays behind as null, and the other inputs keep their ordered positions.
void CDB_ATOM_NODE::delete_iterm(CDB_ATOM_ITERM* iterm) {
  CDB_ATOM_ITERM** slots = iterm_slots();
  CDB_ATOM_ITERM** it = std::find(slots, slots + m_num_iterms, iterm);
  // Null is tested separately because the search for a null pointer would match an emptied slot.
  if (!iterm || it == slots + m_num_iterms)
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  m_netlist->notify_terminal_deleting(iterm, nullptr);
  m_netlist->disconnect(iterm);
  m_netlist->unpair(iterm);
  *it = nullptr;
  delete iterm;
}

// Follows the same order as delete_iterm, with each load disconnected in turn. The loop depends on
// disconnect taking the load out of m_fanout. Going from the back means the remaining loads keep
// their places.
void CDB_ATOM_NODE::delete_oterm(CDB_ATOM_OTERM* oterm) {
  CDB_ATOM_OTERM** slots = oterm_slots();
  CDB_ATOM_OTERM** it = std::find(slots, slots + m_num_oterms, oterm);
  if (!oterm || it == slots + m_num_oterms)
    MSG_INTERNAL_ERROR::report("oterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  m_netlist->notify_terminal_deleting(nullptr, oterm);
  while (!oterm->m_fanout.empty()) m_netlist->disconnect(oterm->m_fanout.back());
  m_netlist->unpair(oterm);
  *it = nullptr;
  delete oterm;
}

int CDB_ATOM_NODE::num_connected_data_ports() const {
  int n = 0;
  for (CDB_ATOM_ITERM* t : get_iterm_slots())
    if (t && cdb_is_lut_data_port(t->get_port_type()) && t->is_connected()) ++n;
  return n;
}

// The position counts emptied slots too. A null or foreign terminal gives the slot count, which
// callers must treat as not found; without the null test, null would match an emptied slot.
size_t CDB_ATOM_NODE::get_ordered_input_index(const CDB_ATOM_ITERM* iterm) const {
  const auto slots = get_iterm_slots();
  auto it = std::find(slots.begin(), slots.end(), iterm);
  return iterm && it != slots.end() ? static_cast<size_t>(it - slots.begin()) : slots.size();
}

// Puts an input at a position by swapping, so only two slots change: placing C at 0 in A B C gives
// C B A. If the target slot is empty, the hole moves to where the terminal stood. A null terminal
// instead deletes the one at that position. Swapping leaves port types and connections as they are
// and tells no listener.
void CDB_ATOM_NODE::set_ordered_input_term(CDB_ATOM_ITERM* iterm, size_t index) {
  if (index >= m_num_iterms)
    MSG_INTERNAL_ERROR::report("index < get_ordered_input_count()", "CDB", "cdb_atom_node.cpp", __LINE__);
  CDB_ATOM_ITERM** slots = iterm_slots();
  if (!iterm) {
    if (slots[index]) delete_iterm(slots[index]);
    return;
  }
  size_t from = get_ordered_input_index(iterm);
  if (from == m_num_iterms)
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  std::swap(slots[from], slots[index]);
}

// Answers exactly only for a LUT's combinational output, where a data input matters if the mask
// changes with it. Inputs that are not data ports never affect that output. For every other output
// of this atom the answer is a cautious true; terminals of other atoms give false.
bool CDB_ATOM_NODE::oterm_depends_on_iterm(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const {
  if (!oterm || !iterm || oterm->get_my_node() != this || iterm->get_my_node() != this) return false;
  if (is_lcell_comb() && oterm->get_port_type() == DB_COMB_OUT) {
    int port = iterm->get_port_type();
    if (!cdb_is_lut_data_port(port)) return false;
    // The mask numbers its inputs from 0, so DB_DATAA is input 0 and the next port type is input
    // 1.
    return !m_lutmask.is_independent_of(port - DB_DATAA);
  }
  return true;
}

bool CDB_ATOM_NODE::is_port_invertible(int port) const {
  if (is_lcell_comb() || is_lutram()) return cdb_is_lut_data_port(port);
  if (is_ff()) return port == DB_CLOCK || port == DB_ENA || port == DB_CLR || port == DB_SCLR;
  return false;
}

bool CDB_ATOM_NODE::get_eplace_location(int* x, int* y) const {
  // NaN fails the comparisons as well.
  if (!(m_eplace_x >= 0.0f) || !(m_eplace_y >= 0.0f)) return false;
  // Rounds to the nearest grid position, halves away from zero: 12.5 becomes 13. Either pointer
  // may be null when that coordinate is not wanted, and neither is written when the location is
  // unset.
  if (x) *x = static_cast<int>(std::lround(m_eplace_x));
  if (y) *y = static_cast<int>(std::lround(m_eplace_y));
  return true;
}

// Bits outside 0 to 63 are ignored. Clearing a bit does not create the parameter block, since a
// missing block already means that no bit is set.
void CDB_ATOM_NODE::set_bit(int bit, bool on) {
  if (bit < 0 || bit >= 64) return;
  if (on)
    params().flag_bits |= 1ull << bit;
  else if (m_params)
    m_params->flag_bits &= ~(1ull << bit);
}

namespace {

// Looks up a parameter by number in a list kept sorted by number.
template <typename V>
const V* find_param(const std::vector<std::pair<int, V>>& list, int id) {
  // Binary search, valid only while the list stays sorted. The pointer returned goes into the
  // list, so it is good only until the list is next changed.
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& p, int key) { return p.first < key; });
  return it != list.end() && it->first == id ? &it->second : nullptr;
}

template <typename V>
void put_param(std::vector<std::pair<int, V>>& list, int id, V value) {
  // Overwrites the value under an existing number, or inserts at the place that keeps the order: 5
  // goes between 3 and 7. Each number therefore appears at most once per list.
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& p, int key) { return p.first < key; });
  if (it != list.end() && it->first == id)
    it->second = std::move(value);
  else
    list.insert(it, {id, std::move(value)});
}

}  // namespace

// Creates the block on first use, so this is for writers. Readers test m_params or use the list
// getters, which return a shared empty list and so never allocate.
CDB_ATOM_NODE::PARAMS& CDB_ATOM_NODE::params() {
  if (!m_params) m_params = std::make_unique<PARAMS>();
  return *m_params;
}

const std::vector<std::pair<int, long long>>& CDB_ATOM_NODE::get_int_params() const {
  static const std::vector<std::pair<int, long long>> s_none;
  return m_params ? m_params->ints : s_none;
}

const std::vector<std::pair<int, std::string>>& CDB_ATOM_NODE::get_string_params() const {
  static const std::vector<std::pair<int, std::string>> s_none;
  return m_params ? m_params->strings : s_none;
}

const std::vector<std::pair<int, std::vector<bool>>>& CDB_ATOM_NODE::get_bits_params() const {
  static const std::vector<std::pair<int, std::vector<bool>>> s_none;
  return m_params ? m_params->bits : s_none;
}

// A missing parameter leaves *out untouched, so callers can preset a default. Passing null for out
// just tests for presence.
bool CDB_ATOM_NODE::get_int_param(int id, long long* out) const {
  const long long* v = find_param(get_int_params(), id);
  if (v && out) *out = *v;
  return v != nullptr;
}

void CDB_ATOM_NODE::set_int_param(int id, long long value) { put_param(params().ints, id, value); }

bool CDB_ATOM_NODE::get_bool_param(int id, bool dflt) const {
  long long v = 0;
  return get_int_param(id, &v) ? v != 0 : dflt;
}

// Boolean data shares the integer list with plain and enum parameters, set apart by a base added
// to the id. get_bool_param adds no base, so the same id given to both functions reads different
// entries.
bool CDB_ATOM_NODE::get_bool_data(int id, bool* out) const {
  long long v = 0;
  if (!get_int_param(CDB_PARAM_BOOL_BASE + id, &v)) return false;
  if (out) *out = v != 0;
  return true;
}

bool CDB_ATOM_NODE::get_enum_data(int id, int* out) const {
  long long v = 0;
  if (!get_int_param(CDB_PARAM_ENUM_BASE + id, &v)) return false;
  if (out) *out = static_cast<int>(v);
  return true;
}

bool CDB_ATOM_NODE::get_string_param(int id, std::string* out) const {
  const std::string* v = find_param(get_string_params(), id);
  if (v && out) *out = *v;
  return v != nullptr;
}

void CDB_ATOM_NODE::set_string_param(int id, const std::string& value) { put_param(params().strings, id, value); }

bool CDB_ATOM_NODE::get_bits_param(int id, std::vector<bool>* out) const {
  const std::vector<bool>* v = find_param(get_bits_params(), id);
  if (v && out) *out = *v;
  return v != nullptr;
}

void CDB_ATOM_NODE::set_bits_param(int id, std::vector<bool> value) { put_param(params().bits, id, std::move(value)); }

// The three lists are numbered independently, so one id may be present in each of them and is
// removed from all. Boolean and enum data are reached only with their base added to the id. Flag
// bits are kept, and erasing preserves the sorted order the lookups need.
void CDB_ATOM_NODE::clear_param(int id) {
  if (!m_params) return;
  std::erase_if(m_params->ints, [id](const auto& p) { return p.first == id; });
  std::erase_if(m_params->strings, [id](const auto& p) { return p.first == id; });
  std::erase_if(m_params->bits, [id](const auto& p) { return p.first == id; });
}

// True for both sides of a hierarchy crossing: the box in the parent and the boundary atoms in its
// child. Null gives false.
bool cdb_is_hierarchical(const CDB_ATOM_NODE* node) {
  return node && (node->get_basic_type() == CDB_BASIC_BLACK_BOX || node->get_basic_type() == CDB_BASIC_BOUNDARY);
}
