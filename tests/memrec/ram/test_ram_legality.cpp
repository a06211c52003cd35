// Legality of synchronous RAM gates and their conversion: which gates become orvsyncram components
// with which parameters, and which are refused with which uninferred-RAM message (gates whose
// geometry or needs the library cannot serve are refused, never an internal error).
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "basex_elaborate_info.h"
#include "cdb_sgate_component.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "host_record.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "msg_internal_error.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "hdb_namespace.h"
#include "sfv_hint_managers.h"
#include "sgate_test_builder.h"
#include "sim_compare.h"
#include "sim_from_sgate.h"

namespace {

// How the test RAM differs from a plain simple dual-port RAM of 4 words of 2 bits that writes and
// reads on "clk" with its read register inside the gate and old data on a read during a write.
struct VARIANT {
  const char* name;
  int address_width = 2;
  bool write_enable_gnd = false;
  bool write_clear = false;
  bool combinational_read = false;
  bool read_enable = false;
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw = CDB_RAM_RDW_OLD_DATA;
  bool second_write_port = false;
  int block_type = 0;
  int read_width = 2;
  const char* path = "ram";  // the RAM's instance path
  bool one_address = false;  // reads and writes at one address (a single-port RAM)
  bool read_address_registers = false;  // a combinational read behind read-address registers
  bool read_clear = false;              // the read register has a clear
};

struct DESIGN {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;

  explicit DESIGN(const VARIANT& v) {
    const int aw = v.address_width;
    const SGATE_SIG clk = b.input("clk");
    ram = b.add(v.second_write_port ? new CDB_SGATE_SYNCHRONOUS_RAM("ram", aw, aw, 2, 2, aw, aw, 2, 2, 0, 0)
                                    : new CDB_SGATE_SYNCHRONOUS_RAM("ram", aw, aw, v.read_width, 2, 0, 0));
    ram->set_instance_name(b.name(v.path));
    if (v.second_write_port) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
    ram->set_rdw_behavior(0, v.rdw);
    ram->set_ram_block_type(v.block_type);
    const int bits = aw < 8 ? aw : 8;  // a huge address connects its low bits only
    const std::vector<SGATE_SIG> waddr = b.input_bus("wa", bits);
    const std::vector<SGATE_SIG> raddr = v.one_address ? waddr : b.input_bus("ra", bits);
    const std::vector<SGATE_SIG> data = b.input_bus("d", 2);
    for (int i = 0; i < bits; ++i) {
      sgate_connect(ram->get_iterm_by_type(DB_IN_WADDR_A, i), waddr[i]);
      sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_A, i),
                    v.read_address_registers ? b.dff(raddr[i], clk) : raddr[i]);
    }
    for (int i = 0; i < 2; ++i) sgate_connect(ram->get_iterm_by_type(DB_IN_DATAIN, i), data[i]);
    for (int i = 0; i < v.read_width; ++i)
      b.output("q" + std::to_string(i), SGATE_SIG(ram->get_oterm_by_type(DB_OUT_DATAOUT, i)));
    sgate_connect(ram->get_iterm_by_type(DB_IN_WE_A), v.write_enable_gnd ? SGATE_SIG::gnd() : b.input("we"));
    sgate_connect(ram->get_iterm_by_type(DB_IN_WCLK_A), clk);
    sgate_connect(ram->get_iterm_by_type(DB_IN_WCLR_A), v.write_clear ? b.input("wclr") : SGATE_SIG::gnd());
    sgate_connect(ram->get_iterm_by_type(DB_IN_RCLK_A),
                  v.combinational_read || v.read_address_registers ? SGATE_SIG::gnd() : clk);
    sgate_connect(ram->get_iterm_by_type(DB_IN_RCE_A), v.read_enable ? b.input("re") : SGATE_SIG::vcc());
    sgate_connect(ram->get_iterm_by_type(DB_IN_RCLR_A), v.read_clear ? b.input("rclr") : SGATE_SIG::gnd());
    if (v.second_write_port) {
      const std::vector<SGATE_SIG> addr_b = b.input_bus("ab", bits), data_b = b.input_bus("db", 2);
      for (int i = 0; i < bits; ++i) {
        sgate_connect(ram->get_iterm_by_type(DB_IN_WADDR_B, i), addr_b[i]);
        sgate_connect(ram->get_iterm_by_type(DB_IN_RADDR_B, i), addr_b[i]);
      }
      for (int i = 0; i < 2; ++i) {
        sgate_connect(ram->get_iterm_by_type(DB_IN_DATAIN_B, i), data_b[i]);
        b.output("qb" + std::to_string(i), SGATE_SIG(ram->get_oterm_by_type(DB_OUT_DATAOUT_B, i)));
      }
      sgate_connect(ram->get_iterm_by_type(DB_IN_WE_B), b.input("web"));
      sgate_connect(ram->get_iterm_by_type(DB_IN_WCLK_B), clk);
      sgate_connect(ram->get_iterm_by_type(DB_IN_WCLR_B), SGATE_SIG::gnd());
      sgate_connect(ram->get_iterm_by_type(DB_IN_RCLK_B), clk);
      sgate_connect(ram->get_iterm_by_type(DB_IN_RCE_B), SGATE_SIG::vcc());
      sgate_connect(ram->get_iterm_by_type(DB_IN_RCLR_B), SGATE_SIG::gnd());
    }
  }
};

struct RUN {
  std::vector<host_record::POSTED_MESSAGE> posted;
  std::list<MSG_POST*> messages;
  int created = 0;
  ~RUN() { msg_post_and_delete_list(messages); }
};

