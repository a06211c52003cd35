/*
 * Holds a process-wide build flag; setting it also registers the hook that clears it on a host
 * reset.
 */
#include "gen_debug.h"

#include "host_test.h"

namespace {
bool s_customer_build = false;

void reset_customer_build() { s_customer_build = false; }
}  // namespace

bool gen_debug_is_customer_build() { return s_customer_build; }

void gen_debug_set_customer_build(bool on) {
  host_test::add_reset_hook(&reset_customer_build);
  s_customer_build = on;
}
