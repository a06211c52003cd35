// What the host knows of one device: name, family, resource counts by resource number, whether the
// choice is automatic (with the concrete devices an automatic choice can resolve to, last = the
// largest), and two legality marks. Resource numbers: 7 logic elements, 557 their combinational
// cells, 558 their flip-flops, 643 flip-flops, 261/262/263 small/medium/large memory blocks,
// 642 LUMTAB blocks, 648 LUT-RAM cells. A count the description lacks is -1.
#pragma once

#include <map>
#include <string>
#include <vector>

using DEV_FAMILY_ENUM = int;
using DEV_ELEMENT_ENUM = int;

enum : DEV_ELEMENT_ENUM {
  DEV_ELEMENT_LES = 7,
  DEV_ELEMENT_SMALL_RAM_BLOCKS = 261,
  DEV_ELEMENT_MEDIUM_RAM_BLOCKS = 262,
  DEV_ELEMENT_LARGE_RAM_BLOCKS = 263,
  DEV_ELEMENT_LE_COMBS = 557,
  DEV_ELEMENT_LE_FFS = 558,
  DEV_ELEMENT_LUMTAB_BLOCKS = 642,
  DEV_ELEMENT_FFS = 643,
  DEV_ELEMENT_LUTRAM_CELLS = 648,
};

struct SUTIL_DEVICE_DESCRIPTION {
  std::string name = "generic";
  DEV_FAMILY_ENUM family = 45;
  std::map<DEV_ELEMENT_ENUM, int> resources;
  bool is_auto = false;
  std::vector<SUTIL_DEVICE_DESCRIPTION> auto_choices;
  bool legal_family = true;
  bool legal_info = true;
};
