// Post-route retiming into routing-register slots, on generated designs placed and routed by the
// host's placer: registers move into slots of the routes into their data inputs, the worst slack
// gets better, every routing register sits on the route it was moved along, and the retimed
// netlist is sequentially equivalent to the input (berkeley-abc dsec); the pass ends when a whole
// scan of an unchanged candidate list keeps no move.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "amu_fingerprint.h"
#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "cga_interface.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "gen_atom_netlist.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_design.h"
#include "phopt_rtm_flop.h"
#include "phopt_tarv_retime.h"
#include "place_design.h"
#include "place_route_db.h"
#include "sim_from_atoms.h"
#include "test_support.h"

namespace {

std::vector<std::string> retime_lines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
  return out;
}


// `pipes` pipelines, each a, b -> fa, fb -> l = AND -> q, p -> m = XOR -> r -> o, r on a second
// clock (so q and p have no timed output side),
// placed by the host's placer; then q, p, m and r move `shift` columns away, so that the routes
// into q and p are long (their critical paths) and their output sides short; then routed.
// Pipeline 1's second sink p1 may differ: an enable, a LUT in its place, the second clock, or
// power-up 1.
enum class SINK { PLAIN, ENABLE, LUT, OTHER_CLOCK, POWER_UP_1 };
void build_pipes(CDB_TEST_BUILDER& x, int pipes, SINK first = SINK::PLAIN) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  CDB_ATOM_OTERM* clk2 = x.out(x.input("clk2"));
  for (int i = 1; i <= pipes; ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_NODE* fa = x.ff("fa" + n, x.out(x.input("a" + n)), clk);
    CDB_ATOM_NODE* fb = x.ff("fb" + n, x.out(x.input("b" + n)), clk);
    CDB_ATOM_NODE* l = x.lut("l" + n, {x.out(fa), x.out(fb)}, 0x8);
    CDB_ATOM_NODE* q = x.ff("q" + n, x.out(l), clk);
    CDB_ATOM_NODE* p = nullptr;
    const SINK kind = i == 1 ? first : SINK::PLAIN;
    if (kind == SINK::LUT)
      p = x.lut("p" + n, {x.out(l)}, 0x1);
    else if (kind == SINK::ENABLE)
      p = x.ff("p" + n, x.out(l), clk, x.out(x.input("e")));
    else
      p = x.ff("p" + n, x.out(l), kind == SINK::OTHER_CLOCK ? clk2 : clk);
    if (kind == SINK::POWER_UP_1) p->set_power_up(1);
    CDB_ATOM_NODE* r = x.ff("r" + n, x.out(x.lut("m" + n, {x.out(q), x.out(p)}, 0x6)), clk2);
    x.output("o" + n, x.out(r));
  }
}

// The lines of a placement file ("<x> <y> <slot> <kind> <name>"), read, edited and written back.
struct PLACE_LINE {
  int x = 0, y = 0, slot = 0;
  std::string kind, name;
};
std::vector<PLACE_LINE> read_place_lines(const std::string& file) {
  std::vector<PLACE_LINE> lines;
  std::istringstream in(test_support::read_file(file));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream f(text);
    PLACE_LINE l;
    if (!text.empty() && text[0] != '#' && f >> l.x >> l.y >> l.slot >> l.kind >> l.name) lines.push_back(l);
  }
  return lines;
}
void swap_places(PLACE_LINE& a, PLACE_LINE& b) {
  std::swap(a.x, b.x);
  std::swap(a.y, b.y);
  std::swap(a.slot, b.slot);
}
void write_place_lines(const std::string& file, const std::vector<PLACE_LINE>& lines) {
  std::ostringstream out;
  for (const PLACE_LINE& l : lines) out << l.x << ' ' << l.y << ' ' << l.slot << ' ' << l.kind << ' ' << l.name << "\n";
  test_support::write_file(file, out.str());
}

