// Run state of synthesis that formal verification cares about: whether formal-verification mode is
// on and whether synthesis runs in parallel processes. Both default off and are set by the host
// program or tests; host_test::reset() clears them.
#pragma once

bool formal_verification_is_on();
void sfv_set_formal_verification(bool on);
bool cdb_sgate_synthesis_is_running_in_parallel();
void sfv_set_synthesis_running_in_parallel(bool on);
