/*
 * Groups points in the plane into clusters by Manhattan distance, using k-means from random
 * starts, repeated bisection or a plain split into quadrants. run loads the points, lets the
 * chosen method write a cluster number into each point, and returns those numbers in input order.
 * The numbers in m_points are the lasting result, and update_clusters rebuilds m_clusters, with
 * its sums and centres, from them. Code that changes the numbers must therefore call it before
 * costs or counts are read, and the numbers must stay below m_k_clusters.
 */
#include "phopt_kcluster.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <queue>
#include <sstream>

#include "cfg.h"
#include "msg_format.h"
#include "phopt_assert.h"
#include "phopt_msg.h"
#include "phopt_ofile.h"

namespace {

float manhattan(float x, float y, float cx, float cy) { return std::fabs(x - cx) + std::fabs(y - cy); }

std::string fixed(float v, int decimals) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(decimals) << v;
  return s.str();
}

}  // namespace

// ---- points and clusters ----

std::string PHOPT_PT::str() const { return "(" + fixed(x, 3) + ", " + fixed(y, 3) + ")"; }

// Adds up the distances of the points to the centre; with the centre at (2, 0), the points (0, 0)
// and (4, 0) cost 2 + 2 = 4.
float PHOPT_CLUSTER::cost() const {
  const float cx = centre_x(), cy = centre_y();
  float c = 0.0f;
  for (const PHOPT_PT& p : points) c += manhattan(p.x, p.y, cx, cy);
  return c;
}

std::string PHOPT_CLUSTER::str() const {
  return "c=(" + fixed(centre_x(), 2) + ", " + fixed(centre_y(), 2) + ") n=" + std::to_string(count);
}

// The sums and the count must change together with the list, as the removing code does in reverse.
void PHOPT_CLUSTER::add(const PHOPT_PT& p) {
  points.push_back(p);
  sum_x += p.x;
  sum_y += p.y;
  ++count;
}

PHOPT_PT PHOPT_CLUSTER::get_worst_point() const {
  const float cx = centre_x(), cy = centre_y();
  PHOPT_PT worst;
  // Starting below zero lets a point lying exactly on the centre be chosen. The strict comparison
  // keeps the earliest of equally distant points, and an empty cluster gives a default point.
  float worst_d = -1.0f;
  for (const PHOPT_PT& p : points) {
    const float d = manhattan(p.x, p.y, cx, cy);
    if (d > worst_d) {
      worst_d = d;
      worst = p;
    }
  }
  return worst;
}

// Finds the point by its exact coordinates and removes the first match, so p must be in the list.
// Of several points at one spot it does not matter which goes, as the sums change by the same
// amount.
void PHOPT_CLUSTER::remove_point(const PHOPT_PT& p) {
  size_t ipop = 0;
  const size_t np = points.size();
  while (ipop < np && !(points[ipop].x == p.x && points[ipop].y == p.y)) ++ipop;
  PHOPT_ASSERT(ipop < np);
  sum_x -= points[ipop].x;
  sum_y -= points[ipop].y;
  --count;
  points.erase(points.begin() + static_cast<std::ptrdiff_t>(ipop));
}

// The reference p must not point into this cluster's own list, because the removal erases from
// that list before the receiver reads p.
void PHOPT_CLUSTER::donate_point(const PHOPT_PT& p, PHOPT_CLUSTER& receiver) {
  remove_point(p);
  receiver.add(p);
}

// Moves part of this cluster to the receiver and tells whether anything moved. An empty receiver
// is first seeded with the worst point, then gets the points nearer to its centre than to this
// one. With mean centres and points at x = 0, 1, 9 and 10, the seed is 0; the centres are then
// 6.67 and 0, so 1 follows and 9 and 10 stay.
bool PHOPT_CLUSTER::spin_off_worst_points(PHOPT_CLUSTER& receiver) {
  if (count <= 1) return false;
  bool moved = false;
  if (receiver.count == 0) {
    donate_point(get_worst_point(), receiver);
    moved = true;
  }
  if (count == 1) return moved;
  // The centres are fixed before any point is moved, so the choice does not shift while the list
  // is walked.
  const float dx = centre_x(), dy = centre_y(), rx = receiver.centre_x(), ry = receiver.centre_y();
  std::vector<char> moves(points.size(), 0);
  size_t listed = 0;
  // Stopping at count - 1 leaves at least one point behind, so the donor cannot become empty
  // itself.
  for (size_t i = 0; i < points.size() && listed < count - 1; ++i)
    if (manhattan(points[i].x, points[i].y, rx, ry) < manhattan(points[i].x, points[i].y, dx, dy)) {
      moves[i] = 1;
      ++listed;
    }
  if (listed == 0) return moved;
  // One pass over the list instead of a search and an erase per point: the moved points keep their
  // order in the receiver, the others theirs in the donor.
  std::vector<PHOPT_PT> kept;
  kept.reserve(points.size() - listed);
  for (size_t i = 0; i < points.size(); ++i) {
    if (!moves[i]) {
      kept.push_back(points[i]);
      continue;
    }
    sum_x -= points[i].x;
    sum_y -= points[i].y;
    --count;
    receiver.add(points[i]);
  }
  points = std::move(kept);
  return true;
}

