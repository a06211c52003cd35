// What the setup analysis is asked to check: the clocks (id, name, source node or none for a
// virtual clock, early and late source latency), the setup relation and uncertainty of each
// (launch, capture) pair, and input and output constraints of nodes. A pair without a setup relation
// is not analysed (a false path). Clock ids are dense: 0, 1, 2, ...
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TDC_TIMING_CONSTRAINTS {
 public:
  struct CLOCK {
    int m_id = 0;
    std::string m_name;
    uint32_t m_source_node = 0xffffffffu;  // none: a virtual clock
    int m_early_latency = 0;
    int m_late_latency = 0;
    bool operator==(const CLOCK&) const = default;
  };
  struct IO_CONSTRAINT {
    int m_clock = 0;
    int m_value = 0;
    bool operator==(const IO_CONSTRAINT&) const = default;
  };

  // Adds a clock and returns its id.
  int add_clock(const std::string& name, uint32_t source_node = 0xffffffffu);
  // Makes the node the clock's source (the clock stops being virtual).
  void set_clock_source(int clock, uint32_t node);
  void set_source_latency(int clock, int early, int late);
  // A single clock's own relation is its period.
  void set_period(int clock, int period) { set_setup_relation(clock, clock, period); }
  void set_setup_relation(int launch, int capture, int value);
  void set_setup_uncertainty(int launch, int capture, int value);
  void add_input_constraint(uint32_t node, int clock, int value);
  void add_output_constraint(uint32_t node, int clock, int value);
  // The clocks and input and output constraints of node `from` move to node `to` (a rebuilt
  // terminal's new node); nothing changes when `from` has none.
  void move_node(uint32_t from, uint32_t to);

  int get_clock_count() const { return static_cast<int>(m_clocks.size()); }
  const CLOCK& get_clock(int id) const { return m_clocks.at(static_cast<size_t>(id)); }
  bool has_setup_relation(int launch, int capture) const { return m_relation[index(launch, capture)].first; }
  int get_setup_relation(int launch, int capture) const { return m_relation[index(launch, capture)].second; }
  int get_setup_uncertainty(int launch, int capture) const { return m_uncertainty[index(launch, capture)]; }
  // The clock whose source is the node, the lowest id when several share it; -1 for none.
  int get_clock_of_source(uint32_t node) const;
  const std::vector<IO_CONSTRAINT>* get_input_constraints(uint32_t node) const;
  const std::vector<IO_CONSTRAINT>* get_output_constraints(uint32_t node) const;
  // Every clock source node, every node with input or output constraints, by node id.
  const std::map<uint32_t, int>& get_clock_sources() const { return m_source_clock; }
  const std::map<uint32_t, std::vector<IO_CONSTRAINT>>& get_all_input_constraints() const { return m_inputs; }
  const std::map<uint32_t, std::vector<IO_CONSTRAINT>>& get_all_output_constraints() const { return m_outputs; }
  bool has_io_constraints() const { return !m_inputs.empty() || !m_outputs.empty(); }
  // The same clocks, relations, uncertainties and input and output constraints (revisions aside).
  bool same_as(const TDC_TIMING_CONSTRAINTS& o) const {
    return m_clocks == o.m_clocks && m_relation == o.m_relation && m_uncertainty == o.m_uncertainty &&
           m_source_clock == o.m_source_clock && m_inputs == o.m_inputs && m_outputs == o.m_outputs;
  }
  // Counts the changes made so far, so an analysis can tell whether its results still hold.
  uint64_t get_revision() const { return m_revision; }

 private:
  size_t index(int launch, int capture) const {
    return static_cast<size_t>(launch) * m_clocks.size() + static_cast<size_t>(capture);
  }
  void resize(size_t old_count);

  std::vector<CLOCK> m_clocks;
  std::vector<std::pair<bool, int>> m_relation;  // [launch * n + capture]
  std::vector<int> m_uncertainty;
  std::map<uint32_t, int> m_source_clock;
  std::map<uint32_t, std::vector<IO_CONSTRAINT>> m_inputs, m_outputs;
  uint64_t m_revision = 0;
};
