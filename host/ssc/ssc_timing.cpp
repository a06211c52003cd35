/*
 * Estimates path timing on a gate netlist with a simple delay model. Both analysis entry points go
 * through run_analysis, which has analyse push arrival times forward, pull required times backward
 * and store a slack for each constrained input in the caller's map. The query functions at the end
 * only read such maps, so an analysis has to fill them first. Clock period, failure switch and run
 * counter are process-wide and return to their defaults on a reset.
 */
#include "ssc_timing.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cmp_facade.h"
#include "host_test.h"

namespace {

std::atomic<bool> s_can_run{true};
std::atomic<bool> s_fail{false};
std::atomic<int> s_period{5000};
std::atomic<int> s_runs{0};

// These values must match the initialisers above, or a reset would leave a state different from a
// fresh start.
void reset_timing() {
  s_can_run = true;
  s_fail = false;
  s_period = 5000;
  s_runs = 0;
}

// The static initialiser registers the hook once. Setters and run_analysis call this before they
// touch the shared state, so that a later reset can undo the change.
void ensure_hook() {
  static const bool s_hooked = (host_test::add_reset_hook(&reset_timing), true);
  (void)s_hooked;
}

constexpr long long LEVEL = 250, CLOCK_TO_Q = 100, BLOCK_CLOCK_TO_OUT = 300, SETUP = 100, BLOCK_SETUP = 150;
// A quarter of the range leaves room to add or subtract delays without overflow.
constexpr long long UNCONSTRAINED = LLONG_MAX / 4;

// Levels of 4-input logic needed for n inputs, at least 1: 4 gives 1, 5 gives 2, 16 gives 2, 17
// gives 3.
int ceil_log4(int n) {
  int levels = 0;
  for (long long reach = 1; reach < n; reach *= 4) ++levels;
  return std::max(levels, 1);
}

// Tells where paths are cut. Gates returning true launch and end paths; the others pass arrival
// times through, latches included.
bool is_start(const CDB_SGATE_NODE* n) {
  switch (n->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_OPERATOR_ENUM:
    case CDB_SGATE_LATCH_ENUM:
      return false;
    default:
      return true;
  }
}

long long start_arrival(const CDB_SGATE_NODE* n) {
  switch (n->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM:
      return 0;
    case CDB_SGATE_DFF_ENUM:
      return CLOCK_TO_Q;
    default:
      return BLOCK_CLOCK_TO_OUT;
  }
}

long long gate_delay(const CDB_SGATE_NODE* n) {
  switch (n->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM:
      return 0;
    case CDB_SGATE_COMB_ENUM:
      return LEVEL * ceil_log4(n->get_iterm_count());
    case CDB_SGATE_OPERATOR_ENUM: {
      auto* op = static_cast<const CDB_SGATE_OPERATOR*>(n);
      const CDB_SGATE_OPER_PORT_ENTRY* sel = op->get_port(CDB_OPER_PORT_SELECT);
      int s = sel != nullptr ? sel->get_width() : 1;
      // A mux resolves two select bits per level, so 4 select bits cost 2 levels, or 500. Other
      // operators count select inputs through ceil_log4; without a select port the width is taken
      // as 1.
      return LEVEL * (op->get_oper_type() == CDB_OPER_MUX ? std::max(1, (s + 1) / 2) : ceil_log4(s));
    }
    default:
      return LEVEL;
  }
}

// Setup time of an input where a path ends; -1 when the input is not a path end.
long long end_setup(const CDB_SGATE_NODE* n) {
  switch (n->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM:
      return 0;
    case CDB_SGATE_DFF_ENUM:
      return SETUP;
    default:
      return is_start(n) ? BLOCK_SETUP : -1;
  }
}

// Clock inputs end no data path.
bool is_clock_input(const CDB_SGATE_ITERM* it) {
  const CDB_SGATE_NODE* n = it->get_my_node();
  switch (n->get_sgate_type()) {
    case CDB_SGATE_DFF_ENUM:
      // Input 1 of a flip-flop is its clock; input 0 is the data input used for requirements.
      return n->get_ordered_input_term(1) == it;
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: {
      const int t = it->get_port_type();
      return t == DB_IN_WCLK_A || t == DB_IN_RCLK_A || t == DB_IN_WCLK_B || t == DB_IN_RCLK_B;
    }
    case CDB_SGATE_COMPONENT_ENUM:
      for (const auto& [key, in] : static_cast<const CDB_SGATE_COMPONENT*>(n)->get_port_inputs())
        if (in == it)
          return key.first == "clock0" || key.first == "clock1" || key.first == "clock" || key.first == "inclock" ||
                 key.first == "outclock";
      return false;
    default:
      return false;
  }
}

long long wire_delay(const CDB_SGATE_OTERM* source) {
  // Depends on the whole net's load: 3 fanouts give 130, and from 50 fanouts on it stays at 600.
  // The forward and backward passes must both use it, or slacks would disagree along a path.
  return 100 + 10LL * std::min(source->get_fanout_count(), 50);
}

void analyse(CDB_SGATE_NETLIST* netlist, bool relaxed, SSC_TIMING_MAP& timing, double* worst_ratio) {
  const std::vector<CDB_SGATE_NODE*> nodes = netlist->get_nodes();
  // Relaxed runs get 10% more time, so 5000 becomes 5500.
  const long long period = relaxed ? s_period.load() * 11LL / 10 : s_period.load();
  // Index gates by id for arrays; ids are unique within the netlist.
  int max_id = 0;
  for (const CDB_SGATE_NODE* n : nodes) max_id = std::max(max_id, n->get_id());
  // One value per gate, shared by its outputs; max_id + 1 entries make the largest id a valid
  // index.
  std::vector<long long> arrival(static_cast<size_t>(max_id) + 1, 0), required(static_cast<size_t>(max_id) + 1, UNCONSTRAINED);
  auto id = [](const CDB_SGATE_NODE* n) { return static_cast<size_t>(n->get_id()); };
  auto in_arrival = [&](const CDB_SGATE_ITERM* it) -> long long {
    const CDB_SGATE_OTERM* src = it->get_source();
    // An unconnected input counts as arriving at 0.
    return src == nullptr ? 0 : arrival[id(src->get_my_node())] + wire_delay(src);
  };
  // Combinational gates in dependency order (Kahn over node ids); gates left on loops follow in list
  // order with the loop cut.
  std::vector<int> pending(arrival.size(), 0);
  std::vector<const CDB_SGATE_NODE*> order;
  for (const CDB_SGATE_NODE* n : nodes) {
    if (is_start(n)) continue;
    // Counts connections, not distinct drivers: a gate feeding two inputs adds 2 here and is
    // subtracted twice below.
    for (const CDB_SGATE_ITERM* it : n->get_iterms())
      if (it->get_source() != nullptr && !is_start(it->get_source()->get_my_node())) ++pending[id(n)];
    if (pending[id(n)] == 0) order.push_back(n);
  }
  for (size_t k = 0; k < order.size(); ++k)
    for (const CDB_SGATE_OTERM* o : order[k]->get_oterms())
      for (const CDB_SGATE_ITERM* load : o->get_fanouts()) {
        const CDB_SGATE_NODE* u = load->get_my_node();
        if (!is_start(u) && --pending[id(u)] == 0) order.push_back(u);
      }
  // Gates not yet ordered sit on a loop or are fed by one, so their pending count never reached 0.
  std::set<int> ordered;
  for (const CDB_SGATE_NODE* n : order) ordered.insert(n->get_id());
  for (const CDB_SGATE_NODE* n : nodes)
    if (!is_start(n) && !ordered.count(n->get_id())) order.push_back(n);

  // Start gates need their arrival before the loop below reads it.
  for (const CDB_SGATE_NODE* n : nodes)
    if (is_start(n)) arrival[id(n)] = start_arrival(n);
  for (const CDB_SGATE_NODE* n : order) {
    long long a = 0;
    // On a loop, a driver later in the order still has arrival 0, which is what breaks the cycle.
    // Example: flip-flop, 4-input gate, flip-flop, one fanout each: 100 + 110 + 250 = 460 at the
    // gate output.
    for (const CDB_SGATE_ITERM* it : n->get_iterms()) a = std::max(a, in_arrival(it));
    arrival[id(n)] = a + gate_delay(n);
  }
  // Required times at gate outputs, backwards.
  auto in_required = [&](const CDB_SGATE_ITERM* it) -> long long {
    const CDB_SGATE_NODE* g = it->get_my_node();
    long long setup = end_setup(g);
    if (setup >= 0) return is_clock_input(it) ? UNCONSTRAINED : period - setup;
    // The marker is tested before subtracting so that it stays recognisable through any number of
    // gates.
    return required[id(g)] == UNCONSTRAINED ? UNCONSTRAINED : required[id(g)] - gate_delay(g);
  };
  // Reverse order means that loads are finished before their driver; a load on a cut loop edge is
  // still UNCONSTRAINED and is skipped. In the example, the gate output is required at 5000 - 100
  // - 110 = 4790.
  for (size_t k = order.size(); k-- > 0;) {
    const CDB_SGATE_NODE* n = order[k];
    long long r = UNCONSTRAINED;
    for (const CDB_SGATE_OTERM* o : n->get_oterms())
      for (const CDB_SGATE_ITERM* load : o->get_fanouts()) {
        long long need = in_required(load);
        if (need < UNCONSTRAINED) r = std::min(r, need - wire_delay(o));
      }
    required[id(n)] = r;
  }
  double worst = 1.01;
  for (const CDB_SGATE_NODE* n : nodes)
    for (CDB_SGATE_ITERM* it : n->get_iterms()) {
      if (it->get_source() == nullptr) continue;
      long long r = in_required(it);
      if (r >= UNCONSTRAINED) continue;
      long long a = in_arrival(it);
      SSC_ITERM_TIMING_INFO info;
      // Continuing the example, the last input has 4900 - 570 = 4330 slack. The clamp keeps
      // INT_MAX out of the map, the value opt_get_slack returns for an input without an entry.
      info.m_slack = static_cast<int>(std::clamp(r - a, static_cast<long long>(INT_MIN) + 1, static_cast<long long>(INT_MAX) - 1));
      // Below 1 means too late: required 4000 against arrival 5000 gives 0.8. The cap of 1.01 also
      // covers an arrival of 0, avoiding the division.
      info.m_slack_ratio = a > 0 ? static_cast<float>(std::min(1.01, static_cast<double>(r) / static_cast<double>(a))) : 1.01f;
      worst = std::min(worst, static_cast<double>(info.m_slack_ratio));
      timing[it] = info;
    }
  if (worst_ratio) *worst_ratio = worst;
}

bool run_analysis(CDB_SGATE_NETLIST* netlist, SSC_TIMING_MAP* timing, int* value, double* number,
                  SSC_REQUIREMENT_MAP* requirements, bool relaxed) {
  ensure_hook();
  // Failed attempts count as runs too; they leave the caller's outputs untouched.
  ++s_runs;
  if (s_fail || netlist == nullptr || timing == nullptr) return false;
  SSC_TIMING_MAP fresh;
  double worst = 1.01;
  analyse(netlist, relaxed, fresh, &worst);
  // Merges into the caller's map: entries for inputs this run did not time are kept.
  for (auto& [k, v] : fresh) (*timing)[k] = v;
  if (requirements != nullptr)
    for (CDB_SGATE_NODE* n : netlist->get_nodes())
      if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM)
        if (CDB_SGATE_ITERM* d = n->get_ordered_input_term(0)) (*requirements)[d].m_requirement = s_period.load();
  if (value) *value = s_period.load();
  if (number) *number = worst;
  return true;
}

}  // namespace

