#include "place_design.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "cfg.h"
#include "dev_device.h"
#include "fio_file_system.h"
#include "fmain_placer_facade.h"
#include "io_file_error.h"
#include "lblk_lab.h"
#include "msg_format.h"
#include "place_lab_manager.h"
#include "place_locked_regions.h"
#include "place_memo.h"
#include "place_netlist_problem.h"
#include "place_route_db.h"
#include "place_route_ends.h"
#include "placement_file.h"
#include "put_processor_manager.h"

PLACE_OPTIONS place_default_options() {
  PLACE_OPTIONS o;
  o.seed = static_cast<unsigned>(cfg_get_int_in_range("host_place_seed", 1, 0, INT_MAX));
  // Effort in percent of the default annealing schedule; bounded so a typo cannot run for days.
  o.effort = cfg_get_int_in_range("host_place_effort", 100, 1, 10000) / 100.0;
  o.timing_tradeoff = cfg_get_int_in_range("host_place_timing_tradeoff", 50, 0, 100) / 100.0;
  o.criticality_exponent = cfg_get_int_in_range("host_place_criticality_exponent", 8, 1, 20);
  return o;
}

namespace {

LBLK_OPTS family_lab_opts(const FITCC_DEVICE& dev) {
  LBLK_OPTS o;
  o.m_max_lab_inputs = dev.get_family_info().lab_input_lines;
  return o;
}

// Puts the result's state of `stage` into the netlist, the facade and the route database (ROUTED:
// the connections are routed here, into the database, from the nets and the atoms' cells alone).
// The problem's atoms are released once the pins and blocks are at their locations, so that they
// are gone before the LAB manager and the route database grow.
void install(PLACE_NETLIST_PROBLEM& np, PLACE_RESULT& r, PLACE_STAGE stage, DEV_DEVICE* dev,
             CDB_ATOM_NETLIST* netlist, PLACE_SUMMARY* summary) {
  place_honour_locked_regions(np, *dev->get_fitcc_device(), family_lab_opts(*dev->get_fitcc_device()),
                              stage == PLACE_STAGE::EARLY, &r);
  // What the atoms hold now, to tell whether this install changes it.
  struct HELD {
    float ex, ey;
    uint32_t location;
  };
  std::vector<HELD> held(np.atoms.size());
  for (size_t i = 0; i < np.atoms.size(); ++i)
    held[i] = {np.atoms[i]->get_eplace_x(), np.atoms[i]->get_eplace_y(), np.atoms[i]->get_location_index()};
  const FMAIN_PLACER_FACADE* before = FMAIN_ENV::get_placer_facade();
  const int stage_before = before ? before->get_placer_stage() : 0;
  PLACE_ROUTE_DB::get()->clear();
  FMAIN_ENV::install_placer_facade(nullptr);
  const DYGR_PLACE_INFO* info = dev->get_die_info()->get_place_info();
  for (size_t i = 0; i < np.atoms.size(); ++i) {
    np.atoms[i]->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
    if (stage == PLACE_STAGE::EARLY)
      np.atoms[i]->set_eplace_location(r.early_x[i] - 0.5f, r.early_y[i] - 0.5f);
    else
      np.atoms[i]->set_eplace_location(static_cast<float>(r.x[i]), static_cast<float>(r.y[i]));
    if (stage != PLACE_STAGE::EARLY && np.problem.atoms[i].block != PLACE_BLOCK_KIND::LAB_ATOM)
      np.atoms[i]->set_location_index(info->get_global_id(0, r.x[i], r.y[i], r.slot[i]));
  }
  // Pins and blocks are at their locations; the LABs need only the result.
  std::vector<PLACE_ATOM>().swap(np.problem.atoms);
  auto mgr = std::make_unique<HOST_LAB_MANAGER>(netlist);
  if (stage != PLACE_STAGE::EARLY) {
    mgr->reserve(r.labs.size(), r.labs.size() * LBLK_SLOTS_PER_LAB);
    for (const PLACE_LAB& lab : r.labs) {
      const int id = mgr->add_lab(lab.x, lab.y);
      for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
        if (lab.slots[static_cast<size_t>(s)] >= 0)
          mgr->add_atom_to_lab(np.atoms[static_cast<size_t>(lab.slots[static_cast<size_t>(s)])], id, s / 6, s % 6);
    }
  }
  if (stage == PLACE_STAGE::ROUTED) {
    // The routes go straight into the database as the router lays them. Each serves every input
    // terminal its load atom has on the net, in fanout order; the terminals of the net's loads are
    // listed per atom once per net, so this is linear in fanout.
    PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
    const FITCC_DEVICE& grid = *dev->get_fitcc_device();
    db->set_device(&grid);
    // The routes to come (load terminals in another cell than their driver) and their drivers.
    size_t count = 0, sources = 0;
    for (size_t k = 0; k < np.problem.nets.size(); ++k) {
      const PLACE_NET& net = np.problem.nets[k];
      if (net.global || net.atoms.size() < 2) continue;
      const size_t d = static_cast<size_t>(net.atoms[0]), before = count;
      for (const auto& [a, t] : np.net_loads[k])
        count += r.x[static_cast<size_t>(a)] != r.x[d] || r.y[static_cast<size_t>(a)] != r.y[d];
      sources += count > before;
    }
    db->reserve(count, 0, sources);
    std::vector<int> first(np.atoms.size(), -1), next;
    std::vector<int> listed;  // atoms with terminals listed for the present net
    int listed_net = -1;
    place_route_ends(np.problem.nets, grid, r, [&](int net, int load, uint32_t from, uint32_t to, uint32_t cells) {
      const std::vector<std::pair<int, CDB_ATOM_ITERM*>>& loads = np.net_loads[static_cast<size_t>(net)];
      if (net != listed_net) {
        for (int a : listed) first[static_cast<size_t>(a)] = -1;
        listed.clear();
        next.assign(loads.size(), -1);
        for (size_t i = loads.size(); i-- > 0;) {
          const int a = loads[i].first;
          if (first[static_cast<size_t>(a)] < 0) listed.push_back(a);
          next[i] = first[static_cast<size_t>(a)];
          first[static_cast<size_t>(a)] = static_cast<int>(i);
        }
        listed_net = net;
      }
      const CDB_ATOM_OTERM* driver = np.net_driver[static_cast<size_t>(net)];
      for (int i = first[static_cast<size_t>(load)]; i >= 0; i = next[static_cast<size_t>(i)]) {
        const CDB_ATOM_ITERM* t = loads[static_cast<size_t>(i)].second;
        if (cells == 0)
          db->add_route(driver, t, {}, {});
        else
          db->add_walked_route(driver, t, from, to, cells);
      }
    });
    db->finish_install();
    if (summary) {
      summary->routes = db->num_routes();
      for (size_t i = 0; i < db->num_routes(); ++i) summary->routing_registers += db->route(i).registers;
    }
  }
  if (summary) {
    summary->atoms = np.atoms.size();
    summary->labs = stage == PLACE_STAGE::EARLY ? 0 : r.labs.size();
    summary->wire_length = stage == PLACE_STAGE::EARLY ? 0 : place_wire_length(np.problem, r);
  }
  const int stage_after = stage == PLACE_STAGE::EARLY ? 1 : 2;
  FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), stage_after));
  if (summary) {
    bool same = stage != PLACE_STAGE::ROUTED && stage_before == stage_after;
    for (size_t i = 0; i < np.atoms.size() && same; ++i)
      same = held[i].ex == np.atoms[i]->get_eplace_x() && held[i].ey == np.atoms[i]->get_eplace_y() &&
             held[i].location == np.atoms[i]->get_location_index();
    summary->state_changed = !same;
  }
}

