/*
 * Each handle pairs a node store pointer with a node index and holds one reference on that node.
 * Operations first pass through checked_core, which checks the operands and may collect garbage,
 * then compute on bare indices in the store and wrap the resulting index in a new handle. That
 * order matters: a fresh result has no reference until it is wrapped, so nothing may collect in
 * between.
 */
#include "bdd_kbdd.h"

#include <utility>

#include "bdd_kbdd_core.h"
#include "bdd_kbdd_mgr.h"
#include "msg_internal_error.h"

namespace {

[[noreturn]] void bdd_error(const char* text, int line) { MSG_INTERNAL_ERROR::report(text, "BDD", __FILE__, line); }

// Drops the handle's reference; the last handle of an orphaned node store frees it.
void release(BDD_KBDD_CORE* core, int node) {
  if (core && core->release(node)) delete core;
}

}  // namespace

BDD_KBDD::BDD_KBDD() : m_core(nullptr), m_node(0) {}

BDD_KBDD::BDD_KBDD(BDD_KBDD_MGR* mgr, int value) : m_core(nullptr), m_node(0) {
  if (value != 0 && (mgr == nullptr || value != 1)) bdd_error("BDD handle built from an invalid value", __LINE__);
  if (mgr == nullptr) return;
  m_core = mgr->m_core;
  // The value serves directly as a node index, since the terminals sit at 0 and 1.
  m_node = value;
  m_core->add_ref(m_node);
}

BDD_KBDD::BDD_KBDD(BDD_KBDD_CORE* core, int node, NODE_TAG) : m_core(core), m_node(node) { m_core->add_ref(m_node); }

BDD_KBDD::BDD_KBDD(const BDD_KBDD& other) : m_core(other.m_core), m_node(other.m_node) {
  if (m_core) m_core->add_ref(m_node);
}

BDD_KBDD::BDD_KBDD(BDD_KBDD&& other) noexcept : m_core(other.m_core), m_node(other.m_node) {
  // The reference moves along with the pointer, so no count changes; the emptied source then
  // releases nothing when destroyed.
  other.m_core = nullptr;
  other.m_node = 0;
}

BDD_KBDD& BDD_KBDD::operator=(const BDD_KBDD& other) {
  // Taking the new reference first keeps self-assignment valid: releasing first could delete an
  // orphaned store whose last handle this is.
  if (other.m_core) other.m_core->add_ref(other.m_node);
  release(m_core, m_node);
  m_core = other.m_core;
  m_node = other.m_node;
  return *this;
}

BDD_KBDD& BDD_KBDD::operator=(BDD_KBDD&& other) noexcept {
  // On self-move the release would drop a reference that the handle still relies on afterwards.
  if (this != &other) {
    release(m_core, m_node);
    m_core = std::exchange(other.m_core, nullptr);
    m_node = std::exchange(other.m_node, 0);
  }
  return *this;
}

BDD_KBDD::~BDD_KBDD() { release(m_core, m_node); }

BDD_KBDD_CORE* BDD_KBDD::checked_core() const {
  if (m_core == nullptr) bdd_error("operation on an empty BDD handle", __LINE__);
  if (m_core->owner() == nullptr) bdd_error("BDD handle used after its manager was destroyed", __LINE__);
  m_core->begin_op();
  return m_core;
}

BDD_KBDD_CORE* BDD_KBDD::checked_core(const BDD_KBDD& other) const {
  if (other.m_core == nullptr) bdd_error("operation on an empty BDD handle", __LINE__);
  // An empty left operand passes here so that checked_core() reports it as empty, not as a manager
  // mismatch.
  if (other.m_core != m_core && m_core != nullptr) bdd_error("BDD handles of different managers", __LINE__);
  return checked_core();
}

BDD_KBDD BDD_KBDD::operator&(const BDD_KBDD& g) const {
  BDD_KBDD_CORE* c = checked_core(g);
  return BDD_KBDD(c, c->and_op(m_node, g.m_node), NODE_TAG{});
}

BDD_KBDD BDD_KBDD::operator|(const BDD_KBDD& g) const {
  BDD_KBDD_CORE* c = checked_core(g);
  return BDD_KBDD(c, c->or_op(m_node, g.m_node), NODE_TAG{});
}

BDD_KBDD BDD_KBDD::operator^(const BDD_KBDD& g) const {
  BDD_KBDD_CORE* c = checked_core(g);
  return BDD_KBDD(c, c->xor_op(m_node, g.m_node), NODE_TAG{});
}

BDD_KBDD BDD_KBDD::operator!() const {
  BDD_KBDD_CORE* c = checked_core();
  return BDD_KBDD(c, c->not_op(m_node), NODE_TAG{});
}

// The result is complete before the move assignment releases the old node, so g may be this same
// handle.
BDD_KBDD& BDD_KBDD::operator&=(const BDD_KBDD& g) { return *this = *this & g; }
BDD_KBDD& BDD_KBDD::operator|=(const BDD_KBDD& g) { return *this = *this | g; }
BDD_KBDD& BDD_KBDD::operator^=(const BDD_KBDD& g) { return *this = *this ^ g; }

