// The cycle evaluator on gate netlists: a register-array RAM converted into an orvsyncram with the
// component builder, RAM gates against register arrays, and refused gates.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "opt_sgate_host_util.h"
#include "rtl_component_builder.h"
#include "sgate_test_builder.h"
#include "sim_compare.h"
#include "sim_from_sgate.h"

namespace {

// Checks the netlist evaluator by running pairs of small RAM designs on the same random stimulus.
// A register array is the reference. It is compared with a copy rebuilt around an orvsyncram and
// with a RAM gate, under several read-during-write behaviours. Each netlist is translated into a
// circuit first, and the comparison then reports differences by cycle and output. The last test
// covers a gate that cannot be translated.
constexpr int AW = 3, DW = 4;

struct DESIGN {
  CDB_SGATE_NETLIST netlist;
  // Members initialise in declaration order: the netlist must exist before the builder takes its
  // address, and the builder before the signals created through it. A copied DESIGN would keep a
  // builder pointing at the old netlist.
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk"), we = b.input("we");
  std::vector<SGATE_SIG> wa = b.input_bus("waddr", AW), ra = b.input_bus("raddr", AW), wd = b.input_bus("wdata", DW);
  std::vector<CDB_SGATE_DFF*> raddr_regs;
  SGATE_REGISTER_RAM ram;

