// Whole passes on placed designs with register chains: what is converted into LUT-RAM columns, how
// the columns are built and wired, that every data column gives the removed chain's output under
// clocked random stimulus, the MIF file each memory names, and the refusals that leave the netlist
// untouched.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "a2c_interface.h"
#include "atom_cycle_eval.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_stats.h"
#include "cdb_ram_slice_info.h"
#include "fio_file_system.h"
#include "ktl_bool_vector_sys.h"
#include "phopt_shiftreg_mif.h"
#include "shiftreg_blif.h"
#include "shiftreg_fixture.h"
#include "test_support.h"

namespace {

// The MIF folder of the root partition below a project directory.
std::string root_partition_dir(const std::string& project) { return project + "/" + std::string("root"); }

// Chains named c0.. of the given length from inputs in0.. (one chain a row), in any builder.
using DESIGN_BUILDER = std::function<void(CDB_TEST_BUILDER&, CDB_ATOM_NODE* clk)>;

// The returned builder copies its three arguments because run_pass calls it after chains_of has
// returned, once for the reference netlist and once for the design under test. Chain w lies in row
// w, with its input at x = 0, its registers from x = 1 to length and its output pin at length + 1.
// One ena pin serves all the chains.
DESIGN_BUILDER chains_of(int width, int length, bool with_ena = false) {
  return [=](CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk) {
    CDB_ATOM_OTERM* ena = nullptr;
    if (with_ena) {
      auto* e = b.input("ena");
      b.place(e, 0, 0);
      ena = CDB_TEST_BUILDER::out(e);
    }
    for (int w = 0; w < width; ++w) {
      auto* in = b.input("in" + std::to_string(w));
      b.place(in, 0, static_cast<float>(w));
      sr_make_chain(b, clk, "c" + std::to_string(w) + "_", length, CDB_TEST_BUILDER::out(in), 1, w, ena, false);
    }
  };
}

size_t count_kind(CDB_ATOM_NETLIST* n, CDB_ATOM_BASIC_TYPE t) {
  size_t k = 0;
  for (CDB_ATOM_NODE* a : n->nodes())
    if (a->get_basic_type() == t) ++k;
  return k;
}

// Runs both netlists on the same random inputs and counts the cycles, after the first `warmup`,
// in which any output pin differs.
int mismatches(CDB_ATOM_NETLIST* before, CDB_ATOM_NETLIST* after, int cycles, int warmup) {
  ATOM_CYCLE_EVAL a(before), b(after);
  EXPECT_TRUE(a.ok()) << a.error();
  EXPECT_TRUE(b.ok()) << b.error();
  // The fixed seed gives the same stimulus on each run. Input names come from the netlist before
  // the pass and are used for both, so the comparison relies on pins keeping their names.
  std::mt19937 rng(7);
  int bad = 0;
  for (int c = 0; c < cycles; ++c) {
    std::map<std::string, bool> in;
    for (const std::string& name : a.inputs()) in[name] = (rng() & 1) != 0;
    const auto oa = a.cycle(in), ob = b.cycle(in);
    EXPECT_EQ(oa.size(), ob.size());
    // A cycle counts once however many pins differ. The tests here pass a warmup of 0, so the
    // initial memory contents are compared too, not just the steady shifting.
    if (c >= warmup && oa != ob) ++bad;
  }
  return bad;
}

// Members are destroyed from last to first, so the pass goes before the design whose netlist and
// singletons it works on.
struct RUN {
  std::unique_ptr<CDB_ATOM_NETLIST> original;
  std::unique_ptr<SR_DESIGN> design;
  std::unique_ptr<PHOPT_SHIFTREG> pass;
};

// Builds the same design twice, because the pass edits its netlist in place: original keeps the
// registers as the reference, and the copy inside SR_DESIGN is converted.
RUN run_pass(const DESIGN_BUILDER& build, int family = 25, std::vector<std::pair<const char*, const char*>> settings = {},
             const std::function<void(SR_DESIGN&)>& before_start = nullptr) {
  RUN r;
  CDB_TEST_BUILDER ob;
  auto* oclk = ob.input("clk");
  build(ob, oclk);
  r.original = ob.release();
  // With the placement-aware choice off, the pass leaves a fixed number of registers in front and
  // behind, two each unless the test sets other counts. The register counts expected below rely on
  // that.
  settings.push_back({"phopt_shift_reg_placement_aware_extra_regs", "off"});
  r.design = std::make_unique<SR_DESIGN>(family, settings);
  build(r.design->b(), r.design->clk());
  r.design->start();
  // Called once start() has installed the netlist, which a hook may walk through d.netlist(), and
  // before the pass exists.
  if (before_start) before_start(*r.design);
  r.pass = r.design->pass();
  // The refusal cases come through here as well, so true means that the pass ran to its end, not
  // that it converted something.
  EXPECT_TRUE(r.pass->Run());
  return r;
}

TEST(ShiftRegisterConversion, FourChainsBecomeOneMemoryThatShiftsAlike) {
  RUN r = run_pass(chains_of(4, 20));
  CDB_ATOM_NETLIST* n = r.design->netlist();
  // Two registers in front and two behind stay; of the 16 between, the first stays too.
  EXPECT_EQ(r.pass->get_groups_converted(), 1);
  // Each chain loses 15 registers and keeps 5, which leaves 20 in total. The memory has 4 data
  // columns and, since 15 words need 4 address bits, 4 columns each for the write and the read
  // address.
  EXPECT_EQ(count_kind(n, CDB_BASIC_FF), 4u * (20 - 15));
  EXPECT_EQ(count_kind(n, CDB_BASIC_LUTRAM), 4u + 2 * 4);
  EXPECT_EQ(sr_debug_lines("Created 1 out of 1 candidate shift registers.").size(), 1u);
  EXPECT_EQ(sr_debug_lines("Inferred shift register of depth 15, width 4 (incl. counter 12), clock enable no. First DFF ")
                .size(),
            1u);
  EXPECT_EQ(sr_debug_lines("Finish PHOPT shift-register inference").size(), 1u);

  // Columns, parameters and wiring.
  const std::string mif = root_partition_dir(r.design->project_dir()) + "/mifs/phopt_created_mif_0.mif";
  // Indexed by bit position in the memory word: 0 to 3 hold the write address, 4 to 7 the read
  // address and 8 to 11 the data of chains 0 to 3. Atoms are found by the end of their name, so a
  // prefix does not matter.
  std::vector<CDB_ATOM_NODE*> col(12);
  for (int k = 0; k < 12; ++k) {
    const std::string name = k < 4 ? "sr_lutram_waddr" + std::to_string(k)
                                   : k < 8 ? "sr_lutram_raddr" + std::to_string(k - 4)
                                           : "sr_lutram_dout" + std::to_string(k - 8);
    col[k] = nullptr;
    for (CDB_ATOM_NODE* a : n->nodes())
      if (a->is_lutram() && a->get_name().size() >= name.size() &&
          a->get_name().compare(a->get_name().size() - name.size(), name.size(), name) == 0)
        col[k] = a;
    ASSERT_NE(col[k], nullptr) << name;
    long long v = 0;
    for (auto [param, value] : std::vector<std::pair<int, long long>>{
             {128, 4}, {38, 1}, {130, 0}, {129, k}, {131, 15}, {126, 16}, {127, 12}, {132, 1}}) {
      ASSERT_TRUE(col[k]->get_int_param(param, &v)) << param;
      EXPECT_EQ(v, value) << name << " parameter " << param;
    }
    std::string path;
    ASSERT_TRUE(col[k]->get_string_param(1, &path));
    EXPECT_EQ(path, mif);
    CDB_RAM_SLICE_INFO info;
    ASSERT_TRUE(cdb_get_ram_slice_info(col[k]->get_output_term_by_type(DB_LUTRAM_OUT), &info));
    EXPECT_EQ(info.get_first_bit(), k);
    // The depth of 15 is rounded up to the 16 words that four address bits reach.
    EXPECT_EQ(info.get_logical_depth(), 16);
    EXPECT_EQ(info.get_logical_width(), 12);
    EXPECT_EQ(info.get_mif_name(), mif);
    EXPECT_EQ(info.get_last_address(), 15);
  }
  // The memory is its own counter: each column, address columns included, is addressed by columns
  // 0 to 7. Word a holds read address a + 1 and write address a + 15, modulo 16. While address r
  // is read, the write thus goes to r + 14, which is read 14 clocks later; the output register
  // adds one, giving the delay of 15.
  for (int k = 0; k < 12; ++k) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(col[k]->get_input_term_by_type(DB_LUTRAM_WADDR, i)->get_source(), col[i]->get_output_term_by_type(DB_LUTRAM_OUT));
      EXPECT_EQ(col[k]->get_input_term_by_type(DB_LUTRAM_RADDR, i)->get_source(),
                col[4 + i]->get_output_term_by_type(DB_LUTRAM_OUT));
    }
    const CDB_ATOM_ITERM* we = col[k]->get_input_term_by_type(DB_LUTRAM_WRITE_ENABLE);
    // The address columns must never be written, or the counter sequence would be lost. The data
    // columns take a new word on each clock.
    if (k < 8) {
      ASSERT_NE(we->get_source(), nullptr);
      EXPECT_EQ(we->get_source()->get_my_node()->get_name(), "GND_CELL");
    } else {
      EXPECT_TRUE(we->is_logical_vcc());
    }
    EXPECT_EQ(col[k]->get_input_term_by_type(DB_LUTRAM_ENA0), nullptr);
  }
  // Chain w keeps c<w>_0, c<w>_1 (front), c<w>_2 (the memory's first register) and c<w>_18, c<w>_19.
  for (int w = 0; w < 4; ++w) {
    const std::string c = "c" + std::to_string(w) + "_";
    for (int i : {0, 1, 2, 18, 19}) EXPECT_NE(r.design->atom(c + std::to_string(i)), nullptr) << c << i;
    // The 15 registers from 3 to 17 are the memory's depth, so register 18 sees register 2 with
    // the same delay as before.
    for (int i = 3; i <= 17; ++i) EXPECT_EQ(r.design->atom(c + std::to_string(i)), nullptr) << c << i;
    EXPECT_EQ(r.design->atom(c + "18")->get_input_term_by_type(DB_FF_DATA)->get_source(),
              col[8 + w]->get_output_term_by_type(DB_LUTRAM_OUT));
    EXPECT_EQ(col[8 + w]->get_input_term_by_type(DB_LUTRAM_DATA_IN)->get_source()->get_my_node(),
              r.design->atom(c + "2"));
  }
  // The MIF file is the counter's contents, byte for byte.
  std::vector<KTL_BOOL_VECTOR> cols(12);
  // Only the eight address columns get contents; the four data columns stay zero.
  for (KTL_BOOL_VECTOR& v : cols) v.resize(16, false);
  create_content(12, 15, 4, cols);
  const std::string expect = r.design->project_dir() + "/expected.mif";
  ASSERT_TRUE(create_mif_file(FIO_PATH(r.design->project_dir(), "expected.mif"), 12, 15, 4, cols));
  EXPECT_EQ(test_support::read_file(mif), test_support::read_file(expect));

  // The same outputs as the registers had, once the memory has been round once.
  EXPECT_EQ(mismatches(r.original.get(), n, 400, 0), 0);
}

