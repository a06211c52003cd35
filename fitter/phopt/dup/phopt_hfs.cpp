/*
 * Splits the fanout of heavily loaded flip-flops by copying the flip-flop for one nearby group of
 * loads after another. The pass first collects its drivers, each with a fanout limit, then handles
 * them one by one: cluster, copy, put the copy on the original's spot, try a move, and go back to
 * a tree marker if the move is refused. Each attempt builds a new cluster object, because a kept
 * copy changes the fanout the clustering works from. Within it init, sort_loads and add_load must
 * run in that order, as the sort leaves the next load to take at the back of m_loads.
 */
#include "phopt_hfs.h"

#include <algorithm>
#include <cmath>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_oterm_sys.h"
#include "cfg.h"
#include "fitcc_atom_mod_drc.h"
#include "phopt_amu.h"
#include "phopt_apply.h"
#include "phopt_assert.h"
#include "phopt_bbox.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_mdup.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"

namespace {
// The name the per-trick statistics count the copies' and the flip-flops' moves under.
constexpr const char* k_trick = "hfs_rdup";

// ok_rdup accepts an output only when its port type is one of these two.
constexpr int OTERM_COMBOUT = 9;
constexpr int OTERM_REGOUT = 10;

// Read once per process, as the library's load-time settings are.
bool rdup_any_load() {
  static const bool value = cfg_is_on("phopt_rdup_any", true);
  return value;
}
bool rdup_ignore_dont_touch() {
  static const bool value = cfg_is_on("phopt_rdup_ignore_dont_touch", false);
  return value;
}

// Minus one stands for no LAB, as for a null atom or a design without a LAB manager. init tests
// for it before using the number as a map key, so loads without a LAB are not grouped with each
// other.
int lab_of(const CDB_ATOM_NODE* atom) {
  const PHOPT_LABMGR_INTERFACE* mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  if (!mgr || !atom) return -1;
  int ale = -1, frag = -1;
  return mgr->get_lab(atom, &ale, &frag);
}

// A negative coordinate means not placed, so (0, 0) counts as a real position.
bool placed(const CDB_ATOM_NODE* atom) { return atom->get_eplace_x() >= 0.0f && atom->get_eplace_y() >= 0.0f; }

}  // namespace

// ---------------------------------------------------------------- one cluster

bool PHOPT_HFS_CLUSTER::PHOPT_HFS_LOAD::operator<(const PHOPT_HFS_LOAD& other) const {
  // The cluster is filled from the back of the sorted list, so what sorts last is taken first:
  // forced loads, then the nearest, then the smaller LAB and atom id. Distances less than 0.0001
  // apart count as equal, so rounding noise does not decide the order.
  if (forced != other.forced) return !forced;
  if (atom_id == other.atom_id) return false;
  if (std::fabs(dist - other.dist) >= 0.0001f) return dist > other.dist;
  if (lab != -1 && other.lab != -1 && lab != other.lab) return lab > other.lab;
  return atom_id > other.atom_id;
}

