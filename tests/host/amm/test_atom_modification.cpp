// Atom modification: observers hear of every deletion before the atom goes, attribute maps forget
// deleted atoms, and connections are described, made, undone and moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "amm_atom_mod_utility.h"
#include "cdb_atom_dump.h"
#include "cdb_netlist_fingerprint.h"
#include "cga_interface.h"
#include "msg_format.h"
#include "msg_internal_error.h"
#include "cdb_test_builder.h"
#include "fitcc_env.h"

namespace {

// Records each deletion notice with what the atom still looked like at that moment.
class RECORDER : public AMM_CALLBACK_INTERFACE {
 public:
  // The log is not owned and must outlive the recorder. Several recorders may share one log, which
  // makes the order of notices between them visible.
  explicit RECORDER(std::vector<std::string>* log, const char* tag) : m_log(log), m_tag(tag) {}
  void create_atom_callback(CDB_ATOM_NODE* a) override { m_log->push_back(m_tag + " create " + a->get_name()); }
  void delete_atom_callback(CDB_ATOM_NODE* a) override {
    // The atom is intact: still in its netlist and still connected.
    bool connected = false;
    // Only input terminals are looked at, so an atom without inputs, such as an input pin, is
    // reported without "connected".
    for (CDB_ATOM_ITERM* t : a->iterms()) connected |= t->get_source() != nullptr;
    bool listed = a->get_atom_netlist()->find_atom_by_id(a->get_id()) == a;
    m_log->push_back(m_tag + " delete " + a->get_name() + (connected ? " connected" : "") + (listed ? " listed" : ""));
  }

 private:
  std::vector<std::string>* m_log;
  std::string m_tag;
};

TEST(AtomModification, DeletionNoticeReachesEveryObserverOnceBeforeTheAtomGoes) {
  FITCC_ENV* env = FITCC_ENV::get();
  CDB_TEST_BUILDER b(env->get_atom_netlist());
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x1);
  AMM_ATOM_MOD_UTILITY* amu = env->get_algorithm_independent_amu();
  std::vector<std::string> log;
  RECORDER r1(&log, "r1"), r2(&log, "r2");
  amu->attach_observer(&r1);
  amu->attach_observer(&r2);
  amu->delete_atom(l);
  // Exact equality of the vectors checks three things at once: one notice per observer, in the
  // order of attachment, and sent while l still hung on a and stood in the netlist.
  EXPECT_EQ(log, (std::vector<std::string>{"r1 delete l connected listed", "r2 delete l connected listed"}));
  EXPECT_FALSE(b.out(a)->has_fanout());
  log.clear();
  CDB_ATOM_NODE* d = amu->duplicate_atom(a, "a_dup");
  EXPECT_EQ(log, (std::vector<std::string>{"r1 create a_dup", "r2 create a_dup"}));
  // From here r1 must stay silent while r2 still hears. The duplicate is an input pin, so its
  // notice lacks the word "connected".
  amu->detach_observer(&r1);
  log.clear();
  amu->delete_atom(d);
  EXPECT_EQ(log, (std::vector<std::string>{"r2 delete a_dup listed"}));
}

TEST(AtomModification, ObserverDestroyedFirstLeavesNoTrace) {
  FITCC_ENV* env = FITCC_ENV::get();
  CDB_TEST_BUILDER b(env->get_atom_netlist());
  auto* a = b.input("a");
  AMM_ATOM_MOD_UTILITY* amu = env->get_algorithm_independent_amu();
  std::vector<std::string> log;
  {
    // The recorder is not detached by hand. Its destruction has to remove it from the utility, or
    // the deletion below would call into a dead object.
    RECORDER r(&log, "r");
    amu->attach_observer(&r);
    EXPECT_TRUE(amu->is_attached(&r, AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS));
  }
  EXPECT_TRUE(amu->get_list(AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS).empty());
  amu->delete_atom(a);
  EXPECT_TRUE(log.empty());
}

