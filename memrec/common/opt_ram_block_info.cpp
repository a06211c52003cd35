/*
 * Models kinds of memory block as data tables plus a few rules, and answers whether a memory may
 * go into a kind, how many blocks it takes and how full they get. The constructors load capacities
 * and shapes, and the shared arithmetic in the base class reads them; derived kinds override the
 * acceptance rules and, in one case, the utilisation. Block counting is the centre: utilisation
 * divides by the count, and the half-block test behind packing uses both. Counting does not
 * consult the acceptance rules, so a caller has to ask those separately. The factory functions at
 * the end choose the kinds by family number.
 */
#include "opt_ram_block_info.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_ram_block_candidate.h"
#include "mem_initializer.h"
#include "opt_ram_wysiwyg_group.h"
#include "rtl_family_info.h"
#include "sutil_ram_checkers.h"

namespace {

// Division rounded up without the usual a + b - 1, which could overflow. C++ division truncates
// toward zero, so one is added only when there is a remainder and the signs agree: 10 / 4 gives 3,
// while -3 / 4 stays 0. The divisor must not be zero.
int64_t ceil_div(int64_t a, int64_t b) {
  return a / b + ((a % b != 0 && (a > 0) == (b > 0)) ? 1 : 0);
}

// Depth of a candidate for the kinds' size limits: the deeper of its two ports.
int candidate_depth(const OPT_RAM_BLOCK_CANDIDATE* c) {
  // With ports of different widths the two depths differ: a memory read as 256 words and written
  // as 1024 is held against a limit as 1024 deep. Block counting, by contrast, goes by the read
  // depth.
  return std::max(c->get_ram_read_depth(), c->get_ram_write_depth());
}

// Configurations whose flag is set on all but the first.
std::vector<OPT_RAM_BLOCK_CONFIG> flagged_after_first(std::vector<OPT_RAM_BLOCK_CONFIG> configs) {
  for (size_t i = 1; i < configs.size(); ++i) configs[i].flag = true;
  return configs;
}

// Host RAM flags of a memory-block slice.
constexpr int RAM_FLAG_1 = 1;
constexpr int RAM_FLAG_3 = 3;
constexpr int RAM_FLAG_TRUE_DUAL_PORT = 30;

// What the kinds' group rules read: the group's first memory-block atom and its slice record as the
// family's packager packages it.
struct GROUP_ATOM {
  // A missing family info becomes family 0 and a group without atoms a null atom; both still go
  // through the packager, so users of this struct test `slice` before anything else.
  explicit GROUP_ATOM(const OPT_RAM_WYSIWYG_GROUP* group, const RTL_FAMILY_INFO* family_info)
      : packager(family_info ? family_info->get_family() : 0),
        atom(group->get_ram_blocks().empty() ? nullptr : group->get_ram_blocks().front()),
        slice(packager.package_sgate_data(atom)) {}
  // Dereferences `slice`, so it may be called only after that pointer has been checked.
  bool is_tdp() const { return slice->has_ram_flag(0, RAM_FLAG_TRUE_DUAL_PORT); }

  // The declaration order matters: members are initialised in this order, and `slice` is computed
  // from `packager` and `atom`.
  SUTIL_RAM_CHECKER_SGATE_PACKAGER packager;
  const CDB_SGATE_WYSIWYG_RAM_BLOCK* atom;
  const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* slice;
};

// The LUT-memory rule shared by the LUMTAB kinds: not true dual-port, at most `max_depth` words,
// two equal widths.
bool lumtab_takes(const OPT_RAM_WYSIWYG_GROUP* group, const GROUP_ATOM& g, int max_depth) {
  // The slice test must stay first, as is_tdp() reads through it. A true result therefore also
  // tells the caller that the slice is not null.
  return g.slice && !g.is_tdp() && group->get_depth() <= max_depth &&
         group->get_width() == group->get_other_width();
}

template <class KIND>
OPT_RAM_BLOCK_INFO* make_kind(RTL_FAMILY_INFO* info) {
  // The tag selects a special operator new, and the family table creates its kinds through this
  // one place. A kind needs a constructor that takes just the family info pointer, which may be
  // null because the constructors only store it.
  return new (MEM_ALLOC_ZERO_TAG()) KIND(info);
}

}  // namespace

