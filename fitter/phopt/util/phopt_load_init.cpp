// The library's static initialiser: registers the module's memory tracker with the host while the
// library is loaded.
#include "mem_initializer.h"

namespace {
MEM_INITIALIZER s_phopt_mem_initializer("PHOPT");
}
