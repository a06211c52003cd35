// The variable table: LUT masks to BDDs and back under both input polarities, one variable per
// (driver, boundary id), constant LUTs, inverted inputs, timing figures and the debug lines.
#include <climits>
#include <random>

#include "bdd_kbdd_mgr.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_tdb_api.h"
#include "phopt_vars.h"
#include "resyn_fixture.h"

namespace {

class PhoptVars : public RESYN_FIXTURE {
 protected:
  void TearDown() override {
    m_vars.reset();
    m_mgr.reset();
    RESYN_FIXTURE::TearDown();
  }
  PHOPT_VARS* table(const PHOPT_WNS_MAP* wns = nullptr, bool compat = false) {
    m_mgr = std::make_unique<BDD_KBDD_MGR>(100, 50000, 1000, false, false);
    m_mgr->disable_reorder();
    m_vars = std::make_unique<PHOPT_VARS>(wns, m_mgr.get(), 0, compat);
    return m_vars.get();
  }
  // Six input pins p0..p5.
  std::vector<CDB_ATOM_OTERM*> pins() {
    std::vector<CDB_ATOM_OTERM*> out;
    for (int i = 0; i < 6; ++i) out.push_back(b.out(b.input("p" + std::to_string(i))));
    return out;
  }
  unsigned long long to_mask(const BDD_KBDD& f, const std::vector<int>& support) {
    unsigned long long mask = 0;
    m_vars->create_mask_recur(f, support, 0, &mask, 0);
    return mask;
  }

