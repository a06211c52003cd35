/*
 * Gives every gate its terminal bookkeeping: ownership, lookup by port type and index, and ordered
 * slots that point at owned inputs. Terminals register themselves: the create methods only run a
 * terminal constructor, which calls back into adopt_iterm or adopt_oterm. An input can therefore
 * be held in the owning list, the optional index and the slots, and adding or deleting one has to
 * keep these in step.
 */
#include "cdb_sgate_node.h"

#include <algorithm>

#include "msg_internal_error.h"

// Takes a plain int, so a value outside the enum still gets a printable name. The result is a
// string literal that the caller must not free.
const char* cdb_sgate_type_name(int sgate_type) {
  switch (sgate_type) {
    case CDB_SGATE_BUFFER_ENUM: return "buffer";
    case CDB_SGATE_COMB_ENUM: return "comb";
    case CDB_SGATE_DFF_ENUM: return "dff";
    case CDB_SGATE_IO_ENUM: return "io";
    case CDB_SGATE_LATCH_ENUM: return "latch";
    case CDB_SGATE_MUX_ENUM: return "mux";
    case CDB_SGATE_COMPONENT_ENUM: return "component";
    case CDB_SGATE_OPERATOR_ENUM: return "operator";
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: return "asynchronous_ram";
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return "synchronous_ram";
    case CDB_SGATE_WYSIWYG_ENUM: return "wysiwyg";
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM: return "wysiwyg_ram_block";
    case CDB_SGATE_WYSIWYG_LUTRAM_ENUM: return "wysiwyg_lutram";
    default: return "unknown";
  }
}

CDB_SGATE_NODE::CDB_SGATE_NODE(CDB_SGATE_TYPE type, HDB_INSTANCE_NAME* instance_name, std::string name)
    : m_type(type), m_name(std::move(name)), m_instance_name(instance_name) {}

CDB_SGATE_NODE::~CDB_SGATE_NODE() {
  // Outputs first: their loads (possibly this gate's own inputs) become unconnected.
  std::vector<CDB_SGATE_OTERM*> outs;
  // Emptying the member first means the loop walks a private vector, and the node no longer lists
  // terminals that are being destroyed.
  outs.swap(m_oterm_views);
  for (CDB_SGATE_OTERM* ot : outs) delete ot;
  std::vector<CDB_SGATE_ITERM*> ins;
  ins.swap(m_iterm_views);
  // The index and the slots hold plain pointers to the same inputs, so both are dropped before the
  // inputs are deleted.
  m_iterm_index.reset();
  m_ordered.clear();
  // Each input takes itself off its source's load list. Inputs fed by this gate's own outputs
  // already have a null source here, so no deleted output is touched.
  for (CDB_SGATE_ITERM* it : ins) delete it;
}

std::string CDB_SGATE_NODE::get_string_hpath() const {
  return m_instance_name != nullptr ? m_instance_name->get_hierarchy_path() : m_name;
}

void CDB_SGATE_NODE::adopt_iterm(CDB_SGATE_ITERM* iterm) {
  m_iterm_views.push_back(iterm);
  // The 16th input builds the index from the whole list, itself included; later ones are added
  // singly. The index then stays, even if deletions bring the count below 16.
  if (m_iterm_index) {
    m_iterm_index->emplace(std::make_pair(static_cast<int>(iterm->get_port_type()), iterm->get_index()), iterm);
  } else if (m_iterm_views.size() >= s_index_from) {
    m_iterm_index = std::make_unique<ITERM_INDEX>();
    for (CDB_SGATE_ITERM* i : m_iterm_views)
      m_iterm_index->emplace(std::make_pair(static_cast<int>(i->get_port_type()), i->get_index()), i);
  }
}

void CDB_SGATE_NODE::adopt_oterm(CDB_SGATE_OTERM* oterm) {
  m_oterm_views.push_back(oterm);
}

CDB_SGATE_ITERM* CDB_SGATE_NODE::create_input_term(DB_INPUT_PORT_TYPE type, int index) {
  return new CDB_SGATE_ITERM(this, type, index);
}

