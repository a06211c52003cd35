// Lifecycle of the design model, its per-atom counters, the LUT-RAM location grid and the
// routing-register forwards.
#include "phopt_design.h"

#include <string>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "dev_device.h"
#include "dev_family_info.h"
#include "dygr_die_info.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "khd_root.h"
#include "mem_initializer.h"
#include "msg_debug.h"
#include "phopt_assert.h"
#include "phopt_host_info.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"
#include "place_db.h"
#include "rapid_recompile_op.h"

// Creates one shared design model, answers queries from it and tears it down. The constructor
// collects handles from the fitter environment, the device and, outside the post-route strategy,
// the placement facade. Later methods answer from those handles, testing the LAB manager and the
// device information for null where they use them. The LUT-RAM grid and the per-atom counters are
// built on first use, and the destructor frees them.
PHOPT_DESIGN* PHOPT_DESIGN::s_design = nullptr;

// The first call decides the strategy and the report mode; later calls ignore their arguments
// until Delete has run. The pointer is assigned after the constructor returns, so it is still null
// while the constructor runs.
void PHOPT_DESIGN::Init(PHOPT_STRATEGY_TYPE strategy, bool timing_report_only) {
  if (!s_design) s_design = new PHOPT_DESIGN(strategy, timing_report_only);
}

// The destructor's last timing catch-up still reaches the design through Get(): the pointer is
// cleared only once the design is gone.
void PHOPT_DESIGN::Delete() {
  delete s_design;
  s_design = nullptr;
}

PHOPT_DESIGN::PHOPT_DESIGN(PHOPT_STRATEGY_TYPE strategy, bool timing_report_only) : m_strategy(strategy) {
  m_disable_retime_in_pr = cfg_is_on("phopt_disable_retime_in_pr", true);
  m_ccycle_hybrid_retiming = cfg_is_on("phopt_rtm_enable_ccycle_hybrid_retiming", false);

  // Post-route work has no placement facade, which also leaves m_lab_mgr null below. Queries that
  // need LABs then give their answer for a missing manager.
  m_placer_facade = strategy == PHOPT_STRATEGY_POST_ROUTE ? nullptr : FMAIN_ENV::get_placer_facade();
  if (m_disable_retime_in_pr) phopt_msg_debug("PHOPT retimer is disabled in Partial Reconfiguration");

  m_recompile_place_fixup = RAPID_RECOMPILE_OP::is_recompile_place_fixup_phopt();
  m_post_route_full_reroute = cfg_is_on("phopt_post_route_full_reroute", true);

  m_fitcc_env = FITAPI_FITCC::get_ptr_to_fitcc_env();
  m_fitcc_design = m_fitcc_env->get_design();
  m_atom_netlist = m_fitcc_env->get_atom_netlist();

  m_rfpar_enabled = CUT_DEV_TARV_UTIL::is_rfpar_enabled(nullptr, m_atom_netlist);
  m_amu = m_fitcc_env->get_algorithm_independent_amu();

  const int family = get_internal_family_enum();
  m_max_lut_inputs = CUT_LCELL_UTIL::max_lutmask_inputs(family);
  m_ccycle_report = cfg_is_on("phopt_rtm_enable_ccycle_report", true) && DEV_FAMILY_MANAGER::test_trait_of(family, 202);

  m_lab_mgr = m_placer_facade ? m_placer_facade->get_lab_manager() : nullptr;

  m_tdb_api = new (MEM_ALLOC_ZERO_TAG()) PHOPT_TDB_API(m_fitcc_env, m_atom_netlist, strategy, !timing_report_only);

  // One partial-reconfiguration partition is enough to set the flag. It lets
  // is_atom_in_pr_partition answer false without looking up partitions when the design has none.
  for (const KHD_PARTITION* p : KHD_ROOT::get()->get_partitions()) {
    if (p->is_pr_partition()) {
      m_has_pr_partition = true;
      break;
    }
  }
  m_has_placer_facade = m_placer_facade != nullptr;

  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  m_die_info = device ? device->get_die_info() : nullptr;
  m_place_info = m_die_info ? m_die_info->get_place_info() : nullptr;

  // The routing-register manager is initialized and the route information fetched for this
  // strategy alone. get_gid_type needs m_route_info to resolve routing ids.
  if (strategy == PHOPT_STRATEGY_POST_ROUTE) {
    m_tarv_mgr.initialize(true, false);
    m_route_info = m_die_info ? m_die_info->get_route_info() : nullptr;
    PLACE_DB::get()->update(false);
  }

  m_rfpar_tarv_flops.clear();
  // This step reads m_rfpar_enabled, m_strategy and m_lab_mgr, so it has to follow their
  // assignments.
  populate_rfpar_tarv_flop_set();
}