// ---- the clusterer ----

PHOPT_KCLUSTER::PHOPT_KCLUSTER() : PHOPT_KCLUSTER(true) {}

// The bisection passes false for its inner clusterer, which keeps the many small runs out of the
// trace.
PHOPT_KCLUSTER::PHOPT_KCLUSTER(bool trace_allowed) {
  if (!trace_allowed || !cfg_is_on("phopt_kcluster_dump_echo", false)) return;
  // A new file per clusterer: an earlier run's trace is never overwritten.
  m_trace_file = std::make_unique<PHOPT_OFILE>(nullptr, "phopt_kcluster", "echo", nullptr);
  const bool open = m_trace_file->m_file.is_open();
  phopt_msg_debug("Attempting to open phopt_kcluster.echo; %s", open ? "SUCCESS" : "FAIL");
  if (open) {
    m_out = &m_trace_file->m_file;
    *m_out << std::fixed << std::setprecision(2);
  }
}

PHOPT_KCLUSTER::~PHOPT_KCLUSTER() = default;

// Leaves m_k_clusters and m_max_size alone; initialize_kmeans sets both, and run sets the former
// for the quadrant split.
void PHOPT_KCLUSTER::clear_points() {
  m_box.clear();
  m_points.clear();
  m_clusters.clear();
}

void PHOPT_KCLUSTER::add_point(float x, float y) {
  m_points.push_back({x, y, 0});
  m_box.add_point(x, y);
}

bool PHOPT_KCLUSTER::run(int method, const std::vector<std::pair<float, float>>& locations, std::vector<unsigned>& out,
                         unsigned k, int max_size) {
  // The quadrant split numbers its clusters 0 to 3 and update_clusters asserts that range. The
  // k-means methods replace this value with k.
  m_k_clusters = 4;
  clear_points();
  for (const auto& [x, y] : locations) add_point(x, y);
  if (std::ostream* t = trace()) {
    *t << "BEGIN_ALL: k=" << k << " max_size=" << max_size << "\n";
    for (size_t i = 0; i < m_points.size(); ++i) *t << "P " << i << " @ " << m_points[i].str() << "\n";
  }
  switch (method) {
    case KMEANS:
      initialize_kmeans(k, max_size, nullptr);
      core_kmeans();
      break;
    case KMEANS_ITER:
      cluster_kmeans_iter(k, max_size);
      break;
    case KMEANS_BIPART:
      // The bisection starts from the best k-means result and only has work to do when some of the
      // k clusters came out empty.
      cluster_kmeans_iter(k, max_size);
      cluster_kmeans_bipart(k, max_size);
      break;
    default:
      cluster_quadrants();
      break;
  }
  if (std::ostream* t = trace()) *t << "END_ALL: final_cost=" << cluster_cost() << " k=" << num_clusters() << "\n";
  show();
  out.clear();
  if (m_points.size() != locations.size()) PHOPT_INTERNAL_ERROR("m_points.size() == locations->size()");
  // The points are never reordered, so entry i belongs to location i.
  for (const PHOPT_PT& p : m_points) out.push_back(p.cluster);
  return true;
}

// Counts only clusters that hold points, so the result can be less than m_k_clusters.
unsigned PHOPT_KCLUSTER::num_clusters() const {
  unsigned n = 0;
  for (const PHOPT_CLUSTER& c : m_clusters) n += c.count != 0;
  return n;
}

float PHOPT_KCLUSTER::cluster_cost() const {
  float cost = 0.0f;
  for (const PHOPT_CLUSTER& c : m_clusters)
    if (c.count) cost += c.cost();
  return cost;
}

