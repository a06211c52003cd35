/*
 * Gives a LUT's most timing-critical inputs first choice of its physical data pins, highest pin
 * first. do_roll collects the connected inputs with their adjusted margins, sorts them and hands
 * them to annotate_roll, which picks a pin for one input at a time. The picks depend on each other
 * through two running values, the map of pins already taken and the count of spare ALE input
 * lines, so the sort order decides the result. A destination pin must pass the rotation-class
 * mask, the sharing restriction and the per-LUT exclusions. Delays are annotated once, after the
 * last pick.
 */
#include "phopt_roll2.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_amu_upkeep.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_msg.h"
#include "pti_dem_misc.h"
#include "tdb_types.h"

namespace {

constexpr int FIRST_DATA_PORT = 12;  // logical data input i is port type 12 + i
// Means "no rotation saved" when read and "no move" when returned; it lies outside the data ports
// 12 to 19, so it cannot be mistaken for a pin.
constexpr int NO_PORT = 29241;
constexpr int NO_DELAY = -2147483647;

std::string number_text(int v, int infinite) { return v == infinite ? "inf" : std::to_string(v); }

}  // namespace

const char* PHOPT_ROLL2::pin_name(int port) {
  static const char* const names[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE",
                                      "DATAF", "DATAG", "DATAH", "UNKNOW"};
  const int pin = port - FIRST_DATA_PORT;
  return names[pin >= 0 && pin < 8 ? pin : 8];
}

PHOPT_ROLL2::PHOPT_ROLL2(int verbose) : m_verbose(verbose) {
  // A roller can be made before any design exists (a trick script parsed on its own): such an
  // engine has no LAB manager and rolls nothing.
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_lab_mgr = design ? design->get_lab_mgr() : nullptr;
  // Stays null without a design, and do_roll then returns before it touches the design or timing.
  m_tdb_api = design ? design->get_tdb_api() : nullptr;
  m_pin_unit = m_lab_mgr ? static_cast<uint32_t>(m_lab_mgr->get_pin_mask_unit()) : 1u;
  m_frags_per_ale = m_lab_mgr ? static_cast<uint32_t>(m_lab_mgr->frag_per_ale()) : 6u;
  // With 6 fragments per ALE, fragments 0 to 2 form one half and 3 to 5 the other.
  m_half_ale = m_frags_per_ale >> 1;
  m_ale_input_limit = m_lab_mgr ? static_cast<uint32_t>(m_lab_mgr->get_ale_input_line_limit()) : 8u;
  m_lut_size = design ? static_cast<uint32_t>(design->get_lut_max_data_ports()) : 0u;
  const int family = design ? design->get_internal_family_enum() : 0;
  m_comb_input_limit = family == 25 || family == 45 ? 6 : 8;
  m_roll_at_boundary = s_phopt_roll_at_boundary;
}

// One connected input that ok_input rejects cancels the whole roll before any rotation has
// changed. False therefore means that no input moved, whatever the reason.
bool PHOPT_ROLL2::do_roll(CDB_ATOM_NODE* lut, const PHOPT_WNS_MAP& wns) {
  if (lut == nullptr || m_tdb_api == nullptr) return false;
  if (m_verbose) phopt_msg_debug("ROLL LUT: %d", static_cast<int>(lut->get_id()));
  std::vector<PHOPT_ROLL2_SRC> inputs;
  if (!get_roll_iterm_vector(lut, inputs, wns, false)) return false;
  std::sort(inputs.begin(), inputs.end());
  const bool changed = annotate_roll(lut, inputs);
  if (changed && m_verbose) {
    // print_only keeps this vector empty; the second pass only logs the delays and margins as they
    // read after the new annotation.
    std::vector<PHOPT_ROLL2_SRC> now;
    get_roll_iterm_vector(lut, now, wns, true);
  }
  return changed;
}

