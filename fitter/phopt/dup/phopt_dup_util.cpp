/*
 * Turns terminals into placed coordinates and builds averages and boxes from them. get_iterm_loc
 * reads a plain atom directly and sends a hierarchical one to get_hier_loc, which averages the
 * leaf loads behind it. Callers treat a terminal without a location differently:
 * get_center_of_mass asserts, get_load_bbox skips it and get_fanout_bbox gives up. The last two
 * functions fetch a region polygon and test points against it.
 */
#include "phopt_dup_util.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "gen_debug.h"
#include "phopt_assert.h"
#include "phopt_design.h"

bool PHOPT_DUP_UTIL::get_iterm_loc(const CDB_ATOM_ITERM* iterm, float* x, float* y) {
  *x = *y = 0.0f;
  const CDB_ATOM_NODE* atom = iterm ? iterm->get_my_node() : nullptr;
  if (!atom) return false;
  if (cdb_is_hierarchical(atom)) return get_hier_loc(iterm, x, y);
  *x = atom->get_eplace_x();
  *y = atom->get_eplace_y();
  // On false the outputs can still hold negative coordinates, so callers must test the result
  // before using them.
  return *x >= 0.0f && *y >= 0.0f;
}

namespace {
// Where one leaf load beyond a boundary sits: its placed coordinates while it has no location
// index, else the periphery location of the terminal (host choice: the placement facade's terminal
// location, when there is a facade) or the location of its index (16-bit x and y). False when that
// location is missing or negative.
bool boundary_load_location(const PHOPT_DESIGN* design, const CDB_ATOM_ITERM* load, const CDB_ATOM_NODE* atom,
                            float* x, float* y) {
  if (atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) {
    *x = atom->get_eplace_x();
    *y = atom->get_eplace_y();
  } else if (!design) {
    return false;
  } else if (design->has_placer_facade()) {
    if (!design->GetPeripheryItermLocation(load, x, y)) return false;
  } else {
    // Starting from -1 makes a lookup that sets nothing fail the sign test at the end.
    int ix = -1, iy = -1;
    design->MapGidToLocation(atom->get_location_index(), &ix, &iy);
    *x = static_cast<float>(static_cast<int16_t>(ix));
    *y = static_cast<float>(static_cast<int16_t>(iy));
  }
  return *x >= 0.0f && *y >= 0.0f;
}
}  // namespace

bool PHOPT_DUP_UTIL::get_hier_loc(const CDB_ATOM_ITERM* iterm, float* x, float* y) {
  *x = *y = 0.0f;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  std::vector<CDB_ATOM_ITERM*> loads;
  // Without a design the list stays empty, and the zero count below turns that into false.
  if (design) design->get_rightside_loads(const_cast<CDB_ATOM_ITERM*>(iterm), loads);
  double sum_x = 0.0, sum_y = 0.0;
  int counted = 0;
  for (const CDB_ATOM_ITERM* load : loads) {
    const CDB_ATOM_NODE* atom = load->get_my_node();
    if (!atom) continue;
    float lx = 0.0f, ly = 0.0f;
    const bool value = boundary_load_location(design, load, atom, &lx, &ly);
    if (!value) {
      // One load without a location voids the whole average. The assertion is waived in customer
      // builds, where the caller just gets false.
      PHOPT_ASSERT((value) || gen_debug_is_customer_build());
      return false;
    }
    sum_x += lx;
    sum_y += ly;
    ++counted;
  }
  // Guards the division. Two loads at (2, 4) and (6, 8) give (4, 6).
  if (counted == 0) return false;
  *x = static_cast<float>(sum_x / counted);
  *y = static_cast<float>(sum_y / counted);
  return true;
}

// Every terminal weighs the same, however many leaf loads it stands for: a boundary averaging x =
// 10 over three leaves and a plain load at x = 20 give 15.
void PHOPT_DUP_UTIL::get_center_of_mass(const std::vector<CDB_ATOM_ITERM*>& loads, float* x, float* y) {
  double sum_x = 0.0, sum_y = 0.0, cnt = 0.0;
  for (const CDB_ATOM_ITERM* load : loads) {
    float lx = 0.0f, ly = 0.0f;
    const bool ok = get_iterm_loc(load, &lx, &ly);
    PHOPT_ASSERT(ok);
    sum_x += lx;
    sum_y += ly;
    cnt += 1.0;
  }
  // The list must not be empty, as the sums are divided by its count.
  PHOPT_ASSERT(cnt > 0.0);
  *x = static_cast<float>(sum_x / cnt);
  *y = static_cast<float>(sum_y / cnt);
}

PHOPT_BBOX PHOPT_DUP_UTIL::get_load_bbox(const std::vector<CDB_ATOM_ITERM*>& loads) {
  PHOPT_BBOX box;
  for (const CDB_ATOM_ITERM* load : loads) {
    float lx = 0.0f, ly = 0.0f;
    // The box's count can thus be smaller than the number of loads, and zero means that none had a
    // location.
    if (get_iterm_loc(load, &lx, &ly)) box.add_point(lx, ly);
  }
  return box;
}

// Adds to whatever the caller's box already holds. After false the box may be partly grown and
// does not cover the whole fanout.
bool PHOPT_DUP_UTIL::get_fanout_bbox(const CDB_ATOM_OTERM* oterm, PHOPT_BBOX* box) {
  for (const CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::LOCAL)) {
    float lx = 0.0f, ly = 0.0f;
    if (!get_iterm_loc(load, &lx, &ly)) return false;
    box->add_point(lx, ly);
  }
  return true;
}

const std::vector<KTL::BBOX_2D<int>>* PHOPT_DUP_UTIL::get_region_polygon(const CDB_ATOM_NODE* atom) {
  // Lets a caller pass an absent partner without a test of its own.
  if (!atom) return nullptr;
  FITCC_ENV* env = FITCC_ENV::get();
  const FMAIN_LOCATION_CONSTRAINT* c = env->get_design() ? env->get_design()->get_atom_location_constraint(atom) : nullptr;
  if (!c || c->get_source() != FMAIN_LOCATION_CONSTRAINT::SOURCE_REGION) return nullptr;
  const FMAIN_FLOATING_CONSTRAINT& floating = c->get_floating_constraint();
  if (!floating.has_constraint()) return nullptr;
  const FMAIN_DERVO_REGION_LIST* regions = env->get_dervo_region_list();
  const int id = floating.get_fencel_id();
  if (regions->is_floating(id)) return nullptr;
  const FMAIN_REGION_XR* xr = regions->get_xr(id);
  // Null means that no polygon test applies, which is also the answer for a single box. An empty
  // list is still returned, and polygon_contains then admits no point.
  if (!xr || xr->boxes.size() == 1) return nullptr;
  // Points into the region data instead of copying it, so the result must not outlive that data.
  return &xr->boxes;
}

bool PHOPT_DUP_UTIL::polygon_contains(const std::vector<KTL::BBOX_2D<int>>& polygon, int x, int y) {
  // The polygon is the union of its boxes, so one hit is enough.
  for (const KTL::BBOX_2D<int>& b : polygon)
    if (b.contains(x, y)) return true;
  return false;
}
