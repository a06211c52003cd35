// A user memory-block group: the memory-block atoms (and LUT-RAM atoms) a user instantiated
// directly that together form one logical memory. The selection counts the blocks a group occupies
// and tests which block kind can hold it. The group does not own its atoms.
#pragma once

#include <vector>

class CDB_SGATE_WYSIWYG;
class CDB_SGATE_WYSIWYG_RAM_BLOCK;
class RTL_FAMILY_INFO;
class SUTIL_DEVICE;

class OPT_RAM_WYSIWYG_GROUP {
 public:
  // Depth, width and other width from the atom's port-A logical depth and width and its port-B
  // logical width; the used port-A address range replaces the depth when it is positive and
  // smaller.
  explicit OPT_RAM_WYSIWYG_GROUP(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom);
  // The same from a LUT-RAM atom's generic parameters.
  explicit OPT_RAM_WYSIWYG_GROUP(CDB_SGATE_WYSIWYG* atom);

  // Adds a slice: the depth becomes the larger of the two, the widths add up.
  void insert(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom);
  // Adds a LUT-RAM slice: the widths add up, the depth stays.
  void insert(CDB_SGATE_WYSIWYG* atom);

  // Whether the atom is another slice of the group's logical memory: same block type, matching
  // non-data inputs and compatible slices for the device.
  bool belongs_to(CDB_SGATE_WYSIWYG_RAM_BLOCK* atom, RTL_FAMILY_INFO* family_info,
                  SUTIL_DEVICE* device) const;
  bool belongs_to(CDB_SGATE_WYSIWYG* atom, RTL_FAMILY_INFO* family_info,
                  SUTIL_DEVICE* device) const;

  const std::vector<CDB_SGATE_WYSIWYG_RAM_BLOCK*>& get_ram_blocks() const { return m_ram_blocks; }
  const std::vector<CDB_SGATE_WYSIWYG*>& get_lutrams() const { return m_lutrams; }
  int get_depth() const { return m_depth; }
  int get_width() const { return m_width; }
  int get_other_width() const { return m_other_width; }

 private:
  std::vector<CDB_SGATE_WYSIWYG_RAM_BLOCK*> m_ram_blocks;
  std::vector<CDB_SGATE_WYSIWYG*> m_lutrams;
  int m_depth = 0;
  int m_width = 0;
  int m_other_width = 0;
};
