#include "opt_ram_wysiwyg_group.h"

#include <algorithm>

#include "cdb_sgate_wysiwyg.h"
#include "rtl_family_info.h"
#include "sutil_ram_checkers.h"

namespace {

// Generic parameters of a LUT-RAM atom (the host's WYS_PARAM_TYPE numbers).
constexpr int WYS_PARAM_FIRST_ADDRESS = 13335;
constexpr int WYS_PARAM_LAST_ADDRESS = 13337;
constexpr int WYS_PARAM_DEPTH = 13338;
constexpr int WYS_PARAM_WIDTH = 13339;
constexpr int WYS_PARAM_OTHER_WIDTH_INSERT = 13357;
constexpr int WYS_PARAM_OTHER_WIDTH = 13358;

// A parameter the atom does not carry (the host answers -1) counts as 0.
int param(const CDB_SGATE_WYSIWYG* atom, int number) {
  return std::max(atom->get_param_int(number), 0);
}

}  // namespace

OPT_RAM_WYSIWYG_GROUP::OPT_RAM_WYSIWYG_GROUP(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom)
    : m_ram_blocks{atom},
      m_depth(atom->get_logical_depth(0)),
      m_width(atom->get_logical_width(0)),
      m_other_width(atom->get_logical_width(1)) {
  int used = atom->get_last_address(0) + 1 - atom->get_first_address(0);
  if (used > 0 && used < m_depth) m_depth = used;
}

// The used address range applies only when the atom carries both addresses.
OPT_RAM_WYSIWYG_GROUP::OPT_RAM_WYSIWYG_GROUP(CDB_SGATE_WYSIWYG* atom)
    : m_lutrams{atom},
      m_depth(param(atom, WYS_PARAM_DEPTH)),
      m_width(param(atom, WYS_PARAM_WIDTH)),
      m_other_width(param(atom, WYS_PARAM_OTHER_WIDTH)) {
  int first = atom->get_param_int(WYS_PARAM_FIRST_ADDRESS);
  int last = atom->get_param_int(WYS_PARAM_LAST_ADDRESS);
  if (first < 0 || last < 0) return;
  int used = last + 1 - first;
  if (used > 0 && used < m_depth) m_depth = used;
}

void OPT_RAM_WYSIWYG_GROUP::insert(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom) {
  m_depth = std::max(m_depth, atom->get_logical_depth(0));
  m_width += atom->get_logical_width(0);
  m_other_width += atom->get_logical_width(1);
  m_ram_blocks.push_back(atom);
}

void OPT_RAM_WYSIWYG_GROUP::insert(CDB_SGATE_WYSIWYG* atom) {
  m_width += param(atom, WYS_PARAM_WIDTH);
  m_other_width += param(atom, WYS_PARAM_OTHER_WIDTH_INSERT);
  m_lutrams.push_back(atom);
}

bool OPT_RAM_WYSIWYG_GROUP::belongs_to(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom,
                                       RTL_FAMILY_INFO* family_info, SUTIL_DEVICE* device) const {
  if (!atom || m_ram_blocks.empty() || !device) return false;
  SUTIL_RAM_CHECKER_SGATE_PACKAGER packager(family_info ? family_info->get_family() : 0);
  const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* slice = packager.package_sgate_data(atom);
  const SUTIL_RAM_PACKING_CHECKER_SLICE_INFO* first =
      packager.package_sgate_data(m_ram_blocks.front());
  if (slice->get_block_type() != first->get_block_type()) return false;
  if (!packager.all_non_datain_iterms_match(atom, m_ram_blocks.front())) return false;
  SUTIL_RAM_PACKING_CHECKER checker(device->get_basic_info(), false);
  return checker.are_ram_slices_compatible(slice, first);
}

// A LUT-RAM atom has no memory-block slice record: it belongs when all its inputs other than data
// match those of the group's first atom (its first memory-block atom, else its first LUT-RAM atom).
bool OPT_RAM_WYSIWYG_GROUP::belongs_to(CDB_SGATE_WYSIWYG* atom, RTL_FAMILY_INFO* family_info,
                                       SUTIL_DEVICE*) const {
  const CDB_SGATE_NODE* first = !m_ram_blocks.empty()
                                    ? static_cast<const CDB_SGATE_NODE*>(m_ram_blocks.front())
                                : !m_lutrams.empty() ? m_lutrams.front()
                                                     : nullptr;
  if (!atom || !first) return false;
  SUTIL_RAM_CHECKER_SGATE_PACKAGER packager(family_info ? family_info->get_family() : 0);
  return packager.all_non_datain_iterms_match(atom, first);
}
