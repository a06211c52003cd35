// Conversion of a RAM candidate into a memory component. The component builders are not part of
// this library yet: a conversion request is a broken invariant until they are.
#include "infer_internal_error.h"
#include "opt_ram_candidate.h"

void OPT_RAM_CANDIDATE::convert_to_component() {
  INFER_INTERNAL_ERROR("RAM candidate conversion is not available");
}