void PHOPT_KCLUSTER::show() {
  phopt_msg_debug("Orig: n=%d  dist=%0.f center=[%.0f, %.0f] clusters=%d max_size=%d", m_box.num_points(),
                  m_box.half_perim(), m_box.cx(), m_box.cy(), static_cast<int>(m_clusters.size()), m_max_size);
  std::ostream* t = trace();
  if (t)
    *t << "ORIG: n=" << m_box.num_points() << " dist=" << m_box.half_perim() << " center=[" << m_box.cx() << ", "
       << m_box.cy() << "] nk=" << m_clusters.size() << " max_size=" << m_max_size << "\n";
  for (size_t i = 0; i < m_clusters.size(); ++i) {
    const PHOPT_CLUSTER& c = m_clusters[i];
    const float cost = c.cost();
    phopt_msg_debug("cluster[%d]: n=%d dist=%0.f centroid=[%.0f, %.0f]", static_cast<int>(i), static_cast<int>(c.count),
                    cost, c.centre_x(), c.centre_y());
    if (t)
      *t << "cluster[" << i << "]: n=" << c.count << " cost=" << cost << " centroid=[" << c.centre_x() << ", "
         << c.centre_y() << "]\n";
  }
}

void PHOPT_KCLUSTER::write() {
  PHOPT_OFILE file(nullptr, "cluster", "txt", nullptr);
  if (!file.m_file.is_open()) {
    phopt_msg_debug("Failed to open file for writing");
    return;
  }
  file.m_file << msg_format("%s (%d): ", "(nil)", static_cast<int>(m_points.size()));
  for (const PHOPT_PT& p : m_points) file.m_file << msg_format(" (%f, %f)", p.x, p.y);
  file.m_file << "\n";
}

// Shuffles the point indices and makes the first k points the single members of clusters 0 to k -
// 1. With fewer points than k the remaining clusters start empty. The other points keep their old
// number, which core_kmeans overwrites in its first pass.
void PHOPT_KCLUSTER::initialize_kmeans(unsigned k, int max_size, std::mt19937* generator) {
  m_k_clusters = k;
  m_max_size = max_size;
  m_clusters.assign(k, PHOPT_CLUSTER());
  const size_t n = m_points.size();
  // Without this return, n - 1 in the shuffle would wrap around for an empty list.
  if (n == 0) return;
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  if (generator != nullptr) {
    // Fisher-Yates from the top, written out so every library gives the same order.
    for (size_t i = n - 1; i > 0; --i) std::swap(order[i], order[(*generator)() % (i + 1)]);
  } else {
    // Draws from the process-wide rand state, so the starting points depend on earlier calls to
    // rand.
    for (size_t i = 1; i < n; ++i) std::swap(order[i], order[static_cast<size_t>(std::rand()) % (i + 1)]);
  }
  for (unsigned c = 0; c < k && c < n; ++c) {
    m_points[order[c]].cluster = c;
    m_clusters[c].add(m_points[order[c]]);
  }
}

// Skips clusters that are already full and returns the closest of the others, the lower number on
// a tie. The value m_k_clusters stands for none found yet. At least one cluster must have room,
// which the capacity check in core_kmeans ensures while a point is still waiting.
unsigned PHOPT_KCLUSTER::nearest(const PHOPT_PT& p, const std::vector<std::pair<float, float>>& centres,
                                 const std::vector<int>& taken) const {
  unsigned best_k = m_k_clusters;
  float best = 0.0f;
  for (unsigned c = 0; c < m_k_clusters; ++c) {
    if (m_max_size > 0 && taken[c] >= m_max_size) continue;
    const float d = manhattan(p.x, p.y, centres[c].first, centres[c].second);
    if (best_k == m_k_clusters || d < best) {
      best_k = c;
      best = d;
    }
  }
  PHOPT_ASSERT(best_k < m_k_clusters);
  return best_k;
}