TEST(AttributeMap, ForgetsDeletedAtomsAndDumpsNA) {
  FITCC_ENV* env = FITCC_ENV::get();
  CDB_TEST_BUILDER b(env->get_atom_netlist());
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x1);
  AMM_ATOM_MOD_UTILITY* amu = env->get_algorithm_independent_amu();
  // Building a map registers it under its name with the manager and attaches it to amu as an
  // observer. Both effects are needed below, the first for the lookup and the joint dump, the
  // second for forgetting l.
  AMM_ATOM_ATTR_SPARSE<int> cnt("phopt_hf_cnt", amu);
  AMM_ATOM_ATTR_SPARSE<bool> mark("marked", amu);
  EXPECT_EQ(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("phopt_hf_cnt"), &cnt);
  int v = -1;
  EXPECT_FALSE(cnt.get(l, &v));
  cnt.set(l, 7);
  cnt.set(l, 9);  // overwrite
  mark.set(l, true);
  // The size counts atoms with a value, not calls of set: two writes to l leave one entry, holding
  // 9.
  EXPECT_EQ(cnt.size(), 1u);
  ASSERT_TRUE(cnt.get(l, &v));
  EXPECT_EQ(v, 9);
  std::ostringstream before;
  // One line per map for the given atom. The expected text has the maps in the order they were
  // built, as sorting by name would put "marked" first.
  AMM_ATOM_MOD_MANAGER::get(false)->dump_attributes(before, l);
  EXPECT_EQ(before.str(), "phopt_hf_cnt : 9\nmarked : 1\n");

  amu->delete_atom(l);
  EXPECT_EQ(cnt.size(), 0u);
  std::ostringstream after;
  cnt.dump(after, l);  // the address only; the map must not look inside
  mark.dump(after, l);
  EXPECT_EQ(after.str(), "phopt_hf_cnt : NA\nmarked : NA\n");
}

// The inner scope ends the map's life, and both ties must end with it: the name in the manager and
// the observer entry. A size of one inside the scope relies on nothing else being attached to this
// utility.
TEST(AttributeMap, UnregistersAndDetachesOnDestruction) {
  AMM_ATOM_MOD_UTILITY* amu = FITCC_ENV::get()->get_algorithm_independent_amu();
  {
    AMM_ATOM_ATTR_SPARSE<int> seen("seen", amu);
    EXPECT_TRUE(AMM_ATOM_MOD_MANAGER::get(false)->is_registered(&seen));
    EXPECT_EQ(amu->get_list(AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS).size(), 1u);
  }
  EXPECT_EQ(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("seen"), nullptr);
  EXPECT_TRUE(amu->get_list(AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS).empty());
}

TEST(AttributeMap, SurvivesItsUtility) {
  auto n = CDB_TEST_BUILDER::two_domain_fixture(2);
  auto amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(n.get());
  auto attr = std::make_unique<AMM_ATOM_ATTR_SPARSE<int>>("x", amu.get());
  // The utility goes first, against the usual order, so the map's destructor has no utility left
  // to detach from.
  amu.reset();
  attr.reset();  // must not touch the dead utility
  SUCCEED();
}

TEST(Connections, DescribeDisconnectAndConnectRestoreTheNetlist) {
  auto n = CDB_TEST_BUILDER::two_domain_fixture(3);
  AMM_ATOM_MOD_UTILITY amu(n.get());
  std::string before = cdb_netlist_fingerprint(*n);
  CDB_ATOM_NODE* la = n->find_atom_by_name("la");
  CDB_ATOM_ITERM* t = la->get_input_term_by_type(DB_DATAB);
  // The inversion makes the round trip harder: disconnect has to note it and connect has to put it
  // back.
  t->set_inverted(true);
  // Taken anew because the inversion changed the terminal; this later state is the one to be
  // restored.
  before = cdb_netlist_fingerprint(*n);
  AMM_CONNECTION_DESC desc;
  amu.disconnect(t, &desc);
  EXPECT_FALSE(t->is_connected());
  EXPECT_EQ(desc.iterm, t);
  EXPECT_EQ(desc.inode, la);
  EXPECT_EQ(desc.iport, DB_DATAB);
  EXPECT_EQ(desc.oport, DB_DATAOUT);
  EXPECT_TRUE(desc.inverted);
  // The description names an existing terminal, so connect must reuse and return it instead of
  // making another on the same port.
  EXPECT_EQ(amu.connect(desc), t);
  EXPECT_EQ(cdb_netlist_fingerprint(*n), before);
}

