// The component builder on a gate netlist: naming, checked parameters and ports, connections from
// old inputs' sources, fanout moves, isolation of the replaced logic and the packed-register report.
#include <gtest/gtest.h>

#include <functional>

#include "host_record.h"
#include "msg_internal_error.h"
#include "opt_component_helpers.h"
#include "opt_sgate_host_util.h"
#include "rdb_report.h"
#include "rtl_component_builder.h"
#include "sgate_test_builder.h"

namespace {

// Runs f and returns the text of the internal error it raises, or an empty string when it returns
// normally, so "" means the call was accepted. Other exceptions pass through and fail the test.
std::string internal_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    return e.text();
  }
  return "";
}

// An address register pair feeding an op-9 ROM multiplexer with a registered output: what an LPM
// ROM conversion replaces.
struct ROM_FIXTURE {
  // Member order matters: b keeps the address of netlist, and the initialisers of clk and a call
  // b, so each must be declared after what it uses.
  CDB_SGATE_NETLIST netlist{3};
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> a = b.input_bus("a", 2);
  std::vector<CDB_SGATE_DFF*> addr_regs;
  CDB_SGATE_DFF* out_reg = nullptr;
  CDB_SGATE_IO* out_pin = nullptr;

  ROM_FIXTURE() {
    std::vector<SGATE_SIG> ar;
    for (int k = 0; k < 2; ++k) {
      ar.push_back(b.dff(a[k], clk, {}, "top|rom|ar" + std::to_string(k)));
      // last_dff() refers to the register made most recently, so it has to be read before the next
      // dff() call.
      addr_regs.push_back(b.last_dff());
    }
    // The two registered address bits select one of the constants 1, 0, 0, 1, so the ROM gives 1
    // exactly when both bits are equal.
    CDB_SGATE_OPERATOR* mux = b.op_mux(ar, {SGATE_SIG::vcc(), SGATE_SIG::gnd(), SGATE_SIG::gnd(), SGATE_SIG::vcc()});
    SGATE_SIG q = b.dff(mux->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(0), clk, {}, "top|rom|q");
    out_reg = b.last_dff();
    // Gives the register's name a source position, which the component created from that register
    // is expected to take over.
    b.name("top|rom|q")->set_location("rom.v", 12);
    // The load is inverted on purpose, to check later that moving it to another driver leaves the
    // inversion in place.
    out_pin = b.output("q", !q);
  }
};