// RAM inference without a candidate vector: each accepted RAM is converted at once.
void infer(DESIGN& d, RUN* run) {
  host_record::clear();
  RTL_FAMILY_INFO family(45);
  CMP_FACADE facade(45);
  BASEX_ELABORATE_INFO elab;
  std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
  const size_t before = rtl_created_components().size();
  ai->infer_ram_blocks(&elab, &d.netlist, &facade, nullptr, &family, &run->messages, false);
  run->created = ai->get_vrfx_ram_blocks_created();
  EXPECT_EQ(static_cast<int>(rtl_created_components().size() - before), run->created);
  run->posted = host_record::messages();
}

// A LUT-RAM gate becomes an orvdpram at once: the gate's own read register is its output register.
TEST(RamLegality, LutRamGateBecomesAnOrvdpramWithTheGatesReadRegisterAsItsOutputRegister) {
  for (bool combinational : {false, true}) {
    SCOPED_TRACE(combinational ? "combinational read" : "registered read");
    DESIGN d(VARIANT{.name = "LUT-RAM", .combinational_read = combinational, .block_type = 5});
    RUN run;
    infer(d, &run);
    EXPECT_EQ(run.created, 1);
    EXPECT_FALSE(d.ram->has_fanout());
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages.front()->get_id(), 276038u);
    const std::vector<RTL_COMPONENT_RECORD> created = rtl_created_components();
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().component_name, "orvdpram");
    const CDB_SGATE_COMPONENT* component = nullptr;
    for (CDB_SGATE_NODE_ITERATOR it = d.netlist.get_node_iterator(); it; ++it)
      if ((*it)->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) component = static_cast<CDB_SGATE_COMPONENT*>(*it);
    ASSERT_NE(component, nullptr);
    const std::map<std::string, std::string>& texts = component->get_string_parameters();
    EXPECT_EQ(texts.at("OUTDATA_REG"), combinational ? "UNREGISTERED" : "OUTCLOCK");
    EXPECT_EQ(texts.at("RDADDRESS_REG"), "UNREGISTERED");
    EXPECT_EQ(texts.at("WRADDRESS_REG"), "INCLOCK");
    EXPECT_EQ(texts.at("RAM_BLOCK_TYPE"), "LUTRAM");
  }
}

TEST(RamLegality, RefusedGatesLeaveTheirMessageUnderTheSummaryAndNoComponent) {
  const struct {
    VARIANT variant;
    unsigned message;
  } table[] = {
      {{.name = "write enable tied to ground", .write_enable_gnd = true}, 276016},
      {{.name = "write clear", .write_clear = true}, 276017},
      {{.name = "logic ramstyle", .block_type = 4}, 276006},
      {{.name = "LUT-RAM block reading new data", .rdw = CDB_RAM_RDW_NEW_DATA, .block_type = 5}, 276009},
      {{.name = "combinational read", .combinational_read = true}, 276007},
      {{.name = "two write ports", .second_write_port = true}, 276012},
      {{.name = "one word", .address_width = 0}, 276004},
      {{.name = "32 address bits", .address_width = 32}, 276004},
      {{.name = "40 address bits", .address_width = 40}, 276004},
      {{.name = "read words wider than write words on one address", .read_width = 4}, 276004},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.variant.name);
    DESIGN d(row.variant);
    RUN run;
    infer(d, &run);
    EXPECT_EQ(run.created, 0);
    EXPECT_TRUE(run.messages.empty());
    ASSERT_EQ(run.posted.size(), 1u);
    EXPECT_EQ(run.posted[0].id, 276014u);
    ASSERT_EQ(run.posted[0].sub_messages.size(), 1u);
    EXPECT_EQ(run.posted[0].sub_messages[0].id, row.message);
    EXPECT_NE(run.posted[0].sub_messages[0].text.find("\"ram\""), std::string::npos)
        << run.posted[0].sub_messages[0].text;
    EXPECT_TRUE(d.ram->has_fanout());
  }
}

TEST(RamLegality, OldDataSimpleDualPortRamBecomesOrvsyncramThatTakesTheLoads) {
  DESIGN d(VARIANT{.name = "plain"});
  RUN run;
  infer(d, &run);
  EXPECT_EQ(run.created, 1);
  EXPECT_TRUE(run.posted.empty());
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages.front()->get_id(), 276029u);
  const RTL_COMPONENT* c = nullptr;
  for (CDB_SGATE_NODE* n : d.netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) c = static_cast<const RTL_COMPONENT*>(n);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->get_component_name(), "orvsyncram");
  EXPECT_EQ(c->get_component_type(), CDB_SGATE_COMPONENT_ORVSYNCRAM);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"OPERATION_MODE", "DUAL_PORT"}, {"WIDTH_A", "2"}, {"WIDTHAD_A", "2"}, {"NUMWORDS_A", "4"},
      {"WIDTH_B", "2"}, {"WIDTHAD_B", "2"}, {"NUMWORDS_B", "4"}, {"ADDRESS_ACLR_A", "NONE"},
      {"OUTDATA_REG_B", "UNREGISTERED"}, {"ADDRESS_ACLR_B", "NONE"}, {"OUTDATA_ACLR_B", "NONE"},
      {"ADDRESS_REG_B", "CLOCK0"}, {"INDATA_ACLR_A", "NONE"}, {"WRCONTROL_ACLR_A", "NONE"},
      {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}, {"power_up_uninitialized", "true"}};
  EXPECT_EQ(c->get_parameters_in_order(), expected);
  // Inputs from the RAM's sources, outputs carrying the RAM's loads.
  for (const char* port : {"wren_a", "clock0"}) EXPECT_NE(c->find_port_input(port, 0), nullptr) << port;
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(c->find_port_input("address_a", i), nullptr);
    EXPECT_NE(c->find_port_input("address_b", i), nullptr);
    EXPECT_NE(c->find_port_input("data_a", i), nullptr);
    ASSERT_NE(c->find_port_output("q_b", i), nullptr);
    EXPECT_EQ(c->find_port_output("q_b", i)->get_fanout_count(), 1);
  }
  EXPECT_FALSE(d.ram->has_fanout());
}

