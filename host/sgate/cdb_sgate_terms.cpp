/*
 * Keeps both ends of each connection in agreement: the source pointer in the input and the load
 * list in the output. Connecting from either side goes through insert_fanout. The bulk methods
 * write the inputs' fields directly, because calling disconnect would change the list being
 * walked.
 */
#include "cdb_sgate_terms.h"

#include <algorithm>
#include <iterator>

#include "cdb_sgate_node.h"

CDB_SGATE_ITERM::CDB_SGATE_ITERM(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, int index)
    : m_node(node), m_type(type), m_index(index) {
  // Type and index are already set here, as the node's index needs them for its key.
  if (node != nullptr) node->adopt_iterm(this);
}

CDB_SGATE_ITERM::~CDB_SGATE_ITERM() {
  if (m_source != nullptr) m_source->erase_fanout(this);
}

bool CDB_SGATE_ITERM::is_vcc_or_gnd() const {
  return m_source == nullptr && (m_connected || cdb_is_parent_connected(this));
}

void CDB_SGATE_ITERM::set_vcc() {
  // Has to come first, since disconnect clears the connected flag that the next line sets.
  disconnect();
  m_connected = true;
  m_inverted = false;
}

void CDB_SGATE_ITERM::set_gnd() {
  disconnect();
  m_connected = true;
  m_inverted = true;
}

void CDB_SGATE_ITERM::connect(CDB_SGATE_OTERM* source) {
  if (source == nullptr) {
    disconnect();
    return;
  }
  // An input earlier tied to 0 by set_gnd is still inverted, so it sees the complement of the new
  // source unless the flag is cleared.
  source->insert_fanout(this);
}

void CDB_SGATE_ITERM::disconnect() {
  if (m_source != nullptr) m_source->erase_fanout(this);
  m_source = nullptr;
  m_connected = false;
}

bool cdb_is_parent_connected(const CDB_SGATE_ITERM* iterm) {
  const CDB_SGATE_ITERM* p = iterm != nullptr ? iterm->get_parent_input() : nullptr;
  return p != nullptr && p->is_connected();
}

CDB_SGATE_OTERM::CDB_SGATE_OTERM(CDB_SGATE_NODE* node, DB_OUTPUT_PORT_TYPE type, int index)
    : m_node(node), m_type(type), m_index(index) {
  if (node != nullptr) node->adopt_oterm(this);
}

CDB_SGATE_OTERM::~CDB_SGATE_OTERM() { remove_all_fanouts(); }

void CDB_SGATE_OTERM::remove_all_fanouts() {
  for (CDB_SGATE_ITERM* it : m_fanouts) {
    it->m_source = nullptr;
    it->m_connected = false;
  }
  m_fanouts.clear();
}

void CDB_SGATE_OTERM::erase_fanout(CDB_SGATE_ITERM* iterm) {
  // Searched from the end: the load attached last is the one most often moved again.
  auto i = std::find(m_fanouts.rbegin(), m_fanouts.rend(), iterm);
  // The base of a reverse iterator lies one element further on, hence the step: for b in {a, b,
  // c}, i.base() is c and std::next(i).base() is b.
  if (i != m_fanouts.rend()) m_fanouts.erase(std::next(i).base());
}

void CDB_SGATE_OTERM::insert_fanout(CDB_SGATE_ITERM* iterm) {
  // Reconnecting to the same output returns early, so the load keeps its place in the order.
  if (iterm == nullptr || iterm->m_source == this) return;
  if (iterm->m_source != nullptr) iterm->m_source->erase_fanout(iterm);
  iterm->m_source = this;
  iterm->m_connected = true;
  m_fanouts.push_back(iterm);
}

void CDB_SGATE_OTERM::remove_fanouts_of_gates(const std::vector<char>& gone) {
  auto goes = [&](CDB_SGATE_ITERM* in) {
    const int id = in->m_node != nullptr ? in->m_node->get_id() : -1;
    // Loads without a node, or whose gate id is -1 or beyond the vector, are kept.
    if (id < 0 || id >= static_cast<int>(gone.size()) || !gone[id]) return false;
    in->m_source = nullptr;
    in->m_connected = false;
    return true;
  };
  m_fanouts.erase(std::remove_if(m_fanouts.begin(), m_fanouts.end(), goes), m_fanouts.end());
}

void CDB_SGATE_OTERM::remove_fanout(CDB_SGATE_ITERM* iterm) {
  if (iterm == nullptr || iterm->m_source != this) return;
  iterm->disconnect();
}

void CDB_SGATE_OTERM::adopt_fanouts(CDB_SGATE_OTERM* old, bool) {
  if (old == nullptr || old == this) return;
  std::vector<CDB_SGATE_ITERM*> loads;
  // Empties the old output, so destroying it later does not disconnect the moved loads.
  loads.swap(old->m_fanouts);
  for (CDB_SGATE_ITERM* it : loads) {
    // The connected flag needs no change, as these inputs already had a source. Loads {b, c} taken
    // over by an output with {a} give {a, b, c}.
    it->m_source = this;
    m_fanouts.push_back(it);
  }
}
