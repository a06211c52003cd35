// Creation of combinational atoms straight through the host's atom modification utility, outside
// the editing singleton: no change record is kept and nothing is undone. The caller deletes what
// these operations make.
#pragma once

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PHOPT_NET_UTIL {
 public:
  PHOPT_NET_UTIL() = default;

  // A LUT cell named name, modelled on ref (parameters and location constraints), inserted into
  // the fitter design; its combinational output.
  CDB_ATOM_OTERM* create_comb_node(CDB_ATOM_NODE* ref, const char* name);
  // The characterisation copy "RESYN_CHARZ" of a real LUT: the LUT's mask, each of its K data
  // inputs driven by its own output so that every input arc has a timing node and a cell edge, and
  // timing built for it. Internal error "iterm" when a data input cannot be made.
  CDB_ATOM_NODE* create_charz_lut(CDB_ATOM_NODE* real);
};