// Walks the raw fanout once to pick representatives, then turns those into sortable loads. The
// first load met in a LAB represents it, and later ones wait in m_lab_map until
// add_lab_iterm_to_loads brings them back. A load without a LAB represents itself.
void PHOPT_HFS_CLUSTER::init(CDB_ATOM_OTERM* oterm, int fanout_limit, int bbox_limit) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_cluster_bbox_limit = bbox_limit;
  m_partition = design->get_partition_id(oterm->get_my_node());
  m_lab_map.clear();
  m_loads.clear();
  std::vector<CDB_ATOM_ITERM*> reps;
  int mates = 0;
  for (CDB_ATOM_ITERM* load : oterm->get_raw_fanout()) {
    const int lab = lab_of(load->get_my_node());
    if (lab != -1) {
      auto it = m_lab_map.find(lab);
      if (it != m_lab_map.end()) {
        it->second.push_back(load);
        ++mates;
        continue;
      }
      // Creates the empty entry that marks this LAB as seen. Without it the next load of the same
      // LAB would become a second representative.
      m_lab_map[lab];
    }
    reps.push_back(load);
  }
  for (CDB_ATOM_ITERM* iterm : reps) {
    CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (!atom) PHOPT_INTERNAL_ERROR("dst_atom");
    PHOPT_HFS_LOAD l;
    l.iterm = iterm;
    if (cdb_is_hierarchical(atom)) {
      unsigned count = 0;
      // A hierarchy node with no countable load behind it has no position of its own. It becomes
      // forced with weight 0, so it adds nothing to the fanout of a cluster already begun.
      l.forced = !get_center_of_mass(iterm, l.x, l.y, count);
      l.weight = static_cast<int>(count);
      if (l.forced) l.weight = 0;
    } else {
      // Loads in another partition, or of a kind not listed here, skip the limit checks and are
      // taken before the ordinary ones.
      l.forced = design->get_partition_id(atom) != m_partition ||
                 !(atom->is_lcell_comb() || atom->is_ff() || atom->is_ram() || atom->is_lutram());
      l.x = atom->get_eplace_x();
      l.y = atom->get_eplace_y();
      if (!placed(atom)) PHOPT_INTERNAL_ERROR("ok");
    }
    l.atom_id = static_cast<int>(atom->get_id());
    l.lab = lab_of(atom);
    m_loads.push_back(l);
  }
  const int n = static_cast<int>(m_loads.size());
  // Scales the limit from loads to representatives, in whole numbers. With 3100 loads spread
  // evenly over 310 LABs there are 2790 mates, so the divisor is 2790 / 310 + 1 = 10 and a limit
  // of 3000 becomes 300; 310 representatives still exceed it and the net is split. With fewer
  // mates than representatives the divisor is 1.
  m_cluster_fanout_limit = (n == 0 || mates == 0) ? fanout_limit : fanout_limit / (mates / n + 1);
  if (n >= 1) {
    phopt_msg_debug("HFS oterm: %s", design->get_name(oterm).c_str());
    if (mates == 0)
      phopt_msg_debug("HFS fanout: %d  fanout_limit: %d  bbox_limit: %d", n, m_cluster_fanout_limit, bbox_limit);
    else
      phopt_msg_debug("HFS fanout to LABs: %d, lab_fanout_limit: %d  bbox_limit: %d", n, m_cluster_fanout_limit,
                      bbox_limit);
  }
}

// Decides whether there is anything to split. The limit is compared with the number of
// representatives, not of raw loads, and a count equal to the limit still fits.
bool PHOPT_HFS_CLUSTER::sort_loads() {
  if (m_cluster_fanout_limit >= static_cast<int>(m_loads.size())) return false;
  if (m_loads.empty()) return true;
  // The reference is the last representative in fanout order, so it must be read before the sort.
  // Its own distance is 0, which puts it at or near the back again.
  const float xref = m_loads.back().x, yref = m_loads.back().y;
  for (PHOPT_HFS_LOAD& l : m_loads) l.dist = std::fabs(l.x - xref) + std::fabs(l.y - yref);
  std::stable_sort(m_loads.begin(), m_loads.end());
  return true;
}

// Grows the cluster by one load, or leaves it as it was when a limit would be exceeded; cur_atom
// and cur_lab move on either way. The first load enters unchecked and counts as one whatever its
// weight.
bool PHOPT_HFS_CLUSTER::add_load(PHOPT_HFS_CL& cl, const PHOPT_HFS_LOAD& load, int& cur_atom, int& cur_lab) const {
  if (cl.loads.empty()) {
    cl.llx = cl.urx = load.x;
    cl.lly = cl.ury = load.y;
    cl.half_perim = 0.0f;
    cl.fanout = 1;
    cl.loads.push_back(load);
    return true;
  }
  const float llx = std::min(cl.llx, load.x), lly = std::min(cl.lly, load.y);
  const float urx = std::max(cl.urx, load.x), ury = std::max(cl.ury, load.y);
  const int fanout = cl.fanout + load.weight;
  const float hp = (urx - llx) + (ury - lly);
  // The limits apply only when both the atom and the LAB differ from those of the load handled
  // before, so another terminal of the same atom joins freely. An unknown LAB always counts as
  // changed.
  const bool atom_changed = cur_atom == -1 || load.atom_id == -1 || cur_atom != load.atom_id;
  cur_atom = load.atom_id;
  const bool lab_changed = cur_lab == -1 || load.lab == -1 || cur_lab != load.lab;
  cur_lab = load.lab;
  if (!load.forced && atom_changed && lab_changed) {
    // A limit below 1 is switched off. With a box limit of 20, a cluster spanning 8 by 6 has a
    // half perimeter of 14; a load that widens it to 15 by 6 gives 21 and is refused.
    if (m_cluster_bbox_limit >= 1 && hp > static_cast<float>(m_cluster_bbox_limit)) return false;
    if (m_cluster_fanout_limit >= 1 && fanout > m_cluster_fanout_limit) return false;
  }
  cl.llx = llx;
  cl.lly = lly;
  cl.urx = urx;
  cl.ury = ury;
  cl.half_perim = hp;
  cl.fanout = fanout;
  cl.loads.push_back(load);
  return true;
}

