// The clock-skew manager: applies the register clock skews that the host's retiming utility computes
// to the clock edges of the host timing netlist for a stretch of work, and removes them again,
// giving every register clock edge back the delays it had before. While skews are applied it
// listens to the timing netlist so the saved original delays stay valid: a deleted edge is
// forgotten, a duplicated register clock edge inherits the saved delays of its source. One per
// phase, created by the phase entry after the design model and deleted before it. Without a host
// retiming utility at construction the manager is unavailable and applying and removing only set
// and clear the applied flag.
#pragma once

#include <map>
#include <vector>

#include "phopt.h"
#include "phopt_tdb_4_delay.h"
#include "tdb_callback_interface.h"

class CDB_ATOM_NODE;
class TDB_EDGE;
class TDB_NETLIST;

// Timing-edge id -> the four delays of that edge.
using PHOPT_SKEW_MAP = std::map<int, PHOPT_TDB_4_DELAY>;

class PHOPT_RACAD_MGR : public TDB_CALLBACK_INTERFACE {
 public:
  // Creates the singleton unless one exists.
  static void Init(PHOPT_STRATEGY_TYPE type);
  static PHOPT_RACAD_MGR* Get();
  // Destroys the singleton and clears the pointer; an exception inside ends the process.
  static void Delete();

  // All do nothing without a manager. Apply when not applied; remove when applied.
  static void apply_racad(bool pre);
  static void remove_racad();
  static bool is_racad_enabled() { return s_racad_is_enabled; }
  // The flop's clock skew while skews are applied, else 0.
  static int get_flop_racad_skew(CDB_ATOM_NODE* flop);
  // Only while skews are applied: set_flop_skew.
  static void set_flop_racad_skew(CDB_ATOM_NODE* flop, int skew, CDB_ATOM_NODE* ref);
  static void show_flop_racad_skew(CDB_ATOM_NODE* flop);
  // The skew of one edge: 0 when its delays have mixed signs, else the delay farthest from 0
  // (the smallest on a tie).
  static int get_clock_skew_delay(PHOPT_TDB_4_DELAY d);

  explicit PHOPT_RACAD_MGR(PHOPT_STRATEGY_TYPE type);
  // Also puts back the original delays when skews are still applied (see the .cpp).
  ~PHOPT_RACAD_MGR() noexcept(false) override;
  PHOPT_RACAD_MGR(const PHOPT_RACAD_MGR&) = delete;
  PHOPT_RACAD_MGR& operator=(const PHOPT_RACAD_MGR&) = delete;

  bool is_available() const { return m_racad_available; }
  const PHOPT_SKEW_MAP& get_saved_skews() const { return m_saved_skews; }

  void apply_racad_skews(bool pre);
  void remove_racad_skews();
  // The four delays of every register clock edge into the map (the label is for reports only).
  void save_clock_skews(PHOPT_SKEW_MAP& skews, const char* label);
  // Writes the map back onto the edges that differ, reports "Set %d %s clock skews" and updates
  // timing. A map entry naming no live edge is the internal error "edge".
  void restore_clock_skews(const PHOPT_SKEW_MAP& skews, const char* label);
  // Appends the register clock edges of a flip-flop.
  void get_clock_edge(CDB_ATOM_NODE* flop, std::vector<TDB_EDGE*>& edges);
  int get_flop_skew(CDB_ATOM_NODE* flop);
  // Writes the skew into all four delays of the flop's register clock edge, first saving the edge's
  // delays when none are saved for it; with a reference flop, the flop takes the reference's saved
  // original delays instead.
  void set_flop_skew(CDB_ATOM_NODE* flop, int skew, CDB_ATOM_NODE* ref);
  void show_flop_skew(CDB_ATOM_NODE* flop);
  void set_edge_delays(TDB_EDGE* edge, const PHOPT_TDB_4_DELAY& d);
  void enable_incr_timing(bool on);
  void attach_or_detach_tdb_observers(bool attach);

  void tdb_callback_deprecated_edge_delete(TDB_EDGE* edge) override;
  void tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST* netlist) override;
  void tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE* source, TDB_EDGE* target) override;

 private:
  // Writes the entries whose edge is live and differs; returns how many were written.
  int write_skews(const PHOPT_SKEW_MAP& skews, bool missing_is_error);

  TDB_NETLIST* m_tdb_netlist;
  PHOPT_SKEW_MAP m_saved_skews;  // "orig" delays while skews are applied
  bool m_racad_available;
  bool m_disengage_incremental;
  bool m_debug;
  static bool s_racad_is_enabled;
};
