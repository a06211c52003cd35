#include "bdd_kbdd_core.h"

#include <algorithm>
#include <utility>

#include "msg_internal_error.h"

namespace {

uint32_t round_up_pow2(uint32_t n, uint32_t least) {
  uint32_t p = least;
  while (p < n && p < (1u << 30)) p <<= 1;
  return p;
}

// Node indices are ints; keep a margin below the largest one.
constexpr size_t MAX_NODES = 0x7ff00000u;

}  // namespace

BDD_KBDD_CORE::BDD_KBDD_CORE(BDD_KBDD_MGR* owner, int num_vars, int num_nodes, int cache_size)
    : m_owner(owner) {
  const uint32_t nodes = round_up_pow2(static_cast<uint32_t>(std::max(num_nodes, 2)), 1024);
  m_nodes.reserve(nodes);
  m_nodes.push_back({TERMINAL_VAR, FALSE_NODE, FALSE_NODE, -1, 0});
  m_nodes.push_back({TERMINAL_VAR, TRUE_NODE, TRUE_NODE, -1, 0});
  m_buckets.assign(nodes, -1);
  m_bucket_mask = nodes - 1;
  // The cache holds at least one slot for every two nodes the store has room for (as it does after the
  // store grows): a smaller one loses results that the covers of resynthesis ask for again.
  const uint32_t cache = std::max(round_up_pow2(static_cast<uint32_t>(std::max(cache_size, 1)), 1024), nodes / 2);
  m_cache.assign(cache, CACHE_ENTRY{OP_NONE, 0, 0, 0, 0});
  m_cache_mask = cache - 1;
  m_initial_cache = cache;
  m_initial_threshold = static_cast<int>(nodes);
  m_gc_threshold = m_initial_threshold;
  (void)num_vars;  // variables are created on first use; nothing to reserve per variable
}

void BDD_KBDD_CORE::reset() {
  // Smaller assignments keep the vectors' capacity: nothing is allocated again.
  m_nodes.resize(2);
  m_nodes[FALSE_NODE] = {TERMINAL_VAR, FALSE_NODE, FALSE_NODE, -1, 0};
  m_nodes[TRUE_NODE] = {TERMINAL_VAR, TRUE_NODE, TRUE_NODE, -1, 0};
  m_buckets.assign(static_cast<size_t>(m_initial_threshold), -1);
  m_bucket_mask = static_cast<uint32_t>(m_initial_threshold) - 1;
  m_cache.assign(m_initial_cache, CACHE_ENTRY{OP_NONE, 0, 0, 0, 0});
  m_cache_mask = m_initial_cache - 1;
  m_free = -1;
  m_live = 2;
  m_gc_threshold = m_initial_threshold;
  m_gcs = 0;
  m_num_vars = 0;
}

int BDD_KBDD_CORE::mk(int v, int low, int high) {
  if (low == high) return low;
  uint32_t h = node_hash(v, low, high) &
               m_bucket_mask;
  for (int n = m_buckets[h]; n >= 0;) {
    const NODE& x = m_nodes[n];
    if (x.var == v && x.low == low && x.high == high) return n;
    n = x.next;
  }
  int n;
  if (m_free >= 0) {
    n = m_free;
    m_free = m_nodes[n].next;
  } else {
    if (m_nodes.size() >= MAX_NODES)
      MSG_INTERNAL_ERROR::report("BDD node store full", "BDD", __FILE__, __LINE__);
    n = static_cast<int>(m_nodes.size());
    m_nodes.push_back({FREE_VAR, 0, 0, -1, 0});
    if (m_nodes.size() > m_buckets.size()) {
      grow();
      h = node_hash(v, low, high) & m_bucket_mask;
    }
  }
  m_nodes[n] = {v, low, high, m_buckets[h], 0};
  m_buckets[h] = n;
  ++m_live;
  return n;
}

void BDD_KBDD_CORE::grow() {
  const uint32_t buckets = static_cast<uint32_t>(m_buckets.size()) * 2;
  rehash(buckets);
  // The computed cache keeps pace with the store; results so far are dropped (they stay correct, but
  // re-placing them would cost as much as recomputing the few that matter).
  if (m_cache.size() < buckets / 2) {
    m_cache.assign(buckets / 2, CACHE_ENTRY{OP_NONE, 0, 0, 0, 0});
    m_cache_mask = buckets / 2 - 1;
  }
}