TEST(ShiftRegisterConversion, ClockEnableIsWiredAndGatesTheMemory) {
  RUN r = run_pass(chains_of(3, 20, true));
  CDB_ATOM_NETLIST* n = r.design->netlist();
  ASSERT_EQ(r.pass->get_groups_converted(), 1);
  size_t columns = 0;
  for (CDB_ATOM_NODE* a : n->nodes()) {
    if (!a->is_lutram()) continue;
    ++columns;
    // The address columns need the enable as much as the data columns: a counter that went on
    // while the chains hold would bring words out too early.
    for (DB_INPUT_PORT_TYPE port : {DB_LUTRAM_ENA0, DB_LUTRAM_ENA1}) {
      const CDB_ATOM_ITERM* e = a->get_input_term_by_type(port);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->get_source()->get_my_node()->get_name(), "ena");
    }
  }
  EXPECT_EQ(columns, 3u + 8);
  // ena is random like the other inputs, so only about half of the cycles shift, hence the longer
  // run.
  EXPECT_EQ(mismatches(r.original.get(), n, 600, 0), 0);
}

TEST(ShiftRegisterConversion, LongChainsAreCutIntoEqualSubchains) {
  // 70 registers without extra registers: three subchains of 23, one register left over.
  RUN r = run_pass(chains_of(2, 70), 25,
                   {{"phopt_shift_reg_forward_extra_regs", "0"}, {"phopt_shift_reg_back_extra_regs", "0"},
                    {"phopt_shiftreg_debug", "on"}});
  CDB_ATOM_NETLIST* n = r.design->netlist();
  EXPECT_EQ(sr_debug_lines("Replace a chain of length 70 by 3 subchains of length 23").size(), 1u);
  // Each subchain of 23 keeps its first register and moves 22 into the memory, so 4 of the 70
  // registers stay in each chain.
  EXPECT_EQ(count_kind(n, CDB_BASIC_FF), 2u * (70 - 3 * 22));
  // Three subchains in each of two chains give 6 data columns. A depth of 22 needs 5 address bits,
  // used once for writing and once for reading.
  EXPECT_EQ(count_kind(n, CDB_BASIC_LUTRAM), 6u + 2 * 5);
  // The subchains cover registers 0 to 68, so the last register is the one left over.
  EXPECT_NE(r.design->atom("c0_69"), nullptr);
  EXPECT_EQ(mismatches(r.original.get(), n, 400, 0), 0);
}

