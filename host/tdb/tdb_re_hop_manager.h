// Routing-element hops of the routed design: a read-only view over the route database
// (PLACE_ROUTE_DB) that answers, per source terminal, per sink terminal and per hop, how a net runs
// through the routing fabric. Reached through the timing netlist (tdb_get_re_hop_manager).
//
// Every cell that one source's routes enter is one hop of that source (routes of one source share
// their common cells, so the hops of a source form a tree); a hop's previous hop is the cell entered
// before it, -1 for the first cell. A hop's gid is the routing-register slot of its wire when the
// cell has one and no other source's route uses that slot, else the wire's gid (an element without
// a register), else none (-2). A source terminal lists no hops of its own: its routes begin at the
// first cell they enter.
//
// Routing registers split routes: the data input of a routing register placed at slot G ends at the
// hop before G on its driver's routes, and a sink driven by a routing register at G keeps the last
// hop of its original route (a walk back from it meets G). A sink whose route belongs to another
// driver than its present one, and any other sink without a route, has no last hop (-1).
//
// Storage: the hops of one source are made when a question first needs them and numbered together,
// eight bytes a hop; a route's hops are found again by walking its cells (its last hop is the hop of
// its last cell's gid), and the (source, gid) lookup is a per-source range of hop numbers sorted by
// gid. Sources and their routes are the route database's own (its routes lie source by source).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_NETLIST;

class TDB_RE_HOP_MANAGER {
 public:
  static constexpr int NO_HOP = -1;
  static constexpr int64_t NO_GID = -2;

  // The hop indices a source terminal lists itself (none in this device model).
  std::vector<int> get_hop_list(const CDB_ATOM_OTERM* source) const;
  // The last hop of the route into the sink, NO_HOP when it has none.
  int get_last_hop(const CDB_ATOM_ITERM* sink) const;
  // The hop's routing-element gid, NO_GID when it has none.
  int64_t get_hop_gid(int hop) const;
  // The hop entered before this one, NO_HOP for the first hop of a route.
  int get_prev_hop(int hop) const;
  int num_hops() const;

 private:
  static constexpr uint32_t NONE = 0xFFFFFFFFu;  // no gid
  struct HOP {
    uint32_t gid = NONE;
    int32_t prev = NO_HOP;
  };
  // A source of the route database once its hops are made: m_by_gid[begin, end) holds those that
  // have a gid, sorted by gid.
  struct MADE {
    uint32_t begin = 0, end = 0;
  };
  // Rebuilds the hop table when the route database changed since the last build.
  void refresh() const;
  int hop_of(uint32_t source, uint32_t gid) const;
  // Makes the hops of the database's source (NO_SOURCE: none) when not made yet; its hop range.
  const MADE* make(uint32_t source) const;
  // The gid of a cell: its register slot when no other source uses it, else its wire.
  uint32_t cell_gid(uint32_t wire, uint32_t reg) const;
  uint32_t cell_gid(const std::vector<uint32_t>& wires, const std::vector<uint32_t>& registers, size_t i) const;

  mutable bool m_built = false;
  mutable unsigned m_generation = 0;
  mutable std::vector<HOP> m_hops;
  mutable std::vector<uint32_t> m_shared;  // register gids that routes of several sources use, sorted
  mutable std::unordered_map<uint32_t, MADE> m_made;  // by source of the database; looked up only
  mutable std::vector<int32_t> m_by_gid;
  // The last hop of a route whose last cell has no gid (kept-whole routes only), by route.
  mutable std::unordered_map<uint32_t, int32_t> m_gidless_last;  // looked up only
};

// The hop manager of the design the timing netlist was built from (one per process).
const TDB_RE_HOP_MANAGER* tdb_get_re_hop_manager(const TDB_NETLIST* netlist);