bool PHOPT_ROLL2::get_roll_iterm_vector(CDB_ATOM_NODE* lut, std::vector<PHOPT_ROLL2_SRC>& out,
                                        const PHOPT_WNS_MAP& wns, bool print_only) {
  const int partition = PHOPT_DESIGN::Get()->get_partition_id(lut);
  for (uint32_t i = 0; i < m_lut_size; ++i) {
    CDB_ATOM_ITERM* iterm = lut->get_input_term_by_type(FIRST_DATA_PORT + static_cast<int>(i));
    CDB_ATOM_OTERM* src = iterm ? iterm->get_source() : nullptr;
    int margin = INT_MAX, delay = NO_DELAY, adj = INT_MAX;
    if (iterm && src) {
      TDB_NODE* node = nullptr;
      TDB_EDGE* cell = nullptr;
      if (!ok_input(src, iterm, partition, &node, &cell)) return false;
      // INT_MAX here means that no margin applies; such an input is logged but never enters the
      // list to be rolled.
      margin = m_tdb_api->get_node_min_margin(node, wns, true);
      int d[4];
      cell->get_4_delays(d);
      delay = std::max(d[TDB_MAX_RISE], d[TDB_MAX_FALL]);
      // Adding the cell delay back removes the effect of the pin an input uses now, so inputs
      // compare by arrival alone. Margin -100 through a 300 pin gives 200, margin -50 through a
      // 200 pin gives 150, so the second input ranks as more critical. The sum is made in 64 bits
      // and clamped so that it neither overflows nor becomes the INT_MAX marker.
      adj = margin == INT_MAX || delay == NO_DELAY ? INT_MAX
                                                   : static_cast<int>(std::clamp<long long>(
                                                         static_cast<long long>(margin) + delay, INT_MIN + 1, INT_MAX - 1));
      if (!print_only && adj != INT_MAX) out.push_back({src, iterm, adj, i});
    }
    if (m_verbose)
      phopt_msg_debug("  iterm: %s  delay: %-6s src: %-6d adj-margin: %-6s margin: %-6s",
                      iterm ? iterm->get_wysiwyg_port_name().c_str() : "  -  ", number_text(delay, NO_DELAY).c_str(),
                      src ? static_cast<int>(src->get_my_node()->get_id()) : -1, number_text(adj, INT_MAX).c_str(),
                      number_text(margin, INT_MAX).c_str());
  }
  return true;
}

bool PHOPT_ROLL2::ok_input(CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* iterm, int partition, TDB_NODE** node,
                           TDB_EDGE** cell_edge) {
  *node = nullptr;
  *cell_edge = nullptr;
  CDB_ATOM_NODE* src_atom = src ? src->get_my_node() : nullptr;
  if (src_atom == nullptr) return false;
  // Unless boundary rolling is on, a source in another partition rules out the LUT; sources of
  // basic type 5 or 375 are exempt.
  if (!m_roll_at_boundary) {
    const int kind = static_cast<int>(src_atom->get_basic_type());
    if (kind != 5 && kind != 375 && PHOPT_DESIGN::Get()->get_partition_id(src_atom) != partition) return false;
  }
  *node = m_tdb_api->get_tdb_node_from_iterm(iterm);
  if (*node == nullptr || (*node)->is_excluded()) return false;
  // Both the interconnect edge into the pin and the cell edge out of it must exist; the caller
  // reads its delays from the latter without a further check.
  if (m_tdb_api->get_input_ic_edge(*node) == nullptr) return false;
  *cell_edge = PHOPT_TDB_API::get_fwd_cell_edge(*node);
  return *cell_edge != nullptr;
}

// Expects inputs sorted most critical first, since each pick narrows what is left for the later
// ones. The spare-line count and the taken pins live only for this one call.
bool PHOPT_ROLL2::annotate_roll(CDB_ATOM_NODE* lut, const std::vector<PHOPT_ROLL2_SRC>& inputs) {
  if (m_lab_mgr == nullptr) return false;
  bool pair_limited = false;
  const int rotation_class = m_lab_mgr->get_lut_rotation_class(lut, &pair_limited);
  if (rotation_class == -1) return false;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (amu == nullptr || !amu->has_dem()) return false;
  bool share_a = false, share_b = false;
  int free_lines = get_free_leim_num(lut, share_a, share_b, pair_limited);
  const unsigned allowed = atom_ckeck_unmask_inputs(lut);
  std::map<int, int> used;
  bool changed = false;
  for (const PHOPT_ROLL2_SRC& in : inputs) {
    const int saved = PTI_DEM_MISC::get_saved_pin_rotation(in.iterm);
    // Without a saved rotation the input sits on its own pin: index 2 gives port 14.
    const int current = saved == NO_PORT ? FIRST_DATA_PORT + static_cast<int>(in.index) : saved;
    const int chosen = get_best_rotate_input(used, current, in.iterm, allowed, rotation_class, in.index, free_lines,
                                             share_a, share_b);
    if (chosen != NO_PORT) {
      // Records the change under an open marker, saves the rotation and annotates this input.
      amu->set_iport(in.iterm, chosen);
      changed = true;
    }
    if (m_verbose)
      phopt_msg_debug("input:%s rolled to input:%s", pin_name(FIRST_DATA_PORT + static_cast<int>(in.index)),
                      pin_name(chosen != NO_PORT ? chosen : current));
  }
  if (changed) amu->upkeep()->annotate_input_edge_delays(lut, nullptr);
  return changed;
}

