/*
 * Turns the command line's "key=count" texts into numbered counts, hands them to the facade and
 * the root instance, and does the block bookkeeping around a memory selection made elsewhere. The
 * steps depend on order: the library's counting entry is set first, blocks_asked runs before the
 * selection, then keep_within_device, and selection_report last so that it shows the refusals too.
 * The table from blocks_asked is matched to the candidates by index alone, so the candidate vector
 * must keep its order between these calls. The counting entry is shared by the whole process.
 */
#include "memory_block_report.h"

#include <cstdio>
#include <stdexcept>

#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "host_program.h"
#include "infer_ram_block_candidate.h"
#include "opt_ram_block_info.h"

namespace memrec_host {

namespace {

const char* const KIND_NAMES[3] = {"small", "medium", "large"};

struct KEY {
  const char* name;
  int number;
};

// blocks_available reads these numbers back as literals (261 to 263, 642, 648), so a number
// changed here must change there too.
constexpr KEY DEVICE_KEYS[] = {{"small", 261},        {"medium", 262},   {"large", 263},    {"lumtabs", 642},
                               {"lutram-cells", 648}, {"registers", 643}, {"les", 7},        {"le-combs", 557},
                               {"le-ffs", 558}};
// The numbers for small, medium and large must stay consecutive in kind order, because
// blocks_available looks a limit up as 517 + k.
constexpr KEY LIMIT_KEYS[] = {{"small", 517}, {"medium", 518}, {"large", 519}, {"labs", 571}};

// Maps each key to its number: "small=4,large=2" gives {261: 4, 263: 2}. Empty text gives an empty
// map, and a repeated key keeps its last count. A trailing comma is accepted, but an empty pair
// before another comma is an error.
template <size_t N>
std::map<int, int> parse_pairs(const std::string& option, const std::string& text, const KEY (&keys)[N]) {
  std::map<int, int> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    at = end + 1;
    // Without a "=" the whole pair becomes the key and may still match a known one, so the check
    // below tests eq as well, before eq + 1 is used.
    const size_t eq = pair.find('=');
    const std::string key = pair.substr(0, eq);
    int number = -1;
    for (const KEY& k : keys)
      if (key == k.name) number = k.number;
    if (number < 0 || eq == std::string::npos) throw std::runtime_error(option + ": " + pair + ": not a known key=count");
    const std::string count = pair.substr(eq + 1);
    // std::stol stops quietly at the first character it cannot use, so the length it consumed is
    // compared with the text: "12k" consumes 2 of 3 characters and is refused.
    size_t used = 0;
    long value = -1;
    try {
      value = std::stol(count, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // Text that std::stol throws on leaves value at -1 and fails here too. The upper bound keeps
    // the cast to int below lossless.
    if (count.empty() || used != count.size() || value < 0 || value > 100000000)
      throw std::runtime_error(option + ": " + pair + ": the count is not a whole number from 0 to 100000000");
    out[number] = static_cast<int>(value);
  }
  return out;
}

// -1 means the key was not given, which callers must tell apart from a given count of 0.
int count_of(const std::map<int, int>& m, int key) {
  auto it = m.find(key);
  return it == m.end() ? -1 : it->second;
}

// The blocks the device offers of a kind, lowered by the user's limit. The small kind is counted in
// LUT-memory blocks (LUMTAB blocks, else 20 LUT-RAM cells a block) and in small memory blocks where
// the device has no LUT memory, as the selection counts it.
int blocks_available(int k, const DEVICE_ARGUMENTS& args) {
  int n;
  if (k == 0) {
    n = count_of(args.resources, 642);
    // Whole blocks only: 650 cells give 32 blocks, and fewer than 20 give 0, which lets the small
    // block count below take over.
    if (n < 0 && count_of(args.resources, 648) > 0) n = count_of(args.resources, 648) / 20;
    if (n < 1 && count_of(args.resources, 261) > 0) n = count_of(args.resources, 261);
  } else {
    n = count_of(args.resources, k == 1 ? 262 : 263);
  }
  const int limit = count_of(args.limits, 517 + k);
  if (limit >= 0 && (n < 0 || limit < n)) n = limit;
  return n < 0 ? 0 : n;
}

// The loaded library's count of blocks of a kind for a candidate (a non-virtual member, called
// through its linkage name with the kind as first argument).
using BLOCKS_FOR_CANDIDATE = int (*)(const OPT_RAM_BLOCK_INFO*, const OPT_RAM_BLOCK_CANDIDATE*);
BLOCKS_FOR_CANDIDATE s_blocks_for_candidate = nullptr;

// Blocks of kind k a candidate takes, counted as the selection counts them: by the kind for the
// small and large kinds and for candidates that count in their chosen kind, else by the candidate's
// own count in blocks of the kind's size. Asked before the selection: afterwards the kinds a
// candidate was given are gone.
int blocks_in(int k, const OPT_RAM_BLOCK_INFO* kind, const OPT_RAM_BLOCK_CANDIDATE* c) {
  if (s_blocks_for_candidate != nullptr && (k != 1 || c->get_use_block_info())) return s_blocks_for_candidate(kind, c);
  return c->get_n_blocks_used(kind->get_bits_with_parity(), kind->get_max_width());
}

}  // namespace

DEVICE_ARGUMENTS parse_device_arguments(const std::string& device, const std::string& limits, bool timing_driven) {
  DEVICE_ARGUMENTS args;
  args.resources = parse_pairs("--device", device, DEVICE_KEYS);
  args.limits = parse_pairs("--limit", limits, LIMIT_KEYS);
  args.given = !device.empty();
  // Limits alone would have no effect, since apply_device_arguments returns before setting them
  // when no device is given.
  if (!limits.empty() && !args.given) throw std::runtime_error("--limit needs --device");
  if (timing_driven && !args.given) throw std::runtime_error("--timing-driven needs --device");
  args.timing_driven = timing_driven;
  return args;
}

void apply_device_arguments(const DEVICE_ARGUMENTS& args, CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist) {
  // The design's names form the compilation's namespace, rooted at its top instance.
  HDB_INSTANCE_NAME* root = netlist->get_hierarchy()->get_instance_name();
  facade->set_namespace(&netlist->get_name_table(), root);
  // The namespace above is set in either case; counts, options and limits are left untouched
  // without a device.
  if (!args.given) return;
  for (const auto& [number, count] : args.resources) facade->device().resources[number] = count;
  facade->get_default_section()->set_option(570, 1);
  if (args.timing_driven) facade->get_default_section()->set_option(524, 1);
  for (const auto& [option, limit] : args.limits) hdb_set_option(root, option, limit);
}

// The catalogue fills the three pointers by reference. With a null catalogue they stay null, and
// blocks_asked then gives -1 for each kind.
BLOCK_KINDS::BLOCK_KINDS(CATALOGUE catalogue, RTL_FAMILY_INFO* family_info) {
  if (catalogue != nullptr) catalogue(m_kinds[0], m_kinds[1], m_kinds[2], family_info);
}

// Pointers obtained from kind() dangle once this object is gone.
BLOCK_KINDS::~BLOCK_KINDS() {
  for (OPT_RAM_BLOCK_INFO* k : m_kinds) delete k;
}

// The cast is unchecked: the entry must really have the signature of BLOCKS_FOR_CANDIDATE. A null
// entry brings back the candidates' own count.
void set_blocks_for_candidate_entry(void* entry) { s_blocks_for_candidate = reinterpret_cast<BLOCKS_FOR_CANDIDATE>(entry); }

std::vector<std::vector<int>> blocks_asked(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                           const BLOCK_KINDS& kinds) {
  std::vector<std::vector<int>> asked;
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
    // A null candidate still gets a row, all -1, so that row i keeps belonging to candidate i.
    std::vector<int> row(3, -1);
    for (int k = 0; k < 3; ++k)
      if (c != nullptr && kinds.kind(k) != nullptr && kinds.kind(k)->can_take_candidate(c))
        row[k] = blocks_in(k, kinds.kind(k), c);
    asked.push_back(row);
  }
  return asked;
}

namespace {

// The block kind a chosen candidate goes to (0 small, 1 medium, 2 large) and the blocks it takes
// there (the represented half of a packed single-port pair shares its partner's).
std::pair<int, int> kind_and_blocks(const OPT_RAM_BLOCK_CANDIDATE* c, size_t i,
                                    const std::vector<std::vector<int>>& asked) {
  // The large kind is tested first, then LUT memory; whatever is neither counts as medium.
  const int k = c->is_assigned_to_large_ram() ? 2 : c->is_assigned_to_lumtab() ? 0 : 1;
  const bool represented = c->is_single_port() && c->is_represented();
  // The count is 0, not -1, for a kind that could not take the candidate, so sums and remaining
  // blocks are never moved the wrong way.
  return {k, i < asked.size() && asked[i][k] > 0 && !represented ? asked[i][k] : 0};
}

}  // namespace

// First come, first served: with 10 medium blocks left and candidates needing 6, 5 and 4, the
// first leaves 4, the second is refused, and the third still fits. A refusal takes nothing from
// the remaining blocks.
void keep_within_device(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                        const std::vector<std::vector<int>>& asked, const DEVICE_ARGUMENTS& args) {
  if (!args.given) return;
  int left[3];
  for (int k = 0; k < 3; ++k) left[k] = blocks_available(k, args);
  for (size_t i = 0; i < candidates.size(); ++i) {
    OPT_RAM_BLOCK_CANDIDATE* c = candidates[i];
    // Candidates already kept out are skipped, so they hold the reason they have.
    if (c == nullptr || !c->get_implement_in_block_ram()) continue;
    const auto [k, n] = kind_and_blocks(c, i, asked);
    if (n <= left[k])
      left[k] -= n;
    else
      c->set_implement_in_block_ram(false, "NO ROOM ON DEVICE");
  }
}

nlohmann::json selection_report(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                const std::vector<std::vector<int>>& asked, const BLOCK_KINDS& kinds,
                                const DEVICE_ARGUMENTS& args) {
  int asked_sum[3] = {0, 0, 0}, used[3] = {0, 0, 0};
  nlohmann::json outcomes = nlohmann::json::array();
  for (size_t i = 0; i < candidates.size(); ++i) {
    const OPT_RAM_BLOCK_CANDIDATE* c = candidates[i];
    if (c == nullptr) continue;
    // A candidate counts towards each kind that can take it: a row of {-1, 2, 1} adds 2 to medium
    // and 1 to large. The asked_for figures therefore overlap between kinds.
    for (int k = 0; k < 3; ++k)
      if (i < asked.size() && asked[i][k] > 0) asked_sum[k] += asked[i][k];
    nlohmann::json o = {{"name", c->get_string_name()}, {"kept", c->get_implement_in_block_ram()}};
    if (c->get_implement_in_block_ram()) {
      const auto [k, n] = kind_and_blocks(c, i, asked);
      o["kind"] = KIND_NAMES[k];
      o["blocks"] = n;
      // Explains a count of 0 blocks: the partner carries the blocks of the pair.
      if (c->is_single_port() && c->is_represented()) o["packed"] = true;
      used[k] += n;
    } else {
      o["reason"] = c->get_reason();
    }
    outcomes.push_back(o);
  }
  nlohmann::json per_kind = nlohmann::json::array();
  for (int k = 0; k < 3; ++k) {
    // Kinds the family lacks are left out, so the array may have fewer than three entries and
    // readers must go by "kind", not by position.
    if (kinds.kind(k) == nullptr) continue;
    per_kind.push_back({{"kind", KIND_NAMES[k]},
                        {"bits_per_block", kinds.kind(k)->get_bits_with_parity()},
                        {"available", args.given ? blocks_available(k, args) : 0},
                        {"asked_for", asked_sum[k]},
                        {"used", used[k]}});
  }
  return {{"resource_aware", args.given}, {"blocks", per_kind}, {"candidates", outcomes}};
}

void print_selection_report(const std::string& file, const nlohmann::json& report) {
  if (!report["resource_aware"].get<bool>()) return;
  // selection_report does not write the slack keys; whoever adds them must add both, since reading
  // a missing key from a const json object is not checked.
  if (report.contains("worst_slack_before"))
    host_program::say("%s: worst slack %d ps before memory inference, %d ps after", file.c_str(),
                report["worst_slack_before"].get<int>(), report["worst_slack_after"].get<int>());
  for (const auto& k : report["blocks"])
    host_program::say("%s: %s memory blocks: %d available, %d asked for, %d used", file.c_str(),
                k["kind"].get<std::string>().c_str(), k["available"].get<int>(), k["asked_for"].get<int>(),
                k["used"].get<int>());
  for (const auto& c : report["candidates"]) {
    // Kept entries carry "kind" and "blocks", the others only "reason", so each branch may read
    // just its own keys.
    if (c["kept"].get<bool>())
      host_program::say("%s: memory %s goes to %s blocks (%d)", file.c_str(),
                  c["name"].get<std::string>().c_str(), c["kind"].get<std::string>().c_str(), c["blocks"].get<int>());
    else
      host_program::say("%s: memory %s stays out of memory blocks: %s", file.c_str(),
                  c["name"].get<std::string>().c_str(), c["reason"].get<std::string>().c_str());
  }
}

}  // namespace memrec_host
