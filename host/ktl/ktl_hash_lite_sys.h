// KTL_HASH_LITE<K, V, OPS>: the host's light chained hash map. Nodes (key, value, next) come from a
// pool whose first chunk is 512 bytes. Subscript inserts a value-initialised entry when the key is
// absent. A table must not grow while it is being walked (advancing a stale position is an internal
// error).
#pragma once

#include "ktl_hash_lite_table_sys.h"

template <typename K, typename V>
struct KTL_HASH_LITE_NODE {
  K m_key;
  V m_value;
  KTL_HASH_LITE_NODE* m_next;
  const K& key() const { return m_key; }
  V& value() { return m_value; }
};

struct KTL_HASH_LITE_TRAITS {
  static constexpr const char* stale_text = "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())";
  static constexpr const char* source = "ktl_hash_lite_sys.h";
};

template <typename K, typename V, typename OPS = KTL_OPS<K>>
class KTL_HASH_LITE : public KTL::HASH_LITE_TABLE<KTL_HASH_LITE_NODE<K, V>, K, OPS, 512> {
  using BASE = KTL::HASH_LITE_TABLE<KTL_HASH_LITE_NODE<K, V>, K, OPS, 512>;

 public:
  using NODE = KTL_HASH_LITE_NODE<K, V>;
  using POSITION = KTL::HASH_LITE_POSITION<BASE, NODE, KTL_HASH_LITE_TRAITS>;

  POSITION find(const K& key) const {
    uint32_t b;
    NODE* n = this->find_node(key, &b);
    return n ? POSITION(this, n, b) : end();
  }

  V& operator[](const K& key) {
    uint32_t b;
    if (NODE* n = this->find_node(key, &b)) return n->m_value;
    return this->insert_node(key, V{})->m_value;
  }

  // Sets the value of the key, inserting it when absent.
  void set(const K& key, const V& value) { (*this)[key] = value; }

  POSITION begin() const {
    uint32_t b = 0;
    NODE* n = this->first_from(&b);
    return n ? POSITION(this, n, b) : end();
  }
  POSITION end() const { return POSITION(this, nullptr, this->bucket_count()); }
};
