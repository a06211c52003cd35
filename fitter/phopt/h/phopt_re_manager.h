// Routing-element source trees of the routed design, for the post-route retiming pass. Per source
// terminal, on demand: the root is the source, the inner nodes are the register-capable routing
// elements (routing slots) its routes pass, in route order, and the leaves are the sink terminals,
// each under the nearest slot upstream of it (or under the root). A slot shared by the routes of
// several sinks is one node whose subtree covers all of them. The routes come read-only from the
// host's routing-element hop manager.
#pragma once

#include <map>
#include <vector>

#include "ktl_small_vector_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_RE_HOP_MANAGER;
class PHOPT_RE_SRC;

class PHOPT_RE_NODE {
 public:
  virtual ~PHOPT_RE_NODE() = default;
  virtual bool is_root() const { return false; }
  virtual bool is_slot() const { return false; }
  virtual bool is_leaf() const { return false; }
  // The root above this node (this node when it is one); null when the chain is not attached.
  const PHOPT_RE_SRC* get_root() const;

  PHOPT_RE_NODE* m_parent = nullptr;
};

class PHOPT_RE_LEAF : public PHOPT_RE_NODE {
 public:
  explicit PHOPT_RE_LEAF(CDB_ATOM_ITERM* iterm) : m_iterm(iterm) {}
  bool is_leaf() const override { return true; }

  CDB_ATOM_ITERM* m_iterm;
};

class PHOPT_RE_SRC : public PHOPT_RE_NODE {
 public:
  // A slot of one global id.
  explicit PHOPT_RE_SRC(unsigned gid) { m_gids.push_back(gid); }
  // A root: the source atom's location index, then the gids of the source's own hops (all ones for
  // a hop without one).
  PHOPT_RE_SRC(const TDB_RE_HOP_MANAGER* hops, CDB_ATOM_OTERM* oterm);
  PHOPT_RE_SRC(const PHOPT_RE_SRC&) = delete;
  PHOPT_RE_SRC& operator=(const PHOPT_RE_SRC&) = delete;

  bool is_slot() const override { return m_oterm == nullptr; }
  bool is_root() const override { return !is_slot(); }
  // The source terminal of a root; internal error "is_root()" on a slot.
  CDB_ATOM_OTERM* get_oterm() const;
  unsigned get_gid() const { return m_gids.empty() ? 4294967295u : m_gids[0]; }
  bool has_gid(unsigned gid) const;
  void add_child(PHOPT_RE_NODE* node);
  // At a root: every fanout terminal of the source in host order; at a slot: the terminals of the
  // leaves below it, breadth first.
  std::vector<CDB_ATOM_ITERM*> get_iterms() const;

  CDB_ATOM_OTERM* m_oterm = nullptr;
  KTL_SMALL_VECTOR<unsigned> m_gids;
  KTL_SMALL_VECTOR<PHOPT_RE_NODE*> m_children;
};

class PHOPT_RE_MANAGER {
 public:
  explicit PHOPT_RE_MANAGER(const TDB_RE_HOP_MANAGER* hops) : m_hop_mgr(hops) {}
  ~PHOPT_RE_MANAGER() { clear(); }
  PHOPT_RE_MANAGER(const PHOPT_RE_MANAGER&) = delete;
  PHOPT_RE_MANAGER& operator=(const PHOPT_RE_MANAGER&) = delete;

  // Builds the tree of a source terminal, once.
  void create_route(CDB_ATOM_OTERM* oterm);
  // Adds one sink to a tree.
  void create_route(CDB_ATOM_ITERM* iterm, PHOPT_RE_SRC& root);
  // The leaf of a terminal, made when missing.
  PHOPT_RE_NODE* get_node(CDB_ATOM_ITERM* iterm, bool* created);
  // The slot of a global id, made when missing; internal error for the illegal id.
  PHOPT_RE_SRC* get_node(unsigned gid, bool* created);
  // The leaf of a terminal when one was built, else null.
  PHOPT_RE_NODE* find_leaf(const CDB_ATOM_ITERM* iterm) const;
  const PHOPT_RE_SRC* find_root(const CDB_ATOM_OTERM* oterm) const;
  void clear();
  size_t num_slots() const { return m_slots.size(); }
  size_t num_leaves() const { return m_leaves.size(); }

 private:
  const TDB_RE_HOP_MANAGER* m_hop_mgr;
  // Looked up by terminal only, never walked for an order.
  std::map<const CDB_ATOM_OTERM*, PHOPT_RE_SRC> m_roots;
  std::map<unsigned, PHOPT_RE_SRC*> m_slots;
  std::map<const CDB_ATOM_ITERM*, PHOPT_RE_NODE*> m_leaves;
};