DEV_DEVICE* device_or_error(std::string* error) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev && error) *error = "no device: the family setting names an unknown family";
  return dev;
}

}  // namespace

namespace {

// Incremental re-placement serves when at least this share of the atoms keeps its place; a larger
// edit is placed again in full, so the annealing sees it.
constexpr size_t INCREMENTAL_KEPT_PERCENT = 90;

// The digest of a legal placement's request: the request and the early coordinates started from.
PLACE_DIGEST legal_key(const PLACE_DIGEST& request, const std::vector<float>& early_x, const std::vector<float>& early_y) {
  PLACE_DIGEST d = request;
  d.add_floats(early_x);
  d.add_floats(early_y);
  return d;
}

// Early coordinates as the atoms give them back once installed, which is what a later continuation
// starts from.
std::vector<float> read_back(const std::vector<float>& v) {
  std::vector<float> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = place_early_round_trip(v[i]);
  return out;
}

// Per atom, what its early place depends on besides the others' places: its kind and the atoms
// driving its inputs (by atom id). An atom whose signature changed is placed again.
std::vector<uint64_t> atom_signatures(const PLACE_NETLIST_PROBLEM& np) {
  std::vector<uint64_t> sig(np.atoms.size());
  std::vector<unsigned> drivers;
  for (size_t a = 0; a < np.atoms.size(); ++a) {
    const PLACE_ATOM& pa = np.problem.atoms[a];
    drivers.clear();
    for (int k : pa.nets)
      if (const int d = np.problem.nets[static_cast<size_t>(k)].atoms[0]; d != static_cast<int>(a))
        drivers.push_back(np.atoms[static_cast<size_t>(d)]->get_id());
    std::sort(drivers.begin(), drivers.end());
    PLACE_DIGEST h;
    h.add(static_cast<uint64_t>(pa.block));
    h.add(static_cast<uint64_t>(pa.desc.kind));
    for (unsigned d : drivers) h.add(d);
    sig[a] = h.lane();
  }
  return sig;
}

// The atom id of each atom of the problem.
std::vector<unsigned> atom_ids(const PLACE_NETLIST_PROBLEM& np) {
  std::vector<unsigned> ids(np.atoms.size());
  for (size_t i = 0; i < np.atoms.size(); ++i) ids[i] = np.atoms[i]->get_id();
  return ids;
}

void keep_early(const PLACE_DIGEST& request, const PLACE_RESULT& r, const PLACE_NETLIST_PROBLEM& np) {
  PLACE_MEMO& memo = PLACE_MEMO::get();
  memo.has_early = true;
  memo.early_key = request;
  memo.early_x = place_share(r.early_x, memo.early_x), memo.early_y = place_share(r.early_y, memo.early_y);
  memo.early_ids = place_share(atom_ids(np), memo.legal_ids);
  memo.early_signatures = atom_signatures(np);
}

void keep_legal(const PLACE_DIGEST& key, const PLACE_RESULT& r, const PLACE_NETLIST_PROBLEM& np) {
  PLACE_MEMO& memo = PLACE_MEMO::get();
  memo.has_legal = true;
  memo.legal_key = key;
  memo.legal.keep(r, memo.early_x, memo.early_y);
  memo.legal_ids = place_share(atom_ids(np), memo.early_ids);
}

// Each atom's index in a kept placement of atoms `ids` (by atom id), -1 for atoms it did not place.
std::vector<int> kept_index_of(const std::vector<unsigned>& ids, const PLACE_NETLIST_PROBLEM& np) {
  std::vector<std::pair<unsigned, int>> by_id(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) by_id[i] = {ids[i], static_cast<int>(i)};
  std::sort(by_id.begin(), by_id.end());
  std::vector<int> of(np.atoms.size(), -1);
  for (size_t a = 0; a < np.atoms.size(); ++a) {
    auto it = std::lower_bound(by_id.begin(), by_id.end(), std::make_pair(np.atoms[a]->get_id(), -1));
    if (it != by_id.end() && it->first == np.atoms[a]->get_id()) of[a] = it->second;
  }
  return of;
}

// Builds the problem in full and notes the build (netlist edit count, digest, atoms) in the memo.
// Returns the problem's digest.
PLACE_DIGEST build_problem(CDB_ATOM_NETLIST* netlist, PLACE_NETLIST_PROBLEM* np) {
  place_build_problem(netlist, np);
  const PLACE_DIGEST digest = place_problem_digest(np->problem);
  PLACE_MEMO& memo = PLACE_MEMO::get();
  if (!memo.watch || !memo.watch->watches(netlist)) memo.watch = std::make_unique<PLACE_NETLIST_WATCH>(netlist);
  memo.has_build = true;
  memo.build_edits = memo.watch->edits();
  memo.build_digest = digest;
  memo.build_atoms = np->atoms;
  return digest;
}

// Whether the netlist has had no edit since the last full build from it.
bool build_unchanged(CDB_ATOM_NETLIST* netlist) {
  const PLACE_MEMO& memo = PLACE_MEMO::get();
  return memo.has_build && memo.watch && memo.watch->watches(netlist) && memo.build_edits == memo.watch->edits();
}

// The kept early placement installed without building the problem, when the netlist is unchanged
// since the last build and that build's request is the kept early placement's. False (nothing
// done) otherwise.
bool install_kept_early(CDB_ATOM_NETLIST* netlist, DEV_DEVICE* dev, const PLACE_OPTIONS& o, PLACE_SUMMARY* summary) {
  const PLACE_MEMO& memo = PLACE_MEMO::get();
  if (o.random_baseline_seed >= 0 || !memo.has_early || !build_unchanged(netlist) ||
      memo.early_key != place_request_digest(memo.build_digest, *dev->get_fitcc_device(), o))
    return false;
  PLACE_NETLIST_PROBLEM np;  // only the atoms: an early install reads nothing else
  np.atoms = memo.build_atoms;
  PLACE_RESULT r;
  r.early_x = *memo.early_x, r.early_y = *memo.early_y;
  if (summary) *summary = PLACE_SUMMARY();
  install(np, r, PLACE_STAGE::EARLY, dev, netlist, summary);
  return true;
}

}  // namespace