bool route_pipes(CDB_ATOM_NETLIST* netlist, int shift, const std::string& dir, std::string* error) {
  // Placed for wire length only: the pipelines' registers stay where the moves below need them.
  PLACE_OPTIONS o = place_default_options();
  o.timing_tradeoff = 0;
  if (!place_netlist(netlist, o, PLACE_STAGE::LEGAL, nullptr, error)) return false;
  const std::string file = dir + "/pipes.place";
  if (!place_write_file(netlist, file, error)) return false;
  std::vector<PLACE_LINE> lines = read_place_lines(file);
  // The clock pads change places, so that the first clock comes from the far side of the design.
  PLACE_LINE* clk = nullptr;
  PLACE_LINE* clk2 = nullptr;
  for (PLACE_LINE& l : lines) {
    if (l.name == "clk") clk = &l;
    if (l.name == "clk2") clk2 = &l;
    if (std::string("qpmr").find(l.name[0]) != std::string::npos) l.x += l.x >= shift ? -shift : shift;
  }
  if (clk && clk2) swap_places(*clk, *clk2);
  write_place_lines(file, lines);
  return place_read_file(netlist, file, PLACE_STAGE::ROUTED, nullptr, error);
}

class TarvRetime : public APPLY_FIXTURE {
 protected:
  // A generated design, written out and read back as the host programs get it, placed and routed;
  // the input netlist is kept as `m_ref` for the equivalence checks.
  void route_generated(size_t atoms, unsigned seed) {
    DMGR_UTILITY::set_current_device(25);
    BLIF_WRITER::write_file(*gen_atom_netlist(atoms, seed), m_tmp.path() + "/gen.blif");
    FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_file(m_tmp.path() + "/gen.blif"));
    m_ref = BLIF_READER::read_file(m_tmp.path() + "/gen.blif");
    std::string error;
    ASSERT_TRUE(place_netlist(netlist(), place_default_options(), PLACE_STAGE::ROUTED, nullptr, &error)) << error;
    init(PHOPT_STRATEGY_POST_ROUTE);
    start_editing(false);
  }
  // Three pipelines (build_pipes), moved apart and routed (route_pipes), period 600, phase 32.
  void start_pipes(SINK first = SINK::PLAIN) {
    cfg_set_value("tdc_clock_period", "600");
    DMGR_UTILITY::set_current_device(25);
    build_pipes(b, 3, first);
    std::string error;
    ASSERT_TRUE(route_pipes(netlist(), 5, m_tmp.path(), &error)) << error;
    init(PHOPT_STRATEGY_POST_ROUTE);
    start_editing(false);
  }
  int wns_cost() {
    tdb_api()->update_timing_graph();
    return PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  }
  bool dsec(std::string* log) {
    return test_support::abc_dsec_netlists(*m_ref_netlist, *netlist(), "tarv", log);
  }
  void TearDown() override {
    APPLY_FIXTURE::TearDown();
    DMGR_UTILITY::clear_current_device();
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
  }
  // The design model goes, and the next design gets a timing netlist of its own (owned here, so it
  // outlives whatever observes it until TearDown).
  void restart() {
    TearDown();
    host_record::clear();
    m_run_tdbs.push_back(std::make_unique<TDB_NETLIST>());
    tdc_get_accessories()->set_tdb_netlist(m_run_tdbs.back().get());
  }
  std::vector<std::unique_ptr<TDB_NETLIST>> m_run_tdbs;
  test_support::SCOPED_TEMP_DIR m_tmp;
  std::unique_ptr<CDB_ATOM_NETLIST> m_ref;
  const CDB_ATOM_NETLIST* m_ref_netlist = nullptr;  // what dsec compares with
};

// The routing registers of the netlist; each must sit in a register slot of the original route
// into every load it drives (directly or through bypassed flops), from the driver of its data input.
std::vector<std::string> routing_register_faults(CDB_ATOM_NETLIST* netlist, int* count) {
  std::vector<std::string> faults;
  *count = 0;
  for (CDB_ATOM_NODE* a : netlist->nodes()) {
    if (!a->is_ff() || a->get_phys_impl() != DEV_PHYS_IMPL_TARV_FF) continue;
    ++*count;
    const CDB_ATOM_OTERM* src = a->get_input_term_by_type(DB_FF_DATA)->get_source();
    const unsigned gid = a->get_location_index();
    for (CDB_ATOM_ITERM* load : a->get_output_term_by_type(DB_REGOUT)->fanout()) {
      const std::optional<PLACE_CONNECTION_ROUTE> r = PLACE_ROUTE_DB::get()->get_route(load);
      const std::vector<uint32_t> regs = r ? PLACE_ROUTE_DB::get()->get_registers(*r) : std::vector<uint32_t>{};
      const bool on_route = r && r->driver == src && std::count(regs.begin(), regs.end(), gid) == 1;
      if (!on_route) faults.push_back(a->get_name() + " -> " + load->get_my_node()->get_name());
      if (!cga_is_bypassed_register(load->get_my_node())) faults.push_back(load->get_my_node()->get_name() + " not bypassed");
      if (load->get_my_node()->get_power_up() != a->get_power_up()) faults.push_back(a->get_name() + " powers up otherwise");
    }
  }
  return faults;
}

