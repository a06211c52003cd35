#include "place_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <span>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "dygr_die_info.h"
#include "lblk_lab.h"
#include "msg_format.h"
#include "place_coarsen.h"
#include "place_rng.h"
#include "place_timing.h"
#include "put_processor_manager.h"

namespace {

constexpr int MAX_CLUSTER_NET = 64;    // nets larger than this do not attract atoms into a LAB
constexpr int MAX_SOLVER_NET = 500;    // nor pull atoms in the early placement
constexpr int MAX_ANNEAL_NET = 300;    // nor count in the annealing cost
constexpr int PARALLEL_ATOMS = 20000;  // designs from this size use several threads where exact
constexpr int MAX_THREADS = 8;
// Early placement: coarse levels are made until at most this many movable nodes are left (or a
// level hardly shrinks, or there are this many levels); averaging iterations per round on the
// coarsest level, on each finer one, and on the atoms of a design small enough for no coarse level.
constexpr int COARSEST_NODES = 1000;
constexpr size_t MAX_LEVELS = 24;
constexpr int COARSEST_ITERATIONS = 20;
constexpr int LEVEL_ITERATIONS = 4;
constexpr int PLAIN_ITERATIONS = 8;
// Annealing moves per temperature: one per block, and one more for each of the first this many
// blocks, so that small designs, where each move counts for more, get the longer schedule.
constexpr int SMALL_DESIGN_BLOCKS = 2000;
// From PLACE_OPTIONS::sweep_blocks blocks, when the annealing's arrays outgrow the caches, the
// blocks are numbered by tiles of REFINE_TILE cells a side and the moved block is drawn from a
// window of REFINE_WINDOW blocks sweeping them, so that a stretch of moves touches few cache lines.
constexpr int REFINE_TILE = 8;
constexpr int REFINE_WINDOW = 512;
// Refinement after an incremental re-placement: greedy rounds of moves of the re-placed blocks
// within a few cells, this many per block and round.
constexpr int LOCAL_ROUNDS = 4;
constexpr int LOCAL_RANGE = 4;
constexpr int LOCAL_MOVES_PER_BLOCK = 16;
// Timing-driven annealing: connections weighing less than this (criticality^exponent) are left
// out of the timing cost, and the timing estimate is refreshed after this many moves an atom.
constexpr float MIN_TIMING_WEIGHT = 0.05f;
constexpr double REFRESH_MOVES_PER_ATOM = 0.5;
// Timing-driven clustering: the gain a connection adds to joining its ends is this x trade-off x
// criticality^4 (a net of two pins adds 1).
constexpr double CLUSTER_TIMING_GAIN = 2.0;

bool is_global_or_big(const PLACE_NET& n, size_t limit) { return n.global || n.atoms.size() > limit; }

}  // namespace

DEV_CELL_KIND place_cell_kind(PLACE_BLOCK_KIND k) {
  switch (k) {
    case PLACE_BLOCK_KIND::LAB_ATOM: return DEV_CELL_KIND::LAB;
    case PLACE_BLOCK_KIND::IO: return DEV_CELL_KIND::IO;
    case PLACE_BLOCK_KIND::DSP: return DEV_CELL_KIND::DSP;
    default: return DEV_CELL_KIND::MEM;
  }
}

std::vector<std::pair<int, int>> place_ring_cells(const FITCC_DEVICE& dev) {
  std::vector<std::pair<int, int>> ring;
  const int nx = dev.get_nx(), ny = dev.get_ny();
  for (int x = 0; x < nx; ++x) ring.emplace_back(x, 0);
  for (int y = 1; y < ny; ++y) ring.emplace_back(nx - 1, y);
  for (int x = nx - 2; x >= 0; --x) ring.emplace_back(x, ny - 1);
  for (int y = ny - 2; y >= 1; --y) ring.emplace_back(0, y);
  std::vector<std::pair<int, int>> io;
  for (auto c : ring)
    if (dev.get_cell_kind(c.first, c.second) == DEV_CELL_KIND::IO) io.push_back(c);
  return io;
}


PLACE_ENGINE::PLACE_ENGINE(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, PLACE_OPTIONS options)
    : m_p(problem), m_dev(device), m_opt(options) {
  m_opt.lab_opts.m_prefer_dedicated = true;
}

bool PLACE_ENGINE::run(PLACE_RESULT* r) {
  if (!early_place(r) || !cluster(r) || !legalise(r)) return false;
  if (m_opt.anneal) refine(r);
  if (m_opt.route) route(r);
  return true;
}

// A square of LAB cells around the centre, large enough for the LABs the design will need.
bool PLACE_ENGINE::choose_region() {
  int luts = 0, ffs = 0;
  for (const PLACE_ATOM& a : m_p.atoms) {
    if (a.block != PLACE_BLOCK_KIND::LAB_ATOM) continue;
    if (a.desc.is_lut_position_kind())
      ++luts;
    else
      ++ffs;
  }
  const int labs_needed = std::max({(luts + 15) / 16, (ffs + 29) / 30, 1});
  const int want = labs_needed + labs_needed / 3 + 1;
  const int total = static_cast<int>(m_dev.cells_of_kind(DEV_CELL_KIND::LAB).size());
  if (labs_needed > total) {
    m_error = msg_format("the design needs about %d LABs; the device has %d", labs_needed, total);
    return false;
  }
  const int nx = m_dev.get_nx(), ny = m_dev.get_ny();
  // Anchored at the lower left corner, so that pins on the two nearby sides of the ring are close.
  for (int s = 1;; ++s) {
    REGION g{1, 1, std::min(nx - 2, s), std::min(ny - 2, s)};
    int count = 0;
    for (int y = g.y0; y <= g.y1; ++y)
      for (int x = g.x0; x <= g.x1; ++x) count += m_dev.get_cell_kind(x, y) == DEV_CELL_KIND::LAB;
    if (count >= std::min(want, total) || (g.x0 == 1 && g.y0 == 1 && g.x1 == nx - 2 && g.y1 == ny - 2)) {
      m_region = g;
      return true;
    }
  }
}

void PLACE_ENGINE::init_result(PLACE_RESULT* r) const {
  const size_t n = m_p.atoms.size();
  r->early_x.assign(n, -1.0f);
  r->early_y.assign(n, -1.0f);
  r->lab.assign(n, -1);
  r->slot.assign(n, -1);
  r->x.assign(n, -1);
  r->y.assign(n, -1);
  r->labs.clear();
  r->routes.clear();
}