  std::unique_ptr<BDD_KBDD_MGR> m_mgr;
  std::unique_ptr<PHOPT_VARS> m_vars;
};

class PhoptVarsPolarity : public PhoptVars, public ::testing::WithParamInterface<int> {};

// Random six-input masks come back unchanged; the family decides how rows count their inputs.
TEST_P(PhoptVarsPolarity, MaskRoundTripAndSingleInputPolarity) {
  const auto p = pins();
  std::mt19937_64 rng(7);
  std::vector<CDB_ATOM_NODE*> luts;
  for (int n = 0; n < 20; ++n) luts.push_back(b.lut("l" + std::to_string(n), p, rng()));
  CDB_ATOM_NODE* odd = b.lut("odd", {p[0]}, 0x2);  // replicated: 0xAAAA...A
  start(GetParam());
  PHOPT_VARS* t = table();
  const bool inverted = GetParam() == 15;
  for (CDB_ATOM_NODE* l : luts) {
    const BDD_KBDD f = t->expand_node(l);
    EXPECT_EQ(to_mask(f, {0, 1, 2, 3, 4, 5}), l->get_lutmask_value()) << l->get_name();
  }
  EXPECT_EQ(t->num_vars(), 6);
  EXPECT_EQ(t->are_lut_inputs_inverted(), inverted);
  EXPECT_EQ(odd->get_lutmask_value(), 0xAAAAAAAAAAAAAAAAull);
  const BDD_KBDD f = t->expand_node(odd);
  EXPECT_EQ(f, inverted ? !t->get_var(0)->m_fn : t->get_var(0)->m_fn);
  EXPECT_EQ(to_mask(f, {0}), 0xAAAAAAAAAAAAAAAAull);
}

INSTANTIATE_TEST_SUITE_P(Families, PhoptVarsPolarity, ::testing::Values(25, 15));

// Inputs beyond the support are don't-cares: rows that differ only there have equal bits.
TEST_F(PhoptVars, ShortSupportGivesDontCareRows) {
  const auto p = pins();
  start();
  PHOPT_VARS* t = table();
  t->save_are_lut_inputs_inverted(nullptr, DB_DATAA);
  const BDD_KBDD f = t->find_or_create_input_var(p[0], nullptr, 0, 0, 0, 0, false)->m_fn ^
                     t->find_or_create_input_var(p[1], nullptr, 0, 0, 0, 0, false)->m_fn;
  const unsigned long long mask = to_mask(f, {0, 1});
  for (int r = 0; r < 64; ++r) EXPECT_EQ((mask >> r) & 1, (0x6ull >> (r & 3)) & 1) << r;
  // Variables met without a timed input leave the cone's timing figures incomplete.
  EXPECT_FALSE(t->is_timing_ok());
}

struct CONST_CASE {
  unsigned long long mask;  // over no input, or over DATAA with the tie
  bool tie_inverted;  // with a constant tie on DATAA (logic 0 when inverted), else no input at all
  bool with_tie;
  bool expect_true;
};

class PhoptVarsConstant : public PhoptVars, public ::testing::WithParamInterface<CONST_CASE> {};

// A LUT without driven inputs is a constant, and needs no polarity when no input is used.
TEST_P(PhoptVarsConstant, ExpandsToAConstant) {
  const CONST_CASE c = GetParam();
  CDB_ATOM_NODE* l = b.lut("c", std::vector<CDB_ATOM_OTERM*>{}, c.mask);
  if (c.with_tie) {
    l->set_lutmask(CDB_LUTMASK(c.mask, 1));
    CDB_ATOM_ITERM* t = l->add_iterm(DB_DATAA);
    AMM_CONNECTION_DESC d;
    d.iterm = t;
    d.vcc = !c.tie_inverted;
    d.gnd = c.tie_inverted;
    FITCC_ENV::get()->get_algorithm_independent_amu()->connect(d);
    ASSERT_TRUE(t->is_connected());
  }
  start();
  PHOPT_VARS* t = table();
  const BDD_KBDD f = t->expand_node(l);
  EXPECT_EQ(f.is_true(), c.expect_true);
  EXPECT_EQ(f.is_false(), !c.expect_true);
  EXPECT_EQ(t->num_vars(), 0);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoptVarsConstant,
                         ::testing::Values(CONST_CASE{0x1, false, false, true}, CONST_CASE{0x0, false, false, false},
                                           CONST_CASE{0x2, false, true, true}, CONST_CASE{0x2, true, true, false},
                                           CONST_CASE{0x1, true, true, true}));

// An inverted input sees the complement of its driver's variable.
TEST_F(PhoptVars, InvertedInputIsTheComplement) {
  const auto p = pins();
  CDB_ATOM_NODE* l = b.lut("buf", {p[0], p[1]}, 0x8);  // a & b
  data_in(l, 1)->set_inverted(true);
  start();
  PHOPT_VARS* t = table();
  const BDD_KBDD f = t->expand_node(l);
  EXPECT_EQ(f, t->get_var(0)->m_fn & !t->get_var(1)->m_fn);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// One driver on two inputs gives one variable with the worse figures of both; the same driver
// behind two boundary ids gives two variables.
TEST_F(PhoptVars, VariablesPerDriverAndBoundaryId) {
  cfg_set_value("tdc_clock_period", "300");
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* c = b.ff("c", b.out(b.input("e")), b.out(clk));
  CDB_ATOM_NODE* l = b.lut("l", {b.out(a), b.out(c), b.out(a)}, 0x96);
  b.ff("q", b.out(l), b.out(clk));
  start();
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  const PHOPT_WNS_MAP wns = api->get_wns_map();
  PHOPT_VARS* t = table(&wns);
  const BDD_KBDD f = t->expand_node(l, 10, 1, 2, true);
  ASSERT_EQ(t->num_vars(), 2);
  const PHOPT_RESYN_VAR* va = t->get_var(0);
  EXPECT_EQ(va->m_oterm, b.out(a));
  EXPECT_EQ(va->m_iterm, data_in(l, 0));
  EXPECT_EQ(va->m_use_cnt, 2);
  EXPECT_TRUE(va->m_behind_shared);
  EXPECT_EQ(f, t->get_var(1)->m_fn);  // a ^ c ^ a
  int r0, f0, r2, f2;
  const int d0 = t->tim_get_stage_delay(data_in(l, 0), r0, f0);
  const int d2 = t->tim_get_stage_delay(data_in(l, 2), r2, f2);
  EXPECT_GT(d0, 0);
  EXPECT_EQ(va->m_delay, 10 + std::max(d0, d2));
  EXPECT_EQ(va->m_rise, 1 + std::max(r0, r2));
  EXPECT_EQ(va->m_fall, 2 + std::max(f0, f2));
  EXPECT_EQ(va->m_margin, std::min(t->get_min_margin(data_in(l, 0)), t->get_min_margin(data_in(l, 2))));
  EXPECT_LT(va->m_margin, 300);
  EXPECT_TRUE(t->is_timing_ok());
  EXPECT_EQ(t->find_var(l->get_input_term_by_type(DB_DATAA)->get_source(), data_in(l, 2)), va);
  EXPECT_EQ(t->find_var(c), t->get_var(1));
  EXPECT_EQ(t->find_var(l), nullptr);

  // Compatibility mode: every stage costs 86 ps and no interconnect is counted.
  PHOPT_VARS compat(&wns, m_mgr.get(), 0, true);
  int r = -1, fa = -1;
  EXPECT_EQ(compat.tim_get_stage_delay(data_in(l, 0), r, fa), 86);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(fa, 0);

  FITCC_ENV::get()->enable_boundary_port_manager(true);
  PHOPT_DESIGN::Get()->set_boundary_port_id(data_in(l, 2), 4);
  PHOPT_VARS split(nullptr, m_mgr.get(), 0, false);
  split.expand_node(l);
  ASSERT_EQ(split.num_vars(), 3);
  EXPECT_EQ(split.get_var(0)->m_oterm, split.get_var(2)->m_oterm);
  EXPECT_EQ(split.get_var(0)->m_bp_id, -1);
  EXPECT_EQ(split.get_var(2)->m_bp_id, 4);
  EXPECT_EQ(split.get_var(0)->m_use_cnt, 1);
}

// A LUT variable takes the next id after the input variables.
TEST_F(PhoptVars, LutVariablesFollowInputVariables) {
  const auto p = pins();
  CDB_ATOM_NODE* l = b.lut("l", {p[0], p[1]}, 0x6);
  start();
  PHOPT_VARS* t = table();
  const BDD_KBDD f = t->expand_node(l);
  PHOPT_RESYN_VAR* v = t->add_new_lut_var(f, -40);
  EXPECT_EQ(v->m_id, 2);
  EXPECT_EQ(v->m_fn, f);
  EXPECT_EQ(v->m_margin, -40);
  EXPECT_EQ(v->m_oterm, nullptr);
  EXPECT_EQ(v->m_bp_id, -1);
  EXPECT_EQ(t->find_var(p[0]->get_my_node()), t->get_var(0));
}

// A term whose node has no timed path reports half the no-margin value.
TEST_F(PhoptVars, NoPathMarginIsHalved) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("u"))}, 0x1);
  b.output("o", b.out(l));
  start();
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  const PHOPT_WNS_MAP wns = api->get_wns_map();
  ASSERT_EQ(api->get_min_margin(data_in(l, 0), wns), INT_MAX);
  PHOPT_VARS* t = table(&wns);
  EXPECT_EQ(t->get_min_margin(data_in(l, 0)), 1073741823);
}