// Runs the pass over all domains and checks what every run must keep: routing registers on their
// routes, bypassed flops behind them, incremental timing equal to a full analysis, equivalence by
// simulation and by dsec. Returns the WNS costs before and after.
std::pair<int, int> run_and_check(TarvRetime& t, PHOPT_TARV_RETIME& pass, const CDB_ATOM_NETLIST& ref,
                                  const std::function<bool(std::string*)>& dsec) {
  tdb_api()->update_timing_graph();
  const int before = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  host_record::clear();
  EXPECT_TRUE(pass.Run());
  tdb_api()->update_timing_graph();
  const int after = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  EXPECT_FALSE(PHOPT_RTM_FLOP::get_post_route_mode());
  int registers = 0;
  const std::vector<std::string> faults = routing_register_faults(PHOPT_DESIGN::Get()->get_atom_netlist(), &registers);
  // Each kept move leaves one routing register (a register moved again replaces its own).
  EXPECT_EQ(registers > 0, pass.get_moves_succeeded() > 0);
  EXPECT_LE(static_cast<unsigned>(registers), pass.get_moves_succeeded());
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_TRUE(tdb_api()->check_slack());
  EXPECT_EQ(retime_lines("PHOPT Tarv Retiming Statistics:").size(), 1u);
  EXPECT_EQ(retime_lines("Stopping").size(), 1u);
  const SIM_COMPARE_RESULT sim = sim_compare_atom_netlists(ref, *PHOPT_DESIGN::Get()->get_atom_netlist(), 300, 4);
  EXPECT_TRUE(sim.equal()) << sim.error << " " << sim.first_output();
  if (test_support::abc_available()) {
    std::string log;
    EXPECT_TRUE(dsec(&log)) << log;
  }
  (void)t;
  return {before, after};
}

TEST_F(TarvRetime, RegistersMoveBackAlongLongRoutesAndTheWorstSlackGetsBetter) {
  CDB_TEST_BUILDER ref;
  build_pipes(ref, 3);
  start_pipes();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  m_ref_netlist = ref.netlist();
  const auto [before, after] = run_and_check(*this, pass, *ref.netlist(), [this](std::string* log) { return dsec(log); });
  EXPECT_LT(before, 0);
  EXPECT_GT(after, before);
  // Each pipeline's register pair became one routing register several cells upstream.
  EXPECT_GT(pass.get_moves_succeeded(), 3u);
  EXPECT_EQ(retime_lines("BwdSucess[").size(), pass.get_moves_succeeded());
  EXPECT_FALSE(retime_lines("BwdSucess[").back().find("(1)") == std::string::npos) << "the last move bettered the cost";
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
}

// A generated design has few flops whose input is more critical than their output and whose route
// ends in a register slot, so a single seed may offer none: a few seeds, each kept intact, and some
// register moved over all of them.
TEST_F(TarvRetime, GeneratedDesignKeepsRoutesAndEquivalence) {
  cfg_set_value("tdc_clock_period", "1200");
  unsigned moved = 0;
  for (unsigned seed : {5u, 1u, 2u}) {
    SCOPED_TRACE(seed);
    if (seed != 5u) restart();
    route_generated(600, seed);
    MSG_D::set_channel_level("PHOPT::Retime", 3);
    PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    m_ref_netlist = m_ref.get();
    const auto [before, after] = run_and_check(*this, pass, *m_ref, [this](std::string* log) { return dsec(log); });
    EXPECT_GE(after, before);
    moved += pass.get_moves_succeeded();
  }
  EXPECT_GT(moved, 0u);
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
}