bool PLACE_ENGINE::early_place(PLACE_RESULT* r) {
  if (!choose_region()) return false;
  init_result(r);
  const int n = static_cast<int>(m_p.atoms.size());

  // Pins: on the pads nearest the region, first in perimeter order; after the first rounds of the
  // solver they are dealt out again by the angle of what they connect to.
  std::vector<int> ios, movable;
  for (int i = 0; i < n; ++i)
    (m_p.atoms[static_cast<size_t>(i)].block == PLACE_BLOCK_KIND::IO ? ios : movable).push_back(i);
  const std::vector<std::pair<int, int>> ring = place_ring_cells(m_dev);
  if (ios.size() > ring.size() * DEV_IO_SLOTS) {
    m_error = msg_format("the design has %zu pins; the device has %zu pads", ios.size(), ring.size() * DEV_IO_SLOTS);
    return false;
  }
  const double rcx = (m_region.x0 + m_region.x1 + 1) / 2.0, rcy = (m_region.y0 + m_region.y1 + 1) / 2.0;
  std::vector<int> pads(ring.size() * DEV_IO_SLOTS);
  std::iota(pads.begin(), pads.end(), 0);
  auto pad_dist = [&](int p) {
    auto [x, y] = ring[static_cast<size_t>(p / DEV_IO_SLOTS)];
    return std::fabs(x + 0.5 - rcx) + std::fabs(y + 0.5 - rcy);
  };
  std::stable_sort(pads.begin(), pads.end(), [&](int a, int b) { return pad_dist(a) < pad_dist(b); });
  pads.resize(ios.size());
  auto angle_of = [&](double x, double y) { return std::atan2(y - rcy, x - rcx); };
  auto pad_angle = [&](int p) {
    auto [x, y] = ring[static_cast<size_t>(p / DEV_IO_SLOTS)];
    return angle_of(x + 0.5, y + 0.5);
  };
  std::stable_sort(pads.begin(), pads.end(), [&](int a, int b) { return pad_angle(a) < pad_angle(b); });
  auto assign_pads = [&](const std::vector<int>& pins_in_order) {
    for (size_t k = 0; k < pins_in_order.size(); ++k) {
      const int pad = pads[k], a = pins_in_order[k];
      auto [x, y] = ring[static_cast<size_t>(pad / DEV_IO_SLOTS)];
      r->x[static_cast<size_t>(a)] = x;
      r->y[static_cast<size_t>(a)] = y;
      r->slot[static_cast<size_t>(a)] = pad % DEV_IO_SLOTS;
      r->early_x[static_cast<size_t>(a)] = static_cast<float>(x) + 0.5f;
      r->early_y[static_cast<size_t>(a)] = static_cast<float>(y) + 0.5f;
    }
  };
  assign_pads(ios);
  if (movable.empty()) return true;

  // Everything else: coarse levels of the atoms grouped by connectivity; on each level, coarsest
  // first, rounds of star-model averaging (each node to the weighted mean of the centres of its
  // nets, held to where it was by an anchor) each followed by spreading to uniform density; each
  // finer level starts from its groups' places.
  std::vector<PLACE_COARSE_LEVEL> levels;
  levels.push_back(place_atom_level(m_p, MAX_SOLVER_NET));
  while (levels.back().movable > COARSEST_NODES && levels.size() < MAX_LEVELS) {
    PLACE_COARSE_LEVEL c = place_coarsen(&levels.back());
    const bool shrunk = c.movable < levels.back().movable * 0.8;
    levels.push_back(std::move(c));
    if (!shrunk) break;
  }
  PLACE_RNG rng(m_opt.seed);
  const double w = m_region.x1 - m_region.x0 + 1, h = m_region.y1 - m_region.y0 + 1;
  std::vector<double> px, py, ax, ay, cxs, cys;
  // Large designs share the loops among the host's threads.
  const int threads = n >= PARALLEL_ATOMS ? PUT_PROCESSOR_MANAGER::get_max_threads(MAX_THREADS) : 1;
  std::unique_ptr<tbb::task_arena> arena;
  if (threads > 1) arena = std::make_unique<tbb::task_arena>(threads);
  auto for_range = [&](size_t count, auto&& body) {
    if (!arena || count < 4096) {
      for (size_t i = 0; i < count; ++i) body(i);
      return;
    }
    arena->execute([&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 2048), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) body(i);
      });
    });
  };
  // Uniform density over the region: columns of equal weight by x, each column by y.
  std::vector<int> order;
  auto spread = [&](const PLACE_COARSE_LEVEL& l) {
    order.clear();
    double total = 0;
    for (size_t v = 0; v < l.nodes(); ++v)
      if (l.pin_atom[v] < 0) order.push_back(static_cast<int>(v)), total += l.weight[v];
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return px[static_cast<size_t>(a)] != px[static_cast<size_t>(b)] ? px[static_cast<size_t>(a)] < px[static_cast<size_t>(b)] : a < b;
    });
    const int cols = static_cast<int>(w);
    size_t begin = 0;
    double before = 0;  // weight of the columns before this one
    for (int c = 0; c < cols && begin < order.size(); ++c) {
      // A column takes the nodes starting below its share of the weight.
      const double limit = std::floor((c + 1) * total / cols);
      size_t end = begin;
      double col = 0;
      while (end < order.size() && (c == cols - 1 || before + col < limit)) col += l.weight[static_cast<size_t>(order[end++])];
      std::sort(order.begin() + static_cast<long>(begin), order.begin() + static_cast<long>(end), [&](int a, int b) {
        return py[static_cast<size_t>(a)] != py[static_cast<size_t>(b)] ? py[static_cast<size_t>(a)] < py[static_cast<size_t>(b)] : a < b;
      });
      double in_col = 0;
      for (size_t k = begin; k < end; ++k) {
        const size_t a = static_cast<size_t>(order[k]);
        const double half = 0.5 * l.weight[a];
        px[a] = m_region.x0 + (before + in_col + half) * w / total;
        py[a] = m_region.y0 + (in_col + half) * h / col;
        in_col += l.weight[a];
      }
      before += col, begin = end;
    }
  };
  // Rounds of averaging on level l, each round's anchor weight (times the node's own net weight)
  // in `anchors`; after round `pin_round` the pins are dealt out again by the angle of what they
  // connect to.
  auto solve = [&](size_t li, std::span<const double> anchors, int iterations, int pin_round) {
    const PLACE_COARSE_LEVEL& l = levels[li];
    cxs.assign(l.nets(), 0.0), cys.assign(l.nets(), 0.0);
    for (size_t v = 0; v < l.nodes(); ++v)
      if (l.pin_atom[v] >= 0) px[v] = r->early_x[static_cast<size_t>(l.pin_atom[v])], py[v] = r->early_y[static_cast<size_t>(l.pin_atom[v])];
    for (size_t round = 0; round < anchors.size(); ++round) {
      const double anchor = anchors[round];
      ax = px, ay = py;
      for (int it = 0; it < iterations; ++it) {
        // Net centres from the present positions, then every node from the centres: each element
        // depends only on the previous step, so the threads' split does not change the result.
        for_range(l.nets(), [&](size_t k) {
          double sx = 0, sy = 0;
          for (int i = l.net_start[k]; i < l.net_start[k + 1]; ++i)
            sx += px[static_cast<size_t>(l.net_nodes[static_cast<size_t>(i)])], sy += py[static_cast<size_t>(l.net_nodes[static_cast<size_t>(i)])];
          const double size = l.net_start[k + 1] - l.net_start[k];
          cxs[k] = sx / size, cys[k] = sy / size;
        });
        for_range(l.nodes(), [&](size_t v) {
          if (l.pin_atom[v] >= 0) return;
          double sw = 0, sx = 0, sy = 0;
          for (int i = l.node_start[v]; i < l.node_start[v + 1]; ++i) {
            const size_t k = static_cast<size_t>(l.node_nets[static_cast<size_t>(i)]);
            const double wn = 1.0 / (l.net_start[k + 1] - l.net_start[k] - 1);
            sw += wn, sx += wn * cxs[k], sy += wn * cys[k];
          }
          // Coarse nodes hold many nets: their anchor grows with their nets' weight.
          const double aw = li == 0 ? anchor : anchor * std::max(sw, 1.0);
          sw += aw, sx += aw * ax[v], sy += aw * ay[v];
          if (sw > 0) px[v] = sx / sw, py[v] = sy / sw;
        });
      }
      spread(l);
      if (static_cast<int>(round) != pin_round || ios.size() < 2) continue;
      // Pins by the angle of the mean position of the atoms they connect to (through the nodes
      // holding them on this level).
      std::vector<int> node_of(static_cast<size_t>(n));
      std::iota(node_of.begin(), node_of.end(), 0);
      for (size_t k = 0; k < li; ++k)
        for (int& v : node_of) v = levels[k].parent[static_cast<size_t>(v)];
      std::vector<std::pair<double, int>> by_angle;
      for (int a : ios) {
        double sx = 0, sy = 0;
        int count = 0;
        for (int k : m_p.atoms[static_cast<size_t>(a)].nets)
          for (int b : m_p.nets[static_cast<size_t>(k)].atoms)
            if (b != a) {
              const size_t v = static_cast<size_t>(node_of[static_cast<size_t>(b)]);
              sx += px[v], sy += py[v], ++count;
            }
        by_angle.emplace_back(count ? angle_of(sx / count, sy / count) : 0.0, a);
      }
      std::stable_sort(by_angle.begin(), by_angle.end());
      std::vector<int> pin_order;
      for (auto& e : by_angle) pin_order.push_back(e.second);
      assign_pads(pin_order);
      for (size_t v = 0; v < l.nodes(); ++v)
        if (l.pin_atom[v] >= 0) px[v] = r->early_x[static_cast<size_t>(l.pin_atom[v])], py[v] = r->early_y[static_cast<size_t>(l.pin_atom[v])];
    }
  };
  // The coarsest level from random places; every finer one from its groups' places.
  const size_t top = levels.size() - 1;
  px.resize(levels[top].nodes()), py.resize(levels[top].nodes());
  for (size_t v = 0; v < levels[top].nodes(); ++v) {
    if (levels[top].pin_atom[v] >= 0) continue;
    px[v] = m_region.x0 + rng.unit() * w;
    py[v] = m_region.y0 + rng.unit() * h;
  }
  static constexpr double s_coarsest_anchors[] = {0.0, 0.3, 0.7, 1.5, 3.0};
  static constexpr double s_level_anchors[] = {0.7, 1.5, 3.0};
  solve(top, s_coarsest_anchors, top == 0 ? PLAIN_ITERATIONS : COARSEST_ITERATIONS, 1);
  for (size_t li = top; li-- > 0;) {
    const PLACE_COARSE_LEVEL& l = levels[li];
    std::vector<double> fx(l.nodes()), fy(l.nodes());
    for (size_t v = 0; v < l.nodes(); ++v)
      fx[v] = px[static_cast<size_t>(l.parent[v])], fy[v] = py[static_cast<size_t>(l.parent[v])];
    px = std::move(fx), py = std::move(fy);
    levels.resize(li + 1);
    solve(li, s_level_anchors, LEVEL_ITERATIONS, -1);
  }
  for (int a : movable) {
    r->early_x[static_cast<size_t>(a)] = static_cast<float>(px[static_cast<size_t>(a)]);
    r->early_y[static_cast<size_t>(a)] = static_cast<float>(py[static_cast<size_t>(a)]);
  }
  return true;
}

