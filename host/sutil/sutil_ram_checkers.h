// RAM packing and legality checkers of the synthesis side.
//   SUTIL_RAM_CHECKER_SGATE_PACKAGER packages a user memory-block atom into a slice record (block
//   type, RAM flags per port, feed-through mode) and compares the non-data inputs of two atoms.
//   SUTIL_RAM_PACKING_CHECKER: two slices are compatible when block type, flags of both ports and
//   feed-through mode are equal.
//   SUTIL_RAM_LEGALITY_CHECKER answers byte-enable and mixed-width legality by these rules (tests
//   may change them with set_rules; host_test::reset restores them):
//     byte enables: count > 0, byte width one of the allowed widths (8 and 9), count x byte width =
//     data width; a single byte enable over the whole word is always legal;
//     mixed width: both sides hold the same number of bits (depth x width), the wider width is a
//     power-of-two multiple (at most the maximum ratio, 32; 4 with byte enables) of the narrower,
//     and the address widths match the depths (2^aw >= depth).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "cdb_sgate_wysiwyg.h"
#include "sutil_device.h"

class SUTIL_RAM_PACKING_CHECKER_SLICE_INFO {
 public:
  SUTIL_RAM_PACKING_CHECKER_SLICE_INFO(int block_type, unsigned flags_a, unsigned flags_b, int feed_through)
      : m_block_type(block_type), m_flags{flags_a, flags_b}, m_feed_through(feed_through) {}
  int get_block_type() const { return m_block_type; }
  bool has_ram_flag(int port, int flag) const { return (m_flags[port & 1] >> flag) & 1u; }
  unsigned get_ram_flags(int port) const { return m_flags[port & 1]; }
  int get_mixed_port_feed_through_mode() const { return m_feed_through; }

 private:
  int m_block_type;
  unsigned m_flags[2];
  int m_feed_through;
};

class SUTIL_RAM_CHECKER_SGATE_PACKAGER {
 public:
  explicit SUTIL_RAM_CHECKER_SGATE_PACKAGER(DEV_FAMILY_ENUM family) : m_family(family) {}
  // The slice record of an atom (owned by the packager); null for a null atom.
  const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* package_sgate_data(const CDB_SGATE_WYSIWYG_RAM_BLOCK* atom);
  // Every input other than data inputs (types 20 and 95) has a partner of the same type and index on
  // the other atom with the same source and inversion.
  bool all_non_datain_iterms_match(const CDB_SGATE_NODE* a, const CDB_SGATE_NODE* b) const;
  DEV_FAMILY_ENUM get_family() const { return m_family; }

 private:
  DEV_FAMILY_ENUM m_family;
  std::vector<std::unique_ptr<SUTIL_RAM_PACKING_CHECKER_SLICE_INFO>> m_slices;
};

class SUTIL_RAM_PACKING_CHECKER {
 public:
  SUTIL_RAM_PACKING_CHECKER(const SUTIL_DEVICE_BASIC_INFO* info, bool = false) : m_info(info) {}
  bool are_ram_slices_compatible(const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* a,
                                 const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* b) const;

 private:
  const SUTIL_DEVICE_BASIC_INFO* m_info;
};

struct SUTIL_RAM_LEGALITY_RULES {
  std::set<int> byte_widths = {8, 9};
  int max_mixed_ratio = 32;
  int max_mixed_ratio_with_byte_enables = 4;
};

class SUTIL_RAM_LEGALITY_CHECKER {
 public:
  SUTIL_RAM_LEGALITY_CHECKER(DEV_FAMILY_ENUM family, int block_type) : m_family(family), m_block_type(block_type) {}
  bool byte_enable_is_legal(int data_width, int count, int byte_width) const;
  bool mixed_width_ram_is_legal(int read_depth, int write_depth, int read_width, int write_width,
                                int read_address_width, int write_address_width, bool has_byte_enables) const;
  static void set_rules(const SUTIL_RAM_LEGALITY_RULES& rules);
  static SUTIL_RAM_LEGALITY_RULES get_rules();

 private:
  DEV_FAMILY_ENUM m_family;
  int m_block_type;
};
