// Exported entry for a host program's report: the worst slack of the placed design per clock
// domain and its WNS cost, as the optimiser sees them at the start of a phase.
#pragma once

extern "C" {
// Times the design of the fitter environment for the phase (building the design model when none
// exists, and deleting it again then), reports the maximum frequencies under the title "PHOPT"
// (unless "phopt_no_show_fmax"), and fills up to `max` domains in key order: launch and capture
// clock ids, worst slack and real worst slack. *cost gets the WNS cost (sum of the negative worst
// slacks). Returns the number of domains, which may exceed `max`; the arrays may be null when
// `max` is 0. The host must hold a timing netlist in its timing accessories.
int phopt_report_wns(int phase, int max, int* launch, int* capture, int* slack, int* real_slack, int* cost);
}
