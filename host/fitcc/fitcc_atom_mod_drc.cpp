/*
 * Decides whether an operation may change an atom by collecting the reasons against it as bits; an
 * empty set means allowed. Lock state, netlist, partition, options and a process-wide table of
 * extra flags keyed by atom id all feed that set. The duplication check at the end is separate and
 * consults none of these flags.
 */
#include "fitcc_atom_mod_drc.h"

#include "cdb_atom_netlist.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "hdb_derived_option.h"
#include "host_test.h"
#include "khd_root.h"

namespace {
std::map<unsigned, unsigned long long>& extra_flags() {
  static std::map<unsigned, unsigned long long> s_flags;
  // The static initialiser runs on the first access only, so the reset hook is registered once
  // however often the table is used.
  static bool s_hooked = [] {
    host_test::add_reset_hook([] { extra_flags().clear(); });
    return true;
  }();
  (void)s_hooked;
  return s_flags;
}
}  // namespace

// Reasons accumulate instead of stopping at the first: a locked atom in a reconfigurable
// partition, with nothing else against it, gives 1 + 4 = 5.
unsigned long long FITCC_ATOM_MOD_DRC::refusal_flags(const CDB_ATOM_NODE* atom, e_AMM_ATOM_MOD_OPS op) {
  unsigned long long f = 0;
  if (!atom) return f;
  if (FITCC_ENV::get()->get_design()->is_locked(atom)) f |= 1ull << FLAG_LOCKED;
  if (!atom->is_modifiable() || !atom->get_atom_netlist()->is_modifiable()) f |= 1ull << FLAG_NOT_MODIFIABLE;
  if (KHD_ROOT::get()->get_partition_of(atom->get_instance_name())->is_pr_partition()) f |= 1ull << FLAG_PR_PARTITION;
  if (cdb_is_hierarchical(atom)) f |= 1ull << FLAG_HIERARCHICAL;
  if (op == AMM_OP_DUPLICATE && HDB_DERIVED_OPTION::get_single_option(atom->get_instance_name(), 883, true))
    f |= 1ull << FLAG_USER_DUPLICATE;
  auto it = extra_flags().find(atom->get_id());
  if (it != extra_flags().end()) f |= it->second;
  return f;
}

bool FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation(const CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op,
                                                        unsigned long long* flags) {
  // A null terminal raises no flag and so counts as allowed.
  unsigned long long f = refusal_flags(oterm ? oterm->get_my_node() : nullptr, op);
  if (flags) *flags = f;
  return f == 0;
}

void FITCC_ATOM_MOD_DRC::add_flags(unsigned atom_id, unsigned long long flags) { extra_flags()[atom_id] |= flags; }

bool FITCC_ATOM_DUP_UTIL::can_duplicate(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) {
  if (!atom || cdb_is_hierarchical(atom) || !atom->is_modifiable()) return false;
  if (port == DB_COMB_OUT) return atom->is_lcell_comb();
  if (port == DB_REGOUT) return atom->is_ff();
  return false;
}
