// Design-wide passes of the design model: they walk the whole design LAB by LAB. Most belong to
// the post-route flow of a place-fixup recompile (global ids of LAB slots, pulse-width repair,
// A2C dedicated-disable markings, merging router duplicates, clock-region constraints); the
// cluster load runs before optimisation and the c-cycle report when the model goes away. All but
// the register merge edit the host directly, outside the undo tree.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "a2c_interface.h"
#include "cdb_atom_logical_port.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "cfg.h"
#include "cga_interface.h"
#include "dygr_die_info.h"
#include "fitcc_design.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_bbox.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "rapid_recompile_op.h"
#include "rtm_generic_database.h"
#include "tdc_clock_util.h"

namespace {

// Register fragments of an ALE, in the order the passes visit them.
constexpr int REGISTER_FRAGS[] = {1, 2, 4, 5};

// The slot array entry, with the internal error of a slot beyond the array.
CDB_ATOM_NODE* slot_entry(const std::vector<CDB_ATOM_NODE*>& slots, size_t slot) {
  if (!(slot < slots.size())) PHOPT_INTERNAL_ERROR("slot < slots.size()");
  return slots[slot];
}

// The register in a slot, null when the slot is empty or holds anything else.
CDB_ATOM_NODE* slot_register(const std::vector<CDB_ATOM_NODE*>& slots, size_t slot) {
  CDB_ATOM_NODE* atom = slot_entry(slots, slot);
  return atom && atom->is_ff() ? atom : nullptr;
}

// Calls fn(lab, slots) for every modifiable LAB with a copy of its slot array (so fn may edit it).
template <typename FN>
void for_each_modifiable_lab(const PHOPT_LABMGR_INTERFACE* mgr, FN fn) {
  std::vector<CDB_ATOM_NODE*> slots;
  for (int lab = 0; lab < mgr->num_labs(); ++lab) {
    if (!mgr->is_lab_modifiable(lab)) continue;
    mgr->get_lab_slots(lab, &slots);
    fn(lab, slots);
  }
}

void veto(unsigned gid) {
  if (gid != DEV_ILLEGAL_GLOBAL_ID) RAPID_RECOMPILE_OP::set_veto_routing_preservation(gid);
}

// The clock/clock-enable group of a register: its clock driver and clock-enable driver (null when
// absent). False for a register whose clock input is missing or undriven.
bool pulse_group(const CDB_ATOM_NODE* ff, std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>* group) {
  const CDB_ATOM_ITERM* clk = ff->get_input_term_by_type(DB_CLOCK);
  if (!clk || !clk->get_source()) return false;
  const CDB_ATOM_ITERM* ena = ff->get_input_term_by_type(DB_ENA);
  *group = {clk->get_source(), ena ? ena->get_source() : nullptr};
  return true;
}

// Whether two inputs are driven alike: the same driver on this level and the same inversion.
bool same_drive(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  return a->get_source() == b->get_source() && a->is_connected() == b->is_connected() &&
         a->is_inverted() == b->is_inverted();
}

}  // namespace

// ---------------------------------------------------------------- global ids

void PHOPT_DESIGN::assign_gid() {
  // Host choice: without a LAB manager there are no LABs to walk, without place information no ids.
  if (m_lab_mgr && m_place_info) {
    const bool full = m_post_route_full_reroute;
    std::vector<CDB_ATOM_NODE*> slots;
    if (full && cfg_is_on("phopt_invalidate_unmodifiable_labs", true)) {
      for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
        if (m_lab_mgr->is_lab_modifiable(lab) && !has_lutram(lab)) continue;
        m_lab_mgr->get_lab_slots(lab, &slots);
        for (const CDB_ATOM_NODE* atom : slots)
          if (atom) veto(atom->get_location_index());
      }
    }
    for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
      float fx = 0, fy = 0;
      if (!m_lab_mgr->is_lab_modifiable(lab) || !m_lab_mgr->get_lab_location(lab, &fx, &fy)) continue;
      const int x = static_cast<int>(fx + 0.5f);
      const int y = static_cast<int>(fy + 0.5f);
      m_lab_mgr->get_lab_slots(lab, &slots);
      for (size_t s = 0; s < slots.size(); ++s) {
        CDB_ATOM_NODE* atom = slots[s];
        if (!atom || !(atom->is_lcell_comb() || atom->is_ff())) continue;
        const unsigned old_gid = atom->get_location_index();
        const unsigned new_gid = m_place_info->get_global_id(0, x, y, static_cast<int>(s));
        // A LAB at a cell the device lacks has no id to give; the atom keeps its own.
        if (new_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        if (old_gid == new_gid) {
          if (full) veto(old_gid);
          continue;
        }
        atom->set_location_index(new_gid);
        atom->set_location_element(m_place_info->get_place_block(new_gid).get_element_enum());
        veto(new_gid);
        veto(old_gid);
      }
    }
  }
  reset_pulse_width(false);
  infer_dedicated_disable();
  repair_sdata_dedicated_disable();
}