bool PLACE_ENGINE::adopt_early(PLACE_RESULT* r) {
  if (!choose_region()) return false;
  const size_t n = m_p.atoms.size();
  r->early_x.resize(n, -1.0f), r->early_y.resize(n, -1.0f);
  r->x.assign(n, -1), r->y.assign(n, -1), r->slot.assign(n, -1), r->lab.assign(n, -1);
  r->labs.clear();
  r->routes.clear();
  const float cx = (m_region.x0 + m_region.x1 + 1) / 2.0f, cy = (m_region.y0 + m_region.y1 + 1) / 2.0f;
  std::vector<char> pad_used(static_cast<size_t>(m_dev.get_nx()) * m_dev.get_ny() * DEV_IO_SLOTS, 0);
  const std::vector<std::pair<int, int>> ring = place_ring_cells(m_dev);
  for (size_t a = 0; a < n; ++a) {
    if (r->early_x[a] < 0 || r->early_y[a] < 0) r->early_x[a] = cx, r->early_y[a] = cy;
    if (m_p.atoms[a].block != PLACE_BLOCK_KIND::IO) continue;
    // A pin keeps its cell when a pad is free there, else takes the nearest free pad of the ring.
    const int ex = static_cast<int>(std::floor(r->early_x[a])), ey = static_cast<int>(std::floor(r->early_y[a]));
    if (!take_pad(ring, &pad_used, ex, ey, static_cast<int>(a), r)) {
      m_error = "the design has more pins than the device has pads";
      return false;
    }
  }
  return true;
}

bool PLACE_ENGINE::take_pad(const std::vector<std::pair<int, int>>& ring, std::vector<char>* pad_used, int ex, int ey,
                            int a, PLACE_RESULT* r) const {
  int best = -1, best_d = std::numeric_limits<int>::max();
  for (size_t c = 0; c < ring.size(); ++c) {
    const int d = std::abs(ring[c].first - ex) + std::abs(ring[c].second - ey);
    if (d >= best_d) continue;
    for (int s = 0; s < DEV_IO_SLOTS; ++s)
      if (!(*pad_used)[(static_cast<size_t>(ring[c].second) * m_dev.get_nx() + ring[c].first) * DEV_IO_SLOTS + s]) {
        best = static_cast<int>(c) * DEV_IO_SLOTS + s, best_d = d;
        break;
      }
  }
  if (best < 0) return false;
  auto [x, y] = ring[static_cast<size_t>(best / DEV_IO_SLOTS)];
  (*pad_used)[(static_cast<size_t>(y) * m_dev.get_nx() + x) * DEV_IO_SLOTS + best % DEV_IO_SLOTS] = 1;
  const size_t i = static_cast<size_t>(a);
  r->x[i] = x, r->y[i] = y, r->slot[i] = best % DEV_IO_SLOTS;
  r->early_x[i] = x + 0.5f, r->early_y[i] = y + 0.5f;
  return true;
}

bool PLACE_ENGINE::cluster(PLACE_RESULT* r) { return cluster_rest(r, nullptr); }