bool PHOPT_HFS_CLUSTER::do_cluster(CDB_ATOM_OTERM* oterm, int fanout_limit, int bbox_limit,
                                   std::vector<CDB_ATOM_ITERM*>& loads) {
  init(oterm, fanout_limit, bbox_limit);
  const bool r = sort_loads();
  loads.clear();
  if (!r) {
    phopt_msg_debug("  Cluster: fanout: %d  bbox: 0.0)", PHOPT_DESIGN::Get()->get_max_fanout(oterm, true));
    return false;
  }
  PHOPT_HFS_CL cl;
  int cur_atom = m_loads.empty() ? -1 : m_loads.back().atom_id;
  int cur_lab = m_loads.empty() ? -1 : m_loads.back().lab;
  // Stops at the first refused load. Those still in m_loads are not tried, even if one of them
  // would fit.
  while (!m_loads.empty()) {
    if (!add_load(cl, m_loads.back(), cur_atom, cur_lab)) break;
    loads.push_back(m_loads.back().iterm);
    m_loads.pop_back();
  }
  if (m_verbose) show_cluster(cl);
  // LAB-mates come in after the limits were applied, so the list can grow longer than cl.fanout.
  // The scaling in init allows for them on average.
  add_lab_iterm_to_loads(loads);
  phopt_msg_debug("  Cluster: fanout: %d  bbox: %.2f)", static_cast<int>(loads.size()), cl.half_perim);
  if (loads.empty()) PHOPT_INTERNAL_ERROR("!loads.empty()");
  return true;
}

void PHOPT_HFS_CLUSTER::add_lab_iterm_to_loads(std::vector<CDB_ATOM_ITERM*>& loads) const {
  if (m_lab_map.empty()) return;
  // Mates are gathered apart, because inserting into loads while walking it would invalidate the
  // iteration. As a LAB has one representative, its mates are appended once.
  std::vector<CDB_ATOM_ITERM*> gathered;
  for (const CDB_ATOM_ITERM* iterm : loads) {
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (!atom) PHOPT_INTERNAL_ERROR("dst_atom");
    auto it = m_lab_map.find(lab_of(atom));
    if (it != m_lab_map.end()) gathered.insert(gathered.end(), it->second.begin(), it->second.end());
  }
  loads.insert(loads.end(), gathered.begin(), gathered.end());
}

bool PHOPT_HFS_CLUSTER::get_center_of_mass(CDB_ATOM_ITERM* iterm, float& x, float& y, unsigned& count) {
  std::vector<CDB_ATOM_ITERM*> loads;
  PHOPT_DESIGN::Get()->get_rightside_loads(iterm, loads);
  double sx = 0.0, sy = 0.0;
  int with_atom = 0;
  for (const CDB_ATOM_ITERM* l : loads) {
    const CDB_ATOM_NODE* atom = l->get_my_node();
    if (!atom) continue;
    if (!placed(atom)) PHOPT_INTERNAL_ERROR("ok");
    sx += atom->get_eplace_x();
    sy += atom->get_eplace_y();
    ++with_atom;
  }
  if (with_atom == 0) {
    x = y = 0.0f;
    count = 0;
    return false;
  }
  x = static_cast<float>(sx / with_atom);
  y = static_cast<float>(sy / with_atom);
  // The count covers every terminal found, while the mean uses only those with an atom. init takes
  // this count as the weight of the hierarchy node.
  count = static_cast<unsigned>(loads.size());
  return true;
}

