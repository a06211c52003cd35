// Random edit sequences through the modification utility keep the netlist consistent, and every
// deleted atom's attribute entries are gone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "amm_atom_mod_utility.h"
#include "cdb_netlist_check.h"
#include "cdb_test_builder.h"

namespace {

TEST(RandomEdits, KeepTheNetlistConsistent) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    auto n = CDB_TEST_BUILDER::two_domain_fixture(8);
    AMM_ATOM_MOD_UTILITY amu(n.get());
    AMM_ATOM_ATTR_SPARSE<int> mark("marked", &amu);
    // The generator's output is fixed by the C++ standard, so a seed draws the same numbers on
    // each platform.
    std::mt19937 rng(seed);
    auto pick_atom = [&]() -> CDB_ATOM_NODE* {
      // Read anew on each pick, since earlier steps add and delete atoms.
      std::vector<CDB_ATOM_NODE*> atoms = n->get_atoms();
      return atoms.empty() ? nullptr : atoms[rng() % atoms.size()];
    };
    for (int step = 0; step < 200; ++step) {
      CDB_ATOM_NODE* a = pick_atom();
      CDB_ATOM_NODE* b = pick_atom();
      if (!a || !b) break;
      // Marked before the edit, so an atom deleted in this step has an entry that must vanish.
      mark.set(a, step);
      CDB_ATOM_OTERM* o = b->get_designated_output();
      std::vector<CDB_ATOM_ITERM*> ins;
      for (CDB_ATOM_ITERM* t : a->iterms()) ins.push_back(t);
      CDB_ATOM_ITERM* t = ins.empty() ? nullptr : ins[rng() % ins.size()];
      switch (rng() % 7) {
        case 0:
          if (t && o) amu.move_load(o, t);
          break;
        case 1:
          if (t) amu.disconnect(t);
          break;
        case 2:
          if (!cdb_is_hierarchical(a)) amu.delete_atom(a);
          break;
        case 3:
          if (!cdb_is_hierarchical(a)) amu.duplicate_atom(a, a->get_name() + "~dup");
          break;
        case 4:
          if (o && a->get_designated_output() && a != b && !cdb_is_hierarchical(a) && !cdb_is_hierarchical(b))
            amu.move_all_loads(a->get_designated_output(), o);
          break;
        case 5:
          if (t) {
            AMM_CONNECTION_DESC d;
            d.iterm = t;
            d.vcc = rng() % 2;
            // Exactly one of the two constants is asked for.
            d.gnd = !d.vcc;
            amu.connect(d);
          }
          break;
        // Only the remainder 6 gets here.
        default:
          if (t && !cdb_is_hierarchical(a)) a->delete_iterm(t);
          break;
      }
      // Checked after each step, so the message names the edit that broke the netlist and not a
      // later victim.
      std::vector<std::string> problems = cdb_check_netlist(*n);
      ASSERT_TRUE(problems.empty()) << "seed " << seed << " step " << step << ": " << problems.front();
    }
    // Every entry left belongs to a live atom.
    size_t live_marked = 0;
    for (CDB_ATOM_NODE* a : n->get_atoms()) live_marked += mark.get(a, nullptr) ? 1 : 0;
    // The map may hold fewer entries than the netlist has atoms, but each entry must be found from
    // a live atom; a surplus in size means one for a deleted atom.
    EXPECT_EQ(live_marked, mark.size()) << "seed " << seed;
  }
}

}  // namespace
