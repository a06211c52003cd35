// Chunked memory pool for small blocks that live as long as the pool. Blocks are handed out in bump
// fashion from zeroed chunks; single blocks are never returned, the pool frees every chunk when it is
// destroyed. Standard chunks grow geometrically: every `period` new chunks the standard size doubles,
// up to the maximum. The chunk after the first is kept with the most free bytes in front, so that a
// request the first chunk cannot serve usually fits the second.
#pragma once

#include <cstdint>
#include <cstring>

#include "mem_initializer.h"

class KTL_MEM_POOL {
 public:
  struct CHUNK {
    CHUNK* m_next;
    unsigned char* m_buffer;
    unsigned char* m_alloc;
    uint32_t m_free;
    uint32_t size() const { return static_cast<uint32_t>(m_alloc - m_buffer) + m_free; }
  };

  explicit KTL_MEM_POOL(uint32_t first_chunk_size, uint32_t max_chunk_size = 4096, uint8_t period = 4,
                        uint32_t full_threshold = 7)
      : m_countdown(period),
        m_period(period),
        m_chunk_size(first_chunk_size),
        m_max_chunk_size(max_chunk_size),
        m_unused(4),
        m_full_threshold(full_threshold) {}
  KTL_MEM_POOL(const KTL_MEM_POOL&) = delete;
  KTL_MEM_POOL& operator=(const KTL_MEM_POOL&) = delete;
  ~KTL_MEM_POOL() {
    for (CHUNK* c = m_first; c;) {
      CHUNK* next = c->m_next;
      delete[] c->m_buffer;
      delete c;
      c = next;
    }
  }

  // Zeroed memory of at least `size` bytes (a multiple of 8; a request of 0 takes 8 so that every
  // block is distinct), valid until the pool is destroyed.
  void* allocate(unsigned size) {
    uint32_t need = size == 0 ? 8u : (static_cast<uint32_t>(size) + 7u) & ~7u;
    if (m_first && m_first->m_free >= need) return take(m_first, need);
    CHUNK* second = m_first ? m_first->m_next : nullptr;
    if (second && second->m_free >= need) {
      CHUNK* former = m_first;
      unlink_first();  // second is now first
      void* p = take(second, need);
      put_back(former);
      return p;
    }
    CHUNK* fresh = make_chunk(need);
    void* p = take(fresh, need);
    if (fresh->m_free > m_full_threshold) {
      CHUNK* former = m_first;
      if (former) unlink_first();
      fresh->m_next = m_first;
      m_first = fresh;
      if (!m_last) m_last = fresh;
      if (former) put_back(former);
    } else {
      append(fresh);
    }
    return p;
  }

  // Size class of a standard chunk of s bytes.
  static uint32_t size_class(uint32_t s) {
    struct STEP {
      uint32_t limit, granule;  // granule 0: the limit itself
    };
    static const STEP steps[] = {{8, 0},      {256, 16},    {512, 32},    {768, 64},    {1536, 128},
                                 {3328, 256}, {4096, 0},    {5120, 512},  {6144, 0},    {6656, 0},
                                 {8192, 0},   {10240, 1024}, {12288, 0},  {13312, 0},   {16384, 0},
                                 {24576, 4096}, {26624, 0}};
    for (const STEP& st : steps)
      if (s <= st.limit) return st.granule == 0 ? st.limit : round_up(s, st.granule);
    return round_up(s, 8192);
  }

  // Inspection.
  const CHUNK* first_chunk() const { return m_first; }
  uint32_t standard_chunk_size() const { return m_chunk_size; }
  unsigned chunk_count() const {
    unsigned n = 0;
    for (const CHUNK* c = m_first; c; c = c->m_next) ++n;
    return n;
  }

 private:
  static uint32_t round_up(uint32_t s, uint32_t g) { return (s + g - 1) / g * g; }

  static void* take(CHUNK* c, uint32_t need) {
    unsigned char* p = c->m_alloc;
    c->m_alloc += need;
    c->m_free -= need;
    return p;
  }

  CHUNK* make_chunk(uint32_t need) {
    uint32_t bytes = need;
    if (need < m_chunk_size) {
      bytes = size_class(m_chunk_size);
      if (--m_countdown == 0) {
        m_countdown = m_period;
        m_chunk_size = m_chunk_size * 2 > m_max_chunk_size ? m_max_chunk_size : m_chunk_size * 2;
      }
    }
    CHUNK* c = new (MEM_ALLOC_ZERO_TAG()) CHUNK;
    c->m_buffer = new unsigned char[bytes]();
    c->m_alloc = c->m_buffer;
    c->m_free = bytes;
    return c;
  }

  void unlink_first() {
    m_first = m_first->m_next;
    if (!m_first) m_last = nullptr;
  }

  void append(CHUNK* c) {
    c->m_next = nullptr;
    if (m_last)
      m_last->m_next = c;
    else
      m_first = c;
    m_last = c;
  }

  // Re-inserts a chunk that has just lost the first place: right after the first chunk, before the
  // first chunk with no more free bytes, when it still has room; at the end when it is full.
  void put_back(CHUNK* c) {
    if (c->m_free <= m_full_threshold || !m_first) {
      append(c);
      return;
    }
    CHUNK* prev = m_first;
    while (prev->m_next && prev->m_next->m_free > c->m_free) prev = prev->m_next;
    c->m_next = prev->m_next;
    prev->m_next = c;
    if (!c->m_next) m_last = c;
  }

  uint8_t m_countdown;
  uint8_t m_period;
  uint32_t m_chunk_size;
  uint32_t m_max_chunk_size;
  uint32_t m_unused;  // a further pool setting that allocation does not consult
  uint32_t m_full_threshold;
  CHUNK* m_first = nullptr;
  CHUNK* m_last = nullptr;
};
