/*
 * Keeps one write-back register per clock sector in step with the design across separate phase
 * calls. Run rebuilds the master pointer and the sector map from the netlist each time, so the
 * copies an early phase makes reach the post-quench phase only through the option attached to them
 * and their location. PopulateEmulationFlops must therefore run before the other steps, which read
 * both members. The early phase fills the map with new copies; the late one checks the map, moves
 * loads by it and then reports the result.
 */
#include "phopt_sdup.h"

#include <cmath>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_oterm_sys.h"
#include "cfg.h"
#include "clk_block_db.h"
#include "dev_device.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "fmain_location_constraint.h"
#include "hdb_derived_option.h"
#include "phopt_amu.h"
#include "phopt_amu_connection.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"

namespace {

constexpr int OPTION_EMULATION_WRITEBACK = 612;
constexpr int ASSIGNMENT_SECTION = 37;
constexpr int PARAM_239 = 239;
constexpr int OTERM_REGOUT = 10;

// Matches the master and its copies alike, since each copy is given the same option when created;
// has_fanout then tells them apart.
bool is_writeback_flop(const CDB_ATOM_NODE* atom) {
  if (!atom->is_ff()) return false;
  const HDB_DERIVED_OPTION* o = HDB_DERIVED_OPTION::get_single_option(atom->get_instance_name(), OPTION_EMULATION_WRITEBACK, true);
  return o && o->get_bool_value();
}

CDB_ATOM_OTERM* regout(const CDB_ATOM_NODE* atom) { return atom->get_output_term_by_type(OTERM_REGOUT); }

bool has_fanout(const CDB_ATOM_NODE* atom) {
  const CDB_ATOM_OTERM* o = regout(atom);
  return o && o->has_fanout(CDB_TRAVERSE::HIERARCHICAL);
}

}  // namespace

PHOPT_SDUP::PHOPT_SDUP(PHOPT_STRATEGY* strategy)
    : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "phopt_sdup"),
      m_clk_db(CLK::obtain_block_db(DMGR_UTILITY::get_current_device(), false)) {}

PHOPT_SDUP::~PHOPT_SDUP() = default;

bool PHOPT_SDUP::Run() {
  if (!cfg_is_on("phopt_emulation_flow", false)) return true;
  if (!PHOPT_DESIGN::Get() || !PHOPT_AMU::Get()) return true;
  // Runs in every phase, not just the two handled below, and can itself edit the netlist by
  // deleting the copy in the master's sector.
  PopulateEmulationFlops();
  if (!m_writeback_flop) return true;
  const PHOPT_STRATEGY_TYPE type = phase();
  if (type == PHOPT_STRATEGY_POST_APL_BLE) {
    CreateEmulationFlopsAndConstrainPerSector();
  } else if (type == PHOPT_STRATEGY_POST_QUENCH) {
    if (VerifySectorFlopLocationConstraint() && RedistributeEmulationFlopFanouts()) VerifySectorWiseFanoutDistribution();
  }
  return true;
}

// Sorts the marked registers by load: one with fanout becomes the master, one without becomes the
// copy of the sector it lies in. This holds only while the copies are still unloaded, so it has to
// come before RedistributeEmulationFlopFanouts. If several marked registers have loads, the last
// one visited is the master. A copy or master without a location is an internal error, because it
// cannot be assigned to a sector.
void PHOPT_SDUP::PopulateEmulationFlops() {
  m_sector_map.clear();
  m_writeback_flop = nullptr;
  std::vector<CDB_ATOM_NODE*> atoms;
  for (CDB_ATOM_NODE* atom : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL))
    atoms.push_back(atom);
  for (CDB_ATOM_NODE* atom : atoms) {
    if (!is_writeback_flop(atom)) continue;
    if (has_fanout(atom)) {
      m_writeback_flop = atom;
      continue;
    }
    int x = -1, y = -1;
    if (!atom->get_eplace_location(&x, &y) || !m_clk_db) PHOPT_INTERNAL_ERROR("found");
    m_sector_map[m_clk_db->get_sector_containing_device_coord(x, y, true)] = atom;
  }
  if (!m_writeback_flop) return;
  int x = -1, y = -1;
  if (!m_writeback_flop->get_eplace_location(&x, &y) || !m_clk_db) PHOPT_INTERNAL_ERROR("found");
  const std::pair<int, int> own = m_clk_db->get_sector_containing_device_coord(x, y, true);
  // The master serves its own sector: its copy there goes, and once copies exist the master holds
  // the entry of its sector also after that copy went in an earlier phase.
  auto it = m_sector_map.find(own);
  if (it == m_sector_map.end()) {
    if (!m_sector_map.empty()) m_sector_map[own] = m_writeback_flop;
  } else if (it->second != m_writeback_flop) {
    CDB_ATOM_NODE* other = it->second;
    // The entry is switched to the master before the copy is deleted, so the map never holds a
    // pointer to a deleted node.
    it->second = m_writeback_flop;
    PHOPT_AMU::Get()->remove_atom_from_lab(other);
    PHOPT_AMU::Get()->delete_node(other);
  }
}