// ---------------------------------------------------------------- pulse widths

void PHOPT_DESIGN::reset_pulse_width(bool local_clock) {
  if (!m_lab_mgr) return;
  using GROUP = std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>;
  for_each_modifiable_lab(m_lab_mgr, [&](int lab, const std::vector<CDB_ATOM_NODE*>& slots) {
    // Groups are looked up by their drivers only; every walk below goes in slot order.
    std::map<GROUP, int> width_of;
    std::map<GROUP, bool> marked;
    int width2_groups = 0, width3_groups = 0;
    bool any_marked = false;
    for (CDB_ATOM_NODE* ff : slots) {
      GROUP group;
      if (!ff || !ff->is_ff() || !pulse_group(ff, &group)) continue;
      const int w = get_pulse_width(ff);
      bool mark = false;
      if (local_clock) {
        mark = w != 0 && !is_global_signal(ff->get_input_term_by_type(DB_CLOCK));
      } else if (auto it = width_of.find(group); it != width_of.end()) {
        mark = it->second != w;
      } else {
        width_of.emplace(group, w);
        if (w == 3) mark = ++width3_groups > 1;
        if (w == 2) mark = ++width2_groups > 2;
      }
      if (mark) {
        marked[group] = true;
        any_marked = true;
      }
    }
    if (!any_marked) return;
    phopt_msg_debug("Reset pulse widths for lab %d", lab);
    for (CDB_ATOM_NODE* ff : slots) {
      GROUP group;
      if (!ff || !ff->is_ff() || !pulse_group(ff, &group) || !marked.count(group)) continue;
      cga_current_interface()->set_enum_data(ff, CGA_ENUM_PULSE_WIDTH, 0);
      cga_current_interface()->set_enum_data(ff, CGA_ENUM_DATA_120, 0);
    }
  });
}

// ---------------------------------------------------------------- A2C dedicated disable

void PHOPT_DESIGN::infer_dedicated_disable() {
  if (!cfg_is_on("phopt_infer_dedicated_disable", true) || !A2C_INTERFACE::get_instance()) return;
  const RAPID_RECOMPILE_A2C_DIRECTIVES* directives = RAPID_RECOMPILE_OP::get_previous_a2c_directives();
  if (!directives || !m_lab_mgr) return;
  const int fpa = m_lab_mgr->frag_per_ale();
  const int ales = m_lab_mgr->num_ales_per_lab();
  for_each_modifiable_lab(m_lab_mgr, [&](int, const std::vector<CDB_ATOM_NODE*>& slots) {
    for (int a = 0; a < ales; ++a) {
      for (int f : REGISTER_FRAGS) {
        const size_t slot = static_cast<size_t>(fpa * a + f);
        const CDB_ATOM_NODE* r = slot_register(slots, slot);
        if (!r) continue;
        const size_t pair_slot = (f == 1 || f == 4) ? slot + 1 : slot - 1;
        const CDB_ATOM_NODE* p = slot_register(slots, pair_slot);
        if (!p || get_pulse_width(p) == 0) continue;
        const CDB_ATOM_ITERM* t = p->get_input_term_by_type(DB_FF_DATA);
        if (!t) t = p->get_input_term_by_type(DB_DATAIN);
        if (!t || !t->get_source() || t->get_source()->get_my_node() != r) continue;
        auto it = directives->find(cdb_get_logical_port(t));
        if (it == directives->end() || it->second.empty() || has_a2c_metadata(t)) continue;
        phopt_msg_debug("Infer dedicated-disable for iterm %s", get_name(t).c_str());
        set_a2c_metadata(t);
      }
    }
  });
}