// RAM inference in resource-aware mode: the candidates collect in the vector for the decision.
struct VECTOR_RUN {
  RTL_FAMILY_INFO family{45};
  CMP_FACADE facade{45};
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  std::unique_ptr<OPT_RAM_AI> ai{infer_create_ram_inferencer()};

  explicit VECTOR_RUN(DESIGN& d) {
    host_record::clear();
    ai->set_vec_of_block_ram_candidates(&candidates);
    infer(d);
  }
  void infer(DESIGN& d) { ai->infer_ram_blocks(&elab, &d.netlist, &facade, nullptr, &family, &messages, false); }
  ~VECTOR_RUN() { msg_post_and_delete_list(messages); }
};

TEST(RamLegality, WithACandidateVectorTheRamWaitsForTheDecision) {
  DESIGN d(VARIANT{.name = "plain"});
  VECTOR_RUN run(d);
  auto& candidates = run.candidates;
  auto& messages = run.messages;
  auto& ai = run.ai;
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0]->get_ram_read_depth(), 4);
  EXPECT_EQ(candidates[0]->get_read_data_width(), 2);
  EXPECT_TRUE(d.ram->has_fanout());
  // A second walk finds the gate already a candidate.
  run.infer(d);
  EXPECT_EQ(candidates.size(), 1u);
  opt_mark_all_candidates_for_ram(candidates);
  opt_convert_candidates(candidates);
  EXPECT_EQ(candidates[0], nullptr);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 1);
  EXPECT_FALSE(d.ram->has_fanout());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front()->get_id(), 276029u);
}

// A candidate that can no longer be converted when the decision comes, because its outputs lost
// their loads or its initial-content file is not there, stays as it is with the read-logic
// message in the uninferred-RAM list.
TEST(RamLegality, CandidatesThatCannotBeConvertedAnyMoreAreReportedUninferred) {
  const struct {
    const char* name;
    bool unload_outputs;
    const char* mif;
  } table[] = {{"outputs lost their loads", true, nullptr}, {"initial-content file missing", false, "missing.mif"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    DESIGN d(VARIANT{.name = row.name});
    if (row.mif) d.ram->set_mif_file(row.mif);
    VECTOR_RUN run(d);
    auto& candidates = run.candidates;
    auto& ai = run.ai;
    ASSERT_EQ(candidates.size(), 1u);
    if (row.unload_outputs)
      for (int i = 0; i < 2; ++i) {
        CDB_SGATE_OTERM* q = d.ram->get_oterm_by_type(DB_OUT_DATAOUT, i);
        while (q->has_fanout()) q->get_fanout(0)->disconnect();
      }
    const size_t components = rtl_created_components().size();
    opt_mark_all_candidates_for_ram(candidates);
    opt_convert_candidates(candidates);
    EXPECT_EQ(rtl_created_components().size(), components);
    EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 0);
    EXPECT_TRUE(run.messages.empty());
    std::list<MSG_POST*>* uninferred = ai->get_uninferred_ram_msg_list();
    ASSERT_EQ(uninferred->size(), 1u);
    EXPECT_EQ(uninferred->front()->get_id(), 276007u);
    opt_report_uninferred_rams(*uninferred);
    ASSERT_EQ(host_record::messages().size(), 1u);
    EXPECT_EQ(host_record::messages()[0].id, 276014u);
  }
}

