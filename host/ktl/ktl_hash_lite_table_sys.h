// The chained table shared by the light hash map and set: a bucket array of node chains, nodes taken
// from a free list of released nodes or from a pool, never returned before destruction. The table
// starts with ktl_hash_lite_get_next_prime(60) buckets and no storage; the first insertion allocates
// the zeroed bucket array and the pool. When an insertion makes the count exceed bucket count * 4 / 5
// the table grows to ktl_hash_lite_50_percent_increase_size(bucket count) buckets.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "ktl_mem_pool_sys.h"
#include "ktl_ops_sys.h"
#include "msg_internal_error.h"

// Smallest prime not below n (the largest 32-bit prime for larger n).
unsigned ktl_hash_lite_get_next_prime(unsigned n);
// The bucket count after growth from n: the next prime from n + n / 2.
unsigned ktl_hash_lite_50_percent_increase_size(unsigned n);

namespace KTL {

// NODE has m_key and m_next; POOL_CHUNK is the pool's first chunk size.
template <typename NODE, typename K, typename OPS, uint32_t POOL_CHUNK>
class HASH_LITE_TABLE {
 public:
  HASH_LITE_TABLE() : m_bucket_count(ktl_hash_lite_get_next_prime(60)), m_max_count(max_for(m_bucket_count)) {}
  HASH_LITE_TABLE(const HASH_LITE_TABLE&) = delete;
  HASH_LITE_TABLE& operator=(const HASH_LITE_TABLE&) = delete;
  ~HASH_LITE_TABLE() {
    if (m_pool) {
      for (uint32_t b = 0; b < m_bucket_count; ++b)
        for (NODE* n = m_buckets[b]; n;) {
          NODE* next = n->m_next;
          n->~NODE();
          n = next;
        }
      delete m_pool;
    }
    delete[] m_buckets;
  }

  uint32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  uint32_t bucket_count() const { return m_bucket_count; }
  uint32_t max_count() const { return m_max_count; }
  const KTL_MEM_POOL* pool() const { return m_pool; }

  // Removes the key; its node goes to the free list. True when the key was present.
  bool erase(const K& key) {
    if (!m_buckets) return false;
    NODE** link = &m_buckets[OPS::hash(key) % m_bucket_count];
    for (; *link; link = &(*link)->m_next) {
      if (!OPS::equal((*link)->m_key, key)) continue;
      NODE* n = *link;
      *link = n->m_next;
      n->~NODE();
      *reinterpret_cast<NODE**>(static_cast<void*>(n)) = m_free_list;
      m_free_list = n;
      --m_count;
      return true;
    }
    return false;
  }

 protected:
  static uint32_t max_for(uint32_t buckets) {
    return static_cast<uint32_t>(static_cast<int32_t>(buckets * 4u) / 5);
  }

  NODE* find_node(const K& key, uint32_t* bucket) const {
    *bucket = OPS::hash(key) % m_bucket_count;
    if (!m_buckets) return nullptr;
    for (NODE* n = m_buckets[*bucket]; n; n = n->m_next)
      if (OPS::equal(n->m_key, key)) return n;
    return nullptr;
  }

  // Links a new node (constructed from args) at the head of the key's bucket; grows afterwards.
  template <typename... ARGS>
  NODE* insert_node(const K& key, ARGS&&... args) {
    if (!m_buckets) {
      m_buckets = new NODE*[m_bucket_count]();
      m_pool = new KTL_MEM_POOL(POOL_CHUNK);
    }
    void* mem;
    if (m_free_list) {
      mem = m_free_list;
      m_free_list = *reinterpret_cast<NODE**>(mem);
    } else {
      mem = m_pool->allocate(sizeof(NODE));
    }
    uint32_t b = OPS::hash(key) % m_bucket_count;
    NODE* n = new (mem) NODE{key, std::forward<ARGS>(args)..., m_buckets[b]};
    m_buckets[b] = n;
    if (++m_count > m_max_count) grow();
    return n;
  }

  // The first node at or after bucket b (updating b); null at the end.
  NODE* first_from(uint32_t* b) const {
    if (!m_buckets) return nullptr;
    for (; *b < m_bucket_count; ++*b)
      if (m_buckets[*b]) return m_buckets[*b];
    return nullptr;
  }

 private:
  void grow() {
    uint32_t n = ktl_hash_lite_50_percent_increase_size(m_bucket_count);
    NODE** fresh = new NODE*[n]();
    for (uint32_t b = 0; b < m_bucket_count; ++b)
      for (NODE* node = m_buckets[b]; node;) {
        NODE* next = node->m_next;
        uint32_t nb = OPS::hash(node->m_key) % n;
        node->m_next = fresh[nb];
        fresh[nb] = node;
        node = next;
      }
    delete[] m_buckets;
    m_buckets = fresh;
    m_bucket_count = n;
    m_max_count = max_for(n);
  }

  uint32_t m_count = 0;
  uint32_t m_bucket_count;
  uint32_t m_max_count;
  NODE** m_buckets = nullptr;
  NODE* m_free_list = nullptr;
  KTL_MEM_POOL* m_pool = nullptr;

  template <typename, typename, typename>
  friend class HASH_LITE_POSITION;
};

// A position in a light table, also its iterator: buckets in ascending index, each chain from its
// head. Advancing a position after the table changed its bucket count is an internal error whose
// text TRAITS gives.
template <typename TABLE, typename NODE, typename TRAITS>
class HASH_LITE_POSITION {
 public:
  HASH_LITE_POSITION() = default;
  HASH_LITE_POSITION(const TABLE* table, NODE* node, uint32_t bucket)
      : m_table(table), m_node(node), m_bucket(bucket), m_bucket_cnt(table ? table->bucket_count() : 0) {}

  NODE* node() const { return m_node; }
  uint32_t bucket() const { return m_bucket; }
  explicit operator bool() const { return m_node != nullptr; }
  NODE& operator*() const { return *m_node; }
  NODE* operator->() const { return m_node; }
  bool operator==(const HASH_LITE_POSITION& o) const { return m_node == o.m_node; }
  bool operator!=(const HASH_LITE_POSITION& o) const { return m_node != o.m_node; }

  HASH_LITE_POSITION& operator++() {
    if (!(m_table != nullptr && m_bucket_cnt == m_table->bucket_count()))
      MSG_INTERNAL_ERROR::report(TRAITS::stale_text, "PHOPT", TRAITS::source, __LINE__);
    if (!m_node) return *this;
    m_node = m_node->m_next;
    if (!m_node) {
      ++m_bucket;
      m_node = m_table->first_from(&m_bucket);
    }
    return *this;
  }

 private:
  const TABLE* m_table = nullptr;
  NODE* m_node = nullptr;
  uint32_t m_bucket = 0;
  uint32_t m_bucket_cnt = 0;
};

}  // namespace KTL
