/*
 * Packs a transaction's atoms into one LAB and collects the legality rules that the result breaks.
 * Each run clears the LAB, places fixed atoms, then half-ALE groups, then unplaced atoms, and
 * finally checks the LAB-wide limits and fills in the per-ALE results. A slot holds an index into
 * a pool of descriptor copies, or -1 when empty. Slots h, h+1 and h+2, with h a multiple of 3,
 * form a half-ALE: one LUT position and two register positions. A failed placement adds a reason
 * and the run goes on.
 */
#include "lblk_lab.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <utility>

#include "lblk_describer.h"
#include "msg_internal_error.h"

const char* lblk_reason_text(int reason) {
  switch (reason) {
    case LBLK_REASON_SLOT_RANGE: return "slot out of range";
    case LBLK_REASON_ATOM_TWICE: return "atom in more than one slot";
    case LBLK_REASON_LUT_AT_REG: return "LUT at a register position";
    case LBLK_REASON_REG_AT_LUT: return "register at a LUT position";
    case LBLK_REASON_NOT_LAB_ATOM: return "atom kind not allowed in a LAB";
    case LBLK_REASON_SIX_LUT_SIBLING: return "6-input LUT without a free sibling";
    case LBLK_REASON_ALE_INPUTS: return "too many ALE inputs";
    case LBLK_REASON_CLOCK_PAIRS: return "too many clock/clock-enable pairs";
    case LBLK_REASON_CLOCKS: return "too many clocks";
    case LBLK_REASON_CLEARS: return "too many asynchronous clears";
    case LBLK_REASON_SCLEARS: return "too many synchronous clears";
    case LBLK_REASON_HALF_ALE: return "half-ALE group does not fit";
    case LBLK_REASON_LAB_LINES: return "too many LAB lines";
    case LBLK_REASON_NO_POSITION: return "no free position for an unplaced atom";
    default: return "";
  }
}

namespace {

const char* kind_name(LBLK_ATOM_KIND k) {
  switch (k) {
    case LBLK_ATOM_KIND::LUT: return "lut";
    case LBLK_ATOM_KIND::FF: return "ff";
    case LBLK_ATOM_KIND::LUTRAM: return "lutram";
    default: return "other";
  }
}

}  // namespace

namespace {
int s_ale_initialize_count = 0;
}  // namespace

void LBLK_ALE::initialize() { ++s_ale_initialize_count; }
int LBLK_ALE::initialize_count() { return s_ale_initialize_count; }

bool LBLK_ALE::can_ff_use_wirelut(const CDB_ATOM_ITERM* iterm) const {
  return iterm && std::find(m_wirelut_inputs.begin(), m_wirelut_inputs.end(), iterm) != m_wirelut_inputs.end();
}

LBLK_LAB::LBLK_LAB() { clear(); }

// Keeps the storage for reuse: m_descs stays filled and only m_used returns to 0, so later runs
// overwrite the old copies.
void LBLK_LAB::clear() {
  m_used = 0;
  m_slot_desc.fill(-1);
  for (int i = 0; i < LBLK_ALES_PER_LAB; ++i) {
    LBLK_ALE& ale = m_ales[static_cast<size_t>(i)];
    // The two vectors are moved out before the ALE is overwritten and moved back empty, which
    // keeps their capacity.
    std::vector<CDB_ATOM_ITERM*> dedicated = std::move(ale.m_dedicated), wirelut = std::move(ale.m_wirelut_inputs);
    ale = LBLK_ALE();
    ale.m_index = i;
    dedicated.clear(), wirelut.clear();
    ale.m_dedicated = std::move(dedicated), ale.m_wirelut_inputs = std::move(wirelut);
  }
  m_reasons.clear();
  m_num_lab_inputs = 0;
}

// Each code is stored once, in order of first occurrence, so three ALEs with too many inputs give
// one reason.
void LBLK_LAB::add_reason(int r) {
  if (std::find(m_reasons.begin(), m_reasons.end(), r) == m_reasons.end()) m_reasons.push_back(r);
}