TEST(Connections, ConnectMakesATerminalAndTiesConstants) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  // With no iterm given, connect has to make the terminal itself, from the atom and the port.
  AMM_CONNECTION_DESC desc;
  desc.inode = l;
  desc.iport = DB_DATAC;
  desc.vcc = true;
  CDB_ATOM_ITERM* t = amu.connect(desc);
  EXPECT_EQ(t->get_my_node(), l);
  EXPECT_EQ(t->get_port_type(), DB_DATAC);
  EXPECT_TRUE(t->is_logical_vcc());
  desc = AMM_CONNECTION_DESC{};
  desc.iterm = t;
  desc.gnd = true;
  amu.connect(desc);
  EXPECT_TRUE(t->is_logical_gnd());
  desc.gnd = false;
  desc.set_driver(b.out(a));
  amu.connect(desc);
  EXPECT_EQ(t->get_source(), b.out(a));
  EXPECT_FALSE(t->is_inverted());  // the zero's inversion does not carry over
}

TEST(Connections, MoveLoadsKeepsFanoutOrder) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* c = b.input("c");
  for (int i = 0; i < 4; ++i) b.lut("l" + std::to_string(i), {b.out(a)}, 0x2);
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  // Starts as true so that the false expected below can only come from the call.
  bool deleted = true;
  EXPECT_TRUE(amu.move_load(b.out(c), b["l1"]->get_input_term_by_type(DB_DATAA), &deleted));
  EXPECT_FALSE(deleted);
  // c already drives l1 at this point. The remaining loads of a, which are l0, l2 and l3, must
  // join behind it in their old order, giving l1, l0, l2, l3.
  amu.move_all_loads(b.out(a), b.out(c));
  std::vector<std::string> order;
  for (CDB_ATOM_ITERM* t : b.out(c)->get_raw_fanout()) order.push_back(t->get_my_node()->get_name());
  EXPECT_EQ(order, (std::vector<std::string>{"l1", "l0", "l2", "l3"}));
  EXPECT_FALSE(b.out(a)->has_fanout());
}

TEST(Connections, LoadPositionMovesOneLoadAndKeepsTheOthersOrder) {
  struct CASE {
    const char* load;
    size_t position;
    const char* order;
  };
  // The position counts in the list without the moved load. For l0 to 2 the others are l1, l2, l3;
  // putting l0 at index 2 gives l1, l2, l0, l3. Moving l1 to 1 changes nothing.
  const CASE cases[] = {
      {"l3", 0, "l3,l0,l1,l2,"}, {"l3", 1, "l0,l3,l1,l2,"}, {"l0", 2, "l1,l2,l0,l3,"},
      {"l1", 1, "l0,l1,l2,l3,"}, {"l0", 99, "l1,l2,l3,l0,"},  // past the end: last
  };
  for (const CASE& c : cases) {
    CDB_TEST_BUILDER b;
    auto* a = b.input("a");
    for (int i = 0; i < 4; ++i) b.lut("l" + std::to_string(i), {b.out(a)}, 0x2);
    AMM_ATOM_MOD_UTILITY amu(b.netlist());
    CDB_ATOM_ITERM* t = b[c.load]->get_input_term_by_type(DB_DATAA);
    amu.set_load_position(t, c.position);
    std::string order;
    for (CDB_ATOM_ITERM* l : b.out(a)->get_raw_fanout()) order += l->get_my_node()->get_name() + ",";
    EXPECT_EQ(order, c.order) << c.load << " to " << c.position;
    // Four loads have indices 0 to 3, so a request for 99 ends up at 3 and reads back as 3.
    EXPECT_EQ(AMM_ATOM_MOD_UTILITY::get_load_position(t), std::min<size_t>(c.position, 3));
  }
  // A load without a driver has no place.
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  CDB_ATOM_ITERM* t = l->get_input_term_by_type(DB_DATAA);
  amu.disconnect(t);
  EXPECT_THROW(amu.set_load_position(t, 0), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(Duplicate, CopiesInputsMaskAndParametersNotLoads) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a), nullptr}, 0x6);
  l->get_input_term_by_type(DB_DATAB)->get_my_node();
  b.netlist()->tie(l->get_input_term_by_type(DB_DATAB), false);
  l->set_int_param(72, 3);
  // Gives l a load, without which the check that the duplicate has no fanout would prove nothing.
  b.output("o", b.out(l));
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  CDB_ATOM_NODE* d = amu.duplicate_atom(l, "l_dup");
  EXPECT_TRUE(d->is_lcell_comb());
  EXPECT_EQ(d->get_lutmask(), l->get_lutmask());
  EXPECT_EQ(d->get_input_term_by_type(DB_DATAA)->get_source(), b.out(a));
  EXPECT_TRUE(d->get_input_term_by_type(DB_DATAB)->is_logical_gnd());
  long long p = 0;
  EXPECT_TRUE(d->get_int_param(72, &p));
  EXPECT_EQ(p, 3);
  EXPECT_FALSE(d->get_designated_output()->has_fanout());
  EXPECT_GT(d->get_id(), l->get_id());
}

