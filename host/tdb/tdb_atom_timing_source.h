// Timing of a placed atom netlist: builds the timing netlist from the atoms (one cell per leaf
// atom), the clocks from the clock sources, and applies the timer's edit notices.
//
// Cells: a flip-flop is CLK input -> clock edge -> keeper node -> Q, its other inputs edges into the
// keeper (a bypassed flip-flop, cga_is_bypassed_register, is one DATA -> Q arc and nothing else); a LUT and a RAM, DSP or LUT-RAM block has an arc from every input to every output (a DSP
// block with register stages in use is timed through them, tdb_mac_timing.h); an
// input pin is one output node, an output pin one input node; black boxes and boundary atoms get
// no cell (interconnect runs from leaf driver to leaf load). Delays come from a TDB_DELAY_MODEL
// (tdb_delay_model.h; the device model unless another is given).
// Clocks: every input pin that drives a flip-flop clock input (possibly across hierarchy) is a
// clock, ids in atom id order, period from the setting "tdc_clock_period" (ps, default 5000).
// Pairs of different clocks are not related (false paths). Other input pins carry an input
// constraint of 0 on clock 0, output pins an output constraint of 0 on clock 0.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cdb_atom_netlist.h"
#include "tdb_delay_model.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "tdc_timing_source.h"

class TDB_ATOM_TIMING_SOURCE : public TDC_TIMING_SOURCE, public CDB_ATOM_NETLIST_LISTENER {
 public:
  // Builds into the given timing netlist when it is empty, takes its existing cells otherwise;
  // with none, owns a new one.
  TDB_ATOM_TIMING_SOURCE(CDB_ATOM_NETLIST* netlist, TDB_NETLIST* tdb_netlist,
                         std::shared_ptr<const TDB_DELAY_MODEL> delays = nullptr);
  ~TDB_ATOM_TIMING_SOURCE() override;

  TDB_NETLIST* get_tdb_netlist() override { return m_tdb; }
  const TDC_TIMING_CONSTRAINTS* get_constraints() override { return &m_constraints; }
  CDB_ATOM_NODE* get_atom(uint32_t atom_id) override;

  void connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) override;
  void connect(TDB_NODE* driver, CDB_ATOM_ITERM* load) override;
  void disconnect(CDB_ATOM_ITERM* load) override;
  void move_load(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) override;
  void dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) override;
  void delete_atom(CDB_ATOM_NODE* atom) override;
  void delete_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm) override;
  void inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) override;

  // Builds the cell of a new atom and its connections (fanin and fanout) from the netlist. An atom
  // that has a cell is rebuilt; the clocks and input and output constraints of its old nodes move
  // to its new ones.
  void install_atom(CDB_ATOM_NODE* atom);
  // Re-times from the netlist: drops the timing of deleted ids, rebuilds each listed atom, and
  // re-derives the fanout edges of each modified output terminal.
  void rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, const std::vector<unsigned>& deleted_ids,
                                 const std::vector<CDB_ATOM_OTERM*>& modified);
  // The delay of a connection between two atoms that both have a location index follows their
  // placement: re-derives, from the delay model, the interconnect edges into and out of the atom
  // whose two atoms are so placed, and appends each edge whose delays changed.
  void retime_placed_connections(const CDB_ATOM_NODE* atom, std::vector<TDB_EDGE*>* changed);
  // A timing netlist still as built (TDB_NETLIST::is_as_built) from an atom netlist whose placement
  // changed since: re-derives the delays of every interconnect edge from the model (the device's
  // when null) and clears the edges' flag words, which leaves the netlist as a new build would make
  // it. Nothing else depends on the placement: cells, arcs and their delays follow the atoms alone (a
  // bypassed register follows its attribute and its driver's implementation). The new delays are
  // worked out first (with the device's model, on the host's threads, chunk by chunk of edge ids,
  // joined in id order); before_writing hears how many edges change (so a caller can let observers
  // go that a full re-timing would serve better), then they are written on this thread and observers
  // hear each change, in id order. False, with nothing changed, when the netlist is not as built.
  static bool reannotate_placed_delays(TDB_NETLIST* tdb, const TDB_DELAY_MODEL* delays = nullptr,
                                       const std::function<void(size_t changed)>& before_writing = {});
  // Rebuilds the timing of each tainted atom id (drops it when the atom is gone).
  void retime_tainted(const TDC_ATOM_NETLIST_TAINT_MANAGER& taint);
  TDB_NODE* get_node(const CDB_ATOM_ITERM* iterm) const override;
  TDB_NODE* get_node(const CDB_ATOM_OTERM* oterm) const override;

  // Atom netlist events: a deleted atom's timing goes with it.
  void atom_created(CDB_ATOM_NODE* atom) override { set_atom(atom->get_id(), atom); }
  void atom_deleting(CDB_ATOM_NODE* atom) override { delete_atom(atom); }
  void netlist_deleting(CDB_ATOM_NETLIST*) override { m_netlist = nullptr; }

 private:
  static bool is_timed(const CDB_ATOM_NODE* atom);
  // A register with a keeper: sequential and not bypassed (a bypassed flip-flop is a DATA -> Q arc).
  static bool timed_register(const CDB_ATOM_NODE* atom);
  void build_cell(CDB_ATOM_NODE* atom);
  TDB_NODE* add_input_node(CDB_ATOM_ITERM* iterm);
  void connect_from(uint32_t driver_node, const CDB_ATOM_NODE* driver_atom, CDB_ATOM_ITERM* load);
  void connect_fanin(CDB_ATOM_NODE* atom);
  void connect_fanout(CDB_ATOM_OTERM* oterm);
  // Clocks from the input pins that drive a clock input, input and output constraints of the rest.
  void build_constraints(const std::vector<CDB_ATOM_NODE*>& inputs, const std::vector<CDB_ATOM_NODE*>& outputs);
  void forget_cell(uint32_t atom_id);
  void set_atom(uint32_t atom_id, CDB_ATOM_NODE* atom);

  CDB_ATOM_NETLIST* m_netlist;
  std::unique_ptr<TDB_NETLIST> m_owned;
  TDB_NETLIST* m_tdb;
  std::shared_ptr<const TDB_DELAY_MODEL> m_delays;
  TDC_TIMING_CONSTRAINTS m_constraints;
  // Atoms by id (ids are dense from 1; null for none). A terminal's node is found in its atom's
  // cell (the input or output node linked to it), so taking over a built timing netlist costs no
  // table, and no table can fall out of step with the nodes' links.
  std::vector<CDB_ATOM_NODE*> m_atoms;
};