// Repeats assignment and centre update until a pass changes no point, or for at most 100 passes.
// Under a size limit the points nearest to their centres claim the places first.
void PHOPT_KCLUSTER::core_kmeans() {
  PHOPT_ASSERT(m_clusters.size() == m_k_clusters);
  // The product is formed in 64 bits so that it cannot overflow. Three clusters of at most 10 can
  // take 30 points, but 31 are an error.
  if (m_max_size > 0 && static_cast<uint64_t>(m_max_size) * m_k_clusters < m_points.size()) {
    phopt_msg_debug("Illegal clustering requested! max_size=%d, num_loads=%d, num_clusters=%d", m_max_size,
                    static_cast<int>(m_points.size()), static_cast<int>(m_k_clusters));
    show();
    PHOPT_INTERNAL_ERROR("is_legal");
  }
  if (std::ostream* t = trace()) *t << "BEGIN_CORE: n=" << num_clusters() << "\n";
  struct ENTRY {
    float dist;
    size_t point;
    unsigned cluster;
    // Smallest distance first; ties by point, then cluster, so the order is the same on every run.
    bool operator>(const ENTRY& o) const {
      if (dist != o.dist) return dist > o.dist;
      if (point != o.point) return point > o.point;
      return cluster > o.cluster;
    }
  };
  for (int pass = 0; pass < 100; ++pass) {
    std::vector<int> taken(m_k_clusters, 0);
    // Has to come before the centres are read, so that a refilled cluster has points to take its
    // centre from. It changes m_clusters only; the numbers in m_points catch up through the
    // assignment below.
    redistribute_empty_clusters();
    std::vector<std::pair<float, float>> centres;
    for (const PHOPT_CLUSTER& c : m_clusters) centres.emplace_back(c.centre_x(), c.centre_y());
    std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> queue;
    for (size_t i = 0; i < m_points.size(); ++i) {
      // No place is taken yet, so this is the nearest centre of all, whatever the size limit.
      const unsigned c = nearest(m_points[i], centres, taken);
      queue.push({manhattan(m_points[i].x, m_points[i].y, centres[c].first, centres[c].second), i, c});
    }
    int changes = 0;
    while (!queue.empty()) {
      const ENTRY e = queue.top();
      queue.pop();
      PHOPT_PT& p = m_points[e.point];
      if (m_max_size <= 0 || taken[e.cluster] < m_max_size) {
        if (p.cluster != e.cluster) {
          ++changes;
          p.cluster = e.cluster;
        }
        ++taken[e.cluster];
      } else {
        // The wanted cluster filled up while this point waited. With a limit of 1 and two points
        // at distances 1 and 2 from the same centre, the first gets the place and the second goes
        // back into the queue with its distance to the next open cluster.
        const unsigned c = nearest(p, centres, taken);
        const float d = manhattan(p.x, p.y, centres[c].first, centres[c].second);
        // nearest passes over full clusters, so the same one cannot come back. Since clusters only
        // fill up within a pass, each point is queued again a limited number of times.
        if (c == e.cluster)
          PHOPT_INTERNAL_ERROR(msg_format("Tried to assign block %s to cluster %d (size=%u, max_size=%d) twice; "
                                          "formerly dist=%.3f now dist=%.3f",
                                          p.str().c_str(), static_cast<int>(c), static_cast<unsigned>(taken[c]),
                                          m_max_size, e.dist, d)
                                   .c_str());
        queue.push({d, e.point, c});
      }
    }
    update_clusters();
    if (std::ostream* t = trace())
      *t << "PASS " << pass << ": nc=" << changes << " nk=" << num_clusters() << " cost=" << cluster_cost() << "\n";
    if (changes == 0) break;
  }
}

// One run from a single start; a null generator means rand is used.
void PHOPT_KCLUSTER::cluster_kmeans(unsigned k, int max_size, std::mt19937* generator) {
  initialize_kmeans(k, max_size, generator);
  core_kmeans();
}

// Tries 40 starts and keeps the cheapest assignment, the earlier one on a tie. The fixed seed
// makes equal input give equal results, while the shared generator gives each start its own
// shuffle.
void PHOPT_KCLUSTER::cluster_kmeans_iter(unsigned k, int max_size) {
  std::mt19937 generator(15485863u);
  std::vector<uint32_t> best_fields;
  float best = 0.0f;
  for (int i = 0; i < 40; ++i) {
    initialize_kmeans(k, max_size, &generator);
    core_kmeans();
    const float cost = cluster_cost();
    const unsigned nk = num_clusters();
    if (i == 0 || cost < best) {
      phopt_msg_debug("Found best_cost = %f curr_best = %f i=%d k=%d", cost, best, i, static_cast<int>(nk));
      if (std::ostream* t = trace()) *t << "BEST_COST=" << cost << " PREV_BEST=" << best << " i=" << i << " k=" << nk << "\n";
      save_clusters(best_fields);
      best = cost;
    } else if (std::ostream* t = trace()) {
      *t << "COST=" << cost << " PREV_BEST=" << best << " i=" << i << " k=" << nk << "\n";
    }
  }
  // The last start is rarely the best, so the saved numbers are put back and the clusters rebuilt
  // from them.
  restore_clusters(best_fields);
  if (std::ostream* t = trace()) *t << "RESTORED nk=" << num_clusters() << " cost=" << cluster_cost() << "\n";
}

