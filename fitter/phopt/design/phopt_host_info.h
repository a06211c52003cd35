// Facts of the compile that several objects of the model ask the host for: the device family
// number, the device and whether this run is a place-fixup recompile. The host has no compiler
// facade, so the family and device are the current device's; these functions are the one place
// that asks.
#pragma once

// Internal family number of the current device; 0 when the host has no current device.
int phopt_host_family();
// Enumeration of the current device; 0 when there is none.
int phopt_host_device_enum();
bool phopt_host_is_recompile_place_fixup();

