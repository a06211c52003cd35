/*
 * Serves a block from the free list first, then from the unused part of the current slab, and adds
 * a slab only when neither has one. One mutex guards the list and the slab pointers, and slabs are
 * freed only with the pool.
 */
#include "cdb_atom_block_pool.h"

#include <algorithm>
#include <new>

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool s_pooled = false;
#else
constexpr bool s_pooled = true;
#endif
}  // namespace

// Rounded up so that carved blocks stay pointer-aligned and can hold the free-list link: with
// 8-byte pointers 20 becomes 24.
CDB_ATOM_BLOCK_POOL::CDB_ATOM_BLOCK_POOL(size_t block_size)
    : m_block_size((block_size + alignof(void*) - 1) / alignof(void*) * alignof(void*)) {}

void* CDB_ATOM_BLOCK_POOL::allocate() {
  if (!s_pooled) return ::operator new(m_block_size);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_free != nullptr) {
    void* block = m_free;
    m_free = *static_cast<void**>(block);
    return block;
  }
  if (m_next == nullptr || static_cast<size_t>(m_end - m_next) < m_block_size) {
    // m_end still marks the end of the last slab, so the difference is that slab's full size.
    const size_t bytes = m_slabs.empty() ? s_first_slab_bytes : std::min(2 * static_cast<size_t>(m_end - m_slabs.back().get()), s_max_slab_bytes);
    m_slabs.emplace_back(new char[bytes]);
    m_next = m_slabs.back().get();
    m_end = m_next + bytes;
  }
  void* block = m_next;
  m_next += m_block_size;
  return block;
}

void CDB_ATOM_BLOCK_POOL::release(void* block) {
  if (block == nullptr) return;
  if (!s_pooled) {
    ::operator delete(block);
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  *static_cast<void**>(block) = m_free;
  m_free = block;
}
