// A bounded sub-netlist of the placed atom netlist: the atoms within a number of levels of fanin and
// fanout of one or more roots, the boundary of that set (inputs fed from outside, outputs feeding
// outside) and the atoms the boundary outputs depend on. Reads the host netlist only; all source and
// load queries cross hierarchy boundaries down to leaf atoms.
//
// The host models a pin as its pad and its buffer in one atom, so the walks never step onto a pad
// atom: a pin is never included, and an input fed by a pin is a boundary input whose source is the
// pad, as it is behind a separate buffer.
#pragma once

#include <set>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class PHOPT_NETLIST {
 public:
  // Atoms by increasing id.
  struct AtomCmp {
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  };
  // Terminals by their atom's id, then their index within the port, then (for a stable order among
  // the ports of one atom) their port type, and only then their address.
  template <typename T>
  struct TermCmp {
    bool operator()(const T* a, const T* b) const;
  };
  enum DIRECTION : int { FANIN = 0, FANOUT = 1 };
  using NODE_SET = std::set<CDB_ATOM_NODE*, AtomCmp>;
  using ITERM_SET = std::set<CDB_ATOM_ITERM*, TermCmp<CDB_ATOM_ITERM>>;
  using OTERM_SET = std::set<CDB_ATOM_OTERM*, TermCmp<CDB_ATOM_OTERM>>;

  PHOPT_NETLIST() = default;
  ~PHOPT_NETLIST() = default;
  PHOPT_NETLIST(const PHOPT_NETLIST&) = delete;
  PHOPT_NETLIST& operator=(const PHOPT_NETLIST&) = delete;

  // The source atom of every input terminal, in slot order, duplicates kept.
  static void get_node_fanin(CDB_ATOM_NODE* atom, std::vector<CDB_ATOM_NODE*>* out);
  // The atom of every load of every output terminal, in slot order, duplicates kept.
  static void get_node_fanout(CDB_ATOM_NODE* atom, std::vector<CDB_ATOM_NODE*>* out);
  // Every atom at a distance of 1 to levels from root in the direction, without crossing an input
  // buffer backwards or an output buffer forwards; never root itself.
  static void collect_nodes(CDB_ATOM_NODE* root, unsigned levels, DIRECTION dir, NODE_SET* out);

  // Discards a boundary computed before and computes the boundary of the atoms around the roots.
  void compute_boundary(const std::vector<CDB_ATOM_NODE*>& roots, unsigned levels);
  void compute_boundary(CDB_ATOM_NODE* root, unsigned levels);
  // The fanin cones of the boundary outputs' atoms, cut at the boundary inputs.
  NODE_SET get_enclosed_nodes() const;
  // Adds the fanin cone of the terminal's atom, cut at the boundary, to nodes. A pad or port met on
  // the way (an edit made after the boundary was fixed connected it) stays outside, as the source of
  // a boundary input would.
  void traverse_oterm(CDB_ATOM_OTERM* oterm, NODE_SET* nodes) const;

  bool is_boundary_set() const { return m_boundary_set; }
  const ITERM_SET& get_boundary_iterms() const { return m_boundary_iterms; }
  const OTERM_SET& get_boundary_oterms() const { return m_boundary_oterms; }

 private:
  bool m_boundary_set = false;
  ITERM_SET m_boundary_iterms;
  OTERM_SET m_boundary_oterms;
};
