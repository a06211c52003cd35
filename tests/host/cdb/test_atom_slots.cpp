#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_netlist.h"

namespace {

template <typename T>
std::vector<T*> listed(std::span<T* const> slots) {
  return {slots.begin(), slots.end()};
}

// Inputs and outputs added in any interleaving, past the lengths where the slot buffer changes how it
// grows: each side keeps its own slots in creation order, holes stay where terminals were deleted,
// and lookups by port find every terminal.
TEST(AtomSlots, InterleavedTerminalsKeepTheirSlotsThroughGrowth) {
  // Per case: how many terminals in all, and every how-manieth one is an output.
  struct CASE {
    int terminals;
    int output_every;
  };
  for (const CASE& c : {CASE{40, 3}, CASE{70, 1}, CASE{70, 70}, CASE{90, 2}}) {
    SCOPED_TRACE(std::to_string(c.terminals) + " every " + std::to_string(c.output_every));
    CDB_ATOM_NETLIST n("top");
    CDB_ATOM_NODE* mac = n.create_atom(CDB_BASIC_MAC, "m");
    std::vector<CDB_ATOM_ITERM*> ins;
    std::vector<CDB_ATOM_OTERM*> outs;
    for (int k = 0; k < c.terminals; ++k) {
      if (k % c.output_every == 0)
        outs.push_back(mac->add_oterm(DB_DATAOUT, static_cast<unsigned short>(outs.size())));
      else
        ins.push_back(mac->add_iterm(DB_DATAIN, static_cast<unsigned short>(ins.size())));
      ASSERT_EQ(listed(mac->get_iterm_slots()), ins);
      ASSERT_EQ(listed(mac->get_oterm_slots()), outs);
    }
    for (size_t i = 0; i < ins.size(); ++i)
      EXPECT_EQ(mac->get_input_term_by_type(DB_DATAIN, static_cast<unsigned short>(i)), ins[i]);
    for (size_t i = 0; i < outs.size(); ++i)
      EXPECT_EQ(mac->get_output_term_by_type(DB_DATAOUT, static_cast<unsigned short>(i)), outs[i]);

    // A deleted terminal leaves a hole; adding more after that keeps it.
    if (ins.size() > 2) {
      mac->delete_iterm(ins[1]);
      ins[1] = nullptr;
      std::swap(ins[0], ins.back());
      mac->set_ordered_input_term(ins[0], 0);
    }
    mac->delete_oterm(outs[0]);
    outs[0] = nullptr;
    outs.push_back(mac->add_oterm(DB_REGOUT));
    ins.push_back(mac->add_iterm(DB_CLOCK));
    EXPECT_EQ(listed(mac->get_iterm_slots()), ins);
    EXPECT_EQ(listed(mac->get_oterm_slots()), outs);
    EXPECT_EQ(mac->get_output_count(), outs.size() - 1);
  }
}

// Flag bits are their own space: setting and clearing them leaves the parameters alone, and
// parameters leave the bits alone.
TEST(AtomSlots, FlagBitsAreIndependentOfParameters) {
  CDB_ATOM_NETLIST n("top");
  CDB_ATOM_NODE* lut = n.create_atom(CDB_BASIC_LCELL_COMB, "l");
  lut->set_bit(CDB_ATOM_BITS_SHARED_ARITH, false);
  EXPECT_FALSE(lut->test_bit(CDB_ATOM_BITS_SHARED_ARITH));
  lut->set_bit(CDB_ATOM_BITS_SHARED_ARITH, true);
  lut->set_bit(CDB_ATOM_BITS_PR_CREATED, true);
  EXPECT_TRUE(lut->get_int_params().empty());
  lut->set_int_param(3, 7);
  lut->clear_param(3);
  EXPECT_TRUE(lut->test_bit(CDB_ATOM_BITS_SHARED_ARITH));
  EXPECT_TRUE(lut->test_bit(CDB_ATOM_BITS_PR_CREATED));
  lut->set_bit(CDB_ATOM_BITS_SHARED_ARITH, false);
  EXPECT_FALSE(lut->test_bit(CDB_ATOM_BITS_SHARED_ARITH));
  EXPECT_TRUE(lut->test_bit(CDB_ATOM_BITS_PR_CREATED));
  EXPECT_FALSE(lut->test_bit(64));
}

}  // namespace
