/*
 * Moves flip-flops to the centroid of a hull whose points are the atoms at the other ends of their
 * connections. The pass takes the flip-flops one by one; placing one seeds the hull from its pins
 * and those of its packed LUT, reads the centroid and writes the location through the netlist
 * editor. A point's weight is the negated slack with the present routing delay added back, so it
 * reflects what the rest of the path needs and not the current distance. The design model and the
 * editor must exist before a call.
 */
#include "phopt_convex_hull.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "msg_format.h"
#include "phopt_amu.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_ofile.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"

namespace {

// Grid coordinates are multiplied by these before they enter the hull, so location (3, 2) becomes
// the point (120, 100).
constexpr double X_SCALE = 40.0;
constexpr double Y_SCALE = 50.0;
constexpr int PORT_DATA = 20;        // data input of a flip-flop, LUT data inputs
constexpr int PARTNER_PULL = 200;    // extra pull of a counted connection to the partner
constexpr int SLACK_LIMIT = 999999999;

struct SETTINGS {
  bool move_packed, break_packed, skip_packed, only_retimed, dump;
};

// Read once, at the first call, and kept for the life of the process; a later change of these
// options has no effect.
const SETTINGS& settings() {
  static const SETTINGS s{cfg_is_on("phopt_convex_hull_move_packed_ffs", true),
                          cfg_is_on("phopt_convex_hull_break_packed_ffs", false),
                          cfg_is_on("phopt_convex_hull_skip_packed_ffs", false),
                          cfg_is_on("phopt_convex_hull_only_move_retimed_ffs", false),
                          cfg_is_on("phopt_convex_hull_dump", false)};
  return s;
}

// Open only while a placement pass with the dump on runs.
FILE* s_dump = nullptr;

void dump_text(const std::string& text) {
  if (s_dump) std::fputs(text.c_str(), s_dump);
}

bool is_on_carry_chain(const CDB_ATOM_NODE* atom) {
  for (CDB_ATOM_OTERM* o : atom->oterms())
    if (o->get_port_type() == 0 || o->get_port_type() == 252) return true;
  for (CDB_ATOM_ITERM* i : atom->iterms())
    if (i->get_port_type() == 2 || i->get_port_type() == 273) return true;
  return false;
}

bool same_location(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
  int ax = -1, ay = -1, bx = -1, by = -1;
  a->get_eplace_location(&ax, &ay);
  b->get_eplace_location(&bx, &by);
  return ax == bx && ay == by;
}

bool has_retimed_marker(const std::string& name) {
  std::string lower(name);
  // The cast is needed because std::tolower is undefined for negative char values other than EOF.
  // A name such as "a~RTM_1" matches after folding.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("~rtm") != std::string::npos;
}

// Both limits count as measured; a value beyond them is treated as no slack and gives the hull no
// point.
bool slack_is_measured(int s) { return s >= -SLACK_LIMIT && s <= SLACK_LIMIT; }

void move_to(CDB_ATOM_NODE* atom, int x, int y, int dx, int dy) {
  PHOPT_AMU::Get()->set_location(atom, -1, static_cast<float>(x), static_cast<float>(y), true);
  dump_text(msg_format("Moved (%d, %d) '%s'\n", dx, dy, PHOPT_DESIGN::get_name(atom).c_str()));
}

}  // namespace

