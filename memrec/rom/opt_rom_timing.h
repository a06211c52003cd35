// The ROM timing gate: a ROM may go into a memory block only when the logic its output registers
// feed and the logic driving its address inputs keep enough slack. The thresholds depend on the
// device family.
#pragma once

#include "hdb_sgate_instance_name.h"
#include "opt_rom_potential_candidate.h"
#include "ssc_timing.h"

class CMP_FACADE;

// Writes the family's input threshold slack and five times it as the output threshold, prints them
// on the debug channel and records usage tag 30. An unknown family is the internal error
// "Unexpected family".
void opt_compute_threshold_slacks_for_rom(CMP_FACADE* facade, HDB_INSTANCE_NAME* instance, int unused,
                                          int* input_threshold, int* output_threshold);

// True when every load of each slice's output register (of its data output when it has none)
// meets the output threshold and every driven, connected address input meets the input threshold.
// With the setting "opt_rom_inference_verbose" every input is checked and printed; otherwise the
// first failure ends the check. The map is only read: a terminal without an entry prints slack 0
// and ratio 0 and adds nothing.
bool opt_check_timing_for_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, OPT_ROM_SLICE_VEC& group, SSC_TIMING_MAP* timing,
                              int input_threshold, int output_threshold);
