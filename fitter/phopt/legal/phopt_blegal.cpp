// The bump legaliser: preserving and relaxed stages, bump candidates, moving atoms out into other
// LABs, the quick control-signal test, and turning packings into netlist edits.
#include "phopt_blegal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal_services.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_msg.h"

namespace {
constexpr int k_port_clk = 7;
constexpr int k_port_ena = 8;
constexpr int k_port_sclr = 30;
constexpr int k_port_combout = 9;
constexpr int k_port_q = 10;

PHOPT_CTREE* tree() { return PHOPT_AMU::Get()->ctree(); }

// A missing input port gives null, the same as a port without a source, so callers can compare
// control signals as plain pointers, with null standing for "not connected".
CDB_ATOM_OTERM* source_of(const CDB_ATOM_NODE* atom, int port) {
  const CDB_ATOM_ITERM* it = atom->get_input_term_by_type(port);
  return it ? it->get_source() : nullptr;
}

}  // namespace

// Tightest margin first. Equal margins fall back to the atom id, so the order never depends on
// pointer values and repeats from run to run.
bool PHOPT_BLEGAL::PHOPT_ATOM_MARGIN::operator<(const PHOPT_ATOM_MARGIN& o) const {
  if (margin != o.margin) return margin < o.margin;
  return atom->get_id() < o.atom->get_id();
}
// The reverse of the atom order: the group with the most margin comes first, as it can best afford
// to be moved. The id is the group's insertion position, so ties keep the order in which the slots
// were scanned.
bool PHOPT_BLEGAL::PHOPT_BUMP_GROUP::operator<(const PHOPT_BUMP_GROUP& o) const {
  if (margin != o.margin) return margin > o.margin;
  return id < o.id;
}
bool PHOPT_BLEGAL::PHOPT_LAB_MARGIN::operator<(const PHOPT_LAB_MARGIN& o) const {
  if (margin != o.margin) return margin < o.margin;
  return lab < o.lab;
}

// The values are passed by position, so their order must stay in step with the SETTINGS
// declaration.
PHOPT_BLEGAL::SETTINGS PHOPT_BLEGAL::SETTINGS::load_time() {
  return SETTINGS{s_recover_orig,         s_phopt_legal_pack_roll, s_phopt_check_ff_feasible,
                  s_max_improve_loc,      s_multi_sort_by_margin,  s_multi_pre_update};
}

PHOPT_BLEGAL::PHOPT_BLEGAL(AMM_ATOM_ATTR_SPARSE<int>* bump_blacklist)
    : PHOPT_BLEGAL(bump_blacklist, SETTINGS::load_time()) {}

PHOPT_BLEGAL::PHOPT_BLEGAL(AMM_ATOM_ATTR_SPARSE<int>* bump_blacklist, const SETTINGS& settings)
    : m_bump_blacklist(bump_blacklist), m_packer(std::make_unique<PHOPT_PACKER>()), m_settings(settings) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_lab_mgr = design->get_lab_mgr();
  m_tdb_api = design->get_tdb_api();
  if (m_lab_mgr) {
    m_bles_per_lab = m_lab_mgr->num_bles_per_lab();
    m_ales_per_lab = m_lab_mgr->num_ales_per_lab();
    m_frag_per_ale = m_lab_mgr->frag_per_ale();
  }
  // Turns an ALE's first slot into that of its second half. With 6 fragments per ALE the half is
  // 3, so ALE 2 has its LUT positions at slots 12 and 15.
  m_half_ale_size = m_frag_per_ale / 2;
  // Margins asked for outside legalize (bump candidates, LAB margins) read the timing as it was
  // when the legaliser was built.
  if (m_tdb_api) {
    m_tdb_api->update_timing_graph();
    m_wns_map = m_tdb_api->get_wns_map();
  }
  // Points at the map that margins and critical terminals are judged by: the legaliser's own one
  // here, the caller's during the relaxed stage of legalize.
  m_curr_wns_map = &m_wns_map;
}

PHOPT_BLEGAL::~PHOPT_BLEGAL() = default;

int PHOPT_BLEGAL::family() const { return PHOPT_DESIGN::Get()->get_internal_family_enum(); }

// ---------------------------------------------------------------- timing

void PHOPT_BLEGAL::init_timing(CDB_ATOM_ITERM* critical, const PHOPT_WNS_MAP* caller_map, int caller_local) {
  // Sets up the preserving stage, where the thresholds are the costs at the start of the call.
  // Costs are sums of negative slacks, so larger is better: from a start of -300, an edit giving
  // -280 passes and one giving -310 does not. Without a caller map or a critical terminal the
  // matching cost is INT_MAX.
  m_critical_iterm = critical;
  m_caller_wns_map = caller_map;
  m_caller_local_cost = caller_local;
  m_caller_wns_cost = caller_map ? PHOPT_TDB_API::get_wns_cost(*caller_map) : INT_MAX;
  m_timing_failed = false;
  // The graph is brought up to date before the map and both start costs are read, since these
  // become the limits for each later edit of the call.
  m_tdb_api->update_timing_graph();
  m_wns_map = m_tdb_api->get_wns_map();
  m_start_wns_cost = PHOPT_TDB_API::get_wns_cost(m_wns_map);
  m_start_local_cost = critical ? m_tdb_api->get_wns_cost(critical) : INT_MAX;
  m_relaxed = false;
  m_curr_wns_map = &m_wns_map;
  m_wns_threshold = m_start_wns_cost;
  m_local_threshold = m_start_local_cost;
}