namespace {

// place_netlist on a problem already built.
bool place_problem(PLACE_NETLIST_PROBLEM& np, const PLACE_DIGEST& digest, DEV_DEVICE* dev, CDB_ATOM_NETLIST* netlist,
                   const PLACE_OPTIONS& options, PLACE_STAGE stage, PLACE_SUMMARY* summary, std::string* error) {
  PLACE_OPTIONS o = options;
  o.lab_opts = family_lab_opts(*dev->get_fitcc_device());
  PLACE_ENGINE engine(np.problem, *dev->get_fitcc_device(), o);
  // The random baseline on a second thread while this one places: it only reads the problem.
  long long random_wl = -1;
  std::string random_error;
  // Nothing may escape the thread (that would end the process): running out of memory there is
  // the baseline's error.
  auto random_baseline = [&] {
    try {
      PLACE_RESULT rr;
      if (place_random_legal(np.problem, *dev->get_fitcc_device(), static_cast<unsigned>(o.random_baseline_seed),
                             o.lab_opts, &rr, &random_error))
        random_wl = place_wire_length(np.problem, rr);
    } catch (const std::bad_alloc&) {
      random_wl = -1;
      random_error = "out of memory while making the random baseline placement";
    }
  };
  std::jthread random_thread;
  if (o.random_baseline_seed >= 0) {
    bool started = false;
    if (PUT_PROCESSOR_MANAGER::get_max_threads(2) > 1) {
      // Without room for a thread (a memory limit) the baseline is made on this one.
      try {
        random_thread = std::jthread(random_baseline);
        started = true;
      } catch (const std::system_error&) {
      }
    }
    if (!started) random_baseline();
  }
  PLACE_MEMO& memo = PLACE_MEMO::get();
  const PLACE_DIGEST request = place_request_digest(digest, *dev->get_fitcc_device(), o);
  PLACE_RESULT r;
  bool ok = true;
  const bool early_kept = memo.has_early && memo.early_key == request;
  if (early_kept && stage == PLACE_STAGE::EARLY) {
    r.early_x = *memo.early_x, r.early_y = *memo.early_y;
  } else if (early_kept && memo.has_legal && memo.legal_key == legal_key(request, read_back(*memo.early_x), read_back(*memo.early_y))) {
    r = memo.legal.get();
  } else {
    ok = engine.early_place(&r);
    if (ok) keep_early(request, r, np);
    if (ok && stage != PLACE_STAGE::EARLY) {
      const PLACE_DIGEST key = legal_key(request, read_back(r.early_x), read_back(r.early_y));
      ok = engine.cluster(&r) && engine.legalise(&r);
      if (ok && o.anneal) engine.refine(&r);
      if (ok) keep_legal(key, r, np);
    }
  }
  if (!ok) {
    if (error) *error = engine.error();
    return false;
  }
  if (random_thread.joinable()) random_thread.join();
  if (summary) {
    *summary = PLACE_SUMMARY();
    summary->random_wire_length = random_wl;
    summary->random_error = random_error;
  }
  install(np, r, stage, dev, netlist, summary);
  return true;
}

// An early placement of an edited design from the kept one: an atom of unchanged signature keeps
// its early coordinates, the others go to the mean of the kept atoms they share nets with (else
// the mean of all kept atoms). False (nothing done) when fewer than INCREMENTAL_KEPT_PERCENT of
// the atoms could keep theirs.
bool early_incremental(const PLACE_NETLIST_PROBLEM& np, const PLACE_DIGEST& request, PLACE_RESULT* r) {
  const PLACE_MEMO& memo = PLACE_MEMO::get();
  if (!memo.has_early || memo.early_ids->size() != memo.early_x->size() || memo.early_signatures.size() != memo.early_x->size())
    return false;
  const size_t n = np.atoms.size();
  const std::vector<int> prev_of = kept_index_of(*memo.early_ids, np);
  const std::vector<uint64_t> sig = atom_signatures(np);
  std::vector<char> kept(n, 0);
  size_t count = 0;
  double mx = 0, my = 0;
  r->early_x.assign(n, 0.0f), r->early_y.assign(n, 0.0f);
  for (size_t a = 0; a < n; ++a) {
    const int p = prev_of[a];
    if (p < 0 || memo.early_signatures[static_cast<size_t>(p)] != sig[a]) continue;
    kept[a] = 1, ++count;
    r->early_x[a] = (*memo.early_x)[static_cast<size_t>(p)], r->early_y[a] = (*memo.early_y)[static_cast<size_t>(p)];
    mx += r->early_x[a], my += r->early_y[a];
  }
  if (count == 0 || count * 100 < n * INCREMENTAL_KEPT_PERCENT) return false;
  mx /= static_cast<double>(count), my /= static_cast<double>(count);
  for (size_t a = 0; a < n; ++a) {
    if (kept[a]) continue;
    double x = mx, y = my;
    place_kept_neighbour_mean(np.problem, a, kept,
                              [r](int b) {
                                return std::pair<double, double>(r->early_x[static_cast<size_t>(b)],
                                                                 r->early_y[static_cast<size_t>(b)]);
                              },
                              &x, &y);
    r->early_x[a] = static_cast<float>(x), r->early_y[a] = static_cast<float>(y);
  }
  keep_early(request, *r, np);
  return true;
}

}  // namespace

