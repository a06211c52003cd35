/*
 * Collects the terminals of a DSP port and answers the small yes-or-no questions on which stage
 * moves and unpacking decide. The functions keep no state and edit nothing; those that refuse with
 * a text write it to the debug channel themselves, so callers just return.
 */
#include "phopt_regpack_ports.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_unified_util.h"
#include "fitcc_atom_mod_drc.h"
#include "hdb_derived_option.h"
#include "phopt_design.h"
#include "phopt_msg.h"

std::vector<CDB_ATOM_ITERM*> regpack_port_bits(const CDB_ATOM_NODE* m, int port) {
  std::vector<CDB_ATOM_ITERM*> out;
  for (CDB_ATOM_ITERM* t : m->iterms())
    if (t->get_port_type() == port) out.push_back(t);
  return out;
}

// On an atom that is not a DSP the port argument is ignored and the first output is returned; the
// list is empty if there is none.
std::vector<CDB_ATOM_OTERM*> regpack_output_bits(const CDB_ATOM_NODE* m, int port) {
  std::vector<CDB_ATOM_OTERM*> out;
  for (CDB_ATOM_OTERM* o : m->oterms()) {
    if (m->is_mac() && o->get_port_type() != port) continue;
    out.push_back(o);
    if (!m->is_mac()) break;
  }
  return out;
}

bool regpack_is_ground_bit(const CDB_ATOM_ITERM* t) { return t->is_connected() && !t->get_source() && t->is_inverted(); }

bool regpack_is_dont_touch(CDB_ATOM_NODE* m) {
  return PHOPT_DESIGN::Get()->is_atom_dont_touch(m, AMM_OP_DSP_REGISTER_MOVE, false, false, false);
}

// An instance without the assignment reads as 0 and is not locked.
bool regpack_is_locked_by_option(const CDB_ATOM_NODE* m) {
  const HDB_DERIVED_OPTION* o = HDB_DERIVED_OPTION::get_single_option(m->get_instance_name(), 782, true);
  const long long v = o ? o->get_int_value() : 0;
  return v == 55 || v == 94;
}

// A move changes only the stage's own clock setting, so a side register clocked in that stage
// would be left behind. A missing attribute or the value 0 means unused, and stages 0 and 3 have
// no such clocks to test.
bool regpack_pipeline_side_clocks_free(const CDB_ATOM_NODE* m, unsigned short stage) {
  struct SIDE {
    int attr;
    const char* text;
  };
  static const SIDE s_stage1[] = {{183, "Move Rejected: accum_pipeline_clock is used"},
                                  {169, "Move Rejected: load_const_pipeline_clock is used"}};
  static const SIDE s_stage2[] = {{184, "Move Rejected: accum_2nd_pipeline_clock is used"},
                                  {170, "Move Rejected: load_const_2nd_pipeline_clock is used"}};
  if (stage != 1 && stage != 2) return true;
  for (const SIDE& s : stage == 1 ? s_stage1 : s_stage2) {
    int v = 0;
    if (m->get_enum_data(s.attr, &v) && v != 0) {
      phopt_msg_debug("%s\n", s.text);
      return false;
    }
  }
  return true;
}

bool regpack_chainout_free(const CUT_MAC_UNIFIED_UTIL& util, const CDB_ATOM_NODE* m, const char* prefix) {
  if (util.is_chainout_adder_used(m)) {
    phopt_msg_debug("%sRejected: chainout adder is used\n", prefix);
    return false;
  }
  if (util.is_chainout_accum_used(m)) {
    phopt_msg_debug("%sRejected: chainout accum is used\n", prefix);
    return false;
  }
  return true;
}
