// Randomized round trips of tracked edits: going back to a marker gives the design (netlist, LAB
// slots, edge delays, timing) it had when the marker was taken, and committing a sequence gives
// the design the same edits make without tracking.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "amu_fingerprint.h"
#include "amu_test_env.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"

namespace {

// One random edit at a time on the test design. Choices walk atoms in list order and skip what a
// tracked deletion has parked, so a tracked and an untracked run of one seed make the same edits.
// New connections only come from flip-flops and input pins, so no combinational loop appears.
class RANDOM_EDITOR {
 public:
  RANDOM_EDITOR(AMU_TEST_ENV& e, unsigned seed) : m_e(e), m_rng(seed) {}

  void step() {
    for (int tries = 0; tries < 20; ++tries) {
      const int op = pick(17);
      if (try_edit(op)) {
        m_log += std::to_string(op) + " ";
        return;
      }
    }
  }
  // The edit kinds made so far (shown when a check fails).
  const std::string& log() const { return m_log; }

 private:
  int pick(size_t n) { return n ? static_cast<int>(m_rng() % n) : 0; }
  template <class T>
  T pick_of(const std::vector<T>& v) {
    return v[static_cast<size_t>(pick(v.size()))];
  }

  bool live(const CDB_ATOM_NODE* a) const { return a && !a->is_deleted() && !m_e.amu()->is_deleted(a); }
  bool usable(const CDB_ATOM_ITERM* t) const { return live(t->get_my_node()) && !m_parked.count(t); }

  std::vector<CDB_ATOM_NODE*> atoms(bool luts, bool ffs, bool pins = false) const {
    std::vector<CDB_ATOM_NODE*> out;
    CDB_ATOM_NETLIST* n = m_e.netlist();
    for (size_t i = 0; i < n->get_atom_list_size(); ++i) {
      CDB_ATOM_NODE* a = n->get_atom_list_entry(i);
      if (!live(a)) continue;
      if ((luts && a->is_lcell_comb()) || (ffs && a->is_ff()) || (pins && a->is_pin())) out.push_back(a);
    }
    return out;
  }
  // Flip-flop outputs and input pins.
  std::vector<CDB_ATOM_OTERM*> safe_drivers() const {
    std::vector<CDB_ATOM_OTERM*> out;
    for (CDB_ATOM_NODE* a : atoms(false, true, true))
      if (CDB_ATOM_OTERM* o = a->get_designated_output()) out.push_back(o);
    return out;
  }
  std::vector<CDB_ATOM_ITERM*> inputs(bool connected, bool with_clock) const {
    std::vector<CDB_ATOM_ITERM*> out;
    for (CDB_ATOM_NODE* a : atoms(true, true))
      for (CDB_ATOM_ITERM* t : a->iterms())
        if (usable(t) && t->is_connected() == connected && (with_clock || !t->is_used_as(DB_CLOCK))) out.push_back(t);
    return out;
  }
  std::vector<CDB_ATOM_ITERM*> loads_of(const CDB_ATOM_OTERM* o) const {
    std::vector<CDB_ATOM_ITERM*> out;
    for (CDB_ATOM_ITERM* l : o->get_raw_fanout())
      if (usable(l)) out.push_back(l);
    return out;
  }
  std::vector<CDB_ATOM_ITERM*> subset(const std::vector<CDB_ATOM_ITERM*>& v) {
    std::vector<CDB_ATOM_ITERM*> out;
    for (CDB_ATOM_ITERM* t : v)
      if (m_rng() % 2) out.push_back(t);
    if (out.empty() && !v.empty()) out.push_back(v.front());
    return out;
  }
  std::string name() { return "n" + std::to_string(++m_names); }

