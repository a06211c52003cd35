// The host timing netlist: nodes and edges in paged tables addressed by stable ids (a deleted
// record keeps its id as a hole; ids are never reused), fanin and fanout lists linked through the
// edges, node names in a side table, one timing cell per atom, and numbered observer lists fired on
// every change.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "ktl_callback_sys.h"
#include "tdb_callback_interface.h"
#include "tdb_cell_node_store.h"
#include "tdb_netlist_cell.h"
#include "tdb_node_names.h"
#include "tdb_record_pages.h"
#include "tdb_types.h"

class TDB_NETLIST : public KTL::CALLBACK_MGR_BASE {
 public:
  enum CELL_ROLE { CELL_NONE, CELL_INPUT, CELL_OUTPUT, CELL_INTERNAL };

  TDB_NETLIST();
  ~TDB_NETLIST() override;
  TDB_NETLIST(const TDB_NETLIST&) = delete;
  TDB_NETLIST& operator=(const TDB_NETLIST&) = delete;

  // One past the highest id handed out (holes included).
  uint32_t get_node_count() const { return m_nodes.size(); }
  uint32_t get_edge_count() const { return m_edges.size(); }
  // The live record of an id, or null when the id is out of range or freed.
  TDB_NODE* get_node(uint32_t id) const {
    if (id >= m_nodes.size()) return nullptr;
    TDB_NODE* n = m_nodes.at(id);
    return n->is_valid() ? n : nullptr;
  }
  TDB_EDGE* get_edge(uint32_t id) const {
    if (id >= m_edges.size()) return nullptr;
    TDB_EDGE* e = m_edges.at(id);
    return e->is_valid() ? e : nullptr;
  }
  // The name of a node (TDB_NODE::get_string_name), and whether it is `name` (no text made).
  const std::string& get_node_name(uint32_t id) const { return m_names.get(id); }
  bool node_name_is(uint32_t id, std::string_view name) const { return m_names.equals(id, name); }
  uint32_t get_live_node_count() const { return m_live_nodes; }
  uint32_t get_live_edge_count() const { return m_live_edges; }

  // Creates a node; with an atom id the node joins that atom's cell in the given role.
  TDB_NODE* create_node(uint32_t flags, const std::string& name = std::string(),
                        uint32_t atom_id = TDB_INVALID_ID, CELL_ROLE role = CELL_NONE);
  // Deletes the node's edges (fanin, then fanout), leaves its cell, then the node itself.
  void delete_node(uint32_t id);
  void set_node_name(uint32_t id, const std::string& name);
  // Sets or clears flag bits of a node; the keeper bits are fixed at creation (internal error).
  void set_node_flag_bits(uint32_t id, uint32_t bits, bool on);

  TDB_EDGE* create_edge(uint32_t src, uint32_t dst, uint32_t kind, int input_type = TDB_NO_INPUT_PORT);
  void delete_edge(uint32_t id);
  void swap_src_node(uint32_t edge, uint32_t new_src);
  void swap_dst_node(uint32_t edge, uint32_t new_dst);

  // Delays in the order max rise, min rise, max fall, min fall; a change notifies observers.
  void set_4_delays(uint32_t edge, const int delays[4]);
  void set_delay(uint32_t edge, TDB_DELAY_EDGE transition, TDB_MAXMIN maxmin, int value);

  void mark_node_as_duplicate(uint32_t original, uint32_t copy);
  void mark_edge_as_duplicate(uint32_t original, uint32_t copy);

  TDB_NETLIST_CELL* get_cell_from_atom_id(uint32_t atom_id) const;
  // Tells observers, then deletes the cell's nodes and the cell.
  void remove_cell(uint32_t atom_id);

