/*
 * Keeps the process's partitions and decides by hierarchical path which one an instance belongs
 * to. The root partition is created with the hierarchy and stays first with an empty path, so it
 * encloses everything and each lookup has a result. Resetting frees the partitions, so pointers
 * obtained earlier must not be used afterwards.
 */
#include "khd_root.h"

#include "cdb_atom_node.h"
#include "host_test.h"

namespace {
std::unique_ptr<KHD_ROOT>& root_slot() {
  static std::unique_ptr<KHD_ROOT> s_root;
  return s_root;
}

// True when path is prefix itself or lies below it.
bool is_within(const std::string& path, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  // The match must end at a separator, otherwise "top1" would count as lying below "top".
  return path.size() == prefix.size() || path[prefix.size()] == HDB_INSTANCE_NAME::SEPARATOR;
}
}  // namespace

KHD_ROOT* KHD_ROOT::get() {
  auto& slot = root_slot();
  if (!slot) {
    static bool s_hooked = false;
    // The slot can be refilled after every reset, but the hook must be registered just once.
    if (!s_hooked) {
      s_hooked = true;
      host_test::add_reset_hook(&KHD_ROOT::reset);
    }
    slot.reset(new KHD_ROOT());
  }
  return slot.get();
}

void KHD_ROOT::reset() { root_slot().reset(); }

KHD_ROOT::KHD_ROOT() { m_partitions.push_back(std::make_unique<KHD_PARTITION>(0, "root", "", false)); }

KHD_PARTITION* KHD_ROOT::add_partition(const std::string& name, const std::string& root_hpath, bool pr) {
  m_partitions.push_back(std::make_unique<KHD_PARTITION>(static_cast<int>(m_partitions.size()), name, root_hpath, pr));
  relink();
  return m_partitions.back().get();
}

// Recomputes every parent, because a new partition may come between an existing one and its former
// parent. Requiring a strictly shorter root path keeps two partitions with the same path from
// becoming each other's parent.
void KHD_ROOT::relink() {
  for (auto& p : m_partitions) {
    if (p->m_id == 0) continue;
    KHD_PARTITION* best = m_partitions.front().get();
    for (auto& q : m_partitions)
      if (q != p && q->m_root.size() < p->m_root.size() && is_within(p->m_root, q->m_root) &&
          q->m_root.size() >= best->m_root.size())
        best = q.get();
    p->m_parent = best;
  }
}

std::vector<KHD_PARTITION*> KHD_ROOT::get_partitions() const {
  std::vector<KHD_PARTITION*> v;
  for (const auto& p : m_partitions) v.push_back(p.get());
  return v;
}

KHD_PARTITION* KHD_ROOT::get_partition_of(const HDB_INSTANCE_NAME& instance) const {
  KHD_PARTITION* best = m_partitions.front().get();
  // The strict comparison means that of two partitions with the same root path, the one created
  // first wins.
  for (const auto& p : m_partitions)
    if (is_within(instance.get_hpath_to_root(), p->m_root) && p->m_root.size() > best->m_root.size()) best = p.get();
  return best;
}

bool KHD_UTILS::is_pr_partition_input_wirelut(const CDB_ATOM_NODE* atom) {
  if (!atom || !atom->is_lcell_comb() || atom->num_connected_data_ports() != 1) return false;
  KHD_PARTITION* part = KHD_ROOT::get()->get_partition_of(atom->get_instance_name());
  if (!part->is_pr_partition()) return false;
  // Finds the single connected port k and tests all 64 input patterns against bit k. For k = 2,
  // pattern 4 must give 1 and pattern 3 must give 0.
  for (int k = 0; k < 6; ++k) {
    const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(cdb_lut_data_port(k));
    if (!t || !t->is_connected()) continue;
    // The function must be the input itself.
    for (unsigned m = 0; m < 64; ++m)
      if (atom->get_lutmask().eval(m) != (((m >> k) & 1u) != 0)) return false;
    const CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
    return src && KHD_ROOT::get()->get_partition_of(src->get_my_node()->get_instance_name()) != part;
  }
  return false;
}