TEST(ShiftRegisterConversion, MultiTapChainBecomesOneMemoryWithAColumnPerTap) {
  // 48 registers read after the 16th and the 32nd too: three taps of 16, one data column each.
  RUN r = run_pass(
      [](CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk) {
        auto* in = b.input("in");
        b.place(in, 0, 0);
        auto regs = sr_make_chain(b, clk, "t", 48, CDB_TEST_BUILDER::out(in), 1, 0, nullptr, false);
        // Indices 15 and 31 are the 16th and 32nd registers. The third tap is the chain's end,
        // which sr_make_chain has already connected to t_o.
        for (int tap : {15, 31}) b.place(b.output("tap" + std::to_string(tap), CDB_TEST_BUILDER::out(regs[tap])), 20, 3);
      },
      25, {{"phopt_shift_reg_forward_extra_regs", "0"}, {"phopt_shift_reg_back_extra_regs", "0"}});
  CDB_ATOM_NETLIST* n = r.design->netlist();
  ASSERT_EQ(r.pass->get_groups_converted(), 1);
  ASSERT_EQ(r.pass->get_candidates().size(), 1u);
  EXPECT_EQ(r.pass->get_candidates().front().m_number_of_taps, 3);
  EXPECT_EQ(count_kind(n, CDB_BASIC_LUTRAM), 3u + 2 * 4);
  // Each tap of 16 keeps one register and puts 15 into its column, so 3 of the 48 remain.
  EXPECT_EQ(count_kind(n, CDB_BASIC_FF), 3u);
  EXPECT_EQ(mismatches(r.original.get(), n, 300, 0), 0);
}