void PHOPT_SDUP::CreateEmulationFlopsAndConstrainPerSector() {
  if (m_clk_db == nullptr) PHOPT_INTERNAL_ERROR("m_clk_db != nullptr");
  if (m_writeback_flop == nullptr) PHOPT_INTERNAL_ERROR("m_writeback_flop != nullptr");
  // Copies are made only while the master has no location index yet; a master that already has one
  // stops the run with an internal error.
  const unsigned gid = m_writeback_flop->get_location_index();
  if (!(gid == DEV_ILLEGAL_GLOBAL_ID)) PHOPT_INTERNAL_ERROR("gid == DEV_ILLEGAL_GLOBAL_ID");
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  FITCC_DESIGN* fitcc = FITCC_ENV::get()->get_design();
  const int nx = m_clk_db->get_nx(), ny = m_clk_db->get_ny();
  phopt_msg_debug("Sector sizes: %d, %d", nx, ny);
  CDB_ATOM_ITERM* master_d = m_writeback_flop->get_input_term_by_type(DB_FF_DATA);
  // Leaving before the loop means no copy is created that would have no data source.
  if (!master_d || !master_d->is_connected()) {
    phopt_msg_debug("Writeback flop does not have any D pin");
    return;
  }
  PHOPT_AMU_CONNECTION d_conn;
  amu->describe_iterm(master_d, &d_conn);
  for (int sx = 0; sx < nx; ++sx) {
    for (int sy = 0; sy < ny; ++sy) {
      int xl, yl, xh, yh;
      m_clk_db->get_dygr_clock_region_for_sector(sx, sy, &xl, &yl, &xh, &yh);
      // Integer halves: a region (10, 20) to (30, 40) has its centre at (20, 30), while (0, 0) to
      // (1, 1) gives (0, 0) and is skipped. VerifySectorFlopLocationConstraint repeats this test
      // and must stay in step, or it would report skipped sectors as missing.
      const int cx = (xl + xh) / 2, cy = (yl + yh) / 2;
      if (cx == 0 && cy == 0) continue;
      CDB_ATOM_NODE* copy = amu->create_ff_node(m_writeback_flop, "EMULATION_WB_FLOP");
      if (copy == nullptr) PHOPT_INTERNAL_ERROR("new_flop != nullptr");
      // Without this assignment the next phase would not recognise the register as a copy when it
      // rebuilds the map.
      design->phopt_attach_hdb_string_assignment_to_iname(&copy->get_instance_name(), ASSIGNMENT_SECTION,
                                                          OPTION_EMULATION_WRITEBACK, "ON");
      CDB_ATOM_ITERM* copy_d = copy->get_input_term_by_type(DB_FF_DATA);
      if (!copy_d) {
        phopt_msg_debug("Created flop %s has no D-pin", copy->get_name().c_str());
        continue;
      }
      // The master's data connection is described once; each copy takes its own duplicate and
      // replaces just the load, leaving the template intact for the next sector.
      PHOPT_AMU_CONNECTION c = d_conn;
      c.set_load(copy_d);
      amu->connect_iterm(&c);
      amu->set_bool_data(copy, PARAM_239, false, false);
      // The master's own sector gets a copy too. A later PopulateEmulationFlops removes the copy
      // from whichever sector the master occupies by then.
      m_sector_map[{sx, sy}] = copy;
      amu->set_location(copy, -1, static_cast<float>(cx), static_cast<float>(cy), true);
      phopt_msg_debug("Flop : %s, Sector: (%d, %d)", copy->get_name().c_str(), sx, sy);
      phopt_msg_debug("Location: (%d, %d), Bounding box: (xl, yl, xh, yh) (%d, %d, %d, %d)", cx, cy, xl, yl, xh, yh);
      // The box ends one short of the region's upper bounds: (10, 20) to (30, 40) locks the copy
      // to (10, 20) to (29, 39).
      const FMAIN_LOCATION_CONSTRAINT constraint(FMAIN_LOCKED_CONSTRAINT(xl, yl, xh - 1, yh - 1),
                                                 FMAIN_LOCATION_CONSTRAINT::SOURCE_OPTIMISER);
      if (!fitcc->may_add_atom_location_constraint(copy)) fitcc->clear_atom_constraints(copy);
      fitcc->add_atom_location_constraint(copy->get_id(), constraint);
    }
  }
}

// Fails at the first sector without an entry, and Run then moves no loads at all, so the master
// keeps its whole fanout. An entry without a location is only logged and does not fail the check.
bool PHOPT_SDUP::VerifySectorFlopLocationConstraint() {
  const int nx = m_clk_db ? m_clk_db->get_nx() : 0, ny = m_clk_db ? m_clk_db->get_ny() : 0;
  for (int sx = 0; sx < nx; ++sx) {
    for (int sy = 0; sy < ny; ++sy) {
      int xl, yl, xh, yh;
      m_clk_db->get_dygr_clock_region_for_sector(sx, sy, &xl, &yl, &xh, &yh);
      if ((xl + xh) / 2 == 0 && (yl + yh) / 2 == 0) continue;
      auto it = m_sector_map.find({sx, sy});
      if (it == m_sector_map.end() || it->second == nullptr) {
        phopt_msg_debug("Missing writeback flop in Sector (%d, %d)", sx, sy);
        return false;
      }
      const CDB_ATOM_NODE* flop = it->second;
      if (flop->get_eplace_x() >= 0.0f && flop->get_eplace_y() >= 0.0f)
        phopt_msg_debug("Sector: (%d, %d), Emulation Flop: %s, Location: (%d,%d)", sx, sy, flop->get_name().c_str(),
                        static_cast<int>(flop->get_eplace_x()), static_cast<int>(flop->get_eplace_y()));
      else
        phopt_msg_debug("Writeback flop in Sector (%d, %d) has no location", sx, sy);
    }
  }
  return true;
}

