// k-means clustering of points in the device plane (the loads of one high-fanout driver), so that
// early duplication can give each cluster its own copy of the driver. The measure is the sum over
// all points of the Manhattan distance to the centre of the point's cluster. Methods: one k-means
// run from random seeds, 40 restarts from a fixed-seed generator keeping the cheapest, the same
// followed by bipartition of the largest cluster until k clusters exist, and a split into four
// quadrants. An optional cap limits the points of one cluster. With "phopt_kcluster_dump_echo" on,
// every step is traced into a new file "phopt_kcluster.echo" (never overwriting an earlier one).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "phopt_bbox.h"

class PHOPT_OFILE;

struct PHOPT_PT {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t cluster = 0;
  std::string str() const;
};

struct PHOPT_CLUSTER {
  float sum_x = 0.0f;
  float sum_y = 0.0f;
  uint64_t count = 0;
  std::vector<PHOPT_PT> points;

  float centre_x() const { return count ? sum_x / static_cast<float>(count) : -1.0f; }
  float centre_y() const { return count ? sum_y / static_cast<float>(count) : -1.0f; }
  float cost() const;
  std::string str() const;
  void add(const PHOPT_PT& p);
  // The point farthest from the centre (the first of equal ones).
  PHOPT_PT get_worst_point() const;
  void remove_point(const PHOPT_PT& p);
  void donate_point(const PHOPT_PT& p, PHOPT_CLUSTER& receiver);
  // Moves the worst point into an empty receiver, then every point nearer to the receiver's centre
  // than to this one's (keeping at least one); true when anything moved.
  bool spin_off_worst_points(PHOPT_CLUSTER& receiver);
};

class PHOPT_KCLUSTER {
 public:
  enum METHOD { KMEANS = 1, KMEANS_ITER = 2, KMEANS_BIPART = 3, QUADRANTS = 4 };

  PHOPT_KCLUSTER();
  ~PHOPT_KCLUSTER();
  PHOPT_KCLUSTER(const PHOPT_KCLUSTER&) = delete;
  PHOPT_KCLUSTER& operator=(const PHOPT_KCLUSTER&) = delete;

  // One cluster number per location, in location order; always true.
  bool run(int method, const std::vector<std::pair<float, float>>& locations, std::vector<unsigned>& out, unsigned k,
           int max_size);
  void add_point(float x, float y);
  unsigned num_clusters() const;
  float cluster_cost() const;
  void show();
  void write();

  void initialize_kmeans(unsigned k, int max_size, std::mt19937* generator);
  void core_kmeans();
  void cluster_kmeans(unsigned k, int max_size, std::mt19937* generator);
  void cluster_kmeans_iter(unsigned k, int max_size);
  void cluster_kmeans_bipart(unsigned target_k, int max_size);
  void cluster_x();
  void cluster_y();
  void cluster_quadrants();
  void update_clusters();
  void redistribute_empty_clusters();
  void redistribute_clusters(const std::vector<unsigned>& empty);
  bool remove_empty_clusters();
  void save_clusters(std::vector<uint32_t>& out) const;
  void restore_clusters(const std::vector<uint32_t>& saved);

  const std::vector<PHOPT_PT>& get_points() const { return m_points; }
  const std::vector<PHOPT_CLUSTER>& get_clusters() const { return m_clusters; }

 private:
  explicit PHOPT_KCLUSTER(bool trace_allowed);
  void clear_points();
  // The nearest cluster still below the cap; the lowest number wins a tie.
  unsigned nearest(const PHOPT_PT& p, const std::vector<std::pair<float, float>>& centres,
                   const std::vector<int>& taken) const;
  // The trace stream, or null when tracing is off.
  std::ostream* trace() const { return m_out; }

  uint32_t m_k_clusters = 4;
  int m_max_size = 0;
  std::unique_ptr<PHOPT_OFILE> m_trace_file;
  std::ostream* m_out = nullptr;
  std::vector<PHOPT_PT> m_points;
  std::vector<PHOPT_CLUSTER> m_clusters;
  PHOPT_BBOX m_box;
};