// The configurations must be listed from shallowest to deepest, because the lookups stop at the
// first one that is deep enough. A deeper shape placed earlier would give too narrow a width and
// too many blocks.
OPT_RAM_BLOCK_INFO::OPT_RAM_BLOCK_INFO(RTL_FAMILY_INFO* family_info, int bits_with_parity,
                                       int bits_without_parity, int max_width,
                                       std::vector<int> parity_widths,
                                       std::vector<OPT_RAM_BLOCK_CONFIG> configurations)
    : m_bits_with_parity(bits_with_parity),
      m_bits_without_parity(bits_without_parity),
      m_max_width(max_width),
      m_parity_widths(std::move(parity_widths)),
      m_configurations(std::move(configurations)),
      m_family_info(family_info) {}

OPT_RAM_BLOCK_INFO::~OPT_RAM_BLOCK_INFO() = default;

// Lets a derived constructor replace what its base constructor loaded. The widest port is not a
// parameter and keeps its earlier value, so a new geometry has to suit it.
void OPT_RAM_BLOCK_INFO::set_geometry(int bits_with_parity, int bits_without_parity,
                                      std::vector<int> parity_widths,
                                      std::vector<OPT_RAM_BLOCK_CONFIG> configurations) {
  m_bits_with_parity = bits_with_parity;
  m_bits_without_parity = bits_without_parity;
  m_parity_widths = std::move(parity_widths);
  m_configurations = std::move(configurations);
}

// Swaps the shapes alone; capacities, parity widths and the widest port stay, and the new list
// must again run from shallow to deep.
void OPT_RAM_BLOCK_INFO::set_configurations(std::vector<OPT_RAM_BLOCK_CONFIG> configurations) {
  m_configurations = std::move(configurations);
}

// Accepts without looking at the argument, so kinds that do not override this have no depth, port
// or content restriction.
bool OPT_RAM_BLOCK_INFO::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE*) const { return true; }

bool OPT_RAM_BLOCK_INFO::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP*) const { return true; }

double OPT_RAM_BLOCK_INFO::get_min_memory_utilization(OPT_RAM_WYSIWYG_GROUP* group) const {
  int n_rams = get_number_of_blocks_for_ram(group);
  // Also guards the division below. The count is zero only if neither width is positive, since any
  // positive width needs at least one block for its port.
  INFER_ASSERT(n_rams > 0);
  // The casts come before the products so that large memories do not overflow an int. The capacity
  // includes parity bits, so a 512 x 16 group in one 9216-bit block scores 8192 / 9216, about
  // 0.89.
  return static_cast<double>(group->get_depth()) * group->get_width() /
         (static_cast<double>(n_rams) * m_bits_with_parity);
}

double OPT_RAM_BLOCK_INFO::get_min_memory_utilization(
    const OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  int n_rams = get_number_of_blocks_for_ram(candidate);
  INFER_ASSERT(n_rams > 0);
  return static_cast<double>(candidate->get_ram_read_depth()) * candidate->get_read_data_width() /
         (static_cast<double>(n_rams) * m_bits_with_parity);
}

bool OPT_RAM_BLOCK_INFO::can_pack_sps(const OPT_RAM_BLOCK_CANDIDATE* a,
                                      const OPT_RAM_BLOCK_CANDIDATE* b) const {
  // Each candidate is judged alone, so the depths may differ: in the 9216-bit kind, 256 x 18 and
  // 512 x 9 each fill exactly half and pass together.
  return can_fit_in_half(a) && can_fit_in_half(b);
}

int OPT_RAM_BLOCK_INFO::get_number_of_blocks_for_ram(int depth, int width, int other_width) const {
  // Three lower bounds are combined by maximum. For 1100 x 9 in the 9216-bit kind, the bits need 2
  // blocks (9900 / 9216) and the port 1, but the first shape deep enough is 2048 x 4, which needs
  // 3 for nine bits, so the answer is 3.
  int64_t a = ceil_div(static_cast<int64_t>(depth) * width, m_bits_with_parity);
  int64_t b = ceil_div(std::max(width, other_width), m_max_width);
  for (const OPT_RAM_BLOCK_CONFIG& config : m_configurations) {
    // If no shape is deep enough the loop ends without effect, and only the bit and port bounds
    // count. The shape bound uses `width`; `other_width` matters only for the port bound.
    if (config.depth >= depth) {
      a = std::max(a, ceil_div(width, config.width));
      break;
    }
  }
  return static_cast<int>(std::min<int64_t>(std::max(a, b), INT_MAX));
}