// Exclusions and the failed-pack count hold for one legalize call only. The map pointer goes back
// to the own map so that no pointer to the caller's map outlives the call.
void PHOPT_BLEGAL::clear_call_state() {
  m_excluded_labs.clear();
  m_failed_packs = 0;
  m_critical_iterm = nullptr;
  m_caller_wns_map = nullptr;
  m_curr_wns_map = &m_wns_map;
  m_relaxed = false;
}

void PHOPT_BLEGAL::get_costs(int* wns, int* local) {
  *wns = PHOPT_TDB_API::get_wns_cost(m_tdb_api->get_wns_map());
  *local = m_critical_iterm ? m_tdb_api->get_wns_cost(m_critical_iterm) : INT_MAX;
}

// The WNS cost may equal its threshold in both stages, but the relaxed stage wants the local cost
// strictly better. With a local threshold of -50, a local cost of -50 passes while preserving and
// fails when relaxed. A failure is also remembered in m_timing_failed, which decides whether
// legalize retries bumping.
bool PHOPT_BLEGAL::passes(int wns, int local) {
  const bool local_ok = m_relaxed ? local > m_local_threshold : local >= m_local_threshold;
  // Without a critical terminal both local costs are the largest int: nothing to compare.
  const bool ok = wns >= m_wns_threshold && (local_ok || (local == INT_MAX && m_local_threshold == INT_MAX));
  if (!ok) m_timing_failed = true;
  return ok;
}

bool PHOPT_BLEGAL::check_timing() {
  int wns = 0, local = 0;
  get_costs(&wns, &local);
  return passes(wns, local);
}

// Keeps a marker on the better of the results tried for one atom: higher WNS cost first, then
// higher local cost. From (-100, -20), a result of (-100, -10) takes over. A full tie keeps the
// earlier one. The losing marker is freed here; the caller frees the winner.
void PHOPT_BLEGAL::update_best(int wns, int local, PHOPT_CTREE_MARKER** best, int* best_wns, int* best_local) {
  if (*best) {
    if (!(wns > *best_wns || (wns == *best_wns && local > *best_local))) return;
    tree()->free_marker(*best);
  }
  *best = tree()->get_marker();
  *best_wns = wns;
  *best_local = local;
}

// ---------------------------------------------------------------- new atoms

void PHOPT_BLEGAL::get_new_atoms(int lab, std::vector<PHOPT_ATOM_MARGIN>& out) const {
  // Groups the LAB's unslotted atoms into units that are placed together. A register packed with
  // its LUT becomes one entry, with the register in the first field and the LUT as partner;
  // move_one asserts that order. Entries come out tightest margin first, so the most critical
  // atoms get the first choice of slots.
  out.clear();
  SLOTS unslotted;
  m_lab_mgr->get_unslotted_atoms(lab, &unslotted);
  auto margin = [&](const CDB_ATOM_NODE* a) { return m_tdb_api->get_atom_min_margin(a, m_wns_map); };
  // A single atom cannot have an unslotted partner, so the pairing search is skipped.
  if (unslotted.size() == 1) {
    out.push_back({unslotted[0], nullptr, margin(unslotted[0])});
    return;
  }
  std::vector<const CDB_ATOM_NODE*> consumed;
  auto is_consumed = [&](const CDB_ATOM_NODE* a) {
    return std::find(consumed.begin(), consumed.end(), a) != consumed.end();
  };
  for (CDB_ATOM_NODE* atom : unslotted) {
    if (is_consumed(atom)) continue;
    CDB_ATOM_NODE* ff = nullptr;
    CDB_ATOM_NODE* lut = nullptr;
    CDB_ATOM_OTERM* lut_oterm = nullptr;
    CDB_ATOM_ITERM* ff_iterm = nullptr;
    CDB_ATOM_OTERM* ff_oterm = nullptr;
    if (PHOPT_TDB_API::is_ff_regpacked(atom, &lut_oterm, &ff_iterm)) {
      ff = atom;
      lut = lut_oterm->get_my_node();
    } else if (PHOPT_TDB_API::is_lut_regpacked(atom, &ff_iterm, &ff_oterm)) {
      lut = atom;
      ff = ff_iterm->get_my_node();
    }
    CDB_ATOM_NODE* other = ff == atom ? lut : ff;
    // A pair is formed only if both halves still need a slot and neither is taken by an earlier
    // entry. When the other half already sits in a slot, the atom is entered alone.
    const bool other_unslotted = other && std::find(unslotted.begin(), unslotted.end(), other) != unslotted.end();
    if (ff && other_unslotted && !is_consumed(other)) {
      // The pair is as critical as its worse half: margins of 120 and 40 give 40.
      out.push_back({ff, lut, std::min(margin(ff), margin(lut))});
      consumed.push_back(ff);
      consumed.push_back(lut);
    } else {
      out.push_back({atom, nullptr, margin(atom)});
      consumed.push_back(atom);
    }
  }
  std::sort(out.begin(), out.end());
}

// ---------------------------------------------------------------- legalize

bool PHOPT_BLEGAL::take_move() {
  // One budget of trial moves shared by all recursion levels, which stops the search from growing
  // without bound. A limit of zero or less means no limit.
  if (m_move_limit > 0 && m_moves_tried >= m_move_limit) return false;
  ++m_moves_tried;
  return true;
}