// Guards the two lowest pins when the ALE is short of input lines and its two halves share a
// source there. A single spare line is spent by the first input that gets here, moved or not, and
// later inputs then see 0 and are restricted.
unsigned PHOPT_ROLL2::restrict_for_sharing(int current, unsigned mask, int& free_lines, bool share_a,
                                           bool share_b) const {
  if (free_lines > 1 || !(share_a || share_b)) return mask;
  if (free_lines == 1) {
    free_lines = 0;
    return mask;
  }
  mask &= ~(m_pin_unit * 3u);
  // An input already on one of the two lowest pins may only swap between them, and the others are
  // kept off. With a pin unit of 1, mask 0b111111 becomes 0b11 for current port 12 and 0b111100
  // for current port 14.
  if (current == FIRST_DATA_PORT || current == FIRST_DATA_PORT + 1) mask = m_pin_unit * 2u | m_pin_unit;
  return mask;
}

// Passes straight through, so a call can use up the spare line in free_lines as well.
unsigned PHOPT_ROLL2::modify_mask_for_sharing(CDB_ATOM_ITERM*, int current, unsigned mask, int& free_lines,
                                              bool share_a, bool share_b) {
  return restrict_for_sharing(current, mask, free_lines, share_a, share_b);
}

// Returns the new port, or NO_PORT when the input stays. Example with pins 12 to 14 open and
// inputs on 12, 13 and 14 in order of criticality: the first takes 14, the second finds 14 taken
// and keeps 13, the third has lost 14 and drops to 12.
int PHOPT_ROLL2::get_best_rotate_input(std::map<int, int>& used, int current, CDB_ATOM_ITERM* iterm, unsigned allowed,
                                       int rotation_class, uint32_t index, int& free_lines, bool share_a,
                                       bool share_b) {
  if (iterm == nullptr) PHOPT_INTERNAL_ERROR("iterm");
  unsigned mask = m_lab_mgr->get_allowed_pin_mask(static_cast<int>(index), rotation_class);
  mask = restrict_for_sharing(current, mask, free_lines, share_a, share_b);
  mask &= allowed;
  if (mask == 0) return NO_PORT;
  std::vector<PHOPT_ROLL2_DST> candidates;
  for (uint32_t i = 0; i < m_lut_size; ++i) {
    const int port = FIRST_DATA_PORT + static_cast<int>(i);
    // The pin in use now is no candidate; staying on it is decided in the loop below.
    if (iterm->get_any_usage_as() != port && (mask & (m_pin_unit << i))) candidates.push_back({port, static_cast<int>(i)});
  }
  std::sort(candidates.begin(), candidates.end());
  for (const PHOPT_ROLL2_DST& c : candidates) {
    if (c.port > current) {
      if (!used.count(c.port)) {
        used[c.port] = 1;
        return c.port;
      }
      continue;
    }
    // Candidates run downwards, so from here on no higher pin is free: keeping the current pin
    // beats moving down.
    if (!used.count(current)) {
      used[current] = 1;
      return NO_PORT;
    }
    // A more critical input has taken the current pin, so this one gets the highest free pin below
    // it.
    if (!used.count(c.port)) {
      used[c.port] = 1;
      return c.port;
    }
  }
  used.emplace(current, 1);
  return NO_PORT;
}

