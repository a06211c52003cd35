/*
 * Picks prime bucket counts for the light hash tables by trial division: 60 gives 61, and growing
 * from 61 starts at 91 and ends at 97.
 */
#include "ktl_hash_lite_table_sys.h"

namespace {

bool is_prime(unsigned n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (unsigned d = 3; d <= n / d; d += 2)
    if (n % d == 0) return false;
  return true;
}

}  // namespace

unsigned ktl_hash_lite_get_next_prime(unsigned n) {
  const unsigned largest = 4294967291u;  // the largest prime below 2^32
  if (n >= largest) return largest;
  while (!is_prime(n)) ++n;
  return n;
}

unsigned ktl_hash_lite_50_percent_increase_size(unsigned n) {
  unsigned grown = n + n / 2;
  // A wrapped sum is smaller than n.
  if (grown < n) grown = 4294967291u;
  return ktl_hash_lite_get_next_prime(grown);
}
