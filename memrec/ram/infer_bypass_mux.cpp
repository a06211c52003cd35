/*
 * Reads a two-input multiplexer as bypass logic or as an AND gate, and uses the AND form to prove
 * that two enables exclude each other. The view captures the gate's terminals once, and its
 * methods work from those. infer_is_eq_to_and_gate reduces an enable to terms keyed by driver id,
 * and infer_check_for_excl_signals looks for one term with opposite polarity in two such maps.
 */
#include "infer_bypass_mux.h"

#include "infer_internal_error.h"
#include "rtl_sgate_util.h"

bool infer_is_a_mux(CDB_SGATE_NODE* node) { return sutil_is_a_mux(node); }

// Ordered inputs 0 and 1 are the data and 2 is the select. For any other gate the members keep
// their null defaults, which the methods test for.
INFER_BYPASS_MUX::INFER_BYPASS_MUX(CDB_SGATE_NODE* node) {
  if (!sutil_is_a_mux(node)) return;
  m_node = node;
  m_select = node->get_ordered_input_term(2);
  m_data0 = node->get_ordered_input_term(0);
  m_data1 = node->get_ordered_input_term(1);
}

bool INFER_BYPASS_MUX::is_good_for_bypass() const {
  if (m_node == nullptr || m_select == nullptr || m_data0 == nullptr || m_data1 == nullptr) return false;
  // A constant passes whatever its inversion flag says.
  auto plain = [](const CDB_SGATE_ITERM* t) { return t->is_vcc_or_gnd() || !t->is_inverted(); };
  return plain(m_select) && plain(m_data0) && plain(m_data1);
}

bool INFER_BYPASS_MUX::has_data_inversion(CDB_SGATE_ITERM* iterm) const {
  if (iterm == nullptr || iterm->is_vcc_or_gnd()) return false;
  return iterm->is_inverted();
}

// The output is data 1 when select is 1, else data 0. The recorded flag combines the terminal's
// inversion with the negation the AND form needs: with data 1 tied to 0, a plain select is
// recorded as inverted.
bool INFER_BYPASS_MUX::is_and_gate(std::vector<INFER_EN_ITERM_W_INV>& terms) {
  terms.clear();
  if (m_node == nullptr || m_select == nullptr || m_data0 == nullptr || m_data1 == nullptr) return false;
  if (m_data0->is_gnd()) {
    terms.push_back({m_select, m_select->is_inverted()});
    terms.push_back({m_data1, m_data1->is_inverted()});
    return true;
  }
  if (m_data1->is_gnd()) {
    terms.push_back({m_select, !m_select->is_inverted()});
    terms.push_back({m_data0, m_data0->is_inverted()});
    return true;
  }
  return false;
}

// The single-load rule means no other logic sees the multiplexer's output. The node argument is
// written only on success.
bool INFER_BYPASS_MUX::find_bp_direct_connection_to_node(CDB_SGATE_NODE*& node,
                                                         bool (*predicate)(CDB_SGATE_NODE*)) const {
  if (m_node == nullptr) return false;
  const CDB_SGATE_OTERM* out = m_node->get_oterm(0);
  if (out == nullptr || !out->has_fanout_exactly(1)) return false;
  const CDB_SGATE_ITERM* load = out->get_fanout(0);
  CDB_SGATE_NODE* next = load->get_my_node();
  if (next == nullptr || load->is_inverted()) return false;
  if (predicate != nullptr && !predicate(next)) return false;
  node = next;
  return true;
}

// Inversion on the data input is not tested here; has_data_inversion answers that separately.
bool INFER_BYPASS_MUX::find_data_driver(int port, CDB_SGATE_NODE*& node, bool (*predicate)(CDB_SGATE_NODE*)) const {
  if (port != 0 && port != 1) INFER_INTERNAL_ERROR("Data port to mux can only be 0 or 1");
  CDB_SGATE_NODE* driver = rtl_get_iterm_source(port == 0 ? m_data0 : m_data1);
  if (driver == nullptr) return false;
  if (predicate != nullptr && !predicate(driver)) return false;
  node = driver;
  return true;
}

namespace {

// A term that can be keyed: connected, driven (not a constant) by a node.
void insert_term(const INFER_EN_ITERM_W_INV& term, std::multimap<int, INFER_EN_ITERM_W_INV>& terms) {
  CDB_SGATE_ITERM* t = term.iterm;
  if (t == nullptr || !cdb_iterm_is_connected(t) || t->is_vcc_or_gnd()) return;
  CDB_SGATE_NODE* driver = rtl_get_iterm_source(t);
  if (driver != nullptr) terms.emplace(driver->get_id(), term);
}

}  // namespace

bool infer_is_eq_to_and_gate(CDB_SGATE_ITERM* iterm, std::multimap<int, INFER_EN_ITERM_W_INV>& terms) {
  terms.clear();
  // An inverted AND is an OR of negated terms, so it cannot be split this way.
  if (iterm == nullptr || !iterm->has_source() || iterm->is_inverted()) return false;
  CDB_SGATE_NODE* node = rtl_get_iterm_source(iterm);
  if (node == nullptr) return false;
  if (node->get_sgate_type() == CDB_SGATE_COMB_ENUM &&
      static_cast<CDB_SGATE_COMB*>(node)->get_comb_type() == CDB_COMB_AND) {
    for (CDB_SGATE_ITERM* in : node->get_iterms()) {
      // Constant 1 does not affect an AND, so it is skipped. If every input is skipped, the result
      // is true with an empty map.
      if (in == nullptr || !cdb_iterm_is_connected(in) || in->is_vcc()) continue;
      CDB_SGATE_NODE* driver = rtl_get_iterm_source(in);
      if (in->is_gnd() || driver == nullptr) {
        terms.clear();
        return false;
      }
      terms.emplace(driver->get_id(), INFER_EN_ITERM_W_INV{in, in->is_inverted()});
    }
    return true;
  }
  if (sutil_is_a_mux(node)) {
    INFER_BYPASS_MUX view(node);
    std::vector<INFER_EN_ITERM_W_INV> and_terms;
    const bool is_and = view.is_and_gate(and_terms);
    // Constant or undriven terms are dropped. The remaining terms must still all be 1 for the
    // output to be 1, so an exclusivity proof from them holds.
    for (const INFER_EN_ITERM_W_INV& t : and_terms) insert_term(t, terms);
    return is_and;
  }
  return false;
}

// A false result means only that no proof was found. For a = x AND y and b = (NOT x) AND z, both
// maps hold x's driver id with flags false and true, so the result is true.
bool infer_check_for_excl_signals(CDB_SGATE_ITERM* a, CDB_SGATE_ITERM* b) {
  if (rtl_iterms_have_inverted_source(a, b)) return true;
  std::multimap<int, INFER_EN_ITERM_W_INV> terms_a, terms_b;
  if (!infer_is_eq_to_and_gate(a, terms_a) || !infer_is_eq_to_and_gate(b, terms_b)) return false;
  for (const auto& [key, ta] : terms_a) {
    auto range = terms_b.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      const INFER_EN_ITERM_W_INV& tb = it->second;
      // A shared key proves only a common driving node, which may have several outputs, so the
      // sources are compared as well. Polarity comes from the recorded flags because is_and_gate
      // may have negated a select whose terminal is plain.
      const bool related =
          rtl_iterms_have_same_source(ta.iterm, tb.iterm) || rtl_iterms_have_inverted_source(ta.iterm, tb.iterm);
      if (related && ta.inverted != tb.inverted) return true;
    }
  }
  return false;
}