bool place_netlist(CDB_ATOM_NETLIST* netlist, const PLACE_OPTIONS& options, PLACE_STAGE stage, PLACE_SUMMARY* summary,
                   std::string* error) {
  DEV_DEVICE* dev = device_or_error(error);
  if (!dev) return false;
  PLACE_OPTIONS o = options;
  o.lab_opts = family_lab_opts(*dev->get_fitcc_device());
  if (stage == PLACE_STAGE::EARLY && install_kept_early(netlist, dev, o, summary)) return true;
  PLACE_NETLIST_PROBLEM np;
  const PLACE_DIGEST digest = build_problem(netlist, &np);
  return place_problem(np, digest, dev, netlist, options, stage, summary, error);
}

bool place_netlist_continue(CDB_ATOM_NETLIST* netlist, const PLACE_OPTIONS& options, PLACE_STAGE stage,
                            PLACE_SUMMARY* summary, std::string* error) {
  DEV_DEVICE* dev = device_or_error(error);
  if (!dev) return false;
  const FITCC_DEVICE& grid = *dev->get_fitcc_device();
  PLACE_OPTIONS o = options;
  o.lab_opts = family_lab_opts(grid);
  if (stage == PLACE_STAGE::EARLY && install_kept_early(netlist, dev, o, summary)) return true;
  PLACE_NETLIST_PROBLEM np;
  // ROUTED from present locations needs only the nets; the full problem is built when an atom has
  // no location.
  const bool nets_only = stage == PLACE_STAGE::ROUTED;
  PLACE_DIGEST digest;
  if (nets_only)
    place_build_nets(netlist, &np);
  else
    digest = build_problem(netlist, &np);
  const size_t n = np.atoms.size();
  if (stage == PLACE_STAGE::EARLY) {
    const PLACE_DIGEST request = place_request_digest(digest, grid, o);
    PLACE_RESULT r;
    const PLACE_MEMO& memo = PLACE_MEMO::get();
    if ((memo.has_early && memo.early_key == request) || !early_incremental(np, request, &r))
      return place_problem(np, digest, dev, netlist, options, stage, summary, error);
    if (summary) *summary = PLACE_SUMMARY();
    install(np, r, stage, dev, netlist, summary);
    return true;
  }
  PLACE_ENGINE engine(np.problem, grid, o);
  PLACE_RESULT r;
  auto fail = [&]() {
    if (error) *error = engine.error();
    return false;
  };
  // ROUTED from present locations: the cells of the location indices, LABs by cell.
  bool all_located = stage == PLACE_STAGE::ROUTED;
  if (all_located) {
    r.x.assign(n, -1), r.y.assign(n, -1), r.slot.assign(n, -1), r.lab.assign(n, -1);
    r.early_x.assign(n, 0.0f), r.early_y.assign(n, 0.0f);
    // LAB index by cell, row by row (-1: none yet).
    std::vector<int> lab_at(static_cast<size_t>(grid.get_nx()) * static_cast<size_t>(grid.get_ny()), -1);
    for (size_t a = 0; a < n && all_located; ++a) {
      DYGR_PLACE_BLOCK b = dev->get_die_info()->get_place_info()->get_place_block(np.atoms[a]->get_location_index());
      if (np.atoms[a]->get_location_index() == DEV_ILLEGAL_GLOBAL_ID || !b.is_valid()) {
        all_located = false;
        break;
      }
      r.x[a] = b.x, r.y[a] = b.y, r.slot[a] = b.slot;
      r.early_x[a] = b.x + 0.5f, r.early_y[a] = b.y + 0.5f;
      if (np.problem.atoms[a].block != PLACE_BLOCK_KIND::LAB_ATOM) continue;
      int& lab = lab_at[static_cast<size_t>(b.y) * static_cast<size_t>(grid.get_nx()) + static_cast<size_t>(b.x)];
      if (lab < 0) {
        lab = static_cast<int>(r.labs.size());
        r.labs.emplace_back();
        r.labs.back().x = b.x, r.labs.back().y = b.y;
      }
      r.labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(b.slot)] = static_cast<int>(a);
      r.lab[a] = lab;
    }
  }
  if (!all_located) {
    if (nets_only) digest = build_problem(netlist, &np);
    r = PLACE_RESULT();
    r.early_x.assign(n, -1.0f), r.early_y.assign(n, -1.0f);
    for (size_t a = 0; a < n; ++a) {
      int x, y;
      if (np.atoms[a]->get_eplace_location(&x, &y))
        r.early_x[a] = np.atoms[a]->get_eplace_x() + 0.5f, r.early_y[a] = np.atoms[a]->get_eplace_y() + 0.5f;
    }
    // The same problem from the same early coordinates places as before.
    const PLACE_DIGEST key = legal_key(place_request_digest(digest, grid, o), r.early_x, r.early_y);
    PLACE_MEMO& memo = PLACE_MEMO::get();
    if (memo.has_legal && memo.legal_key == key) {
      r = memo.legal.get();
    } else {
      // An edit that left most atoms where the kept placement put them re-places only the rest.
      PLACE_RESULT inc;
      size_t kept = 0;
      if (memo.has_legal) {
        inc.early_x = r.early_x, inc.early_y = r.early_y;
        // An atom still at the early coordinates the kept placement started from keeps its cell.
        const PLACE_RESULT prev = memo.legal.get();
        const std::vector<int> prev_of = kept_index_of(*memo.legal_ids, np);
        for (size_t a = 0; a < n; ++a) {
          const int p = prev_of[a];
          if (p < 0 || static_cast<size_t>(p) >= prev.early_x.size() || prev.x[static_cast<size_t>(p)] < 0) continue;
          if (r.early_x[a] == place_early_round_trip(prev.early_x[static_cast<size_t>(p)]) &&
              r.early_y[a] == place_early_round_trip(prev.early_y[static_cast<size_t>(p)]))
            inc.early_x[a] = prev.x[static_cast<size_t>(p)] + 0.5f, inc.early_y[a] = prev.y[static_cast<size_t>(p)] + 0.5f;
        }
        if (!engine.place_incremental(prev, prev_of, &inc, &kept)) kept = 0;
      }
      if (kept > 0 && kept * 100 >= n * INCREMENTAL_KEPT_PERCENT) {
        r = std::move(inc);
      } else {
        if (!engine.adopt_early(&r) || !engine.cluster(&r) || !engine.legalise(&r)) return fail();
        if (o.anneal) engine.refine(&r);
      }
      keep_legal(key, r, np);
    }
  }
  if (summary) *summary = PLACE_SUMMARY();
  install(np, r, stage, dev, netlist, summary);
  return true;
}

