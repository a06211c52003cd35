#include "place_netlist_problem.h"

#include <algorithm>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "lblk_cdb_describer.h"

namespace {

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

// The atoms, their block kinds and the nets; with `describe` also the descriptors and carry chains.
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
  // Nets, in atom order and output slot order, so each atom's nets are one run of indices.
  std::vector<int> first_net(out->atoms.size() + 1, 0);
  // The output terminal an atom was last listed for, so a net lists each atom once in time linear
  // in its fanout.
  std::vector<size_t> listed_for(out->atoms.size(), 0);
  size_t oterm_number = 0;
  for (size_t i = 0; i < out->atoms.size(); ++i) {
    first_net[i] = static_cast<int>(p.nets.size());
    for (CDB_ATOM_OTERM* o : out->atoms[i]->oterms()) {
      const size_t stamp = ++oterm_number;
      PLACE_NET net;
      net.atoms.push_back(static_cast<int>(i));
      listed_for[i] = stamp;
      std::vector<std::pair<int, CDB_ATOM_ITERM*>> loads;
      for (CDB_ATOM_ITERM* t : o->get_raw_fanout()) {
        const int l = index_of(t->get_my_node());
        if (l < 0) continue;
        loads.emplace_back(l, t);
        if (t->get_port_type() == DB_CLOCK) net.global = true;
        size_t& listed = listed_for[static_cast<size_t>(l)];
        if (listed == stamp) continue;
        listed = stamp;
        net.atoms.push_back(l);
      }
      if (loads.empty()) continue;
      const int k = static_cast<int>(p.nets.size());
      for (int a : net.atoms) {
        std::vector<int>& nets = p.atoms[static_cast<size_t>(a)].nets;
        if (nets.empty() || nets.back() != k) nets.push_back(k);
      }
      p.nets.push_back(std::move(net));
      out->net_driver.push_back(o);
      out->net_loads.push_back(std::move(loads));
    }
  }
  first_net[out->atoms.size()] = static_cast<int>(p.nets.size());
  if (!describe) return;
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
  for (size_t i = 0; i < out->atoms.size(); ++i) {
    PLACE_ATOM& pa = p.atoms[i];
    pa.desc = LBLK_CDB_DESCRIBER::get()->describe(out->atoms[i]);
    if (pa.block != PLACE_BLOCK_KIND::LAB_ATOM) pa.desc.kind = LBLK_ATOM_KIND::OTHER;
    for (LBLK_NET& n : pa.desc.data_nets) n = remap(n);
    for (LBLK_NET& n : pa.desc.out_nets) n = remap(n);
    for (LBLK_NET* n : {&pa.desc.clock_net, &pa.desc.ena_net, &pa.desc.clear_net, &pa.desc.sclr_net}) *n = remap(*n);
    if (CDB_ATOM_OTERM* cout = out->atoms[i]->get_output_term_by_type(DB_COUT))
      for (CDB_ATOM_ITERM* t : cout->get_raw_fanout())
        if (t->get_port_type() == DB_CIN)
          if (const int c = index_of(t->get_my_node()); c >= 0) pa.carry_next = c;
  }
}

}  // namespace

void place_build_problem(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out) { build(netlist, out, true); }

void place_build_nets(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out) { build(netlist, out, false); }