TEST(ShiftRegisterConversion, RegistersWithAClearTiedInactiveAreConverted) {
  RUN r = run_pass(
      [](CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk) {
        chains_of(2, 20)(b, clk);
        // A clear tied to GND is inactive and does not disqualify a register, while one tied to
        // VCC or driven by a signal would.
        for (CDB_ATOM_NODE* a : b.netlist()->nodes())
          if (a->is_ff()) b.netlist()->tie(a->add_iterm(DB_CLR), false);
      },
      25, {{"phopt_shift_reg_min_register_num", "16"}});
  EXPECT_EQ(r.pass->get_groups_converted(), 1);
  EXPECT_EQ(mismatches(r.original.get(), r.design->netlist(), 300, 0), 0);
}

TEST(ShiftRegisterConversion, Family45PutsALockedRoutingRegisterInFrontOfEachColumn) {
  RUN r = run_pass(chains_of(2, 20), 45, {{"phopt_shift_reg_min_register_num", "16"}});
  CDB_ATOM_NETLIST* n = r.design->netlist();
  ASSERT_EQ(r.pass->get_groups_converted(), 1);
  int extra = 0;
  for (CDB_ATOM_NODE* a : n->nodes()) {
    if (!a->is_lutram()) continue;
    // Checked for the address columns too, not just for those that carry chain data.
    const CDB_ATOM_NODE* f = a->get_input_term_by_type(DB_LUTRAM_DATA_IN)->get_source()->get_my_node();
    ASSERT_TRUE(f->is_ff());
    EXPECT_EQ(f->get_phys_impl(), 401);
    EXPECT_EQ(f->get_name().rfind("sr_portadatain_reg[") != std::string::npos, true) << f->get_name();
    std::string value;
    ASSERT_TRUE(A2C_INTERFACE::get_instance()->get_atom_metadata(f, "RETIMER_NO_TOUCH", &value));
    EXPECT_EQ(value, "LOCKED");
    ++extra;
  }
  // Two data columns and 2 * 4 address columns, each reached through a register of its own kind in
  // front of its data input.
  EXPECT_EQ(extra, 2 + 2 * 4);
  // With the column's registered write port, the data register keeps the timing of the chain.
  EXPECT_EQ(mismatches(r.original.get(), n, 300, 0), 0);
}