long long place_random_wire_length(CDB_ATOM_NETLIST* netlist, unsigned seed, std::string* error) {
  DEV_DEVICE* dev = device_or_error(error);
  if (!dev) return -1;
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(netlist, &np);
  PLACE_RESULT r;
  if (!place_random_legal(np.problem, *dev->get_fitcc_device(), seed, family_lab_opts(*dev->get_fitcc_device()), &r,
                          error))
    return -1;
  return place_wire_length(np.problem, r);
}

long long place_installed_wire_length(CDB_ATOM_NETLIST* netlist) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev) return 0;
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(netlist, &np);
  PLACE_RESULT r;
  r.x.assign(np.atoms.size(), -1);
  r.y.assign(np.atoms.size(), -1);
  for (size_t i = 0; i < np.atoms.size(); ++i) {
    DYGR_PLACE_BLOCK b = dev->get_die_info()->get_place_info()->get_place_block(np.atoms[i]->get_location_index());
    if (np.atoms[i]->get_location_index() != DEV_ILLEGAL_GLOBAL_ID && b.is_valid()) r.x[i] = b.x, r.y[i] = b.y;
  }
  PLACE_PROBLEM placed = np.problem;
  for (PLACE_NET& n : placed.nets)
    n.atoms.erase(std::remove_if(n.atoms.begin(), n.atoms.end(), [&](int a) { return r.x[static_cast<size_t>(a)] < 0; }),
                  n.atoms.end());
  return place_wire_length(placed, r);
}

