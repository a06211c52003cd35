// The fitter's check whether an atom may be modified by an operation, and its atom-duplication
// utility.
//
// Refusal flags (bits of a 64-bit set), set for the output terminal's atom:
//   0 locked to one location (FITCC_DESIGN::is_locked)
//   1 the atom or its netlist is not modifiable
//   2 the atom lies in a partial-reconfiguration partition
//   3 the atom is a black box or boundary atom
//   17 a user duplication assignment (option 883) is set on the atom (operation 7 only)
// plus any flags a test adds for an atom. An operation is allowed when no flag is set.
#pragma once

#include <map>

#include "cdb_atom_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

enum e_AMM_ATOM_MOD_OPS : int {
  AMM_OP_RETIME = 5,
  AMM_OP_DUPLICATE = 7,
  AMM_OP_SHIFT_REGISTER = 8,
  AMM_OP_RESYNTHESIS = 10,
  AMM_OP_DSP_REGISTER_MOVE = 39,
  AMM_OP_RESYNTHESIS_MERGE = 42
};

class FITCC_ATOM_MOD_DRC {
 public:
  static constexpr int FLAG_LOCKED = 0;
  static constexpr int FLAG_NOT_MODIFIABLE = 1;
  static constexpr int FLAG_PR_PARTITION = 2;
  static constexpr int FLAG_HIERARCHICAL = 3;
  static constexpr int FLAG_USER_DUPLICATE = 17;

  // True when allowed; *flags (when given) receives the refusal flags.
  static bool atom_mod_allowed_for_operation(const CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op,
                                             unsigned long long* flags = nullptr);
  static unsigned long long refusal_flags(const CDB_ATOM_NODE* atom, e_AMM_ATOM_MOD_OPS op);

  // Extra refusal flags for an atom, for tests (cleared by host_test::reset).
  static void add_flags(unsigned atom_id, unsigned long long flags);
};

class FITCC_ATOM_DUP_UTIL {
 public:
  // Accepts LUT outputs (9) and flip-flop outputs (10) of modifiable, non-hierarchical atoms.
  static bool can_duplicate(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port);
};