TEST(LutMask, SetterRefusesOtherAtomsAndClearsExtendedMode) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  l->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  amu.set_lutmask(l, CDB_LUTMASK(0x1, 1));
  // The one-input table has the two bits 01; repeated 32 times they fill the 64-bit value with the
  // digit 5.
  EXPECT_EQ(l->get_lutmask().get_value(), 0x5555555555555555ull);
  EXPECT_FALSE(l->test_bit(CDB_ATOM_BITS_EXTENDED_LUT));
  try {
    // a is an input pin, neither of the two kinds the setter takes. The error carries the failed
    // condition as its text.
    amu.set_lutmask(a, CDB_LUTMASK(0x1, 1));
    ADD_FAILURE();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "atom->is_lcell_comb() || atom->is_lutram()");
  }
}

}  // namespace

namespace {

TEST(AtomDump, ListsTerminalsAndEveryAttribute) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a), nullptr}, 0x2);
  b.netlist()->tie(l->get_input_term_by_type(DB_DATAB), true);
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  AMM_ATOM_ATTR_SPARSE<int> cnt("phopt_hf_cnt", &amu);
  cnt.set(a, 4);
  std::ostringstream os;
  cdb_dump_atom_netlist(os, *b.netlist());
  // The atoms appear in the order of creation, each followed by its value from the map, which is
  // NA for l because it was not set. The two-input mask 0x2 is the bits 0010, repeated 16 times to
  // print as 2222222222222222. The ids go in as a, l as a's load, l itself, and a as l's source.
  std::string expect = msg_format(
      "atom %u INPUT_PIN \"a\" mask=0000000000000000 loc=4294967295 ep=-1,-1\n"
      "  out DATAOUT -> %u.DATAA\n"
      "phopt_hf_cnt : 4\n"
      "atom %u LCELL_COMB \"l\" mask=2222222222222222 loc=4294967295 ep=-1,-1\n"
      "  in DATAA flags=40 <- %u.DATAOUT\n"
      "  in DATAB flags=40 const 1\n"
      "  out COMBOUT ->\n"
      "phopt_hf_cnt : NA\n",
      a->get_id(), l->get_id(), l->get_id(), a->get_id());
  EXPECT_EQ(os.str(), expect);
}