bool sutil_ssc_can_run_timing_analysis_in_rom_inference(CMP_FACADE* facade, CDB_SGATE_HIERARCHY*) {
  static const std::set<int> s_timed_families = {6, 7, 8, 14, 17, 25, 34, 35, 36, 45, 47, 50, 52, 56, 59, 60};
  // A null facade skips the family test.
  if (facade != nullptr && s_timed_families.count(static_cast<int>(facade->get_family())) == 0) return false;
  return s_can_run;
}

bool sutil_ssc_can_run_timing_analysis_in_sr_inference(CMP_FACADE*, CDB_SGATE_HIERARCHY*, bool* possible) {
  if (possible) *possible = s_can_run;
  return s_can_run;
}

bool sutil_ssc_perform_timing_analysis(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist,
                                       SSC_TIMING_MAP* timing, SSC_OUTPUT_PAIRS*, int* value, double* number, bool,
                                       SSC_REQUIREMENT_MAP* requirements, bool relaxed) {
  return run_analysis(netlist, timing, value, number, requirements, relaxed);
}

bool sutil_initialize_tambre_estimator(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist,
                                       SSC_TIMING_MAP* timing, int* value, SSC_REQUIREMENT_MAP* requirements,
                                       bool relaxed, SSC_OUTPUT_PAIRS*, double* number) {
  return run_analysis(netlist, timing, value, number, requirements, relaxed);
}