TEST(ShiftRegisterConversion, RefusalsLeaveTheNetlistAsItWas) {
  struct CASE {
    const char* what;
    DESIGN_BUILDER build;
    std::vector<std::pair<const char*, const char*>> settings;
    std::function<void(SR_DESIGN&)> prepare;
    const char* line;  // the refusal's line on the module channel, or null
  };
  // The cases stop the pass at different points: on the size of the group, on the registers left
  // after the extra ones (10 + 10 of 20 leaves none), on the memory file, on the clock enable and
  // on the placement.
  const std::vector<CASE> cases = {
      {"too small", chains_of(3, 12), {}, nullptr, nullptr},
      {"front and back take the whole chain",
       chains_of(4, 20),
       {{"phopt_shift_reg_forward_extra_regs", "10"}, {"phopt_shift_reg_back_extra_regs", "10"}},
       nullptr,
       nullptr},
      {"unwritable MIF folder", chains_of(4, 20), {},
       [](SR_DESIGN& d) {
         // A plain file named mifs takes the place of the folder, so the folder cannot be made and
         // the memory has nowhere to put its contents.
         FIO_FILE_SYSTEM::mkdir(root_partition_dir(d.project_dir()).c_str());
         test_support::write_file(root_partition_dir(d.project_dir()) + "/mifs", "in the way");
       },
       "Cannot write the memory initialization file"},
      {"clock enable across a partition boundary",
       [](CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk) {
         // The enable comes from an output of this box instead of a pin, which is what makes it
         // cross a boundary.
         auto* box = b.black_box("box", {}, 1, true);
         b.place(box, 0, 0);
         for (int w = 0; w < 4; ++w) {
           auto* in = b.input("in" + std::to_string(w));
           b.place(in, 0, static_cast<float>(w));
           sr_make_chain(b, clk, "c" + std::to_string(w) + "_", 20, CDB_TEST_BUILDER::out(in), 1, w,
                         box->get_output_term_by_type(DB_DATAOUT), false);
         }
       },
       {},
       nullptr,
       "Clock-enable connection across partition boundaries. Skip this shift-register"},
      {"unplaced chain ends",
       chains_of(4, 20),
       {{"phopt_shiftreg_debug", "on"}},
       [](SR_DESIGN& d) {
         // Moves the registers of the installed netlist only; the reference copy is a separate
         // netlist.
         for (CDB_ATOM_NODE* a : d.netlist()->nodes())
           if (a->is_ff()) a->set_eplace_location(-1, -1);
       },
       "Unplaced shift-register chain. Skip this shift-register"},
  };
  for (const CASE& c : cases) {
    RUN r = run_pass(c.build, 25, c.settings, c.prepare);
    EXPECT_EQ(r.pass->get_groups_converted(), 0) << c.what;
    EXPECT_EQ(count_kind(r.design->netlist(), CDB_BASIC_LUTRAM), 0u) << c.what;
    // Counting both kinds shows that no register was removed and no column was left behind by an
    // attempt that was given up.
    EXPECT_EQ(count_kind(r.design->netlist(), CDB_BASIC_FF), count_kind(r.original.get(), CDB_BASIC_FF)) << c.what;
    if (c.line) {
      EXPECT_EQ(sr_debug_lines(c.line).size(), 1u) << c.what;
    }
    // A refused group must not use up a file number, even when the refusal comes from the memory
    // file itself.
    EXPECT_EQ(r.pass->get_file_counter(), 0) << c.what;
  }
}

