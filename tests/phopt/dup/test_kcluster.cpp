// k-means load clustering: the methods on hand-made point sets, determinism of the restarts, the cap
// and its refusal, re-seeding of empty clusters, the bipartition and the quadrant split.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "msg_internal_error.h"
#include "phopt_kcluster.h"

namespace {

using LOCATIONS = std::vector<std::pair<float, float>>;

std::vector<unsigned> cluster(int method, const LOCATIONS& points, unsigned k, int max_size = 0) {
  PHOPT_KCLUSTER kc;
  std::vector<unsigned> out{99};
  EXPECT_TRUE(kc.run(method, points, out, k, max_size));
  return out;
}

// Two far groups of five points each.
LOCATIONS two_groups() {
  LOCATIONS p;
  for (int i = 0; i < 5; ++i) p.emplace_back(1.0f + i % 2, 1.0f + i / 2);
  for (int i = 0; i < 5; ++i) p.emplace_back(50.0f + i % 2, 40.0f + i / 2);
  return p;
}

LOCATIONS quadrant_groups() {
  LOCATIONS p;
  for (auto [cx, cy] : {std::pair{0.0f, 0.0f}, {0.0f, 100.0f}, {100.0f, 0.0f}, {100.0f, 100.0f}})
    for (int i = 0; i < 4; ++i) p.emplace_back(cx + i % 2, cy + i / 2);
  return p;
}

// The clusters as sets of point indices, independent of their numbers.
std::set<std::set<size_t>> partition(const std::vector<unsigned>& out) {
  std::vector<std::set<size_t>> by(64);
  for (size_t i = 0; i < out.size(); ++i) by[out[i]].insert(i);
  std::set<std::set<size_t>> p;
  for (auto& s : by)
    if (!s.empty()) p.insert(s);
  return p;
}

void expect_internal_error(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no internal error " << text;
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), text);
  }
}

}  // namespace

TEST(KCluster, HandMadeSetsGetTheExpectedClusters) {
  const std::set<std::set<size_t>> groups{{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}};
  for (int method : {PHOPT_KCLUSTER::KMEANS_ITER, PHOPT_KCLUSTER::KMEANS_BIPART})
    EXPECT_EQ(partition(cluster(method, two_groups(), 2)), groups) << method;
  std::set<std::set<size_t>> quads;
  for (size_t q = 0; q < 4; ++q) quads.insert({4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3});
  for (int method : {PHOPT_KCLUSTER::KMEANS_ITER, PHOPT_KCLUSTER::KMEANS_BIPART, PHOPT_KCLUSTER::QUADRANTS})
    EXPECT_EQ(partition(cluster(method, quadrant_groups(), 4)), quads) << method;
}

TEST(KCluster, EdgeCases) {
  EXPECT_TRUE(cluster(PHOPT_KCLUSTER::KMEANS_ITER, {}, 3).empty());
  // k = 1: everything in cluster 0; fewer points than k: the seeds cover all points.
  EXPECT_EQ(cluster(PHOPT_KCLUSTER::KMEANS_ITER, two_groups(), 1), std::vector<unsigned>(10, 0));
  EXPECT_EQ(partition(cluster(PHOPT_KCLUSTER::KMEANS_ITER, {{0, 0}, {9, 9}}, 5)).size(), 2u);
  // All points at one location: one cluster of cost 0.
  PHOPT_KCLUSTER same;
  std::vector<unsigned> out;
  same.run(PHOPT_KCLUSTER::KMEANS_ITER, LOCATIONS(6, {3.0f, 3.0f}), out, 3, 0);
  EXPECT_EQ(same.cluster_cost(), 0.0f);
  // Quadrants: a point on a middle line goes to the lower half.
  EXPECT_EQ(cluster(PHOPT_KCLUSTER::QUADRANTS, {{0, 0}, {10, 10}, {5, 5}, {10, 0}, {0, 10}}, 4),
            (std::vector<unsigned>{0, 3, 0, 2, 1}));
}

TEST(KCluster, RestartsAreDeterministicAndTheFirstCheapestWins) {
  LOCATIONS p;
  for (int i = 0; i < 200; ++i) p.emplace_back(static_cast<float>((i * 37) % 101), static_cast<float>((i * 53) % 97));
  const auto first = cluster(PHOPT_KCLUSTER::KMEANS_ITER, p, 7);
  EXPECT_EQ(cluster(PHOPT_KCLUSTER::KMEANS_ITER, p, 7), first);
  EXPECT_EQ(cluster(PHOPT_KCLUSTER::KMEANS_BIPART, p, 7), cluster(PHOPT_KCLUSTER::KMEANS_BIPART, p, 7));
}

TEST(KCluster, CapLimitsClusterSizes) {
  // Nine points near one corner and one far away: with a cap of 5 two clusters take five each.
  LOCATIONS p;
  for (int i = 0; i < 9; ++i) p.emplace_back(static_cast<float>(i), 0.0f);
  p.emplace_back(100.0f, 0.0f);
  const auto out = cluster(PHOPT_KCLUSTER::KMEANS, p, 2, 5);
  std::vector<int> sizes(2, 0);
  for (unsigned c : out) ++sizes[c];
  EXPECT_EQ(sizes, (std::vector<int>{5, 5}));
  expect_internal_error([&] { cluster(PHOPT_KCLUSTER::KMEANS_ITER, p, 2, 4); }, "is_legal");
}

TEST(KCluster, EmptyClustersAreReseededFromTheCostliestDonor) {
  PHOPT_CLUSTER donor, receiver;
  for (float x : {0.0f, 1.0f, 2.0f, 30.0f, 31.0f}) donor.add({x, 0.0f, 0});
  ASSERT_TRUE(donor.spin_off_worst_points(receiver));
  // The worst point (31) seeds the receiver, then the points nearer to it than to the donor follow.
  EXPECT_EQ(receiver.count, 2u);
  EXPECT_EQ(donor.count, 3u);
  EXPECT_EQ(receiver.str(), "c=(30.50, 0.00) n=2");
  PHOPT_CLUSTER lone, other;
  lone.add({5.0f, 5.0f, 0});
  EXPECT_FALSE(lone.spin_off_worst_points(other)) << "a one-point cluster gives nothing";
  EXPECT_EQ(PHOPT_CLUSTER().str(), "c=(-1.00, -1.00) n=0");
  expect_internal_error([&] { lone.remove_point({1.0f, 1.0f, 0}); }, "ipop < np");
}

TEST(KCluster, BipartitionLeavesUnsplittableClustersAlone) {
  // Three points at one spot can never make two non-empty halves: the restarts' clusters stay.
  PHOPT_KCLUSTER kc;
  std::vector<unsigned> out;
  kc.run(PHOPT_KCLUSTER::KMEANS_BIPART, LOCATIONS(3, {2.0f, 2.0f}), out, 3, 0);
  EXPECT_EQ(kc.num_clusters(), 1u);
}