void BDD_KBDD_CORE::rehash(uint32_t buckets) {
  m_buckets.assign(buckets, -1);
  m_bucket_mask = buckets - 1;
  for (size_t i = 2; i < m_nodes.size(); ++i) {
    NODE& x = m_nodes[i];
    if (x.var == FREE_VAR) continue;
    const uint32_t h = node_hash(x.var, x.low, x.high) & m_bucket_mask;
    x.next = m_buckets[h];
    m_buckets[h] = static_cast<int>(i);
  }
}

void BDD_KBDD_CORE::clear_cache() {
  std::fill(m_cache.begin(), m_cache.end(), CACHE_ENTRY{OP_NONE, 0, 0, 0, 0});
}

uint32_t BDD_KBDD_CORE::new_epoch() {
  if (m_visit.size() < m_nodes.size()) m_visit.resize(m_nodes.capacity(), 0);
  if (++m_epoch == 0) {
    std::fill(m_visit.begin(), m_visit.end(), 0);
    m_epoch = 1;
  }
  return m_epoch;
}

void BDD_KBDD_CORE::gc() {
  const uint32_t ep = new_epoch();
  std::vector<int> stack;
  for (size_t i = 2; i < m_nodes.size(); ++i) {
    const NODE& x = m_nodes[i];
    if (x.var == FREE_VAR || x.ref == 0 || m_visit[i] == ep) continue;
    m_visit[i] = ep;
    stack.push_back(static_cast<int>(i));
    while (!stack.empty()) {
      const NODE& y = m_nodes[stack.back()];
      stack.pop_back();
      for (int c : {y.low, y.high}) {
        if (c >= 2 && m_visit[c] != ep) {
          m_visit[c] = ep;
          stack.push_back(c);
        }
      }
    }
  }
  // Sweep from the top so the free list hands out low indices first.
  std::fill(m_buckets.begin(), m_buckets.end(), -1);
  m_free = -1;
  m_live = 2;
  for (size_t i = m_nodes.size(); i-- > 2;) {
    NODE& x = m_nodes[i];
    if (x.var != FREE_VAR && m_visit[i] == ep) {
      const uint32_t h = node_hash(x.var, x.low, x.high) & m_bucket_mask;
      x.next = m_buckets[h];
      m_buckets[h] = static_cast<int>(i);
      ++m_live;
    } else {
      x = {FREE_VAR, 0, 0, m_free, 0};
      m_free = static_cast<int>(i);
    }
  }
  clear_cache();
  ++m_gcs;
  m_gc_threshold = std::max(m_initial_threshold, 2 * m_live);
}

namespace {

// Cofactors of node x with respect to variable v (x itself when its top variable is below v).
inline void split(const BDD_KBDD_CORE::NODE& x, int v, int* lo, int* hi, int self) {
  if (x.var == v) {
    *lo = x.low;
    *hi = x.high;
  } else {
    *lo = *hi = self;
  }
}

}  // namespace

// The three binary connectives share one recursion; only their terminal rules differ. Operands are
// ordered so that commuted calls share cache entries.
template <int OP>
int BDD_KBDD_CORE::apply2(int a, int b) {
  if constexpr (OP == OP_AND) {
    if (a == b) return a;
    if (a == FALSE_NODE || b == FALSE_NODE) return FALSE_NODE;
    if (a == TRUE_NODE) return b;
    if (b == TRUE_NODE) return a;
  } else if constexpr (OP == OP_OR) {
    if (a == b) return a;
    if (a == TRUE_NODE || b == TRUE_NODE) return TRUE_NODE;
    if (a == FALSE_NODE) return b;
    if (b == FALSE_NODE) return a;
  } else {
    if (a == b) return FALSE_NODE;
    if (a == FALSE_NODE) return b;
    if (b == FALSE_NODE) return a;
    if (a == TRUE_NODE) return not_op(b);
    if (b == TRUE_NODE) return not_op(a);
  }
  if (a > b) std::swap(a, b);
  int r;
  if (cache_lookup(OP, a, b, 0, &r)) return r;
  const NODE na = m_nodes[a], nb = m_nodes[b];
  const int v = std::min(na.var, nb.var);
  int a0, a1, b0, b1;
  split(na, v, &a0, &a1, a);
  split(nb, v, &b0, &b1, b);
  const int lo = apply2<OP>(a0, b0);
  const int hi = apply2<OP>(a1, b1);
  r = mk(v, lo, hi);
  cache_store(OP, a, b, 0, r);
  return r;
}