// Splits the largest cluster in two until target_k clusters hold points. The size limit is not
// needed here, because splitting only makes clusters smaller. If a cluster cannot be split, the
// starting assignment is restored and all splits are dropped.
void PHOPT_KCLUSTER::cluster_kmeans_bipart(unsigned target_k, int) {
  if (num_clusters() == target_k) return;
  if (std::ostream* t = trace()) *t << "BIPART: nk=" << num_clusters() << " target_k=" << target_k << "\n";
  PHOPT_KCLUSTER splitter(false);
  std::vector<uint32_t> saved;
  save_clusters(saved);
  // Closes gaps in the numbering, so that num_clusters() is always the next free number when a
  // split needs one.
  remove_empty_clusters();
  if (std::ostream* t = trace()) *t << "PASS " << 0 << ": nc=" << 0 << " nk=" << num_clusters() << " cost=" << cluster_cost() << "\n";
  // Largest cluster first; on equal counts the higher number first.
  std::priority_queue<std::pair<uint64_t, unsigned>> queue;
  for (unsigned c = 0; c < m_clusters.size(); ++c)
    if (m_clusters[c].count) queue.push({m_clusters[c].count, c});
  int split = 0;
  while (num_clusters() < target_k && !queue.empty()) {
    const unsigned c = queue.top().second;
    queue.pop();
    // Maps the splitter's point j back to its index in m_points.
    std::vector<size_t> members;
    splitter.clear_points();
    for (size_t i = 0; i < m_points.size(); ++i)
      if (m_points[i].cluster == c) {
        members.push_back(i);
        splitter.add_point(m_points[i].x, m_points[i].y);
      }
    splitter.cluster_kmeans_iter(2, 0);
    // k-means can end with a single group, so the box is cut at its middle instead. Of the two
    // directions the cheaper wins, y on a tie. Points all at one spot, or a lone point, defeat
    // both cuts.
    if (splitter.num_clusters() != 2) {
      bool ok = false;
      splitter.cluster_x();
      if (splitter.num_clusters() == 2) {
        const float x_cost = splitter.cluster_cost();
        splitter.cluster_y();
        // The y cut has overwritten the x cut, so a worse y means cutting in x once more.
        if (!(splitter.num_clusters() == 2 && splitter.cluster_cost() <= x_cost)) splitter.cluster_x();
        ok = true;
      } else {
        splitter.cluster_y();
        ok = splitter.num_clusters() == 2;
      }
      if (!ok) {
        restore_clusters(saved);
        return;
      }
    }
    // Read before the numbers change. Half 0 keeps the number c, and half 1 moves to this free
    // one.
    const unsigned nk = num_clusters();
    int moved = 0;
    for (size_t j = 0; j < members.size(); ++j)
      if (splitter.m_points[j].cluster == 1) {
        const size_t i = members[j];
        PHOPT_ASSERT(i < m_points.size());
        m_points[i].cluster = nk;
        ++moved;
      }
    update_clusters();
    queue.push({m_clusters[c].count, c});
    queue.push({m_clusters[nk].count, nk});
    if (std::ostream* t = trace())
      *t << "PASS " << ++split << ": nc=" << moved << " nk=" << num_clusters() << " cost=" << cluster_cost() << "\n";
  }
}

// Needs at least two clusters in m_k_clusters. A point exactly on the middle line goes to half 0:
// with x from 0 to 10, 5 gives 0 and 6 gives 1.
void PHOPT_KCLUSTER::cluster_x() {
  const float mid = (m_box.urx() + m_box.llx()) * 0.5f;
  for (PHOPT_PT& p : m_points) p.cluster = p.x > mid ? 1 : 0;
  update_clusters();
}

void PHOPT_KCLUSTER::cluster_y() {
  const float mid = (m_box.ury() + m_box.lly()) * 0.5f;
  for (PHOPT_PT& p : m_points) p.cluster = p.y > mid ? 1 : 0;
  update_clusters();
}

