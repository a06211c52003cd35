// Storage of the timer's per-node value lists (arrivals, required times, endpoint slacks): short
// runs of records in large pages shared by all nodes, so a node costs a reference and a count, not a
// heap block of its own.
//
// A run lies in one page and is addressed by a 32-bit reference (page index << page bits | offset).
// Pages never move, so a run stays put while others are added. A run that becomes too small for its
// list is replaced by a new one (the old run is garbage until the pool is reset or the owner copies
// its lists into a fresh pool). Runs have power-of-two sizes, so a list that shrinks and grows again
// keeps its run.
//
// Several threads may allocate at once: each holds a CURSOR over a chunk it took from the pool (the
// lock is taken only for a new chunk). For that the page table must not grow while threads run:
// reserve_pages() before a parallel phase sizes it for the worst case.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "msg_internal_error.h"

template <class T>
class TDC_SLOT_POOL {
 public:
  struct CURSOR {
    uint32_t m_next = 0;
    uint32_t m_end = 0;
    uint64_t m_epoch = 0;
  };

  // Drops every run; runs of up to max_run records must fit a page. Pages of the right size are kept.
  void reset(uint32_t max_run) {
    uint32_t bits = 16;
    while ((uint64_t{1} << bits) < uint64_t{4} * max_run) ++bits;
    if (bits != m_bits) m_pages.clear();
    m_bits = bits;
    m_page = 0;
    m_fill = 0;
    m_used = 0;
    m_epoch = ++s_epochs;
  }
  // Makes room in the page table for at least `slots` more records without moving it.
  void reserve_pages(uint64_t slots, uint32_t threads) {
    uint64_t pages = m_page + 1 + 2 * slots / page_size() + 2 * uint64_t{threads} + 4;
    if (pages > (uint64_t{1} << (32 - m_bits))) pages = uint64_t{1} << (32 - m_bits);
    m_pages.reserve(static_cast<size_t>(pages));
  }

  T* at(uint32_t ref) { return m_pages[ref >> m_bits].get() + (ref & (page_size() - 1)); }
  const T* at(uint32_t ref) const { return m_pages[ref >> m_bits].get() + (ref & (page_size() - 1)); }

  // A run of n records (n > 0, at most the reset's max_run), from the cursor's chunk.
  uint32_t allocate(uint32_t n, CURSOR& c) {
    if (c.m_epoch != m_epoch || c.m_end - c.m_next < n) take_chunk(n, c);
    uint32_t ref = c.m_next;
    c.m_next += n;
    return ref;
  }
  // Records handed out in chunks since the reset (runs in use, garbage and unused chunk tails).
  uint64_t get_used() const { return m_used; }

 private:
  static constexpr uint32_t s_chunk = 1024;
  uint32_t page_size() const { return uint32_t{1} << m_bits; }

  void take_chunk(uint32_t n, CURSOR& c) {
    std::lock_guard<std::mutex> hold(m_lock);
    uint32_t want = n > s_chunk ? n : s_chunk;
    if (m_page >= m_pages.size() || page_size() - m_fill < want) {
      if (m_page < m_pages.size()) ++m_page;
      if (m_page == m_pages.size()) {
        if (m_pages.size() == m_pages.capacity() && m_parallel_guard)
          MSG_INTERNAL_ERROR::report("slot pool page table reserved", "TDC", __FILE__, __LINE__);
        if (uint64_t{m_page} >= (uint64_t{1} << (32 - m_bits)))
          MSG_INTERNAL_ERROR::report("slot pool within 32-bit references", "TDC", __FILE__, __LINE__);
        m_pages.emplace_back(new T[page_size()]);
      }
      m_fill = 0;
    }
    c.m_next = (m_page << m_bits) | m_fill;
    c.m_end = c.m_next + want;
    c.m_epoch = m_epoch;
    m_fill += want;
    m_used += want;
  }

  std::vector<std::unique_ptr<T[]>> m_pages;
  uint32_t m_bits = 0;
  uint32_t m_page = 0;  // the page chunks come from
  uint32_t m_fill = 0;  // its first free record
  uint64_t m_used = 0;
  uint64_t m_epoch = ++s_epochs;  // unique over all pools of the type: a cursor names the reset it took its chunk in
  static inline std::atomic<uint64_t> s_epochs{0};
  bool m_parallel_guard = false;
  std::mutex m_lock;

 public:
  // While on, a page table that would have to move is an internal error (threads read it).
  void set_parallel(bool on) { m_parallel_guard = on; }
};