  bool try_edit(int op) {
    PHOPT_AMU* amu = m_e.amu();
    switch (op) {
      case 0: {
        auto l = atoms(true, false);
        if (l.empty()) return false;
        amu->set_lutmask(pick_of(l), (static_cast<unsigned long long>(m_rng()) << 32) | m_rng());
        return true;
      }
      case 1: {
        auto t = inputs(true, false);
        if (t.empty()) return false;
        CDB_ATOM_ITERM* i = pick_of(t);
        if (!i->get_my_node()->is_lcell_comb()) return false;
        amu->invert_iterm(i);
        return true;
      }
      case 2: {
        auto t = inputs(true, false);
        if (t.empty()) return false;
        amu->disconnect_iterm(pick_of(t));
        return true;
      }
      case 3: {
        auto t = inputs(false, false);
        auto d = safe_drivers();
        if (t.empty() || d.empty()) return false;
        PHOPT_AMU_CONNECTION c;
        if (m_rng() % 4 == 0)
          c.gnd = true;
        else
          c.set(pick_of(d));
        c.iterm = pick_of(t);
        amu->connect_iterm(&c);
        return true;
      }
      case 4: {
        auto from = atoms(true, true);
        auto d = safe_drivers();
        if (from.empty() || d.empty()) return false;
        CDB_ATOM_OTERM* o = pick_of(from)->get_designated_output();
        CDB_ATOM_OTERM* to = pick_of(d);
        auto loads = loads_of(o);
        if (loads.empty() || to == o) return false;
        amu->change_iterms_source(subset(loads), to);
        return true;
      }
      case 5: {
        auto a = atoms(true, true);
        if (a.empty()) return false;
        CDB_ATOM_OTERM* o = pick_of(a)->get_designated_output();
        auto loads = loads_of(o);
        if (loads.empty()) return false;
        // The copy takes every terminal, a parked one too, which the untracked run no longer has:
        // atoms that lost a terminal are not duplicated in either run.
        if (m_trimmed.count(o->get_my_node())) return false;
        amu->dup_oterm(o, subset(loads));
        return true;
      }
      case 6: {
        auto a = atoms(true, true);
        auto d = safe_drivers();
        if (a.empty() || d.empty()) return false;
        CDB_ATOM_OTERM* from = pick_of(a)->get_designated_output();
        CDB_ATOM_OTERM* to = pick_of(d);
        if (from == to || loads_of(from).size() != from->get_raw_fanout().size()) return false;
        amu->move_all_loads(from, to);
        return true;
      }
      case 7: {
        auto l = atoms(true, false);
        auto d = safe_drivers();
        if (l.empty() || d.empty()) return false;
        CDB_ATOM_NODE* n = amu->create_comb_node(pick_of(l), name().c_str(), CDB_LUTMASK(m_rng() & 0xF, 2));
        for (int k = 0; k < 2; ++k) {
          PHOPT_AMU_CONNECTION c;
          c.set(pick_of(d));
          c.inode = n;
          c.iport = cdb_lut_data_port(k);
          amu->connect_iterm(&c);
        }
        return true;
      }
      case 8: {
        auto f = atoms(false, true);
        if (f.empty()) return false;
        amu->create_ff_node(pick_of(f), name().c_str());
        return true;
      }
      case 9: {
        std::vector<CDB_ATOM_NODE*> idle;
        for (CDB_ATOM_NODE* a : atoms(true, true)) {
          bool loaded = false;
          for (CDB_ATOM_OTERM* o : a->oterms()) loaded = loaded || o->has_fanout(CDB_TRAVERSE::LOCAL);
          // A parked atom keeps its LAB slot until the deletion is committed; atoms outside LABs
          // keep the tracked and the untracked run choosing the same slots.
          if (!loaded && m_e.labmgr()->get_lab(a, nullptr, nullptr) < 0) idle.push_back(a);
        }
        if (idle.empty()) return false;
        amu->delete_node(pick_of(idle));
        return true;
      }
      case 10: {
        std::vector<CDB_ATOM_ITERM*> open;
        for (CDB_ATOM_ITERM* t : inputs(false, false))
          if (t->get_my_node()->is_lcell_comb()) open.push_back(t);
        if (open.empty()) return false;
        CDB_ATOM_ITERM* t = pick_of(open);
        if (amu->is_tracking_enabled()) m_parked.insert(t);
        m_trimmed.insert(t->get_my_node());
        amu->delete_iterm(t);
        return true;
      }
      case 11: {
        auto a = atoms(true, true);
        if (a.empty()) return false;
        amu->set_ble_location(pick_of(a), pick(7), pick(7));
        return true;
      }
      case 12: {
        auto a = atoms(true, true);
        if (a.empty()) return false;
        if (m_rng() % 3 == 0)
          amu->remove_atom_from_lab(pick_of(a));
        else
          amu->add_atom_to_lab(pick_of(a), pick(4), pick(10), pick(6));
        return true;
      }
      case 13: {
        std::vector<CDB_ATOM_NODE*> in_lab;
        for (CDB_ATOM_NODE* a : atoms(true, true))
          if (m_e.labmgr()->get_lab(a, nullptr, nullptr) >= 0 && a->get_eplace_location(nullptr, nullptr))
            in_lab.push_back(a);
        if (in_lab.empty()) return false;
        amu->move_to_lab(pick_of(in_lab), pick(4), pick(10), pick(6));
        return true;
      }
      case 14: {
        auto a = atoms(true, true);
        if (a.empty()) return false;
        // Re-annotated: without annotation, a later connect times the edge at the new location and
        // going back leaves that delay (the caller that skips annotation annotates itself).
        amu->set_location(pick_of(a), pick(5) - 1, static_cast<float>(pick(7)), static_cast<float>(pick(7)), true);
        return true;
      }
      case 16: {
        // As clearing deltas does: inputs re-annotated on undo after the delta is back, and now.
        auto t = inputs(true, false);
        if (t.empty()) return false;
        CDB_ATOM_ITERM* i = pick_of(t);
        static const int k_pairs[][2] = {{0, 0}, {-500, 0}, {40, 10}};
        const int* pair = k_pairs[pick(3)];
        amu->annotate_atom(i->get_my_node(), true, false, true);
        amu->set_annotation_delta(i, pair[0], pair[1]);
        amu->annotate_atom(i->get_my_node(), true, false);
        return true;
      }
      default: {
        auto a = atoms(true, true);
        if (a.empty()) return false;
        if (m_rng() % 2)
          amu->set_enum_data(pick_of(a), 72 + pick(2), pick(4));
        else
          amu->set_bool_data(pick_of(a), 5, m_rng() % 2 == 0, false);
        return true;
      }
    }
  }