// Follows a conversion in its working order: create and add the component, set parameters, connect
// inputs, move the loads, then collect and sweep the old logic.
TEST(ComponentBuilder, LpmRomIsNamedConnectedAndTakesTheLoads) {
  ROM_FIXTURE f;
  // The name comes from the register passed in: "top|rom|q" gives "top|rom|q_rtl_0", in the same
  // hierarchy. Type 4 selects lpm_rom.
  CDB_SGATE_COMPONENT* comp = rtl_create_component_instance(nullptr, nullptr, f.out_reg, 4, false);
  f.netlist.add_node(comp, true);
  auto* rtl = dynamic_cast<RTL_COMPONENT*>(comp);
  ASSERT_NE(rtl, nullptr);
  EXPECT_EQ(comp->get_component_type(), 4);
  ASSERT_NE(comp->get_instance_name(), nullptr);
  EXPECT_EQ(comp->get_instance_name()->get_hierarchy_path(), "top|rom|q_rtl_0");
  EXPECT_EQ(comp->get_instance_name()->get_location()->get_line(), 12);
  EXPECT_STREQ(comp->get_instance_name()->get_unit_name_str(), "lpm_rom");

  rtl_set_component_int_parameter(comp, nullptr, "LPM_WIDTH", 1);
  rtl_set_component_string_parameter(comp, nullptr, "LPM_OUTDATA", "REGISTERED");
  rtl_set_component_int_parameter(comp, nullptr, "LPM_WIDTHAD", 2);
  // Setting a parameter again with the same value adds no second entry and does not move it:
  // LPM_WIDTH stays first in the list.
  rtl_set_component_int_parameter(comp, nullptr, "LPM_WIDTH", 1);
  EXPECT_EQ(rtl->get_parameters_in_order(),
            (std::vector<std::pair<std::string, std::string>>{{"LPM_WIDTH", "1"}, {"LPM_OUTDATA", "REGISTERED"},
                                                              {"LPM_WIDTHAD", "2"}}));
  for (int k = 0; k < 2; ++k) {
    // The register's input is passed, not its output, so the component is wired to whatever drives
    // that input. Here that is pin a[k], which leaves the old address register out of the new
    // path.
    CDB_SGATE_ITERM* in = rtl_connect_iterm_source_to_component(nullptr, f.addr_regs[k]->get_slot(0), comp,
                                                                "address", 0, 1, k);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->get_source(), f.a[k].oterm);
  }
  // Slot 1 of the register is its clock, so the component's outclock ends up on clk.
  EXPECT_NE(rtl_connect_iterm_source_to_component(nullptr, f.out_reg->get_slot(1), comp, "outclock", 0, 0, 0), nullptr);
  EXPECT_EQ(comp->find_port_input("outclock", 0)->get_source(), f.clk.oterm);

  // Moves the loads themselves instead of making new ones: the output pin's own input terminal now
  // hangs on q, and the old register has no fanout. That makes it an orphan for the steps below.
  CDB_SGATE_OTERM* q = rtl_component_output_adopt_fanouts(nullptr, f.out_reg->get_oterm(0), comp, "q", 1, 0);
  EXPECT_FALSE(f.out_reg->has_fanout());
  ASSERT_EQ(q->get_fanout_count(), 1);
  EXPECT_EQ(q->get_fanout(0), f.out_pin->get_iterm(0));
  EXPECT_TRUE(f.out_pin->get_iterm(0)->is_inverted());  // the load keeps its inversion

  // The replaced registers are found, reported and swept; the pins then feed only the component.
  std::vector<CDB_SGATE_NODE*> dffs;
  // Starting at the output that lost its loads, the walk goes back through the multiplexer and
  // collects three registers: q and the two address registers.
  opt_isolate_orphaned_gates_and_record_dffs(f.out_reg->get_oterm(0), &dffs);
  ASSERT_EQ(dffs.size(), 3u);
  opt_mark_orphaned_dffs(dffs);
  // The report needs the registers' names, so it is written before the sweep removes the nodes
  // that dffs points to.
  opt_update_packed_registers_report(comp, dffs, "ROM", nullptr);
  f.netlist.sweep();
  // Pin a[0] fed both the old address register and the component; one remaining load shows that
  // the register was swept.
  EXPECT_EQ(f.a[0].oterm->get_fanout_count(), 1);
  EXPECT_NE(RDB_REPORT::get_default_report()->dump().find("top|rom|ar1|top|rom|q_rtl_0|ROM"), std::string::npos);

  ASSERT_EQ(rtl_created_components().size(), 1u);
  EXPECT_EQ(rtl_created_components()[0].component_name, "lpm_rom");
  EXPECT_EQ(rtl_created_components()[0].path, "top|rom|q_rtl_0");
}

TEST(ComponentBuilder, NamesAreCheckedAgainstTheComponentsLists) {
  ROM_FIXTURE f;
  CDB_SGATE_COMPONENT* taps = rtl_create_component_instance(nullptr, nullptr, f.out_reg, 5, false);
  f.netlist.add_node(taps, true);
  CDB_SGATE_COMPONENT* ram = rtl_create_component_instance(nullptr, nullptr, f.out_reg, 7, true);
  f.netlist.add_node(ram, true);
  // The second component made from the same register gets the next number, so the two names don't
  // clash.
  EXPECT_EQ(ram->get_instance_name()->get_name(), "q_rtl_1");
  EXPECT_TRUE(dynamic_cast<RTL_COMPONENT*>(ram)->get_create_flag());
  // A valid input to connect, so the port cases below can fail only on the port name.
  CDB_SGATE_ITERM* d = f.out_reg->get_slot(0);
  // Every entry is a near miss: a parameter lacking its final S, or a port asked for in the wrong
  // direction, such as q_a as an input and data_a as an output. The data_a case passes a null old
  // output and still expects the name error.
  struct CASE {
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[&] { rtl_set_component_int_parameter(taps, nullptr, "NUMBER_OF_TAP", 2); },
       "unknown parameter \"NUMBER_OF_TAP\" of component orvshift_taps"},
      {[&] { rtl_set_component_string_parameter(ram, nullptr, "LPM_FILE", "x.mif"); },
       "unknown parameter \"LPM_FILE\" of component orvsyncram"},
      {[&] { rtl_connect_iterm_source_to_component(nullptr, d, taps, "shift_in", 0, 1, 0); },
       "unknown input port \"shift_in\" of component orvshift_taps"},
      {[&] { rtl_connect_iterm_source_to_component(nullptr, d, ram, "q_a", 0, 1, 0); },
       "unknown input port \"q_a\" of component orvsyncram"},
      {[&] { rtl_component_output_adopt_fanouts(nullptr, nullptr, ram, "data_a", 1, 0); },
       "unknown output port \"data_a\" of component orvsyncram"},
      {[&] { rtl_create_component_instance(nullptr, nullptr, f.out_reg, 6, false); }, "unknown component type 6"},
  };
  for (const CASE& k : cases) EXPECT_EQ(internal_error_of(k.call), k.error);
  // Each error is recorded by the host as well as thrown, once per case.
  EXPECT_EQ(host_record::internal_errors().size(), std::size(cases));
  // The lower-case parameter name is accepted as the component spells it.
  EXPECT_EQ(internal_error_of([&] { rtl_set_component_string_parameter(taps, nullptr, "power_up_uninitialized", "true"); }),
            "");
}