BDD_KBDD BDD_KBDD::Ite(const BDD_KBDD& g, const BDD_KBDD& h) const {
  // Called only for its checks on h; the call for g supplies the store.
  checked_core(h);
  BDD_KBDD_CORE* c = checked_core(g);
  return BDD_KBDD(c, c->ite_op(m_node, g.m_node, h.m_node), NODE_TAG{});
}

// Composing x0 & x1 with g = x2 and i = 1 keeps the x0 node and replaces its high child x1 by x2,
// giving x0 & x2.
BDD_KBDD BDD_KBDD::Compose(const BDD_KBDD& g, int i) const {
  BDD_KBDD_CORE* c = checked_core(g);
  if (i < 0) bdd_error("Compose with a negative variable index", __LINE__);
  return BDD_KBDD(c, c->compose_op(m_node, g.m_node, i), NODE_TAG{});
}

BDD_KBDD BDD_KBDD::Constrain(const BDD_KBDD& care) const {
  BDD_KBDD_CORE* c = checked_core(care);
  // With a false care set the recursion would just follow high children of f down to an arbitrary
  // constant.
  if (care.m_node == BDD_KBDD_CORE::FALSE_NODE) bdd_error("Constrain by constant false", __LINE__);
  return BDD_KBDD(c, c->constrain_op(m_node, care.m_node), NODE_TAG{});
}

namespace {

// Quantification follows only the cube's high children, so each node must have low = false and the
// chain must end at true. x1 & x3 passes, while !x1 fails because its low child is true. Constant
// true passes as the empty cube and quantifies nothing.
void check_positive_cube(const BDD_KBDD_CORE* c, int n) {
  while (n != BDD_KBDD_CORE::TRUE_NODE) {
    if (n == BDD_KBDD_CORE::FALSE_NODE || c->node(n).low != BDD_KBDD_CORE::FALSE_NODE)
      bdd_error("quantification needs a conjunction of positive variables", __LINE__);
    n = c->node(n).high;
  }
}

}  // namespace

BDD_KBDD BDD_KBDD::Exist(const BDD_KBDD& vars) const {
  BDD_KBDD_CORE* c = checked_core(vars);
  check_positive_cube(c, vars.m_node);
  // For x0 & x1 and vars = x0 the cofactors are false and x1; their OR gives x1, whereas ForAll
  // ANDs them to false.
  return BDD_KBDD(c, c->exist_op(m_node, vars.m_node), NODE_TAG{});
}

BDD_KBDD BDD_KBDD::ForAll(const BDD_KBDD& vars) const {
  BDD_KBDD_CORE* c = checked_core(vars);
  check_positive_cube(c, vars.m_node);
  return BDD_KBDD(c, c->forall_op(m_node, vars.m_node), NODE_TAG{});
}

bool BDD_KBDD::Leq(const BDD_KBDD& g) const { return checked_core(g)->leq_op(m_node, g.m_node); }

BDD_KBDD BDD_KBDD::low_child() const {
  BDD_KBDD_CORE* c = checked_core();
  // Terminals are stored as their own children, so a descent that missed this check would never
  // end.
  if (m_node <= BDD_KBDD_CORE::TRUE_NODE) bdd_error("low_child of a constant BDD", __LINE__);
  return BDD_KBDD(c, c->node(m_node).low, NODE_TAG{});
}

BDD_KBDD BDD_KBDD::high_child() const {
  BDD_KBDD_CORE* c = checked_core();
  if (m_node <= BDD_KBDD_CORE::TRUE_NODE) bdd_error("high_child of a constant BDD", __LINE__);
  return BDD_KBDD(c, c->node(m_node).high, NODE_TAG{});
}

int BDD_KBDD::level() const {
  BDD_KBDD_CORE* c = checked_core();
  return m_node <= BDD_KBDD_CORE::TRUE_NODE ? CONSTANT_LEVEL : c->var_of(m_node);
}

int BDD_KBDD::variable() const {
  BDD_KBDD_CORE* c = checked_core();
  return m_node <= BDD_KBDD_CORE::TRUE_NODE ? -1 : c->var_of(m_node);
}

bool BDD_KBDD::is_true() const { return m_core != nullptr && m_node == BDD_KBDD_CORE::TRUE_NODE; }
// An empty handle also has node 0, so only the store pointer tells it from constant false.
bool BDD_KBDD::is_false() const { return m_core != nullptr && m_node == BDD_KBDD_CORE::FALSE_NODE; }

void BDD_KBDD::build_support(std::vector<int>* support) const {
  BDD_KBDD_CORE* c = checked_core();
  if (support == nullptr) bdd_error("build_support needs a vector", __LINE__);
  // The store only appends, so old contents must go first.
  support->clear();
  c->support(m_node, support);
}

int BDD_KBDD::support_size() const {
  std::vector<int> s;
  build_support(&s);
  return static_cast<int>(s.size());
}

// Shared nodes count once: x0 ^ x1 has size 3, one node for x0 and two for x1.
int BDD_KBDD::size() const { return checked_core()->dag_size(m_node); }

BDD_KBDD_MGR* BDD_KBDD::manager() const { return m_core ? m_core->owner() : nullptr; }
