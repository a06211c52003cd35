/*
 * Drives two circuits in lockstep with one pseudo-random bit stream and records each output bit
 * where the second contradicts a definite value of the first. Ports are paired by name before
 * anything runs, so the two circuits may list them in different orders; the resulting index maps
 * translate the first circuit's positions into the second's. Without a shaper, the seed and cycle
 * count fix the stimulus completely.
 */
#include "sim_compare.h"

#include <map>

uint64_t sim_splitmix64(uint64_t& s) {
  uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {

// Index of each port of b under a's order; false with the reason when the port sets differ.
bool match_ports(const std::vector<SIM_CIRCUIT::PORT>& a, const std::vector<SIM_CIRCUIT::PORT>& b,
                 const char* what, std::vector<size_t>& map, std::string& error) {
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < b.size(); ++i) index[b[i].name] = i;
  if (a.size() != b.size()) {
    error = std::string(what) + " counts differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return false;
  }
  // The sizes are equal here, so with unique names, finding each name of a in b also proves that b
  // has no extra port.
  for (const auto& p : a) {
    auto it = index.find(p.name);
    if (it == index.end()) {
      error = std::string(what) + " \"" + p.name + "\" missing in the second circuit";
      return false;
    }
    if (b[it->second].is_clock != p.is_clock) {
      error = std::string(what) + " \"" + p.name + "\" is a clock in only one circuit";
      return false;
    }
    map.push_back(it->second);
  }
  return true;
}

}  // namespace

SIM_COMPARE_RESULT sim_compare_random(SIM_CIRCUIT& first, SIM_CIRCUIT& second, int cycles, uint64_t seed,
                                      const SIM_STIMULUS_SHAPER& shaper) {
  SIM_COMPARE_RESULT result;
  std::vector<size_t> in_map, out_map;
  if (!match_ports(first.get_inputs(), second.get_inputs(), "input", in_map, result.error) ||
      !match_ports(first.get_outputs(), second.get_outputs(), "output", out_map, result.error)) {
    result.ports_match = false;
    return result;
  }
  first.reset();
  second.reset();
  uint64_t state = seed;
  const auto& inputs = first.get_inputs();
  std::vector<uint8_t> values(inputs.size());
  for (int c = 0; c < cycles; ++c) {
    // Clock inputs use up a draw too, so values stays indexed like the first circuit's inputs, as
    // the shaper expects.
    for (size_t i = 0; i < inputs.size(); ++i) values[i] = static_cast<uint8_t>(sim_splitmix64(state) & 1);
    if (shaper) shaper(c, values);
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].is_clock) continue;
      first.set_input(i, values[i]);
      second.set_input(in_map[i], values[i]);
    }
    std::vector<uint8_t> a = first.cycle(), b = second.cycle();
    for (size_t o = 0; o < a.size(); ++o) {
      uint8_t vb = b[out_map[o]];
      // A first value of 1 against X is a difference; X against 0 is not.
      if (a[o] != SIM_X && a[o] != vb)
        result.differences.push_back({c, first.get_outputs()[o].name, a[o], vb});
    }
    result.cycles_run = c + 1;
  }
  return result;
}