// Gives each unslotted atom of the LAB a slot in up to two stages. The first packs or bumps under
// the starting costs; atoms that fail go to a second stage under the caller's costs, where they
// may also leave the LAB. Each trial is an edit bracketed by tree markers, so a false result with
// atoms to place leaves the design as it was on entry.
bool PHOPT_BLEGAL::legalize(int lab, int depth, CDB_ATOM_ITERM* critical, const PHOPT_WNS_MAP* caller_map,
                            int caller_local) {
  // Inside legalize_multi the count runs on, so that all its LABs share one budget.
  if (!m_in_multi) m_moves_tried = 0;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  SLOTS unslotted;
  m_lab_mgr->get_unslotted_atoms(lab, &unslotted);
  // With nothing to place, the answer is just whether the LAB is legal as it stands; no timing
  // state is set up.
  if (unslotted.empty()) return design->check_legal(lab, 0);

  init_timing(critical, caller_map, caller_local);
  PHOPT_CTREE_MARKER* m0 = tree()->get_marker();
  std::vector<PHOPT_ATOM_MARGIN> entries;
  get_new_atoms(lab, entries);
  phopt_msg_debug("Try legalize cluster %d to preserve timing (%d new atoms)", lab, static_cast<int>(unslotted.size()));

  std::vector<PHOPT_ATOM_MARGIN> failed;
  // A failed atom does not end the loop. The others still get their slots, and only the failures
  // go on to the relaxed stage.
  for (const PHOPT_ATOM_MARGIN& e : entries) {
    const bool ok = bump_legalize_recur(lab, e, depth, true);
    phopt_msg_debug(ok ? "  Atom %d succeeded." : "  Atom %d failed.", static_cast<int>(e.atom->get_id()));
    if (!ok) failed.push_back(e);
  }
  phopt_msg_debug("Legalize to preserve timing %s", failed.empty() ? "succeeded" : "failed");
  bool ok = failed.empty();

  // The relaxed stage needs the caller's map, since its thresholds and margins come from there.
  // Without one, a failure of the first stage is final.
  if (!ok && caller_map) {
    m_wns_threshold = m_caller_wns_cost;
    m_local_threshold = m_caller_local_cost;
    m_relaxed = true;
    m_curr_wns_map = caller_map;
    phopt_msg_debug("Try legalize with relaxed timing (%d atoms)", static_cast<int>(failed.size()));
    // Read before the relaxed trials can set the flag again. If no timing check failed, packing
    // alone was the obstacle, and looser timing limits would not change that.
    const bool try_bump = m_timing_failed;
    if (!try_bump) phopt_msg_debug("Skip bump-legalize because no previous timing failure.");
    bool stage_ok = true;
    for (const PHOPT_ATOM_MARGIN& e : failed) {
      const int id = static_cast<int>(e.atom->get_id());
      PHOPT_CTREE_MARKER* best = nullptr;
      int best_wns = 0, best_local = 0;
      if (try_bump) {
        PHOPT_CTREE_MARKER* m = tree()->get_marker();
        if (bump_legalize_recur(lab, e, depth, true)) {
          int wns = 0, local = 0;
          get_costs(&wns, &local);
          update_best(wns, local, &best, &best_wns, &best_local);
          phopt_msg_debug("  Atom %d bump-legalize succeeded (local: %d  wns: %d).", id, local, wns);
        } else {
          phopt_msg_debug("  Atom %d bump-legalize failed.", id);
        }
        // The bump result is undone even when it succeeded, so that move-out starts from the same
        // state and the two can be compared. A successful one stays reachable through the best
        // marker.
        tree()->goto_marker(m);
        tree()->free_marker(m);
      }
      phopt_msg_debug("Try move-out atom %d with relaxed timing", id);
      // move_one passes one level less to the destination LAB, so the extra level here gives that
      // LAB the full depth for its own bumps.
      if (move_one(e, depth + 1, "move-out")) {
        int wns = 0, local = 0;
        get_costs(&wns, &local);
        update_best(wns, local, &best, &best_wns, &best_local);
        phopt_msg_debug("  Atom %d move-out succeeded (local: %d  wns: %d).", id, local, wns);
      } else {
        phopt_msg_debug("  Atom %d move-out failed.", id);
      }
      // One atom with neither a bump nor a move-out fails the whole stage, so the remaining atoms
      // are not tried.
      if (!best) {
        stage_ok = false;
        break;
      }
      // Brings back the winning trial, which may be the bump that was undone above. The next atom
      // builds on it.
      tree()->goto_marker(best);
      tree()->free_marker(best);
    }
    if (stage_ok) {
      // Taking atoms out can leave the original LAB illegal even though each atom found a place.
      // If the setting allows, more atoms are then moved out until the LAB is legal.
      if (design->check_legal(lab, 0) || (m_settings.recover_orig && recover_orig_lab(lab))) {
        phopt_msg_debug("Legalize with relaxed timing %s", "succeeded");
        ok = true;
      } else {
        phopt_msg_debug("Orig lab became illegal after move-out");
        phopt_msg_debug("Legalize with relaxed timing %s", "failed");
      }
    }
  }
  if (!ok) tree()->goto_marker(m0);
  tree()->free_marker(m0);
  if (ok) m_tdb_api->update_timing_graph();
  clear_call_state();
  return ok;
}