int BDD_KBDD_CORE::and_op(int a, int b) { return apply2<OP_AND>(a, b); }
int BDD_KBDD_CORE::or_op(int a, int b) { return apply2<OP_OR>(a, b); }
int BDD_KBDD_CORE::xor_op(int a, int b) { return apply2<OP_XOR>(a, b); }

int BDD_KBDD_CORE::not_op(int a) {
  if (a == FALSE_NODE) return TRUE_NODE;
  if (a == TRUE_NODE) return FALSE_NODE;
  int r;
  if (cache_lookup(OP_NOT, a, 0, 0, &r)) return r;
  const NODE na = m_nodes[a];
  const int lo = not_op(na.low);
  const int hi = not_op(na.high);
  r = mk(na.var, lo, hi);
  cache_store(OP_NOT, a, 0, 0, r);
  return r;
}

int BDD_KBDD_CORE::ite_op(int f, int g, int h) {
  if (f == TRUE_NODE) return g;
  if (f == FALSE_NODE) return h;
  if (f == g) g = TRUE_NODE;
  if (f == h) h = FALSE_NODE;
  if (g == h) return g;
  if (g == TRUE_NODE && h == FALSE_NODE) return f;
  if (g == FALSE_NODE && h == TRUE_NODE) return not_op(f);
  if (g == TRUE_NODE) return or_op(f, h);
  if (h == FALSE_NODE) return and_op(f, g);
  int r;
  if (cache_lookup(OP_ITE, f, g, h, &r)) return r;
  const NODE nf = m_nodes[f], ng = m_nodes[g], nh = m_nodes[h];
  const int v = std::min(nf.var, std::min(ng.var, nh.var));
  int f0, f1, g0, g1, h0, h1;
  split(nf, v, &f0, &f1, f);
  split(ng, v, &g0, &g1, g);
  split(nh, v, &h0, &h1, h);
  const int lo = ite_op(f0, g0, h0);
  const int hi = ite_op(f1, g1, h1);
  r = mk(v, lo, hi);
  cache_store(OP_ITE, f, g, h, r);
  return r;
}

// Above x_v, f[x_v := g] cofactored by a variable t is f|t[x_v := g|t], so f and g are split together
// on the topmost of their variables; at x_v the two halves of f are chosen by g.
int BDD_KBDD_CORE::compose_op(int f, int g, int v) {
  const int fv = m_nodes[f].var;
  if (fv > v) return f;  // f does not depend on x_v (terminals included)
  const NODE nf = m_nodes[f];
  if (fv == v) return ite_op(g, nf.high, nf.low);
  int r;
  if (cache_lookup(OP_COMPOSE, f, g, v, &r)) return r;
  const NODE ng = m_nodes[g];
  const int t = std::min(fv, ng.var);
  int f0, f1, g0, g1;
  split(nf, t, &f0, &f1, f);
  split(ng, t, &g0, &g1, g);
  const int lo = compose_op(f0, g0, v);
  const int hi = compose_op(f1, g1, v);
  r = mk(t, lo, hi);
  cache_store(OP_COMPOSE, f, g, v, r);
  return r;
}