// The converted netlist against the registers it replaced, proven by berkeley-abc's sequential
// equivalence check; a memory with one initial bit changed must fail it.
TEST(ShiftRegisterConversion, ConvertedDesignsAreSequentiallyEquivalent) {
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
  struct CASE {
    const char* what;
    DESIGN_BUILDER build;
    std::vector<std::pair<const char*, const char*>> settings;
    int family = 25;
  };
  // Each case ends with a depth of 9: 10 registers less the first, or 12 less one in front, one
  // behind and the first. That takes 16 words in 2 + 2 * 4 columns, so the BLIF has 160 latches
  // for memory words, and longer chains would make the proof grow quickly.
  const std::vector<CASE> cases = {
      {"family 45", chains_of(2, 10), {{"phopt_shift_reg_forward_extra_regs", "0"}, {"phopt_shift_reg_back_extra_regs", "0"}, {"phopt_shift_reg_min_register_num", "16"}}, 45},
      {"two chains", chains_of(2, 10), {{"phopt_shift_reg_forward_extra_regs", "0"}, {"phopt_shift_reg_back_extra_regs", "0"}, {"phopt_shift_reg_min_register_num", "16"}}},
      {"clock enable", chains_of(2, 12, true), {{"phopt_shift_reg_forward_extra_regs", "1"}, {"phopt_shift_reg_back_extra_regs", "1"}, {"phopt_shift_reg_min_register_num", "16"}}},
  };
  for (const CASE& c : cases) {
    RUN r = run_pass(c.build, c.family, c.settings);
    // Without a conversion the check would compare two equal netlists and prove nothing.
    ASSERT_EQ(r.pass->get_groups_converted(), 1) << c.what;
    std::string error;
    const std::string before = sr_write_blif(r.original.get(), &error);
    ASSERT_FALSE(before.empty()) << error;
    const std::string after = sr_write_blif(r.design->netlist(), &error);
    ASSERT_FALSE(after.empty()) << error;
    // Same converted netlist with word 1 of one column inverted. The counter steps 0, 1, 2, so
    // that word is read in the second enabled cycle, before a write reaches it.
    const std::string broken = sr_write_blif(r.design->netlist(), &error, 1);
    const std::string dir = r.design->project_dir();
    test_support::write_file(dir + "/before.blif", before);
    test_support::write_file(dir + "/after.blif", after);
    test_support::write_file(dir + "/broken.blif", broken);
    std::string log;
    // The two sides hold different registers, so they cannot be matched latch by latch; dsec
    // compares their behaviour from the initial states.
    EXPECT_TRUE(test_support::abc_equivalent("dsec", dir + "/before.blif", dir + "/after.blif", &log)) << c.what << "\n" << log;
    EXPECT_FALSE(test_support::abc_equivalent("dsec", dir + "/before.blif", dir + "/broken.blif", &log)) << c.what << "\n" << log;
  }
}

}  // namespace
