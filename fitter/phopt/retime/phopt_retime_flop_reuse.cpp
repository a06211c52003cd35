// Reuse of existing flops by backward moves: a flop that already samples the signal with the
// same controls serves instead of a new one. Wide fanouts are searched through a cache of the
// DATA terminals found earlier; the atom-deletion observer purges it.
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_retime.h"
#include "phopt_rtm_flop.h"

CDB_ATOM_NODE* PHOPT_RETIME::FindExistingFlop(CDB_ATOM_OTERM* driver, const PHOPT_RTM_FLOP& ref) {
  const bool caching = m_min_fanout_flopterm_caching >= 0 &&
                       driver->has_fanout_greater_than(static_cast<size_t>(m_min_fanout_flopterm_caching));
  if (caching) {
    if (const std::vector<CDB_ATOM_ITERM*>* cached = GetDriverToFlopIterms(driver)) {
      for (CDB_ATOM_ITERM* t : *cached) {
        if (!t || t->get_source() != driver) continue;
        CDB_ATOM_NODE* ff = t->get_my_node();
        const PHOPT_RTM_FLOP* rec = m_flop_mgr ? m_flop_mgr->GetFlop(ff) : nullptr;
        if (!rec || !rec->m_is_valid || PHOPT_RTM_FLOP::IsExpired(rec)) continue;
        if (ref.IsEqual(ff, true, true)) return ff;
      }
    }
  }
  for (CDB_ATOM_ITERM* t : driver->fanout()) {
    if (t->get_any_usage_as() != DB_FF_DATA) continue;
    CDB_ATOM_NODE* ff = t->get_my_node();
    if (!ff->is_ff() || !ref.IsEqual(ff, true, true)) continue;
    if (caching) PushDriverToFlopIterms(driver, t);
    return ff;
  }
  return nullptr;
}

void PHOPT_RETIME::PushDriverToFlopIterms(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* data_term) {
  m_flop_input_cache[driver].push_back(data_term);
  m_flop_input_cache_atoms.insert(driver->get_my_node());
  m_flop_input_cache_atoms.insert(data_term->get_my_node());
}

const std::vector<CDB_ATOM_ITERM*>* PHOPT_RETIME::GetDriverToFlopIterms(CDB_ATOM_OTERM* driver) const {
  auto it = m_flop_input_cache.find(driver);
  return it == m_flop_input_cache.end() ? nullptr : &it->second;
}
