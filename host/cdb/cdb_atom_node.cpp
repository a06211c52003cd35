#include <algorithm>
#include <atomic>
#include <cmath>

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

void* CDB_ATOM_ITERM::operator new(size_t) { return iterm_pool().allocate(); }
void CDB_ATOM_ITERM::operator delete(void* block) { iterm_pool().release(block); }
void* CDB_ATOM_OTERM::operator new(size_t) { return oterm_pool().allocate(); }
void CDB_ATOM_OTERM::operator delete(void* block) { oterm_pool().release(block); }

CDB_ATOM_ITERM::CDB_ATOM_ITERM(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned short index)
    : m_node(node), m_port_type(port), m_port_index(index) {}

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

int CDB_ATOM_ITERM::get_global_signal_type() const {
  int v = m_flags & CDB_ITERM_FLAG_GLOBAL_MASK;
  return v >= 16 ? v - 32 : v;
}

void CDB_ATOM_ITERM::set_global_signal_type(int type) {
  m_flags = static_cast<unsigned char>((m_flags & ~CDB_ITERM_FLAG_GLOBAL_MASK) |
                                       (static_cast<unsigned>(type) & CDB_ITERM_FLAG_GLOBAL_MASK));
}

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(CDB_TRAVERSE mode) const {
  CDB_ATOM_OTERM* src = m_source;
  if (mode == CDB_TRAVERSE::LOCAL) return src;
  // Cross boundaries until a leaf driver; the depth bound guards against a cyclic pairing.
  for (int depth = 0; src && depth < 4096; ++depth) {
    CDB_ATOM_ITERM* across = src->get_hier_equivalent();
    if (!across) return src;
    if (across->get_hier_equivalent() != src)
      MSG_INTERNAL_ERROR::report("cdb_hier_get_equivalent_oterm(iterm) == oterm", "CDB", "cdb_atom_node.cpp", __LINE__);
    src = across->m_source;
  }
  if (src) MSG_INTERNAL_ERROR::report("hierarchy depth", "CDB", "cdb_atom_node.cpp", __LINE__);
  return nullptr;
}

bool CDB_ATOM_ITERM::is_used_as(int port) const {
  if (port == m_port_type) return true;
  if (!(m_extras & CDB_ATOM_TERM_EXTRAS::s_usages)) return false;
  const std::vector<DB_INPUT_PORT_TYPE> extra = CDB_ATOM_TERM_EXTRAS::usages(this);
  return std::find(extra.begin(), extra.end(), port) != extra.end();
}

DB_INPUT_PORT_TYPE CDB_ATOM_ITERM::get_any_usage_as() const { return m_port_type; }

std::vector<DB_INPUT_PORT_TYPE> CDB_ATOM_ITERM::get_usages() const {
  std::vector<DB_INPUT_PORT_TYPE> v{m_port_type};
  const std::vector<DB_INPUT_PORT_TYPE> extra = CDB_ATOM_TERM_EXTRAS::usages(this);
  v.insert(v.end(), extra.begin(), extra.end());
  return v;
}

void CDB_ATOM_ITERM::add_usage(DB_INPUT_PORT_TYPE port) {
  if (is_used_as(port)) return;
  CDB_ATOM_TERM_EXTRAS::add_usage(this, port);
}

std::string CDB_ATOM_ITERM::get_wysiwyg_port_name() const {
  std::string s = cdb_input_port_name(m_port_type);
  if (m_port_index) s += msg_format("[%u]", static_cast<unsigned>(m_port_index));
  return s;
}

void CDB_ATOM_ITERM::check_is_modifiable_or_die() const {
  if (!m_node->is_modifiable() || !m_node->get_atom_netlist()->is_modifiable())
    MSG_INTERNAL_ERROR::report("is_modifiable()", "CDB", "cdb_atom_node.cpp", __LINE__);
}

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

bool CDB_ATOM_OTERM::has_fanout_greater_than(size_t n, CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return m_fanout.size() > n;
  size_t count = 0;
  for (CDB_ATOM_ITERM* it : fanout(mode)) {
    (void)it;
    if (++count > n) return true;
  }
  return false;
}

void CDB_ATOM_OTERM::adopt_fanouts(CDB_ATOM_OTERM* old) {
  if (old == nullptr || old == this) return;
  m_node->get_atom_netlist()->move_all_loads(old, this);
}

size_t CDB_ATOM_OTERM::get_fanout_count(CDB_TRAVERSE mode) const {
  if (mode == CDB_TRAVERSE::LOCAL) return m_fanout.size();
  size_t count = 0;
  for (CDB_ATOM_ITERM* it : fanout(mode)) {
    (void)it;
    ++count;
  }
  return count;
}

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
CDB_ATOM_ITERM* CDB_ATOM_VALID_ITERM_ITER::operator*() const {
  return m_index < m_node->m_iterms.size() ? m_node->m_iterms[m_index] : nullptr;
}
CDB_ATOM_VALID_ITERM_ITER& CDB_ATOM_VALID_ITERM_ITER::operator++() {
  if (m_index < m_node->m_iterms.size()) ++m_index;
  settle();
  return *this;
}
void CDB_ATOM_VALID_ITERM_ITER::settle() {
  const auto& slots = m_node->m_iterms;
  if (m_index > slots.size()) m_index = slots.size();
  while (m_index < slots.size() && !slots[m_index]) ++m_index;
}

