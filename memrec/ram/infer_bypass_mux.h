// A view of one two-input multiplexer gate as a piece of pass-through (bypass) logic, and the
// decomposition of an enable into the terms of an AND, with the test that two enables are never 1
// together.
#pragma once

#include <map>
#include <vector>

#include "cdb_sgate_gates.h"

// One term of an AND: the value of the terminal's source, negated when `inverted` is set.
struct INFER_EN_ITERM_W_INV {
  CDB_SGATE_ITERM* iterm = nullptr;
  bool inverted = false;
};

// Predicates the bypass walks hand to the view.
bool infer_is_a_mux(CDB_SGATE_NODE* node);

class INFER_BYPASS_MUX {
 public:
  // A null node, or one that is not a two-input multiplexer, gives a view with a null node.
  explicit INFER_BYPASS_MUX(CDB_SGATE_NODE* node);

  CDB_SGATE_NODE* node() const { return m_node; }
  CDB_SGATE_ITERM* select() const { return m_select; }
  CDB_SGATE_ITERM* data0() const { return m_data0; }
  CDB_SGATE_ITERM* data1() const { return m_data1; }

  // All three inputs present; select and data 0 read without inversion unless tied to a constant;
  // data 1 tied to a constant or read without inversion.
  bool is_good_for_bypass() const;
  // The terminal's inversion flag; false for null or a constant.
  bool has_data_inversion(CDB_SGATE_ITERM* iterm) const;
  // The multiplexer as an AND of two terms: data 0 tied to 0 gives select AND data 1; data 1 tied
  // to 0 gives (NOT select) AND data 0.
  bool is_and_gate(std::vector<INFER_EN_ITERM_W_INV>& terms);
  // The node of the output's single load, read without inversion and accepted by `predicate`.
  bool find_bp_direct_connection_to_node(CDB_SGATE_NODE*& node, bool (*predicate)(CDB_SGATE_NODE*)) const;
  // The node driving data input 0 or 1, accepted by `predicate`.
  bool find_data_driver(int port, CDB_SGATE_NODE*& node, bool (*predicate)(CDB_SGATE_NODE*)) const;

 private:
  CDB_SGATE_NODE* m_node = nullptr;
  CDB_SGATE_ITERM* m_select = nullptr;
  CDB_SGATE_ITERM* m_data0 = nullptr;
  CDB_SGATE_ITERM* m_data1 = nullptr;
};

// The enable as an AND of terms keyed by the id of the node driving each term, so that terms driven
// by the same node meet under one key. False (and no terms) when it is no AND or an AND with a
// constant-0 input.
bool infer_is_eq_to_and_gate(CDB_SGATE_ITERM* iterm, std::multimap<int, INFER_EN_ITERM_W_INV>& terms);
// The two signals are never 1 together: they are complements, or two ANDs that share a term in
// opposite polarity.
bool infer_check_for_excl_signals(CDB_SGATE_ITERM* a, CDB_SGATE_ITERM* b);
