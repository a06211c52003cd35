#include "place_netlist_problem.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "cdb_atom_netlist_sys.h"
#include "lblk_cdb_describer.h"
#include "put_processor_manager.h"

namespace {

constexpr size_t PARALLEL_ATOMS = 20000;  // designs from this size find their nets on several threads
constexpr int MAX_THREADS = 8;

bool placed_kind(const CDB_ATOM_NODE* a, PLACE_BLOCK_KIND* k) {
  if (a->is_pin()) *k = PLACE_BLOCK_KIND::IO;
  else if (a->is_mac()) *k = PLACE_BLOCK_KIND::DSP;
  else if (a->is_ram() && !a->is_lutram()) *k = PLACE_BLOCK_KIND::RAM;
  else if (a->is_lcell_comb() || a->is_ff() || a->is_lutram()) *k = PLACE_BLOCK_KIND::LAB_ATOM;
  else return false;
  return true;
}

}  // namespace

namespace {

// The atoms, their block kinds and the nets; with `describe` also each atom's nets, the descriptors
// and carry chains.
void build(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out, bool describe) {
  *out = PLACE_NETLIST_PROBLEM();
  PLACE_PROBLEM& p = out->problem;
  std::vector<CDB_ATOM_NODE*> nodes;
  std::vector<PLACE_BLOCK_KIND> kinds;
  unsigned lo = ~0u, hi = 0;
  for (CDB_ATOM_NODE* a : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    PLACE_BLOCK_KIND k;
    if (!placed_kind(a, &k)) continue;
    nodes.push_back(a), kinds.push_back(k);
    lo = std::min(lo, a->get_id()), hi = std::max(hi, a->get_id());
  }
  // Problem atom index by atom id (ids are dense within a netlist), -1 for atoms not placed.
  std::vector<int> index(nodes.empty() ? 0 : static_cast<size_t>(hi - lo) + 1, -1);
  auto index_of = [&](const CDB_ATOM_NODE* a) {
    const unsigned id = a->get_id();
    return id < lo || id > hi ? -1 : index[id - lo];
  };
  out->atoms = std::move(nodes);
  p.atoms.resize(out->atoms.size());
  for (size_t i = 0; i < out->atoms.size(); ++i) {
    index[out->atoms[i]->get_id() - lo] = static_cast<int>(i);
    p.atoms[i].block = kinds[i];
  }
  // Nets, in atom order and output slot order, so each atom's nets are one run of indices. Large
  // designs find the nets of consecutive ranges of atoms on several threads (each with its own
  // stamps) and join the ranges in order: the same nets in the same order as on one thread.
  const size_t n = out->atoms.size();
  struct PART {
    std::vector<PLACE_NET> nets;
    std::vector<CDB_ATOM_OTERM*> drivers;
    std::vector<std::vector<std::pair<int, CDB_ATOM_ITERM*>>> loads;
    std::vector<int> first_net;  // per atom of the range, the index of its first net in the part
  };
  const int threads = n >= PARALLEL_ATOMS ? PUT_PROCESSOR_MANAGER::get_max_threads(MAX_THREADS) : 1;
  const size_t parts = static_cast<size_t>(threads);
  std::vector<PART> part(parts);
  auto find_nets = [&](size_t j) {
    PART& pt = part[j];
    const size_t begin = n * j / parts, end = n * (j + 1) / parts;
    pt.first_net.resize(end - begin);
    // The output terminal an atom was last listed for, so a net lists each atom once in time
    // linear in its fanout.
    std::vector<uint32_t> listed_for(n, 0);
    uint32_t oterm_number = 0;
    // A net's atoms and loads are gathered here and copied out at their size.
    std::vector<int> atoms;
    std::vector<std::pair<int, CDB_ATOM_ITERM*>> loads;
    for (size_t i = begin; i < end; ++i) {
      pt.first_net[i - begin] = static_cast<int>(pt.nets.size());
      for (CDB_ATOM_OTERM* o : out->atoms[i]->oterms()) {
        const uint32_t stamp = ++oterm_number;
        PLACE_NET net;
        atoms.assign(1, static_cast<int>(i));
        listed_for[i] = stamp;
        loads.clear();
        for (CDB_ATOM_ITERM* t : o->get_raw_fanout()) {
          const int l = index_of(t->get_my_node());
          if (l < 0) continue;
          loads.emplace_back(l, t);
          if (t->get_port_type() == DB_CLOCK) net.global = true;
          uint32_t& listed = listed_for[static_cast<size_t>(l)];
          if (listed == stamp) continue;
          listed = stamp;
          atoms.push_back(l);
        }
        if (loads.empty()) continue;
        net.atoms.assign(atoms.begin(), atoms.end());
        pt.nets.push_back(std::move(net));
        pt.drivers.push_back(o);
        pt.loads.emplace_back(loads.begin(), loads.end());
      }
    }
  };
  std::optional<tbb::task_arena> arena;
  if (parts > 1) arena.emplace(threads);
  auto on_parts = [&](auto&& job) {
    if (arena) {
      arena->execute([&] { tbb::parallel_for(size_t(0), parts, [&](size_t j) { job(j); }); });
    } else {
      job(0);
    }
  };
  on_parts(find_nets);
  std::vector<int> first_net(n + 1, 0);
  size_t total = 0;
  for (const PART& pt : part) total += pt.nets.size();
  p.nets.reserve(total);
  out->net_driver.reserve(total);
  out->net_loads.reserve(total);
  for (size_t j = 0; j < parts; ++j) {
    PART& pt = part[j];
    const int base = static_cast<int>(p.nets.size());
    const size_t begin = n * j / parts;
    for (size_t i = 0; i < pt.first_net.size(); ++i) first_net[begin + i] = base + pt.first_net[i];
    for (size_t k = 0; k < pt.nets.size(); ++k) {
      p.nets.push_back(std::move(pt.nets[k]));
      out->net_driver.push_back(pt.drivers[k]);
      out->net_loads.push_back(std::move(pt.loads[k]));
    }
    pt = PART();
  }
  // Routing and wire length read the nets alone; the atoms' net lists serve the placer.
  if (!describe) return;
  // Each atom's nets in net order. A part counts and then lists the nets of its own range of atoms,
  // reading every net, so each list is allocated once at its size and is the same on any number
  // of threads.
  on_parts([&](size_t j) {
    const size_t begin = n * j / parts, end = n * (j + 1) / parts;
    std::vector<int> count(end - begin, 0);
    for (const PLACE_NET& net : p.nets)
      for (int a : net.atoms)
        if (static_cast<size_t>(a) >= begin && static_cast<size_t>(a) < end) ++count[static_cast<size_t>(a) - begin];
    for (size_t a = begin; a < end; ++a) p.atoms[a].nets.reserve(static_cast<size_t>(count[a - begin]));
    for (size_t k = 0; k < p.nets.size(); ++k)
      for (int a : p.nets[k].atoms) {
        if (static_cast<size_t>(a) < begin || static_cast<size_t>(a) >= end) continue;
        std::vector<int>& nets = p.atoms[static_cast<size_t>(a)].nets;
        if (nets.empty() || nets.back() != static_cast<int>(k)) nets.push_back(static_cast<int>(k));
      }
  });
  first_net[out->atoms.size()] = static_cast<int>(p.nets.size());
  // Descriptors with net numbers turned into net indices: the net of an output terminal is among
  // the few its atom drives.
  auto remap = [&](LBLK_NET n) -> LBLK_NET {
    if (n == LBLK_NO_NET) return LBLK_NO_NET;
    const long long id = n >> 24;
    const int a = id < lo || id > hi ? -1 : index[static_cast<size_t>(id - lo)];
    if (a < 0) return LBLK_NO_NET;
    for (int k = first_net[static_cast<size_t>(a)]; k < first_net[static_cast<size_t>(a) + 1]; ++k)
      if (LBLK_CDB_DESCRIBER::net_of(out->net_driver[static_cast<size_t>(k)]) == n) return k;
    return LBLK_NO_NET;
  };
  // Each part describes its own range of atoms; describing reads the netlist only.
  const LBLK_CDB_DESCRIBER* describer = LBLK_CDB_DESCRIBER::get();
  on_parts([&](size_t j) {
    for (size_t i = n * j / parts, end = n * (j + 1) / parts; i < end; ++i) {
      PLACE_ATOM& pa = p.atoms[i];
      pa.desc = describer->describe(out->atoms[i]);
      if (pa.block != PLACE_BLOCK_KIND::LAB_ATOM) pa.desc.kind = LBLK_ATOM_KIND::OTHER;
      for (LBLK_NET& n : pa.desc.data_nets) n = remap(n);
      for (LBLK_NET& n : pa.desc.out_nets) n = remap(n);
      for (LBLK_NET* n : {&pa.desc.clock_net, &pa.desc.ena_net, &pa.desc.clear_net, &pa.desc.sclr_net}) *n = remap(*n);
      if (CDB_ATOM_OTERM* cout = out->atoms[i]->get_output_term_by_type(DB_COUT))
        for (CDB_ATOM_ITERM* t : cout->get_raw_fanout())
          if (t->get_port_type() == DB_CIN)
            if (const int c = index_of(t->get_my_node()); c >= 0) pa.carry_next = c;
    }
  });
}

}  // namespace

void place_build_problem(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out) { build(netlist, out, true); }

void place_build_nets(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out) { build(netlist, out, false); }