TEST_F(PhoptVars, DebugLinesOfSupportAndLutConfig) {
  const auto p = pins();
  CDB_ATOM_NODE* l = b.lut("l", {p[0], p[1]}, 0x6);
  start();
  MSG_D::set_channel_level("PHOPT", 2);
  PHOPT_VARS* t = table();
  const BDD_KBDD f = t->expand_node(l);
  t->add_new_lut_var(f, 0);
  t->show_support(f & m_mgr->ithvar(2));
  t->show_lut_config(l, "ROOT NODE");
  std::vector<std::string> lines;
  for (const auto& d : host_record::debug_lines("PHOPT")) lines.push_back(d.text);
  PHOPT_DESIGN* d = PHOPT_DESIGN::Get();
  const std::vector<std::string> expected{" " + d->get_name(p[0]) + " " + d->get_name(p[1]) + " 2",
                                          "ROOT NODE l",
                                          "  LUTMASK: 6666666666666666",
                                          "  Iterm: " + d->get_name(data_in(l, 0)),
                                          "  Src oterm: " + d->get_name(p[0]),
                                          "  Iterm: " + d->get_name(data_in(l, 1)),
                                          "  Src oterm: " + d->get_name(p[1])};
  EXPECT_EQ(lines, expected);
}

}  // namespace