// The x half contributes 2 and the y half 1, so in a box from (0, 0) to (10, 10) the point (8, 2)
// gets number 2 and (8, 7) gets 3.
void PHOPT_KCLUSTER::cluster_quadrants() {
  const float mx = (m_box.urx() + m_box.llx()) * 0.5f, my = (m_box.ury() + m_box.lly()) * 0.5f;
  for (PHOPT_PT& p : m_points) p.cluster = (p.x > mx ? 2u : 0u) + (p.y > my ? 1u : 0u);
  update_clusters();
}

// The list is always m_k_clusters long, empty clusters included, so that a number can serve as an
// index.
void PHOPT_KCLUSTER::update_clusters() {
  m_clusters.assign(m_k_clusters, PHOPT_CLUSTER());
  for (const PHOPT_PT& p : m_points) {
    PHOPT_ASSERT(p.cluster < m_k_clusters);
    m_clusters[p.cluster].add(p);
  }
  if (std::ostream* t = trace()) {
    for (size_t c = 0; c < m_clusters.size(); ++c) {
      *t << "UPDATE " << c << " " << m_clusters[c].str() << ":";
      for (size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i].cluster == c) *t << " " << i;
      *t << "\n";
    }
  }
}

void PHOPT_KCLUSTER::redistribute_empty_clusters() {
  std::vector<unsigned> empty;
  for (unsigned c = 0; c < m_clusters.size(); ++c)
    if (m_clusters[c].count == 0) empty.push_back(c);
  if (!empty.empty()) redistribute_clusters(empty);
}

// Fills each empty cluster from the costliest one able to give points away. A donor with a single
// point cannot, and the next is tried. If none can, the cluster stays empty, as when two points
// are to fill three clusters.
void PHOPT_KCLUSTER::redistribute_clusters(const std::vector<unsigned>& empty) {
  // Highest cost first; on equal cost the higher cluster number first.
  std::priority_queue<std::pair<float, unsigned>> queue;
  for (unsigned c = 0; c < m_clusters.size(); ++c)
    if (m_clusters[c].count) queue.push({m_clusters[c].cost(), c});
  for (unsigned e : empty) {
    std::vector<unsigned> tried;
    while (!queue.empty() && queue.top().second != e) {
      const unsigned d = queue.top().second;
      queue.pop();
      tried.push_back(d);
      const std::string before = m_clusters[d].str();
      if (m_clusters[d].spin_off_worst_points(m_clusters[e])) {
        if (std::ostream* t = trace())
          *t << "REDIST FROM:" << d << " " << before << " TO:" << e << " => " << m_clusters[d].str()
             << m_clusters[e].str() << "\n";
        // The refilled cluster may itself give points to a later empty one.
        queue.push({m_clusters[e].cost(), e});
        break;
      }
    }
    // Every donor taken out goes back with its cost computed afresh, since the one that gave
    // points away has changed.
    for (unsigned d : tried) queue.push({m_clusters[d].cost(), d});
  }
}

// Renumbers the filled clusters without gaps, in their old order: with sizes 3, 0 and 2, cluster 2
// becomes 1. The list keeps its length, so empty clusters end up behind the filled ones.
bool PHOPT_KCLUSTER::remove_empty_clusters() {
  std::vector<uint32_t> number(m_clusters.size(), 0);
  bool changed = false;
  uint32_t next = 0;
  for (uint32_t c = 0; c < m_clusters.size(); ++c) {
    if (!m_clusters[c].count) continue;
    number[c] = next;
    changed = changed || next != c;
    ++next;
  }
  if (changed)
    for (PHOPT_PT& p : m_points) p.cluster = number[p.cluster];
  update_clusters();
  return changed;
}

// Keeps the numbers alone, in point order. They fit only the same points and an m_k_clusters above
// the largest number, as restore_clusters rebuilds the rest from them.
void PHOPT_KCLUSTER::save_clusters(std::vector<uint32_t>& out) const {
  out.clear();
  for (const PHOPT_PT& p : m_points) out.push_back(p.cluster);
}

void PHOPT_KCLUSTER::restore_clusters(const std::vector<uint32_t>& saved) {
  if (saved.size() != m_points.size()) PHOPT_INTERNAL_ERROR("clusters->size() == m_points.size()");
  for (size_t i = 0; i < saved.size(); ++i) m_points[i].cluster = saved[i];
  update_clusters();
}