CDB_ATOM_VALID_OTERM_ITER::CDB_ATOM_VALID_OTERM_ITER(const CDB_ATOM_NODE* node, size_t index)
    : m_node(node), m_index(index) {
  settle();
}
CDB_ATOM_OTERM* CDB_ATOM_VALID_OTERM_ITER::operator*() const {
  return m_index < m_node->m_oterms.size() ? m_node->m_oterms[m_index] : nullptr;
}
CDB_ATOM_VALID_OTERM_ITER& CDB_ATOM_VALID_OTERM_ITER::operator++() {
  if (m_index < m_node->m_oterms.size()) ++m_index;
  settle();
  return *this;
}
void CDB_ATOM_VALID_OTERM_ITER::settle() {
  const auto& slots = m_node->m_oterms;
  if (m_index > slots.size()) m_index = slots.size();
  while (m_index < slots.size() && !slots[m_index]) ++m_index;
}

// ---- atoms ----

namespace {
unsigned next_atom_id() {
  static std::atomic<unsigned> s_next{1};
  return s_next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, CDB_ATOM_BASIC_TYPE type, std::string name)
    : m_netlist(netlist), m_name(std::move(name)), m_basic_type(static_cast<unsigned short>(type)), m_id(next_atom_id()) {}

static_assert(sizeof(CDB_ATOM_NODE) <= 152, "atom record grew");

namespace {
// Never destroyed: see cdb_atom_block_pool.h.
CDB_ATOM_BLOCK_POOL& node_pool() {
  static CDB_ATOM_BLOCK_POOL* s_pool = new CDB_ATOM_BLOCK_POOL(sizeof(CDB_ATOM_NODE));
  return *s_pool;
}
}  // namespace

void* CDB_ATOM_NODE::operator new(size_t size) {
  return size == sizeof(CDB_ATOM_NODE) ? node_pool().allocate() : ::operator new(size);
}

void CDB_ATOM_NODE::operator delete(void* block, size_t size) {
  if (size == sizeof(CDB_ATOM_NODE))
    node_pool().release(block);
  else
    ::operator delete(block);
}

CDB_ATOM_NODE::~CDB_ATOM_NODE() {
  for (CDB_ATOM_ITERM* t : m_iterms) delete t;
  for (CDB_ATOM_OTERM* t : m_oterms) delete t;
}

bool CDB_ATOM_NODE::is_arithmetic() const {
  if (!is_lcell_comb()) return false;
  return get_input_term_by_type(DB_CIN) || get_output_term_by_type(DB_SUM_OUT) || get_output_term_by_type(DB_COUT);
}

CDB_TERM_RANGE<CDB_ATOM_VALID_ITERM_ITER> CDB_ATOM_NODE::iterms() const {
  return {CDB_ATOM_VALID_ITERM_ITER(this, 0), CDB_ATOM_VALID_ITERM_ITER(this, m_iterms.size())};
}
CDB_TERM_RANGE<CDB_ATOM_VALID_OTERM_ITER> CDB_ATOM_NODE::oterms() const {
  return {CDB_ATOM_VALID_OTERM_ITER(this, 0), CDB_ATOM_VALID_OTERM_ITER(this, m_oterms.size())};
}

size_t CDB_ATOM_NODE::get_input_count() const {
  return static_cast<size_t>(std::count_if(m_iterms.begin(), m_iterms.end(), [](auto* t) { return t != nullptr; }));
}
size_t CDB_ATOM_NODE::get_output_count() const {
  return static_cast<size_t>(std::count_if(m_oterms.begin(), m_oterms.end(), [](auto* t) { return t != nullptr; }));
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(int port, unsigned short index) const {
  for (CDB_ATOM_ITERM* t : m_iterms)
    if (t && t->get_port_type() == port && t->get_port_index() == index) return t;
  return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(int port, unsigned short index) const {
  for (CDB_ATOM_OTERM* t : m_oterms)
    if (t && t->get_port_type() == port && t->get_port_index() == index) return t;
  return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_designated_output() const {
  CDB_ATOM_OTERM* o = nullptr;
  switch (m_basic_type) {
    case CDB_BASIC_LCELL_COMB: o = get_output_term_by_type(DB_COMB_OUT); break;
    case CDB_BASIC_FF: o = get_output_term_by_type(DB_REGOUT); break;
    case CDB_BASIC_LUTRAM: o = get_output_term_by_type(DB_LUTRAM_OUT); break;
    default: break;
  }
  if (o) return o;
  for (CDB_ATOM_OTERM* t : m_oterms)
    if (t) return t;
  return nullptr;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index) {
  if (get_input_term_by_type(port, index))
    MSG_INTERNAL_ERROR::report("!get_input_term_by_type(port, index)", "CDB", "cdb_atom_node.cpp", __LINE__);
  auto* t = new CDB_ATOM_ITERM(this, port, index);
  m_iterms.push_back(t);
  return t;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(DB_OUTPUT_PORT_TYPE port, unsigned short index) {
  if (get_output_term_by_type(port, index))
    MSG_INTERNAL_ERROR::report("!get_output_term_by_type(port, index)", "CDB", "cdb_atom_node.cpp", __LINE__);
  auto* t = new CDB_ATOM_OTERM(this, port, index);
  m_oterms.push_back(t);
  return t;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_or_add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index) {
  CDB_ATOM_ITERM* t = get_input_term_by_type(port, index);
  return t ? t : add_iterm(port, index);
}

void CDB_ATOM_NODE::delete_iterm(CDB_ATOM_ITERM* iterm) {
  auto it = std::find(m_iterms.begin(), m_iterms.end(), iterm);
  if (!iterm || it == m_iterms.end())
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  m_netlist->notify_terminal_deleting(iterm, nullptr);
  m_netlist->disconnect(iterm);
  m_netlist->unpair(iterm);
  *it = nullptr;
  delete iterm;
}

void CDB_ATOM_NODE::delete_oterm(CDB_ATOM_OTERM* oterm) {
  auto it = std::find(m_oterms.begin(), m_oterms.end(), oterm);
  if (!oterm || it == m_oterms.end())
    MSG_INTERNAL_ERROR::report("oterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  m_netlist->notify_terminal_deleting(nullptr, oterm);
  while (!oterm->m_fanout.empty()) m_netlist->disconnect(oterm->m_fanout.back());
  m_netlist->unpair(oterm);
  *it = nullptr;
  delete oterm;
}

int CDB_ATOM_NODE::num_connected_data_ports() const {
  int n = 0;
  for (CDB_ATOM_ITERM* t : m_iterms)
    if (t && cdb_is_lut_data_port(t->get_port_type()) && t->is_connected()) ++n;
  return n;
}

size_t CDB_ATOM_NODE::get_ordered_input_index(const CDB_ATOM_ITERM* iterm) const {
  auto it = std::find(m_iterms.begin(), m_iterms.end(), iterm);
  return iterm && it != m_iterms.end() ? static_cast<size_t>(it - m_iterms.begin()) : m_iterms.size();
}

void CDB_ATOM_NODE::set_ordered_input_term(CDB_ATOM_ITERM* iterm, size_t index) {
  if (index >= m_iterms.size())
    MSG_INTERNAL_ERROR::report("index < get_ordered_input_count()", "CDB", "cdb_atom_node.cpp", __LINE__);
  if (!iterm) {
    if (m_iterms[index]) delete_iterm(m_iterms[index]);
    return;
  }
  size_t from = get_ordered_input_index(iterm);
  if (from == m_iterms.size())
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", "cdb_atom_node.cpp", __LINE__);
  std::swap(m_iterms[from], m_iterms[index]);
}

bool CDB_ATOM_NODE::oterm_depends_on_iterm(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const {
  if (!oterm || !iterm || oterm->get_my_node() != this || iterm->get_my_node() != this) return false;
  if (is_lcell_comb() && oterm->get_port_type() == DB_COMB_OUT) {
    int port = iterm->get_port_type();
    if (!cdb_is_lut_data_port(port)) return false;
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
  if (x) *x = static_cast<int>(std::lround(m_eplace_x));
  if (y) *y = static_cast<int>(std::lround(m_eplace_y));
  return true;
}

void CDB_ATOM_NODE::set_bit(int bit, bool on) {
  if (bit < 0 || bit >= 64) return;
  if (on)
    m_bits |= 1ull << bit;
  else
    m_bits &= ~(1ull << bit);
}

namespace {

// Looks up a parameter by number in a list kept sorted by number.
template <typename V>
const V* find_param(const std::vector<std::pair<int, V>>& list, int id) {
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& p, int key) { return p.first < key; });
  return it != list.end() && it->first == id ? &it->second : nullptr;
}

template <typename V>
void put_param(std::vector<std::pair<int, V>>& list, int id, V value) {
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& p, int key) { return p.first < key; });
  if (it != list.end() && it->first == id)
    it->second = std::move(value);
  else
    list.insert(it, {id, std::move(value)});
}

}  // namespace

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

void CDB_ATOM_NODE::clear_param(int id) {
  if (!m_params) return;
  std::erase_if(m_params->ints, [id](const auto& p) { return p.first == id; });
  std::erase_if(m_params->strings, [id](const auto& p) { return p.first == id; });
  std::erase_if(m_params->bits, [id](const auto& p) { return p.first == id; });
}

bool cdb_is_hierarchical(const CDB_ATOM_NODE* node) {
  return node && (node->get_basic_type() == CDB_BASIC_BLACK_BOX || node->get_basic_type() == CDB_BASIC_BOUNDARY);
}
