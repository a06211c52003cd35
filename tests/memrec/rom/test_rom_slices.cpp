// ROM slices on constant-data multiplexers: the register searches on both sides, the slice order,
// the grouping test and the register rules of the two ROM components.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "opt_rom_inference.h"
#include "sgate_test_builder.h"

namespace {

// Entry i is GND when i is a multiple of 3 and VCC otherwise, so four entries read 0, 1, 1, 0. The
// first two differ, which the inversion test further down depends on.
std::vector<SGATE_SIG> constants(int count) {
  std::vector<SGATE_SIG> data;
  for (int i = 0; i < count; ++i) data.push_back(i % 3 == 0 ? SGATE_SIG::gnd() : SGATE_SIG::vcc());
  return data;
}

// A small design: a clock, optional address registers and constant-data multiplexers over them.
struct ROM_DESIGN {
  // Members are initialised in declaration order: the builder needs the netlist's address, and
  // each signal below is made by the builder, so these lines cannot be reordered.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  SGATE_SIG ena = b.input("ena");
  SGATE_SIG clr = b.input("clr");
  std::vector<SGATE_SIG> addr = b.input_bus("a", 4);
  OPT_ROM_INFERENCE rom;

  // find_rom_slice leaves heap-allocated slices in the inferencer's list of plain pointers, and
  // this design owns them. A test must not delete a slice it got from slice(), nor put a
  // stack-built one into that list.
  ~ROM_DESIGN() {
    for (OPT_ROM_POTENTIAL_CANDIDATE* s : rom.get_potential_rom_slices()) delete s;
  }
  std::vector<SGATE_SIG> registered(int bits, const SGATE_DFF_CONTROLS& c = {}) {
    std::vector<SGATE_SIG> q;
    for (int i = 0; i < bits; ++i) q.push_back(b.dff(addr[i], clk, c));
    return q;
  }
  CDB_SGATE_OPERATOR* mux(const std::vector<SGATE_SIG>& sel) {
    return b.op_mux(sel, constants(1 << sel.size()));
  }
  // Returns the last list entry, so it counts on find_rom_slice having appended one for m. Connect
  // the multiplexer's loads first, since the search for an output register happens during this
  // call.
  OPT_ROM_POTENTIAL_CANDIDATE* slice(CDB_SGATE_OPERATOR* m) {
    rom.find_rom_slice(m);
    return rom.get_potential_rom_slices().back();
  }
  // A slice whose output feeds one register (with the given controls) and an output pin.
  OPT_ROM_POTENTIAL_CANDIDATE* registered_slice(const std::vector<SGATE_SIG>& sel, const SGATE_DFF_CONTROLS& c = {}) {
    CDB_SGATE_OPERATOR* m = mux(sel);
    b.output("q" + std::to_string(m->get_id()), b.dff(m->get_oterm(0), clk, c));
    return slice(m);
  }
};

TEST(RomSlice, ConstructorChecksTheDepthAndNamesTheMultiplexer) {
  ROM_DESIGN d;
  CDB_SGATE_OPERATOR* m = d.mux({d.addr[0], d.addr[1]});
  // Built directly on the stack, so this slice never enters the inferencer's list and the design's
  // destructor does not see it.
  OPT_ROM_POTENTIAL_CANDIDATE s(m);
  EXPECT_EQ(s.get_address_width(), 2);
  EXPECT_EQ(s.get_depth(), 4);
  EXPECT_EQ(s.get_name_node(), m);
  EXPECT_EQ(s.get_ram_block_type(), 0);
  EXPECT_EQ(s.get_output(), nullptr);

  // A fifth data input breaks the depth rule: two selects address 1 << 2 = 4 words, but the data
  // port now has 5.
  m->insert_unordered_fanin_term(CDB_OPER_PORT_DATA);
  expect_infer_internal_error([&] { OPT_ROM_POTENTIAL_CANDIDATE bad(m); }, "1 << m_address_width == rom_depth");
}

TEST(RomSlice, RegisteredAddressAndOutputAreAbsorbed) {
  ROM_DESIGN d;
  SGATE_DFF_CONTROLS controls;
  // Only the address registers get an enable, while the output register keeps the default
  // controls, so the checks below can tell the signals of the two sides apart.
  controls.ena = d.ena;
  std::vector<SGATE_SIG> q = d.registered(2, controls);
  OPT_ROM_POTENTIAL_CANDIDATE* s = d.registered_slice(q);
  ASSERT_TRUE(s->has_read_address_regs());
  EXPECT_EQ(s->m_registered_address_iterm_vec.size(), 2u);
  EXPECT_EQ(s->m_registered_address_iterm_vec[1]->get_source(), d.addr[1].oterm);
  EXPECT_EQ(s->m_address_register_signals.m_clock_enable->get_source(), d.ena.oterm);
  EXPECT_EQ(s->m_address_register_signals.m_clear, nullptr);  // tied to 0 counts as none
  ASSERT_TRUE(s->has_output_register());
  EXPECT_EQ(s->m_output_register_signals.m_clock_enable, nullptr);  // tied to 1 counts as none
  EXPECT_EQ(s->m_output_register_q, d.b.last_dff()->get_oterm(0));
}

// Register-search cases that leave a slice without the registers of one side.
TEST(RomSlice, RegisterSearchRefusals) {
  struct CASE {
    const char* what;
    int inverted_select;  // -1 none
    bool preset_vcc_on_address;
    bool second_output_load;
    bool different_address_enable;
  };
  const CASE cases[] = {
      {"first select inverted", 0, false, false, false},
      {"later select inverted", 1, false, false, false},
      {"address register with preset tied to 1", -1, true, false, false},
      {"address registers with different enables", -1, false, false, true},
      {"output with two loads", -1, false, true, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ROM_DESIGN d;
    SGATE_DFF_CONTROLS controls;
    if (c.preset_vcc_on_address) controls.apreset = SGATE_SIG::vcc();
    std::vector<SGATE_SIG> q = d.registered(2, controls);
    if (c.different_address_enable) {
      SGATE_DFF_CONTROLS enabled;
      enabled.ena = d.ena;
      // The replacement takes only bit 1's place, so select 0 comes from a register without this
      // enable and select 1 from one with it.
      q[1] = d.b.dff(d.addr[1], d.clk, enabled);
    }
    if (c.inverted_select >= 0) q[c.inverted_select] = !q[c.inverted_select];
    CDB_SGATE_OPERATOR* m = d.mux(q);
    d.b.output("q", d.b.dff(m->get_oterm(0), d.clk));
    if (c.second_output_load) d.b.output("raw", m->get_oterm(0));
    OPT_ROM_POTENTIAL_CANDIDATE* s = d.slice(m);
    // Every case except the double load breaks the address side, so exactly one side is refused
    // each time and the other must still be absorbed. One bad address bit drops both registers,
    // while m_address_iterm_vec keeps the two selects.
    const bool address_refused = !c.second_output_load;
    EXPECT_EQ(s->has_read_address_regs(), !address_refused);
    EXPECT_EQ(s->m_registered_address_iterm_vec.empty(), address_refused);
    EXPECT_EQ(s->has_output_register(), !c.second_output_load);
    EXPECT_EQ(s->m_address_iterm_vec.size(), 2u);
  }
}

TEST(RomSlice, InvertedOutputLoadIsPushedIntoTheConstants) {
  ROM_DESIGN d;
  CDB_SGATE_OPERATOR* m = d.mux({d.addr[0]});
  // The inversion sits between the multiplexer and the register. Complementing the stored words
  // gives the register the same value without it, which is why this search changes the netlist.
  d.b.output("q", d.b.dff(!SGATE_SIG(m->get_oterm(0)), d.clk));
  OPT_ROM_POTENTIAL_CANDIDATE* s = d.slice(m);
  EXPECT_TRUE(s->has_output_register());
  // Data 0 was 0 and data 1 was 1; both flipped.
  EXPECT_TRUE(m->get_port(CDB_OPER_PORT_DATA)->get_iterm(0)->is_vcc());
  EXPECT_TRUE(m->get_port(CDB_OPER_PORT_DATA)->get_iterm(1)->is_gnd());
}

TEST(RomSlice, SortAndGroupingShareSelectSignals) {
  ROM_DESIGN d;
  std::vector<SGATE_SIG> q = d.registered(4);
  OPT_ROM_POTENTIAL_CANDIDATE* wide_a = d.registered_slice(q);
  OPT_ROM_POTENTIAL_CANDIDATE* narrow = d.registered_slice({q[0], q[1], q[2]});
  OPT_ROM_POTENTIAL_CANDIDATE* wide_b = d.registered_slice(q);
  std::list<OPT_ROM_POTENTIAL_CANDIDATE*> list = d.rom.get_potential_rom_slices();
  list.sort(&OPT_ROM_INFERENCE::rom_slice_sort_func);
  // More address bits come first, so the widest slice leads and can act as the main slice for
  // narrower ones; the two of equal width stay in creation order.
  EXPECT_EQ(list, (std::list<OPT_ROM_POTENTIAL_CANDIDATE*>{wide_a, wide_b, narrow}));
  EXPECT_TRUE(d.rom.can_slices_be_merged(wide_a, wide_b));
  EXPECT_TRUE(d.rom.can_slices_be_merged(wide_a, narrow));
  EXPECT_FALSE(d.rom.can_slices_be_merged(narrow, wide_a));  // wider than the main slice
}

TEST(RomSlice, MergeRefusals) {
  struct CASE {
    const char* what;
    bool user_rom;
    bool other_select;
    bool output_enable;
  };
  const CASE cases[] = {
      {"option 501 differs", true, false, false},
      {"select not a subset", false, true, false},
      {"output register signals differ", false, false, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ROM_DESIGN d;
    OPT_ROM_POTENTIAL_CANDIDATE* main = d.registered_slice({d.addr[0], d.addr[1]});
    // Both slices keep two selects, so a refusal for a[2], a[1] against a[0], a[1] comes from the
    // signals and not from the width.
    CDB_SGATE_OPERATOR* m = d.mux({d.addr[c.other_select ? 2 : 0], d.addr[1]});
    if (c.user_rom) {
      // The option is found by instance name, so the multiplexer needs its name before slice()
      // reads the option into m_user_rom.
      m->set_instance_name(d.b.name("user"));
      d.b.option("user", HDB_OPTION_USER_ROM, 1);
    }
    SGATE_DFF_CONTROLS controls;
    if (c.output_enable) controls.ena = d.ena;
    d.b.output("q", d.b.dff(m->get_oterm(0), d.clk, controls));
    OPT_ROM_POTENTIAL_CANDIDATE* other = d.slice(m);
    EXPECT_EQ(other->m_user_rom, c.user_rom);
    EXPECT_FALSE(d.rom.can_slices_be_merged(main, other));
  }
}

TEST(RomSlice, LpmRuleDropsRegistersWithEnableOrClear) {
  ROM_DESIGN d;
  SGATE_DFF_CONTROLS out_controls;
  out_controls.ena = d.ena;
  // The address registers have no enable or clear and stay; the output register has an enable, so
  // the rule drops it from the slice and still accepts the group.
  OPT_ROM_POTENTIAL_CANDIDATE* s = d.registered_slice(d.registered(2), out_controls);
  OPT_ROM_SLICE_VEC group{s};
  EXPECT_TRUE(d.rom.can_lpm_rom_be_used(s, &group));
  EXPECT_TRUE(s->has_read_address_regs());
  EXPECT_FALSE(s->has_output_register());
  EXPECT_EQ(s->m_actual_address_iterm_vec, &s->m_registered_address_iterm_vec);
}

TEST(RomSlice, SyncMemoryRuleMovesAClearFreeOutputRegister) {
  struct CASE {
    const char* what;
    bool output_register;
    bool output_clear;
    bool accepted;
  };
  const CASE cases[] = {
      {"plain output register", true, false, true},
      {"no output register", false, false, false},
      {"output register with clear", true, true, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ROM_DESIGN d;
    std::vector<SGATE_SIG> q = d.registered(2);
    SGATE_DFF_CONTROLS controls;
    // The address registers lack this enable, so finding it among the address signals later proves
    // that the output register's controls moved there.
    controls.ena = d.ena;
    if (c.output_clear) controls.aclr = d.clr;
    OPT_ROM_POTENTIAL_CANDIDATE* s = c.output_register ? d.registered_slice(q, controls) : d.slice(d.mux(q));
    OPT_ROM_SLICE_VEC group{s};
    EXPECT_EQ(d.rom.can_orvsyncram_be_used(s, &group), c.accepted);
    EXPECT_EQ(s->moved_output_registers(), c.accepted);
    if (!c.accepted) continue;
    EXPECT_FALSE(s->has_output_register());
    EXPECT_EQ(s->m_address_register_signals.m_clock->get_source(), d.clk.oterm);
    EXPECT_EQ(s->m_address_register_signals.m_clock_enable->get_source(), d.ena.oterm);
    // After the move the address is taken from the multiplexer's selects, so the original address
    // registers remain outside the memory, ahead of the moved one.
    EXPECT_EQ(s->m_actual_address_iterm_vec, &s->m_address_iterm_vec);
    // A slice can be moved only once: a second call on the same group trips the internal check.
    expect_infer_internal_error([&] { d.rom.can_orvsyncram_be_used(s, &group); },
                                "!main_data_ptr->moved_output_registers()");
  }
}

TEST(RomSlice, RamSlicesComeFirstAndGroupByGate) {
  ROM_DESIGN d;
  std::vector<SGATE_SIG> data{SGATE_SIG::gnd(), SGATE_SIG::gnd()};
  std::vector<SGATE_SIG> a2{d.addr[0], d.addr[1]};
  CDB_SGATE_SYNCHRONOUS_RAM* ram = d.b.sync_ram("ram", a2, a2, data, SGATE_SIG::gnd(), d.clk, d.clk);
  OPT_ROM_POTENTIAL_CANDIDATE bit1(ram, 1), bit0(ram, 0);
  OPT_ROM_POTENTIAL_CANDIDATE* mux_slice = d.slice(d.mux({d.addr[0], d.addr[1], d.addr[2]}));
  EXPECT_EQ(bit1.get_name_node(), ram);
  EXPECT_EQ(bit1.get_address_width(), 2);
  EXPECT_EQ(bit1.m_output_oterm, ram->get_oterm_by_type(DB_OUT_DATAOUT, 1));
  EXPECT_TRUE(OPT_ROM_INFERENCE::rom_slice_sort_func(&bit0, &bit1));
  EXPECT_FALSE(OPT_ROM_INFERENCE::rom_slice_sort_func(&bit1, &bit0));
  // The gate slice wins although it has 2 address bits and the multiplexer slice 3: the kind of
  // node counts before the width.
  EXPECT_TRUE(OPT_ROM_INFERENCE::rom_slice_sort_func(&bit1, mux_slice));
  EXPECT_TRUE(d.rom.can_slices_be_merged(&bit0, &bit1));
  EXPECT_FALSE(d.rom.can_slices_be_merged(&bit0, mux_slice));
  // This order is the telling one: the gate's two address signals are among the multiplexer's
  // three, so neither width nor signals stand against the merge.
  EXPECT_FALSE(d.rom.can_slices_be_merged(mux_slice, &bit0));

  // A RAM gate kept in logic takes neither ROM component.
  OPT_ROM_SLICE_VEC group{&bit0, &bit1};
  EXPECT_TRUE(d.rom.can_lpm_rom_be_used(&bit0, &group));
  ram->set_ram_block_type(4);
  EXPECT_FALSE(d.rom.can_lpm_rom_be_used(&bit0, &group));
  EXPECT_FALSE(d.rom.can_orvsyncram_be_used(&bit0, &group));
}

}  // namespace
