// The atom classes of each kind: they answer their kind tests. The netlist creates them by basic type.
#pragma once

#include "cdb_atom_node.h"

class CDB_ATOM_NETLIST;

// Input and output pins share this class, so the direction tests read the basic type instead of
// being fixed by the class.
class CDB_ATOM_PIN : public CDB_ATOM_NODE {
 public:
  bool is_pin() const override { return true; }
  bool is_io_pad() const override { return true; }
  bool is_io_ibuf() const override { return get_basic_type() == CDB_BASIC_INPUT_PIN; }
  bool is_io_obuf() const override { return get_basic_type() == CDB_BASIC_OUTPUT_PIN; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

// The netlist gives a new atom of this kind its DB_COMB_OUT terminal at creation.
class CDB_ATOM_LCELL_COMB : public CDB_ATOM_NODE {
 public:
  bool is_lcell_comb() const override { return true; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

class CDB_ATOM_FF : public CDB_ATOM_NODE {
 public:
  bool is_ff() const override { return true; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

// Answers both RAM tests, so code that treats it differently from a CDB_ATOM_RAM has to ask
// is_lutram() as well.
class CDB_ATOM_LUTRAM : public CDB_ATOM_NODE {
 public:
  bool is_lutram() const override { return true; }
  bool is_ram() const override { return true; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

// Created without terminals, unlike the LUTRAM kind, so whoever creates one adds its outputs.
class CDB_ATOM_RAM : public CDB_ATOM_NODE {
 public:
  bool is_ram() const override { return true; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

// Also created without terminals.
class CDB_ATOM_MAC : public CDB_ATOM_NODE {
 public:
  bool is_mac() const override { return true; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};

// Black boxes (5) and boundary atoms (375) keep the base kind tests; boundary atoms are ports.
class CDB_ATOM_HIER : public CDB_ATOM_NODE {
 public:
  // Black boxes use this class too, so the basic type has to tell the two apart.
  bool is_port() const override { return get_basic_type() == CDB_BASIC_BOUNDARY; }

 private:
  friend class CDB_ATOM_NETLIST;
  using CDB_ATOM_NODE::CDB_ATOM_NODE;
};
