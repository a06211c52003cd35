// Describes atoms of the atom netlist for the LAB checker. A net is the driving output terminal:
// (driver atom id << 24) | (output port type << 8) | port index. Constant ties read no net.
#pragma once

#include "lblk_atom_desc.h"

class CDB_ATOM_OTERM;

class LBLK_CDB_DESCRIBER : public LBLK_ATOM_DESCRIBER {
 public:
  LBLK_ATOM_DESC describe(CDB_ATOM_NODE* atom) const override;
  static LBLK_NET net_of(const CDB_ATOM_OTERM* oterm);
  static const LBLK_CDB_DESCRIBER* get();
};
