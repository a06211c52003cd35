// Terminal and attribute helpers of the DSP register pass: the bit terminals of a DSP port, the
// constant-bit rule (a connected input without driver is 1, or 0 when inverted), the dont-touch and
// assignment gates, and the pipeline-side clock and chainout tests shared by stage moves and
// unpacking.
#pragma once

#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CUT_MAC_UNIFIED_UTIL;

// Input bit terminals of a port in terminal order.
std::vector<CDB_ATOM_ITERM*> regpack_port_bits(const CDB_ATOM_NODE* m, int port);
// Output bit terminals of a port: the port's width on a DSP, the one terminal on another atom.
std::vector<CDB_ATOM_OTERM*> regpack_output_bits(const CDB_ATOM_NODE* m, int port);
// A connected input without driver that reads 0 (inverted constant).
bool regpack_is_ground_bit(const CDB_ATOM_ITERM* t);
// Dont-touch for DSP register moves (kind 39).
bool regpack_is_dont_touch(CDB_ATOM_NODE* m);
// Host assignment 782 of value 55 or 94 on the instance: refused without text.
bool regpack_is_locked_by_option(const CDB_ATOM_NODE* m);
// The accumulator and load-constant pipeline clocks of a stage are unused (texts on refusal).
bool regpack_pipeline_side_clocks_free(const CDB_ATOM_NODE* m, unsigned short stage);
// Neither the chainout adder nor the chainout accumulator is used ("<prefix>Rejected: ...").
bool regpack_chainout_free(const CUT_MAC_UNIFIED_UTIL& util, const CDB_ATOM_NODE* m, const char* prefix);