  AMU_TEST_ENV& m_e;
  std::mt19937 m_rng;
  int m_names = 0;
  std::set<const CDB_ATOM_ITERM*> m_parked;
  std::set<const CDB_ATOM_NODE*> m_trimmed;  // membership only
  std::string m_log;
};

// (taint mode, upkeep over the design model)
class RoundTrip : public ::testing::TestWithParam<std::tuple<bool, bool>> {};
using GoingBack = RoundTrip;

// Over the design model, edges between two LAB-placed atoms are not annotated: their delays follow
// the placement, so going back restores them too.
TEST_P(GoingBack, GoingBackToTheMarkerRestoresTheDesign) {
  const auto [taint, design] = GetParam();
  AMU_TEST_ENV e(taint, false, 1, design);
  const std::string before = e.fingerprint();
  std::mt19937 rng(11);
  const int sequences = taint ? 600 : 2000;
  for (int s = 0; s < sequences; ++s) {
    RANDOM_EDITOR editor(e, static_cast<unsigned>(s));
    PHOPT_CTREE* tree = e.tree();
    PHOPT_CTREE_MARKER* outer = tree->get_marker();
    std::vector<PHOPT_CTREE_MARKER*> inner;
    const int steps = 4 + static_cast<int>(rng() % 12);
    for (int k = 0; k < steps; ++k) {
      editor.step();
      const unsigned r = rng() % 8;
      if (r == 0) inner.push_back(tree->get_marker());
      if (r == 1 && !inner.empty()) tree->goto_marker(inner[rng() % inner.size()]);
      if (r == 2 && !inner.empty()) {
        size_t i = rng() % inner.size();
        tree->free_marker(inner[i]);
        inner.erase(inner.begin() + static_cast<long>(i));
      }
    }
    tree->goto_marker(outer);
    inner.push_back(outer);
    std::shuffle(inner.begin(), inner.end(), rng);
    for (PHOPT_CTREE_MARKER* m : inner) tree->free_marker(m);
    ASSERT_TRUE(tree->is_empty());
    ASSERT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "") << "sequence " << s << ": " << editor.log();
    ASSERT_TRUE(e.timing_consistent()) << "sequence " << s;
  }
}

TEST_P(RoundTrip, CommittingEqualsEditingUntracked) {
  const auto [taint, design] = GetParam();
  for (unsigned s = 0; s < 150; ++s) {
    std::string committed;
    const int steps = 5 + static_cast<int>(s % 15);
    {
      AMU_TEST_ENV e(taint, false, 1, design);
      RANDOM_EDITOR editor(e, s);
      PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
      for (int k = 0; k < steps; ++k) editor.step();
      e.tree()->free_marker(m);
      ASSERT_TRUE(e.tree()->is_empty());
      committed = e.fingerprint();
      ASSERT_TRUE(e.timing_consistent()) << "seed " << s;
      e.close();
    }
    AMU_TEST_ENV e(taint, false, 1, design);
    RANDOM_EDITOR editor(e, s);
    for (int k = 0; k < steps; ++k) editor.step();
    ASSERT_EQ(amu_fingerprint_diff(e.fingerprint(), committed), "") << "seed " << s << ": " << editor.log();
  }
}

std::string mode_name(const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
  return std::string(std::get<0>(info.param) ? "taint" : "direct") + (std::get<1>(info.param) ? "_design" : "_host");
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip, ::testing::Combine(::testing::Bool(), ::testing::Bool()), mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, GoingBack,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         mode_name);

}  // namespace