float PHOPT_HFS_CLUSTER::get_fanout_bbox(CDB_ATOM_OTERM* oterm) {
  PHOPT_BBOX box;
  for (CDB_ATOM_ITERM* load : oterm->get_raw_fanout()) {
    const CDB_ATOM_NODE* atom = load->get_my_node();
    if (!atom) continue;
    float x = 0.0f, y = 0.0f;
    if (cdb_is_hierarchical(atom)) {
      unsigned count = 0;
      if (!get_center_of_mass(load, x, y, count)) continue;
    } else {
      // Unplaced loads are skipped here, whereas init treats them as an internal error.
      if (!placed(atom)) continue;
      x = atom->get_eplace_x();
      y = atom->get_eplace_y();
    }
    box.add_point(x, y);
  }
  return box.num_points() ? box.half_perim() : 0.0f;
}

void PHOPT_HFS_CLUSTER::show_cluster(PHOPT_HFS_CL& cl) const {
  phopt_msg_debug("Cluster - fanout: %d  bbox: %.4f  [%.0f,%.0f] - [%.0f,%.0f]", cl.fanout, cl.half_perim, cl.llx, cl.lly,
                  cl.urx, cl.ury);
  for (const PHOPT_HFS_LOAD& l : cl.loads)
    phopt_msg_debug("   dist: %.2f  [%.0f,%.0f]  %s", l.dist, l.x, l.y, PHOPT_DESIGN::Get()->get_name(l.iterm).c_str());
}

// ---------------------------------------------------------------- the pass

PHOPT_HFS::PHOPT_HFS(PHOPT_STRATEGY* strategy)
    : m_strategy(strategy),
      m_margin_gap(cfg_is_on("phopt_late_rdup_use_hfs", true)),
      m_max_fanout_bbox(cfg_get_int_value("phopt_rdup_max_fanout_bbox", 0)),
      m_bbox_limit(cfg_get_int_value("phopt_rdup_bbox_limit", 20)),
      m_max_fanout(cfg_get_int_value("phopt_rdup_max_fanout", 3000)),
      m_verbose(cfg_get_int_value("phopt_rdup_verbose", 0)),
      m_move_mode(cfg_get_int_value("phopt_rdup_move", 1)) {}

// A flip-flop gets in by one of two routes: a fanout above the limit, with the margin test if that
// is on, or a load box above phopt_rdup_max_fanout_bbox. Both still have to pass ok_rdup.
bool PHOPT_HFS::get_rdup_oterms(std::vector<PHOPT_HFS_DRIVER>& drivers, bool early) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_TDB_API* api = design->get_tdb_api();
  // The WNS map and the margins read below depend on the timing graph, so it is updated first.
  api->update_timing_graph();
  const PHOPT_WNS_MAP wns = api->get_wns_map();
  const long long gap = early ? 2500 : 1000;
  std::vector<CDB_ATOM_NODE*> atoms;
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) atoms.push_back(atom);
  for (CDB_ATOM_NODE* atom : atoms) {
    if (!atom->is_ff() || atom->get_phys_impl() == DEV_PHYS_IMPL_TARV_FF) continue;
    if (design->get_rfpar_tarv_flops().count(atom)) continue;
    CDB_ATOM_OTERM* oterm = PHOPT_DESIGN::single_oterm(atom);
    if (!oterm) continue;
    int limit = m_max_fanout;
    if (limit < 1) limit = design->get_max_fanout(oterm, true);
    bool candidate = false;
    if (limit >= 1 && oterm->has_fanout_greater_than(static_cast<size_t>(limit), CDB_TRAVERSE::HIERARCHICAL)) {
      // Asks for a flip-flop with clearly more margin at its input than at its output. An input
      // margin of 1500 and an output margin of 300 differ by 1200, which passes the late gap of
      // 1000 but not the early one of 2500.
      candidate = !m_margin_gap || static_cast<long long>(api->get_ff_input_margin(atom, wns)) -
                                           static_cast<long long>(api->get_min_margin(oterm, wns)) >=
                                       gap;
    }
    if (!candidate && !(m_max_fanout_bbox >= 1 && PHOPT_HFS_CLUSTER::get_fanout_bbox(oterm) > m_max_fanout_bbox))
      continue;
    if (ok_rdup(oterm)) drivers.push_back({oterm, limit});
  }
  return !drivers.empty();
}

