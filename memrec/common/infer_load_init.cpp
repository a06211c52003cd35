// Registers the module's memory tracker with the host while the library is loaded.
#include "mem_initializer.h"

namespace {
MEM_INITIALIZER s_infer_mem_initializer("INFER");
}
