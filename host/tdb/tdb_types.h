// Plain data of the host timing netlist: nodes and edges addressed by stable u32 ids, the constants
// the optimiser relies on (flag bits, edge kinds, port types, delay order and unset sentinels) and
// the edge iterator over a node's fanin or fanout list.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "tdb_record_pages.h"

class TDB_NETLIST;
class TDB_NETLIST_CELL;
class TDB_CORNER;
class TDB_EDGE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// Ids: all ones marks the end of a list, no node, or a freed record.
constexpr uint32_t TDB_INVALID_ID = 0xffffffffu;

// Input-port type of an interconnect edge (it leaves no atom input port).
constexpr int TDB_NO_INPUT_PORT = 29241;

// Node flag word: bits 14-16 mark a register's keeper node (the internal node where a clock
// launches and captures data). Walks of the graph stop at keepers.
constexpr uint32_t TDB_NODE_FLAG_KEEPER = 0x1c000u;
// Bit 17 marks a node that the optimiser must leave out of pin choices (set by the host, e.g. for a
// node whose timing is not to be trusted).
constexpr uint32_t TDB_NODE_FLAG_EXCLUDED = 0x20000u;

// 2-bit edge kind; the fanin list of a node is kept grouped by kind, clock edges first, so a walk
// of one kind stops at the first edge of another kind. 3 in an iterator filter means any kind.
enum TDB_EDGE_FANIN_TYPE : uint32_t {
  TDB_EDGE_FANIN_TYPE_CLOCK = 0,
  TDB_EDGE_FANIN_TYPE_DATA = 1,
  TDB_EDGE_FANIN_TYPE_ASYNC = 2,
  TDB_EDGE_FANIN_TYPE_ANY = 3,
};

// Transition of a delay (set_delay); the four stored delays are in the order max rise, min rise,
// max fall, min fall.
enum TDB_DELAY_EDGE { TDB_DELAY_EDGE_RISE = 3, TDB_DELAY_EDGE_FALL = 4, TDB_DELAY_EDGE_RISE_ALT = 5, TDB_DELAY_EDGE_FALL_ALT = 6 };
enum TDB_MAXMIN { TDB_MAX = 0, TDB_MIN = 1 };

constexpr int TDB_UNSET_MAX_DELAY = INT_MAX;
constexpr int TDB_UNSET_MIN_DELAY = -2147483647;

enum TDB_DELAY_INDEX { TDB_MAX_RISE = 0, TDB_MIN_RISE = 1, TDB_MAX_FALL = 2, TDB_MIN_FALL = 3 };

// Walks a fanin or a fanout list by the edges' next links. The fanin list carries the kind filter:
// unless the filter is 3 the walk ends at the first edge of another kind.
class TDB_EDGE_ITER {
 public:
  enum LIST { FANIN = 0, FANOUT = 1 };
  TDB_EDGE_ITER(const TDB_NETLIST* netlist, uint32_t first, uint32_t kind_filter, LIST list)
      : m_netlist(netlist), m_current(first), m_kind_filter(kind_filter), m_list(list) {}
  TDB_EDGE* operator*() const;
  TDB_EDGE_ITER& operator++();
  bool at_end() const { return m_current == TDB_INVALID_ID; }
  bool operator==(const TDB_EDGE_ITER& o) const { return m_current == o.m_current; }
  bool operator!=(const TDB_EDGE_ITER& o) const { return m_current != o.m_current; }
  uint32_t get_current_id() const { return m_current; }

 private:
  const TDB_NETLIST* m_netlist;
  uint32_t m_current;
  uint32_t m_kind_filter;
  LIST m_list;
};