bool PLACE_ENGINE::cluster_rest(PLACE_RESULT* r, const std::vector<char>* fixed) {
  const int n = static_cast<int>(m_p.atoms.size());
  auto is_fixed = [&](int a) { return fixed && (*fixed)[static_cast<size_t>(a)]; };
  // Descriptors carry the atom's index as id, so the checker's slots lead back to atoms.
  std::vector<LBLK_ATOM_DESC> descs(static_cast<size_t>(n));
  std::vector<int> order, driven(static_cast<size_t>(n), -1), carry_prev(static_cast<size_t>(n), -1);
  // LAB atoms marked in a byte array: the gain updates test every pin of every net an added atom
  // touches, and reading the kind from the atom record misses the cache on large designs.
  std::vector<uint8_t> in_lab(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const PLACE_ATOM& a = m_p.atoms[static_cast<size_t>(i)];
    if (a.block != PLACE_BLOCK_KIND::LAB_ATOM) continue;
    in_lab[static_cast<size_t>(i)] = 1;
    descs[static_cast<size_t>(i)] = a.desc;
    descs[static_cast<size_t>(i)].id = static_cast<unsigned>(i);
    if (!is_fixed(i)) order.push_back(i);
    if (a.carry_next >= 0) carry_prev[static_cast<size_t>(a.carry_next)] = i;
  }
  for (size_t k = 0; k < m_p.nets.size(); ++k)
    if (!m_p.nets[k].atoms.empty() && driven[static_cast<size_t>(m_p.nets[k].atoms[0])] < 0)
      driven[static_cast<size_t>(m_p.nets[k].atoms[0])] = static_cast<int>(k);
  // Timing-driven: the criticality of each connection in the early placement (the atoms at their
  // early cells, none in a LAB yet) adds to the gain of joining its two ends, so that the critical
  // paths stay inside LABs.
  std::unique_ptr<PLACE_TIMING> timing;
  if (!fixed && m_opt.timing_tradeoff > 0) {
    timing = std::make_unique<PLACE_TIMING>(m_p);
    std::vector<int> ex(static_cast<size_t>(n)), ey(static_cast<size_t>(n)), no_lab(static_cast<size_t>(n), -1);
    for (size_t a = 0; a < static_cast<size_t>(n); ++a)
      ex[a] = static_cast<int>(std::floor(r->early_x[a])), ey[a] = static_cast<int>(std::floor(r->early_y[a]));
    timing->analyse(ex, ey, no_lab);
  }
  const double timing_gain = CLUSTER_TIMING_GAIN * m_opt.timing_tradeoff;
  auto connection_gain = [&](int k, size_t load) {
    const float c = timing->criticality(static_cast<size_t>(timing->connection_start(static_cast<size_t>(k))) + load - 1);
    return static_cast<float>(timing_gain * c * c * c * c);
  };
  auto cell_of = [&](int a) {
    return std::make_pair(static_cast<int>(std::floor(r->early_y[static_cast<size_t>(a)])),
                          static_cast<int>(std::floor(r->early_x[static_cast<size_t>(a)])));
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    auto [ya, xa] = cell_of(a);
    auto [yb, xb] = cell_of(b);
    if (ya != yb) return ya < yb;
    if (xa != xb) return (ya % 2 == 0) ? xa < xb : xa > xb;
    return a < b;
  });
  // Atoms by early cell, for fillers.
  const int nx = m_dev.get_nx(), ny = m_dev.get_ny();
  std::vector<std::vector<int>> bins(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (int a : order) {
    auto [y, x] = cell_of(a);
    x = std::clamp(x, 0, nx - 1), y = std::clamp(y, 0, ny - 1);
    bins[static_cast<size_t>(y) * nx + x].push_back(a);
  }
  // A LUT and the register that is its only load go together.
  auto partner_of = [&](int a) -> int {
    const LBLK_ATOM_DESC& d = descs[static_cast<size_t>(a)];
    if (d.kind == LBLK_ATOM_KIND::LUT && driven[static_cast<size_t>(a)] >= 0) {
      const PLACE_NET& net = m_p.nets[static_cast<size_t>(driven[static_cast<size_t>(a)])];
      if (net.atoms.size() == 2) {
        int f = net.atoms[1];
        const LBLK_ATOM_DESC& fd = descs[static_cast<size_t>(f)];
        if (m_p.atoms[static_cast<size_t>(f)].block == PLACE_BLOCK_KIND::LAB_ATOM && fd.kind == LBLK_ATOM_KIND::FF &&
            !fd.data_nets.empty() && fd.data_nets[0] == driven[static_cast<size_t>(a)])
          return f;
      }
    } else if (d.kind == LBLK_ATOM_KIND::FF && !d.data_nets.empty() && d.data_nets[0] >= 0) {
      const PLACE_NET& net = m_p.nets[static_cast<size_t>(d.data_nets[0])];
      if (net.atoms.size() == 2 && net.atoms[1] == a) {
        int l = net.atoms[0];
        if (m_p.atoms[static_cast<size_t>(l)].block == PLACE_BLOCK_KIND::LAB_ATOM &&
            descs[static_cast<size_t>(l)].kind == LBLK_ATOM_KIND::LUT)
          return l;
      }
    }
    return -1;
  };

  std::vector<char> clustered(static_cast<size_t>(n), 0), failed(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) clustered[static_cast<size_t>(i)] = is_fixed(i);
  std::vector<float> gain(static_cast<size_t>(n), 0.0f);
  std::vector<int> touched, failed_list;
  LBLK_LAB model;
  std::vector<std::pair<int, const LBLK_ATOM_DESC*>> current;
  // Positions left in the LAB being grown: an atom whose kind has none left cannot join, and is
  // turned down without asking the checker.
  int lut_free = 0, reg_free = 0;

  auto try_add = [&](int a) -> bool {
    int p = partner_of(a);
    if (p >= 0 && clustered[static_cast<size_t>(p)]) p = -1;
    LBLK_DESC_TX tx;
    tx.fixed = current;
    if (p >= 0) {
      int lut = descs[static_cast<size_t>(a)].kind == LBLK_ATOM_KIND::LUT ? a : p, ff = lut == a ? p : a;
      tx.half_ales.push_back({&descs[static_cast<size_t>(lut)], &descs[static_cast<size_t>(ff)], nullptr});
    } else {
      tx.unplaced.push_back(&descs[static_cast<size_t>(a)]);
    }
    bool ok = model.apply_descs(tx, m_opt.lab_opts);
    if (!ok && p >= 0) {  // the pair does not fit as a half-ALE: try the atom alone
      tx.half_ales.clear();
      tx.unplaced.assign(1, &descs[static_cast<size_t>(a)]);
      p = -1;
      ok = model.apply_descs(tx, m_opt.lab_opts);
    }
    if (!ok) return false;
    current.clear();
    lut_free = LBLK_SLOTS_PER_LAB / 3, reg_free = LBLK_SLOTS_PER_LAB - lut_free;
    for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
      if (const LBLK_ATOM_DESC* d = model.get_desc(s)) {
        current.emplace_back(s, &descs[d->id]);
        --(lblk_is_lut_slot(s) ? lut_free : reg_free);
      }
    for (int added : {a, p}) {
      if (added < 0) continue;
      clustered[static_cast<size_t>(added)] = 1;
      for (int k : m_p.atoms[static_cast<size_t>(added)].nets) {
        const PLACE_NET& net = m_p.nets[static_cast<size_t>(k)];
        if (is_global_or_big(net, MAX_CLUSTER_NET) || net.atoms.size() < 2) continue;
        const float wn = 1.0f / static_cast<float>(net.atoms.size() - 1);
        // The added atom's place in the net, for the criticality of its connection with the driver.
        size_t self = 0;
        if (timing)
          while (self < net.atoms.size() && net.atoms[self] != added) ++self;
        for (size_t j = 0; j < net.atoms.size(); ++j) {
          const int b = net.atoms[j];
          if (clustered[static_cast<size_t>(b)] || !in_lab[static_cast<size_t>(b)]) continue;
          if (gain[static_cast<size_t>(b)] == 0.0f) touched.push_back(b);
          float g = wn;
          if (timing && (self == 0 || j == 0)) g += connection_gain(k, self == 0 ? j : self);
          gain[static_cast<size_t>(b)] += g;
        }
      }
      for (int c : {m_p.atoms[static_cast<size_t>(added)].carry_next, carry_prev[static_cast<size_t>(added)]}) {
        if (c < 0 || clustered[static_cast<size_t>(c)]) continue;
        if (gain[static_cast<size_t>(c)] == 0.0f) touched.push_back(c);
        gain[static_cast<size_t>(c)] += 100.0f;
      }
    }
    return true;
  };

  for (int seed : order) {
    if (clustered[static_cast<size_t>(seed)]) continue;
    current.clear();
    if (!try_add(seed)) {
      m_error = msg_format("atom %s fits no LAB", descs[static_cast<size_t>(seed)].name.c_str());
      return false;
    }
    const float sx = r->early_x[static_cast<size_t>(seed)], sy = r->early_y[static_cast<size_t>(seed)];
    int fails = 0;
    while (fails < 6 && current.size() < LBLK_SLOTS_PER_LAB) {
      int best = -1;
      float best_score = -std::numeric_limits<float>::max();
      for (int b : touched) {
        if (clustered[static_cast<size_t>(b)] || failed[static_cast<size_t>(b)]) continue;
        float dist = std::fabs(r->early_x[static_cast<size_t>(b)] - sx) + std::fabs(r->early_y[static_cast<size_t>(b)] - sy);
        if (dist > 8.0f && gain[static_cast<size_t>(b)] < 100.0f) continue;
        float score = gain[static_cast<size_t>(b)] - 0.05f * dist;
        if (score > best_score || (score == best_score && b < best)) best = b, best_score = score;
      }
      if (best < 0) {  // no connected candidate: the nearest unclustered atom around the seed
        const int bx = static_cast<int>(std::floor(sx)), by = static_cast<int>(std::floor(sy));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = bx + dx, y = by + dy;
            if (x < 0 || y < 0 || x >= nx || y >= ny) continue;
            for (int b : bins[static_cast<size_t>(y) * nx + x]) {
              if (clustered[static_cast<size_t>(b)] || failed[static_cast<size_t>(b)]) continue;
              float score = -(std::fabs(r->early_x[static_cast<size_t>(b)] - sx) + std::fabs(r->early_y[static_cast<size_t>(b)] - sy));
              if (score > best_score || (score == best_score && b < best)) best = b, best_score = score;
            }
          }
      }
      if (best < 0) break;
      const bool room = descs[static_cast<size_t>(best)].is_lut_position_kind() ? lut_free > 0 : reg_free > 0;
      if (room && try_add(best)) {
        fails = 0;
      } else {
        failed[static_cast<size_t>(best)] = 1;
        failed_list.push_back(best);
        ++fails;
      }
    }
    PLACE_LAB lab;
    for (auto [s, d] : current) {
      lab.slots[static_cast<size_t>(s)] = static_cast<int>(d->id);
      r->lab[d->id] = static_cast<int>(r->labs.size());
      r->slot[d->id] = s;
    }
    r->labs.push_back(lab);
    for (int b : touched) gain[static_cast<size_t>(b)] = 0.0f;
    for (int b : failed_list) failed[static_cast<size_t>(b)] = 0;
    touched.clear();
    failed_list.clear();
  }
  return true;
}

bool PLACE_ENGINE::nearest_free(DEV_CELL_KIND kind, bool lutram, float tx, float ty, std::vector<char>* used,
                                int* ox, int* oy) const {
  const int nx = m_dev.get_nx(), ny = m_dev.get_ny();
  const int cx = std::clamp(static_cast<int>(std::floor(tx)), 0, nx - 1);
  const int cy = std::clamp(static_cast<int>(std::floor(ty)), 0, ny - 1);
  int best_d = std::numeric_limits<int>::max(), bx = -1, by = -1;
  auto consider = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= nx || y >= ny || (*used)[static_cast<size_t>(y) * nx + x]) return;
    if (m_dev.get_cell_kind(x, y) != kind) return;
    if (lutram && m_dev.get_physical_location_type(x, y, 0) != DEV_LOC_LAB_LUTRAM) return;
    const int d = std::abs(x - cx) + std::abs(y - cy);
    if (d < best_d || (d == best_d && (y < by || (y == by && x < bx)))) best_d = d, bx = x, by = y;
  };
  const int max_r = std::max(nx, ny);
  for (int rr = 0; rr <= max_r && rr <= best_d; ++rr) {
    if (rr == 0) {
      consider(cx, cy);
      continue;
    }
    for (int d = -rr; d <= rr; ++d) {
      consider(cx + d, cy - rr);
      consider(cx + d, cy + rr);
      if (d != -rr && d != rr) {
        consider(cx - rr, cy + d);
        consider(cx + rr, cy + d);
      }
    }
  }
  if (bx < 0) return false;
  (*used)[static_cast<size_t>(by) * nx + bx] = 1;
  *ox = bx, *oy = by;
  return true;
}

bool PLACE_ENGINE::legalise(PLACE_RESULT* r) {
  std::vector<char> used(static_cast<size_t>(m_dev.get_nx()) * static_cast<size_t>(m_dev.get_ny()), 0);
  return legalise_rest(r, 0, &used, nullptr);
}