void PHOPT_DESIGN::repair_sdata_dedicated_disable() {
  if (!cfg_is_on("phopt_repair_sdata_dedicated_disable", true) || !m_lab_mgr) return;
  const int fpa = m_lab_mgr->frag_per_ale();
  const int ales = m_lab_mgr->num_ales_per_lab();
  for_each_modifiable_lab(m_lab_mgr, [&](int, const std::vector<CDB_ATOM_NODE*>& slots) {
    for (int a = 0; a < ales; ++a) {
      for (int f : {1, 4}) {
        const size_t slot = static_cast<size_t>(fpa * a + f);
        const CDB_ATOM_NODE* r1 = slot_register(slots, slot);
        const CDB_ATOM_NODE* r2 = slot_register(slots, slot + 1);
        if (!r1 || !r2) continue;
        const CDB_ATOM_ITERM* s1 = r1->get_input_term_by_type(DB_SDATA);
        const CDB_ATOM_ITERM* s2 = r2->get_input_term_by_type(DB_SDATA);
        if (!s1 || !s2 || !s1->get_source() || s1->get_source() != s2->get_source()) continue;
        const bool m1 = has_a2c_metadata(s1);
        if (m1 == has_a2c_metadata(s2)) continue;
        const CDB_ATOM_ITERM* to = m1 ? s2 : s1;
        phopt_msg_debug("Repair dedicated-disable at iterm %s", get_name(to).c_str());
        set_a2c_metadata(to);
      }
    }
  });
}

// ---------------------------------------------------------------- router duplicates

void PHOPT_DESIGN::merge_router_duplicates() {
  static const std::string suffix = "DUPLICATE";
  int merged = 0;
  if (m_lab_mgr) {
    // The walk goes over a copy of each slot array: a merge takes the register out of its LAB.
    for_each_modifiable_lab(m_lab_mgr, [&](int, const std::vector<CDB_ATOM_NODE*>& slots) {
      for (CDB_ATOM_NODE* ff : slots) {
        if (!ff || !ff->is_ff()) continue;
        const std::string name = get_name(ff);
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (merge_ale_registers(ff)) ++merged;
      }
    });
  }
  phopt_msg_debug("Merged %d router duplicated registers", merged);
}

bool PHOPT_DESIGN::merge_ale_registers(CDB_ATOM_NODE* ff) {
  if (!ff) return false;
  if (is_atom_dont_touch(ff, AMM_OP_SHIFT_REGISTER, true, true, true)) return false;
  CDB_ATOM_NODE* partner = get_partner_ff(ff);
  if (!partner) return false;
  CDB_ATOM_OTERM* out = single_oterm(ff);
  CDB_ATOM_OTERM* partner_out = single_oterm(partner);
  if (!out || !partner_out || ff->get_input_count() != partner->get_input_count()) return false;
  for (CDB_ATOM_ITERM* in : ff->iterms()) {
    const CDB_ATOM_ITERM* equiv = find_equiv_iterm(partner, in);
    if (!equiv || !same_drive(in, equiv)) return false;
  }
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  PHOPT_ASSERT(amu);
  std::vector<CDB_ATOM_ITERM*> loads;
  get_local_loads(out, loads);
  amu->remove_atom_from_lab(ff);
  amu->change_iterms_source(loads, partner_out);
  amu->delete_node(ff);
  return true;
}

// ---------------------------------------------------------------- clock regions