// The plain generated design gains nothing: its worst paths end at output pins, which no move
// reaches, and with registered outputs the worst paths end at registers packed into the LAB of
// the LUT that drives them, so their data inputs have no route and no register slot. Here the
// generated design has registered outputs, and each output register sits far from its logic (as
// pin-locked output registers do): it changes places with the flop farthest from its driver among
// flops with slack to spare (both sides better than half the worst slack), and the design is
// routed again. The worst paths then run along long routes into the output registers, and the
// registers move back into slots on those routes.
TEST_F(TarvRetime, GeneratedDesignGainsWhenOutputRegistersSitAwayFromTheirLogic) {
  cfg_set_value("tdc_clock_period", "1200");
  DMGR_UTILITY::set_current_device(25);
  GEN_ATOM_OPTIONS options;
  options.registered_outputs = true;
  const std::string blif = m_tmp.path() + "/gen.blif", place = m_tmp.path() + "/gen.place";
  BLIF_WRITER::write_file(*gen_atom_netlist(600, 2, options), blif);
  FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_file(blif));
  std::string error;
  // Placed for wire length only, which leaves output registers away from their logic.
  PLACE_OPTIONS o = place_default_options();
  o.timing_tradeoff = 0;
  ASSERT_TRUE(place_netlist(netlist(), o, PLACE_STAGE::ROUTED, nullptr, &error)) << error;
  init(PHOPT_STRATEGY_POST_ROUTE);
  start_editing(false);
  tdb_api()->update_timing_graph();
  int wns = 0;
  for (const auto& [domain, v] : tdb_api()->get_wns_map()) wns = std::min(wns, v.m_worst_slack);
  ASSERT_TRUE(place_write_file(netlist(), place, &error)) << error;
  std::vector<PLACE_LINE> lines = read_place_lines(place);
  auto line_of = [&](const CDB_ATOM_NODE* a) {
    for (size_t j = 0; j < lines.size(); ++j)
      if (lines[j].name == a->get_name() && (lines[j].kind == "FF") == a->is_ff() && lines[j].kind != "OUTPUT_PIN") return j;
    return lines.size();
  };
  std::vector<CDB_ATOM_NODE*> out_regs, spare;
  for (CDB_ATOM_NODE* a : netlist()->nodes()) {
    if (!a->is_ff()) continue;
    bool to_pin = false;
    for (CDB_ATOM_ITERM* l : a->get_output_term_by_type(DB_REGOUT)->fanout())
      to_pin = to_pin || l->get_my_node()->get_basic_type() == CDB_BASIC_OUTPUT_PIN;
    const int in = tdb_api()->get_min_slack(a->get_input_term_by_type(DB_FF_DATA));
    const int out = tdb_api()->get_min_slack(a->get_output_term_by_type(DB_REGOUT));
    if (to_pin)
      out_regs.push_back(a);
    else if (std::min(in, out) > wns / 2)
      spare.push_back(a);
  }
  ASSERT_EQ(out_regs.size(), 7u);
  std::set<size_t> taken;
  for (CDB_ATOM_NODE* r : out_regs) {
    const PLACE_LINE& driver = lines[line_of(r->get_input_term_by_type(DB_FF_DATA)->get_source()->get_my_node())];
    size_t far = lines.size();
    int distance = -1;
    for (CDB_ATOM_NODE* o : spare) {
      const size_t k = line_of(o);
      const int d = std::abs(lines[k].x - driver.x) + std::abs(lines[k].y - driver.y);
      if (!taken.count(k) && d > distance) distance = d, far = k;
    }
    ASSERT_LT(far, lines.size());
    taken.insert(far);
    swap_places(lines[line_of(r)], lines[far]);
  }
  write_place_lines(place, lines);
  restart();
  DMGR_UTILITY::set_current_device(25);
  FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_file(blif));
  m_ref = BLIF_READER::read_file(blif);
  m_ref_netlist = m_ref.get();
  ASSERT_TRUE(place_read_file(netlist(), place, PLACE_STAGE::ROUTED, nullptr, &error)) << error;
  init(PHOPT_STRATEGY_POST_ROUTE);
  start_editing(false);
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  const auto [before, after] = run_and_check(*this, pass, *m_ref, [this](std::string* log) { return dsec(log); });
  EXPECT_LT(before, 0);
  EXPECT_GT(after, before);
  EXPECT_GT(pass.get_moves_succeeded(), 0u);
  EXPECT_FALSE(retime_lines("BwdSucess[").empty());
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
}