  // As built: no edit since mark_as_built other than new interconnect delays, edge flag words and
  // optimiser's delay-kind bits. Edits are nodes and edges made or deleted, ends swapped, terminal
  // links, names and flag bits set, and changed delays of edges that are not interconnect. A netlist
  // still as built from an atom netlist can be kept across a new placement: only its interconnect
  // delays depend on the placement (TDB_ATOM_TIMING_SOURCE::reannotate_placed_delays).
  // Marking also gives back the spare room of tables grown during the build.
  void mark_as_built() {
    m_built_at = m_edits;
    m_built = true;
    m_names.shrink_to_fit();
  }
  bool is_as_built() const { return m_built && m_built_at == m_edits; }

  // Attaches (or detaches) the observer for each listed event number (TDB_CALLBACK_TYPE).
  void attach_or_detach_observer(TDB_CALLBACK_INTERFACE* observer, const std::vector<int>& types, bool attach);

 private:
  TDB_EDGE* live_edge_or_die(uint32_t id) const;
  // The edge after live edge `e` (id `id`) in its source's fanout list: the tail of the ring ends it.
  friend class TDB_EDGE_ITER;
  uint32_t next_fanout(uint32_t id, const TDB_EDGE* e) const {
    return m_nodes.at(e->m_src)->m_last_fanout == id ? TDB_INVALID_ID : e->m_next_fanout;
  }
  // The code of an input-port type in m_input_types (TDB_EDGE), added on first use.
  uint32_t input_code(int input_type);
  TDB_NODE* live_node_or_die(uint32_t id) const;
  void link_fanin(TDB_NODE* dst, TDB_EDGE* e);
  void link_fanout(TDB_NODE* src, TDB_EDGE* e);
  void unlink_fanin(TDB_NODE* dst, TDB_EDGE* e);
  void unlink_fanout(TDB_NODE* src, TDB_EDGE* e);

  template <class F>
  void fire(int type, F&& call) {
    for (KTL::OBSERVER_BASE* o : snapshot(type))
      if (auto* cb = dynamic_cast<TDB_CALLBACK_INTERFACE*>(o)) call(cb);
  }

  // Records in pages that name their netlist (tdb_record_pages.h).
  TDB_RECORD_PAGES<TDB_NODE> m_nodes{this};
  TDB_RECORD_PAGES<TDB_EDGE> m_edges{this};
  TDB_NODE_NAMES m_names;
  uint32_t m_live_nodes = 0, m_live_edges = 0;
  friend class TDB_NODE;
  void note_edit() { ++m_edits; }
  uint64_t m_edits = 0, m_built_at = 0;
  bool m_built = false;
  // Cells by atom id, in place in pages of slots made on first use (atom ids are dense from 1), so a
  // cell costs no allocation of its own; a removed cell's slot is emptied and may take the atom's
  // next cell. Cells whose node ids are not consecutive keep them in runs of one store.
  static constexpr uint32_t CELL_PAGE_BITS = 10;
  TDB_NETLIST_CELL* cell_slot(uint32_t atom_id, bool make) const;
  void add_to_cell(TDB_NETLIST_CELL* cell, CELL_ROLE role, uint32_t id);
  void remove_from_cell(TDB_NETLIST_CELL* cell, uint32_t id);
  // Moves the cell's ids into a run of the store that holds at least `capacity` ids.
  void store_cell_ids(TDB_NETLIST_CELL* cell, uint32_t capacity);
  mutable std::vector<std::unique_ptr<TDB_NETLIST_CELL[]>> m_cell_pages;
  TDB_CELL_NODE_STORE m_cell_ids;
  // The four delays of edges whose delays have no shorter form (TDB_EDGE), a row each; rows of
  // edges deleted or given a shorter form are reused.
  friend class TDB_EDGE;
  void store_delays(TDB_EDGE* e, const int delays[4]);
  std::vector<std::array<int, 4>> m_delay_rows;
  std::vector<uint32_t> m_delay_free_rows;
  std::vector<int> m_input_types;  // by code; code 0 is TDB_NO_INPUT_PORT
  uint32_t m_last_input_code = 0;
};
