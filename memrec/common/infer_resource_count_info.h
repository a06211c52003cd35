// The resources left while the selection decides: free memory blocks per kind (0 small, 1 medium,
// 2 large), free registers, and the three block kinds (null where the family has none). The
// selection fills it; splitting a shift register may lower the counts.
#pragma once

class OPT_RAM_BLOCK_INFO;

class INFER_RESOURCE_COUNT_INFO {
 public:
  int m_ram_available[3] = {0, 0, 0};
  int m_dffs_available = 0;
  OPT_RAM_BLOCK_INFO* m_small_kind = nullptr;
  OPT_RAM_BLOCK_INFO* m_medium_kind = nullptr;
  OPT_RAM_BLOCK_INFO* m_large_kind = nullptr;

  OPT_RAM_BLOCK_INFO* kind(int i) const { return i == 0 ? m_small_kind : i == 1 ? m_medium_kind : m_large_kind; }
};
