/*
 * Makes LUT cells modelled on an existing one, directly through the atom modification utility. The
 * plain creation step builds the atom, inserts it into the fitter design and copies the location
 * constraints; the characterisation copy builds on it, adding the mask, the self-driven inputs and
 * finally the timing.
 */
#include "phopt_net_util.h"

#include "amm_atom_mod_utility.h"
#include "amm_connection_desc.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_lutmask.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"

CDB_ATOM_OTERM* PHOPT_NET_UTIL::create_comb_node(CDB_ATOM_NODE* ref, const char* name) {
  AMM_ATOM_MOD_UTILITY* amu = PHOPT_DESIGN::Get()->get_amu();
  CDB_ATOM_NODE* atom = amu->create_atom(CDB_BASIC_LCELL_COMB, DB_COMB_OUT, ref, name ? name : "");
  FITCC_DESIGN* design = FITCC_ENV::get()->get_design();
  design->insert_atom(atom, false);
  design->copy_atom_location_constraints(ref, atom, false, false);
  return PHOPT_DESIGN::single_comb_out(atom);
}

CDB_ATOM_NODE* PHOPT_NET_UTIL::create_charz_lut(CDB_ATOM_NODE* real) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  CDB_ATOM_OTERM* out = create_comb_node(real, "RESYN_CHARZ");
  PHOPT_ASSERT(out);
  CDB_ATOM_NODE* copy = out->get_my_node();
  const int k = design->get_lut_max_data_ports();
  AMM_ATOM_MOD_UTILITY* amu = design->get_amu();
  amu->set_lutmask(copy, CDB_LUTMASK(real->get_lutmask_value(), k));
  for (int i = 0; i < k; ++i) {
    AMM_CONNECTION_DESC conn;
    conn.set_driver(out);
    conn.inode = copy;
    conn.iport = cdb_lut_data_port(i);
    conn.m_iport_usage = conn.iport;
    conn.iterm = copy->get_input_term_by_type(conn.iport);
    if (!amu->connect(conn)) PHOPT_INTERNAL_ERROR("iterm");
  }
  // Timing is installed after the loop so that the self-connections just made are there when the
  // graph is built.
  design->get_tdb_api()->install_timing_graph(out);
  return copy;
}