// A random RAM gate with random port connections: mostly sides that cover one array of 2^k bits,
// now and then any geometry; controls mostly idle; some inputs and outputs through registers.
// The same seed builds the same design.
CDB_SGATE_SYNCHRONOUS_RAM* build_random_ram(SGATE_TEST_BUILDER& b, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const SGATE_SIG clk = b.input("clk");
  CDB_SGATE_RAM_SIZES s;
  const bool tdp = pick(3) == 0;
  const int log_bits = 2 + pick(5);
  auto side = [&](int* address_width, int* width, bool may_be_absent) {
    if (may_be_absent && pick(6) == 0) return;
    *address_width = pick(log_bits + 1);
    *width = 1 << (log_bits - *address_width);
    if (pick(8) == 0) *width = 1 + pick(4);
  };
  side(&s.write_address_width_a, &s.write_data_width_a, false);
  side(&s.read_address_width_a, &s.read_data_width_a, true);
  if (pick(3) == 0) s.read_address_width_a = s.write_address_width_a, s.read_data_width_a = s.write_data_width_a;
  s.byte_enable_width_a = pick(3) == 0 && s.write_data_width_a % 2 == 0 ? 2 : 0;
  if (tdp) {
    side(&s.write_address_width_b, &s.write_data_width_b, true);
    side(&s.read_address_width_b, &s.read_data_width_b, true);
  }
  auto* ram = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("ram", s));
  ram->set_instance_name(b.name("ram"));
  // Pass-through logic may be added, so a converted RAM must read as the gate does.
  b.option("ram", HDB_OPTION_RAM_PASS_THROUGH, 1);
  if (tdp) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
  // Old or new data: a don't-care behaviour would let the conversion leave open what the gate's
  // evaluation defines.
  for (int w = 0; w < 4; ++w) ram->set_rdw_behavior(w, pick(3) == 0 ? CDB_RAM_RDW_NEW_DATA : CDB_RAM_RDW_OLD_DATA);
  ram->set_ram_block_type(pick(4) == 0 ? pick(10) : 0);
  int pins = 0;
  auto signal = [&]() {
    switch (pick(4)) {
      case 0: return SGATE_SIG::gnd();
      case 1: return SGATE_SIG::vcc();
      default: return b.input("p" + std::to_string(pins++));
    }
  };
  for (CDB_SGATE_ITERM* in : ram->get_iterms()) {
    const DB_INPUT_PORT_TYPE t = in->get_port_type();
    const bool clock = t == DB_IN_WCLK_A || t == DB_IN_RCLK_A || t == DB_IN_WCLK_B || t == DB_IN_RCLK_B;
    const bool idle_high = t == DB_IN_RCE_A || t == DB_IN_RCE_B;
    const bool idle_low = t == DB_IN_WCLR_A || t == DB_IN_WCLR_B || t == DB_IN_RCLR_A || t == DB_IN_RCLR_B;
    if (clock)
      sgate_connect(in, pick(4) == 0 ? SGATE_SIG::gnd() : clk);
    else if ((idle_high || idle_low) && pick(4) != 0)
      sgate_connect(in, idle_high ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
    else if (pick(5) == 0)
      sgate_connect(in, b.dff(b.input("p" + std::to_string(pins++)), clk, {.ena = signal()}));
    else
      sgate_connect(in, signal());
  }
  for (CDB_SGATE_OTERM* out : ram->get_oterms()) {
    if (pick(4) == 0) continue;
    const SGATE_SIG q = pick(2) == 0 ? b.dff(SGATE_SIG(out), clk) : SGATE_SIG(out);
    b.output("q" + std::to_string(pins++), q);
  }
  return ram;
}

// Design data never trips an internal error: random RAM gates end as components or as refusals,
// and every converted design simulates as its source on random stimulus.
TEST(RamLegality, RandomGatesEndAsComponentsOrRefusals) {
  int converted = 0, refused = 0;
  for (unsigned k = 0; k < 600; ++k) {
    CDB_SGATE_NETLIST source, netlist;
    SGATE_TEST_BUILDER source_builder(&source), b(&netlist);
    build_random_ram(source_builder, 1000 + k);
    build_random_ram(b, 1000 + k);
    host_record::clear();
    RTL_FAMILY_INFO family(k % 2 == 0 ? 45 : 7);
    CMP_FACADE facade(family.get_family());
    BASEX_ELABORATE_INFO elab;
    std::list<MSG_POST*> messages;
    std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
    try {
      ai->infer_ram_blocks(&elab, &netlist, &facade, nullptr, &family, &messages, false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      ADD_FAILURE() << "case " << k << ": internal error \"" << e.text() << "\" at " << e.file() << ":" << e.line();
    }
    msg_post_and_delete_list(messages);
    if (ai->get_vrfx_ram_blocks_created() == 0) {
      ++refused;
      continue;
    }
    ++converted;
    const SIM_COMPARE_RESULT same = sim_compare_netlists(source, netlist, 200, 5 + k);
    EXPECT_TRUE(same.equal()) << "case " << k << ": " << same.error << " first difference at cycle "
                              << same.first_cycle() << " on " << same.first_output();

  }
  EXPECT_GT(converted, 20);
  EXPECT_GT(refused, 20);
}

}  // namespace

namespace {

// A new-data RAM converted with pass-through logic allowed (or not) for its instance, with the
// host's report and bypass-hint collection on.
struct PASS_THROUGH_RUN {
  RTL_FAMILY_INFO family{45};
  CMP_FACADE facade{45};
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::vector<host_record::POSTED_MESSAGE> posted;
  int created = 0;

  PASS_THROUGH_RUN(DESIGN& d, bool allowed) {
    if (allowed) d.b.option("ram", HDB_OPTION_RAM_PASS_THROUGH, 1);
    run(d.netlist);
  }
  // The design's own options decide whether pass-through logic is allowed.
  explicit PASS_THROUGH_RUN(CDB_SGATE_NETLIST& netlist) { run(netlist); }
  void run(CDB_SGATE_NETLIST& netlist) {
    host_record::clear();
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->reset();
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->set_collects_hints(true);
    facade.set_report(RDB_REPORT::get_default_report());
    std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
    ai->infer_ram_blocks(&elab, &netlist, &facade, nullptr, &family, &messages, false);
    created = ai->get_vrfx_ram_blocks_created();
    posted = host_record::messages();
  }
  ~PASS_THROUGH_RUN() {
    msg_post_and_delete_list(messages);
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->reset();
  }
  std::vector<unsigned> ids() const {
    std::vector<unsigned> v;
    for (const auto& m : posted) v.push_back(m.id);
    return v;
  }
  const RDB_TABLE_OBJECT* bypass_table() const {
    RDB_FOLDER_OBJECT* current = RDB_REPORT::get_default_report()->get_current_folder();
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, false);
    return folder != nullptr ? folder->find_table(RDB_SYNTH_REGISTERS_ADDED_FOR_PASS_THROUGH_LOGIC) : nullptr;
  }
};

