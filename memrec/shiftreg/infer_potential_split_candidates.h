// One group of bits of a shift-register candidate being split by hierarchy: the bits of one or
// more hierarchies that will share a component (or stay registers), with their merge setting and
// the block kind assigned to them.
#pragma once

#include <vector>

class HDB_SGATE_INSTANCE_NAME;
class OPT_SHIFT_REG_POTENTIAL_CANDIDATE;

constexpr int INFER_OFF = 1;

struct INFER_POTENTIAL_SPLIT_CANDIDATES {
  // 0 merging allowed by the user, INFER_OFF not allowed, 2 automatic.
  int m_merge_allowed = 2;
  const HDB_SGATE_INSTANCE_NAME* m_hierarchy = nullptr;
  int m_num_hierarchies = 1;
  // 0 small, 1 medium, 2 large kind, 3 plain registers.
  int m_assigned_block_type = 0;
  std::vector<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> m_bits;  // not owned
};

bool infer_width_cmp(const INFER_POTENTIAL_SPLIT_CANDIDATES& a, const INFER_POTENTIAL_SPLIT_CANDIDATES& b);
bool infer_width_cmp_inv(const INFER_POTENTIAL_SPLIT_CANDIDATES& a, const INFER_POTENTIAL_SPLIT_CANDIDATES& b);
// Appends b's bits to a's and adds b's hierarchy count; b is not changed.
void infer_merge_candidates(INFER_POTENTIAL_SPLIT_CANDIDATES* a, INFER_POTENTIAL_SPLIT_CANDIDATES* b);
