/*
 * Turns RAM atoms into slice records, compares such records, and checks RAM shapes against a
 * replaceable set of rules. The packager creates and owns the slices, and the packing checker
 * compares two of them by block type, the flags of both ports and the feed-through mode. The
 * legality checks work on a copy of the shared rules taken under a lock, and a test reset brings
 * the default rules back.
 */
#include "sutil_ram_checkers.h"

#include <algorithm>
#include <mutex>

#include "host_test.h"
#include "rtl_sgate_util.h"

namespace {

std::mutex s_lock;
SUTIL_RAM_LEGALITY_RULES s_rules;

void reset_rules() {
  std::lock_guard<std::mutex> g(s_lock);
  s_rules = SUTIL_RAM_LEGALITY_RULES();
}

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
bool is_power_of_two(long v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* SUTIL_RAM_CHECKER_SGATE_PACKAGER::package_sgate_data(
    const CDB_SGATE_WYSIWYG_RAM_BLOCK* atom) {
  if (atom == nullptr) return nullptr;
  // Each slice is allocated on its own, so pointers returned earlier stay valid as more are added.
  // They last only as long as the packager keeps its slices.
  m_slices.push_back(std::make_unique<SUTIL_RAM_PACKING_CHECKER_SLICE_INFO>(
      atom->get_block_type(), atom->port(0).flags, atom->port(1).flags, atom->get_mixed_port_feed_through_mode()));
  return m_slices.back().get();
}

bool SUTIL_RAM_CHECKER_SGATE_PACKAGER::all_non_datain_iterms_match(const CDB_SGATE_NODE* a,
                                                                   const CDB_SGATE_NODE* b) const {
  if (a == nullptr || b == nullptr) return false;
  // Checks one direction: every input of x except the data inputs needs a partner in y with the
  // same port type, index, source and inversion.
  auto matches = [](const CDB_SGATE_NODE* x, const CDB_SGATE_NODE* y) {
    for (const CDB_SGATE_ITERM* it : x->get_iterms()) {
      if (it->get_port_type() == DB_IN_DATAIN || it->get_port_type() == DB_IN_DATAIN_B) continue;
      const CDB_SGATE_ITERM* other = y->get_iterm_by_type(it->get_port_type(), it->get_index());
      if (other == nullptr || !rtl_iterms_have_same_source(it, other) || it->is_inverted() != other->is_inverted())
        return false;
    }
    return true;
  };
  // Run both ways, since an input that only b has would go unnoticed when walking a alone.
  return matches(a, b) && matches(b, a);
}

bool SUTIL_RAM_PACKING_CHECKER::are_ram_slices_compatible(const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* a,
                                                          const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* b) const {
  return a != nullptr && b != nullptr && a->get_block_type() == b->get_block_type() &&
         a->get_ram_flags(0) == b->get_ram_flags(0) && a->get_ram_flags(1) == b->get_ram_flags(1) &&
         a->get_mixed_port_feed_through_mode() == b->get_mixed_port_feed_through_mode();
}

bool SUTIL_RAM_LEGALITY_CHECKER::byte_enable_is_legal(int data_width, int count, int byte_width) const {
  if (count <= 0 || byte_width <= 0 || data_width <= 0) return false;
  // One enable covering the whole word is legal whatever widths the rules list.
  if (count == 1 && byte_width == data_width) return true;
  SUTIL_RAM_LEGALITY_RULES r = get_rules();
  // Example: 4 enables of 9 bits fit a width of 36 if 9 is a listed byte width, but never a width
  // of 32.
  return r.byte_widths.count(byte_width) != 0 && count * byte_width == data_width;
}

bool SUTIL_RAM_LEGALITY_CHECKER::mixed_width_ram_is_legal(int read_depth, int write_depth, int read_width,
                                                          int write_width, int read_address_width,
                                                          int write_address_width, bool has_byte_enables) const {
  if (read_depth <= 0 || write_depth <= 0 || read_width <= 0 || write_width <= 0) return false;
  // Both ports must see the same number of bits: 1024 x 8 matches 256 x 32.
  if (static_cast<long>(read_depth) * read_width != static_cast<long>(write_depth) * write_width) return false;
  const int wide = std::max(read_width, write_width), narrow = std::min(read_width, write_width);
  // Widths 8 and 32 give the ratio 4 and pass; 8 and 24 give 3 and are refused.
  if (wide % narrow != 0 || !is_power_of_two(wide / narrow)) return false;
  SUTIL_RAM_LEGALITY_RULES r = get_rules();
  if (wide / narrow > (has_byte_enables ? r.max_mixed_ratio_with_byte_enables : r.max_mixed_ratio)) return false;
  // Must come before the shifts below, which are undefined for negative or too large counts; 30
  // also fits a 32-bit long.
  if (read_address_width < 0 || read_address_width > 30 || write_address_width < 0 || write_address_width > 30)
    return false;
  // Ten address bits reach 1024 words, so a depth of 1025 needs eleven.
  return (1L << read_address_width) >= read_depth && (1L << write_address_width) >= write_depth;
}

void SUTIL_RAM_LEGALITY_CHECKER::set_rules(const SUTIL_RAM_LEGALITY_RULES& rules) {
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_rules);
    return true;
  }();
  (void)hooked;
  std::lock_guard<std::mutex> g(s_lock);
  s_rules = rules;
}

// Returns a copy, so a caller can go on using the rules after the lock is released.
SUTIL_RAM_LEGALITY_RULES SUTIL_RAM_LEGALITY_CHECKER::get_rules() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_rules;
}