int OPT_RAM_BLOCK_INFO::get_number_of_blocks_for_ram(
    const OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  return get_number_of_blocks_for_ram(candidate->get_ram_read_depth(),
                                      candidate->get_read_data_width(),
                                      candidate->get_write_data_width());
}

int OPT_RAM_BLOCK_INFO::get_number_of_blocks_for_ram(const OPT_RAM_WYSIWYG_GROUP* group) const {
  return get_number_of_blocks_for_ram(group->get_depth(), group->get_width(),
                                      group->get_other_width());
}

int OPT_RAM_BLOCK_INFO::get_max_port_width_for_depth(int depth) const {
  for (const OPT_RAM_BLOCK_CONFIG& config : m_configurations)
    if (config.depth >= depth) return config.width;
  // A zero width for an empty table makes the half-block test refuse candidates of any positive
  // width.
  return m_configurations.empty() ? 0 : m_configurations.back().width;
}

bool OPT_RAM_BLOCK_INFO::can_use_parity_bits(int) const { return true; }

bool OPT_RAM_BLOCK_INFO::can_fit_in_half(const OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  if (!candidate->is_single_port()) return false;
  if (candidate->get_read_data_width() != candidate->get_write_data_width()) return false;
  // Two candidates of this width must fit side by side in the port, so twice the width is
  // compared; widening to 64 bits first keeps the doubling from overflowing.
  if (2 * static_cast<int64_t>(candidate->get_read_data_width()) >
      get_max_port_width_for_depth(candidate->get_ram_depth()))
    return false;
  // Has to precede the utilisation call, which raises an internal error for a count of zero.
  if (get_number_of_blocks_for_ram(candidate) != 1) return false;
  // Exactly half is accepted: 256 x 18 in the 9216-bit kind uses 4608 bits, and two of them fill
  // the block.
  return get_min_memory_utilization(candidate) <= 0.5;
}

// ---- the kinds ----

OPT_RAM_VASK::OPT_RAM_VASK(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(
          family_info, 576, 512, 18, {9, 18},
          {{32, 18, false}, {64, 9, false}, {128, 4, false}, {256, 2, false}, {512, 1, false}}) {}

bool OPT_RAM_VASK::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  // 512 is the depth of this kind's deepest shape, so an accepted candidate always finds a
  // configuration when its blocks are counted.
  return !candidate->is_true_dual_port() && candidate_depth(candidate) <= 512;
}

bool OPT_RAM_VASK::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const {
  GROUP_ATOM g(group, m_family_info);
  return g.slice && !g.is_tdp() && group->get_depth() <= 512;
}

// The shapes 36, 18 and 9 wide hold 4608 bits, the narrower ones only 4096. As utilisation is
// measured against 4608, a 4096 x 1 memory reaches no more than about 0.89.
OPT_RAM_DROBE::OPT_RAM_DROBE(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 4608, 4096, 36, {9, 18, 36},
                         flagged_after_first({{128, 36, false},
                                              {256, 18, false},
                                              {512, 9, false},
                                              {1024, 4, false},
                                              {2048, 2, false},
                                              {4096, 1, false}})) {}

OPT_RAM_FENNIK::OPT_RAM_FENNIK(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 9216, 8192, 36, {9, 18, 36},
                         flagged_after_first({{256, 36, false},
                                              {512, 18, false},
                                              {1024, 9, false},
                                              {2048, 4, false},
                                              {4096, 2, false},
                                              {8192, 1, false}})) {}

// The extra width changes counts against the 36-bit kinds: 512 x 20 fits one block here, but needs
// two of the 9216-bit kind.
OPT_RAM_GARLO::OPT_RAM_GARLO(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 10240, 8192, 40, {5, 10, 20, 40},
                         flagged_after_first({{256, 40, false},
                                              {512, 20, false},
                                              {1024, 10, false},
                                              {2048, 5, false},
                                              {4096, 2, false},
                                              {8192, 1, false}})) {}

// Below five bits of width the parity capacity is lost: 8192 x 5 is only two blocks' worth of
// bits, yet the 8192 x 2 shape makes it three.
OPT_RAM_HOLMET::OPT_RAM_HOLMET(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 20480, 16384, 40, {5, 10, 20, 40},
                         flagged_after_first({{512, 40, false},
                                              {1024, 20, false},
                                              {2048, 10, false},
                                              {4096, 5, false},
                                              {8192, 2, false},
                                              {16384, 1, false}})) {}