bool PHOPT_HFS::ok_rdup(CDB_ATOM_OTERM* oterm) const {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  if (!atom) return false;
  const int port = oterm->get_port_type();
  if (port != OTERM_COMBOUT && port != OTERM_REGOUT) return false;
  if (PHOPT_DESIGN::is_in_arithmetic_mode(atom) || !placed(atom)) return false;
  int loads = 0;
  bool memory = false;
  // Every load needs a position, since the clustering measures distances between them.
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    const CDB_ATOM_NODE* la = load ? load->get_my_node() : nullptr;
    if (!la || !placed(la)) return false;
    memory |= la->is_ram() || la->is_lutram();
    // Every load is tested, so the answer does not depend on load order.
    const int g = load->get_global_signal_type();
    if (g != 0 && g != 3) return false;
    ++loads;
  }
  if (loads == 0) return false;
  // With phopt_rdup_any off, at least one load must be a RAM or LUTRAM.
  if (!rdup_any_load() && !memory) return false;
  if (!rdup_ignore_dont_touch() && design->is_atom_dont_touch(atom, AMM_OP_DUPLICATE, true, true, true)) return false;
  return !PHOPT_DESIGN::drives_oe_of_io(oterm) && !design->drives_routing_choke_point(oterm);
}

bool PHOPT_HFS::place_flop(CDB_ATOM_OTERM* oterm) {
  PHOPT_MDUP gen(2, false);
  gen.m_trick = k_trick;
  PHOPT_APPLY apply;
  return apply.apply_one_trick(&gen, oterm, false);
}

void PHOPT_HFS::run_hfs_rdup(bool early) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (!design || !amu) return;
  std::vector<PHOPT_HFS_DRIVER> drivers;
  if (!get_rdup_oterms(drivers, early)) return;
  PHOPT_LABMGR_INTERFACE* mgr = design->get_lab_mgr();
  for (const PHOPT_HFS_DRIVER& d : drivers) {
    CDB_ATOM_OTERM* oterm = d.oterm;
    CDB_ATOM_NODE* ff = oterm->get_my_node();
    // Read once, so that all copies of this flip-flop start from the same spot. ok_rdup has
    // already refused unplaced drivers, which is what the assertion relies on.
    const float x0 = ff->get_eplace_x(), y0 = ff->get_eplace_y();
    const bool ok = x0 >= 0.0f && y0 >= 0.0f;
    PHOPT_ASSERT(ok);
    // Starts at one for the loads that stay on the original flip-flop.
    int count = 1;
    for (;;) {
      PHOPT_HFS_CLUSTER cluster(m_verbose);
      std::vector<CDB_ATOM_ITERM*> loads;
      // Nothing to split, or a cluster that would leave the flip-flop without loads: no copy.
      if (!cluster.do_cluster(oterm, d.fanout_limit, m_bbox_limit, loads)) break;
      if (loads.size() >= oterm->get_raw_fanout().size()) break;
      PHOPT_CTREE* tree = amu->ctree();
      // Must be taken before dup_oterm, so that going back to it undoes the copy together with its
      // location and LAB.
      PHOPT_CTREE_MARKER* marker = tree->get_marker();
      CDB_ATOM_OTERM* copy = amu->dup_oterm(oterm, loads);
      bool kept = false;
      if (copy && copy->get_my_node()) {
        CDB_ATOM_NODE* atom = copy->get_my_node();
        const int lab = lab_of(ff);
        amu->set_location(atom, -1, x0, y0, true);
        if (mgr && lab != -1) amu->add_atom_to_lab(atom, lab, -1, -1);
        // Move mode 0 keeps nothing: each copy is undone at once.
        if (m_move_mode != 0) {
          PHOPT_MDUP gen(2, false);
          gen.m_trick = k_trick;
          PHOPT_APPLY apply;
          kept = apply.apply_one_trick(&gen, copy, true);
          if (kept) phopt_msg_debug("Loads: %d  Dup: %s", static_cast<int>(loads.size()), atom->get_name().c_str());
        }
      }
      // Also reached when no copy was made. The marker has to be used before it is freed.
      if (!kept) tree->goto_marker(marker);
      tree->free_marker(marker);
      if (!kept) break;
      ++count;
    }
    phopt_msg_debug("Created %d clusters", count);
    // Mode 2 moves the original as well, after the copying has ended and its remaining loads are
    // settled.
    if (m_move_mode == 2) place_flop(oterm);
  }
}
