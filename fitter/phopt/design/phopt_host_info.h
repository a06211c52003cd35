// Facts of the compile that several objects of the model ask the host for: the device family
// number, the device, whether this run is a place-fixup recompile, and the atom-modification rule
// checker's answer. The host has no compiler facade, so the family and device are the current
// device's; these functions are the one place that asks.
#pragma once

// Internal family number of the current device; 0 when the host has no current device.
int phopt_host_family();
// Enumeration of the current device; 0 when there is none.
int phopt_host_device_enum();
bool phopt_host_is_recompile_place_fixup();

class CDB_ATOM_OTERM;
// Whether the host allows the operation on the output; on refusal *flags gets the refusal flag
// bits. The host has no rule checker of its own: an output of an atom marked not modifiable is
// refused with flag bit 0, every other output is allowed.
bool phopt_host_atom_mod_allowed(const CDB_ATOM_OTERM* oterm, int op, unsigned long long* flags);
// The user text of a refusal flag bit, null when it has none.
const char* phopt_host_flag_user_str(int bit);
