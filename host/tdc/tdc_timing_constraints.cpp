/*
 * Stores the clocks, the setup relation and uncertainty of each clock pair, and the input and
 * output constraints of nodes. Relations and uncertainties sit in flat n * n tables indexed by
 * launch and capture id, so a clock must be added before a setter names it, and adding one
 * rebuilds both tables. A separate map from node to clock answers source lookups without a scan of
 * the clocks. Setters advance the revision even when the value stays the same, so equal contents
 * can carry different revisions.
 */
#include "tdc_timing_constraints.h"

#include "msg_internal_error.h"

int TDC_TIMING_CONSTRAINTS::add_clock(const std::string& name, uint32_t source_node) {
  ++m_revision;
  size_t old_count = m_clocks.size();
  CLOCK c;
  c.m_id = static_cast<int>(old_count);
  c.m_name = name;
  c.m_source_node = source_node;
  m_clocks.push_back(c);
  // Must follow the push_back, because resize takes the new table width from m_clocks.size().
  resize(old_count);
  // emplace leaves an existing entry alone, so the earlier and thus lower id keeps a shared source
  // node.
  if (source_node != 0xffffffffu) m_source_clock.emplace(source_node, c.m_id);
  return c.m_id;
}

void TDC_TIMING_CONSTRAINTS::resize(size_t old_count) {
  size_t n = m_clocks.size();
  std::vector<std::pair<bool, int>> rel(n * n, {false, 0});
  std::vector<int> unc(n * n, 0);
  for (size_t l = 0; l < old_count; ++l)
    for (size_t c = 0; c < old_count; ++c) {
      // The row stride grows from old_count to n, so entries are copied one by one: from 2 to 3
      // clocks, pair (1, 0) moves from slot 2 to slot 3. Pairs with the new clock stay {false, 0},
      // without a relation.
      rel[l * n + c] = m_relation[l * old_count + c];
      unc[l * n + c] = m_uncertainty[l * old_count + c];
    }
  m_relation.swap(rel);
  m_uncertainty.swap(unc);
}

static void check_clock(int id, int count) {
  if (id < 0 || id >= count)
    MSG_INTERNAL_ERROR::report("clock id in range", "TDC", __FILE__, __LINE__);
}

void TDC_TIMING_CONSTRAINTS::set_clock_source(int clock, uint32_t node) {
  ++m_revision;
  check_clock(clock, get_clock_count());
  m_clocks[static_cast<size_t>(clock)].m_source_node = node;
  auto it = m_source_clock.find(node);
  if (it == m_source_clock.end() || it->second > clock) m_source_clock[node] = clock;
}

void TDC_TIMING_CONSTRAINTS::set_source_latency(int clock, int early, int late) {
  ++m_revision;
  check_clock(clock, get_clock_count());
  m_clocks[static_cast<size_t>(clock)].m_early_latency = early;
  m_clocks[static_cast<size_t>(clock)].m_late_latency = late;
}

void TDC_TIMING_CONSTRAINTS::set_setup_relation(int launch, int capture, int value) {
  ++m_revision;
  check_clock(launch, get_clock_count());
  check_clock(capture, get_clock_count());
  m_relation[index(launch, capture)] = {true, value};
}

void TDC_TIMING_CONSTRAINTS::set_setup_uncertainty(int launch, int capture, int value) {
  ++m_revision;
  check_clock(launch, get_clock_count());
  check_clock(capture, get_clock_count());
  m_uncertainty[index(launch, capture)] = value;
}

void TDC_TIMING_CONSTRAINTS::add_input_constraint(uint32_t node, int clock, int value) {
  ++m_revision;
  check_clock(clock, get_clock_count());
  m_inputs[node].push_back({clock, value});
}

void TDC_TIMING_CONSTRAINTS::add_output_constraint(uint32_t node, int clock, int value) {
  ++m_revision;
  check_clock(clock, get_clock_count());
  m_outputs[node].push_back({clock, value});
}

void TDC_TIMING_CONSTRAINTS::move_node(uint32_t from, uint32_t to) {
  if (from == to) return;
  bool moved = false;
  for (CLOCK& c : m_clocks)
    if (c.m_source_node == from) {
      c.m_source_node = to;
      moved = true;
    }
  if (auto it = m_source_clock.find(from); it != m_source_clock.end()) {
    m_source_clock[to] = it->second;
    m_source_clock.erase(from);
    moved = true;
  }
  for (auto* io : {&m_inputs, &m_outputs})
    if (auto it = io->find(from); it != io->end()) {
      // The list is taken out before its entry is erased, then appended, so constraints already on
      // `to` are kept.
      std::vector<IO_CONSTRAINT> v = std::move(it->second);
      io->erase(it);
      std::vector<IO_CONSTRAINT>& dst = (*io)[to];
      dst.insert(dst.end(), v.begin(), v.end());
      moved = true;
    }
  // A move that found nothing leaves the revision alone, so results computed before it still count
  // as current.
  if (moved) ++m_revision;
}

int TDC_TIMING_CONSTRAINTS::get_clock_of_source(uint32_t node) const {
  auto it = m_source_clock.find(node);
  return it == m_source_clock.end() ? -1 : it->second;
}

const std::vector<TDC_TIMING_CONSTRAINTS::IO_CONSTRAINT>* TDC_TIMING_CONSTRAINTS::get_input_constraints(uint32_t node) const {
  auto it = m_inputs.find(node);
  // The pointer refers into the map and holds until this node's entry is erased, as move_node
  // does.
  return it == m_inputs.end() ? nullptr : &it->second;
}

const std::vector<TDC_TIMING_CONSTRAINTS::IO_CONSTRAINT>* TDC_TIMING_CONSTRAINTS::get_output_constraints(uint32_t node) const {
  auto it = m_outputs.find(node);
  return it == m_outputs.end() ? nullptr : &it->second;
}
