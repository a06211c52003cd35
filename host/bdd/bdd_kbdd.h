// Handle of one Boolean function in a BDD manager (BDD_KBDD_MGR). Handles are reference counted and
// behave as values: copying, assigning and destroying them only adjusts reference counts. Equal
// functions of one manager have equal nodes, so == and != are O(1).
//
// Misuse is an internal error: an operation on an empty handle, on handles of two different managers,
// or on a handle whose manager has already been destroyed.
#pragma once

#include <vector>

class BDD_KBDD_MGR;
class BDD_KBDD_CORE;

class BDD_KBDD {
 public:
  // An empty handle (no manager); it may only be assigned, compared, copied and destroyed.
  BDD_KBDD();
  // (nullptr, 0) is the empty handle; with a manager, 0 is constant false and 1 constant true
  // (any other value is an internal error).
  BDD_KBDD(BDD_KBDD_MGR* mgr, int value);
  BDD_KBDD(const BDD_KBDD& other);
  BDD_KBDD(BDD_KBDD&& other) noexcept;
  BDD_KBDD& operator=(const BDD_KBDD& other);
  BDD_KBDD& operator=(BDD_KBDD&& other) noexcept;
  ~BDD_KBDD();

  // Function equality within one manager; an empty handle equals only an empty handle.
  bool operator==(const BDD_KBDD& other) const { return m_core == other.m_core && m_node == other.m_node; }
  bool operator!=(const BDD_KBDD& other) const { return !(*this == other); }

  BDD_KBDD operator&(const BDD_KBDD& g) const;
  BDD_KBDD operator|(const BDD_KBDD& g) const;
  BDD_KBDD operator^(const BDD_KBDD& g) const;
  BDD_KBDD operator!() const;
  BDD_KBDD operator~() const { return !*this; }
  BDD_KBDD& operator&=(const BDD_KBDD& g);
  BDD_KBDD& operator|=(const BDD_KBDD& g);
  BDD_KBDD& operator^=(const BDD_KBDD& g);

  // this ? g : h
  BDD_KBDD Ite(const BDD_KBDD& g, const BDD_KBDD& h) const;
  // This function with variable i replaced by g.
  BDD_KBDD Compose(const BDD_KBDD& g, int i) const;
  // Generalised cofactor (constrain) by c; for a literal x_i or not x_i it is the plain cofactor.
  // c must not be constant false.
  BDD_KBDD Constrain(const BDD_KBDD& c) const;
  // Quantification of the variables of vars, a conjunction of positive literals (usually one x_i).
  BDD_KBDD Exist(const BDD_KBDD& vars) const;
  BDD_KBDD ForAll(const BDD_KBDD& vars) const;

  // Whether this function implies g (this == (this & g)); builds no node.
  bool Leq(const BDD_KBDD& g) const;

  // Children of the top node as functions: low for top variable 0, high for 1. Internal error for a
  // constant.
  BDD_KBDD low_child() const;
  BDD_KBDD high_child() const;
  // Level and index of the top variable. Reordering never happens, so level == variable. A constant
  // sits below every variable: its level is BDD_KBDD::CONSTANT_LEVEL and its variable -1.
  int level() const;
  int variable() const;
  static constexpr int CONSTANT_LEVEL = 0x7fffffff;

  bool is_true() const;
  bool is_false() const;
  bool is_constant() const { return is_true() || is_false(); }

  // Appends the indices of the variables this function depends on to an empty vector, ascending.
  void build_support(std::vector<int>* support) const;
  int support_size() const;
  // Number of decision nodes of the function; the two terminals are not counted (a constant has size
  // 0, a single variable size 1).
  int size() const;
  // The node's index in its manager: small and non-negative (0 false, 1 true); equal functions of one
  // manager have equal numbers while a handle keeps them alive.
  int node_number() const { return m_node; }

  // The manager, or null for an empty handle or one whose manager is gone.
  BDD_KBDD_MGR* manager() const;
  bool is_empty() const { return m_core == nullptr; }

 private:
  friend class BDD_KBDD_MGR;
  struct NODE_TAG {};
  // Takes a new reference on node of core.
  BDD_KBDD(BDD_KBDD_CORE* core, int node, NODE_TAG);
  BDD_KBDD_CORE* checked_core() const;
  BDD_KBDD_CORE* checked_core(const BDD_KBDD& other) const;

  BDD_KBDD_CORE* m_core;
  int m_node;
};