// Counts distinct sources, not pins, since one line can serve several inputs. The result may be
// negative when a limit is exceeded, which the sharing restriction treats like 0. The early -1
// returns leave both share flags as the caller set them.
int PHOPT_ROLL2::get_free_leim_num(CDB_ATOM_NODE* lut, bool& share_a, bool& share_b, bool pair_limited) {
  if (m_lab_mgr == nullptr) return -1;
  int ale = -1, frag = -1;
  const int lab = m_lab_mgr->get_lab(lut, &ale, &frag);
  if (lab < 0 || ale < 0 || frag < 0) return -1;
  std::vector<CDB_ATOM_NODE*> slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  std::set<const CDB_ATOM_OTERM*> a_sources;
  std::map<const CDB_ATOM_OTERM*, int> b_sources;
  for (uint32_t i = 0; i < m_frags_per_ale; ++i) {
    // Slots are numbered ALE by ALE: ALE 2, fragment 3 is slot 15 with 6 fragments per ALE.
    const size_t slot = static_cast<size_t>(ale) * m_frags_per_ale + i;
    CDB_ATOM_NODE* atom = slot < slots.size() ? slots[slot] : nullptr;
    if (atom == nullptr) continue;
    for (CDB_ATOM_ITERM* t : atom->iterms()) {
      if (t == nullptr) continue;
      const int usage = t->get_any_usage_as();
      if (usage == 7) continue;
      if (atom->is_ff() && usage != 20 && usage != 32) continue;
      const CDB_ATOM_OTERM* src = t->get_source();
      if (src == nullptr) continue;
      // Only the first fragment of each half counts towards this limit, and feedback sources count
      // too because the test below comes later.
      if (pair_limited && i % m_half_ale == 0) a_sources.insert(src);
      int src_ale = -1, src_frag = -1;
      const int src_lab = m_lab_mgr->get_lab(src->get_my_node(), &src_ale, &src_frag);
      // A source in the same half of the same ALE is not counted as using an input line.
      if (src_lab == lab && src_ale == ale && src_frag >= 0 &&
          (static_cast<uint32_t>(src_frag) < m_half_ale) == (i < m_half_ale))
        continue;
      if (i == 0) {
        // Remembers whether fragment 0 uses the source on port 12 or 13, so that the first
        // fragment of the other half can be matched against it. The loop must therefore visit
        // fragment 0 first.
        b_sources.emplace(src, usage == 12 ? 2 : usage == 13 ? 3 : 1);
        continue;
      }
      auto it = b_sources.find(src);
      if (it != b_sources.end()) {
        if (i == m_half_ale) {
          if (usage == 12 && it->second == 2) share_a = true;
          if (usage == 13 && it->second == 3) share_b = true;
        }
        continue;
      }
      b_sources.emplace(src, 1);
    }
  }
  // The tighter limit wins: with limits 8 and 8, 5 paired sources and 7 sources in all leave
  // min(3, 1) = 1 line.
  return std::min(static_cast<int>(m_comb_input_limit) - static_cast<int>(a_sources.size()),
                  static_cast<int>(m_ale_input_limit) - static_cast<int>(b_sources.size()));
}

// True when a LUT with at most 5 connected data inputs has its DATAD input driven from its own
// half of the same ALE. Unplaced atoms give negative positions and so false.
bool PHOPT_ROLL2::atom_ckeck_feedback(CDB_ATOM_NODE* lut) {
  if (m_lab_mgr == nullptr || PHOPT_DESIGN::Get()->num_connected_data_ports(lut) > 5) return false;
  CDB_ATOM_ITERM* d = lut->get_input_term_by_type(FIRST_DATA_PORT + 3);
  const CDB_ATOM_OTERM* src = d ? d->get_source() : nullptr;
  if (src == nullptr) return false;
  int ale = -1, frag = -1, src_ale = -1, src_frag = -1;
  const int lab = m_lab_mgr->get_lab(lut, &ale, &frag);
  const int src_lab = m_lab_mgr->get_lab(src->get_my_node(), &src_ale, &src_frag);
  return lab >= 0 && ale >= 0 && frag >= 0 && src_frag >= 0 && lab == src_lab && ale == src_ale &&
         ((frag <= 2 && src_frag <= 2) || (frag > 2 && src_frag > 2));
}

unsigned PHOPT_ROLL2::atom_ckeck_unmask_inputs(CDB_ATOM_NODE* lut) {
  unsigned masked = 0;
  // Bit 3 is the DATAD pin, which is then withheld as a destination for every input of this LUT.
  if (atom_ckeck_feedback(lut)) masked = m_pin_unit * 8u;
  // Inputs bound by A2C constraints keep their pins.
  if (m_lab_mgr != nullptr && m_lab_mgr->has_a2c_port_map(lut))
    for (uint32_t i = 0; i < m_lut_size; ++i) {
      CDB_ATOM_ITERM* t = lut->get_input_term_by_type(FIRST_DATA_PORT + static_cast<int>(i));
      if (t != nullptr && m_lab_mgr->has_a2c_metadata(t)) masked |= m_pin_unit << i;
    }
  // Bits above the LUT's pins are set as well, which does no harm because the result is only ANDed
  // with a pin mask.
  return ~masked;
}