  // A register array written through a decoder; the read address is registered, so a read of a word
  // written at the same edge shows the new data.
  void register_array(bool and_enable_style) {
    std::vector<SGATE_SIG> rq;
    for (int k = 0; k < AW; ++k) {
      rq.push_back(b.dff(ra[k], clk, {}, "mem|raddr_reg" + std::to_string(k)));
      // Kept so that the conversion can reach the address ahead of these registers.
      raddr_regs.push_back(b.last_dff());
    }
    ram = b.register_ram("mem|ram", wa, rq, wd, we, clk, and_enable_style);
    b.output_bus("q", ram.q);
  }
};

// Returns null after recording a non-fatal failure, so callers must assert on the result before
// dereferencing it.
std::unique_ptr<SIM_CIRCUIT> translate(const CDB_SGATE_NETLIST& n) {
  std::string error;
  auto c = sim_translate_netlist(n, &error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

// Replaces the register array by a dual-port orvsyncram the way a RAM conversion does: ports driven
// from the sources of the array's old inputs, the read multiplexers' loads moved to q_b, the array
// isolated and swept.
void convert_to_orvsyncram(DESIGN& d, const std::string& mixed_mode) {
  CDB_SGATE_COMPONENT* c = rtl_create_component_instance(nullptr, nullptr, d.ram.words[0][0], 2, false);
  d.netlist.add_node(c, true);
  for (auto [name, value] : std::vector<std::pair<const char*, int>>{
           {"WIDTH_A", DW}, {"WIDTHAD_A", AW}, {"NUMWORDS_A", 1 << AW}, {"WIDTH_B", DW}, {"WIDTHAD_B", AW}, {"NUMWORDS_B", 1 << AW}})
    rtl_set_component_int_parameter(c, nullptr, name, value);
  rtl_set_component_string_parameter(c, nullptr, "OPERATION_MODE", "DUAL_PORT");
  rtl_set_component_string_parameter(c, nullptr, "ADDRESS_REG_B", "CLOCK0");
  rtl_set_component_string_parameter(c, nullptr, "OUTDATA_REG_B", "UNREGISTERED");
  rtl_set_component_string_parameter(c, nullptr, "READ_DURING_WRITE_MODE_MIXED_PORTS", mixed_mode);
  CDB_SGATE_DFF* cell = d.ram.words[0][0];
  // All sources are looked up through the old array's cells, so these connections must be made
  // before the array is isolated and swept below.
  rtl_connect_iterm_source_to_component(nullptr, cell->get_slot(1), c, "clock0", 0, 0, 0);
  // This relies on the array being built with and_enable_style true: slot 4 of a storage register
  // is then fed by a gate whose input 1 supplies the write enable.
  CDB_SGATE_NODE* enable_and = cell->get_slot(4)->get_source()->get_my_node();
  rtl_connect_iterm_source_to_component(nullptr, enable_and->get_iterm(1), c, "wren_a", 0, 0, 0);
  for (int k = 0; k < AW; ++k) {
    rtl_connect_iterm_source_to_component(nullptr, d.ram.decoder->get_port(CDB_OPER_PORT_SELECT)->get_iterm(k), c,
                                          "address_a", 0, 1, k);
    // Taken from the input side of the read-address register, because ADDRESS_REG_B already
    // registers the address inside the component. Using the register's output would delay reads by
    // one more cycle.
    rtl_connect_iterm_source_to_component(nullptr, d.raddr_regs[k]->get_slot(0), c, "address_b", 0, 1, k);
  }
  std::vector<CDB_SGATE_NODE*> dffs;
  for (int b = 0; b < DW; ++b) {
    rtl_connect_iterm_source_to_component(nullptr, d.ram.words[0][b]->get_slot(0), c, "data_a", 0, 1, b);
    // The loads must move to q_b before the next call, which treats the old read output as
    // orphaned.
    rtl_component_output_adopt_fanouts(nullptr, d.ram.q[b].oterm, c, "q_b", 1, b);
    opt_isolate_orphaned_gates_and_record_dffs(d.ram.q[b].oterm, &dffs);
  }
  // At least the 8 x 4 = 32 storage registers must have been recorded.
  EXPECT_GE(dffs.size(), size_t{(1 << AW) * DW});
  d.netlist.sweep();
}

// Packs the named input's bits into an integer, bit k from name[k]. Unknown bits count as 0, and
// so does a name that matches no input.
int field(const SIM_CIRCUIT& c, const std::vector<uint8_t>& v, const std::string& name, int width) {
  int x = 0;
  for (int k = 0; k < width; ++k) {
    std::string pin = width == 1 ? name : name + "[" + std::to_string(k) + "]";
    for (size_t i = 0; i < c.get_inputs().size(); ++i)
      if (c.get_inputs()[i].name == pin && v[i] == SIM_1) x |= 1 << k;
  }
  return x;
}

TEST(NetlistEvaluation, ConvertedOldDataRamDiffersExactlyOnSameAddressReadDuringWrite) {
  DESIGN original, converted;
  original.register_array(true);
  converted.register_array(true);
  convert_to_orvsyncram(converted, "OLD_DATA");
  // With AW 3 and DW 4 this is 2 + 6 + 8 + 1 = 17 nodes, so any leftover of the old array fails
  // the test.
  EXPECT_EQ(converted.netlist.get_node_count(), 2 + 2 * AW + 2 * DW + 1);  // pins and the component only
  auto a = translate(original.netlist), b = translate(converted.netlist);
  ASSERT_TRUE(a && b);

  std::vector<int> mem(1 << AW, 0);
  std::map<int, std::set<std::string>> expected;  // sampled cycle -> outputs that must differ
  int same_address = 0;
  auto observe = [&](int cycle, std::vector<uint8_t>& v) {
    int we = field(*a, v, "we", 1), wa = field(*a, v, "waddr", AW), ra = field(*a, v, "raddr", AW),
        wd = field(*a, v, "wdata", DW);
    // Without a write, old and new data are the same and nothing can differ.
    if (!we) return;
    if (wa == ra) {
      ++same_address;
      // Only bits that the write changes can differ, one cycle later: a stored 0101 overwritten by
      // 0110 gives q[0] and q[1].
      for (int k = 0; k < DW; ++k)
        if (((mem[wa] ^ wd) >> k) & 1) expected[cycle + 1].insert("q[" + std::to_string(k) + "]");
    }
    // Updated after the comparison above, which needs the word as it was before this write.
    mem[wa] = wd;
  };
  const int cycles = 600;
  SIM_COMPARE_RESULT r = sim_compare_random(*a, *b, cycles, 2024, observe);
  ASSERT_TRUE(r.ports_match) << r.error;
  // A collision in the last cycle would show only after the run has ended.
  expected.erase(cycles);
  std::map<int, std::set<std::string>> seen;
  for (const auto& d : r.differences) seen[d.cycle].insert(d.output);
  EXPECT_GT(same_address, 20);
  // Equality of the maps rejects both missing and additional differences.
  EXPECT_EQ(seen, expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(r.first_cycle(), expected.begin()->first);
  // The set orders names as text, which matches bit order only while indices have one digit.
  EXPECT_EQ(r.first_output(), *expected.begin()->second.begin());

  // With new-data behaviour the conversion keeps the design's behaviour.
  DESIGN fresh;
  fresh.register_array(true);
  convert_to_orvsyncram(fresh, "NEW_DATA");
  EXPECT_TRUE(sim_compare_netlists(original.netlist, fresh.netlist, cycles, 2024).equal());
}

TEST(NetlistEvaluation, RamGateMatchesRegisterArrayByReadDuringWriteBehaviour) {
  struct CASE {
    CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;
    bool hold_mux_style;
    bool equal;
  } cases[] = {{CDB_RAM_RDW_NEW_DATA, false, true},
               {CDB_RAM_RDW_NEW_DATA, true, true},
               {CDB_RAM_RDW_OLD_DATA, false, false},
               {CDB_RAM_RDW_DONT_CARE, true, false}};
  for (const CASE& k : cases) {
    DESIGN array, gate;
    // The flag is inverted because register_array takes the AND style as true.
    array.register_array(!k.hold_mux_style);
    CDB_SGATE_SYNCHRONOUS_RAM* ram = gate.b.sync_ram("mem|ram", gate.wa, gate.ra, gate.wd, gate.we, gate.clk, gate.clk);
    ram->set_clear_content(true);
    ram->set_rdw_behavior(0, k.rdw);
    std::vector<SGATE_SIG> q;
    for (int b = 0; b < DW; ++b) q.push_back(ram->get_oterm_by_type(DB_OUT_DATAOUT, b));
    gate.b.output_bus("q", q);
    auto a = translate(array.netlist), g = translate(gate.netlist);
    ASSERT_TRUE(a && g);
    SIM_COMPARE_RESULT r = sim_compare_random(*a, *g, 400, 7);
    EXPECT_EQ(r.equal(), k.equal) << k.rdw << " first difference " << r.first_cycle() << " " << r.first_output();
    // With DONT_CARE, each mismatch must be an unknown on the RAM gate's side; a known but wrong
    // value fails.
    if (k.rdw == CDB_RAM_RDW_DONT_CARE) {
      for (const auto& d : r.differences) EXPECT_EQ(d.second, SIM_X);
    }
  }
}

TEST(NetlistEvaluation, GatesWithoutBehaviourAreRefusedByName) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG a = b.input("a");
  auto* op = b.add(new CDB_SGATE_OPERATOR("adder", 3));
  sgate_connect(op->create_port(CDB_OPER_PORT_DATA, 1)->get_iterm(0), a);
  op->create_port(CDB_OPER_PORT_OUTPUT, 1);
  std::string error;
  EXPECT_EQ(sim_translate_netlist(n, &error), nullptr);
  EXPECT_EQ(error, "gate 1 \"adder\" (" + std::string(op->get_type_name()) + "): operator kind 3 has no behaviour");
  SIM_COMPARE_RESULT r = sim_compare_netlists(n, n, 10, 1);
  EXPECT_FALSE(r.ports_match);
  // A failed translation surfaces through ports_match and error, prefixed with the netlist it came
  // from.
  EXPECT_EQ(r.error, "first netlist: " + error);
}

}  // namespace