OPT_RAM_JASPEK::OPT_RAM_JASPEK(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(
          family_info, 147456, 131072, 72, {9, 18, 36, 72},
          flagged_after_first(
              {{2048, 72, false}, {4096, 36, false}, {8192, 18, false}, {16384, 9, false}})),
      m_tdp_to_ram_bias(cfg_get_int_value("opt_ram_tdp_to_ram_bias", 125) / 100.0),
      m_rom_to_ram_bias(cfg_get_int_value("opt_ram_rom_to_ram_bias", 75) / 100.0) {}

// Starts from the base formula through a qualified call, since a plain one would recurse. The
// result is a ranking score rather than a true fraction: with the default bias a full true
// dual-port group scores 1.25.
double OPT_RAM_JASPEK::get_min_memory_utilization(OPT_RAM_WYSIWYG_GROUP* group) const {
  double utilization = OPT_RAM_BLOCK_INFO::get_min_memory_utilization(group);
  const std::vector<CDB_SGATE_WYSIWYG_RAM_BLOCK*>& atoms = group->get_ram_blocks();
  // Reads the flag directly from the first atom, without the packager, so no family info is
  // needed; a group without atoms keeps its unbiased value.
  if (!atoms.empty() && atoms.front()->has_ram_flag(0, RAM_FLAG_TRUE_DUAL_PORT))
    utilization *= m_tdp_to_ram_bias;
  return utilization;
}

// The ROM bias applies to true dual-port ROMs: it refines the true dual-port bias.
double OPT_RAM_JASPEK::get_min_memory_utilization(const OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  double utilization = OPT_RAM_BLOCK_INFO::get_min_memory_utilization(candidate);
  if (candidate->is_true_dual_port()) {
    // With the defaults, a utilisation of 0.6 becomes 0.75 for a true dual-port RAM and 0.5625 for
    // a true dual-port ROM, which thus ranks below an ordinary memory of equal fill.
    utilization *= m_tdp_to_ram_bias;
    if (candidate->is_rom()) utilization *= m_rom_to_ram_bias;
  }
  return utilization;
}

OPT_RAM_KORBAN::OPT_RAM_KORBAN(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 589824, 524288, 144, {18, 72, 144},
                         flagged_after_first({{4096, 144, false},
                                              {8192, 72, false},
                                              {16384, 36, false},
                                              {32768, 18, false},
                                              {65536, 9, false}})) {}

bool OPT_RAM_KORBAN::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  // Only memories without initial contents qualify; the group rule below likewise wants both init
  // file names empty.
  return !candidate->is_rom() && !candidate->has_mif();
}

bool OPT_RAM_KORBAN::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const {
  GROUP_ATOM g(group, m_family_info);
  // The atom is read only after the slice test, which relies on the packager giving no slice for a
  // missing atom.
  return g.slice && !g.slice->has_ram_flag(0, RAM_FLAG_1) &&
         !g.slice->has_ram_flag(1, RAM_FLAG_1) && g.atom->get_init_file(0).empty() &&
         g.atom->get_init_file(1).empty();
}

OPT_RAM_LUMTAB::OPT_RAM_LUMTAB(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_BLOCK_INFO(family_info, 320, 256, 20, {20}, {{16, 20, false}}) {}

bool OPT_RAM_LUMTAB::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  // Depths up to 64 are allowed although the only shape is 16 deep. Deeper memories are then
  // counted by bits and port width alone: 64 x 20 gives 1280 / 320, or 4 blocks.
  return !candidate->is_true_dual_port() && candidate_depth(candidate) <= 64 &&
         !candidate->is_mixed_width() && candidate->is_read_during_write_dont_care();
}

bool OPT_RAM_LUMTAB::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const {
  GROUP_ATOM g(group, m_family_info);
  if (!lumtab_takes(group, g, 64)) return false;
  // The group counterpart of the candidate's read-during-write condition: an atom with this flag
  // is taken only in feed-through mode 2, one without it in any mode.
  return !g.slice->has_ram_flag(0, RAM_FLAG_3) || g.slice->get_mixed_port_feed_through_mode() == 2;
}

