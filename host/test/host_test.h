// The stand-in's control surface for tests: put the host back into its start state between cases.
#pragma once

namespace host_test {

// Clears settings, debug channel levels, message suppressions, profile bins, the processor limit and
// everything recorded. Module services that keep their own state register a reset hook.
void reset();

using RESET_HOOK = void (*)();
// Registers a function that reset() calls (each at most once, in registration order).
void add_reset_hook(RESET_HOOK hook);

}  // namespace host_test
