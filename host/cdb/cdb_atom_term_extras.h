// What few terminals of an atom netlist carry beyond their driver, port and flags: the partner
// across a hierarchy boundary, an output's count of boundary loads, and an input's usages beyond
// its own port type. A million-atom netlist has millions of terminals and almost none of these, so
// they live in tables keyed by terminal, and a bit in the terminal says whether it has an entry:
// terminals without one never touch the tables. The tables are shared by all netlists of the
// process, under one lock.
#pragma once

#include <cstddef>
#include <vector>

#include "cdb_atom_types.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class CDB_ATOM_TERM_EXTRAS {
 public:
  static CDB_ATOM_OTERM* partner(const CDB_ATOM_ITERM* iterm);
  static CDB_ATOM_ITERM* partner(const CDB_ATOM_OTERM* oterm);
  // Pairs the two (either may have been paired before: that pairing is replaced on its side only).
  static void set_pair(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
  static void clear_partner(CDB_ATOM_ITERM* iterm);
  static void clear_partner(CDB_ATOM_OTERM* oterm);

  static size_t boundary_loads(const CDB_ATOM_OTERM* oterm);
  static void add_boundary_loads(CDB_ATOM_OTERM* oterm, long delta);

  // Usages beyond the terminal's own port type, in the order added (empty when none).
  static std::vector<DB_INPUT_PORT_TYPE> usages(const CDB_ATOM_ITERM* iterm);
  static void add_usage(CDB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE port);

  // A terminal going away drops its own entries.
  static void forget(const CDB_ATOM_ITERM* iterm);
  static void forget(const CDB_ATOM_OTERM* oterm);

  // Bits of a terminal's extras byte.
  static constexpr unsigned char s_paired = 1;
  static constexpr unsigned char s_boundary_loads = 2;
  static constexpr unsigned char s_usages = 4;

 private:
  template <typename TERM, typename MAP>
  static void clear_partner_of(TERM* term, MAP& partners);
};
