#include "cdb_sgate_netlist.h"

#include <algorithm>
#include <functional>

#include "cdb_sgate_gates.h"
#include "host_test.h"
#include "msg_internal_error.h"

namespace {

bool s_formal_verification_on = false;
bool s_parallel_synthesis = false;

void reset_run_state() {
  s_formal_verification_on = false;
  s_parallel_synthesis = false;
}

void register_reset() {
  static const bool registered = [] {
    host_test::add_reset_hook(&reset_run_state);
    return true;
  }();
  (void)registered;
}

}  // namespace

bool cdb_sgate_sweep_may_remove(const CDB_SGATE_NODE* node, bool keep_registers) {
  switch (node->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM:
    case CDB_SGATE_COMPONENT_ENUM:
    case CDB_SGATE_WYSIWYG_ENUM:
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM:
    case CDB_SGATE_WYSIWYG_LUTRAM_ENUM:
      return false;
    case CDB_SGATE_DFF_ENUM:
      return !keep_registers && !node->is_preserved();
    default:
      return !node->is_preserved();
  }
}

CDB_SGATE_NETLIST::CDB_SGATE_NETLIST(int netlist_id, std::string name) : m_id(netlist_id), m_name(std::move(name)) {
  register_reset();
}

CDB_SGATE_NETLIST::~CDB_SGATE_NETLIST() {
  // Loads are released net by net first, so deleting the gates costs no fanout searches.
  for (CDB_SGATE_NODE_ITERATOR it(m_nodes); it; ++it)
    for (CDB_SGATE_OTERM* ot : (*it)->get_oterms()) ot->remove_all_fanouts();
  for (int slot = 0; slot < m_nodes.slot_count(); ++slot)
    if (!m_nodes.is_empty_slot(slot)) delete m_nodes.get(slot);
  m_nodes.clear();
}

int CDB_SGATE_NETLIST::add_node(CDB_SGATE_NODE* node, bool) {
  if (node == nullptr) MSG_INTERNAL_ERROR::report("node != NULL", "CDB", __FILE__, __LINE__);
  if (node->m_netlist != nullptr) MSG_INTERNAL_ERROR::report("node->get_netlist() == NULL", "CDB", __FILE__, __LINE__);
  node->m_netlist = this;
  node->m_id = static_cast<int>(m_slot_of_id.size());
  node->m_slot = m_nodes.append(node);
  m_slot_of_id.push_back(node->m_slot);
  return node->m_id;
}

void CDB_SGATE_NETLIST::delete_node(CDB_SGATE_NODE* node) {
  if (node == nullptr || node->m_netlist != this)
    MSG_INTERNAL_ERROR::report("node->get_netlist() == this", "CDB", __FILE__, __LINE__);
  m_nodes.remove(node->m_slot);
  m_slot_of_id[node->m_id] = -1;
  delete node;
}

std::vector<CDB_SGATE_NODE*> CDB_SGATE_NETLIST::get_nodes() const {
  std::vector<CDB_SGATE_NODE*> out;
  out.reserve(m_nodes.count());
  for (CDB_SGATE_NODE_ITERATOR it(m_nodes); it; ++it) out.push_back(*it);
  return out;
}

CDB_SGATE_NODE* CDB_SGATE_NETLIST::find_node(int id) const {
  if (id < 0 || id >= static_cast<int>(m_slot_of_id.size()) || m_slot_of_id[id] < 0) return nullptr;
  return m_nodes.get(m_slot_of_id[id]);
}

void CDB_SGATE_NETLIST::prepare_for_use() {
  for (CDB_SGATE_NODE_ITERATOR it(m_nodes); it; ++it) {
    if ((*it)->get_sgate_type() != CDB_SGATE_DFF_ENUM) continue;
    CDB_SGATE_DFF* dff = static_cast<CDB_SGATE_DFF*>(*it);
    for (int slot = 2; slot < dff->get_ordered_input_count() && slot < 9; ++slot) {
      CDB_SGATE_ITERM* in = dff->get_ordered_input_term(slot);
      if (in == nullptr || cdb_iterm_is_connected(in)) continue;
      if (slot == 4 || slot == 5)
        in->set_vcc();
      else
        in->set_gnd();
    }
  }
}

