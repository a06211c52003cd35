#include "lblk_describer.h"

#include <atomic>

namespace {
std::atomic<const LBLK_ATOM_DESCRIBER*> s_default{nullptr};
}

const LBLK_ATOM_DESCRIBER* lblk_default_describer() { return s_default.load(); }
void lblk_set_default_describer(const LBLK_ATOM_DESCRIBER* d) { s_default.store(d); }