// Tries to pack the entry into the LAB as it is; if that fails, tries bumping other atoms out to
// make room. Each bumped atom goes through this same method in its new LAB with a smaller depth.
// With depth 0 only the direct packing is tried.
bool PHOPT_BLEGAL::bump_legalize_recur(int lab, const PHOPT_ATOM_MARGIN& entry, int depth, bool first) {
  SLOTS unslotted, slots;
  m_lab_mgr->get_unslotted_atoms(lab, &unslotted);
  m_lab_mgr->get_lab_slots(lab, &slots);
  // A destination LAB must hold no other unslotted atoms than the entry, because those would be
  // left without a slot. legalize_multi lifts this rule, since its other LABs may still be waiting
  // for their own turn.
  if (!first && !m_ignore_new_atoms) {
    const bool lone = unslotted.size() == 1 && unslotted[0] == entry.atom;
    const bool pair = entry.partner && unslotted.size() == 2 &&
                      ((unslotted[0] == entry.atom && unslotted[1] == entry.partner) ||
                       (unslotted[1] == entry.atom && unslotted[0] == entry.partner));
    if (!lone && !pair) return false;
  }
  SLOTS packing;
  bool too_many = false;
  // Once a packing is found, its outcome is final here: if implement_slots rejects it on timing,
  // no bump is tried.
  if (m_packer->pack3(lab, slots, entry.atom, entry.partner, &packing, &too_many))
    return implement_slots(lab, packing, m_settings.pack_roll, true);
  m_last_too_many = too_many;
  // Excluded LABs are handed to the candidate search, so later moves of this call can avoid them.
  // The count is kept across LABs: once it passes the limit, each further LAB that fails to pack
  // is excluded at its first failure.
  if (too_many || ++m_failed_packs > m_max_failed_packs) m_excluded_labs[lab] = 1;
  if (depth <= 0) return false;
  // A cheap test that spares the bump search when one bump could not clear the control-signal
  // conflicts of a register.
  if (entry.atom->is_ff() && m_settings.check_ff_feasible && !check_ff_feasible(lab, slots, entry.atom)) return false;
  // Mode 1 bumps one atom and mode 2 two from the same ALE. A LUT and register pair gets no groups
  // in mode 1, so its search begins with mode 2.
  for (int mode = 1; mode <= 2; ++mode) {
    std::vector<PHOPT_BUMP_GROUP> groups;
    get_bump_candidates(slots, entry, mode, groups);
    for (const PHOPT_BUMP_GROUP& g : groups) {
      m_last_too_many = false;
      if (move_group(slots, entry, g, lab, depth)) return true;
      // Ends only the current mode, as taking out two atoms may still work where taking out one
      // does not.
      if (m_last_too_many) break;
    }
  }
  return false;
}

// ---------------------------------------------------------------- bump candidates

CDB_ATOM_NODE* PHOPT_BLEGAL::get_bump(const SLOTS& slots, int slot, bool want_ff, int* margin) const {
  // Returns the atom in a slot only if it may be moved away, else null with the margin untouched.
  // A negative slot is accepted and gives null, because add_bump3 can pass -1 when no register
  // slot was found.
  if (slot < 0 || slot >= static_cast<int>(slots.size())) return nullptr;
  CDB_ATOM_NODE* atom = slots[static_cast<size_t>(slot)];
  if (!atom) return nullptr;
  if (want_ff ? !atom->is_ff() : !atom->is_lcell_comb()) return nullptr;
  if (PHOPT_DESIGN::is_in_arithmetic_mode(atom)) return nullptr;
  if (!want_ff && m_lab_mgr->lut_is_slm(atom)) return nullptr;
  // A missing blacklist or an atom without an entry does not block; only a stored nonzero value
  // does.
  int black = 0;
  if (m_bump_blacklist && m_bump_blacklist->get(atom, &black) && black != 0) return nullptr;
  if (m_tdb_api->is_clock_path(atom)) return nullptr;
  if (!PHOPT_DESIGN::Get()->ok_move(atom, true, true)) return nullptr;
  *margin = m_tdb_api->get_atom_min_margin(atom, *m_curr_wns_map);
  return atom;
}

void PHOPT_BLEGAL::add_bump(const SLOTS& slots, int slot, bool want_ff, std::vector<PHOPT_BUMP_GROUP>& groups) const {
  int margin = 0;
  CDB_ATOM_NODE* atom = get_bump(slots, slot, want_ff, &margin);
  // A register-packed atom is left out, as moving it alone would separate it from its partner.
  // add_bump3 handles such pairs.
  if (!atom || PHOPT_TDB_API::is_atom_regpacked(atom)) return;
  groups.push_back({static_cast<int>(groups.size()), margin, {{atom, slot}}});
}

// Offers both halves of an ALE as one group, and only if both can move; if one is blocked there is
// no group. The lower margin counts for the group.
void PHOPT_BLEGAL::add_bump2(const SLOTS& slots, int s1, int s2, bool want_ff,
                             std::vector<PHOPT_BUMP_GROUP>& groups) const {
  int m1 = 0, m2 = 0;
  CDB_ATOM_NODE* a1 = get_bump(slots, s1, want_ff, &m1);
  CDB_ATOM_NODE* a2 = get_bump(slots, s2, want_ff, &m2);
  if (!a1 || !a2 || PHOPT_TDB_API::is_atom_regpacked(a1) || PHOPT_TDB_API::is_atom_regpacked(a2)) return;
  groups.push_back({static_cast<int>(groups.size()), std::min(m1, m2), {{a1, s1}, {a2, s2}}});
}

// Looks at the LUT slot h and its register slot. If the two are packed together they form one
// group, register first, since move_group passes the members on in that order. Otherwise each
// movable atom becomes a group of its own.
void PHOPT_BLEGAL::add_bump3(const SLOTS& slots, int h, CDB_ATOM_OTERM* comb,
                             std::vector<PHOPT_BUMP_GROUP>& groups) const {
  int r = h + 1;
  if (comb) {
    int ff1 = -1, ff2 = -1;
    PHOPT_DESIGN::Get()->get_ff_lab_slots(comb, h, &ff1, &ff2);
    r = ff1;
  }
  int ml = 0, mf = 0;
  CDB_ATOM_NODE* lut = get_bump(slots, h, false, &ml);
  CDB_ATOM_NODE* ff = get_bump(slots, r, true, &mf);
  if (lut && ff) {
    CDB_ATOM_OTERM* lut_oterm = nullptr;
    CDB_ATOM_ITERM* ff_iterm = nullptr;
    if (PHOPT_TDB_API::is_ff_regpacked(ff, &lut_oterm, &ff_iterm) && lut_oterm->get_my_node() == lut) {
      groups.push_back({static_cast<int>(groups.size()), std::min(ml, mf), {{ff, r}, {lut, h}}});
      return;
    }
  }
  if (ff) groups.push_back({static_cast<int>(groups.size()), mf, {{ff, r}}});
  if (lut) groups.push_back({static_cast<int>(groups.size()), ml, {{lut, h}}});
}