void PHOPT_DESIGN::infer_clock_region_constraints() {
  if (!m_lab_mgr || !m_fitcc_design) return;
  // Boxes are looked up by driver only, never walked, so their order does not matter.
  std::map<const CDB_ATOM_OTERM*, PHOPT_BBOX> boxes;
  std::vector<CDB_ATOM_NODE*> slots;
  for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
    float x = 0, y = 0;
    if (!m_lab_mgr->get_lab_location(lab, &x, &y)) continue;
    m_lab_mgr->get_lab_slots(lab, &slots);
    for (const CDB_ATOM_NODE* atom : slots) {
      if (!atom) continue;
      for (const CDB_ATOM_ITERM* in : atom->iterms()) {
        const CDB_ATOM_OTERM* driver = is_global_signal(in) ? in->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr;
        if (!driver) continue;
        auto it = boxes.find(driver);
        if (it == boxes.end())
          boxes.emplace(driver, PHOPT_BBOX(x, y));
        else
          it->second.add_point(x, y);
      }
    }
  }
  for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
    m_lab_mgr->get_lab_slots(lab, &slots);
    for (const CDB_ATOM_NODE* atom : slots) {
      if (!atom) continue;
      for (const CDB_ATOM_ITERM* in : atom->iterms()) {
        const CDB_ATOM_OTERM* driver = is_global_signal(in) ? in->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr;
        auto it = driver ? boxes.find(driver) : boxes.end();
        if (it == boxes.end()) continue;
        const PHOPT_BBOX& box = it->second;
        const FMAIN_LOCKED_CONSTRAINT locked(static_cast<int>(box.m_min_x + 0.5f), static_cast<int>(box.m_min_y + 0.5f),
                                             static_cast<int>(box.m_max_x + 0.5f), static_cast<int>(box.m_max_y + 0.5f));
        m_fitcc_design->add_atom_location_constraint(
            atom->get_id(), FMAIN_LOCATION_CONSTRAINT(locked, FMAIN_LOCATION_CONSTRAINT::SOURCE_OPTIMISER));
      }
    }
  }
}

// ---------------------------------------------------------------- cluster load

void PHOPT_DESIGN::load_clusters(PHOPT_STRATEGY_TYPE strategy) {
  if (strategy == PHOPT_STRATEGY_POST_APL_BLE || strategy == PHOPT_STRATEGY_PRE_APL_BLE || !m_lab_mgr) return;
  if (strategy != PHOPT_STRATEGY_POST_CLUSTER && cfg_is_on("phopt_use_lchip", true)) m_lab_mgr->lchip_hook();
  std::vector<CDB_ATOM_NODE*> atoms, slots;
  for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
    // Host choice: the LAB manager's own list of a LAB is its atoms without a slot, so that the
    // slotted ones that follow are counted once.
    m_lab_mgr->get_unslotted_atoms(lab, &atoms);
    m_lab_mgr->get_lab_slots(lab, &slots);
    for (CDB_ATOM_NODE* atom : slots)
      if (atom) atoms.push_back(atom);
    if (strategy == PHOPT_STRATEGY_POST_CLUSTER) {
      double sum_x = 0, sum_y = 0;
      int n = 0;
      for (const CDB_ATOM_NODE* atom : atoms) {
        if (!(atom->get_eplace_x() >= 0 && atom->get_eplace_y() >= 0)) continue;
        sum_x += atom->get_eplace_x();
        sum_y += atom->get_eplace_y();
        ++n;
      }
      if (n == 0) continue;
      const float mean_x = static_cast<float>(sum_x / n);
      const float mean_y = static_cast<float>(sum_y / n);
      m_lab_mgr->set_lab_location(lab, mean_x, mean_y);
      for (CDB_ATOM_NODE* atom : atoms) atom->set_eplace_location(mean_x, mean_y);
    } else {
      float x = 0, y = 0;
      if (!m_lab_mgr->get_lab_location(lab, &x, &y)) continue;
      for (CDB_ATOM_NODE* atom : atoms) atom->set_eplace_location(x, y);
    }
  }
}

// ---------------------------------------------------------------- c-cycle report

void PHOPT_DESIGN::report_ccycle_count_per_domain() {
  RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
  std::unique_ptr<RTM_GENERIC_DATABASE> own;
  if (!db) {
    own = std::make_unique<RTM_GENERIC_DATABASE>();
    db = own.get();
  }
  const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
  for (int id : clocks->get_clock_domain_ids()) {
    if (id == -1) continue;
    auto it = m_max_ccycle_per_domain_map.find(id);
    if (it == m_max_ccycle_per_domain_map.end() || it->second == 0) continue;
    const std::string name = clocks->get_clock_domain_name(id);
    phopt_msg_debug("c-cycle count of %s is %d", name.c_str(), it->second);
    db->get_int_table()[name] += it->second;
  }
  rtm_write_to_generic_rtm_db(db);
}