CDB_SGATE_ITERM* CDB_SGATE_NODE::insert_unordered_fanin_term(CDB_SGATE_ITERM* iterm) {
  if (iterm == nullptr || iterm->get_my_node() != this)
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", __FILE__, __LINE__);
  return iterm;
}

CDB_SGATE_OTERM* CDB_SGATE_NODE::insert_unordered_fanout_term(CDB_SGATE_OTERM* oterm) {
  if (oterm == nullptr || oterm->get_my_node() != this)
    MSG_INTERNAL_ERROR::report("oterm->get_my_node() == this", "CDB", __FILE__, __LINE__);
  return oterm;
}

CDB_SGATE_ITERM* CDB_SGATE_NODE::get_iterm_by_type(DB_INPUT_PORT_TYPE type, int index) const {
  if (!m_iterm_index) {
    for (CDB_SGATE_ITERM* i : m_iterm_views)
      if (i->get_port_type() == type && i->get_index() == index) return i;
    return nullptr;
  }
  // The key must be built exactly as in adopt_iterm, with the port type cast to int.
  auto i = m_iterm_index->find({static_cast<int>(type), index});
  return i == m_iterm_index->end() ? nullptr : i->second;
}

void CDB_SGATE_NODE::delete_input_term(CDB_SGATE_ITERM* iterm) {
  auto v = std::find(m_iterm_views.begin(), m_iterm_views.end(), iterm);
  if (v == m_iterm_views.end())
    MSG_INTERNAL_ERROR::report("iterm belongs to node", "CDB", __FILE__, __LINE__);
  m_iterm_views.erase(v);
  if (m_iterm_index) {
    // Several inputs may share one type and index, so the range is searched for this very pointer;
    // erasing by key would also drop the others.
    auto range = m_iterm_index->equal_range({static_cast<int>(iterm->get_port_type()), iterm->get_index()});
    for (auto i = range.first; i != range.second; ++i)
      if (i->second == iterm) {
        m_iterm_index->erase(i);
        break;
      }
  }
  // Slots are nulled, not erased, so later ones keep their numbers: deleting b from {a, b, c}
  // leaves c in slot 2.
  for (CDB_SGATE_ITERM*& s : m_ordered)
    if (s == iterm) s = nullptr;
  // Deleted last, because the index lookup above still reads its type and index.
  delete iterm;
}

void CDB_SGATE_NODE::set_ordered_input_term(int slot, CDB_SGATE_ITERM* iterm) {
  if (slot < 0) MSG_INTERNAL_ERROR::report("slot >= 0", "CDB", __FILE__, __LINE__);
  if (iterm != nullptr && iterm->get_my_node() != this)
    MSG_INTERNAL_ERROR::report("iterm->get_my_node() == this", "CDB", __FILE__, __LINE__);
  // Setting slot 3 on an empty vector gives four slots, with 0 to 2 null. An input replaced in a
  // slot is not deleted; it stays in the owning list.
  if (slot >= static_cast<int>(m_ordered.size())) m_ordered.resize(slot + 1, nullptr);
  m_ordered[slot] = iterm;
}

CDB_SGATE_ITERM* CDB_SGATE_NODE::get_ordered_input_term(int slot) const {
  return slot >= 0 && slot < static_cast<int>(m_ordered.size()) ? m_ordered[slot] : nullptr;
}

CDB_SGATE_OTERM* CDB_SGATE_NODE::create_output_term(DB_OUTPUT_PORT_TYPE type, int index) {
  return new CDB_SGATE_OTERM(this, type, index);
}

CDB_SGATE_OTERM* CDB_SGATE_NODE::get_oterm_by_type(DB_OUTPUT_PORT_TYPE type, int index) const {
  // Outputs have no index, so this is a linear scan that returns the first match in creation
  // order.
  for (CDB_SGATE_OTERM* ot : m_oterm_views)
    if (ot->get_port_type() == type && ot->get_index() == index) return ot;
  return nullptr;
}

bool CDB_SGATE_NODE::has_fanout() const {
  for (CDB_SGATE_OTERM* ot : m_oterm_views)
    if (ot->has_fanout()) return true;
  return false;
}
