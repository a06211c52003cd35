#include "place_memo.h"

#include <cstring>

namespace {

uint64_t mix(uint64_t h, uint64_t v, uint64_t k) {
  h ^= v + k + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ull;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dull;
  return h ^ (h >> 33);
}

}  // namespace

void PLACE_DIGEST::add(uint64_t v) {
  m_a = mix(m_a, v, 0x9e3779b97f4a7c15ull);
  m_b = mix(m_b, v, 0xc2b2ae3d27d4eb4full);
}

void PLACE_DIGEST::add_string(const std::string& s) {
  add(s.size());
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, std::min<size_t>(8, s.size() - i));
    add(w);
  }
}

void PLACE_DIGEST::add_ints(const std::vector<int>& v) {
  add(v.size());
  for (int x : v) add(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

void PLACE_DIGEST::add_floats(const std::vector<float>& v) {
  add(v.size());
  for (float x : v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    add(bits);
  }
}

PLACE_DIGEST place_request_digest(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options) {
  return place_request_digest(place_problem_digest(problem), device, options);
}

PLACE_DIGEST place_request_digest(const PLACE_DIGEST& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options) {
  PLACE_DIGEST d = problem;
  d.add(static_cast<uint64_t>(device.get_family()));
  d.add(static_cast<uint64_t>(device.get_family_info().device_enum));
  d.add(static_cast<uint64_t>(device.get_nx()));
  d.add(static_cast<uint64_t>(device.get_ny()));
  d.add(options.seed);
  uint64_t effort = 0;
  std::memcpy(&effort, &options.effort, sizeof effort);
  d.add(effort);
  d.add(options.anneal);
  d.add(static_cast<uint64_t>(static_cast<uint32_t>(options.sweep_blocks)));
  const LBLK_OPTS& l = options.lab_opts;
  for (int v : {l.m_mode, l.m_max_lab_inputs, static_cast<int>(l.m_check_lab_lines), static_cast<int>(l.m_check_control),
                static_cast<int>(l.m_check_ale_inputs), static_cast<int>(l.m_prefer_dedicated), l.m_max_ale_inputs,
                l.m_max_clocks, l.m_max_clock_pairs, l.m_max_clears, l.m_max_sclears})
    d.add(static_cast<uint64_t>(static_cast<int64_t>(v)));
  d.add(reinterpret_cast<uintptr_t>(l.m_describer));
  return d;
}

PLACE_DIGEST place_problem_digest(const PLACE_PROBLEM& problem) {
  PLACE_DIGEST d;
  d.add(problem.atoms.size());
  for (const PLACE_ATOM& a : problem.atoms) {
    d.add(static_cast<uint64_t>(a.block));
    d.add_ints(a.nets);
    d.add(static_cast<uint64_t>(static_cast<int64_t>(a.carry_next)));
    const LBLK_ATOM_DESC& s = a.desc;
    d.add(s.id);
    d.add_string(s.name);
    d.add(static_cast<uint64_t>(s.kind));
    d.add(static_cast<uint64_t>(static_cast<int64_t>(s.num_data_inputs)));
    d.add(s.data_nets.size());
    for (LBLK_NET n : s.data_nets) d.add(static_cast<uint64_t>(n));
    d.add(s.out_nets.size());
    for (LBLK_NET n : s.out_nets) d.add(static_cast<uint64_t>(n));
    for (LBLK_NET n : {s.clock_net, s.ena_net, s.clear_net, s.sclr_net}) d.add(static_cast<uint64_t>(n));
    d.add(s.data_iterm != nullptr);
  }
  d.add(problem.nets.size());
  for (const PLACE_NET& n : problem.nets) {
    d.add(n.global);
    d.add_ints(n.atoms);
  }
  return d;
}

float place_early_round_trip(float v) { return (v - 0.5f) + 0.5f; }

PLACE_MEMO& PLACE_MEMO::get() {
  static PLACE_MEMO s_memo;
  return s_memo;
}

void PLACE_MEMO::clear() { *this = PLACE_MEMO(); }