PHOPT_DESIGN::~PHOPT_DESIGN() {
  // The timing facade goes first: its final catch-up reads the rest of the design model.
  delete m_tdb_api;
  m_tdb_api = nullptr;
  free_voldar_lutram_locations();
  delete m_hf_cnt_attr;
  m_hf_cnt_attr = nullptr;
  for (auto& [domain, attr] : m_ccycle_attr_map) delete attr;
  m_ccycle_attr_map.clear();
  if (m_ccycle_report) report_ccycle_count_per_domain();
  m_rfpar_tarv_flops.clear();
}

// ---------------------------------------------------------------- accessors and counters

int PHOPT_DESIGN::get_internal_family_enum() const { return phopt_host_family(); }

// Either pointer may be null when the caller wants one dimension. Without a device or grid both
// sizes are 0.
void PHOPT_DESIGN::get_nx_and_ny(int* nx, int* ny) const {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const FITCC_DEVICE* grid = device ? device->get_fitcc_device() : nullptr;
  if (nx) *nx = grid ? grid->get_nx() : 0;
  if (ny) *ny = grid ? grid->get_ny() : 0;
}

bool PHOPT_DESIGN::debug_messages_enabled() const { return MSG_D::debug_messages_enabled("PHOPT"); }

// Returns the count after the increment, so an atom with no earlier count yields 1 and then 2.
int PHOPT_DESIGN::incr_hf_cnt(CDB_ATOM_NODE* atom) {
  if (!m_hf_cnt_attr) m_hf_cnt_attr = new AMM_ATOM_ATTR_SPARSE<int>("phopt_hf_cnt", m_amu);
  int count = 0;
  m_hf_cnt_attr->get(atom, &count);
  m_hf_cnt_attr->set(atom, ++count);
  return count;
}

// With incr set, value is ignored and the stored count grows by one; otherwise value replaces it.
// The domain maximum only rises: storing 5, incrementing to 6 and then storing 2 leaves the count
// at 2 and the maximum at 6.
void PHOPT_DESIGN::update_ccycle_cnt(CDB_ATOM_NODE* atom, int domain, int value, bool incr) {
  auto it = m_ccycle_attr_map.find(domain);
  if (it == m_ccycle_attr_map.end()) {
    const std::string name = "phopt_ccycle_cnt" + std::to_string(domain);
    it = m_ccycle_attr_map.emplace(domain, new AMM_ATOM_ATTR_SPARSE<int>(name.c_str(), m_amu)).first;
    // The maximum is entered together with the attribute, which is what the assertion below relies
    // on.
    m_max_ccycle_per_domain_map.emplace(domain, 0);
  }
  int count = 0;
  if (incr) {
    it->second->get(atom, &count);
    ++count;
  } else {
    count = value;
  }
  it->second->set(atom, count);
  auto iter_max = m_max_ccycle_per_domain_map.find(domain);
  PHOPT_ASSERT(iter_max != m_max_ccycle_per_domain_map.end());
  if (count > iter_max->second) iter_max->second = count;
}

// Reading does not create an attribute: a domain that was never updated gives 0.
int PHOPT_DESIGN::get_ccycle_cnt(CDB_ATOM_NODE* atom, int domain) const {
  auto it = m_ccycle_attr_map.find(domain);
  int count = 0;
  if (it != m_ccycle_attr_map.end()) it->second->get(atom, &count);
  return count;
}

// ---------------------------------------------------------------- LUT-RAM grid