// Groups the loads by sector first and reconnects afterwards, one call per sector. With the master
// in (1, 1) and loads in (1, 1), (2, 1), (2, 1) and (3, 0), the first stays, two go to the copy in
// (2, 1) and one to the copy in (3, 0).
bool PHOPT_SDUP::RedistributeEmulationFlopFanouts() {
  int x = -1, y = -1;
  if (!m_writeback_flop->get_eplace_location(&x, &y)) {
    phopt_msg_debug("Master writeback flop has no location");
    return false;
  }
  const std::pair<int, int> own = m_clk_db->get_sector_containing_device_coord(x, y, true);
  CDB_ATOM_OTERM* out = regout(m_writeback_flop);
  phopt_msg_debug("Fanout for emulation flop: %d", static_cast<int>(out->get_fanout_count(CDB_TRAVERSE::HIERARCHICAL)));
  std::map<std::pair<int, int>, std::vector<CDB_ATOM_ITERM*>> groups;
  // A local list, so reconnecting loads later cannot disturb the walk over the master's fanout.
  const std::vector<CDB_ATOM_ITERM*> loads = out->get_raw_fanout();
  for (CDB_ATOM_ITERM* load : loads) {
    const CDB_ATOM_NODE* atom = load->get_my_node();
    int lx = -1, ly = -1;
    if (!atom || !atom->get_eplace_location(&lx, &ly)) {
      phopt_msg_debug("Location not found for flop %s", atom ? atom->get_name().c_str() : "");
      // A load without a location belongs to no known sector and stays on the master.
      continue;
    }
    const std::pair<int, int> s = m_clk_db->get_sector_containing_device_coord(lx, ly, true);
    if (s != own) groups[s].push_back(load);
  }
  for (const auto& [sector, group] : groups) {
    auto it = m_sector_map.find(sector);
    // A sector without a copy (its clock region's centre is (0, 0)) keeps its loads on the master.
    if (it == m_sector_map.end() || it->second == nullptr) {
      phopt_msg_debug("No writeback flop in Sector (%d, %d): %d loads stay on the master", sector.first, sector.second,
                      static_cast<int>(group.size()));
      continue;
    }
    phopt_msg_debug("Number of Reconnections in Sector (%d, %d): %d", sector.first, sector.second,
                    static_cast<int>(group.size()));
    PHOPT_AMU::Get()->change_iterms_source(group, regout(it->second));
  }
  return true;
}

// Only reports: a load outside its register's sector is logged and nothing is changed. Loads that
// stayed on the master for want of a copy show up here as well.
void PHOPT_SDUP::VerifySectorWiseFanoutDistribution() {
  int x = -1, y = -1;
  if (!m_writeback_flop->get_eplace_location(&x, &y)) {
    phopt_msg_debug("Master writeback flop has no location");
    return;
  }
  const std::pair<int, int> own = m_clk_db->get_sector_containing_device_coord(x, y, true);
  int count = 0;
  for (const auto& [sector, entry] : m_sector_map) {
    const CDB_ATOM_NODE* flop = sector == own ? m_writeback_flop : entry;
    if (!flop || !regout(flop)) continue;
    for (CDB_ATOM_ITERM* load : regout(flop)->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
      // Counts each load found on the mapped registers, including those still on the master and
      // those without a location.
      ++count;
      const CDB_ATOM_NODE* atom = load->get_my_node();
      if (atom && atom->get_eplace_x() >= 0.0f && atom->get_eplace_y() >= 0.0f) {
        // Rounds to the nearest grid point, so 12.6 becomes 13; truncating to 12 could place a
        // load near a border in the neighbouring sector.
        const int rx = static_cast<int>(std::lround(atom->get_eplace_x()));
        const int ry = static_cast<int>(std::lround(atom->get_eplace_y()));
        if (m_clk_db->get_clk_sector_containing_device_coord(rx, ry, true) != sector)
          phopt_msg_debug("Writeback flop %s and its fanout %s are not in same sector", flop->get_name().c_str(),
                          atom->get_name().c_str());
      } else {
        phopt_msg_debug("Location not found for flop %s", atom ? atom->get_name().c_str() : "");
      }
    }
  }
  phopt_msg_debug("Total reconnections done : %d", count);
  phopt_msg_debug("Total fanout for original writeback flop : %d",
                  static_cast<int>(regout(m_writeback_flop)->get_fanout_count(CDB_TRAVERSE::HIERARCHICAL)));
}