// The block reads old data during a write; the design reads the new word. Registered pass-through
// logic makes the component read as the gate does, its registers are named after the component and
// listed in the report, the hint names them with their kinds, and the user is told.
TEST(RamPassThrough, NewDataRamGetsNamedReportedAndHintedBypassRegisters) {
  DESIGN original(VARIANT{.name = "new data", .rdw = CDB_RAM_RDW_NEW_DATA});
  DESIGN d(VARIANT{.name = "new data", .rdw = CDB_RAM_RDW_NEW_DATA});
  PASS_THROUGH_RUN run(d, true);
  ASSERT_EQ(run.created, 1);
  ASSERT_EQ(run.ids(), (std::vector<unsigned>{276020u}));
  EXPECT_EQ(run.posted[0].text,
            "Inferred RAM node \"ram_rtl_0\" from synchronous design logic.  Pass-through logic has been added to "
            "match the read-during-write behavior of the original design./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM");
  // Write enable, two write- and two read-address bits, two data bits.
  const RDB_TABLE_OBJECT* table = run.bypass_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->get_columns(), (std::vector<std::string>{RDB_SYNTH_REGISTER_NAME, RDB_SYNTH_RAM_NAME}));
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 7; ++i) rows.push_back({"orvsyncram_bypass[" + std::to_string(i) + "]", "ram_rtl_0"});
  EXPECT_EQ(table->get_rows(), rows);
  const auto hints = SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->get_hints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0]->get_ram_name(), "ram_rtl_0");
  std::vector<int> kinds;
  for (const auto& [name, kind] : hints[0]->get_bypass_ffs()) kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<int>{3, 2, 1, 2, 1, 0, 0}));
  const SIM_COMPARE_RESULT same = sim_compare_netlists(original.netlist, d.netlist, 400, 11);
  EXPECT_TRUE(same.equal()) << same.error << " at cycle " << same.first_cycle() << " on " << same.first_output();
}

TEST(RamPassThrough, WithoutPermissionTheRamIsInferredWithoutLogicAndTheUserIsTold) {
  DESIGN d(VARIANT{.name = "new data", .rdw = CDB_RAM_RDW_NEW_DATA});
  PASS_THROUGH_RUN run(d, false);
  ASSERT_EQ(run.created, 1);
  ASSERT_EQ(run.ids(), (std::vector<unsigned>{276024u}));
  EXPECT_EQ(run.posted[0].text, "Pass-through logic not created for RAM node \"ram_rtl_0\"/IINFER_RAM_PASS_THROUGH_LOGIC_NOT_CREATED");
  EXPECT_EQ(run.bypass_table(), nullptr);
  EXPECT_TRUE(SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->get_hints().empty());
}

// A true dual-port gate over 8 words of 2 bits whose port A reads and writes 2 bits (3 address
// bits) and port B 8 bits (1 address bit), with its read registers inside the gate or its read
// addresses registered in front of it, and the four read-during-write modes (A during A, B during
// B, A during B, B during A).
struct MIXED_WIDTH_TDP {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;

  MIXED_WIDTH_TDP(bool address_registers, const CDB_RAM_READ_DURING_WRITE_BEHAVIOR (&modes)[4]) {
    const SGATE_SIG clk = b.input("clk");
    ram = b.add(new CDB_SGATE_SYNCHRONOUS_RAM("ram", 3, 3, 2, 2, 1, 1, 8, 8, 0, 0));
    ram->set_instance_name(b.name("ram"));
    ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
    for (int k = 0; k < 4; ++k) ram->set_rdw_behavior(k, modes[k]);
    const struct {
      const char* prefix;
      int address, width;
      DB_INPUT_PORT_TYPE waddr, raddr, data, we, wclk, wclr, rclk, rce, rclr;
      DB_OUTPUT_PORT_TYPE out;
    } ports[2] = {{"a", 3, 2, DB_IN_WADDR_A, DB_IN_RADDR_A, DB_IN_DATAIN, DB_IN_WE_A, DB_IN_WCLK_A, DB_IN_WCLR_A,
                   DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT},
                  {"b", 1, 8, DB_IN_WADDR_B, DB_IN_RADDR_B, DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_WCLK_B, DB_IN_WCLR_B,
                   DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B}};
    for (const auto& p : ports) {
      const std::string x = p.prefix;
      const std::vector<SGATE_SIG> address = b.input_bus("addr_" + x, p.address), data = b.input_bus("d_" + x, p.width);
      for (int i = 0; i < p.address; ++i) {
        sgate_connect(ram->get_iterm_by_type(p.waddr, i), address[i]);
        sgate_connect(ram->get_iterm_by_type(p.raddr, i), address_registers ? b.dff(address[i], clk) : address[i]);
      }
      for (int i = 0; i < p.width; ++i) {
        sgate_connect(ram->get_iterm_by_type(p.data, i), data[i]);
        b.output("q_" + x + std::to_string(i), SGATE_SIG(ram->get_oterm_by_type(p.out, i)));
      }
      sgate_connect(ram->get_iterm_by_type(p.we), b.input("we_" + x));
      sgate_connect(ram->get_iterm_by_type(p.wclk), clk);
      sgate_connect(ram->get_iterm_by_type(p.wclr), SGATE_SIG::gnd());
      sgate_connect(ram->get_iterm_by_type(p.rclk), address_registers ? SGATE_SIG::gnd() : clk);
      sgate_connect(ram->get_iterm_by_type(p.rce), SGATE_SIG::vcc());
      sgate_connect(ram->get_iterm_by_type(p.rclr), SGATE_SIG::gnd());
    }
    b.option("ram", HDB_OPTION_RAM_PASS_THROUGH, 1);
  }
};

constexpr CDB_RAM_READ_DURING_WRITE_BEHAVIOR kNew = CDB_RAM_RDW_NEW_DATA, kOld = CDB_RAM_RDW_OLD_DATA;

