/*
 * Builds seeded artificial netlists, places them on a device and checks the outcome against
 * properties instead of stored coordinates. The tests follow one path: a problem is generated, an
 * engine fills a result in stages (early positions, clustering into LABs, legalisation,
 * refinement, routing), and a shared check rebuilds the legality of that result independently.
 * Each stage works on what the one before left in the same result, so the order of calls matters
 * wherever stages are run singly. Determinism is checked by running separate engines on the same
 * problem and comparing exactly. Quality is checked by relative bounds, such as wire length
 * against a random or differently configured placement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "dev_device.h"
#include "lblk_lab.h"
#include "place_coarsen.h"
#include "place_engine.h"
#include "place_memo.h"
#include "place_rng.h"
#include "place_timing.h"

namespace {

// A synthetic design: pins, LUT chains reading earlier LUTs nearby in the chain, registers after
// some LUTs (two clocks), a few DSP blocks.
PLACE_PROBLEM synthetic(int luts, int pins, int dsps, unsigned seed) {
  PLACE_PROBLEM p;
  // One generator supplies every draw in program order, so equal arguments give an equal design.
  // Adding or reordering a draw changes everything generated after it, and with it the margins the
  // tests below rely on.
  PLACE_RNG rng(seed);
  auto add_net = [&](int driver, bool global = false) {
    PLACE_NET n;
    // The driver goes in first and loads are appended later, so atoms[0] is the driver of every
    // generated net. The routing test depends on this to find where a route starts.
    n.atoms.push_back(driver);
    n.global = global;
    p.nets.push_back(n);
    const int k = static_cast<int>(p.nets.size()) - 1;
    p.atoms[static_cast<size_t>(driver)].nets.push_back(k);
    p.atoms[static_cast<size_t>(driver)].desc.out_nets.push_back(k);
    return k;
  };
  auto connect = [&](int net, int load) {
    PLACE_NET& n = p.nets[static_cast<size_t>(net)];
    // A LUT may draw the same net twice. The net and the atom then list each other once, while the
    // caller still appends the repeat to data_nets, so the input count includes it.
    for (int a : n.atoms)
      if (a == load) return;
    n.atoms.push_back(load);
    p.atoms[static_cast<size_t>(load)].nets.push_back(net);
  };
  // Returns an index and not a reference, because a later push_back may move the atoms in memory.
  // The id equals the index.
  auto new_atom = [&](PLACE_BLOCK_KIND b, LBLK_ATOM_KIND k, const std::string& name) {
    PLACE_ATOM a;
    a.block = b;
    a.desc.kind = k;
    a.desc.name = name;
    a.desc.id = static_cast<unsigned>(p.atoms.size());
    p.atoms.push_back(a);
    return static_cast<int>(p.atoms.size()) - 1;
  };
  std::vector<int> pin_nets, sources;
  for (int i = 0; i < pins; ++i) {
    int a = new_atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER, "pin" + std::to_string(i));
    pin_nets.push_back(add_net(a));
  }
  // The clock nets are marked global and kept out of sources, so no LUT, DSP or output pin can
  // read a clock as data.
  int clk0 = add_net(new_atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER, "clk0"), true);
  int clk1 = add_net(new_atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER, "clk1"), true);
  sources = pin_nets;
  for (int i = 0; i < luts; ++i) {
    int a = new_atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::LUT, "lut" + std::to_string(i));
    int inputs = 2 + rng.below(4);
    for (int k = 0; k < inputs; ++k) {
      // Reads one of the last dozen signals, or fewer while sources is shorter. With 40 pins the
      // first LUT can draw sources 28 to 39, and the window then slides forward, so pins 0 to 27
      // never feed a LUT. Reading only earlier signals also keeps the logic free of loops.
      int back = 1 + rng.below(std::min<int>(static_cast<int>(sources.size()), 12));
      int net = sources[sources.size() - static_cast<size_t>(back)];
      connect(net, a);
      p.atoms[static_cast<size_t>(a)].desc.data_nets.push_back(net);
    }
    p.atoms[static_cast<size_t>(a)].desc.num_data_inputs = static_cast<int>(p.atoms[static_cast<size_t>(a)].desc.data_nets.size());
    int out = add_net(a);
    // About one LUT in three gets a register. The register's output then takes the LUT's place in
    // sources, which leaves the register as the only load of that LUT.
    if (rng.below(3) == 0) {
      int f = new_atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::FF, "ff" + std::to_string(i));
      connect(out, f);
      int clk = rng.below(2) ? clk0 : clk1;
      connect(clk, f);
      p.atoms[static_cast<size_t>(f)].desc.data_nets = {out};
      p.atoms[static_cast<size_t>(f)].desc.clock_net = clk;
      sources.push_back(add_net(f));
    } else {
      sources.push_back(out);
    }
  }
  for (int i = 0; i < dsps; ++i) {
    int d = new_atom(PLACE_BLOCK_KIND::DSP, LBLK_ATOM_KIND::OTHER, "dsp" + std::to_string(i));
    // Drawn from all signals so far, not just recent ones, so a DSP may tie distant parts of the
    // chain together. Its own output is added afterwards and cannot be its input.
    connect(sources[static_cast<size_t>(rng.below(static_cast<int>(sources.size())))], d);
    sources.push_back(add_net(d));
  }
  for (int i = 0; i < pins / 2; ++i) {
    int o = new_atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER, "out" + std::to_string(i));
    // Each output pin reads a different signal, counting back from the newest. The index stays in
    // range because sources starts with one entry per input pin and only half as many outputs are
    // made.
    connect(sources[sources.size() - 1 - static_cast<size_t>(i)], o);
  }
  return p;
}

// Checks a finished placement from both sides: first from the LABs to their atoms, then from each
// atom back to its place. It needs cells for all LABs, so it can only follow legalisation.
void expect_legal(const PLACE_PROBLEM& p, const PLACE_RESULT& r, const FITCC_DEVICE& dev) {
  std::set<std::pair<int, int>> lab_cells;
  for (size_t c = 0; c < r.labs.size(); ++c) {
    const PLACE_LAB& lab = r.labs[c];
    EXPECT_TRUE(lab_cells.insert({lab.x, lab.y}).second) << "two LABs at one cell";
    EXPECT_EQ(dev.get_cell_kind(lab.x, lab.y), DEV_CELL_KIND::LAB);
    // The atoms of the LAB are handed over together, each fixed to its slot, and applied to a new
    // empty model. Legality is thus judged from the final contents alone, not from any state the
    // engine built up while moving atoms. The descriptors are pointed to, so the problem must
    // outlive the transaction.
    LBLK_DESC_TX tx;
    for (int s = 0; s < 60; ++s)
      if (lab.slots[static_cast<size_t>(s)] >= 0) tx.fixed.emplace_back(s, &p.atoms[static_cast<size_t>(lab.slots[static_cast<size_t>(s)])].desc);
    LBLK_LAB model;
    EXPECT_TRUE(model.apply_descs(tx, LBLK_OPTS())) << "LAB " << c;
  }
  // The slot is part of the key because several pins can share one IO cell; only the same slot of
  // the same cell is a clash.
  std::set<std::tuple<int, int, int>> blocks;
  for (size_t a = 0; a < p.atoms.size(); ++a) {
    const PLACE_ATOM& at = p.atoms[a];
    if (at.block == PLACE_BLOCK_KIND::LAB_ATOM) {
      // Must be fatal, since a negative LAB number would be used as an index on the next line. It
      // leaves this helper only; the calling test goes on.
      ASSERT_GE(r.lab[a], 0) << at.desc.name;
      // The atom's record of its LAB and slot and the LAB's own slot table are two copies of one
      // fact and have to agree.
      EXPECT_EQ(r.labs[static_cast<size_t>(r.lab[a])].slots[static_cast<size_t>(r.slot[a])], static_cast<int>(a));
      continue;
    }
    EXPECT_TRUE(blocks.insert({r.x[a], r.y[a], r.slot[a]}).second) << at.desc.name;
    EXPECT_EQ(dev.get_cell_kind(r.x[a], r.y[a]),
              at.block == PLACE_BLOCK_KIND::IO ? DEV_CELL_KIND::IO : DEV_CELL_KIND::DSP);
  }
}

}  // namespace

TEST(PlaceEngine, LegalDeterministicAndBetterThanRandom) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(1500, 40, 4, 3);
  PLACE_RESULT a, b, rnd;
  PLACE_ENGINE e1(p, *dev, PLACE_OPTIONS());
  ASSERT_TRUE(e1.run(&a)) << e1.error();
  PLACE_ENGINE e2(p, *dev, PLACE_OPTIONS());
  ASSERT_TRUE(e2.run(&b));
  expect_legal(p, a, *dev);
  // Exact equality is meant, for the float early positions too: a second engine must repeat the
  // same arithmetic in the same order.
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.slot, b.slot);
  EXPECT_EQ(a.early_x, b.early_x);

  std::string err;
  ASSERT_TRUE(place_random_legal(p, *dev, 5, LBLK_OPTS(), &rnd, &err)) << err;
  expect_legal(p, rnd, *dev);
  const long long wl = place_wire_length(p, a), wl_random = place_wire_length(p, rnd);
  // The placement must take less than a third of the random wire length; against a random 30000 it
  // has to stay below 10000.
  EXPECT_LT(wl * 3, wl_random) << wl << " vs random " << wl_random;
}

// Runs the stages one at a time on one result and checks what each leaves for the next, which a
// single run call would hide.
TEST(PlaceEngine, StagesLeaveTheirStates) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(300, 10, 1, 9);
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS());
  PLACE_RESULT r;
  ASSERT_TRUE(e.early_place(&r));
  for (size_t a = 0; a < p.atoms.size(); ++a) {
    EXPECT_GE(r.early_x[a], 0.0f);
    EXPECT_LT(r.early_x[a], dev->get_nx());
    if (p.atoms[a].block == PLACE_BLOCK_KIND::LAB_ATOM) {
      // Early placement gives positions only; membership in a LAB is still -1 until clustering.
      EXPECT_EQ(r.lab[a], -1);
    }
  }
  ASSERT_TRUE(e.cluster(&r));
  EXPECT_FALSE(r.labs.empty());
  EXPECT_EQ(r.labs[0].x, -1) << "LABs have no cell before legalisation";
  ASSERT_TRUE(e.legalise(&r));
  expect_legal(p, r, *dev);
  // Taken after legalisation, when atoms first have cells to measure from, so that refinement can
  // be held to never lengthening the wires.
  const long long before = place_wire_length(p, r);
  e.refine(&r);
  expect_legal(p, r, *dev);
  EXPECT_LE(place_wire_length(p, r), before);
  e.route(&r);
  ASSERT_FALSE(r.routes.empty());
  std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(8);
  for (const PLACE_ROUTE& route : r.routes) {
    ASSERT_EQ(route.wires.size(), route.registers.size());
    // Manhattan distance in cells from the net's driver to the load. A route from (10, 5) to (13,
    // 9) may use at most 3 + 4 = 7 wires, so no route may use more wires than cells it crosses.
    const int dist = std::abs(r.x[static_cast<size_t>(p.nets[static_cast<size_t>(route.net)].atoms[0])] - r.x[static_cast<size_t>(route.load)]) +
                     std::abs(r.y[static_cast<size_t>(p.nets[static_cast<size_t>(route.net)].atoms[0])] - r.y[static_cast<size_t>(route.load)]);
    EXPECT_LE(static_cast<int>(route.wires.size()), dist);
    for (uint32_t g : route.registers) EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_tarv_gid(d->get_die_info(), g));
  }
}

TEST(PlaceEngine, LutRamLabsGoToLutRamLocations) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(200, 10, 0, 4);
  int marked = 0;
  // The counter advances on LUTs only, because the kind is tested first. Of the 200 LUTs, numbers
  // 0, 40, 80, 120 and 160 become LUTRAM, five in all.
  for (PLACE_ATOM& a : p.atoms)
    if (a.desc.kind == LBLK_ATOM_KIND::LUT && marked++ % 40 == 0) a.desc.kind = LBLK_ATOM_KIND::LUTRAM;
  PLACE_RESULT r;
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS());
  ASSERT_TRUE(e.run(&r)) << e.error();
  expect_legal(p, r, *dev);
  int lutram_labs = 0;
  for (const PLACE_LAB& lab : r.labs) {
    bool lutram = false;
    // One LUTRAM atom is enough to bind the whole LAB to a LUTRAM location. Empty slots are
    // negative and are skipped before the lookup.
    for (int a : lab.slots) lutram |= a >= 0 && p.atoms[static_cast<size_t>(a)].desc.kind == LBLK_ATOM_KIND::LUTRAM;
    if (!lutram) continue;
    ++lutram_labs;
    EXPECT_EQ(dev->get_physical_location_type(lab.x, lab.y, 0), DEV_LOC_LAB_LUTRAM);
  }
  // Without this the loop could pass by finding no LUTRAM at all.
  EXPECT_GT(lutram_labs, 0);
}

TEST(PlaceEngine, DesignTooLargeIsRefused) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(30000, 10, 0, 1);
  PLACE_RESULT r;
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS());
  EXPECT_FALSE(e.run(&r));
  // The failure has to be the capacity one and not some other error, so part of the message is
  // matched; rewording that message means changing this text too.
  EXPECT_NE(e.error().find("the device has"), std::string::npos) << e.error();
}

// Re-placement of a tenth of the atoms (dropped from the earlier placement, started far from
// their neighbours): with the annealing option the re-placed blocks get greedy moves afterwards,
// which shortens the wire length; either way every kept atom stays at its cell and slot, the
// placement is legal and the same on a second run.
TEST(PlaceEngine, IncrementalRefinementMovesOnlyReplacedBlocks) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(1500, 40, 4, 5);
  PLACE_OPTIONS o;
  o.route = false;
  PLACE_RESULT full;
  PLACE_ENGINE e(p, *dev, o);
  ASSERT_TRUE(e.run(&full)) << e.error();
  const size_t n = p.atoms.size();
  // Maps each atom to its index in the earlier placement, with -1 for an atom that has none. The
  // problem is unchanged here, so kept atoms map to themselves.
  std::vector<int> prev_of(n);
  PLACE_RESULT start;
  start.early_x.resize(n), start.early_y.resize(n);
  for (size_t a = 0; a < n; ++a) {
    // Drops atoms 3, 13, 23 and so on, which spreads the gaps over the whole chain instead of
    // emptying one area.
    const bool dropped = a % 10 == 3;
    prev_of[a] = dropped ? -1 : static_cast<int>(a);
    // Kept atoms start at the centre of their old cell, so cell 7 becomes 7.5. Dropped ones all
    // start at the same point near the corner.
    start.early_x[a] = dropped ? 1.5f : static_cast<float>(full.x[a]) + 0.5f;
    start.early_y[a] = dropped ? 1.5f : static_cast<float>(full.y[a]) + 0.5f;
  }
  auto replace = [&](bool anneal, PLACE_RESULT* r) {
    PLACE_OPTIONS ro = o;
    ro.anneal = anneal;
    PLACE_ENGINE ei(p, *dev, ro);
    *r = start;
    size_t kept = 0;
    ASSERT_TRUE(ei.place_incremental(full, prev_of, r, &kept)) << ei.error();
    // Nine tenths of the atoms are offered for keeping and more than eight tenths must be kept.
    // That leaves room for some that have to give way to make the LABs legal.
    EXPECT_GT(kept * 10, n * 8);
    expect_legal(p, *r, *dev);
    for (size_t a = 0; a < n; ++a)
      if (prev_of[a] >= 0 && r->x[a] == full.x[a] && r->y[a] == full.y[a]) {
        EXPECT_EQ(r->slot[a], full.slot[a]) << p.atoms[a].desc.name;
      }
  };
  PLACE_RESULT plain, refined, again;
  replace(false, &plain);
  replace(true, &refined);
  replace(true, &again);
  EXPECT_EQ(refined.x, again.x);
  EXPECT_EQ(refined.y, again.y);
  EXPECT_EQ(refined.slot, again.slot);
  // What stayed without refinement stays with it.
  for (size_t a = 0; a < n; ++a)
    if (prev_of[a] >= 0 && plain.x[a] == full.x[a] && plain.y[a] == full.y[a] && plain.slot[a] == full.slot[a]) {
      // The unrefined run shows which atoms the re-placement itself left alone. Comparing against
      // those, and not against all offered atoms, isolates what the greedy moves did.
      EXPECT_EQ(refined.x[a], full.x[a]) << p.atoms[a].desc.name;
      EXPECT_EQ(refined.y[a], full.y[a]) << p.atoms[a].desc.name;
      EXPECT_EQ(refined.slot[a], full.slot[a]) << p.atoms[a].desc.name;
    }
  EXPECT_LT(place_wire_length(p, refined), place_wire_length(p, plain));
}

// The annealing of large designs (blocks numbered by tiles, the moved block drawn from a sweeping
// window) on a small one: legal, the same on a second run, and about as short as the uniform draw.
TEST(PlaceEngine, SweepingAnnealingIsLegalDeterministicAndAsGood) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(3000, 40, 4, 11);
  PLACE_OPTIONS uniform, sweeping;
  uniform.route = sweeping.route = false;
  // Zero makes even this small design take the sweeping draw, while the other options keep the
  // default.
  sweeping.sweep_blocks = 0;
  PLACE_RESULT u, a, b;
  PLACE_ENGINE eu(p, *dev, uniform), ea(p, *dev, sweeping), eb(p, *dev, sweeping);
  ASSERT_TRUE(eu.run(&u)) << eu.error();
  ASSERT_TRUE(ea.run(&a)) << ea.error();
  ASSERT_TRUE(eb.run(&b)) << eb.error();
  expect_legal(p, a, *dev);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.slot, b.slot);
  // Guards the comparison below: if both settings took the same path, the wire lengths would agree
  // without testing anything.
  EXPECT_NE(a.x, u.x) << "the sweeping draw takes another path";
  const long long wu = place_wire_length(p, u), wa = place_wire_length(p, a);
  // Allows five percent more wire: against 20000 for the uniform draw, the sweeping one must stay
  // below 21000.
  EXPECT_LT(wa * 100, wu * 105) << wa << " sweeping against " << wu << " uniform";
}

// One coarsening step: each movable group shares a net inside it, holds the weight of its members
// and stays under three times the mean; pins stay alone; the nets are the fine nets spanning two or
// more groups, each group once; the level shrinks.
TEST(PlaceCoarsen, GroupsConnectedAtomsKeepsPinsAndNets) {
  PLACE_PROBLEM p = synthetic(2000, 30, 2, 5);
  PLACE_COARSE_LEVEL fine = place_atom_level(p, 500);
  ASSERT_EQ(fine.nodes(), p.atoms.size());
  // Returns the coarser level and also writes into the fine one, setting parent to the group of
  // each node. That is why the fine level is passed by pointer.
  PLACE_COARSE_LEVEL c = place_coarsen(&fine);
  ASSERT_EQ(fine.parent.size(), fine.nodes());
  // Groups must number fewer than six tenths of the fine movable nodes, so 1000 nodes have to
  // shrink to under 600.
  EXPECT_LT(c.movable * 10, fine.movable * 6) << c.movable << " groups of " << fine.movable;
  std::vector<std::vector<int>> members(c.nodes());
  for (size_t v = 0; v < fine.nodes(); ++v) {
    // Both bounds are fatal because the parent is used as an index straight after.
    ASSERT_GE(fine.parent[v], 0);
    ASSERT_LT(static_cast<size_t>(fine.parent[v]), c.nodes());
    members[static_cast<size_t>(fine.parent[v])].push_back(static_cast<int>(v));
  }
  auto share_net = [&](int a, int b) {
    for (int k : p.atoms[static_cast<size_t>(a)].nets)
      for (int x : p.nets[static_cast<size_t>(k)].atoms)
        if (x == b && !p.nets[static_cast<size_t>(k)].global) return true;
    return false;
  };
  for (size_t g = 0; g < c.nodes(); ++g) {
    const std::vector<int>& m = members[g];
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(c.weight[g], static_cast<float>(m.size()));
    // Each atom weighs one, so the mean is 1 and the limit comes to three atoms in a group.
    EXPECT_LE(c.weight[g], 3.0f);
    if (c.pin_atom[g] >= 0) {
      // Compares a node number with an atom number, which works because nodes and atoms share
      // their numbering on the atom level.
      EXPECT_EQ(m, std::vector<int>{c.pin_atom[g]}) << "a pin stays alone";
      continue;
    }
    for (int a : m) {
      EXPECT_EQ(fine.pin_atom[static_cast<size_t>(a)], -1);
      // An atom that found no partner forms a group alone and needs no link. In larger groups each
      // atom must share a net with at least one other member, not with all of them.
      bool linked = m.size() == 1;
      for (int b : m) linked |= b != a && share_net(a, b);
      EXPECT_TRUE(linked) << "atom " << a << " shares no net with its group";
    }
  }
  size_t spanning = 0;
  for (size_t k = 0; k < fine.nets(); ++k) {
    std::set<int> groups;
    // The nodes of all nets lie in one array, and net k owns the range from net_start[k] up to but
    // not including net_start[k + 1]. A net whose atoms all fell into one group maps to a single
    // entry and disappears from the coarse level.
    for (int i = fine.net_start[k]; i < fine.net_start[k + 1]; ++i)
      groups.insert(fine.parent[static_cast<size_t>(fine.net_nodes[static_cast<size_t>(i)])]);
    spanning += groups.size() >= 2;
  }
  ASSERT_EQ(c.nets(), spanning);
  for (size_t k = 0; k < c.nets(); ++k) {
    const std::vector<int> nodes(c.net_nodes.begin() + c.net_start[k], c.net_nodes.begin() + c.net_start[k + 1]);
    EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end()));
    EXPECT_EQ(std::set<int>(nodes.begin(), nodes.end()).size(), nodes.size());
    for (int v : nodes) {
      // The same connections are stored from the node's side, so each net a node appears in must
      // also be found in that node's own range.
      const auto b = c.node_nets.begin() + c.node_start[static_cast<size_t>(v)], e = c.node_nets.begin() + c.node_start[static_cast<size_t>(v) + 1];
      EXPECT_NE(std::find(b, e, static_cast<int>(k)), e) << "node " << v << " lacks net " << k;
    }
  }
}

// A long chain of logic (each LUT reads the dozen signals before it) placed early: connected atoms
// land close at every scale, so the nets are short against the region's side, and the same again
// on a second run.
TEST(PlaceEngine, EarlyPlacementKeepsALongChainTogether) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(12000, 20, 0, 7);
  PLACE_RESULT r, again;
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS()), e2(p, *dev, PLACE_OPTIONS());
  ASSERT_TRUE(e.early_place(&r)) << e.error();
  ASSERT_TRUE(e2.early_place(&again));
  EXPECT_EQ(r.early_x, again.early_x);
  EXPECT_EQ(r.early_y, again.early_y);
  double span = 0;
  int nets = 0;
  float lo = 1e9f, hi = -1e9f;
  for (const PLACE_NET& net : p.nets) {
    // Clocks reach across the design and a net with one atom has no length, so neither says
    // anything about how well the chain holds together.
    if (net.global || net.atoms.size() < 2) continue;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    bool pin = false;
    for (int a : net.atoms) {
      const size_t i = static_cast<size_t>(a);
      pin |= p.atoms[i].block == PLACE_BLOCK_KIND::IO;
      x0 = std::min(x0, r.early_x[i]), x1 = std::max(x1, r.early_x[i]);
      y0 = std::min(y0, r.early_y[i]), y1 = std::max(y1, r.early_y[i]);
    }
    // Pins belong on the ring of the device, so nets touching one would stretch both the mean span
    // and the measured region.
    if (pin) continue;
    lo = std::min(lo, x0), hi = std::max(hi, x1);
    span += (x1 - x0) + (y1 - y0), ++nets;
  }
  ASSERT_GT(nets, 10000);
  const double side = hi - lo;
  // The bound below is relative to this side, so the region must have a real extent; atoms heaped
  // on one spot would otherwise be no evidence of a good spread.
  EXPECT_GT(side, 20.0);
  // The mean half perimeter must stay under a tenth of the region's width: with a side of 40
  // cells, below 4 cells.
  EXPECT_LT(span / nets, 0.1 * side) << "mean net span " << span / nets << " cells, region side " << side;
}

TEST(PlaceEngine, KeptResultGivesBackTheResultKept) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(300, 10, 1, 9);
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS());
  PLACE_RESULT clustered, legal;
  ASSERT_TRUE(e.early_place(&clustered) && e.cluster(&clustered));
  // The stages are chained with &&, so a failed one stops those that need its output.
  ASSERT_TRUE(e.early_place(&legal) && e.cluster(&legal) && e.legalise(&legal)) << e.error();
  e.refine(&legal);
  PLACE_RESULT routed = legal, stray = legal, empty_lab = legal, none;
  e.route(&routed);
  const size_t in_lab = static_cast<size_t>(std::find_if(legal.lab.begin(), legal.lab.end(), [](int l) { return l >= 0; }) - legal.lab.begin());
  // The search gives the end position if no atom is in a LAB, and that must not be used as an
  // index.
  ASSERT_LT(in_lab, legal.lab.size());
  stray.slot[in_lab] = (stray.slot[in_lab] + 1) % LBLK_SLOTS_PER_LAB;  // disagrees with its LAB
  // This LAB has a cell but no atom refers to it, so it cannot be recovered from the atoms alone
  // and has to survive the round trip by itself.
  empty_lab.labs.emplace_back();
  empty_lab.labs.back().x = 0, empty_lab.labs.back().y = 0;
  // Compact, kept whole (LABs without cells share one, routes, a LAB and its atom disagreeing), a
  // LAB without atoms, nothing.
  const std::vector<std::pair<const PLACE_RESULT*, bool>> cases = {
      {&legal, false}, {&clustered, true}, {&routed, true}, {&stray, true}, {&empty_lab, false}, {&none, false}};
  for (const auto& [r, whole] : cases) {
    PLACE_KEPT_RESULT kept;
    kept.keep(*r);
    EXPECT_EQ(kept.kept_whole(), whole);
    const PLACE_RESULT back = kept.get();
    EXPECT_EQ(back.early_x, r->early_x);
    EXPECT_EQ(back.early_y, r->early_y);
    EXPECT_EQ(back.lab, r->lab);
    EXPECT_EQ(back.slot, r->slot);
    EXPECT_EQ(back.x, r->x);
    EXPECT_EQ(back.y, r->y);
    ASSERT_EQ(back.labs.size(), r->labs.size());
    for (size_t l = 0; l < r->labs.size(); ++l) {
      EXPECT_EQ(back.labs[l].x, r->labs[l].x);
      EXPECT_EQ(back.labs[l].y, r->labs[l].y);
      EXPECT_EQ(back.labs[l].slots, r->labs[l].slots);
    }
    EXPECT_EQ(back.routes.size(), r->routes.size());
  }
}

namespace {

// The placer's timing estimate of a result.
double estimated_worst_ps(const PLACE_PROBLEM& p, const PLACE_RESULT& r) {
  PLACE_TIMING t(p);
  // The analysis uses only the final cells and LAB membership, so results from engines with
  // different options are measured by the same yardstick. It has to run before the worst delay is
  // read.
  t.analyse(r.x, r.y, r.lab);
  return t.worst_delay_ps();
}

}  // namespace

// Timing-driven placement is legal and deterministic, and its critical path (the placer's own
// estimate) is shorter than that of wire-length-only placement, for a little more wire.
TEST(PlaceEngine, TimingDrivenPlacementShortensTheCriticalPath) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(1500, 40, 4, 3);
  PLACE_OPTIONS wire, timed;
  timed.timing_tradeoff = 0.5;
  PLACE_RESULT w, t1, t2;
  PLACE_ENGINE ew(p, *dev, wire), e1(p, *dev, timed), e2(p, *dev, timed);
  ASSERT_TRUE(ew.run(&w)) << ew.error();
  ASSERT_TRUE(e1.run(&t1)) << e1.error();
  ASSERT_TRUE(e2.run(&t2));
  expect_legal(p, t1, *dev);
  EXPECT_EQ(t1.x, t2.x);
  EXPECT_EQ(t1.y, t2.y);
  EXPECT_EQ(t1.slot, t2.slot);
  EXPECT_LT(estimated_worst_ps(p, t1), estimated_worst_ps(p, w));
  // Timing may cost at most half as much wire again: against 20000, the timed placement must stay
  // below 30000.
  EXPECT_LT(place_wire_length(p, t1), place_wire_length(p, w) * 3 / 2);
}

// Many pins on little logic: each pin ends on a pad near the centroid of what it connects to;
// no free pad is nearer to that centroid by more than two cells.
TEST(PlaceEngine, PinsSitOnTheFreePadsNearestTheirLogic) {
  std::unique_ptr<FITCC_DEVICE> dev = FITCC_DEVICE::create(8);
  PLACE_PROBLEM p = synthetic(300, 120, 0, 5);
  PLACE_RESULT r;
  PLACE_ENGINE e(p, *dev, PLACE_OPTIONS());
  ASSERT_TRUE(e.run(&r)) << e.error();
  expect_legal(p, r, *dev);
  // Pads are identified by cell and slot, since a cell with one pin in it can still have free
  // slots.
  std::set<std::tuple<int, int, int>> used;
  for (size_t a = 0; a < p.atoms.size(); ++a)
    if (p.atoms[a].block == PLACE_BLOCK_KIND::IO) used.insert({r.x[a], r.y[a], r.slot[a]});
  const std::vector<std::pair<int, int>> ring = place_ring_cells(*dev);
  int checked = 0;
  for (size_t a = 0; a < p.atoms.size(); ++a) {
    if (p.atoms[a].block != PLACE_BLOCK_KIND::IO) continue;
    double sx = 0, sy = 0;
    int count = 0;
    for (int k : p.atoms[a].nets) {
      if (p.nets[static_cast<size_t>(k)].global) continue;
      // Sums the positions of everything on the pin's nets except the pin itself, so its own place
      // does not pull the centroid towards it.
      for (int b : p.nets[static_cast<size_t>(k)].atoms)
        if (b != static_cast<int>(a)) sx += r.x[static_cast<size_t>(b)], sy += r.y[static_cast<size_t>(b)], ++count;
    }
    // Clock pins, whose only net is global, and input pins that nothing reads have no centroid to
    // be near.
    if (count == 0) continue;
    sx /= count, sy /= count;
    const double own = std::fabs(r.x[a] - sx) + std::fabs(r.y[a] - sy);
    for (auto [x, y] : ring)
      for (int s = 0; s < DEV_IO_SLOTS; ++s)
        if (!used.count({x, y, s})) {
          // With a pin 7.5 cells from its centroid, every free pad must be at least 5.5 cells away
          // from that point.
          EXPECT_GE(std::fabs(x - sx) + std::fabs(y - sy) + 2.0, own) << p.atoms[a].desc.name;
        }
    ++checked;
  }
  // All 60 output pins are connected, but only input pins 108 to 119 are recent enough for a LUT
  // to read. Passing 60 therefore needs at least one input pin among those checked.
  EXPECT_GT(checked, 60);  // the connected pins
}
