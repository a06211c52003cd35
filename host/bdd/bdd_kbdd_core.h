// Inside of a BDD manager: node store, unique table, computed cache, reference counts and garbage
// collection. Only the BDD package itself includes this header.
//
// Nodes are addressed by index: 0 is constant false, 1 constant true, decision nodes follow. There are
// no complement edges, so f and not f have different nodes. The recursive operations below work on
// indices and never collect garbage; collection runs only when a public operation starts (every
// operand is then held by a handle), which keeps unprotected intermediate results safe.
#pragma once

#include <cstdint>
#include <vector>

class BDD_KBDD_MGR;

class BDD_KBDD_CORE {
 public:
  static constexpr int FALSE_NODE = 0;
  static constexpr int TRUE_NODE = 1;
  // Variable field of the terminals: below every variable.
  static constexpr int TERMINAL_VAR = 0x7fffffff;
  // Variable field of a node on the free list.
  static constexpr int FREE_VAR = -1;
  // Variable indices stay below this bound: the recursions go one level deeper a variable, so the
  // bound also bounds their stack depth.
  static constexpr int MAX_VARS = 1 << 14;

  struct NODE {
    int var;
    int low;
    int high;
    int next;       // unique-table chain, or free-list link
    uint32_t ref;   // handles on this node
  };

  BDD_KBDD_CORE(BDD_KBDD_MGR* owner, int num_vars, int num_nodes, int cache_size);
  // Back to the state of construction (no variables, the first store and cache sizes), keeping the
  // memory the store, unique table and cache hold. Only without handles.
  void reset();

  // Reference counting by handles.
  void add_ref(int n) {
    ++m_nodes[n].ref;
    ++m_handles;
  }
  // Returns true when this core is orphaned and has no handle left (the caller deletes it).
  bool release(int n) {
    --m_nodes[n].ref;
    --m_handles;
    return m_owner == nullptr && m_handles == 0;
  }
  long handles() const { return m_handles; }
  BDD_KBDD_MGR* owner() const { return m_owner; }
  void orphan() { m_owner = nullptr; }

  // Called at the start of every public operation: collects garbage when the store has grown past
  // the threshold.
  void begin_op() {
    if (m_live >= m_gc_threshold) gc();
  }
  void gc();

  const NODE& node(int n) const { return m_nodes[n]; }
  int var_of(int n) const { return m_nodes[n].var; }
  int num_vars() const { return m_num_vars; }
  int live_nodes() const { return m_live; }
  int num_gcs() const { return m_gcs; }

  // Registers variable i (dense numbering: num_vars becomes at least i + 1).
  void touch_var(int i) {
    if (i >= m_num_vars) m_num_vars = i + 1;
  }
  // The reduced node (v, low, high).
  int mk(int v, int low, int high);

  int and_op(int a, int b);
  int or_op(int a, int b);
  int xor_op(int a, int b);
  int not_op(int a);
  int ite_op(int f, int g, int h);
  int compose_op(int f, int g, int v);
  int constrain_op(int f, int c);
  int exist_op(int f, int cube);
  int forall_op(int f, int cube);
  // Whether a implies b, without building a node.
  bool leq_op(int a, int b);

  // Support and size through the visit marks.
  void support(int f, std::vector<int>* out);
  int dag_size(int f);

 private:
  enum OP : int { OP_NONE = 0, OP_AND, OP_OR, OP_XOR, OP_NOT, OP_ITE, OP_COMPOSE, OP_CONSTRAIN, OP_EXIST, OP_FORALL, OP_LEQ };
  struct CACHE_ENTRY {
    int op;
    int a, b, c;
    int result;
  };

  static uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u;
    h ^= b * 0x85EBCA77u + (h << 6) + (h >> 2);
    h ^= c * 0xC2B2AE3Du + (h << 6) + (h >> 2);
    return h ^ (h >> 15);
  }
  // Unique-table hash. It keeps some locality (nodes whose high child differs by one land in
  // neighbouring buckets), which matters more than spread once the table outgrows the caches.
  static uint32_t node_hash(int v, int low, int high) {
    return static_cast<uint32_t>(high) + static_cast<uint32_t>(low) * 0x9E3779B1u +
           static_cast<uint32_t>(v) * 0x85EBCA77u;
  }
  CACHE_ENTRY& cache_slot(int op, int a, int b, int c) {
    return m_cache[hash3(static_cast<uint32_t>(a) + static_cast<uint32_t>(op) * 0x27d4eb2du,
                         static_cast<uint32_t>(b), static_cast<uint32_t>(c)) &
                   m_cache_mask];
  }
  bool cache_lookup(int op, int a, int b, int c, int* result) {
    const CACHE_ENTRY& e = cache_slot(op, a, b, c);
    if (e.op == op && e.a == a && e.b == b && e.c == c) {
      *result = e.result;
      return true;
    }
    return false;
  }
  void cache_store(int op, int a, int b, int c, int result) { cache_slot(op, a, b, c) = {op, a, b, c, result}; }
  void clear_cache();

  template <int OP>
  int apply2(int a, int b);
  template <int OP>
  int quantify(int f, int cube);
  // Visits every decision node reachable from f once.
  template <typename VISIT>
  void walk(int f, VISIT visit);
  void grow();
  void rehash(uint32_t buckets);
  // Fresh visit epoch; the marks array covers every node.
  uint32_t new_epoch();

  BDD_KBDD_MGR* m_owner;
  std::vector<NODE> m_nodes;
  std::vector<int> m_buckets;
  uint32_t m_bucket_mask = 0;
  int m_free = -1;
  int m_live = 2;
  int m_gc_threshold;
  int m_initial_threshold;
  uint32_t m_initial_cache = 0;
  int m_gcs = 0;
  std::vector<CACHE_ENTRY> m_cache;
  uint32_t m_cache_mask = 0;
  std::vector<uint32_t> m_visit;
  uint32_t m_epoch = 0;
  int m_num_vars = 0;
  long m_handles = 0;
};