bool LBLK_LAB::has_reason(int r) const { return std::find(m_reasons.begin(), m_reasons.end(), r) != m_reasons.end(); }

// Null stands for an out-of-range slot as well as an empty one. The pointer leads into m_descs,
// which the next run reuses.
const LBLK_ATOM_DESC* LBLK_LAB::get_desc(int slot) const {
  if (slot < 0 || slot >= LBLK_SLOTS_PER_LAB) return nullptr;
  int i = m_slot_desc[static_cast<size_t>(slot)];
  return i < 0 ? nullptr : &m_descs[static_cast<size_t>(i)];
}

CDB_ATOM_NODE* LBLK_LAB::get_atom(int slot) const {
  const LBLK_ATOM_DESC* d = get_desc(slot);
  return d ? d->atom : nullptr;
}

// Empty slots and descriptor-only entries also yield a null atom, so a null argument gives -1
// instead of matching one of them.
int LBLK_LAB::get_slot_of(const CDB_ATOM_NODE* atom) const {
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (atom && get_atom(s) == atom) return s;
  return -1;
}

int LBLK_LAB::get_slot_of_id(unsigned id) const {
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (const LBLK_ATOM_DESC* d = get_desc(s); d && d->id == id) return s;
  return -1;
}

// R6 and R7 for one ALE.
bool LBLK_LAB::ale_rules_hold(int ale) const {
  const LBLK_ATOM_DESC* a = get_desc(ale * 6);
  const LBLK_ATOM_DESC* b = get_desc(ale * 6 + 3);
  // A LUT with six or more inputs tolerates a sibling only when that sibling has no connected data
  // input. Both directions are tested because either half may hold the wide LUT.
  if (a && a->num_data_inputs >= 6 && b && b->num_data_inputs > 0) return false;
  if (b && b->num_data_inputs >= 6 && a && a->num_data_inputs > 0) return false;
  // Shared nets count once: halves reading {1, 2, 3} and {2, 3, 4} need 4 inputs, not 6. A lone
  // LUT is not tested against the limit.
  if (m_opts.m_check_ale_inputs && a && b) {
    // The distinct nets in a small array (on the heap only for unusually wide atoms).
    const size_t most = a->data_nets.size() + b->data_nets.size();
    LBLK_NET local[32];
    std::vector<LBLK_NET> wide(most > 32 ? most : 0);
    LBLK_NET* nets = most > 32 ? wide.data() : local;
    int count = 0;
    for (const LBLK_ATOM_DESC* d : {a, b})
      for (LBLK_NET n : d->data_nets)
        if (n != LBLK_NO_NET && std::find(nets, nets + count, n) == nets + count) nets[count++] = n;
    if (count > m_opts.m_max_ale_inputs) return false;
  }
  return true;
}

// Checks only the slot number and the kind of atom. The ALE rules are left to check_lab_rules,
// which tells the two ways of breaking them apart.
bool LBLK_LAB::place_fixed(int slot, const LBLK_ATOM_DESC* d) {
  if (slot < 0 || slot >= LBLK_SLOTS_PER_LAB) {
    add_reason(LBLK_REASON_SLOT_RANGE);
    return false;
  }
  if (d->kind == LBLK_ATOM_KIND::OTHER) {
    add_reason(LBLK_REASON_NOT_LAB_ATOM);
    return false;
  }
  if (d->is_lut_position_kind() != lblk_is_lut_slot(slot)) {
    add_reason(d->is_lut_position_kind() ? LBLK_REASON_LUT_AT_REG : LBLK_REASON_REG_AT_LUT);
    return false;
  }
  m_slot_desc[static_cast<size_t>(slot)] = add_copy(*d);
  return true;
}

bool LBLK_LAB::try_position(int slot, const LBLK_ATOM_DESC* d) {
  if (m_slot_desc[static_cast<size_t>(slot)] >= 0) return false;
  m_slot_desc[static_cast<size_t>(slot)] = add_copy(*d);
  // Registers skip the ALE rules, since those look only at the ALE's two LUT slots. The ALE is
  // slot / 6, so slot 15 tests ALE 2.
  if (!d->is_lut_position_kind() || ale_rules_hold(slot / 6)) return true;
  m_slot_desc[static_cast<size_t>(slot)] = -1;
  // Gives back the copy made above, which works because that copy is the last one in use.
  --m_used;
  return false;
}

