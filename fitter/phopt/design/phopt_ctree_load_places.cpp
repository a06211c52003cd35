#include "phopt_ctree_load_places.h"

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"

void PHOPT_CTREE_LOAD_PLACES::note(const std::vector<CDB_ATOM_ITERM*>& loads) {
  const size_t first = m_places.size();
  std::vector<size_t> at;  // places in the lists as they are now
  for (CDB_ATOM_ITERM* load : loads) {
    CDB_ATOM_OTERM* driver = load->get_source(CDB_TRAVERSE::LOCAL);
    if (!driver) continue;
    const size_t here = AMM_ATOM_MOD_UTILITY::get_load_position(load);
    size_t position = here;
    // Loads of the same driver noted earlier in this call and standing before it are gone by then.
    for (size_t i = 0; i < at.size(); ++i)
      if (m_places[first + i].driver == driver && at[i] < here) --position;
    at.push_back(here);
    m_places.push_back({load, driver, position});
  }
}

void PHOPT_CTREE_LOAD_PLACES::restore() const {
  for (auto it = m_places.rbegin(); it != m_places.rend(); ++it)
    if (it->load->get_source(CDB_TRAVERSE::LOCAL) == it->driver) PHOPT_AMU::Get()->set_load_position_nt(it->load, it->position);
}