void PHOPT_DESIGN::init_voldar_lutram_locations() {
  // The grid is a snapshot taken on the first request. LUT-RAMs placed later do not appear until
  // the grid is freed and built again.
  if (m_lutram_locations) return;
  int nx = 0, ny = 0;
  get_nx_and_ny(&nx, &ny);
  // The column count is kept so that freeing walks exactly the columns allocated here, without
  // asking the device again.
  m_lutram_nx = nx;
  m_lutram_locations = new unsigned char*[static_cast<size_t>(nx)];
  for (int x = 0; x < nx; ++x) m_lutram_locations[x] = new unsigned char[static_cast<size_t>(ny)]();
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    int x = 0, y = 0;
    // An atom without a placement location occupies no cell and is skipped.
    if (!atom->is_lutram() || !atom->get_eplace_location(&x, &y)) continue;
    PHOPT_ASSERT(x >= 0 && x < nx);
    PHOPT_ASSERT(y >= 0 && y < ny);
    m_lutram_locations[x][y] = 1;
  }
}

void PHOPT_DESIGN::free_voldar_lutram_locations() {
  if (!m_lutram_locations) return;
  for (int x = 0; x < m_lutram_nx; ++x) delete[] m_lutram_locations[x];
  delete[] m_lutram_locations;
  m_lutram_locations = nullptr;
}

// Location type 645 is usable only where no LUT-RAM was recorded, so a LUT-RAM at (3, 4) makes
// that cell false. The other listed types are accepted without consulting the grid. For type 645,
// x and y must lie inside the grid because they index it directly. Without a device the type is 0
// and the answer is false.
bool PHOPT_DESIGN::can_lcell_go_to_location(int x, int y) {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const uint16_t type = device ? device->get_fitcc_device()->get_physical_location_type(x, y, 0) : 0;
  switch (type) {
    case 645:
      init_voldar_lutram_locations();
      return m_lutram_locations[x][y] == 0;
    case 7:
    case 557:
    case 558:
    case 594:
    case 644:
      return true;
    default:
      return false;
  }
}

void PHOPT_DESIGN::populate_rfpar_tarv_flop_set() {
  // Without a LAB manager there are no LABs to list.
  if (!m_rfpar_enabled || m_strategy != PHOPT_STRATEGY_POST_QUENCH || !m_lab_mgr) return;
  std::vector<CDB_ATOM_NODE*> atoms;
  for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab) {
    // The vector is reused for each LAB, so it is emptied before the manager fills it.
    atoms.clear();
    m_lab_mgr->get_rfpar_atoms(lab, &atoms);
    m_rfpar_tarv_flops.insert(atoms.begin(), atoms.end());
  }
}

// ---------------------------------------------------------------- routing-register forwards

bool PHOPT_DESIGN::is_tarv_gid(unsigned gid) const { return CUT_DEV_TARV_UTIL::is_tarv_gid(m_die_info, gid); }

bool PHOPT_DESIGN::is_tarv_lab_gid(unsigned gid) const { return CUT_DEV_TARV_UTIL::is_tarv_lab_gid(m_die_info, gid); }

bool PHOPT_DESIGN::can_populate_clock(unsigned gid, CDB_ATOM_OTERM* clock, bool flag) const {
  return m_tarv_mgr.can_place(gid, clock, flag, true);
}

std::string PHOPT_DESIGN::get_location_user_string(unsigned gid) const {
  return m_die_info ? m_die_info->get_user_string(gid) : std::string();
}

// DYGR_ROUTE_GID_BIT decides whether an id is looked up as a routing element or as a placement
// block. The illegal id is turned away before that bit is tested. A result of 0 also covers
// missing place or route information.
int PHOPT_DESIGN::get_gid_type(unsigned gid) const {
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return 0;
  if (!(gid & DYGR_ROUTE_GID_BIT)) return m_place_info ? m_place_info->get_place_block(gid).get_element_enum() : 0;
  return m_route_info ? m_route_info->get_route_element(gid).get_element_enum() : 0;
}

// The host keeps no component networks of routes, so committing the clock routing is all.
void PHOPT_DESIGN::route_tarv_clocks() { m_tarv_mgr.commit_clock_routing(); }
