// memrec-host's view of the device for the resource-aware memory selection: the device's counts
// and the user's limits given on the command line, and after the selection the blocks of each kind
// the device offers, the candidates ask for and the chosen ones use, with each candidate's outcome.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class CMP_FACADE;
class CDB_SGATE_NETLIST;
class OPT_RAM_BLOCK_CANDIDATE;
class OPT_RAM_BLOCK_INFO;
class RTL_FAMILY_INFO;

namespace memrec_host {

// "--device" and "--limit": "key=count" pairs separated by commas. Device keys: small, medium,
// large (memory blocks), lumtabs, lutram-cells, registers, les, le-combs, le-ffs. Limit keys: small,
// medium, large, labs. An unknown key or a count that is not a whole number is an error naming it.
// "--timing-driven" switches timing-driven synthesis on, so that the selection first spends
// registers on timing-critical candidates; it needs --device.
struct DEVICE_ARGUMENTS {
  std::map<int, int> resources;  // host resource number -> count
  std::map<int, int> limits;     // per-instance option number -> limit
  bool given = false;            // --device was given: the selection chooses
  bool timing_driven = false;
};
DEVICE_ARGUMENTS parse_device_arguments(const std::string& device, const std::string& limits, bool timing_driven);

// The stand-in device's own counts for a family (its default device, or setting "host_device"),
// from its grid: LABs of 10 logic elements with 2 registers each, one medium memory block a memory
// cell, 10 LUT-RAM cells a LUT-RAM LAB, no small or large memory blocks. Empty for a family the
// device table does not know.
std::map<int, int> device_own_resources(int family);

// Puts the device's counts on the facade, switches resource-aware inference (and timing-driven
// synthesis when asked) on in the default section and sets the user's limits on the design's root
// instance (the facade's name space is rooted there, so the selection finds them).
void apply_device_arguments(const DEVICE_ARGUMENTS& args, CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist);

// The family's block kinds as the loaded library's catalogue gives them (owned here).
class BLOCK_KINDS {
 public:
  using CATALOGUE = bool (*)(OPT_RAM_BLOCK_INFO*&, OPT_RAM_BLOCK_INFO*&, OPT_RAM_BLOCK_INFO*&, RTL_FAMILY_INFO*);
  BLOCK_KINDS(CATALOGUE catalogue, RTL_FAMILY_INFO* family_info);
  ~BLOCK_KINDS();
  BLOCK_KINDS(const BLOCK_KINDS&) = delete;
  BLOCK_KINDS& operator=(const BLOCK_KINDS&) = delete;
  // 0 small, 1 medium, 2 large; null when the family has no such kind.
  OPT_RAM_BLOCK_INFO* kind(int k) const { return m_kinds[k]; }

 private:
  OPT_RAM_BLOCK_INFO* m_kinds[3] = {nullptr, nullptr, nullptr};
};

// The loaded library's count of a kind's blocks for a candidate, found by its linkage name; until it
// is set, every kind counts blocks as the medium kind does.
void set_blocks_for_candidate_entry(void* entry);

// What each candidate asks of each kind, taken before the selection: blocks per kind (-1 where the
// kind cannot take it), indexed like the candidate vector.
std::vector<std::vector<int>> blocks_asked(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                           const BLOCK_KINDS& kinds);

// After the selection: per kind the blocks available (device count, lowered by the user's limit),
// asked for (every candidate the kind can take) and used (the candidates the selection gave it; a
// packed single-port pair counts once), and each candidate's outcome: its kind and blocks, or the
// reason it stays out of memory blocks.
// After the selection: a candidate left for a block kind of which the device has too few blocks
// left (in candidate order) stays in logic, with the reason "NO ROOM ON DEVICE", so that no kind is
// used beyond what the device offers (the selection makes no choice at all on a device without
// medium blocks). `asked` as blocks_asked gave it.
void keep_within_device(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                        const std::vector<std::vector<int>>& asked, const DEVICE_ARGUMENTS& args);

nlohmann::json selection_report(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                const std::vector<std::vector<int>>& asked, const BLOCK_KINDS& kinds,
                                const DEVICE_ARGUMENTS& args);

void print_selection_report(const std::string& file, const nlohmann::json& report);

}  // namespace memrec_host
