// Atom-modification observer. The utility calls create_atom_callback after an atom is created and
// delete_atom_callback while an atom is being deleted, before its terminals are disconnected and its
// memory goes. Both do nothing by default. Attached observers sit in callback list 1 of the utility.
#pragma once

#include "ktl_callback_sys.h"

class CDB_ATOM_NODE;

class AMM_CALLBACK_INTERFACE : public KTL::OBSERVER_BASE {
 public:
  virtual void create_atom_callback(CDB_ATOM_NODE*) {}
  virtual void delete_atom_callback(CDB_ATOM_NODE*) {}
  ~AMM_CALLBACK_INTERFACE() noexcept(false) override = default;
};
