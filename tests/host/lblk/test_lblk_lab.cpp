/*
 * Feeds hand-made atom descriptors to LBLK_LAB and checks verdict, reason codes, chosen slots and
 * JSON output. A LAB is 60 slots in ten ALEs of six; in each ALE offsets 0 and 3 take LUTs and the
 * other four take registers. A transaction names atoms at fixed slots, half-ALE groups and atoms
 * the model must place itself. It holds pointers to the descriptors, which therefore have to
 * outlive the call.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lblk_lab.h"

namespace {

// Descriptor builders: nets are plain numbers; atom ids double as the nets they drive.
LBLK_ATOM_DESC lut(unsigned id, std::vector<LBLK_NET> inputs) {
  // The output net equals the id, so a register whose data net is this id is fed by this LUT.
  LBLK_ATOM_DESC d;
  d.id = id;
  d.name = "lut" + std::to_string(id);
  d.kind = LBLK_ATOM_KIND::LUT;
  d.num_data_inputs = static_cast<int>(inputs.size());
  d.data_nets = std::move(inputs);
  d.out_nets = {static_cast<LBLK_NET>(id)};
  return d;
}

// By default registers share clock 900 and have no enable or clear, so a case meets a
// control-signal limit only when it passes other nets.
LBLK_ATOM_DESC ff(unsigned id, LBLK_NET data, LBLK_NET clk = 900, LBLK_NET ena = LBLK_NO_NET,
                  LBLK_NET clr = LBLK_NO_NET) {
  LBLK_ATOM_DESC d;
  d.id = id;
  d.name = "ff" + std::to_string(id);
  d.kind = LBLK_ATOM_KIND::FF;
  d.data_nets = {data};
  d.clock_net = clk;
  d.ena_net = ena;
  d.clear_net = clr;
  d.out_nets = {static_cast<LBLK_NET>(id)};
  return d;
}

LBLK_ATOM_DESC other(unsigned id) {
  LBLK_ATOM_DESC d;
  d.id = id;
  d.kind = LBLK_ATOM_KIND::OTHER;
  return d;
}

// Distinct input nets starting at `base`.
std::vector<LBLK_NET> nets(int n, LBLK_NET base) {
  std::vector<LBLK_NET> v;
  for (int i = 0; i < n; ++i) v.push_back(base + i);
  return v;
}

// One row of the legality table; fixed and pool own the descriptors that make_tx points to.
struct CASE {
  const char* name;
  std::vector<std::pair<int, LBLK_ATOM_DESC>> fixed;
  // The three places are the LUT, the first register and the second register of one half ALE, so
  // {0, -1, 1} leaves the first register empty.
  std::vector<std::array<int, 3>> groups;  // indices into `pool`, -1 for none
  std::vector<LBLK_ATOM_DESC> pool;
  std::vector<int> unplaced;  // indices into `pool`
  bool legal;
  // Compared as a complete list, so an illegal case must trigger its own reason and no other.
  std::vector<int> reasons;
  std::vector<std::pair<unsigned, int>> where;  // atom id -> expected slot
  bool prefer_dedicated = false;
};

std::vector<CASE> cases() {
  std::vector<CASE> c;
  c.push_back({"empty", {}, {}, {}, {}, true, {}, {}});
  c.push_back({"lut_at_lut_position", {{3, lut(1, nets(4, 100))}}, {}, {}, {}, true, {}, {{1, 3}}});
  c.push_back({"lut_at_register_position", {{1, lut(1, nets(2, 100))}}, {}, {}, {}, false, {3}, {}});
  c.push_back({"register_at_lut_position", {{6, ff(1, 100)}}, {}, {}, {}, false, {4}, {}});
  c.push_back({"pin_in_a_lab", {{0, other(1)}}, {}, {}, {}, false, {5}, {}});
  // Slots run from 0 to 59, so 60 is the first one outside.
  c.push_back({"slot_out_of_range", {{60, lut(1, nets(2, 100))}}, {}, {}, {}, false, {1}, {}});
  c.push_back({"six_lut_with_busy_sibling",
               {{0, lut(1, nets(6, 100))}, {3, lut(2, {100, 101})}}, {}, {}, {}, false, {6}, {}});
  // A sibling LUT without inputs does not count as busy, so the 6-input LUT may stay.
  c.push_back({"six_lut_with_zero_input_sibling", {{0, lut(1, nets(6, 100))}, {3, lut(2, {})}}, {}, {}, {}, true, {}, {}});
  c.push_back({"two_five_luts_without_sharing",
               {{0, lut(1, nets(5, 100))}, {3, lut(2, nets(5, 200))}}, {}, {}, {}, false, {7}, {}});
  // Nets 100 to 104 and 103 to 107 share two, leaving 8 distinct inputs; the row before has 10 and
  // fails.
  c.push_back({"two_five_luts_sharing_two",
               {{0, lut(1, nets(5, 100))}, {3, lut(2, nets(5, 103))}}, {}, {}, {}, true, {}, {}});
  c.push_back({"three_clocks", {{1, ff(1, 100, 900)}, {2, ff(2, 101, 901)}, {4, ff(3, 102, 902)}}, {}, {}, {},
               false, {9}, {}});
  // The pairs are (900, 1), (900, 2), (900, 3) and 901 without an enable: four pairs but only two
  // clocks, so reason 9 stays out.
  c.push_back({"four_clock_enable_pairs",
               {{1, ff(1, 100, 900, 1)}, {2, ff(2, 101, 900, 2)}, {4, ff(3, 102, 900, 3)}, {5, ff(4, 103, 901)}},
               {}, {}, {}, false, {8}, {}});
  c.push_back({"three_pairs_are_fine",
               {{1, ff(1, 100, 900, 1)}, {2, ff(2, 101, 900, 2)}, {4, ff(3, 102, 901)}}, {}, {}, {}, true, {}, {}});
  c.push_back({"three_clears", {{1, ff(1, 100, 900, -1, 7)}, {2, ff(2, 101, 900, -1, 8)}, {4, ff(3, 102, 900, -1, 9)}},
               {}, {}, {}, false, {10}, {}});
  {
    // Twenty LUTs with three private nets each need 60 LAB lines, while each ALE sees only 6
    // distinct inputs, so no ALE limit interferes.
    CASE k{"too_many_lab_lines", {}, {}, {}, {}, false, {13}, {}};
    for (int a = 0; a < 10; ++a)
      for (int h : {0, 3}) k.fixed.push_back({a * 6 + h, lut(static_cast<unsigned>(a * 6 + h + 1), nets(3, 1000 + 3 * (a * 6 + h)))});
    c.push_back(k);
  }
  {
    // The same 20 LUTs, each reading its neighbour's output: internal nets need no LAB line.
    CASE k{"lab_internal_nets_are_free", {}, {}, {}, {}, true, {}, {}};
    for (int a = 0; a < 10; ++a)
      for (int h : {0, 3}) {
        unsigned id = static_cast<unsigned>(a * 6 + h + 1);
        // Ids run 1, 4, 7 up to 58, so id + 3 and id + 6 are the outputs of the next two LUTs.
        // Only 61 and 64, past the last LUT, and the twenty nets from 5000 up come from outside,
        // 22 in all.
        k.fixed.push_back({a * 6 + h, lut(id, {LBLK_NET(id + 3), LBLK_NET(id + 6), LBLK_NET(5000 + id)})});
      }
    c.push_back(k);
  }
  // The LUT takes slot 3, the first free LUT position. Its register goes to slot 2, the first free
  // register, although slot 4 lies beside the LUT that feeds it.
  c.push_back({"unplaced_first_fit", {{0, lut(1, nets(2, 100))}, {1, ff(2, 1)}}, {}, {lut(3, nets(2, 200)), ff(4, 3)},
               {0, 1}, true, {}, {{3, 3}, {4, 2}}});
  // Slot 3 is free, but its sibling has four inputs, so the 6-input LUT moves on to the next ALE.
  c.push_back({"unplaced_six_lut_skips_busy_ale", {{0, lut(1, nets(4, 100))}}, {}, {lut(2, nets(6, 200))}, {0}, true, {},
               {{2, 6}}});
  c.push_back({"half_ale_group_in_second_register", {{0, lut(1, nets(2, 100))}}, {{0, -1, 1}},
               {lut(2, nets(2, 200)), ff(3, 2)}, {}, true, {}, {{2, 3}, {3, 5}}});
  // Slot 3 could take the LUT, but register 9 holds slot 4. A group is placed whole or not at all,
  // so both atoms move to slots 6 and 7.
  c.push_back({"half_ale_group_needs_free_half", {{0, lut(1, nets(2, 100))}, {4, ff(9, 300)}}, {{0, 1, -1}},
               {lut(2, nets(5, 200)), ff(3, 2)}, {}, true, {}, {{2, 6}, {3, 7}}});
  {
    CASE k{"no_free_lut_position", {}, {}, {lut(99, {1})}, {0}, false, {14}, {}};
    // All of these read the same two nets, so the lack of a LUT position is the only thing wrong.
    for (int s = 0; s < 60; s += 3) k.fixed.push_back({s, lut(static_cast<unsigned>(s + 1), {1, 2})});
    c.push_back(k);
  }
  // The register reads net 2, driven by the LUT at slot 3, so the preference picks slot 4. The
  // next row has the same atoms without the option and gets slot 1.
  c.push_back({"prefer_dedicated_register", {{0, lut(1, {100})}, {3, lut(2, {101})}}, {}, {ff(3, 2)}, {0}, true, {},
               {{3, 4}}, true});
  c.push_back({"without_preference_first_fit", {{0, lut(1, {100})}, {3, lut(2, {101})}}, {}, {ff(3, 2)}, {0}, true, {},
               {{3, 1}}});
  // The two descriptors are separate objects with equal ids, so duplicates are recognised by id
  // and not by address.
  c.push_back({"same_atom_twice", {{0, lut(1, {100})}}, {}, {lut(1, {100})}, {0}, false, {2}, {}});
  return c;
}

// The transaction stores addresses inside k, so k must stay alive and unmodified as long as the
// result is used.
LBLK_DESC_TX make_tx(const CASE& k) {
  LBLK_DESC_TX tx;
  for (const auto& [slot, d] : k.fixed) tx.fixed.emplace_back(slot, &d);
  auto at = [&](int i) -> const LBLK_ATOM_DESC* { return i < 0 ? nullptr : &k.pool[static_cast<size_t>(i)]; };
  for (const auto& g : k.groups) tx.half_ales.push_back({at(g[0]), at(g[1]), at(g[2])});
  for (int i : k.unplaced) tx.unplaced.push_back(at(i));
  return tx;
}

}  // namespace

TEST(LblkLab, LegalityCasesThroughApplyAndCheckOnly) {
  for (const CASE& k : cases()) {
    SCOPED_TRACE(k.name);
    LBLK_OPTS opts;
    opts.m_prefer_dedicated = k.prefer_dedicated;
    LBLK_DESC_TX tx = make_tx(k);

    // check_only on a model holding another LAB leaves that model as it was.
    LBLK_LAB held;
    LBLK_ATOM_DESC keep = lut(77, {1});
    LBLK_DESC_TX keep_tx;
    keep_tx.fixed.emplace_back(9, &keep);
    ASSERT_TRUE(held.apply_descs(keep_tx, LBLK_OPTS()));
    // The verdict has to come from the transaction alone: the legal case with internal nets puts
    // its own LUT at slot 9, which is taken in held.
    EXPECT_EQ(held.check_only_descs(tx, opts), k.legal);
    EXPECT_TRUE(held.is_legal());
    EXPECT_EQ(held.get_slot_of_id(77), 9);
    EXPECT_EQ(held.get_desc(9)->name, "lut77");

    LBLK_LAB lab;
    EXPECT_EQ(lab.apply_descs(tx, opts), k.legal);
    EXPECT_EQ(lab.get_reasons(), k.reasons);
    for (auto [id, slot] : k.where) EXPECT_EQ(lab.get_slot_of_id(id), slot) << "atom " << id;
  }
}

TEST(LblkLab, TheLastCallsOptionsAreRecorded) {
  LBLK_ATOM_DESC l = lut(1, {100});
  LBLK_DESC_TX tx;
  tx.fixed = {{0, &l}};
  LBLK_OPTS o;
  o.m_mode = 4;
  o.m_prefer_dedicated = true;
  // The counter and the recorded options belong to the class, so other tests change them too and
  // only the difference is meaningful.
  const long long before = LBLK_LAB::num_calls();
  LBLK_LAB lab;
  EXPECT_TRUE(lab.check_only_descs(tx, o));
  EXPECT_EQ(LBLK_LAB::num_calls(), before + 1);
  EXPECT_EQ(LBLK_LAB::last_call_opts().m_mode, 4);
  EXPECT_TRUE(LBLK_LAB::last_call_opts().m_prefer_dedicated);
  // Ties the test to the memory layout of LBLK_OPTS: inserting or reordering members can move this
  // byte and fail here.
  EXPECT_TRUE(reinterpret_cast<const unsigned char*>(&o)[11]) << "the twelfth byte";
}

TEST(LblkLab, ReasonsAreReadable) {
  EXPECT_STREQ(lblk_reason_text(13), "too many LAB lines");
  EXPECT_STREQ(lblk_reason_text(6), "6-input LUT without a free sibling");
  EXPECT_STREQ(lblk_reason_text(99), "");
}

TEST(LblkLab, DedicatedConnectionsAndLimitsFromOptions) {
  LBLK_ATOM_DESC l = lut(1, {100, 101}), f = ff(2, 1), g = ff(3, 555);
  LBLK_DESC_TX tx;
  tx.fixed = {{0, &l}, {2, &f}, {4, &g}};
  LBLK_LAB lab;
  ASSERT_TRUE(lab.apply_descs(tx, LBLK_OPTS()));
  // Register f reads net 1 from the LUT in its own half, so it has a dedicated connection. Nets
  // 100, 101 and 555 come from outside, which gives the 3 LAB inputs; clock 900 is not counted.
  EXPECT_EQ(lab.get_ale(0).num_dedicated_connections(), 1);
  EXPECT_EQ(lab.get_num_lab_inputs(), 3);
  LBLK_OPTS tight;
  tight.m_max_lab_inputs = 2;
  EXPECT_FALSE(lab.apply_descs(tx, tight));
  EXPECT_TRUE(lab.has_reason(LBLK_REASON_LAB_LINES));
  // The limit stays at 2 against 3 inputs, so success shows that the flag disables the check. It
  // also shows that a failed apply does not spoil the next one.
  tight.m_check_lab_lines = false;
  EXPECT_TRUE(lab.apply_descs(tx, tight));
}

TEST(LblkLab, JsonOfALab) {
  LBLK_ATOM_DESC l = lut(1, {100, 101}), f = ff(2, 1);
  LBLK_DESC_TX tx;
  tx.fixed = {{6, &l}, {7, &f}};
  LBLK_LAB lab;
  ASSERT_TRUE(lab.apply_descs(tx, LBLK_OPTS()));
  json::Object o = lab.toJson(nullptr);
  std::vector<std::string> names;
  for (const auto& m : o) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"legal", "reasons", "lab_inputs", "ales"}));
  EXPECT_TRUE(o.Find("legal")->As<json::Boolean>()->Value());
  EXPECT_EQ(o.Find("lab_inputs")->As<json::Number>()->Value(), 2);
  const json::Array* ales = o.Find("ales")->As<json::Array>();
  // Empty ALEs are listed too, so the array index equals the ALE number, while slots lists only
  // occupied positions.
  ASSERT_EQ(ales->Size(), 10u);
  const json::Object* ale1 = (*ales)[1].As<json::Object>();
  EXPECT_EQ(ale1->Find("dedicated")->As<json::Number>()->Value(), 1);
  const json::Array* slots = ale1->Find("slots")->As<json::Array>();
  ASSERT_EQ(slots->Size(), 2u);
  const json::Object* s0 = (*slots)[0].As<json::Object>();
  EXPECT_EQ(s0->Find("slot")->As<json::Number>()->Value(), 6);
  EXPECT_EQ(s0->Find("atom")->As<json::String>()->Value(), "lut1");
  EXPECT_EQ(s0->Find("kind")->As<json::String>()->Value(), "lut");
  EXPECT_EQ(s0->Find("inputs")->As<json::Number>()->Value(), 2);
  EXPECT_EQ((*slots)[1].As<json::Object>()->Find("kind")->As<json::String>()->Value(), "ff");
  EXPECT_TRUE((*ales)[0].As<json::Object>()->Find("slots")->As<json::Array>()->Empty());

  // An illegal LAB lists its reasons with code and text, and prints them.
  LBLK_ATOM_DESC bad = ff(5, 1);
  tx.fixed = {{0, &bad}};
  EXPECT_FALSE(lab.apply_descs(tx, LBLK_OPTS()));
  // Replaces the object that ales, ale1 and slots point into, so those pointers must not be used
  // from here on.
  o = lab.toJson(nullptr);
  const json::Object* r = (*o.Find("reasons")->As<json::Array>())[0].As<json::Object>();
  EXPECT_EQ(r->Find("code")->As<json::Number>()->Value(), 4);
  EXPECT_EQ(r->Find("text")->As<json::String>()->Value(), "register at a LUT position");
  std::ostringstream os;
  os << lab;
  EXPECT_NE(os.str().find("LAB illegal"), std::string::npos);
  EXPECT_NE(os.str().find("reason 4: register at a LUT position"), std::string::npos);
}