// The number after the port name says which constant may be left unconnected: 1 skips an input
// tied to 0, 2 skips one tied to 1, and 0 connects constants like any other source.
TEST(ComponentBuilder, ConstantsAndIdleValuesOfIgnoredPorts) {
  ROM_FIXTURE f;
  CDB_SGATE_COMPONENT* c = rtl_create_component_instance(nullptr, nullptr, f.out_reg, 2, false);
  f.netlist.add_node(c, true);
  CDB_SGATE_DFF* reg = f.out_reg;  // slot 2 clear tied to 0, slot 4 enable tied to 1
  // Without an old input there is nothing to connect, and the result is null rather than an error.
  EXPECT_EQ(rtl_connect_iterm_source_to_component(nullptr, nullptr, c, "clock0", 0, 0, 0), nullptr);
  EXPECT_EQ(rtl_connect_iterm_source_to_component(nullptr, reg->get_slot(2), c, "aclr0", 1, 0, 0), nullptr);
  EXPECT_EQ(rtl_connect_iterm_source_to_component(nullptr, reg->get_slot(4), c, "clocken0", 2, 0, 0), nullptr);
  EXPECT_EQ(c->find_port_input("aclr0", 0), nullptr);
  // The same enable tied to 1 that was skipped for clocken0 is connected here, because 0 was
  // passed.
  CDB_SGATE_ITERM* en = rtl_connect_iterm_source_to_component(nullptr, reg->get_slot(4), c, "clocken1", 0, 0, 0);
  ASSERT_NE(en, nullptr);
  EXPECT_TRUE(en->is_vcc());
  CDB_SGATE_ITERM* gnd = rtl_connect_iterm_source_to_component(nullptr, reg->get_slot(2), c, "wren_a", 0, 0, 0);
  EXPECT_TRUE(gnd->is_gnd());
  // The ignore value is kept per port: 0 for clocken1, which was connected, and -1 for aclr0,
  // whose connection was skipped.
  EXPECT_EQ(dynamic_cast<RTL_COMPONENT*>(c)->get_port_ignore("clocken1", 0), 0);
  EXPECT_EQ(dynamic_cast<RTL_COMPONENT*>(c)->get_port_ignore("aclr0", 0), -1);
}

// The parameters become sub-messages of the given message, one each, so they must be added before
// it is posted. Integer values appear as plain text.
TEST(ComponentBuilder, ParameterMessagesFollowTheSettingOrder) {
  ROM_FIXTURE f;
  CDB_SGATE_COMPONENT* c = rtl_create_component_instance(nullptr, nullptr, f.out_reg, 5, false);
  f.netlist.add_node(c, true);
  rtl_set_component_int_parameter(c, nullptr, "WIDTH", 4);
  rtl_set_component_int_parameter(c, nullptr, "NUMBER_OF_TAPS", 2);
  MSG_I info;
  info.set_text("Inferred/IINFER_X");
  opt_add_parameter_messages(&info, c);
  info.post();
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].sub_messages.size(), 2u);
  EXPECT_EQ(posted[0].sub_messages[0].text, "Parameter WIDTH set to 4");
  EXPECT_EQ(posted[0].sub_messages[1].text, "Parameter NUMBER_OF_TAPS set to 2");
}

}  // namespace