bool opt_timing_okay(CDB_SGATE_ITERM* iterm, SSC_TIMING_MAP* timing, int threshold) {
  if (timing == nullptr || iterm == nullptr) return true;
  auto it = timing->find(iterm);
  // An input without timing data passes, as do null arguments.
  return it == timing->end() || it->second.m_slack >= threshold;
}

int opt_get_slack(CDB_SGATE_ITERM* iterm, SSC_TIMING_MAP* timing, int threshold, double* ratio) {
  if (ratio) *ratio = 1.01;
  if (timing == nullptr || iterm == nullptr) return INT_MAX;
  auto it = timing->find(iterm);
  if (it == timing->end()) return INT_MAX;
  if (ratio) *ratio = it->second.m_slack_ratio;
  // Subtracts in 64 bits, then clamps, so extreme thresholds cannot overflow. A slack of 120 with
  // threshold 200 gives -80.
  return static_cast<int>(std::clamp(static_cast<long long>(it->second.m_slack) - threshold,
                                     static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

int sutil_get_requirement(CDB_SGATE_NODE* reg, SSC_REQUIREMENT_MAP* requirements) {
  if (reg == nullptr || requirements == nullptr) return INT_MAX;
  CDB_SGATE_ITERM* d = reg->get_ordered_input_term(0);
  auto it = requirements->find(d);
  // INT_MAX stands for no known requirement.
  return it == requirements->end() ? INT_MAX : it->second.m_requirement;
}

void SSC_TIMING_CONTROL::set_can_run(bool on) {
  ensure_hook();
  s_can_run = on;
}
void SSC_TIMING_CONTROL::set_fail_analysis(bool on) {
  ensure_hook();
  s_fail = on;
}
void SSC_TIMING_CONTROL::set_clock_period(int picoseconds) {
  ensure_hook();
  // Keeps the period at 1 or more.
  s_period = std::max(1, picoseconds);
}
int SSC_TIMING_CONTROL::get_clock_period() { return s_period; }
int SSC_TIMING_CONTROL::get_analysis_count() { return s_runs; }
