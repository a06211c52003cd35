// KTL_HASH_SET_LITE<K, OPS>: the light hash map without values. Nodes (key, next) come from a pool
// whose first chunk is 256 bytes.
#pragma once

#include <utility>

#include "ktl_hash_lite_table_sys.h"

template <typename K>
struct KTL_HASH_SET_LITE_NODE {
  K m_key;
  KTL_HASH_SET_LITE_NODE* m_next;
  const K& key() const { return m_key; }
};

struct KTL_HASH_SET_LITE_TRAITS {
  static constexpr const char* stale_text = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";
  static constexpr const char* source = "ktl_hash_set_lite_sys.h";
};

template <typename K, typename OPS = KTL_OPS<K>>
class KTL_HASH_SET_LITE : public KTL::HASH_LITE_TABLE<KTL_HASH_SET_LITE_NODE<K>, K, OPS, 256> {
  using BASE = KTL::HASH_LITE_TABLE<KTL_HASH_SET_LITE_NODE<K>, K, OPS, 256>;

 public:
  using NODE = KTL_HASH_SET_LITE_NODE<K>;
  using POSITION = KTL::HASH_LITE_POSITION<BASE, NODE, KTL_HASH_SET_LITE_TRAITS>;

  // (node, true) when newly inserted, (node, false) when the key was present.
  std::pair<NODE*, bool> insert(const K& key) {
    uint32_t b;
    if (NODE* n = this->find_node(key, &b)) return {n, false};
    return {this->insert_node(key), true};
  }

  POSITION find(const K& key) const {
    uint32_t b;
    NODE* n = this->find_node(key, &b);
    return n ? POSITION(this, n, b) : end();
  }
  bool contains(const K& key) const { return static_cast<bool>(find(key)); }

  POSITION begin() const {
    uint32_t b = 0;
    NODE* n = this->first_from(&b);
    return n ? POSITION(this, n, b) : end();
  }
  POSITION end() const { return POSITION(this, nullptr, this->bucket_count()); }
};
