// The ramstyle in force on a gate (option 579, with the multiplexer's register fallback) and the
// comparison of secondary-signal sets.
#include <gtest/gtest.h>

#include "../expect_internal_error.h"
#include "hdb_sgate_option.h"
#include "infer_utility.h"
#include "sgate_test_builder.h"

namespace {

// A read multiplexer between a register that drives its first data input and the registers its
// output feeds.
struct MUX_DESIGN {
  // Members are initialised in the order of declaration. The netlist has to come first because the
  // builder takes its address, and the builder has to precede clk, which it creates.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  CDB_SGATE_DFF* driver = nullptr;
  CDB_SGATE_OPERATOR* mux = nullptr;

  // The register "word0" drives data input 0 and a plain input drives data input 1. Each load is a
  // register fed by the multiplexer's output, through an inversion when inverted_load is set.
  explicit MUX_DESIGN(int loads, bool inverted_load = false) {
    b.dff(b.input("d"), clk, {}, "word0");
    driver = b.last_dff();
    mux = b.op_mux({b.input("sel")}, {driver->get_oterm(0), b.input("d1")}, "mux");
    // Options are stored under instance names, so the multiplexer needs one before set_style can
    // be used on it.
    mux->set_instance_name(b.name("mux"));
    for (int i = 0; i < loads; ++i) {
      SGATE_SIG out = mux->get_oterm(0);
      b.dff(inverted_load ? !out : out, clk, {}, "q" + std::to_string(i));
    }
  }
  // The index is a position in the output's fanout list and must be below the number of loads
  // given to the constructor.
  CDB_SGATE_NODE* load(int i) { return mux->get_oterm(0)->get_fanout(i)->get_my_node(); }
};

void set_style(CDB_SGATE_NODE* node, int style) {
  hdb_set_option(node->get_instance_name(), HDB_OPTION_RAMSTYLE, style);
}

// Each gate has a different style of its own, so the multiplexer's result cannot have come from
// its load.
TEST(InferRamstyle, OwnOptionWins) {
  MUX_DESIGN d(1);
  set_style(d.mux, ACF_RAMSTYLE_KORBAN);
  set_style(d.load(0), ACF_RAMSTYLE_LOGIC);
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_KORBAN);
  EXPECT_EQ(get_ramstyle(d.load(0), nullptr), ACF_RAMSTYLE_LOGIC);
}

TEST(InferRamstyle, MultiplexerTakesTheStyleOfItsOnlyLoad) {
  MUX_DESIGN d(1);
  set_style(d.load(0), ACF_RAMSTYLE_LOGIC);
  // The driver gets a competing style to show the order of the fallback: the only load is asked
  // before the data register.
  set_style(d.driver, ACF_RAMSTYLE_LUMTAB);
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_LOGIC);
}

TEST(InferRamstyle, MultiplexerWithTwoLoadsTakesTheStyleOfItsDataRegister) {
  MUX_DESIGN d(2);
  set_style(d.load(0), ACF_RAMSTYLE_LOGIC);
  // One of the two loads has a style, but with more than one load neither is followed. The driver
  // has no style yet, so the answer is automatic.
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_AUTO);
  set_style(d.driver, ACF_RAMSTYLE_LUMTAB);
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_LUMTAB);
}

TEST(InferRamstyle, InvertedConnectionsAreNotFollowed) {
  MUX_DESIGN d(1, true);
  set_style(d.load(0), ACF_RAMSTYLE_LOGIC);
  // The multiplexer has a single load with a style, yet the inversion between them stops the
  // lookup. The driver has none at this point.
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_AUTO);
  set_style(d.driver, ACF_RAMSTYLE_VASK);
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_VASK);
  // The driver keeps its VASK style, so the change to automatic comes only from inverting the
  // connection at data input 0.
  d.mux->get_port(CDB_OPER_PORT_DATA)->get_iterm(0)->invert();
  EXPECT_EQ(get_ramstyle(d.mux, nullptr), ACF_RAMSTYLE_AUTO);
}