// Port A reads, in the cycle port B writes it, the 2-bit slice of port B's new 8-bit word; port B
// reads old data while port A writes. The block reads old data across its ports, so registered
// pass-through logic of two widths (port B writing, port A reading) shows the slice: its registers
// are named after the component, reported and hinted, the user is told, and the result simulates
// as the gate.
TEST(RamPassThrough, MixedWidthTrueDualPortShowsTheSliceTheOtherPortWrites) {
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR modes[4] = {kNew, kNew, kNew, kOld};
  MIXED_WIDTH_TDP original(false, modes);
  MIXED_WIDTH_TDP d(false, modes);
  PASS_THROUGH_RUN run(d.netlist);
  ASSERT_EQ(run.created, 1);
  ASSERT_EQ(run.ids(), (std::vector<unsigned>{276020u}));
  // Write enable, write address, one register a write bit and one a select bit of the read slice.
  const RDB_TABLE_OBJECT* table = run.bypass_table();
  ASSERT_NE(table, nullptr);
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 15; ++i) rows.push_back({"orvsyncram_bypass[" + std::to_string(i) + "]", "ram_rtl_0"});
  EXPECT_EQ(table->get_rows(), rows);
  const auto hints = SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->get_hints();
  ASSERT_EQ(hints.size(), 1u);
  std::vector<int> kinds;
  for (const auto& [name, kind] : hints[0]->get_bypass_ffs()) kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<int>{3, 2, 1, 2, 2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1}));
  const SIM_COMPARE_RESULT same = sim_compare_netlists(original.netlist, d.netlist, 400, 13);
  EXPECT_TRUE(same.equal()) << same.error << " at cycle " << same.first_cycle() << " on " << same.first_output();
}

// With read addresses registered in front of the gate, port A would read its own new word through
// logic, which exists only for ports of one width: the RAM stays in logic (unsupported
// read-during-write) instead of stopping the inference.
TEST(RamPassThrough, MixedWidthTrueDualPortThatReadsItsOwnNewWordIsRefused) {
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR modes[4] = {kNew, kOld, kOld, kOld};
  MIXED_WIDTH_TDP d(true, modes);
  PASS_THROUGH_RUN run(d.netlist);
  EXPECT_EQ(run.created, 0);
  ASSERT_EQ(run.posted.size(), 1u);
  ASSERT_EQ(run.posted[0].sub_messages.size(), 1u);
  EXPECT_EQ(run.posted[0].sub_messages[0].id, 276009u);
  EXPECT_TRUE(d.ram->has_fanout());
}

// A LUT-RAM candidate whose record asks for pass-through logic: with permission the logic is built
// around the orvdpram and the LUT-RAM's own warning is posted, without naming, reporting or hinting
// the bypass registers; without permission only the user is told. (The LUT-RAM check itself refuses
// the reads that would need the logic, so the record is marked here as a block check marks it.)
TEST(RamPassThrough, LutRamCandidateGetsItsOwnWarningAndUnreportedBypassRegisters) {
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    host_record::clear();
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->reset();
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->set_collects_hints(true);
    DESIGN d(VARIANT{.name = "LUT-RAM", .block_type = 5});
    if (allowed) d.b.option("ram", HDB_OPTION_RAM_PASS_THROUGH, 1);
    RTL_FAMILY_INFO family(45);
    CMP_FACADE facade(45);
    facade.set_report(RDB_REPORT::get_default_report());
    BASEX_ELABORATE_INFO elab;
    std::list<MSG_POST*> messages;
    OPT_RAM_INFERENCE inference;
    inference.init_ram_inference(&elab, &d.netlist, &facade, nullptr, &family, &messages);
    OPT_RAM_POTENTIAL_CANDIDATE r(d.ram, false, static_cast<DB_OUTPUT_PORT_TYPE>(31559));
    r.check_for_ram_assignments(nullptr);
    r.get_write_logic();
    r.get_read_logic(false, static_cast<DB_OUTPUT_PORT_TYPE>(31559));
    ASSERT_TRUE(inference.can_lutram_be_used(r));
    r.m_needs_bypass_logic = true;
    const size_t gates = d.netlist.get_nodes().size();
    inference.create_ram_candidate(r, d.ram, false, true);
    std::vector<unsigned> ids;
    for (const auto& m : host_record::messages()) ids.push_back(m.id);
    int registers = 0, multiplexers = 0;
    for (CDB_SGATE_NODE* n : d.netlist.get_nodes()) {
      registers += n->get_sgate_type() == CDB_SGATE_DFF_ENUM;
      multiplexers += n->get_sgate_type() == CDB_SGATE_MUX_ENUM;
      EXPECT_EQ(n->get_name().find("_bypass"), std::string::npos) << n->get_name();
    }
    if (allowed) {
      ASSERT_EQ(ids, (std::vector<unsigned>{276019u}));
      EXPECT_EQ(host_record::messages()[0].text,
                "Created node \"ram_rtl_0\" as a RAM by generating an orvdpram component to implement register logic "
                "with LUMTABs. Pass-through logic has been added./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM");
      // One multiplexer a read bit; the old-data read is bypassed through registers.
      EXPECT_EQ(multiplexers, 2);
      EXPECT_GT(registers, 0);
    } else {
      ASSERT_EQ(ids, (std::vector<unsigned>{276024u}));
      EXPECT_EQ(multiplexers, 0);
      EXPECT_EQ(d.netlist.get_nodes().size(), gates + 1);  // the component alone
    }
    RDB_FOLDER_OBJECT* current = RDB_REPORT::get_default_report()->get_current_folder();
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, false);
    EXPECT_TRUE(folder == nullptr || folder->find_table(RDB_SYNTH_REGISTERS_ADDED_FOR_PASS_THROUGH_LOGIC) == nullptr);
    EXPECT_TRUE(SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->get_hints().empty());
    msg_post_and_delete_list(messages);
    SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->reset();
  }
}

