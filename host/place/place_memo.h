// Placements kept between requests, so that a design state the host asks for again costs no new
// placement. Host design choice: the last early placement and the last legal placement are kept,
// each with a 128-bit digest of everything the placer's result depends on (the problem's atoms,
// descriptors and nets, the device, the options, and for a legal placement the early coordinates
// it started from, as installed atoms give them back); a request with an equal digest installs the
// kept result, any other request places again and replaces the kept one. So a legal placement made
// from scratch also serves a later continuation from its own early coordinates, and a phase that
// edits nothing costs no placement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdb_atom_netlist.h"
#include "fitcc_device.h"
#include "place_engine.h"
#include "place_netlist_watch.h"
#include "place_problem.h"
#include "place_result.h"

// An incremental 128-bit digest (two independently seeded 64-bit lanes).
class PLACE_DIGEST {
 public:
  void add(uint64_t v);
  void add_string(const std::string& s);
  void add_ints(const std::vector<int>& v);
  void add_floats(const std::vector<float>& v);
  uint64_t lane() const { return m_a; }  // one 64-bit half, for small per-item digests
  bool operator==(const PLACE_DIGEST& o) const { return m_a == o.m_a && m_b == o.m_b; }
  bool operator!=(const PLACE_DIGEST& o) const { return !(*this == o); }

 private:
  uint64_t m_a = 0x243f6a8885a308d3ull, m_b = 0x13198a2e03707344ull;
};

// The digest of a problem: its atoms, descriptors and nets.
PLACE_DIGEST place_problem_digest(const PLACE_PROBLEM& problem);
// The digest of a placement request: problem (by its digest), device and options.
PLACE_DIGEST place_request_digest(const PLACE_DIGEST& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options);
PLACE_DIGEST place_request_digest(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options);

// The early coordinates as an atom's early-placement location keeps them and gives them back
// (stored shifted by half a cell).
float place_early_round_trip(float v);

// A vector that kept placements may share (never changed once made).
template <class T>
using PLACE_SHARED = std::shared_ptr<const std::vector<T>>;

// `v` as a shared vector: `same` when that holds the same values, else a new one.
template <class T>
PLACE_SHARED<T> place_share(const std::vector<T>& v, const PLACE_SHARED<T>& same) {
  return same && *same == v ? same : std::make_shared<const std::vector<T>>(v);
}

// A legal placement as kept: per atom its early coordinates (shared when equal to the kept early
// placement's), its cell (16-bit coordinates) and its slot with whether it sits in a LAB, per LAB
// its cell, 5 bytes an atom besides the early coordinates; given back as the PLACE_RESULT it came
// from. A result that this cannot give back exactly (a coordinate or slot out of range, two LABs on
// one cell, a LAB and its atoms disagreeing, routes) is kept whole.
class PLACE_KEPT_RESULT {
 public:
  // Early coordinates equal to those of `early_x`/`early_y` share them.
  void keep(const PLACE_RESULT& r, const PLACE_SHARED<float>& early_x = nullptr,
            const PLACE_SHARED<float>& early_y = nullptr);
  PLACE_RESULT get() const;
  bool kept_whole() const { return m_whole; }

 private:
  static constexpr uint8_t IN_LAB = 0x80;  // with the slot + 1 below it
  PLACE_SHARED<float> m_early_x, m_early_y;
  std::vector<int16_t> m_x, m_y;
  std::vector<uint8_t> m_slot;
  std::vector<std::pair<int16_t, int16_t>> m_labs;
  bool m_whole = false;
  PLACE_RESULT m_result;  // when kept whole
};

struct PLACE_MEMO {
  bool has_early = false;
  PLACE_DIGEST early_key;  // request digest
  // Shared with the kept legal placement when equal to its own.
  PLACE_SHARED<float> early_x = std::make_shared<const std::vector<float>>();
  PLACE_SHARED<float> early_y = std::make_shared<const std::vector<float>>();
  PLACE_SHARED<unsigned> early_ids = std::make_shared<const std::vector<unsigned>>();  // the atom id of each of its atoms
  std::vector<uint64_t> early_signatures;   // each atom's kind and input drivers, digested
  bool has_legal = false;
  PLACE_DIGEST legal_key;  // request digest with the early coordinates started from
  PLACE_KEPT_RESULT legal;
  PLACE_SHARED<unsigned> legal_ids = std::make_shared<const std::vector<unsigned>>();  // the atom id of each of its atoms, for incremental re-placement
  // The last full problem build: the netlist it came from (watched for edits), the edit count then,
  // the problem's digest and its atoms. While the netlist has no edit since, a request whose
  // placement is kept is served without building the problem again.
  std::unique_ptr<PLACE_NETLIST_WATCH> watch;
  bool has_build = false;
  uint64_t build_edits = 0;
  PLACE_DIGEST build_digest;
  std::vector<CDB_ATOM_NODE*> build_atoms;

  // The process's memo.
  static PLACE_MEMO& get();
  void clear();
};