int CDB_SGATE_NETLIST::sweep(bool keep_registers) {
  std::vector<int> ids;
  for (CDB_SGATE_NODE_ITERATOR it(m_nodes); it; ++it) ids.push_back((*it)->get_id());
  return delete_unloaded_gates(ids, keep_registers);
}

int CDB_SGATE_NETLIST::delete_unloaded_gates(const std::vector<int>& start_ids, bool keep_registers) {
  // Which gates go, and in which order, is found first, from load counts: a work list taken
  // smallest id first (so the order, and so the result, is deterministic), a min-heap of ids each
  // at most once in it; an id that names no gate is passed over. Then every net loses the loads of
  // the gates that go in one pass (erasing them one at a time would search a wide net once per
  // load), and the gates are deleted in the order found.
  const size_t ids = m_slot_of_id.size();
  std::vector<char> queued(ids, 0), gone(ids, 0);
  std::vector<int> loads(ids, -1);  // loads left per gate, counted when first needed
  auto loads_of = [&](const CDB_SGATE_NODE* node) -> int& {
    int& n = loads[node->get_id()];
    if (n < 0) {
      n = 0;
      for (const CDB_SGATE_OTERM* ot : node->get_oterms()) n += ot->get_fanout_count();
    }
    return n;
  };
  std::vector<int> work;
  work.reserve(start_ids.size());
  auto enqueue = [&](int id) {
    if (id < 0 || id >= static_cast<int>(ids) || queued[id]) return false;
    queued[id] = 1;
    work.push_back(id);
    return true;
  };
  for (int id : start_ids) enqueue(id);
  std::make_heap(work.begin(), work.end(), std::greater<int>());
  std::vector<CDB_SGATE_NODE*> order;
  while (!work.empty()) {
    std::pop_heap(work.begin(), work.end(), std::greater<int>());
    const int id = work.back();
    work.pop_back();
    queued[id] = 0;
    CDB_SGATE_NODE* node = find_node(id);
    if (node == nullptr || gone[id] || loads_of(node) > 0 || !cdb_sgate_sweep_may_remove(node, keep_registers))
      continue;
    gone[id] = 1;
    order.push_back(node);
    for (CDB_SGATE_ITERM* in : node->get_iterms()) {
      if (in->get_source() == nullptr || in->get_source()->get_my_node() == node) continue;
      CDB_SGATE_NODE* driver = in->get_source()->get_my_node();
      --loads_of(driver);
      if (enqueue(driver->get_id())) std::push_heap(work.begin(), work.end(), std::greater<int>());
    }
  }
  // Each net once (the nets are independent, so their order does not matter).
  std::vector<CDB_SGATE_OTERM*> nets;
  for (CDB_SGATE_NODE* node : order)
    for (CDB_SGATE_ITERM* in : node->get_iterms())
      if (in->get_source() != nullptr) nets.push_back(in->get_source());
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  for (CDB_SGATE_OTERM* net : nets) net->remove_fanouts_of_gates(gone);
  for (CDB_SGATE_NODE* node : order) delete_node(node);
  return static_cast<int>(order.size());
}

bool CDB_SGATE_NETLIST::formal_verification_is_on() { return s_formal_verification_on; }
void CDB_SGATE_NETLIST::set_formal_verification_on(bool on) {
  register_reset();
  s_formal_verification_on = on;
}

bool cdb_sgate_synthesis_is_running_in_parallel() { return s_parallel_synthesis; }
void cdb_sgate_set_synthesis_running_in_parallel(bool on) {
  register_reset();
  s_parallel_synthesis = on;
}