void PHOPT_BLEGAL::get_bump_candidates(const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry, int mode,
                                       std::vector<PHOPT_BUMP_GROUP>& groups) const {
  groups.clear();
  if (!entry.partner) {
    const bool want_ff = entry.atom->is_ff();
    const int fam = family();
    // The register slot to bump depends on the family. With 6 fragments per ALE, registers are
    // looked for at offsets 1 and 4, or at 2 and 5 for families 25 and 45, and LUTs at 0 and 3. In
    // ALE 1 the first case gives slots 7 and 10.
    const int reg_first = (fam == 25 || fam == 45) ? 2 : 1;
    const int first = want_ff ? reg_first : 0;
    const int second = first + m_half_ale_size;
    for (int ale = 0; ale < m_ales_per_lab; ++ale) {
      const int base = ale * m_frag_per_ale;
      if (mode == 1) {
        add_bump(slots, base + first, want_ff, groups);
        add_bump(slots, base + second, want_ff, groups);
      } else {
        add_bump2(slots, base + first, base + second, want_ff, groups);
      }
    }
  } else if (mode == 2) {
    // The incoming LUT's output is used to find the register slot belonging to each half ALE, so
    // the room made suits the pair to be placed.
    CDB_ATOM_OTERM* comb = entry.partner->get_output_term_by_type(k_port_combout);
    for (int h = 0; h < m_bles_per_lab; h += m_half_ale_size) add_bump3(slots, h, comb, groups);
  }
  std::sort(groups.begin(), groups.end());
}

// The variant for recover_orig_lab, where no incoming atom sets the kind. Each half ALE is judged
// by its own LUT; a half without a LUT output is skipped, even if it holds a register.
void PHOPT_BLEGAL::get_bump_candidates2(const SLOTS& slots, std::vector<PHOPT_BUMP_GROUP>& groups) const {
  groups.clear();
  for (int h = 0; h < static_cast<int>(slots.size()); h += m_half_ale_size) {
    CDB_ATOM_NODE* atom = slots[static_cast<size_t>(h)];
    CDB_ATOM_OTERM* comb = atom ? atom->get_output_term_by_type(k_port_combout) : nullptr;
    if (comb) add_bump3(slots, h, comb, groups);
  }
  std::sort(groups.begin(), groups.end());
}

// ---------------------------------------------------------------- moving atoms out

bool PHOPT_BLEGAL::legal_after_bump(int lab, const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry,
                                    const PHOPT_BUMP_GROUP& group, SLOTS* packing, bool* too_many) {
  // Works on a copy of the slots with the group removed, so a group can be rejected without any
  // edit to the design.
  SLOTS copy = slots;
  for (const PHOPT_BUMP_PAIR& p : group.members) copy[static_cast<size_t>(p.slot)] = nullptr;
  return m_packer->pack3(lab, copy, entry.atom, entry.partner, packing, too_many);
}

void PHOPT_BLEGAL::eval_locs(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map, const std::map<int, int>* excluded,
                             bool any_margin, CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm,
                             std::vector<CANDIDATE>& out) const {
  phopt_blegal_move_candidates(oterm, map, excluded, any_margin, lut_oterm, ff_iterm, out);
}

