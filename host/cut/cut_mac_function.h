// The logic of a MAC atom as the models that evaluate or write it see it (the cycle evaluator and
// the BLIF writer build it from here, so both read the block alike).
//
// Two multiply-add units: result 0 = A x B + C over data input ports 408 x 409 + 3043, driving
// output port 363; result 1 = 410 x 411 + 3364, driving 364. Port bits are unsigned, bit 0 first;
// a missing or open bit reads 0, a tied bit its constant, an inverted bit its complement. A result
// keeps its low W bits, W the output port's highest bit + 1. Registers sit in series on every
// path: stage 0 on each bit of a data input port (its input-register clock), stages 1 and 2 on
// every result bit (the pipeline clocks), stage 3 on each output port (its output-register clock).
// A register of clock c (1 to 3) takes clock input c - 1 and clock enable c - 1 (open: enabled);
// stage 0 clears with CLR0, the others with CLR1, asynchronously with clear type 2, otherwise
// synchronously (the enable gates a synchronous clear, as on a fabric flip-flop); power-up 0.
// Not modelled (the models refuse the atom): the accumulator and load-constant pipelines, the
// chainout adder and accumulator, and any other input port with a bit in use (3045, 3048, 3198,
// 3047, scan-in) or output port with fanout (scan-out).
#pragma once

#include <string>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;

struct CUT_MAC_UNIT {
  int a, b, c, out;
};

// One register stage: clock 0 means not registered.
struct CUT_MAC_STAGE {
  int clock = 0;
  int clear = 0;  // clear input index (CLR0 or CLR1)
  bool async_clear = false;
};

class CUT_MAC_FUNCTION {
 public:
  static constexpr int UNIT_COUNT = 2;
  static const CUT_MAC_UNIT& unit(int u);
  // Empty when the atom's logic is modelled, else the reason it is not.
  static std::string unmodelled_reason(const CDB_ATOM_NODE* mac);
  // Bits of a port in use: the highest bit index with a terminal + 1 (0 without one).
  static int input_width(const CDB_ATOM_NODE* mac, int port);
  static int output_width(const CDB_ATOM_NODE* mac, int port);
  static CUT_MAC_STAGE input_stage(const CDB_ATOM_NODE* mac, int port);
  // Stage 1 or 2.
  static CUT_MAC_STAGE pipeline_stage(const CDB_ATOM_NODE* mac, int stage);
  static CUT_MAC_STAGE output_stage(const CDB_ATOM_NODE* mac, int port);
  // The clock input, clock enable and clear of a registered stage (null when absent).
  static const CDB_ATOM_ITERM* clock_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s);
  static const CDB_ATOM_ITERM* enable_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s);
  static const CDB_ATOM_ITERM* clear_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s);
};