bool place_write_file(CDB_ATOM_NETLIST* netlist, const std::string& path, std::string* error) {
  DEV_DEVICE* dev = device_or_error(error);
  if (!dev) return false;
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(netlist, &np);
  std::ostringstream text;
  text << "# placement on family " << dev->get_family() << ": x y slot kind atom\n";
  for (CDB_ATOM_NODE* a : np.atoms) {
    DYGR_PLACE_BLOCK b = dev->get_die_info()->get_place_info()->get_place_block(a->get_location_index());
    if (a->get_location_index() == DEV_ILLEGAL_GLOBAL_ID || !b.is_valid()) {
      if (error) *error = "atom " + a->get_name() + " has no location";
      return false;
    }
    text << b.x << ' ' << b.y << ' ' << b.slot << ' ' << a->get_wysiwyg_type() << ' ' << a->get_name() << '\n';
  }
  // Written the safe way of every output: through a temporary renamed over the name, so a link is
  // not followed and a failed write leaves the earlier file whole.
  std::string why;
  try {
    if (FIO_FILE_SYSTEM::write_file_replacing(path, io_stream_text(text), &why)) return true;
  } catch (const std::bad_alloc&) {
    why = path + ": out of memory while writing the file";
  }
  if (error) *error = "cannot write " + why;
  return false;
}