int BDD_KBDD_CORE::constrain_op(int f, int c) {
  if (c == TRUE_NODE || f <= TRUE_NODE) return f;
  if (f == c) return TRUE_NODE;
  int r;
  if (cache_lookup(OP_CONSTRAIN, f, c, 0, &r)) return r;
  const NODE nf = m_nodes[f], nc = m_nodes[c];
  const int v = std::min(nf.var, nc.var);
  int f0, f1, c0, c1;
  split(nf, v, &f0, &f1, f);
  split(nc, v, &c0, &c1, c);
  if (c0 == FALSE_NODE) {
    r = constrain_op(f1, c1);
  } else if (c1 == FALSE_NODE) {
    r = constrain_op(f0, c0);
  } else {
    const int lo = constrain_op(f0, c0);
    const int hi = constrain_op(f1, c1);
    r = mk(v, lo, hi);
  }
  cache_store(OP_CONSTRAIN, f, c, 0, r);
  return r;
}

// a implies b when both cofactors of a imply those of b; the result (0 or 1) is cached like a node.
bool BDD_KBDD_CORE::leq_op(int a, int b) {
  if (a == b || a == FALSE_NODE || b == TRUE_NODE) return true;
  if (a == TRUE_NODE || b == FALSE_NODE) return false;
  int r;
  if (cache_lookup(OP_LEQ, a, b, 0, &r)) return r == TRUE_NODE;
  const NODE na = m_nodes[a], nb = m_nodes[b];
  const int v = std::min(na.var, nb.var);
  int a0, a1, b0, b1;
  split(na, v, &a0, &a1, a);
  split(nb, v, &b0, &b1, b);
  const bool result = leq_op(a0, b0) && leq_op(a1, b1);
  cache_store(OP_LEQ, a, b, 0, result ? TRUE_NODE : FALSE_NODE);
  return result;
}

// Existential (OP_EXIST) or universal (OP_FORALL) quantification of the variables of a positive cube.
template <int OP>
int BDD_KBDD_CORE::quantify(int f, int cube) {
  if (f <= TRUE_NODE) return f;
  const int fv = m_nodes[f].var;
  while (cube != TRUE_NODE && m_nodes[cube].var < fv) cube = m_nodes[cube].high;
  if (cube == TRUE_NODE) return f;
  int r;
  if (cache_lookup(OP, f, cube, 0, &r)) return r;
  const NODE nf = m_nodes[f];
  const NODE nc = m_nodes[cube];
  if (nc.var == fv) {
    // The quantified variable: combine the two cofactors (stop early at the absorbing constant).
    constexpr int absorbing = OP == OP_EXIST ? TRUE_NODE : FALSE_NODE;
    const int lo = quantify<OP>(nf.low, nc.high);
    if (lo == absorbing)
      r = absorbing;
    else if constexpr (OP == OP_EXIST)
      r = or_op(lo, quantify<OP>(nf.high, nc.high));
    else
      r = and_op(lo, quantify<OP>(nf.high, nc.high));
  } else {
    const int lo = quantify<OP>(nf.low, cube);
    const int hi = quantify<OP>(nf.high, cube);
    r = mk(fv, lo, hi);
  }
  cache_store(OP, f, cube, 0, r);
  return r;
}

int BDD_KBDD_CORE::exist_op(int f, int cube) { return quantify<OP_EXIST>(f, cube); }
int BDD_KBDD_CORE::forall_op(int f, int cube) { return quantify<OP_FORALL>(f, cube); }

template <typename VISIT>
void BDD_KBDD_CORE::walk(int f, VISIT visit) {
  if (f <= TRUE_NODE) return;
  const uint32_t ep = new_epoch();
  std::vector<int> stack{f};
  m_visit[f] = ep;
  while (!stack.empty()) {
    const NODE& x = m_nodes[stack.back()];
    stack.pop_back();
    visit(x);
    for (int c : {x.low, x.high}) {
      if (c > TRUE_NODE && m_visit[c] != ep) {
        m_visit[c] = ep;
        stack.push_back(c);
      }
    }
  }
}

void BDD_KBDD_CORE::support(int f, std::vector<int>* out) {
  std::vector<char> used(static_cast<size_t>(m_num_vars), 0);
  walk(f, [&](const NODE& x) { used[x.var] = 1; });
  for (int v = 0; v < m_num_vars; ++v)
    if (used[v]) out->push_back(v);
}

int BDD_KBDD_CORE::dag_size(int f) {
  int count = 0;
  walk(f, [&](const NODE&) { ++count; });
  return count;
}
