#include "place_netlist_problem.h"

#include <unordered_map>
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

void place_build_problem(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* out) {
  *out = PLACE_NETLIST_PROBLEM();
  PLACE_PROBLEM& p = out->problem;
  std::unordered_map<const CDB_ATOM_NODE*, int> index;  // looked up only
  for (CDB_ATOM_NODE* a : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    PLACE_ATOM pa;
    if (!placed_kind(a, &pa.block)) continue;
    index[a] = static_cast<int>(out->atoms.size());
    out->atoms.push_back(a);
    p.atoms.push_back(std::move(pa));
  }
  // Nets, in atom order and output slot order.
  std::unordered_map<LBLK_NET, int> net_index;  // looked up only
  // The output terminal an atom was last listed for, so a net lists each atom once in time linear
  // in its fanout.
  std::vector<size_t> listed_for(out->atoms.size(), 0);
  size_t oterm_number = 0;
  for (size_t i = 0; i < out->atoms.size(); ++i) {
    for (CDB_ATOM_OTERM* o : out->atoms[i]->oterms()) {
      const size_t stamp = ++oterm_number;
      PLACE_NET net;
      net.atoms.push_back(static_cast<int>(i));
      listed_for[i] = stamp;
      std::vector<std::pair<int, CDB_ATOM_ITERM*>> loads;
      for (CDB_ATOM_ITERM* t : o->get_raw_fanout()) {
        auto it = index.find(t->get_my_node());
        if (it == index.end()) continue;
        loads.emplace_back(it->second, t);
        if (t->get_port_type() == DB_CLOCK) net.global = true;
        size_t& listed = listed_for[static_cast<size_t>(it->second)];
        if (listed == stamp) continue;
        listed = stamp;
        net.atoms.push_back(it->second);
      }
      if (loads.empty()) continue;
      const int k = static_cast<int>(p.nets.size());
      net_index[LBLK_CDB_DESCRIBER::net_of(o)] = k;
      for (int a : net.atoms) {
        std::vector<int>& nets = p.atoms[static_cast<size_t>(a)].nets;
        if (nets.empty() || nets.back() != k) nets.push_back(k);
      }
      p.nets.push_back(std::move(net));
      out->net_driver.push_back(o);
      out->net_loads.push_back(std::move(loads));
    }
  }
  // Descriptors with net numbers turned into net indices.
  auto remap = [&](LBLK_NET n) -> LBLK_NET {
    auto it = net_index.find(n);
    return it == net_index.end() ? LBLK_NO_NET : it->second;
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
          if (auto it = index.find(t->get_my_node()); it != index.end()) pa.carry_next = it->second;
  }
}