// Overwrites an element left from an earlier run where there is one and appends otherwise. The
// returned index is what a slot stores.
int LBLK_LAB::add_copy(const LBLK_ATOM_DESC& d) {
  if (m_used == m_descs.size())
    m_descs.push_back(d);
  else
    m_descs[m_used] = d;
  return static_cast<int>(m_used++);
}

// g[0] is the LUT, g[1] and g[2] are the registers, and null members need no slot. Only the needed
// slots must be free, so a group of registers alone may join a half that already has a LUT.
bool LBLK_LAB::place_group(const std::array<const LBLK_ATOM_DESC*, 3>& g) {
  const LBLK_ATOM_DESC* lut = g[0];
  if (lut && !lut->is_lut_position_kind()) {
    add_reason(lut->kind == LBLK_ATOM_KIND::OTHER ? LBLK_REASON_NOT_LAB_ATOM : LBLK_REASON_REG_AT_LUT);
    return false;
  }
  for (int i = 1; i < 3; ++i)
    if (g[static_cast<size_t>(i)] && g[static_cast<size_t>(i)]->kind != LBLK_ATOM_KIND::FF) {
      add_reason(g[static_cast<size_t>(i)]->kind == LBLK_ATOM_KIND::OTHER ? LBLK_REASON_NOT_LAB_ATOM
                                                                          : LBLK_REASON_LUT_AT_REG);
      return false;
    }
  for (int h = 0; h < LBLK_SLOTS_PER_LAB; h += 3) {
    bool free = true;
    for (int i = 0; i < 3; ++i)
      if (g[static_cast<size_t>(i)] && m_slot_desc[static_cast<size_t>(h + i)] >= 0) free = false;
    if (!free) continue;
    if (lut && !try_position(h, lut)) continue;
    // These calls cannot fail: the slots were found free above and registers are exempt from the
    // ALE rules.
    for (int i = 1; i < 3; ++i)
      if (g[static_cast<size_t>(i)]) try_position(h + i, g[static_cast<size_t>(i)]);
    return true;
  }
  add_reason(LBLK_REASON_HALF_ALE);
  return false;
}

// Greedy: takes the first slot that works and does not move atoms placed earlier, so the result
// depends on the order of the transaction.
bool LBLK_LAB::place_unplaced(const LBLK_ATOM_DESC* d) {
  if (d->kind == LBLK_ATOM_KIND::OTHER) {
    add_reason(LBLK_REASON_NOT_LAB_ATOM);
    return false;
  }
  const bool lut = d->is_lut_position_kind();
  // A register is first offered the two register slots beside a LUT that drives its data net. Only
  // LUTs already placed are seen; otherwise the plain search below decides.
  if (!lut && m_opts.m_prefer_dedicated && !d->data_nets.empty() && d->data_nets[0] != LBLK_NO_NET) {
    for (int h = 0; h < LBLK_SLOTS_PER_LAB; h += 3) {
      const LBLK_ATOM_DESC* l = get_desc(h);
      if (!l || !l->drives(d->data_nets[0])) continue;
      if (try_position(h + 1, d) || try_position(h + 2, d)) return true;
    }
  }
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (lblk_is_lut_slot(s) == lut && try_position(s, d)) return true;
  add_reason(LBLK_REASON_NO_POSITION);
  return false;
}