bool place_read_file(CDB_ATOM_NETLIST* netlist, const std::string& path, PLACE_STAGE stage, PLACE_SUMMARY* summary,
                     std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  DEV_DEVICE* dev = device_or_error(error);
  if (!dev) return false;
  const FITCC_DEVICE& grid = *dev->get_fitcc_device();
  std::ifstream f(path, std::ios::binary);
  if (!f) return fail("cannot read " + path);
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(netlist, &np);
  // Atoms by "kind name"; atoms sharing both are matched in netlist order.
  std::unordered_map<std::string, std::vector<int>> by_key;  // looked up only
  std::unordered_map<std::string, size_t> used;
  for (size_t i = 0; i < np.atoms.size(); ++i)
    by_key[std::string(np.atoms[i]->get_wysiwyg_type()) + " " + np.atoms[i]->get_name()].push_back(static_cast<int>(i));
  PLACE_RESULT r;
  const size_t n = np.atoms.size();
  r.x.assign(n, -1), r.y.assign(n, -1), r.slot.assign(n, -1), r.lab.assign(n, -1);
  std::vector<int> line_of(n, 0);
  std::map<std::pair<int, int>, int> lab_at;  // LAB cell -> LAB index
  std::map<std::tuple<int, int, int>, int> taken;
  std::string line;
  int line_no = 0;
  while (std::getline(f, line)) {
    ++line_no;
    const std::string where = msg_format("%s:%d: ", path.c_str(), line_no);
    if (line.size() > 4096) return fail(where + "line too long");
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    long long x, y, slot;
    std::string kind, name;
    if (!(in >> x)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      return fail(where + "expected \"x y slot kind atom\"");
    }
    if (!(in >> y >> slot >> kind) || !(in >> std::ws) || !std::getline(in, name) || name.empty())
      return fail(where + "expected \"x y slot kind atom\"");
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const std::string key = kind + " " + name;
    auto it = by_key.find(key);
    if (it == by_key.end()) return fail(where + "no atom " + key);
    size_t& k = used[key];
    if (k == it->second.size()) return fail(where + "atom " + key + " placed twice");
    const int a = it->second[k++];
    if (x < 0 || y < 0 || x >= grid.get_nx() || y >= grid.get_ny()) return fail(where + "location outside the device");
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const PLACE_ATOM& pa = np.problem.atoms[static_cast<size_t>(a)];
    const DEV_CELL_KIND want = pa.block == PLACE_BLOCK_KIND::LAB_ATOM ? DEV_CELL_KIND::LAB
                               : pa.block == PLACE_BLOCK_KIND::IO    ? DEV_CELL_KIND::IO
                               : pa.block == PLACE_BLOCK_KIND::DSP   ? DEV_CELL_KIND::DSP
                                                                     : DEV_CELL_KIND::MEM;
    if (grid.get_cell_kind(ix, iy) != want) return fail(where + "atom " + name + " cannot go to that location");
    if (slot < 0 || slot >= grid.get_slot_count(ix, iy)) return fail(where + "slot out of range");
    if (!taken.emplace(std::make_tuple(ix, iy, static_cast<int>(slot)), a).second)
      return fail(where + "location already holds an atom");
    r.x[static_cast<size_t>(a)] = ix, r.y[static_cast<size_t>(a)] = iy, r.slot[static_cast<size_t>(a)] = static_cast<int>(slot);
    line_of[static_cast<size_t>(a)] = line_no;
    if (want == DEV_CELL_KIND::LAB) {
      auto [lit, added] = lab_at.emplace(std::make_pair(ix, iy), static_cast<int>(r.labs.size()));
      if (added) {
        r.labs.emplace_back();
        r.labs.back().x = ix, r.labs.back().y = iy;
      }
      r.labs[static_cast<size_t>(lit->second)].slots[static_cast<size_t>(slot)] = a;
      r.lab[static_cast<size_t>(a)] = lit->second;
    }
  }
  for (size_t a = 0; a < n; ++a)
    if (r.x[a] < 0)
      return fail(path + ": atom " + np.atoms[a]->get_wysiwyg_type() + " " + np.atoms[a]->get_name() + " has no placement");
  const LBLK_OPTS opts = family_lab_opts(grid);
  for (const PLACE_LAB& lab : r.labs) {
    LBLK_DESC_TX tx;
    int first_line = 0;
    for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
      if (int a = lab.slots[static_cast<size_t>(s)]; a >= 0) {
        tx.fixed.emplace_back(s, &np.problem.atoms[static_cast<size_t>(a)].desc);
        if (!first_line) first_line = line_of[static_cast<size_t>(a)];
      }
    LBLK_LAB model;
    if (!model.apply_descs(tx, opts))
      return fail(msg_format("%s:%d: LAB at (%d, %d) is illegal: %s", path.c_str(), first_line, lab.x, lab.y,
                             lblk_reason_text(model.get_reasons()[0])));
  }
  r.early_x.resize(n), r.early_y.resize(n);
  for (size_t a = 0; a < n; ++a) r.early_x[a] = r.x[a] + 0.5f, r.early_y[a] = r.y[a] + 0.5f;
  if (summary) *summary = PLACE_SUMMARY();
  install(np, r, stage == PLACE_STAGE::EARLY ? PLACE_STAGE::LEGAL : stage, dev, netlist, summary);
  return true;
}