bool PLACE_ENGINE::legalise_rest(PLACE_RESULT* r, size_t first_lab, std::vector<char>* cells_used,
                                 const std::vector<char>* fixed) {
  std::vector<char>& used = *cells_used;
  for (size_t c = first_lab; c < r->labs.size(); ++c) {
    PLACE_LAB& lab = r->labs[c];
    double sx = 0, sy = 0;
    int count = 0;
    bool lutram = false;
    for (int a : lab.slots) {
      if (a < 0) continue;
      sx += r->early_x[static_cast<size_t>(a)], sy += r->early_y[static_cast<size_t>(a)], ++count;
      lutram |= m_p.atoms[static_cast<size_t>(a)].desc.kind == LBLK_ATOM_KIND::LUTRAM;
    }
    if (!nearest_free(DEV_CELL_KIND::LAB, lutram, static_cast<float>(sx / count), static_cast<float>(sy / count), &used,
                      &lab.x, &lab.y)) {
      m_error = msg_format("no free %s for LAB %zu", lutram ? "LUT-RAM LAB location" : "LAB location", c);
      return false;
    }
    for (int a : lab.slots)
      if (a >= 0) r->x[static_cast<size_t>(a)] = lab.x, r->y[static_cast<size_t>(a)] = lab.y;
  }
  for (size_t a = 0; a < m_p.atoms.size(); ++a) {
    const PLACE_BLOCK_KIND k = m_p.atoms[a].block;
    if ((k != PLACE_BLOCK_KIND::DSP && k != PLACE_BLOCK_KIND::RAM) || (fixed && (*fixed)[a])) continue;
    if (!nearest_free(place_cell_kind(k), false, r->early_x[a], r->early_y[a], &used, &r->x[a], &r->y[a])) {
      m_error = msg_format("no free %s block for atom %s", k == PLACE_BLOCK_KIND::DSP ? "DSP" : "memory",
                           m_p.atoms[a].desc.name.c_str());
      return false;
    }
    r->slot[a] = 0;
  }
  return true;
}

void PLACE_ENGINE::refine(PLACE_RESULT* r) { anneal(r, nullptr, 0); }