// A node record: 24 bytes. Its id and its netlist are found from its page (tdb_record_pages.h) and
// its name in the netlist's name table, so none of them takes room in the record.
class TDB_NODE {
 public:
  TDB_NODE() = default;
  uint32_t get_id() const { return is_valid() ? TDB_RECORD_PAGES<TDB_NODE>::id_of(this) : TDB_INVALID_ID; }
  bool is_valid() const { return m_atom_id != FREED; }
  uint32_t get_flags() const { return m_flags; }
  bool is_keeper() const { return (m_flags & TDB_NODE_FLAG_KEEPER) != 0; }
  bool is_excluded() const { return (m_flags & TDB_NODE_FLAG_EXCLUDED) != 0; }
  // Head of the fanin (fanout) list; TDB_INVALID_ID when empty.
  uint32_t get_first_fanin_id() const { return m_first_fanin; }
  uint32_t get_first_fanout_id() const;
  // Tail of the fanout ring (TDB_INVALID_ID when empty): a walk from the head ends after it.
  uint32_t get_last_fanout_id() const { return m_last_fanout; }
  // Netlist-terminal link: the atom input terminal of an input node, the atom output terminal of an
  // output node, neither for an internal node.
  CDB_ATOM_ITERM* get_iterm() const { return (m_term & 1) ? nullptr : reinterpret_cast<CDB_ATOM_ITERM*>(m_term); }
  CDB_ATOM_OTERM* get_oterm() const {
    return (m_term & 1) ? reinterpret_cast<CDB_ATOM_OTERM*>(m_term & ~uintptr_t{1}) : nullptr;
  }
  // A new link counts as an edit of the netlist's structure (TDB_NETLIST::is_as_built).
  void set_iterm(CDB_ATOM_ITERM* iterm);
  void set_oterm(CDB_ATOM_OTERM* oterm);
  bool is_atom_input() const { return get_iterm() != nullptr; }
  bool is_atom_output() const { return get_oterm() != nullptr; }
  // Id of the atom whose timing cell holds the node; all ones for none.
  uint32_t get_atom_id() const { return m_atom_id; }
  // The name given at creation or by set_node_name, empty for none; the text stays valid (and in
  // place) for the netlist's life.
  const std::string& get_string_name(int format = 0) const;
  // The owning netlist; null for a freed record.
  TDB_NETLIST* get_netlist() const;

  // Fanin edges of one kind (3: all), fanout edges, and the clock fanin edges.
  TDB_EDGE_ITER begin_fanin_edges(uint32_t kind = 3) const;
  TDB_EDGE_ITER begin_fanout_edges() const;
  TDB_EDGE_ITER begin_clock_edges() const { return begin_fanin_edges(TDB_EDGE_FANIN_TYPE_CLOCK); }
  TDB_EDGE_ITER end_edges() const;

 private:
  friend class TDB_NETLIST;
  friend class TDB_EDGE;
  friend class TDB_EDGE_ITER;
  // The atom id of a freed record (atom ids are dense from 1 and never reach it).
  static constexpr uint32_t FREED = 0xfffffffeu;
  // Records live in the netlist's pages only (their address names their netlist and id).
  TDB_NODE(const TDB_NODE&) = default;
  TDB_NODE& operator=(const TDB_NODE&) = default;
  // The terminal link in one word (a node links one terminal at most): an input terminal's address,
  // an output terminal's with the low bit set (terminals are word-aligned), 0 for none.
  uintptr_t m_term = 0;
  uint32_t m_flags = 0;
  uint32_t m_first_fanin = TDB_INVALID_ID;
  // The fanout list is a ring: the node keeps its tail, whose next link is the head, so appending
  // and finding the head take no second field.
  uint32_t m_last_fanout = TDB_INVALID_ID;
  uint32_t m_atom_id = FREED;
};

// The four delays of most arcs of the device model, from the max rise delay: the max fall delay equals
// it (the device's tables give one delay an arc), each min delay is 80 % of its max (rounded to the
// nearest picosecond).
inline void tdb_delay_quad(int max_rise, int out[4]) {
  auto percent = [](int v, int p) { return static_cast<int>((int64_t{v} * p + 50) / 100); };
  out[TDB_MAX_RISE] = max_rise;
  out[TDB_MIN_RISE] = percent(max_rise, 80);
  out[TDB_MAX_FALL] = max_rise;
  out[TDB_MIN_FALL] = percent(out[TDB_MAX_FALL], 80);
}

// An edge record: 24 bytes. Its id is its slot and its netlist its page's (tdb_record_pages.h); a
// freed record has no source. The flag word keeps its low 16 bits (the host marks are bits 0 and 1)
// and the second word its delay-kind bits (mask 0x30000): setting other bits is an internal error.
// The input-port type is a code into a table of the netlist's distinct types. Of the four delays
// the record keeps one number and their form: all unset, all equal, the quad of tdb_delay_quad, or
// any other four, kept in a table of the netlist.
class TDB_EDGE {
 public:
  TDB_EDGE() = default;
  uint32_t get_id() const;
  bool is_valid() const { return m_src != TDB_INVALID_ID; }
  uint32_t get_src_id() const { return m_src; }
  uint32_t get_dst_id() const { return m_dst; }
  uint32_t get_kind() const { return m_kind; }
  TDB_EDGE_FANIN_TYPE deprecated_get_edge_fanin_type() const { return static_cast<TDB_EDGE_FANIN_TYPE>(m_kind); }
  int deprecated_get_input_type() const;
  bool is_interconnect() const { return m_input_code == 0; }
  // Every edge of the stand-in is used by the timing analyser.
  bool is_for_tdc() const { return true; }
  // Flag word (bits 0 and 1: host marks read by the optimiser) and second word (delay-kind bits,
  // mask 0x30000); neither affects the analysis.
  uint32_t get_flags() const { return m_flags; }
  void set_flags(uint32_t flags);
  uint32_t get_second_word() const { return uint32_t{m_second_word} << 16; }
  void set_second_word(uint32_t word);
  uint32_t get_next_fanin_id() const { return m_next_fanin; }
  uint32_t get_next_fanout_id() const;
  // The fanout ring's next link as stored: after the source's last fanout edge it is the head again.
  uint32_t get_next_fanout_link() const { return m_next_fanout; }