// A read register inside the gate that holds while its enable is low becomes the block's read
// enable; the old-data read needs no logic around the block.
TEST(RamPassThrough, HeldReadRegisterBecomesTheReadEnableWithoutLogic) {
  DESIGN original(VARIANT{.name = "read enable", .read_enable = true});
  DESIGN d(VARIANT{.name = "read enable", .read_enable = true});
  PASS_THROUGH_RUN run(d, true);
  ASSERT_EQ(run.created, 1);
  EXPECT_TRUE(run.posted.empty());
  EXPECT_EQ(run.bypass_table(), nullptr);
  const RTL_COMPONENT* c = nullptr;
  for (CDB_SGATE_NODE* n : d.netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) c = static_cast<const RTL_COMPONENT*>(n);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->find_port_input("rden_b", 0), nullptr);
  const SIM_COMPARE_RESULT same = sim_compare_netlists(original.netlist, d.netlist, 400, 12);
  EXPECT_TRUE(same.equal()) << same.error << " at cycle " << same.first_cycle() << " on " << same.first_output();
}

}  // namespace

namespace {

// Under formal verification each inferred RAM is listed for the verification and its entity is
// made a black box, with the source locations; a RAM at the top level cannot be boxed. With the
// design's namespace rooted at "top", paths start below it and a RAM right in "top" is at the top
// level.
TEST(RamFormalVerification, RamsAreListedAndTheirEntitiesBlackBoxed) {
  const struct {
    const char* path;
    bool located;
    bool rooted;
    std::vector<std::string> ram_row;
    std::vector<std::string> box_row;  // empty: the top level, which gets the error instead
  } table[] = {
      {"top|sub|ram", true, false, {"top|sub|ram_rtl_0", "ORVSYNCRAM", "ram.v", "7"}, {"top|sub", "sub.v", "3"}},
      {"ram", false, false, {"ram_rtl_0", "ORVSYNCRAM"}, {}},
      {"top|sub|ram", true, true, {"sub|ram_rtl_0", "ORVSYNCRAM", "ram.v", "7"}, {"sub", "sub.v", "3"}},
      {"top|ram", false, true, {"ram_rtl_0", "ORVSYNCRAM"}, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    host_record::clear();
    DESIGN d(VARIANT{.name = row.path, .path = row.path});
    if (row.located) {
      d.b.name(row.path)->set_location("ram.v", 7);
      d.b.name("top|sub")->set_location("sub.v", 3);
    }
    CDB_SGATE_NETLIST::set_formal_verification_on(true);
    RTL_FAMILY_INFO family(45);
    CMP_FACADE facade(45);
    facade.set_report(RDB_REPORT::get_default_report());
    if (row.rooted) facade.set_namespace(&d.netlist.get_name_table(), d.b.name("top"));
    BASEX_ELABORATE_INFO elab;
    std::list<MSG_POST*> messages;
    std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
    const size_t assignments = hdb_created_assignments().size();
    ai->infer_ram_blocks(&elab, &d.netlist, &facade, nullptr, &family, &messages, false);
    CDB_SGATE_NETLIST::set_formal_verification_on(false);
    msg_post_and_delete_list(messages);
    ASSERT_EQ(ai->get_vrfx_ram_blocks_created(), 1);
    RDB_FOLDER_OBJECT* current = RDB_REPORT::get_default_report()->get_current_folder();
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER, false);
    ASSERT_NE(folder, nullptr);
    const RDB_TABLE_OBJECT* rams = folder->find_table(RDB_SYNTH_FV_SUGGESTED_RAM_INST);
    ASSERT_NE(rams, nullptr);
    ASSERT_FALSE(rams->get_rows().empty());
    EXPECT_EQ(rams->get_rows().back(), row.ram_row);
    const std::vector<host_record::POSTED_MESSAGE> posted = host_record::messages();
    ASSERT_FALSE(posted.empty());
    if (row.box_row.empty()) {
      EXPECT_EQ(posted[0].id, 276036u);
      EXPECT_EQ(hdb_created_assignments().size(), assignments);
      continue;
    }
    EXPECT_EQ(posted[0].id, 276037u);
    EXPECT_EQ(posted[0].location_file, "sub.v");
    EXPECT_EQ(posted[0].location_line, 3);
    ASSERT_EQ(hdb_created_assignments().size(), assignments + 1);
    const HDB_ASSIGNMENT* made = hdb_created_assignments().back();
    EXPECT_EQ(made->get_info().option, HDB_OPTION_BLACKBOX);
    EXPECT_EQ(made->get_info().record_kind, 38);
    EXPECT_EQ(made->get_info().value, "BLACKBOX");
    EXPECT_EQ(made->get_info().target, d.b.name("top|sub"));
    EXPECT_TRUE(made->has_flag(5));
    const RDB_TABLE_OBJECT* boxes = folder->find_table(RDB_SYNTH_FV_AUTO_BLACKBOX);
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->get_rows().back(), row.box_row);
  }
}

}  // namespace