bool place_apply_file(CDB_ATOM_NETLIST* netlist, const std::string& path, PLACE_STAGE stage, PLACE_SUMMARY* summary,
                      std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  // The layout is told by the first entry line: a full placement starts with the x coordinate.
  bool full = false;
  std::string line;
  while (std::getline(f, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    full = std::isdigit(static_cast<unsigned char>(line[first])) != 0;
    break;
  }
  f.close();
  if (full) return place_read_file(netlist, path, stage, summary, error);
  try {
    PLACEMENT_FILE::read_file(path, *netlist);
  } catch (const IO_FILE_ERROR& e) {
    if (error) *error = e.what();
    return false;
  }
  return place_netlist_continue(netlist, place_default_options(), stage, summary, error);
}

bool place_all_labs_legal(std::string* first_failure) {
  FMAIN_PLACER_FACADE* f = FMAIN_ENV::get_placer_facade();
  if (!f) return false;
  HOST_LAB_MANAGER* m = f->get_host_lab_manager();
  for (int lab = 0; lab < m->num_labs(); ++lab) {
    LBLK_LAB model;
    if (!m->check_lab(lab, &model)) {
      if (first_failure)
        *first_failure = msg_format("LAB %d: %s", lab, model.get_reasons().empty() ? "" : lblk_reason_text(model.get_reasons()[0]));
      return false;
    }
  }
  return true;
}