OPT_RAM_LUMTAB_KORA::OPT_RAM_LUMTAB_KORA(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_LUMTAB(family_info) {
  // Runs after the base constructor has loaded the 320-bit geometry and replaces it, keeping the
  // widest port of 20. A 64 x 20 memory now takes 2 blocks instead of 4. The acceptance rules
  // remain the inherited ones.
  set_geometry(640, 512, {10, 20}, {{32, 20, false}, {64, 10, false}});
}

OPT_RAM_LUMTAB_LUNE::OPT_RAM_LUMTAB_LUNE(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_LUMTAB_KORA(family_info) {}

bool OPT_RAM_LUMTAB_LUNE::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  // Drops the read-during-write condition of the inherited rule; the group rule below drops its
  // feed-through test in the same way.
  return !candidate->is_true_dual_port() && candidate_depth(candidate) <= 64 &&
         !candidate->is_mixed_width();
}

bool OPT_RAM_LUMTAB_LUNE::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const {
  return lumtab_takes(group, GROUP_ATOM(group, m_family_info), 64);
}

OPT_RAM_LUMTAB_MIRA::OPT_RAM_LUMTAB_MIRA(RTL_FAMILY_INFO* family_info)
    : OPT_RAM_LUMTAB_KORA(family_info) {
  // Removes the 64-deep shape but keeps the 640-bit capacity, in step with the depth limit of 32
  // in both acceptance rules below.
  set_configurations({{32, 20, false}});
}

bool OPT_RAM_LUMTAB_MIRA::can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const {
  return !candidate->is_true_dual_port() && candidate_depth(candidate) <= 32 &&
         !candidate->is_mixed_width();
}

bool OPT_RAM_LUMTAB_MIRA::can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const {
  return lumtab_takes(group, GROUP_ATOM(group, m_family_info), 32);
}

// ---- the family table ----

bool opt_ram_get_ram_block_info_for_family(OPT_RAM_BLOCK_INFO*& small, OPT_RAM_BLOCK_INFO*& medium,
                                           OPT_RAM_BLOCK_INFO*& large,
                                           RTL_FAMILY_INFO* family_info) {
  // Cleared before the early return, so the outputs are defined on failure too. Old pointers are
  // overwritten, not deleted, so a caller reusing its variables must release them first.
  small = medium = large = nullptr;
  if (!family_info) return false;
  return opt_ram_get_ram_block_info_for_family_number(small, medium, large,
                                                      family_info->get_family(), family_info);
}

bool opt_ram_get_ram_block_info_for_family_number(OPT_RAM_BLOCK_INFO*& small,
                                                  OPT_RAM_BLOCK_INFO*& medium,
                                                  OPT_RAM_BLOCK_INFO*& large, int family,
                                                  RTL_FAMILY_INFO* info) {
  small = medium = large = nullptr;
  // A supported family always gets a medium kind, while small and large may stay null, so callers
  // must check those two even after a true result. A large kind comes only together with a small
  // one.
  switch (family) {
    case 52:
    case 58:
    case 14:
    case 18:
      medium = make_kind<OPT_RAM_FENNIK>(info);
      return true;
    case 17:
    case 61:
      medium = make_kind<OPT_RAM_DROBE>(info);
      return true;
    case 65:
    case 6:
    case 34:
      small = make_kind<OPT_RAM_VASK>(info);
      medium = make_kind<OPT_RAM_DROBE>(info);
      large = make_kind<OPT_RAM_KORBAN>(info);
      return true;
    case 60:
      small = make_kind<OPT_RAM_LUMTAB>(info);
      medium = make_kind<OPT_RAM_FENNIK>(info);
      large = make_kind<OPT_RAM_JASPEK>(info);
      return true;
    case 59:
    case 35:
    case 36:
    case 7:
      small = make_kind<OPT_RAM_LUMTAB_KORA>(info);
      medium = make_kind<OPT_RAM_FENNIK>(info);
      large = make_kind<OPT_RAM_JASPEK>(info);
      return true;
    case 50:
      small = make_kind<OPT_RAM_LUMTAB_KORA>(info);
      medium = make_kind<OPT_RAM_FENNIK>(info);
      return true;
    case 56:
    case 9:
    case 15:
    case 47:
    case 45:
    case 25:
      small = make_kind<OPT_RAM_LUMTAB_LUNE>(info);
      medium = make_kind<OPT_RAM_HOLMET>(info);
      return true;
    case 8:
      small = make_kind<OPT_RAM_LUMTAB_MIRA>(info);
      medium = make_kind<OPT_RAM_GARLO>(info);
      return true;
    default:
      return false;
  }
}