namespace {

// A single-port RAM whose read address is registered in front of a combinational read shows a
// word written at that address from the edge on, as the block reads it: no logic is needed, none
// is built and no pass-through message is posted.
TEST(RamPassThrough, SinglePortWithoutLogicPostsNoPassThroughMessage) {
  const VARIANT v{.name = "single port",
                  .rdw = CDB_RAM_RDW_NEW_DATA,
                  .one_address = true,
                  .read_address_registers = true};
  DESIGN original(v), d(v);
  const size_t gates = d.netlist.get_nodes().size();
  PASS_THROUGH_RUN run(d, true);
  ASSERT_EQ(run.created, 1);
  EXPECT_TRUE(run.posted.empty());
  EXPECT_EQ(run.bypass_table(), nullptr);
  EXPECT_EQ(d.netlist.get_nodes().size(), gates + 1);  // the component alone
  const SIM_COMPARE_RESULT same = sim_compare_netlists(original.netlist, d.netlist, 400, 13);
  EXPECT_TRUE(same.equal()) << same.error << " at cycle " << same.first_cycle() << " on " << same.first_output();
}

}  // namespace

namespace {

// The block has no clear for the read word: a switch register and an and gate per bit give the
// cleared outputs 0 until the next read, unless the setting forbids emulating clears, which keeps
// the RAM in logic with the read-logic message.
TEST(RamClearEmulation, ClearedReadRegisterReadsZeroUnlessEmulationIsForbidden) {
  for (const bool forbidden : {false, true}) {
    SCOPED_TRACE(forbidden ? "forbidden" : "emulated");
    cfg_set_value("rtl_disallow_ram_clear_emulation", forbidden ? "on" : "off");
    const VARIANT v{.name = "read clear", .read_clear = true};
    DESIGN original(v), d(v);
    RUN run;
    infer(d, &run);
    if (forbidden) {
      EXPECT_EQ(run.created, 0);
      ASSERT_EQ(run.posted.size(), 1u);
      ASSERT_EQ(run.posted[0].sub_messages.size(), 1u);
      EXPECT_EQ(run.posted[0].sub_messages[0].id, 276007u);
      continue;
    }
    ASSERT_EQ(run.created, 1);
    int switches = 0, ands = 0;
    for (CDB_SGATE_NODE* n : d.netlist.get_nodes()) {
      if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM && n->get_ordered_input_term(0)->is_vcc()) ++switches;
      if (n->get_sgate_type() == CDB_SGATE_COMB_ENUM) ++ands;
    }
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(ands, 2);
    const SIM_COMPARE_RESULT same = sim_compare_netlists(original.netlist, d.netlist, 400, 17);
    EXPECT_TRUE(same.equal()) << same.error << " at cycle " << same.first_cycle() << " on " << same.first_output();
  }
  cfg_set_value("rtl_disallow_ram_clear_emulation", "off");
}

}  // namespace

namespace {

// What was posted is one uninferred-RAM summary holding one message of that id.
void expect_one_uninferred_ram(const std::vector<host_record::POSTED_MESSAGE>& posted, unsigned id) {
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 276014u);
  ASSERT_EQ(posted[0].sub_messages.size(), 1u);
  EXPECT_EQ(posted[0].sub_messages[0].id, id);
}

// A RAM gate left uninferred whose loads another inference takes before RAM gates become logic (a
// ROM made from it) drops out of the uninferred-RAM summary; one that is still read stays in it.
TEST(RamLegality, GateTakenOverByAnotherInferenceIsNotAnUninferredRam) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "loads taken" : "still read");
    DESIGN d(VARIANT{.name = "combinational read", .combinational_read = true});
    host_record::clear();
    RTL_FAMILY_INFO family(45);
    CMP_FACADE facade(45);
    BASEX_ELABORATE_INFO elab;
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
    std::list<MSG_POST*> messages;
    std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
    ai->set_vec_of_block_ram_candidates(&candidates);
    ai->infer_ram_blocks(&elab, &d.netlist, &facade, nullptr, &family, &messages, false);
    ASSERT_TRUE(candidates.empty());
    ASSERT_EQ(ai->get_uninferred_ram_msg_list()->size(), 1u);
    if (taken)
      for (int i = 0; i < 2; ++i)
        d.b.input("other" + std::to_string(i)).oterm->adopt_fanouts(d.ram->get_oterm_by_type(DB_OUT_DATAOUT, i));
    EXPECT_TRUE(ai->convert_ram_nodes(&elab, &d.netlist, &facade, nullptr, &family, false));
    opt_report_uninferred_rams(*ai->get_uninferred_ram_msg_list());
    const std::vector<host_record::POSTED_MESSAGE> posted = host_record::messages();
    EXPECT_EQ(ai->get_vrfx_ram_blocks_converted(), taken ? 0 : 1);
    if (taken) {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    expect_one_uninferred_ram(posted, 276007u);
    msg_post_and_delete_list(messages);
  }
}

}  // namespace

namespace {

// A RAM gate whose own assignment lifts the size test (option 500) on a family without block RAM
// stays logic for the family's lack of RAM, without an internal error.
TEST(RamLegality, SizeOverrideOnFamilyWithoutBlockRamIsUninferredForTheFamily) {
  DESIGN d(VARIANT{.name = "registered"});
  hdb_set_option(d.ram->get_instance_name(), 500, 1);
  host_record::clear();
  RTL_FAMILY_INFO family(99);
  CMP_FACADE facade(99);
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
  ai->infer_ram_blocks(&elab, &d.netlist, &facade, nullptr, &family, &messages, false);
  EXPECT_TRUE(host_record::internal_errors().empty());
  EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 0);
  expect_one_uninferred_ram(host_record::messages(), 276005u);
  msg_post_and_delete_list(messages);
}

}  // namespace