TEST(InferRamstyle, OtherGatesWithoutTheOptionAreAutomatic) {
  MUX_DESIGN d(1);
  CDB_SGATE_NODE* gate = d.b.and2(d.load(0)->get_oterm(0), d.clk).oterm->get_my_node();
  gate->set_instance_name(d.b.name("g"));
  EXPECT_EQ(get_ramstyle(gate, nullptr), ACF_RAMSTYLE_AUTO);
  // An option on an enclosing instance applies below it.
  CDB_SGATE_NODE* inner = d.b.and2(d.clk, d.clk).oterm->get_my_node();
  // The bar separates hierarchy levels. The option is set on "sub" alone and still reaches
  // "sub|g", which has no option of its own.
  inner->set_instance_name(d.b.name("sub|g"));
  hdb_set_option(d.b.name("sub"), HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_JASPEK);
  EXPECT_EQ(get_ramstyle(inner, nullptr), ACF_RAMSTYLE_JASPEK);
}

// The gate never receives an instance name, so the lookup runs under the name of the hierarchy
// passed in.
TEST(InferRamstyle, GateWithoutInstanceNameUsesTheHierarchy) {
  MUX_DESIGN d(1);
  CDB_SGATE_NODE* gate = d.b.and2(d.clk, d.clk).oterm->get_my_node();
  CDB_SGATE_HIERARCHY hierarchy(d.b.name("h"));
  hdb_set_option(d.b.name("h"), HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_GARLO);
  EXPECT_EQ(get_ramstyle(gate, &hierarchy), ACF_RAMSTYLE_GARLO);
}

TEST(InferRamstyle, BrokenInvariantsAreInternalErrors) {
  MUX_DESIGN d(1);
  CDB_SGATE_NODE* gate = d.b.and2(d.clk, d.clk).oterm->get_my_node();
  // This hierarchy is made without a name. It therefore fails in the same way as passing no
  // hierarchy for an unnamed gate.
  CDB_SGATE_HIERARCHY top;
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { get_ramstyle(nullptr, &top); }, "node != NULL"},
      {[&] { get_ramstyle(gate, nullptr); }, "instance_name != NULL"},
      {[&] { get_ramstyle(gate, &top); }, "instance_name != NULL"},
  };
  for (const auto& [call, text] : cases) expect_infer_internal_error(call, text);
}

TEST(InferRamstyle, SecondarySignalsCompareBySource) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk"), clk2 = b.input("clk2"), ena = b.input("ena");
  SGATE_DFF_CONTROLS c;
  // The first three registers share these controls. As a result other_clock differs from r0 only
  // in its clock, and no_enable only in its missing enable.
  c.ena = ena;
  b.dff(b.input("d0"), clk, c);
  CDB_SGATE_DFF* r0 = b.last_dff();
  b.dff(b.input("d1"), clk, c);
  CDB_SGATE_DFF* r1 = b.last_dff();
  b.dff(b.input("d2"), clk2, c);
  CDB_SGATE_DFF* other_clock = b.last_dff();
  b.dff(b.input("d3"), clk, {});
  CDB_SGATE_DFF* no_enable = b.last_dff();
  auto signals = [](CDB_SGATE_DFF* r) {
    return RAM_SECONDARY_SIGNALS{r->get_slot(1), r->get_slot(4), r->get_slot(2)};
  };
  // The two registers have separate input terminals, so equality here depends on what drives the
  // terminals and not on the terminal pointers.
  EXPECT_TRUE(signals(r0) == signals(r1));
  EXPECT_FALSE(signals(r0) != signals(r1));
  EXPECT_FALSE(signals(r0) == signals(other_clock));
  EXPECT_TRUE(signals(r0) != signals(other_clock));
  EXPECT_FALSE(signals(r0) == signals(no_enable));
  // Signals absent on both sides count as equal, whereas a signal present on one side only makes
  // the sets differ, as the last check shows.
  EXPECT_TRUE(RAM_SECONDARY_SIGNALS{} == RAM_SECONDARY_SIGNALS{});
  RAM_SECONDARY_SIGNALS clock_only{r0->get_slot(1), nullptr, nullptr};
  EXPECT_TRUE(clock_only == (RAM_SECONDARY_SIGNALS{r1->get_slot(1), nullptr, nullptr}));
  EXPECT_FALSE(clock_only == signals(r1));
}

}  // namespace