void PLACE_ENGINE::anneal(PLACE_RESULT* r, const std::vector<char>* fixed, size_t first_free_lab) {
  const int nx = m_dev.get_nx(), ny = m_dev.get_ny();
  const bool local = fixed != nullptr;
  // Blocks: LABs first, then DSP/RAM atoms and pins in atom order; in large designs numbered again
  // by the tile of their start cell (row-major tiles) so that blocks close on the device are close
  // in memory.
  struct BLOCK {
    DEV_CELL_KIND kind;
    bool lutram;
    bool movable;
    int x, y, sub;
    int lab;   // LAB index, or -1
    int atom;  // the atom of a non-LAB block, or -1
  };
  std::vector<BLOCK> blocks;
  std::vector<int> atom_block(m_p.atoms.size(), -1);
  for (size_t c = 0; c < r->labs.size(); ++c) {
    bool lutram = false;
    for (int a : r->labs[c].slots)
      if (a >= 0) {
        atom_block[static_cast<size_t>(a)] = static_cast<int>(blocks.size());
        lutram |= m_p.atoms[static_cast<size_t>(a)].desc.kind == LBLK_ATOM_KIND::LUTRAM;
      }
    blocks.push_back({DEV_CELL_KIND::LAB, lutram, c >= first_free_lab, r->labs[c].x, r->labs[c].y, 0, static_cast<int>(c), -1});
  }
  for (size_t a = 0; a < m_p.atoms.size(); ++a) {
    if (m_p.atoms[a].block == PLACE_BLOCK_KIND::LAB_ATOM) continue;
    atom_block[a] = static_cast<int>(blocks.size());
    blocks.push_back({place_cell_kind(m_p.atoms[a].block), false, !fixed || !(*fixed)[a], r->x[a], r->y[a],
                      m_p.atoms[a].block == PLACE_BLOCK_KIND::IO ? r->slot[a] : 0, -1, static_cast<int>(a)});
  }
  const int nb = static_cast<int>(blocks.size());
  if (nb < 2) return;
  auto key = [&](int x, int y, int sub) { return (static_cast<size_t>(y) * nx + x) * DEV_IO_SLOTS + sub; };
  const bool sweep = nb >= m_opt.sweep_blocks;
  if (sweep) {
    // Each position holds one block, so the tile order is total.
    const size_t tiles_x = static_cast<size_t>((nx + REFINE_TILE - 1) / REFINE_TILE);
    auto tile_key = [&](const BLOCK& bl) {
      const size_t tile = static_cast<size_t>(bl.y / REFINE_TILE) * tiles_x + static_cast<size_t>(bl.x / REFINE_TILE);
      const size_t within = static_cast<size_t>(bl.y % REFINE_TILE) * REFINE_TILE + static_cast<size_t>(bl.x % REFINE_TILE);
      return (tile * REFINE_TILE * REFINE_TILE + within) * DEV_IO_SLOTS + static_cast<size_t>(bl.sub);
    };
    std::vector<std::pair<size_t, int>> order(static_cast<size_t>(nb));
    for (int b = 0; b < nb; ++b) order[static_cast<size_t>(b)] = {tile_key(blocks[static_cast<size_t>(b)]), b};
    std::sort(order.begin(), order.end());
    std::vector<int> new_id(static_cast<size_t>(nb));
    std::vector<BLOCK> sorted(static_cast<size_t>(nb));
    for (int i = 0; i < nb; ++i) {
      new_id[static_cast<size_t>(order[static_cast<size_t>(i)].second)] = i;
      sorted[static_cast<size_t>(i)] = blocks[static_cast<size_t>(order[static_cast<size_t>(i)].second)];
    }
    blocks = std::move(sorted);
    for (int& b : atom_block)
      if (b >= 0) b = new_id[static_cast<size_t>(b)];
  }
  // The blocks that may move, in block order.
  std::vector<int> movable;
  for (int b = 0; b < nb; ++b)
    if (blocks[static_cast<size_t>(b)].movable) movable.push_back(b);
  if (movable.empty()) return;
  const int nm = static_cast<int>(movable.size());
  std::vector<int> occ(static_cast<size_t>(nx) * ny * DEV_IO_SLOTS, -1);
  for (int b = 0; b < nb; ++b) occ[key(blocks[static_cast<size_t>(b)].x, blocks[static_cast<size_t>(b)].y, blocks[static_cast<size_t>(b)].sub)] = b;

  // Nets over blocks as pins (the cell of each block, so that a net's box is computed from its pins
  // alone), numbered by their first block; per block its nets (in net order) and its pin in each,
  // each list in one flat array with offsets.
  struct PIN {
    int16_t x, y;
  };
  struct BLOCK_NET {
    int net, pin;
  };
  std::vector<int> net_start{0};
  std::vector<PIN> pins;
  std::vector<int> pin_blk;  // while the lists are built
  std::vector<int> blk_start(static_cast<size_t>(nb) + 1, 0);
  std::vector<BLOCK_NET> blk_net;
  {
    std::vector<int> flat_start{0}, flat, bl;
    for (const PLACE_NET& net : m_p.nets) {
      if (net.global) continue;
      bl.clear();
      for (int a : net.atoms) bl.push_back(atom_block[static_cast<size_t>(a)]);
      std::sort(bl.begin(), bl.end());
      bl.erase(std::unique(bl.begin(), bl.end()), bl.end());
      if (bl.size() < 2 || bl.size() > MAX_ANNEAL_NET) continue;
      flat.insert(flat.end(), bl.begin(), bl.end());
      flat_start.push_back(static_cast<int>(flat.size()));
    }
    // Counting sort by first block; nets sharing it keep the netlist's order.
    const size_t count = flat_start.size() - 1;
    std::vector<int> first_start(static_cast<size_t>(nb) + 1, 0), by_first(count);
    for (size_t k = 0; k < count; ++k) ++first_start[static_cast<size_t>(flat[static_cast<size_t>(flat_start[k])]) + 1];
    for (int b = 0; b < nb; ++b) first_start[static_cast<size_t>(b) + 1] += first_start[static_cast<size_t>(b)];
    for (size_t k = 0; k < count; ++k)
      by_first[static_cast<size_t>(first_start[static_cast<size_t>(flat[static_cast<size_t>(flat_start[k])])]++)] = static_cast<int>(k);
    pins.reserve(flat.size());
    pin_blk.reserve(flat.size());
    for (int k : by_first) {
      for (int i = flat_start[static_cast<size_t>(k)]; i < flat_start[static_cast<size_t>(k) + 1]; ++i) {
        const int b = flat[static_cast<size_t>(i)];
        const BLOCK& blk = blocks[static_cast<size_t>(b)];
        pins.push_back({static_cast<int16_t>(blk.x), static_cast<int16_t>(blk.y)});
        pin_blk.push_back(b);
        ++blk_start[static_cast<size_t>(b) + 1];
      }
      net_start.push_back(static_cast<int>(pins.size()));
    }
  }
  const int nn = static_cast<int>(net_start.size()) - 1;
  if (nn == 0) return;
  for (int b = 0; b < nb; ++b) blk_start[static_cast<size_t>(b) + 1] += blk_start[static_cast<size_t>(b)];
  blk_net.resize(static_cast<size_t>(blk_start[static_cast<size_t>(nb)]));
  {
    std::vector<int> fill(blk_start.begin(), blk_start.end() - 1);
    for (int k = 0; k < nn; ++k)
      for (int i = net_start[static_cast<size_t>(k)]; i < net_start[static_cast<size_t>(k) + 1]; ++i)
        blk_net[static_cast<size_t>(fill[static_cast<size_t>(pin_blk[static_cast<size_t>(i)])]++)] = {k, i};
    std::vector<int>().swap(pin_blk);
  }
  // Bounding box of a net with the number of its blocks on each edge, so that most moves update
  // it without visiting the net's pins. Cells and counts (at most MAX_ANNEAL_NET) fit 16 bits.
  struct BBOX {
    int16_t x0, x1, y0, y1;
    int16_t cx0, cx1, cy0, cy1;
    int cost() const { return (x1 - x0) + (y1 - y0); }
  };
  // The box of net k with pin `moved` at (mx, my) and pin `other` at (ox, oy) (-1: none), the
  // others where they are.
  auto full_bbox = [&](int k, int moved, int mx, int my, int other, int ox, int oy) {
    int x0 = nx, x1 = -1, y0 = ny, y1 = -1, cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
    for (int i = net_start[static_cast<size_t>(k)]; i < net_start[static_cast<size_t>(k) + 1]; ++i) {
      const PIN& p = pins[static_cast<size_t>(i)];
      const int x = i == moved ? mx : i == other ? ox : p.x;
      const int y = i == moved ? my : i == other ? oy : p.y;
      if (x < x0) x0 = x, cx0 = 0;
      if (x == x0) ++cx0;
      if (x > x1) x1 = x, cx1 = 0;
      if (x == x1) ++cx1;
      if (y < y0) y0 = y, cy0 = 0;
      if (y == y0) ++cy0;
      if (y > y1) y1 = y, cy1 = 0;
      if (y == y1) ++cy1;
    }
    return BBOX{static_cast<int16_t>(x0), static_cast<int16_t>(x1), static_cast<int16_t>(y0), static_cast<int16_t>(y1),
                static_cast<int16_t>(cx0), static_cast<int16_t>(cx1), static_cast<int16_t>(cy0), static_cast<int16_t>(cy1)};
  };
  // One coordinate of one block moving from o to n; false when an edge emptied and the box must
  // be recomputed.
  auto shift = [](int o, int n, int16_t* lo, int16_t* hi, int16_t* clo, int16_t* chi) {
    if (o == *lo) --*clo;
    if (o == *hi) --*chi;
    if (n < *lo || (*clo == 0 && n <= *lo)) *lo = static_cast<int16_t>(n), *clo = 1;
    else if (n == *lo) ++*clo;
    if (n > *hi || (*chi == 0 && n >= *hi)) *hi = static_cast<int16_t>(n), *chi = 1;
    else if (n == *hi) ++*chi;
    return *clo > 0 && *chi > 0;
  };
  // Per net its box.
  std::vector<BBOX> boxes(static_cast<size_t>(nn));
  long long total = 0;
  for (int k = 0; k < nn; ++k) {
    boxes[static_cast<size_t>(k)] = full_bbox(k, -1, 0, 0, -1, 0, 0);
    total += boxes[static_cast<size_t>(k)].cost();
  }

  PLACE_RNG rng(m_opt.seed * 7919u + 17u);
  // The nets a move changes, with the pin in each of the moved block and of the block it swaps
  // with (-1 when the net has none), and their new boxes.
  struct AFFECTED {
    int net, moved_pin, other_pin;
  };
  std::vector<AFFECTED> affected;
  std::vector<BBOX> affected_bbox;
  int rlim = local ? LOCAL_RANGE
                   : std::max(3, std::min(std::max(nx, ny), static_cast<int>(std::sqrt(static_cast<double>(nb))) / 4));
  // Per cell its kind and whether it takes LUT-RAM, looked up by every move.
  struct CELL {
    DEV_CELL_KIND kind;
    bool lutram;
  };
  std::vector<CELL> cells(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      cells[static_cast<size_t>(y) * nx + x] = {m_dev.get_cell_kind(x, y),
                                                m_dev.get_physical_location_type(x, y, 0) == DEV_LOC_LAB_LUTRAM};
  auto cell = [&](int x, int y) -> const CELL& { return cells[static_cast<size_t>(y) * nx + x]; };
  // A move: block b to a cell near it, swapping with the block there; false when not possible.
  auto propose = [&](int b, int* pother, int* ptx, int* pty, int* psub) -> bool {
    const BLOCK& bl = blocks[static_cast<size_t>(b)];
    const int tx = bl.x + rng.below(2 * rlim + 1) - rlim, ty = bl.y + rng.below(2 * rlim + 1) - rlim;
    const int sub = bl.kind == DEV_CELL_KIND::IO ? rng.below(DEV_IO_SLOTS) : 0;
    if (tx < 0 || ty < 0 || tx >= nx || ty >= ny || (tx == bl.x && ty == bl.y && sub == bl.sub)) return false;
    const CELL& target = cell(tx, ty);
    if (target.kind != bl.kind || (bl.lutram && !target.lutram)) return false;
    const int other = occ[key(tx, ty, sub)];
    if (other >= 0 && !blocks[static_cast<size_t>(other)].movable) return false;
    if (other >= 0 && blocks[static_cast<size_t>(other)].lutram && !cell(bl.x, bl.y).lutram) return false;
    *pother = other, *ptx = tx, *pty = ty, *psub = sub;
    return true;
  };
  // Applies a move tentatively and returns its cost change with the old position of b.
  auto delta_of = [&](int b, int other, int tx, int ty, int sub) {
    // Both blocks' nets are in net order: merged, a shared net comes once.
    affected.clear();
    int i = blk_start[static_cast<size_t>(b)];
    const int i_end = blk_start[static_cast<size_t>(b) + 1];
    int j = other >= 0 ? blk_start[static_cast<size_t>(other)] : 0;
    const int j_end = other >= 0 ? blk_start[static_cast<size_t>(other) + 1] : 0;
    while (i < i_end || j < j_end) {
      const BLOCK_NET* bi = i < i_end ? &blk_net[static_cast<size_t>(i)] : nullptr;
      const BLOCK_NET* bj = j < j_end ? &blk_net[static_cast<size_t>(j)] : nullptr;
      if (bi && (!bj || bi->net < bj->net)) {
        affected.push_back({bi->net, bi->pin, -1}), ++i;
      } else if (!bi || bj->net < bi->net) {
        affected.push_back({bj->net, -1, bj->pin}), ++j;
      } else {
        affected.push_back({bi->net, bi->pin, bj->pin}), ++i, ++j;
      }
    }
    BLOCK& bl = blocks[static_cast<size_t>(b)];
    const int ox = bl.x, oy = bl.y, osub = bl.sub;
    bl.x = tx, bl.y = ty, bl.sub = sub;
    if (other >= 0) {
      BLOCK& ob = blocks[static_cast<size_t>(other)];
      ob.x = ox, ob.y = oy, ob.sub = osub;
    }
    long long d = 0;
    affected_bbox.resize(affected.size());
    for (size_t k = 0; k < affected.size(); ++k) {
      const AFFECTED& af = affected[k];
      const BBOX& old_box = boxes[static_cast<size_t>(af.net)];
      BBOX nb2 = old_box;
      bool ok = false;
      if (af.moved_pin < 0 || af.other_pin < 0) {
        const bool b_moved = af.moved_pin >= 0;
        const int fx = b_moved ? ox : tx, fy = b_moved ? oy : ty, tx2 = b_moved ? tx : ox, ty2 = b_moved ? ty : oy;
        ok = shift(fx, tx2, &nb2.x0, &nb2.x1, &nb2.cx0, &nb2.cx1) && shift(fy, ty2, &nb2.y0, &nb2.y1, &nb2.cy0, &nb2.cy1);
      }
      if (!ok) nb2 = full_bbox(af.net, af.moved_pin, tx, ty, af.other_pin, ox, oy);
      affected_bbox[k] = nb2;
      d += nb2.cost() - old_box.cost();
    }
    return std::make_tuple(d, ox, oy, osub);
  };
  auto undo = [&](int b, int other, int ox, int oy, int osub) {
    BLOCK& bl = blocks[static_cast<size_t>(b)];
    if (other >= 0) {
      BLOCK& ob = blocks[static_cast<size_t>(other)];
      ob.x = bl.x, ob.y = bl.y, ob.sub = bl.sub;
    }
    bl.x = ox, bl.y = oy, bl.sub = osub;
  };
  auto commit = [&](int b, int other, int ox, int oy, int osub) {
    const BLOCK& bl = blocks[static_cast<size_t>(b)];
    occ[key(ox, oy, osub)] = other;
    occ[key(bl.x, bl.y, bl.sub)] = b;
    for (size_t k = 0; k < affected.size(); ++k) {
      const AFFECTED& af = affected[k];
      boxes[static_cast<size_t>(af.net)] = affected_bbox[k];
      if (af.moved_pin >= 0) pins[static_cast<size_t>(af.moved_pin)] = {static_cast<int16_t>(bl.x), static_cast<int16_t>(bl.y)};
      if (af.other_pin >= 0) pins[static_cast<size_t>(af.other_pin)] = {static_cast<int16_t>(ox), static_cast<int16_t>(oy)};
    }
  };

  // Timing: the connections between blocks weighted by criticality^exponent, from the placer's
  // timing estimate of the present placement, refreshed as the annealing goes on. A move's cost is
  // (1 - tradeoff) x its wire-length change + tradeoff x its weighted-distance change scaled so that
  // both totals weigh the same at the refresh (the temperature stays in wire-length units).
  const double tradeoff = local ? 0.0 : std::clamp(m_opt.timing_tradeoff, 0.0, 1.0);
  const bool timed = tradeoff > 0;
  std::unique_ptr<PLACE_TIMING> timing;
  struct TEDGE {
    int other;
    float w;
  };
  std::vector<int> tadj_start;
  std::vector<TEDGE> tadj;
  double tscale = 0;
  std::vector<int> atom_x, atom_y, atom_lab;
  std::vector<std::pair<std::pair<int, int>, float>> tpairs, tsorted;
  auto refresh_timing = [&](double exponent) {
    if (!timing) timing = std::make_unique<PLACE_TIMING>(m_p);
    const size_t n = m_p.atoms.size();
    atom_x.assign(n, 0), atom_y.assign(n, 0), atom_lab.assign(n, -1);
    for (size_t a = 0; a < n; ++a) {
      const int b = atom_block[a];
      if (b < 0) continue;
      const BLOCK& bl = blocks[static_cast<size_t>(b)];
      atom_x[a] = bl.x, atom_y[a] = bl.y, atom_lab[a] = bl.lab;
    }
    timing->analyse(atom_x, atom_y, atom_lab);
    tpairs.clear();
    for (size_t k = 0; k < m_p.nets.size(); ++k) {
      const PLACE_NET& net = m_p.nets[k];
      if (is_global_or_big(net, MAX_ANNEAL_NET)) continue;
      const int db = atom_block[static_cast<size_t>(net.atoms[0])];
      for (size_t i = 1; i < net.atoms.size(); ++i) {
        const int lb = atom_block[static_cast<size_t>(net.atoms[i])];
        if (db < 0 || lb < 0 || db == lb) continue;
        const float c = timing->criticality(static_cast<size_t>(timing->connection_start(k)) + i - 1);
        const float w = static_cast<float>(std::pow(static_cast<double>(c), exponent));
        if (w < MIN_TIMING_WEIGHT) continue;
        tpairs.push_back({{std::min(db, lb), std::max(db, lb)}, w});
      }
    }
    // One weight per pair of blocks, listed at both: counting sort by the first block, then each
    // block's short list by the second.
    std::vector<int> first_start(static_cast<size_t>(nb) + 1, 0);
    for (const auto& e : tpairs) ++first_start[static_cast<size_t>(e.first.first) + 1];
    for (int b = 0; b < nb; ++b) first_start[static_cast<size_t>(b) + 1] += first_start[static_cast<size_t>(b)];
    tsorted.resize(tpairs.size());
    {
      std::vector<int> at(first_start.begin(), first_start.end() - 1);
      for (const auto& e : tpairs) tsorted[static_cast<size_t>(at[static_cast<size_t>(e.first.first)]++)] = e;
    }
    for (int b = 0; b < nb; ++b)
      std::sort(tsorted.begin() + first_start[static_cast<size_t>(b)], tsorted.begin() + first_start[static_cast<size_t>(b) + 1],
                [](const auto& x, const auto& y) { return x.first.second < y.first.second; });
    tpairs.swap(tsorted);
    size_t out = 0;
    for (size_t i = 0; i < tpairs.size(); ++i) {
      if (out > 0 && tpairs[out - 1].first == tpairs[i].first)
        tpairs[out - 1].second += tpairs[i].second;
      else
        tpairs[out++] = tpairs[i];
    }
    tpairs.resize(out);
    tadj_start.assign(static_cast<size_t>(nb) + 1, 0);
    for (const auto& [pr, w] : tpairs) ++tadj_start[static_cast<size_t>(pr.first) + 1], ++tadj_start[static_cast<size_t>(pr.second) + 1];
    for (int b = 0; b < nb; ++b) tadj_start[static_cast<size_t>(b) + 1] += tadj_start[static_cast<size_t>(b)];
    tadj.resize(static_cast<size_t>(tadj_start[static_cast<size_t>(nb)]));
    std::vector<int> fill(tadj_start.begin(), tadj_start.end() - 1);
    double weighted = 0;
    for (const auto& [pr, w] : tpairs) {
      tadj[static_cast<size_t>(fill[static_cast<size_t>(pr.first)]++)] = {pr.second, w};
      tadj[static_cast<size_t>(fill[static_cast<size_t>(pr.second)]++)] = {pr.first, w};
      const BLOCK& p = blocks[static_cast<size_t>(pr.first)];
      const BLOCK& q = blocks[static_cast<size_t>(pr.second)];
      weighted += w * (std::abs(p.x - q.x) + std::abs(p.y - q.y));
    }
    tscale = weighted > 0 ? tradeoff * static_cast<double>(total) / weighted : 0.0;
  };
  // The weighted-distance change of a move applied tentatively (b now where `other` was, or at its
  // target; `other` at b's old cell (ox, oy)).
  auto timing_delta = [&](int b, int other, int ox, int oy) {
    double s = 0;
    const BLOCK& bl = blocks[static_cast<size_t>(b)];
    for (int i = tadj_start[static_cast<size_t>(b)]; i < tadj_start[static_cast<size_t>(b) + 1]; ++i) {
      const TEDGE& e = tadj[static_cast<size_t>(i)];
      if (e.other == other) continue;
      const BLOCK& c = blocks[static_cast<size_t>(e.other)];
      s += e.w * (std::abs(bl.x - c.x) + std::abs(bl.y - c.y) - std::abs(ox - c.x) - std::abs(oy - c.y));
    }
    if (other >= 0)
      for (int i = tadj_start[static_cast<size_t>(other)]; i < tadj_start[static_cast<size_t>(other) + 1]; ++i) {
        const TEDGE& e = tadj[static_cast<size_t>(i)];
        if (e.other == b) continue;
        const BLOCK& c = blocks[static_cast<size_t>(e.other)];
        s += e.w * (std::abs(ox - c.x) + std::abs(oy - c.y) - std::abs(bl.x - c.x) - std::abs(bl.y - c.y));
      }
    return s;
  };
  // The cost of a move applied tentatively, and its wire-length change.
  auto cost_of = [&](int b, int other, int tx, int ty, int sub) {
    auto [d, ox, oy, osub] = delta_of(b, other, tx, ty, sub);
    const double c = timed ? (1.0 - tradeoff) * static_cast<double>(d) + tscale * timing_delta(b, other, ox, oy)
                           : static_cast<double>(d);
    return std::make_tuple(c, d, ox, oy, osub);
  };
  if (timed) refresh_timing(1.0);

  // Starting temperature: the spread of cost changes of sample moves from the present placement.
  double sum = 0, sum2 = 0;
  int samples = 0;
  for (int i = 0; i < (local ? 0 : 4 * std::min(nb, 500)); ++i) {
    int other, tx, ty, sub;
    const int b = rng.below(nb);
    if (!propose(b, &other, &tx, &ty, &sub)) continue;
    auto [c, d, ox, oy, osub] = cost_of(b, other, tx, ty, sub);
    undo(b, other, ox, oy, osub);
    sum += c, sum2 += c * c, ++samples;
  }
  // The start is already good: a low temperature refines it without undoing it.
  double t = samples > 1 ? 0.03 * std::sqrt(std::max(0.0, sum2 / samples - (sum / samples) * (sum / samples))) : 1.0;
  // Local: greedy rounds only, a few moves per movable block.
  if (local) t = 0;
  const long long moves_per_t =
      local ? std::max<long long>(200, static_cast<long long>(m_opt.effort * LOCAL_MOVES_PER_BLOCK * nm))
            : std::max<long long>(200, static_cast<long long>(m_opt.effort * (nb + std::min(nb, SMALL_DESIGN_BLOCKS))));
  const double max_dim = std::max(nx, ny);
  // Large designs draw the moved block from a window of movable blocks that sweeps them once per
  // temperature: each block is tried about as often as with a uniform draw, while the blocks and
  // nets a stretch of moves touches stay few enough to be cached.
  const int window = std::min(nm, REFINE_WINDOW);
  // Pads: each movable pin to the free pad nearest the centroid of the other pins of its nets,
  // when that lowers the cost; the annealing's window may be too small by then for such a jump.
  const std::vector<std::pair<int, int>> ring = place_ring_cells(m_dev);
  auto refine_pads = [&] {
    for (int b : movable) {
      const BLOCK& bl = blocks[static_cast<size_t>(b)];
      if (bl.kind != DEV_CELL_KIND::IO) continue;
      double sx = 0, sy = 0;
      int count = 0;
      for (int i = blk_start[static_cast<size_t>(b)]; i < blk_start[static_cast<size_t>(b) + 1]; ++i) {
        const BLOCK_NET& bn = blk_net[static_cast<size_t>(i)];
        for (int j = net_start[static_cast<size_t>(bn.net)]; j < net_start[static_cast<size_t>(bn.net) + 1]; ++j)
          if (j != bn.pin) sx += pins[static_cast<size_t>(j)].x, sy += pins[static_cast<size_t>(j)].y, ++count;
      }
      if (count == 0) continue;
      sx /= count, sy /= count;
      double best_d = std::fabs(bl.x - sx) + std::fabs(bl.y - sy);
      int bx = -1, by = -1, bsub = -1;
      for (auto [x, y] : ring) {
        const double dd = std::fabs(x - sx) + std::fabs(y - sy);
        if (dd >= best_d) continue;
        for (int s2 = 0; s2 < DEV_IO_SLOTS; ++s2)
          if (occ[key(x, y, s2)] < 0) {
            best_d = dd, bx = x, by = y, bsub = s2;
            break;
          }
      }
      if (bx < 0) continue;
      auto [c, d, ox, oy, osub] = cost_of(b, -1, bx, by, bsub);
      if (c < 0) {
        commit(b, -1, ox, oy, osub);
        total += d;
      } else {
        undo(b, -1, ox, oy, osub);
      }
    }
  };
  const int rlim0 = rlim;
  // The timing estimate is refreshed once the moves since the last refresh reach a share of the
  // atoms (a refresh costs about as much as that many moves), and before the final greedy round.
  const long long refresh_moves = static_cast<long long>(REFRESH_MOVES_PER_ATOM * static_cast<double>(m_p.atoms.size()));
  long long since_refresh = 0;
  int frozen = 0;
  bool pads_refined = false;
  m_refine_moves = 0;
  for (int round = 0; round < (local ? LOCAL_ROUNDS : 150); ++round) {
    const bool greedy = local || t < 0.005 * static_cast<double>(total) / static_cast<double>(nn);
    if (timed && round > 0 && (greedy || since_refresh >= refresh_moves)) {
      since_refresh = 0;
      // The exponent grows from 1 to its maximum as the move window shrinks to one cell.
      const double progress = rlim0 > 1 ? 1.0 - (rlim - 1.0) / (rlim0 - 1.0) : 1.0;
      refresh_timing(1.0 + (m_opt.criticality_exponent - 1.0) * std::clamp(progress, 0.0, 1.0));
    }
    if (greedy && !local) refine_pads(), pads_refined = true;
    long long accepted = 0, tried = 0;
    for (long long m = 0; m < moves_per_t; ++m) {
      int other, tx, ty, sub;
      const int b = movable[static_cast<size_t>(sweep ? (m * nm / moves_per_t + rng.below(window)) % nm : rng.below(nm))];
      if (!propose(b, &other, &tx, &ty, &sub)) continue;
      ++tried;
      auto [c, d, ox, oy, osub] = cost_of(b, other, tx, ty, sub);
      if (c <= 0 || (!greedy && rng.unit() < std::exp(-c / t))) {
        commit(b, other, ox, oy, osub);
        total += d;
        ++accepted;
      } else {
        undo(b, other, ox, oy, osub);
      }
    }
    m_refine_moves += moves_per_t;
    since_refresh += moves_per_t;
    if (local) continue;
    if (greedy) break;
    const double alpha = tried ? static_cast<double>(accepted) / static_cast<double>(tried) : 0.0;
    // Frozen: hardly any move is taken any more; one last greedy round follows.
    frozen = alpha < 0.01 ? frozen + 1 : 0;
    if (frozen == 3) t = 0;
    t *= alpha > 0.96 ? 0.5 : alpha > 0.8 ? 0.9 : alpha > 0.15 ? 0.9 : 0.8;
    rlim = static_cast<int>(std::clamp(rlim * (1.0 - 0.44 + alpha), 1.0, max_dim));
  }
  if (!local && !pads_refined) refine_pads();

  for (const BLOCK& bl : blocks) {
    if (bl.lab >= 0) {
      PLACE_LAB& lab = r->labs[static_cast<size_t>(bl.lab)];
      lab.x = bl.x, lab.y = bl.y;
      for (int a : lab.slots)
        if (a >= 0) r->x[static_cast<size_t>(a)] = bl.x, r->y[static_cast<size_t>(a)] = bl.y;
    } else {
      r->x[static_cast<size_t>(bl.atom)] = bl.x, r->y[static_cast<size_t>(bl.atom)] = bl.y;
      r->slot[static_cast<size_t>(bl.atom)] = bl.sub;
    }
  }
}

void PLACE_ENGINE::route_each(const PLACE_RESULT& r, const ROUTE_SINK& sink) const {
  DYGR_ROUTE_INFO info(&m_dev);
  std::vector<uint32_t> wires, registers;  // one connection's lists, reused
  for (size_t k = 0; k < m_p.nets.size(); ++k) {
    const PLACE_NET& net = m_p.nets[k];
    if (net.global || net.atoms.size() < 2) continue;
    const int wire = static_cast<int>(k % DYGR_WIRES_PER_CELL);
    const int d = net.atoms[0];
    for (size_t i = 1; i < net.atoms.size(); ++i) {
      const int l = net.atoms[i];
      int x = r.x[static_cast<size_t>(d)], y = r.y[static_cast<size_t>(d)];
      const int lx = r.x[static_cast<size_t>(l)], ly = r.y[static_cast<size_t>(l)];
      if (x == lx && y == ly) continue;
      wires.clear(), registers.clear();
      while (x != lx || y != ly) {
        if (x != lx)
          x += x < lx ? 1 : -1;
        else
          y += y < ly ? 1 : -1;
        const uint32_t g = info.get_route_gid(x, y, wire);
        if (g == DEV_ILLEGAL_GLOBAL_ID) continue;
        wires.push_back(g);
        registers.push_back(info.get_register_gid(x, y, wire));
      }
      sink(static_cast<int>(k), l, wires, registers);
    }
  }
}

void PLACE_ENGINE::route(PLACE_RESULT* r) const {
  r->routes.clear();
  route_each(*r, [&](int net, int load, std::span<const uint32_t> wires, std::span<const uint32_t> registers) {
    PLACE_ROUTE route;
    route.net = net;
    route.load = load;
    route.wires.assign(wires.begin(), wires.end());
    route.registers.assign(registers.begin(), registers.end());
    r->routes.push_back(std::move(route));
  });
}

long long place_wire_length(const PLACE_PROBLEM& problem, const PLACE_RESULT& r) {
  long long total = 0;
  for (const PLACE_NET& net : problem.nets) {
    if (net.global || net.atoms.size() < 2) continue;
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = -1, y1 = -1;
    for (int a : net.atoms) {
      x0 = std::min(x0, r.x[static_cast<size_t>(a)]), x1 = std::max(x1, r.x[static_cast<size_t>(a)]);
      y0 = std::min(y0, r.y[static_cast<size_t>(a)]), y1 = std::max(y1, r.y[static_cast<size_t>(a)]);
    }
    total += (x1 - x0) + (y1 - y0);
  }
  return total;
}