TEST(CellData, BooleanAndEnumeratedSpacesAreSeparate) {
  CDB_TEST_BUILDER b;
  auto* f = b.ff("f", nullptr, nullptr);
  CGA_INTERFACE* cga = cga_current_interface();
  bool v = true;
  EXPECT_FALSE(cga->get_bool_data(f, CGA_BOOL_BYPASS_REGISTER, &v));
  EXPECT_TRUE(cut_cga_get_bool_data(f, CGA_BOOL_BYPASS_REGISTER, true));
  // The same number 5 is used in three spaces with three values. If two of them shared storage, a
  // later write would spoil an earlier one and the reads below would differ.
  cga->set_bool_data(f, 5, true);
  cga->set_enum_data(f, 5, 9);
  f->set_int_param(5, 77);
  int e = 0;
  ASSERT_TRUE(cga->get_enum_data(f, 5, &e));
  EXPECT_EQ(e, 9);
  ASSERT_TRUE(cga->get_bool_data(f, 5, &v));
  EXPECT_TRUE(v);
  long long p = 0;
  ASSERT_TRUE(f->get_int_param(5, &p));
  EXPECT_EQ(p, 77);
}

}  // namespace

namespace {

// A per-LUT record of the kind a pass keeps: its traits give the new-entry value and dump text.
struct LUT_INFO {
  int a = 0, b = 0;
  bool failed = false;
};

}  // namespace

// Stands between two unnamed namespaces because a specialisation belongs in the namespace of its
// template, here the global one. It must also come before the first use of the map with LUT_INFO.
template <>
struct AMM_ATTR_VALUE_TRAITS<LUT_INFO> {
  static LUT_INFO initial() { return LUT_INFO{INT_MAX, INT_MAX, false}; }
  static void dump(std::ostream& os, const LUT_INFO& v) {
    if (v.failed)
      os << "Move Failed!";
    else
      os << "{ " << v.a << ", " << v.b << " }";
    // The line end is the trait's job: the expected dumps hold just these two newlines, so the map
    // adds none of its own.
    os << "\n\n";
  }
};

namespace {

TEST(AttributeMap, EmptyMapAnswersNotSetAndValueTypesDump) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  AMM_ATOM_ATTR_SPARSE<LUT_INFO> info("Forward Retime Failure Info", &amu);
  LUT_INFO out;
  EXPECT_FALSE(info.get(a, &out));
  info.erase(a);  // nothing to erase
  EXPECT_EQ(info.size(), 0u);
  info.set(a, LUT_INFO{3, 4, false});
  ASSERT_TRUE(info.get(a, &out));
  EXPECT_EQ(out.a, 3);  // the given value, not the new-entry default
  std::ostringstream os;
  info.dump(os, a);
  info.set(a, LUT_INFO{3, 4, true});
  info.dump(os, a);
  EXPECT_EQ(os.str(), "Forward Retime Failure Info : { 3, 4 }\n\nForward Retime Failure Info : Move Failed!\n\n");
  EXPECT_EQ(info.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    info.erase(a);
    info.set(a, LUT_INFO{i, i, false});
  }
  EXPECT_EQ(info.size(), 1u);
}

// A map whose erase is overridden: the deletion notice reaches the override.
class COUNTING_ATTR : public AMM_ATOM_ATTR_SPARSE<int> {
 public:
  using AMM_ATOM_ATTR_SPARSE<int>::AMM_ATOM_ATTR_SPARSE;
  // Counts each call and then lets the base class do the erasing; without that second step the
  // entry would stay and the size check would fail.
  void erase(const CDB_ATOM_NODE* atom) override {
    ++m_erased;
    AMM_ATOM_ATTR_SPARSE<int>::erase(atom);
  }
  int m_erased = 0;
};

TEST(AttributeMap, DeletionNoticeGoesThroughAnOverriddenErase) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* c = b.input("c");
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  COUNTING_ATTR attr("seen", &amu);
  attr.set(a, 1);
  amu.delete_atom(a);
  b.netlist()->delete_atom(c);  // deletion through the netlist reaches the observers as well
  // One call is for a through the utility and one for c through the netlist. c had no value, so
  // erase is called for a deleted atom whether or not it has an entry.
  EXPECT_EQ(attr.m_erased, 2);
  EXPECT_EQ(attr.size(), 0u);
}

}  // namespace
