/*
 * Hands out id runs by size class: first a returned run of exactly that class, then a slice of the
 * last page, or an own allocation when larger than a page.
 */
#include "tdb_cell_node_store.h"

uint8_t TDB_CELL_NODE_STORE::class_for(uint32_t count) {
  // Counts 0 to 8 give class 0; 9 gives class 1, with 16 ids.
  uint8_t c = 0;
  while (run_size(c) < count) ++c;
  return c;
}

uint32_t* TDB_CELL_NODE_STORE::take(uint8_t size_class) {
  if (size_class < m_free.size() && !m_free[size_class].empty()) {
    uint32_t* run = m_free[size_class].back();
    m_free[size_class].pop_back();
    return run;
  }
  const uint32_t n = run_size(size_class);
  if (n > PAGE_IDS) {
    // A run larger than a page is allocated on its own.
    m_large.push_back(std::make_unique_for_overwrite<uint32_t[]>(n));
    return m_large.back().get();
  }
  // m_page_used starts at PAGE_IDS, so the first take opens a page too.
  if (PAGE_IDS - m_page_used < n) {
    m_pages.push_back(std::make_unique_for_overwrite<uint32_t[]>(PAGE_IDS));
    m_page_used = 0;
  }
  uint32_t* run = m_pages.back().get() + m_page_used;
  m_page_used += n;
  return run;
}

void TDB_CELL_NODE_STORE::give_back(uint32_t* run, uint8_t size_class) {
  if (m_free.size() <= size_class) m_free.resize(size_class + 1);
  m_free[size_class].push_back(run);
}