// Makes room first and then finds homes for the bumped atoms. The new packing leaves them in the
// LAB without a slot until they are moved. If any of them cannot be placed, everything is undone,
// the packing included.
bool PHOPT_BLEGAL::move_group(const SLOTS& slots, const PHOPT_ATOM_MARGIN& entry, const PHOPT_BUMP_GROUP& group,
                              int lab, int depth) {
  SLOTS packing;
  bool too_many = false;
  const bool fits = legal_after_bump(lab, slots, entry, group, &packing, &too_many);
  m_last_too_many = too_many;
  if (!fits) return false;
  PHOPT_CTREE_MARKER* m = tree()->get_marker();
  // A false result means implement_slots has already rolled itself back, so only the marker needs
  // freeing.
  if (!implement_slots(lab, packing, m_settings.pack_roll, true)) {
    tree()->free_marker(m);
    return false;
  }
  bool ok = true;
  // A packed pair making room for another pair moves as a unit. In the other cases the members
  // move one by one and may end up in different LABs.
  if (entry.partner && group.members.size() == 2) {
    ok = move_one({group.members[0].atom, group.members[1].atom, group.margin}, depth, "bump");
  } else {
    for (const PHOPT_BUMP_PAIR& member : group.members) {
      TDB_NODE* node = nullptr;
      CDB_ATOM_OTERM* crit = m_tdb_api->get_critical_oterm(member.atom, &node, *m_curr_wns_map);
      if (!crit) {
        ok = false;
        break;
      }
      std::vector<CANDIDATE> cands;
      eval_locs(crit, *m_curr_wns_map, &m_excluded_labs, true, nullptr, nullptr, cands);
      // Taken after the earlier members have been placed, so a failed try for this member does not
      // undo theirs.
      PHOPT_CTREE_MARKER* n = tree()->get_marker();
      bool placed = false;
      const size_t limit = std::min(cands.size(), static_cast<size_t>(m_max_cand_labs));
      for (size_t i = 0; i < limit && !placed; ++i) {
        if (!take_move()) break;
        // The position -1, -1 puts the atom into the LAB without a slot. bump_legalize_recur then
        // expects it among the unslotted atoms and looks for its slot.
        PHOPT_AMU::Get()->move_to_lab(member.atom, cands[i].lab, -1, -1);
        // Timing is checked before packing, so a LAB that is too far away is dropped without the
        // costly recursion.
        if (check_timing() && bump_legalize_recur(cands[i].lab, {member.atom, nullptr, group.margin}, depth - 1, false))
          placed = true;
        else
          tree()->goto_marker(n);
      }
      tree()->free_marker(n);
      if (!placed) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) tree()->goto_marker(m);
  tree()->free_marker(m);
  phopt_msg_debug("  Bump %s (group %d with %d elements)", ok ? "succeeded" : "failed", group.id,
                  static_cast<int>(group.members.size()));
  return ok;
}

// Moves an atom, or a register with its LUT, to the first candidate LAB that passes timing and can
// take it. On success the edits stay in place; on failure the design is back at its state on
// entry.
bool PHOPT_BLEGAL::move_one(const PHOPT_ATOM_MARGIN& entry, int depth, const char* label) {
  (void)label;
  TDB_NODE* node = nullptr;
  CDB_ATOM_OTERM* crit = m_tdb_api->get_critical_oterm(entry.atom, &node, *m_curr_wns_map);
  if (!crit) return false;
  CDB_ATOM_OTERM* lut_oterm = nullptr;
  CDB_ATOM_ITERM* ff_iterm = nullptr;
  // The partner must be the LUT packed with the register in entry.atom. The lookup also yields the
  // two terminals of their connection, which the candidate search takes so that it can treat them
  // as a pair.
  if (entry.partner) {
    const bool ret = PHOPT_TDB_API::is_ff_regpacked(entry.atom, &lut_oterm, &ff_iterm);
    PHOPT_ASSERT(ret);
    CDB_ATOM_NODE* atom2 = entry.partner;
    PHOPT_ASSERT(lut_oterm->get_my_node() == atom2);
  }
  std::vector<CANDIDATE> cands;
  eval_locs(crit, *m_curr_wns_map, &m_excluded_labs, true, lut_oterm, ff_iterm, cands);
  PHOPT_CTREE_MARKER* m = tree()->get_marker();
  const size_t limit = std::min(cands.size(), static_cast<size_t>(m_max_cand_labs));
  for (size_t i = 0; i < limit; ++i) {
    if (!take_move()) break;
    PHOPT_AMU::Get()->move_to_lab(entry.atom, cands[i].lab, -1, -1);
    // Both halves are moved before the timing check, so it never judges a pair split over two
    // LABs.
    if (entry.partner) PHOPT_AMU::Get()->move_to_lab(entry.partner, cands[i].lab, -1, -1);
    if (check_timing() && bump_legalize_recur(cands[i].lab, entry, depth - 1, false)) {
      tree()->free_marker(m);
      return true;
    }
    tree()->goto_marker(m);
  }
  tree()->free_marker(m);
  return false;
}

// Moves groups out of the LAB, most margin first, until it becomes legal. A move that is not
// enough by itself is kept and the next group adds to it; only when the groups run out is
// everything undone. The depth of 1 lets a destination LAB pack the atoms but not bump its own.
bool PHOPT_BLEGAL::recover_orig_lab(int lab) {
  PHOPT_CTREE_MARKER* m = tree()->get_marker();
  SLOTS slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  std::vector<PHOPT_BUMP_GROUP> groups;
  get_bump_candidates2(slots, groups);
  for (const PHOPT_BUMP_GROUP& g : groups) {
    CDB_ATOM_NODE* second = g.members.size() > 1 ? g.members[1].atom : nullptr;
    if (move_one({g.members[0].atom, second, g.margin}, 1, "bump") && PHOPT_DESIGN::Get()->check_legal(lab, 0)) {
      tree()->free_marker(m);
      return true;
    }
  }
  tree()->goto_marker(m);
  tree()->free_marker(m);
  return false;
}

// ---------------------------------------------------------------- control signals

bool PHOPT_BLEGAL::check_ff_feasible(int lab, const SLOTS& slots, CDB_ATOM_NODE* ff) const {
  (void)lab;
  const int fam = family();
  // Other families are passed without a check, leaving the decision to the packer and the bump
  // search.
  if (fam != 47 && fam != 15) return true;
  static const int k_reg_frags[] = {1, 2, 4, 5};
  auto reg_at = [&](int ale, int frag) -> CDB_ATOM_NODE* {
    const size_t s = static_cast<size_t>(ale * m_frag_per_ale + frag);
    CDB_ATOM_NODE* a = s < slots.size() ? slots[s] : nullptr;
    return a && a->is_ff() ? a : nullptr;
  };
  // Counts registers whose synchronous clear differs from that of the new one. A single conflict
  // is accepted, or two at fragments 1 and 4 of one ALE, which with 6 fragments per ALE is what a
  // mode 2 bump removes at once. Conflicts at fragment 1 of ALE 3 and of ALE 5 give false.
  if (CDB_ATOM_OTERM* sclr = source_of(ff, k_port_sclr)) {
    int conflicts = 0, first_ale = -1, first_frag = -1;
    bool paired_used = false;
    for (int ale = 0; ale < m_ales_per_lab; ++ale)
      for (int frag : k_reg_frags) {
        CDB_ATOM_NODE* r = reg_at(ale, frag);
        if (!r || r == ff) continue;
        CDB_ATOM_OTERM* other = source_of(r, k_port_sclr);
        // Registers without a synchronous clear do not conflict.
        if (!other || other == sclr) continue;
        if (conflicts == 0) {
          first_ale = ale;
          first_frag = frag;
        } else if (!paired_used && first_frag == 1 && frag == 4 && ale == first_ale) {
          paired_used = true;
        } else {
          return false;
        }
        ++conflicts;
      }
  }
  // A clock and enable pair counts as one signal set, with null for an unconnected enable.
  // Registers that share the new one's pair are skipped below, so the list holds only foreign
  // pairs.
  const std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*> own(source_of(ff, k_port_clk), source_of(ff, k_port_ena));
  std::vector<std::pair<std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>, PHOPT_CCE_INFO>> pairs;  // first-seen order
  for (int ale = 0; ale < m_ales_per_lab; ++ale)
    for (int frag : k_reg_frags) {
      CDB_ATOM_NODE* r = reg_at(ale, frag);
      if (!r || r == ff) continue;
      const std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*> key(source_of(r, k_port_clk), source_of(r, k_port_ena));
      if (key == own) continue;
      auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
      if (it == pairs.end()) {
        PHOPT_CCE_INFO info;
        info.count = 1;
        info.first_ale = ale;
        info.first_frag = frag;
        pairs.push_back({key, info});
      } else {
        // Only the first two positions are kept, because a pair used by three or more registers
        // cannot be cleared by one bump.
        if (it->second.count == 1) {
          it->second.second_ale = ale;
          it->second.second_frag = frag;
        }
        ++it->second.count;
      }
      if (pairs.size() > 3) return false;
      // Three foreign pairs are accepted only if one bump can remove one of them. With uses of 5,
      // 3 and 1 the last can go; if it had two registers in different ALEs, the answer would be
      // false. Counts only grow, so a negative result midway cannot turn good later.
      if (pairs.size() == 3) {
        const bool spare = std::any_of(pairs.begin(), pairs.end(), [](const auto& p) {
          const PHOPT_CCE_INFO& i = p.second;
          return i.count == 1 ||
                 (i.count == 2 && i.first_ale == i.second_ale && i.first_frag == 1 && i.second_frag == 4);
        });
        if (!spare) return false;
      }
    }
  return true;
}

// ---------------------------------------------------------------- packings into edits

void PHOPT_BLEGAL::get_roll_vec(const SLOTS& present, const SLOTS& next, std::vector<CDB_ATOM_NODE*>& out) const {
  // Lists the LUTs that will share an ALE with a different LUT than now, or that are new to the
  // LAB. Swapping the halves of an ALE or moving both LUTs to another ALE changes no partner, so
  // neither is listed.
  out.clear();
  std::map<unsigned, CDB_ATOM_NODE*> sibling;  // by atom id: LUT -> present ALE sibling LUT (or null)
  auto lut_at = [&](const SLOTS& s, int slot) -> CDB_ATOM_NODE* {
    CDB_ATOM_NODE* a = slot < static_cast<int>(s.size()) ? s[static_cast<size_t>(slot)] : nullptr;
    return a && a->is_lcell_comb() ? a : nullptr;
  };
  for (int ale = 0; ale < m_ales_per_lab; ++ale) {
    const int h0 = ale * m_frag_per_ale, h1 = h0 + m_half_ale_size;
    // A null value means the LUT is alone in its ALE, while a missing key means it has no slot in
    // the LAB yet. The test below needs this difference: a new LUT is listed even if it will be
    // alone.
    if (CDB_ATOM_NODE* a = lut_at(present, h0)) sibling[a->get_id()] = lut_at(present, h1);
    if (CDB_ATOM_NODE* a = lut_at(present, h1)) sibling[a->get_id()] = lut_at(present, h0);
  }
  for (int ale = 0; ale < m_ales_per_lab; ++ale) {
    const int h0 = ale * m_frag_per_ale, h1 = h0 + m_half_ale_size;
    const int pos[2][2] = {{h0, h1}, {h1, h0}};
    for (const auto& p : pos) {
      CDB_ATOM_NODE* a = lut_at(next, p[0]);
      if (!a || PHOPT_DESIGN::is_in_extended_mode(a)) continue;
      auto it = sibling.find(a->get_id());
      CDB_ATOM_NODE* was = it == sibling.end() ? nullptr : it->second;
      if (it == sibling.end() || was != lut_at(next, p[1])) out.push_back(a);
    }
  }
}

// Turns a packing into edits in two passes: atoms that leave their slot are unslotted first, then
// the new positions are filled. If X in slot 0 and Y in slot 3 trade places, both are free before
// either is placed, so no move meets an occupied slot.
bool PHOPT_BLEGAL::implement_slots(int lab, const SLOTS& slots, bool roll, bool check) {
  SLOTS curr_slots;
  m_lab_mgr->get_lab_slots(lab, &curr_slots);
  PHOPT_ASSERT(curr_slots.size() == slots.size());
  std::vector<CDB_ATOM_NODE*> rolls;
  if (roll) get_roll_vec(curr_slots, slots, rolls);
  // Only a packing that rolls LUTs needs an undo point. Without rolls the timing check is skipped
  // too and the result is true.
  PHOPT_CTREE_MARKER* m = rolls.empty() ? nullptr : tree()->get_marker();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  for (size_t s = 0; s < curr_slots.size(); ++s) {
    CDB_ATOM_NODE* a = curr_slots[s];
    if (a && slots[s] != a) amu->move_to_lab(a, lab, -1, -1);
  }
  for (size_t s = 0; s < slots.size(); ++s) {
    CDB_ATOM_NODE* a = slots[s];
    // The slot index splits into ALE and fragment: with 6 fragments per ALE, slot 16 is fragment 4
    // of ALE 2.
    if (a && curr_slots[s] != a)
      amu->move_to_lab(a, lab, static_cast<int>(s) / m_frag_per_ale, static_cast<int>(s) % m_frag_per_ale);
  }
  if (m) {
    // A LUT that changed its ALE partner gets its inputs rotated onto the pins its new place serves
    // best; with the timing check on, a packing that made timing worse is undone, rolls included.
    for (CDB_ATOM_NODE* lut : rolls) phopt_blegal_roll_lut(lut);
    if (check && !check_timing()) {
      tree()->goto_marker(m);
      tree()->free_marker(m);
      return false;
    }
    tree()->free_marker(m);
  }
  return true;
}

// ---------------------------------------------------------------- other passes' entries

int PHOPT_BLEGAL::get_lab_margin(int lab, const PHOPT_WNS_MAP& map) const {
  // The lowest margin over slotted and unslotted atoms alike. An empty LAB gives INT_MAX and so
  // sorts last in legalize_multi.
  SLOTS atoms, slots;
  m_lab_mgr->get_unslotted_atoms(lab, &atoms);
  m_lab_mgr->get_lab_slots(lab, &slots);
  for (CDB_ATOM_NODE* a : slots)
    if (a) atoms.push_back(a);
  int margin = INT_MAX;
  for (const CDB_ATOM_NODE* a : atoms) margin = std::min(margin, m_tdb_api->get_atom_min_margin(a, map));
  return margin;
}

// Legalizes several LABs under one move budget and stops at the first that fails. LABs finished
// before that keep their edits. Without a map, each LAB gets only the preserving stage.
bool PHOPT_BLEGAL::legalize_multi(const std::map<int, int>& labs, int depth, const PHOPT_WNS_MAP* map) {
  m_moves_tried = 0;
  if (labs.empty()) return true;
  // The host timer has no separate pre-update step: both refresh modes bring the graph up to date
  // and read the WNS map.
  if (m_settings.multi_pre_update == 1 || m_settings.multi_pre_update == 2) {
    m_tdb_api->update_timing_graph();
    (void)m_tdb_api->get_wns_map();
  }
  std::vector<PHOPT_LAB_MARGIN> list;
  for (const auto& kv : labs) list.push_back({kv.first, 0});
  // The LABs with the tightest margin go first, while most of the budget is left. Without sorting
  // they run in index order, with the margin logged as 0.
  if (m_settings.multi_sort_by_margin && list.size() >= 2 && map) {
    for (PHOPT_LAB_MARGIN& l : list) l.margin = get_lab_margin(l.lab, *map);
    std::sort(list.begin(), list.end());
  }
  phopt_msg_debug("Begin legalize of %d labs", static_cast<int>(list.size()));
  for (const PHOPT_LAB_MARGIN& l : list) {
    m_ignore_new_atoms = true;
    m_in_multi = true;
    phopt_msg_debug("Lab: %d  Margin: %d", l.lab, l.margin);
    // With no critical terminal the local cost is INT_MAX, which beats the caller's 0 in the
    // relaxed stage, so only the WNS cost decides there.
    const bool ok = legalize(l.lab, depth, nullptr, map, 0);
    m_ignore_new_atoms = false;
    m_in_multi = false;
    if (!ok) return false;
  }
  return true;
}

// Looks for another LAB that gives the register a better margin than the one passed in, and takes
// the first that can also pack it. Nothing is bumped to make room. On failure the register is back
// where it was.
bool PHOPT_BLEGAL::improve_loc(CDB_ATOM_NODE* ff, int current_lab, const PHOPT_WNS_MAP& map, int margin) {
  if (m_settings.max_improve_loc < 1) return false;
  CDB_ATOM_OTERM* q = ff->get_output_term_by_type(k_port_q);
  if (!q) return false;
  std::vector<CANDIDATE> cands;
  eval_locs(q, map, nullptr, false, nullptr, nullptr, cands);
  PHOPT_CTREE_MARKER* m = tree()->get_marker();
  int tries = 0;
  int found = INT_MIN;
  for (const CANDIDATE& c : cands) {
    // The current LAB is skipped before the try is counted, so it does not use up one of the
    // allowed tries.
    if (c.lab == current_lab) continue;
    if (tries++ >= m_settings.max_improve_loc) break;
    PHOPT_AMU::Get()->move_to_lab(ff, c.lab, -1, -1);
    m_tdb_api->update_timing_graph();
    const int there = m_tdb_api->get_atom_min_margin(ff, map);
    if (there > margin) {
      tree()->goto_marker(m);
      PHOPT_AMU::Get()->move_to_lab(ff, c.lab, -1, -1);
      if (try_pack(c.lab, ff)) {
        found = there;
        break;
      }
    }
    tree()->goto_marker(m);
  }
  // INT_MIN means no LAB was accepted; a real margin is stored only after packing has succeeded.
  if (found != INT_MIN) {
    tree()->free_marker(m);
    phopt_msg_debug("ImproveLoc succeeded: margin = %d", found);
    return true;
  }
  tree()->goto_marker(m);
  tree()->free_marker(m);
  // The graph still reflects the last trial move, so it is refreshed to make the logged margin
  // that of the restored place.
  m_tdb_api->update_timing_graph();
  phopt_msg_debug("ImproveLoc failed: margin = %d", m_tdb_api->get_atom_min_margin(ff, map));
  return false;
}

bool PHOPT_BLEGAL::try_pack(int lab, CDB_ATOM_NODE* atom) {
  SLOTS slots, packing;
  m_lab_mgr->get_lab_slots(lab, &slots);
  bool too_many = false;
  if (!m_packer->pack3(lab, slots, atom, nullptr, &packing, &too_many)) return false;
  // The result can be ignored: with rolling and checking off, implement_slots has no way to return
  // false.
  implement_slots(lab, packing, false, false);
  return true;
}
