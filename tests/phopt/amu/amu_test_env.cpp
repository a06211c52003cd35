/*
 * Builds a small placed netlist, hands it to the fitter environment, seats three atoms in LABs and
 * starts the editing singleton over one of two upkeeps. The constructor sets exactly one of the
 * host and design upkeep pointers, and the timing helpers choose their route by which one is set.
 * Fingerprints and consistency checks bring timing up to date before they read it. Teardown runs
 * against the order of construction: the singleton goes before the upkeep it was given, and a
 * design upkeep goes before its design.
 */
#include "amu_test_env.h"

#include "amu_fingerprint.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

AMU_TEST_ENV::AMU_TEST_ENV(bool taint, bool use_dem, int strategy, bool design) {
  CDB_TEST_BUILDER b;
  auto* clk = b.input("clk");
  CDB_ATOM_NODE* i[4];
  for (int k = 0; k < 4; ++k) i[k] = b.input("i" + std::to_string(k));
  CDB_ATOM_NODE* f[4];
  for (int k = 0; k < 4; ++k) f[k] = b.ff("f" + std::to_string(k), b.out(i[k]), b.out(clk));
  // Each mask is a truth table indexed by the input values: 0x8 sets entry 3 alone, so both inputs
  // must be 1, and 0xE8 sets entries 3, 5, 6 and 7, the majority of three.
  auto* l0 = b.lut("l0", {b.out(f[0]), b.out(f[1])}, 0x8);
  auto* l1 = b.lut("l1", {b.out(f[1]), b.out(f[2]), b.out(i[0])}, 0x96);
  auto* l2 = b.lut("l2", {b.out(l0), b.out(l1)}, 0x6);
  auto* l3 = b.lut("l3", {b.out(f[3]), b.out(l2), b.out(i[1])}, 0xE8);
  auto* g0 = b.ff("g0", b.out(l2), b.out(clk));
  auto* g1 = b.ff("g1", b.out(l3), b.out(clk));
  auto* l4 = b.lut("l4", {b.out(g0), b.out(g1)}, 0x1);
  b.output("o0", b.out(l4));
  b.output("o1", b.out(l3));
  b.ff("s", b.out(i[2]), b.out(clk));
  int k = 0;
  // k advances for null entries too, so an atom's place follows from its list index: entry 7 goes
  // to column 2, row 1.
  for (size_t n = 0; n < b.netlist()->get_atom_list_size(); ++n, ++k)
    if (CDB_ATOM_NODE* a = b.netlist()->get_atom_list_entry(n))
      b.place(a, static_cast<float>(k % 5), static_cast<float>(k / 5));
  FITCC_ENV::get()->set_atom_netlist(b.release());
  m_netlist = FITCC_ENV::get()->get_atom_netlist();
  auto labmgr = std::make_unique<HOST_LAB_MANAGER>(m_netlist);
  m_labmgr = labmgr.get();
  for (int lab = 0; lab < 4; ++lab) m_labmgr->add_lab(lab, 1);
  m_labmgr->add_atom_to_lab(atom("l0"), 0, 0, 0);
  m_labmgr->add_atom_to_lab(atom("f0"), 0, 0, 4);
  m_labmgr->add_atom_to_lab(atom("l2"), 1, 2, 0);
  if (design) {
    m_tdb = std::make_unique<TDB_NETLIST>();
    tdc_get_accessories()->set_tdb_netlist(m_tdb.get());
    // The raw m_labmgr stays valid here, since the move hands over ownership and leaves the
    // manager where it is.
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(labmgr), 1));
    cfg_set_value("phopt_use_tdc_taint", taint ? "on" : "off");
    PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(strategy));
    auto up = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    m_design_upkeep = up.get();
    m_upkeep = std::move(up);
  } else {
    m_own_labmgr = std::move(labmgr);
    auto up = std::make_unique<PHOPT_AMU_HOST_UPKEEP>(m_netlist, m_labmgr, taint, strategy);
    m_host_upkeep = up.get();
    m_upkeep = std::move(up);
  }
  PHOPT_AMU::Init(use_dem, m_upkeep.get());
  m_open = true;
}

void AMU_TEST_ENV::close() {
  if (!m_open) return;
  // Cleared before the deletion, which can throw: the destructor's own call to close() then
  // returns at once instead of deleting the singleton a second time.
  m_open = false;
  PHOPT_AMU::Delete();
  if (m_design_upkeep) {
    // The upkeep was built on the design, so it goes first. The accessories must drop their raw
    // pointer before m_tdb is freed with the members.
    m_upkeep.reset();
    m_design_upkeep = nullptr;
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
  }
}

AMU_TEST_ENV::~AMU_TEST_ENV() noexcept(false) {
  // A test that stopped half way leaves markers open: its own failure is the one to see.
  try {
    close();
  } catch (const std::exception&) {
  }
}

CDB_ATOM_NODE* AMU_TEST_ENV::atom(const std::string& name) const { return m_netlist->find_atom_by_name(name); }

// The atom must exist: atom() gives null for an unknown or deleted name, and the result is
// dereferenced here and in in().
CDB_ATOM_OTERM* AMU_TEST_ENV::out(const std::string& name) const { return atom(name)->get_designated_output(); }

CDB_ATOM_ITERM* AMU_TEST_ENV::in(const std::string& name, int port, int index) const {
  return atom(name)->get_input_term_by_type(port, static_cast<unsigned short>(index));
}

// Over the design model the whole design is annotated again: an edge an undo connects anew carries
// the timer's own delay until then, and the annotation's estimates differ from it. Comparing
// annotated states keeps the comparison to what the edits left in netlist and timing graph.
void AMU_TEST_ENV::update_timing() {
  if (m_host_upkeep)
    m_host_upkeep->update_timing();
  else
    m_design_upkeep->full_update_timing();
}

const TDC_INCR* AMU_TEST_ENV::timer() const {
  return m_host_upkeep ? m_host_upkeep->get_timer() : m_design_upkeep->get_tdb_api()->get_tdc_incr();
}

std::string AMU_TEST_ENV::fingerprint() {
  update_timing();
  std::string out = amu_fingerprint(*m_netlist, m_labmgr, timer());
  for (CDB_ATOM_NODE* a : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    for (CDB_ATOM_ITERM* t : a->iterms()) {
      const PHOPT_TDB_4_DELAY d = m_upkeep->get_annotation_delta(m_upkeep->get_tdb_node_from_iterm(t));
      // Zero deltas are left out, so a delta set back to zero and one that was not set give the
      // same text.
      if (d == PHOPT_TDB_4_DELAY()) continue;
      out += "delta " + a->get_name() + "|" + t->get_wysiwyg_port_name() + " " + std::to_string(d.max_rise) + "," +
             std::to_string(d.min_rise) + "," + std::to_string(d.max_fall) + "," + std::to_string(d.min_fall) + "\n";
    }
  return out;
}

bool AMU_TEST_ENV::timing_consistent() {
  update_timing();
  return timer()->check_slack();
}