void LBLK_LAB::check_lab_rules() {
  for (int a = 0; a < LBLK_ALES_PER_LAB; ++a) {
    const LBLK_ATOM_DESC* l0 = get_desc(a * 6);
    const LBLK_ATOM_DESC* l1 = get_desc(a * 6 + 3);
    // The wide-LUT case is tested on its own to get its own reason. When it does not apply,
    // ale_rules_hold can only fail on the net count.
    if ((l0 && l0->num_data_inputs >= 6 && l1 && l1->num_data_inputs > 0) ||
        (l1 && l1->num_data_inputs >= 6 && l0 && l0->num_data_inputs > 0))
      add_reason(LBLK_REASON_SIX_LUT_SIBLING);
    else if (!ale_rules_hold(a))
      add_reason(LBLK_REASON_ALE_INPUTS);
  }
  // Sorted, duplicate-free lists (a LAB holds few atoms, so flat vectors beat node-based sets).
  std::vector<LBLK_NET> driven, read, clocks, clears, sclears;
  std::vector<std::pair<LBLK_NET, LBLK_NET>> pairs;
  size_t outs = 0, ins = 0;
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
    if (const LBLK_ATOM_DESC* d = get_desc(s)) outs += d->out_nets.size(), ins += d->data_nets.size();
  driven.reserve(outs), read.reserve(ins);
  for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s) {
    const LBLK_ATOM_DESC* d = get_desc(s);
    if (!d) continue;
    driven.insert(driven.end(), d->out_nets.begin(), d->out_nets.end());
    for (LBLK_NET n : d->data_nets)
      if (n != LBLK_NO_NET) read.push_back(n);
    if (d->kind != LBLK_ATOM_KIND::FF) continue;
    if (d->clock_net != LBLK_NO_NET) clocks.push_back(d->clock_net);
    // A register without an enable forms a separate pair: clock 10 with enable 20 and clock 10
    // with none make one clock but two pairs.
    if (d->clock_net != LBLK_NO_NET || d->ena_net != LBLK_NO_NET) pairs.emplace_back(d->clock_net, d->ena_net);
    if (d->clear_net != LBLK_NO_NET) clears.push_back(d->clear_net);
    if (d->sclr_net != LBLK_NO_NET) sclears.push_back(d->sclr_net);
  }
  auto distinct = [](auto& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  distinct(driven), distinct(read), distinct(clocks), distinct(clears), distinct(sclears), distinct(pairs);
  // Nets driven inside the LAB are not counted: reads {5, 7, 9} with driven {7, 8} give 2. Clock,
  // enable and clear nets of registers are not part of this number.
  m_num_lab_inputs = 0;
  for (LBLK_NET n : read)
    if (!std::binary_search(driven.begin(), driven.end(), n)) ++m_num_lab_inputs;
  if (m_opts.m_check_lab_lines && m_num_lab_inputs > m_opts.m_max_lab_inputs) add_reason(LBLK_REASON_LAB_LINES);
  if (m_opts.m_check_control) {
    if (static_cast<int>(pairs.size()) > m_opts.m_max_clock_pairs) add_reason(LBLK_REASON_CLOCK_PAIRS);
    if (static_cast<int>(clocks.size()) > m_opts.m_max_clocks) add_reason(LBLK_REASON_CLOCKS);
    if (static_cast<int>(clears.size()) > m_opts.m_max_clears) add_reason(LBLK_REASON_CLEARS);
    if (static_cast<int>(sclears.size()) > m_opts.m_max_sclears) add_reason(LBLK_REASON_SCLEARS);
  }
}

// Only adds to the counters and lists, so clear must have run before. A register whose half has a
// LUT driving it counts as dedicated; with no LUT in the half, its data terminal is listed for
// can_ff_use_wirelut; beside a LUT that does not drive it, it gets neither.
void LBLK_LAB::build_ales() {
  for (int a = 0; a < LBLK_ALES_PER_LAB; ++a) {
    LBLK_ALE& ale = m_ales[static_cast<size_t>(a)];
    ale.m_legal = ale_rules_hold(a);
    for (int h = a * 6; h < a * 6 + 6; h += 3) {
      const LBLK_ATOM_DESC* lut = get_desc(h);
      for (int r = h + 1; r <= h + 2; ++r) {
        const LBLK_ATOM_DESC* ff = get_desc(r);
        if (!ff || ff->data_nets.empty()) continue;
        if (lut && lut->drives(ff->data_nets[0])) {
          ++ale.m_num_dedicated;
          if (ff->data_iterm) ale.m_dedicated.push_back(ff->data_iterm);
        } else if (!lut && ff->data_iterm) {
          ale.m_wirelut_inputs.push_back(ff->data_iterm);
        }
      }
    }
  }
}

