// The compiler's chip-database chain as a debugger walks it: the framework instance, its facade,
// the facade's compiler entry, that entry's database entries and their chip entry, whose atom
// netlist is the placed design.
//
// Host choice: one design a process, so every level is one process object and the chip entry's
// atom netlist is the fitter environment's. A test or host program can take the facade away
// (set_facade_present(false)) to model a compile without a loaded design; every later step is then
// missing.
#pragma once

class CDB_ATOM_NETLIST;

class CDB_CHIP_DB_ENTRY {
 public:
  // The fitter environment's atom netlist, or null.
  CDB_ATOM_NETLIST* get_atom_netlist() const;
};

class CDB_DB_ENTRIES {
 public:
  CDB_CHIP_DB_ENTRY* get_chip_entry() { return &m_chip; }

 private:
  CDB_CHIP_DB_ENTRY m_chip;
};

class CMP_COMPILER_ENTRY {
 public:
  CDB_DB_ENTRIES* get_db_entries() { return &m_entries; }

 private:
  CDB_DB_ENTRIES m_entries;
};

class KCU_FACADE {
 public:
  CMP_COMPILER_ENTRY* get_compiler_entry() { return &m_entry; }

 private:
  CMP_COMPILER_ENTRY m_entry;
};

class KCU_FRAMEWORK {
 public:
  static KCU_FRAMEWORK* get_kcu_instance();
  // Null while the facade is taken away.
  KCU_FACADE* get_facade();
  static void set_facade_present(bool on);

 private:
  KCU_FACADE m_facade;
  bool m_facade_present = true;
};
