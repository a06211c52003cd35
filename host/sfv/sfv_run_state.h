// Run state of synthesis that formal verification cares about: whether formal-verification mode is
// on and whether synthesis runs in parallel processes. The flags live with the gate netlist
// (CDB_SGATE_NETLIST::formal_verification_is_on, cdb_sgate_synthesis_is_running_in_parallel); these
// are the service's own names for them. Both default off; host_test::reset() clears them.
#pragma once

bool formal_verification_is_on();
void sfv_set_formal_verification(bool on);
void sfv_set_synthesis_running_in_parallel(bool on);
