// Bits of a shift-register candidate next to complicated logic: their first register or their last
// tap within two gate levels of a complicated cone. Such bits are shortened at that end (and move
// into new candidates) or dropped when the candidate is too short to lose registers.
#include <map>
#include <memory>

#include "cdb_sgate_gates.h"
#include "infer_internal_error.h"
#include "mem_initializer.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "sutil_cone_info.h"

bool OPT_SHIFT_REG_CANDIDATE::is_connected_to_critical_components(std::set<int>& first_end,
                                                                   std::set<int>& last_end) const {
  int i = 0;
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const CDB_SGATE_NODE* first = data->get_first_dff();
    if (is_dff_still_valid(first) && SUTIL_CONE_INFO(first->get_oterm(0)).has_complicated_two_level_fanin())
      first_end.insert(i);
    const CDB_SGATE_OTERM* last = data->get_tap_oterm_vec().empty() ? nullptr : data->get_tap_oterm_vec().back();
    if (is_output_still_valid(last) && has_driver_dff_been_packed(last) &&
        SUTIL_CONE_INFO(last).has_complicated_two_level_fanout())
      last_end.insert(i);
    ++i;
  }
  return !first_end.empty() || !last_end.empty();
}

bool OPT_SHIFT_REG_CANDIDATE::update_for_critical_components(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                             int /*value*/, bool& emptied) {
  emptied = false;
  std::set<int> first_end, last_end;
  if (!is_connected_to_critical_components(first_end, last_end)) return false;
  const CDB_SGATE_NODE* first = m_bit_sh_regs->front()->get_first_dff();
  const int minimum = m_shift_reg_inference ? m_shift_reg_inference->get_minimum_tap_distance(first) : 3;
  const bool adjustable = get_tap_distance() > minimum + 2;
  auto one_end = std::make_unique<BIT_LIST>(), two_end = std::make_unique<BIT_LIST>();
  int i = 0;
  for (auto it = m_bit_sh_regs->begin(); it != m_bit_sh_regs->end(); ++i) {
    const bool at_first = first_end.count(i) != 0, at_last = last_end.count(i) != 0;
    if (!at_first && !at_last) {
      ++it;
      continue;
    }
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data = *it;
    it = m_bit_sh_regs->erase(it);
    // Only a single-tap bit can lose registers at its ends and keep equal tap distances; other
    // bits, like every bit of a candidate too short to lose registers, stay ordinary registers.
    if (!adjustable || data->get_number_of_taps() != 1) {
      delete data;
      continue;
    }
    bool ok = true;
    if (at_first) {
      ok = data->adjust_after_loss_of_first_dff(true);
      if (ok && !m_stop_trying_to_improve) ok = data->adjust_after_loss_of_first_dff(true);
    }
    if (ok && at_last) ok = data->adjust_after_loss_of_last_dff(true) && data->adjust_after_loss_of_last_dff(true);
    if (!ok) {
      delete data;
      continue;
    }
    (at_first && at_last ? two_end : one_end)->push_back(data);
  }
  bits_changed();
  emptied = m_bit_sh_regs->empty();
  if (adjustable) {
    insert_new_candidates_for_critical_components(candidates, one_end.release());
    insert_new_candidates_for_critical_components(candidates, two_end.release());
  }
  return true;
}

void OPT_SHIFT_REG_CANDIDATE::insert_new_candidates_for_critical_components(
    std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, BIT_LIST* bits) {
  std::unique_ptr<BIT_LIST> list(bits);
  INFER_ASSERT(list != nullptr);
  // A bit shortened once at its first end and one shortened twice at its last end differ in depth;
  // every candidate holds bits of one shape, so each tap distance gets its own.
  std::map<int, std::unique_ptr<BIT_LIST>> by_distance;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *list) {
    auto& group = by_distance[data->get_tap_distance()];
    if (!group) group = std::make_unique<BIT_LIST>();
    group->push_back(data);
  }
  list->clear();
  for (auto it = by_distance.rbegin(); it != by_distance.rend(); ++it) {
    auto* candidate = new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_CANDIDATE(
        it->second.release(), m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, m_shift_reg_inference);
    candidate->set_infer_msg_list(m_infer_msg_list);
    candidates.push_back(candidate);
  }
}