// Every candidate fails (the slot's flops sit in another partition than their driver): the scan
// goes through the whole list, and the pass ends once the list comes round again unchanged.
TEST_F(TarvRetime, EndsAfterAFullScanOfAnUnchangedListWithoutSuccess) {
  start_pipes();
  FITCC_ENV::get()->enable_boundary_port_manager(true);
  for (const char* n : {"q1", "p1", "q2", "p2", "q3", "p3"}) PHOPT_DESIGN::Get()->set_partition_id(b[n], 1);
  ASSERT_EQ(PHOPT_DESIGN::Get()->get_partition_id(b["q1"]), 1);
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  const std::string before = amu_fingerprint(*netlist(), nullptr, tdb_api()->get_tdc_incr());
  host_record::clear();
  PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(pass.Run());
  EXPECT_EQ(pass.get_moves_succeeded(), 0u);
  EXPECT_GT(pass.get_moves_tried(), 0u);
  EXPECT_EQ(retime_lines("BwdFailed[").size(), pass.get_moves_tried());
  for (const std::string& l : retime_lines("BwdFailed[")) EXPECT_NE(l.find("Flops not in the same partition"), std::string::npos) << l;
  EXPECT_EQ(retime_lines("Stopping since no further improvement can be done.").size(), 1u);
  // Each slot is tried at most once per flop of the list.
  EXPECT_LE(pass.get_moves_tried(), 6u);
  tdb_api()->update_timing_graph();
  EXPECT_EQ(amu_fingerprint(*netlist(), nullptr, tdb_api()->get_tdc_incr()), before);
}

// A slot whose sinks are not all plain flops of one register (an enable, a LUT, another clock)
// yields no move for that pipeline; the other pipelines still move.
class TarvRetimeSinks : public TarvRetime, public ::testing::WithParamInterface<SINK> {};

TEST_P(TarvRetimeSinks, OnlySlotsFeedingEqualPlainFlopsMove) {
  const SINK kind = GetParam();
  start_pipes(kind);
  PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(pass.Run());
  std::set<std::string> moved;  // pipelines whose LUT drives a routing register
  for (CDB_ATOM_NODE* a : netlist()->nodes())
    if (a->is_ff() && a->get_phys_impl() == DEV_PHYS_IMPL_TARV_FF)
      moved.insert(a->get_input_term_by_type(DB_FF_DATA)->get_source()->get_my_node()->get_name());
  EXPECT_EQ(moved.count("l1"), kind == SINK::PLAIN ? 1u : 0u);
  EXPECT_EQ(moved.count("l2"), 1u);
  EXPECT_EQ(moved.count("l3"), 1u);
}

std::string sink_name(const ::testing::TestParamInfo<SINK>& i) {
  static const char* const s_names[] = {"plain", "enable", "lut", "other_clock", "power_up_1"};
  return s_names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarvRetimeSinks,
                         ::testing::Values(SINK::PLAIN, SINK::ENABLE, SINK::LUT, SINK::OTHER_CLOCK,
                                           SINK::POWER_UP_1),
                         sink_name);

// The user's move limit ends the pass at the end of the iteration that reached it.
TEST_F(TarvRetime, StopsAtTheUserMoveLimit) {
  cfg_set_value("phopt_rtm_limited_moves", "2");
  start_pipes();
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  host_record::clear();
  PHOPT_TARV_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(pass.Run());
  EXPECT_EQ(pass.get_moves_tried(), 2u);
  EXPECT_EQ(retime_lines("Stopping on reaching user set move limit (2 moves)").size(), 1u);
  EXPECT_EQ(retime_lines("Num Moves Tried: 2").size(), 1u);
  EXPECT_EQ(retime_lines("Num Moves Succeeded: 2 [100.00%]").size(), 1u);
}

}  // namespace
