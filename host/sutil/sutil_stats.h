// Statistics of the synthesis gate netlist: gates by kind (operators also by operator kind), how
// many drive loads, and RAM gates with their bits. report() prints them as debug lines on the host
// channel "SUTIL_STATS" at level 1, headed by the caller's tag, so a step can show the netlist it
// starts from. The figures are counted once, at construction.
#pragma once

#include <map>
#include <string>

class CDB_SGATE_NETLIST;

class SUTIL_STATS {
 public:
  // sgate_type -1 counts every gate, another number only gates of that kind. by_hierarchy also
  // counts the gates per parent instance (the instance path without the gate's own name).
  SUTIL_STATS(const CDB_SGATE_NETLIST* netlist, int sgate_type, const std::string& tag, bool by_hierarchy);

  void report() const;

  int get_gate_count() const { return m_gates; }
  int get_gates_with_fanout() const { return m_with_fanout; }
  // Gates of one kind ("dff", "operator 9", ... as printed); 0 when none.
  int get_count(const std::string& kind) const;
  long long get_ram_bits() const { return m_ram_bits; }
  const std::map<std::string, int>& get_hierarchy_counts() const { return m_by_hierarchy; }

 private:
  std::string m_tag;
  int m_gates = 0;
  int m_with_fanout = 0;
  long long m_ram_bits = 0;
  // Kind number (operators: 1000 + operator kind) to its name and count, in number order.
  std::map<int, std::pair<std::string, int>> m_by_kind;
  std::map<std::string, int> m_by_hierarchy;
  bool m_has_hierarchy = false;
};