PHOPT_CONVEX_HULL::PHOPT_CONVEX_HULL(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow Convex Hull") {}

PHOPT_CONVEX_HULL::~PHOPT_CONVEX_HULL() noexcept = default;

bool PHOPT_CONVEX_HULL::Run() {
  if (cfg_is_on("phopt_convex_hull_placement", false)) phopt_convex_hull_placement();
  return true;
}

void phopt_convex_hull_placement() {
  const SETTINGS& s = settings();
  phopt_msg_debug("phopt_convex_hull_move_packed_ffs = %d\n", s.move_packed ? 1 : 0);
  phopt_msg_debug("phopt_convex_hull_break_packed_ffs = %d\n", s.break_packed ? 1 : 0);
  phopt_msg_debug("phopt_convex_hull_only_move_retimed_ffs = %d\n", s.only_retimed ? 1 : 0);
  phopt_msg_debug("phopt_convex_hull_dump = %d\n", s.dump ? 1 : 0);
  // The dump never overwrites a file or follows a link: "phopt_convex_hull.dmp", else the next free
  // "phopt_convex_hull_<n>.dmp". One that cannot be created is said so and leaves the dump off.
  if (s.dump) {
    std::string name;
    s_dump = PHOPT_OFILE::open_unique("phopt_convex_hull", "dmp", &name);
    if (!s_dump) phopt_msg_debug("Could not create file %s\n", name.c_str());
  }
  // Break wins when both break and skip are on; moving the pair is what remains when both are off.
  const PHOPT_PACKED_ACTION_ENUM action = s.break_packed  ? PHOPT_PACKED_ACTION_BREAK
                                          : s.skip_packed ? PHOPT_PACKED_ACTION_SKIP
                                                          : PHOPT_PACKED_ACTION_MOVE;
  // Closes the dump on every way out, an exception included, and clears the pointer so that atoms
  // placed outside a pass do not write to a closed file.
  struct CLOSE_DUMP {
    ~CLOSE_DUMP() {
      if (s_dump) std::fclose(s_dump);
      s_dump = nullptr;
    }
  } close_dump;
  CDB_ATOM_NETLIST* netlist = PHOPT_DESIGN::Get()->get_atom_netlist();
  // Placing edits only locations, so the atom list keeps its entries during the walk.
  for (size_t n = 0; n < netlist->get_atom_list_size(); ++n) {
    CDB_ATOM_NODE* atom = netlist->get_atom_list_entry(n);
    if (!atom || !atom->is_ff()) continue;
    if (s.only_retimed && !has_retimed_marker(PHOPT_DESIGN::get_name(atom))) continue;
    // A move takes effect at once, so later flip-flops see the new locations and the result
    // depends on the list order.
    phopt_convex_hull_place_atom(atom, action);
  }
}

void phopt_convex_hull_place_atom(CDB_ATOM_NODE* atom, PHOPT_PACKED_ACTION_ENUM action) {
  int x = -1, y = -1;
  atom->get_eplace_location(&x, &y);
  FUTIL_CONVEX_HULL hull(X_SCALE, Y_SCALE);
  CDB_ATOM_NODE* partner = phopt_convex_hull_init(hull, atom, action);
  int cx = -1, cy = -1;
  hull.get_centroid(&cx, &cy);
  dump_text(msg_format(" -> (%d,%d)\n", cx, cy));
  if (cx < 0 || cy < 0 || (cx == x && cy == y)) return;
  // Under action 2 a flip-flop packed with a LUT stays where it is; an unpacked one moves.
  if (action == PHOPT_PACKED_ACTION_SKIP && phopt_get_packed_atom(atom)) return;
  const int dx = cx - x, dy = cy - y;
  move_to(atom, cx, cy, dx, dy);
  // The partner shares the flip-flop's location, so giving it the same target keeps the pair
  // packed.
  if (action == PHOPT_PACKED_ACTION_MOVE && partner) move_to(partner, cx, cy, dx, dy);
}

CDB_ATOM_NODE* phopt_convex_hull_init(FUTIL_CONVEX_HULL& hull, CDB_ATOM_NODE* atom, PHOPT_PACKED_ACTION_ENUM action) {
  CDB_ATOM_NODE* partner = phopt_get_packed_atom(atom);
  if (!partner) {
    phopt_convex_hull_init(hull, atom, nullptr, false);
    return nullptr;
  }
  // A partner on a carry chain is held in place even under action 0. When the partner stays, its
  // connection to the flip-flop can grow longer and so must pull; when both move together, that
  // connection stays within one location and is left out.
  const bool include = is_on_carry_chain(partner) || action != PHOPT_PACKED_ACTION_MOVE;
  phopt_convex_hull_init(hull, atom, partner, include);
  phopt_convex_hull_init(hull, partner, atom, include);
  return include ? nullptr : partner;
}

void phopt_convex_hull_init(FUTIL_CONVEX_HULL& hull, CDB_ATOM_NODE* atom, CDB_ATOM_NODE* other, bool with_other) {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  // An atom without a cell in the timing netlist adds no points to the hull.
  if (!tdb->get_tdb_netlist() || !tdb->get_tdb_netlist()->get_cell_from_atom_id(atom->get_id())) return;
  const double xs = hull.get_x_scale(), ys = hull.get_y_scale();
  int ax = -1, ay = -1;
  atom->get_eplace_location(&ax, &ay);
  for (CDB_ATOM_ITERM* in : atom->iterms()) {
    if (!in->is_connected() || !in->get_source()) continue;
    const int g = in->get_global_signal_type();
    if ((g != 0 && g != 3) || in->get_port_type() == 680) continue;
    int s = tdb->get_min_slack(in);
    CDB_ATOM_NODE* src = in->get_source()->get_my_node();
    int sx = -1, sy = -1;
    src->get_eplace_location(&sx, &sy);
    if (slack_is_measured(s) && (src != other || with_other)) {
      if (src == other) s -= PARTNER_PULL;
      // A slack of -300 with a routing delay of 120 becomes -180 and weighs 180; from the partner
      // it first drops to -500, so the weight is 380.
      s += hull.routing_delay(sx, sy, ax, ay);
      hull.get_spine_data(0).add_node(sx * xs, sy * ys, -s);
    }
    dump_text(msg_format(" %d:(%d,%d)", s, sx, sy));
  }
  // A flip-flop's loads join its sources in set 0, while a LUT's loads go to set 1, apart from its
  // sources.
  const int set = atom->is_ff() ? 0 : 1;
  for (CDB_ATOM_OTERM* out : atom->oterms())
    for (CDB_ATOM_ITERM* load : out->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
      int s = tdb->get_min_slack(load);
      if (!slack_is_measured(s)) continue;
      CDB_ATOM_NODE* l = load->get_my_node();
      int lx = 0, ly = 0;
      // A load without a location is counted at (0, 0).
      if (!l->get_eplace_location(&lx, &ly)) lx = ly = 0;
      s += hull.routing_delay(lx, ly, ax, ay);
      if (l == other) {
        if (!with_other) continue;
        s -= PARTNER_PULL;
      }
      hull.get_spine_data(set).add_node(lx * xs, ly * ys, -s);
    }
}

CDB_ATOM_NODE* phopt_get_packed_atom(CDB_ATOM_NODE* atom) {
  if (atom->is_ff()) {
    CDB_ATOM_ITERM* d = atom->get_input_term_by_type(PORT_DATA);
    if (!d || !d->is_connected() || !d->get_source()) return nullptr;
    CDB_ATOM_NODE* lut = d->get_source()->get_my_node();
    return lut->is_lcell_comb() && same_location(lut, atom) ? lut : nullptr;
  }
  if (!atom->is_lcell_comb()) return nullptr;
  CDB_ATOM_NODE* found = nullptr;
  // A LUT can feed several flip-flops at its location, so going from a flip-flop to its LUT and
  // back need not return the same flip-flop.
  for (CDB_ATOM_OTERM* out : atom->oterms())
    for (CDB_ATOM_ITERM* load : out->fanout()) {
      CDB_ATOM_NODE* ff = load->get_my_node();
      if (ff->is_ff() && load->get_port_type() == PORT_DATA && same_location(ff, atom)) found = ff;
    }
  return found;
}