namespace {
struct CALLS {
  std::mutex lock;
  LBLK_OPTS last;
  long long count = 0;
};
CALLS& calls() {
  static CALLS c;
  return c;
}
}  // namespace

LBLK_OPTS LBLK_LAB::last_call_opts() {
  std::lock_guard<std::mutex> g(calls().lock);
  return calls().last;
}

long long LBLK_LAB::num_calls() {
  std::lock_guard<std::mutex> g(calls().lock);
  return calls().count;
}

bool LBLK_LAB::run(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts) {
  {
    // The record is shared by all LBLK_LAB objects, so check-only runs on a scratch LAB count too.
    // The block releases the lock before the placement work.
    std::lock_guard<std::mutex> g(calls().lock);
    calls().last = opts;
    ++calls().count;
  }
  clear();
  m_opts = opts;
  const size_t most = tx.fixed.size() + tx.unplaced.size() + 3 * tx.half_ales.size();
  m_descs.reserve(most);  // pointers into it stay valid while the transaction is placed
  // R2: one slot per atom, atoms told apart by their atom, else by their id.
  std::vector<std::pair<const CDB_ATOM_NODE*, unsigned>> seen;  // sorted
  seen.reserve(most);
  auto first_time = [&](const LBLK_ATOM_DESC* d) {
    if (!d) return true;
    // With an atom the id is set to 0, so the pointer alone decides; without one the id does, and
    // two descriptors with id 7 are a repeat.
    const std::pair<const CDB_ATOM_NODE*, unsigned> key{d->atom, d->atom ? 0u : d->id};
    auto at = std::lower_bound(seen.begin(), seen.end(), key);
    if (at == seen.end() || *at != key) {
      seen.insert(at, key);
      return true;
    }
    add_reason(LBLK_REASON_ATOM_TWICE);
    return false;
  };
  for (const auto& [slot, d] : tx.fixed)
    if (d && first_time(d)) place_fixed(slot, d);
  // One repeated member leaves the whole group unplaced, while null members pass.
  for (const auto& g : tx.half_ales)
    if (first_time(g[0]) && first_time(g[1]) && first_time(g[2])) place_group(g);
  for (const LBLK_ATOM_DESC* d : tx.unplaced)
    if (d && first_time(d)) place_unplaced(d);
  // Runs even after failed placements, so the reasons can mix those failures with limits broken by
  // the atoms that did get a slot.
  check_lab_rules();
  build_ales();
  return is_legal();
}

bool LBLK_LAB::apply_descs(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts) { return run(tx, opts); }

bool LBLK_LAB::check_only_descs(const LBLK_DESC_TX& tx, const LBLK_OPTS& opts) const {
  LBLK_LAB scratch;
  return scratch.run(tx, opts);
}

namespace {

// Descriptors of a transaction's atoms, with a descriptor transaction pointing into them.
struct DESCRIBED_TX {
  std::vector<LBLK_ATOM_DESC> descs;
  LBLK_DESC_TX tx;
};

void describe_tx(const LBLK_TX_ON_ATOMS& tx, const LBLK_OPTS& opts, DESCRIBED_TX* out) {
  const LBLK_ATOM_DESCRIBER* describer = opts.m_describer ? opts.m_describer : lblk_default_describer();
  if (!describer) MSG_INTERNAL_ERROR::report("describer != nullptr", "LBLK", __FILE__, __LINE__);
  size_t n = tx.fixed().size() + tx.unplaced().size() + 3 * tx.half_ales().size();
  out->descs.reserve(n);  // pointers into descs stay valid
  auto add = [&](CDB_ATOM_NODE* a) -> const LBLK_ATOM_DESC* {
    if (!a) return nullptr;
    out->descs.push_back(describer->describe(a));
    return &out->descs.back();
  };
  for (const auto& [slot, a] : tx.fixed())
    if (a) out->tx.fixed.emplace_back(slot, add(a));
  // Nulls keep their place in the triple, because position tells the LUT from the registers.
  for (const auto& g : tx.half_ales()) out->tx.half_ales.push_back({add(g[0]), add(g[1]), add(g[2])});
  for (CDB_ATOM_NODE* a : tx.unplaced())
    if (a) out->tx.unplaced.push_back(add(a));
}

}  // namespace

