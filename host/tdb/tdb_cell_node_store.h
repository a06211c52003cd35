// Storage of the node-id lists of the timing netlist's cells. A cell's ids sit in one run of 8, 16,
// 32 ... slots carved from pages of 64K ids that never move; a run given back (a cell outgrew it or
// was removed) keeps its contents and goes on a free list of its size for the next cell to take.
// Next to a growing vector per list this saves the allocator header and the spare capacity of each
// of a netlist's millions of small lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TDB_CELL_NODE_STORE {
 public:
  // Size class of a run: class c holds 8 << c ids.
  static constexpr uint32_t run_size(uint8_t size_class) { return 8u << size_class; }
  // The smallest class that holds `count` ids.
  static uint8_t class_for(uint32_t count);

  // A run of the class (contents unspecified); its address is stable for the store's life.
  uint32_t* take(uint8_t size_class);
  void give_back(uint32_t* run, uint8_t size_class);

 private:
  static constexpr uint32_t PAGE_IDS = 1u << 16;
  std::vector<std::unique_ptr<uint32_t[]>> m_pages;
  std::vector<std::unique_ptr<uint32_t[]>> m_large;  // runs larger than a page
  uint32_t m_page_used = PAGE_IDS;  // of the last page
  std::vector<std::vector<uint32_t*>> m_free;  // by class
};
