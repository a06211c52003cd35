#include "dev_family_info.h"

namespace DEV {
namespace {

// Families 25 and 45 and families 15 and 47 are two device kinds of two sizes each; 8 and 56 are
// a small and a large device of a third kind. A family's first row is its default device; family 25
// also has devices of about 4 and 9 times its area (for designs of several hundred thousand and of
// a million atoms).
const DEV_FAMILY_INFO s_families[] = {
    // fam  dev     nx   ny  dsp      mem      lutram  sector  lut lines t121   t202
    {8, 8001, 42, 34, 14, 7, 14, 12, 4, 2, 10, 8, 6, 52, false, false},
    {15, 15001, 82, 66, 16, 8, 16, 4, 4, 2, 16, 16, 6, 52, false, true},
    {25, 25001, 122, 98, 20, 10, 20, 5, 4, 3, 20, 16, 6, 52, true, true},
    {25, 25002, 242, 194, 20, 10, 20, 5, 4, 3, 20, 16, 6, 52, true, true},
    {25, 25003, 362, 290, 20, 10, 20, 5, 4, 3, 20, 16, 6, 52, true, true},
    {45, 45001, 162, 130, 20, 10, 20, 5, 4, 3, 20, 16, 6, 52, true, true},
    {47, 47001, 142, 114, 16, 8, 16, 4, 4, 2, 16, 16, 6, 52, false, true},
    {56, 56001, 202, 162, 18, 9, 18, 3, 4, 1, 25, 20, 6, 52, false, false},
};

}  // namespace

const DEV_FAMILY_INFO* dev_find_family(int family) { return dev_find_device(family, 0); }

const DEV_FAMILY_INFO* dev_find_device(int family, int device_enum) {
  for (const DEV_FAMILY_INFO& f : s_families)
    if (f.family == family && (device_enum == 0 || f.device_enum == device_enum)) return &f;
  return nullptr;
}

}  // namespace DEV

bool DEV_FAMILY_MANAGER::test_trait_of(int family, int trait) {
  const DEV::DEV_FAMILY_INFO* f = DEV::dev_find_family(family);
  if (!f) return false;
  if (trait == 121) return f->trait_121;
  if (trait == 202) return f->trait_202;
  return false;
}

int CUT_LCELL_UTIL::max_lutmask_inputs(int family) {
  const DEV::DEV_FAMILY_INFO* f = DEV::dev_find_family(family);
  return f ? f->max_lut_inputs : 0;
}
