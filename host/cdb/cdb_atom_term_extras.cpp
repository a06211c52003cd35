/*
 * Stores rare terminal data in process-wide hash maps keyed by terminal address, with one bit per
 * kind of data in the terminal's m_extras byte. The functions that add or remove data change the
 * map entry and its bit together under the one lock, so the bit can be tested first and the tables
 * skipped when it is clear. Because the key is an address, a terminal must go through forget
 * before its memory is reused, or a new terminal at that address would find the old entries.
 */
#include "cdb_atom_term_extras.h"

#include <mutex>
#include <unordered_map>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"

namespace {

// Lookups only: nothing is ever listed in table order.
struct TABLES {
  std::mutex lock;
  std::unordered_map<const CDB_ATOM_ITERM*, CDB_ATOM_OTERM*> iterm_partner;
  std::unordered_map<const CDB_ATOM_OTERM*, CDB_ATOM_ITERM*> oterm_partner;
  std::unordered_map<const CDB_ATOM_OTERM*, size_t> boundary_loads;
  std::unordered_map<const CDB_ATOM_ITERM*, std::vector<DB_INPUT_PORT_TYPE>> usages;
};

// Never destroyed: terminals of static netlists may go after every other static.
TABLES& tables() {
  static TABLES* s_tables = new TABLES;
  return *s_tables;
}

// Returns a copy of the value, so nothing refers into the map once the caller's lock is released.
// Callers spell out K and V because a literal nullptr or 0 would deduce a type that conflicts with
// the map's.
template <typename K, typename V>
V find_or(const std::unordered_map<K, V>& map, K key, V none) {
  auto it = map.find(key);
  return it == map.end() ? none : it->second;
}

}  // namespace

// Clears one side only: the former partner keeps its own entry and bit until clear_partner is
// called on it too.
template <typename TERM, typename MAP>
void CDB_ATOM_TERM_EXTRAS::clear_partner_of(TERM* term, MAP& partners) {
  if (!(term->m_extras & s_paired)) return;
  std::lock_guard<std::mutex> g(tables().lock);
  partners.erase(term);
  term->m_extras &= static_cast<unsigned char>(~s_paired);
}

// Does not test s_paired, so an unpaired terminal takes the lock and gets null.
CDB_ATOM_OTERM* CDB_ATOM_TERM_EXTRAS::partner(const CDB_ATOM_ITERM* iterm) {
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  return find_or<const CDB_ATOM_ITERM*, CDB_ATOM_OTERM*>(t.iterm_partner, iterm, nullptr);
}

CDB_ATOM_ITERM* CDB_ATOM_TERM_EXTRAS::partner(const CDB_ATOM_OTERM* oterm) {
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  return find_or<const CDB_ATOM_OTERM*, CDB_ATOM_ITERM*>(t.oterm_partner, oterm, nullptr);
}

void CDB_ATOM_TERM_EXTRAS::set_pair(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  t.iterm_partner[iterm] = oterm;
  t.oterm_partner[oterm] = iterm;
  iterm->m_extras |= s_paired;
  oterm->m_extras |= s_paired;
}

void CDB_ATOM_TERM_EXTRAS::clear_partner(CDB_ATOM_ITERM* iterm) { clear_partner_of(iterm, tables().iterm_partner); }

void CDB_ATOM_TERM_EXTRAS::clear_partner(CDB_ATOM_OTERM* oterm) { clear_partner_of(oterm, tables().oterm_partner); }

size_t CDB_ATOM_TERM_EXTRAS::boundary_loads(const CDB_ATOM_OTERM* oterm) {
  if (!(oterm->m_extras & s_boundary_loads)) return 0;
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  return find_or<const CDB_ATOM_OTERM*, size_t>(t.boundary_loads, oterm, 0);
}

void CDB_ATOM_TERM_EXTRAS::add_boundary_loads(CDB_ATOM_OTERM* oterm, long delta) {
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  size_t& count = t.boundary_loads[oterm];
  // Indexing creates a zero count on first use. The sum is done in signed long so that a negative
  // delta subtracts: 3 with -1 gives 2.
  count = static_cast<size_t>(static_cast<long>(count) + delta);
  if (count == 0) {
    // count refers into this entry and must not be read after the erase.
    t.boundary_loads.erase(oterm);
    oterm->m_extras &= static_cast<unsigned char>(~s_boundary_loads);
  } else {
    oterm->m_extras |= s_boundary_loads;
  }
}

std::vector<DB_INPUT_PORT_TYPE> CDB_ATOM_TERM_EXTRAS::usages(const CDB_ATOM_ITERM* iterm) {
  if (!(iterm->m_extras & s_usages)) return {};
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.usages.find(iterm);
  // A copy, since add_usage may grow the stored vector once the lock is released.
  return it == t.usages.end() ? std::vector<DB_INPUT_PORT_TYPE>{} : it->second;
}

void CDB_ATOM_TERM_EXTRAS::add_usage(CDB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE port) {
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  t.usages[iterm].push_back(port);
  iterm->m_extras |= s_usages;
}

void CDB_ATOM_TERM_EXTRAS::forget(const CDB_ATOM_ITERM* iterm) {
  // Most terminals have no bits set and are freed without taking the lock.
  if (!iterm->m_extras) return;
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  t.iterm_partner.erase(iterm);
  t.usages.erase(iterm);
}

void CDB_ATOM_TERM_EXTRAS::forget(const CDB_ATOM_OTERM* oterm) {
  if (!oterm->m_extras) return;
  TABLES& t = tables();
  std::lock_guard<std::mutex> g(t.lock);
  t.oterm_partner.erase(oterm);
  t.boundary_loads.erase(oterm);
}

// The terminals' inline tests read these bits by value.
static_assert(CDB_ATOM_TERM_EXTRAS::s_paired == 1u && CDB_ATOM_TERM_EXTRAS::s_boundary_loads == 2u);
// Keeps a new member from silently growing every terminal; rare data belongs in the tables
// instead.
static_assert(sizeof(CDB_ATOM_ITERM) <= 24 && sizeof(CDB_ATOM_OTERM) <= 40);