  // The owning netlist; null for a freed record.
  TDB_NETLIST* get_netlist() const;
  // The end nodes (null when an id names no live node).
  TDB_NODE* get_src_node() const;
  TDB_NODE* get_dst_node() const;

  // Delays in the order max rise, min rise, max fall, min fall.
  void get_4_delays(int out[4]) const;
  // Writes through the netlist, so observers (the timer) hear of the change.
  void set_4_delays(const int delays[4]);
  // Transitions 3 and 5 set the rise delay, 4 and 6 the fall delay (a later write replaces).
  void set_delay(TDB_DELAY_EDGE transition, TDB_MAXMIN maxmin, int value);
  int get_delay(int index) const;
  // The setup analysis uses the larger of the set maximum delays; 0 when neither is set.
  int get_max_delay() const;

 private:
  friend class TDB_NETLIST;
  friend class TDB_NODE;
  enum DELAY_FORM : uint8_t { DELAYS_UNSET, DELAYS_SAME, DELAYS_QUAD, DELAYS_TABLE };
  // Input-port codes: 0 is TDB_NO_INPUT_PORT, others index the netlist's type table.
  static constexpr uint32_t INPUT_CODE_BITS = 10;
  TDB_EDGE(const TDB_EDGE&) = default;
  TDB_EDGE& operator=(const TDB_EDGE&) = default;
  // The four delays of a DELAYS_TABLE edge, from its netlist's table.
  void table_delays(int out[4]) const;
  uint32_t m_src = TDB_INVALID_ID;
  uint32_t m_dst = TDB_INVALID_ID;
  uint32_t m_next_fanin = TDB_INVALID_ID;
  // Fanout lists are rings (TDB_NODE): the tail's next link is the head.
  uint32_t m_next_fanout = TDB_INVALID_ID;
  // The max rise delay, or for DELAYS_TABLE the edge's row of the netlist's delay table.
  int32_t m_delay = 0;
  uint16_t m_flags = 0;
  uint16_t m_kind : 2 = TDB_EDGE_FANIN_TYPE_DATA;
  uint16_t m_delay_form : 2 = DELAYS_UNSET;
  uint16_t m_second_word : 2 = 0;  // bits 16 and 17 of the second word
  uint16_t m_input_code : INPUT_CODE_BITS = 0;
};

inline void TDB_EDGE::get_4_delays(int out[4]) const {
  switch (m_delay_form) {
    case DELAYS_UNSET:
      out[0] = out[2] = TDB_UNSET_MAX_DELAY;
      out[1] = out[3] = TDB_UNSET_MIN_DELAY;
      return;
    case DELAYS_SAME: out[0] = out[1] = out[2] = out[3] = m_delay; return;
    case DELAYS_QUAD: tdb_delay_quad(m_delay, out); return;
    default: table_delays(out); return;
  }
}

inline int TDB_EDGE::get_delay(int index) const {
  if (m_delay_form == DELAYS_SAME) return m_delay;
  int d[4];
  get_4_delays(d);
  return d[index];
}

inline int TDB_EDGE::get_max_delay() const {
  if (m_delay_form == DELAYS_SAME) return m_delay;
  int d[4];
  get_4_delays(d);
  int r = d[TDB_MAX_RISE], f = d[TDB_MAX_FALL];
  if (r == TDB_UNSET_MAX_DELAY) return f == TDB_UNSET_MAX_DELAY ? 0 : f;
  if (f == TDB_UNSET_MAX_DELAY) return r;
  return r > f ? r : f;
}


static_assert(sizeof(TDB_NODE) <= 24 && sizeof(TDB_EDGE) <= 24, "compact timing records");

inline TDB_NETLIST* TDB_NODE::get_netlist() const {
  return is_valid() ? TDB_RECORD_PAGES<TDB_NODE>::owner_of(this) : nullptr;
}
inline uint32_t TDB_EDGE::get_id() const { return is_valid() ? TDB_RECORD_PAGES<TDB_EDGE>::id_of(this) : TDB_INVALID_ID; }
inline TDB_NETLIST* TDB_EDGE::get_netlist() const {
  return is_valid() ? TDB_RECORD_PAGES<TDB_EDGE>::owner_of(this) : nullptr;
}