bool LBLK_LAB::apply(LBLK_TX_ON_ATOMS& tx, LBLK_OPTS opts) {
  // Must live until run returns, as the transaction points into its descriptors. The LAB keeps
  // copies, so nothing refers to it afterwards.
  DESCRIBED_TX d;
  describe_tx(tx, opts, &d);
  return run(d.tx, opts);
}

bool LBLK_LAB::check_only(LBLK_TX_ON_ATOMS& tx, LBLK_OPTS opts) const {
  DESCRIBED_TX d;
  describe_tx(tx, opts, &d);
  return check_only_descs(d.tx, opts);
}

json::Object LBLK_LAB::toJson(CDB_ATOM_NETLIST*) const {
  json::Object o;
  o.Insert("legal", is_legal());
  json::Array reasons;
  for (int r : m_reasons) {
    json::Object ro;
    ro.Insert("code", r);
    ro.Insert("text", lblk_reason_text(r));
    reasons.Insert(ro);
  }
  o.Insert("reasons", reasons);
  o.Insert("lab_inputs", m_num_lab_inputs);
  json::Array ales;
  for (const LBLK_ALE& ale : m_ales) {
    json::Object ao;
    ao.Insert("ale", ale.get_index());
    ao.Insert("legal", ale.is_legal());
    ao.Insert("dedicated", ale.num_dedicated_connections());
    json::Array slots;
    for (int f = 0; f < LBLK_FRAGS_PER_ALE; ++f) {
      const int s = ale.get_index() * LBLK_FRAGS_PER_ALE + f;
      const LBLK_ATOM_DESC* d = get_desc(s);
      // Empty slots are left out, so an entry's index in the array is not its fragment number.
      if (!d) continue;
      json::Object so;
      so.Insert("slot", s);
      so.Insert("fragment", f);
      so.Insert("atom", d->name);
      so.Insert("id", static_cast<double>(d->id));
      so.Insert("kind", kind_name(d->kind));
      if (d->is_lut_position_kind()) so.Insert("inputs", d->num_data_inputs);
      slots.Insert(so);
    }
    ao.Insert("slots", slots);
    ales.Insert(ao);
  }
  o.Insert("ales", ales);
  return o;
}

std::ostream& operator<<(std::ostream& os, const LBLK_LAB& lab) {
  os << "LAB " << (lab.is_legal() ? "legal" : "illegal") << ", " << lab.get_num_lab_inputs() << " LAB inputs\n";
  for (int a = 0; a < lab.get_num_ales(); ++a) {
    os << "  ALE " << a << (lab.get_ale(a).is_legal() ? "" : " (illegal)") << ":";
    for (int f = 0; f < LBLK_FRAGS_PER_ALE; ++f) {
      const LBLK_ATOM_DESC* d = lab.get_desc(a * LBLK_FRAGS_PER_ALE + f);
      os << " [" << f << "] " << (d ? d->name : std::string("-"));
    }
    os << "\n";
  }
  for (int r : lab.get_reasons()) os << "  reason " << r << ": " << lblk_reason_text(r) << "\n";
  return os;
}

// Tries the two atoms in slots 0 and 3, the LUT positions of ALE 0, under default options. A
// register is refused there for its position.
bool LBLK_ALE::check_pair(CDB_ATOM_NODE* first, CDB_ATOM_NODE* second) {
  LBLK_TX_ON_ATOMS tx;
  tx.add_fixed(0, first);
  tx.add_fixed(LBLK_FRAGS_PER_ALE / 2, second);
  return LBLK_LAB().check_only(tx, LBLK_OPTS());
}
